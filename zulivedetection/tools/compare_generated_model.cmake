# Runs the classifier model's generator into OUTPUT and fails unless the result
# equals the committed model MODEL byte for byte.
#   cmake -DPYTHON=... -DGENERATOR=... -DMODEL=... -DOUTPUT=... -P compare_generated_model.cmake
execute_process(COMMAND ${PYTHON} ${GENERATOR} --output ${OUTPUT} RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "The generator failed (${_result}).")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${MODEL} RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  execute_process(COMMAND diff -u ${MODEL} ${OUTPUT})
  message(FATAL_ERROR "${MODEL} is not what the generator writes (above: what would change).")
endif()
message(STATUS "${MODEL} equals the generator's output.")
