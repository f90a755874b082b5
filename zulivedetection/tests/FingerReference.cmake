# The independent finger reference: a static library of the tests, linked into
# the tests that compare with it. The classifier's layer tables are written
# into the build tree by the model's generator (fixed seed), so the reference
# reads nothing of the library's model.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "python3 is needed to build the classifier reference (scripts/build.sh installs it).")
endif()
set(_fd_reference_layers ${CMAKE_CURRENT_BINARY_DIR}/reference/RefClassifierLayers.cpp)
add_custom_command(OUTPUT ${_fd_reference_layers}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/reference
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/zulivedetection/tools/generate_classifier_model.py
          --reference ${_fd_reference_layers}
  DEPENDS ${PROJECT_SOURCE_DIR}/zulivedetection/tools/generate_classifier_model.py
  COMMENT "Generating the classifier reference's layer tables" VERBATIM)
file(GLOB _fd_reference_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reference/*.cpp)
add_library(fd_reference STATIC ${_fd_reference_sources} ${_fd_reference_layers})
target_link_libraries(fd_reference PUBLIC imageprocessing zutools)
foreach(_vlm_test zulivedetection_FingerReferenceTest zulivedetection_RefExtractors1Test
                  zulivedetection_RefExtractors2Test zulivedetection_CorrectionTablesPinTest
                  zulivedetection_ClassifierPinTest zulivedetection_FingerReferenceComparisonMtTest
                  zulivedetection_PrExtractFeaturesMtTest)
  if(TARGET ${_vlm_test})
    target_link_libraries(${_vlm_test} PRIVATE fd_reference)
  endif()
endforeach()
# The comparison's fixtures include windows of synthetic scans.
foreach(_vlm_test zulivedetection_FingerReferenceComparisonMtTest zulivedetection_PrExtractFeaturesMtTest
                  zulivedetection_CorrectionTablesPinTest)
  if(TARGET ${_vlm_test})
    target_link_libraries(${_vlm_test} PRIVATE vlm_synthetic)
  endif()
endforeach()
