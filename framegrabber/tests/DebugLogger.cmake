# The debug-logger test runs this program in child processes, with and
# without the stand-in debugger library on LD_LIBRARY_PATH.
add_executable(framegrabber_test_debug_child ${CMAKE_CURRENT_LIST_DIR}/support/DebugLoggerChild.cpp)
target_link_libraries(framegrabber_test_debug_child PRIVATE framegrabber_core)
set_target_properties(framegrabber_test_debug_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY
  ${CMAKE_CURRENT_BINARY_DIR}/support)
add_dependencies(framegrabber_UtilitiesTest framegrabber_test_debug_child vlm_test_kernel32)
target_compile_definitions(framegrabber_UtilitiesTest PRIVATE
  DEBUG_CHILD="$<TARGET_FILE:framegrabber_test_debug_child>"
  KERNEL32_DIR="$<TARGET_FILE_DIR:vlm_test_kernel32>")
