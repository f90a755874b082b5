# WSQ encode and decode of a 1600 x 1600 image.
if(TARGET benchmark::benchmark AND TARGET Skerrow)
  add_executable(bench_skerrow ${CMAKE_CURRENT_LIST_DIR}/skerrow.cpp)
  target_link_libraries(bench_skerrow PRIVATE Skerrow vlm_synthetic benchmark::benchmark)
endif()
