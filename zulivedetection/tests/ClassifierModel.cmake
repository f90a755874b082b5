# The compiled-in classifier model is the generator's output: the generator,
# run with its fixed seed, must write zulivedetection/KT10ClassifierModel.cpp
# byte for byte.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "python3 is needed to check the classifier model (scripts/build.sh installs it).")
endif()
add_test(NAME zulivedetection_ClassifierModelGenerated
  COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE}
          -DGENERATOR=${PROJECT_SOURCE_DIR}/zulivedetection/tools/generate_classifier_model.py
          -DMODEL=${PROJECT_SOURCE_DIR}/zulivedetection/KT10ClassifierModel.cpp
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/KT10ClassifierModel.generated.cpp
          -P ${PROJECT_SOURCE_DIR}/zulivedetection/tools/compare_generated_model.cmake)
