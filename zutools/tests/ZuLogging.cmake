# The log is configured once per process: its tests run this helper program
# in child processes with the environment set. The stand-in debugger library
# is found by the child through LD_LIBRARY_PATH only.
# The program's own files are initialised before those it takes from the
# static library, so the static initialiser of LogChildEarly.cpp runs before
# any of the log's.
add_executable(zutools_test_log_child
  ${CMAKE_CURRENT_LIST_DIR}/support/LogChildEarly.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/LogChild.cpp)
target_link_libraries(zutools_test_log_child PRIVATE zutools)
set_target_properties(zutools_test_log_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/support)

add_dependencies(zutools_ZuLoggingTest zutools_test_log_child vlm_test_kernel32)
target_compile_definitions(zutools_ZuLoggingTest PRIVATE
  LOG_CHILD="$<TARGET_FILE:zutools_test_log_child>"
  KERNEL32_DIR="$<TARGET_FILE_DIR:vlm_test_kernel32>")
