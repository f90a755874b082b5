# The independent finger reference: a static library of the tests, linked into
# the tests that compare with it.
file(GLOB _fd_reference_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/reference/*.cpp)
if(_fd_reference_sources)
  add_library(fd_reference STATIC ${_fd_reference_sources})
  target_link_libraries(fd_reference PUBLIC imageprocessing zutools)
endif()
foreach(_vlm_test zulivedetection_FingerReferenceTest zulivedetection_RefExtractors1Test
                  zulivedetection_RefExtractors2Test zulivedetection_CorrectionTablesPinTest
                  zulivedetection_FingerReferenceComparisonTest zulivedetection_FingerReferenceComparisonMtTest)
  if(TARGET ${_vlm_test})
    target_link_libraries(${_vlm_test} PRIVATE fd_reference)
  endif()
endforeach()
if(TARGET zulivedetection_ClassifierPinTest)
  # The reference reads the library's compiled-in layer weights.
  target_link_libraries(zulivedetection_ClassifierPinTest PRIVATE fd_reference zulivedetection)
endif()
# The comparison's fixtures include windows of synthetic scans.
foreach(_vlm_test zulivedetection_FingerReferenceComparisonTest zulivedetection_FingerReferenceComparisonMtTest)
  if(TARGET ${_vlm_test})
    target_link_libraries(${_vlm_test} PRIVATE vlm_synthetic)
  endif()
endforeach()
