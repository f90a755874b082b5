# Filters, labelling, local entropy and border extension beside an anchor
# measured in the same run: OpenCV (one thread) where it is installed, and a
# plain sliding-histogram entropy written in the benchmark.
if(TARGET benchmark::benchmark AND TARGET imageprocessing)
  add_executable(bench_operators_vs_b ${CMAKE_CURRENT_LIST_DIR}/operators_vs_b.cpp)
  target_link_libraries(bench_operators_vs_b PRIVATE imageprocessing vlm_synthetic benchmark::benchmark)
  find_package(OpenCV QUIET COMPONENTS core imgproc)
  if(OpenCV_FOUND)
    target_compile_definitions(bench_operators_vs_b PRIVATE VLM_BENCH_OPENCV=1)
    target_include_directories(bench_operators_vs_b SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_link_libraries(bench_operators_vs_b PRIVATE ${OpenCV_LIBS})
  else()
    message(STATUS "OpenCV not found: bench_operators_vs_b runs without its OpenCV anchors")
  endif()
endif()
