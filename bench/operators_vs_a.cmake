# Subtraction, AND, XOR, inversion, conversion to float, histogram
# equalisation and the inverse Fourier transform beside an anchor measured in
# the same run: OpenCV (one thread) and FFTW 3, each where it is installed.
# Neither is a dependency of a library.
if(TARGET benchmark::benchmark AND TARGET imageprocessing)
  add_executable(bench_operators_vs_a ${CMAKE_CURRENT_LIST_DIR}/operators_vs_a.cpp)
  target_link_libraries(bench_operators_vs_a PRIVATE imageprocessing vlm_synthetic benchmark::benchmark)
  find_package(OpenCV QUIET COMPONENTS core imgproc)
  if(OpenCV_FOUND)
    target_compile_definitions(bench_operators_vs_a PRIVATE VLM_BENCH_OPENCV=1)
    target_include_directories(bench_operators_vs_a SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
    target_link_libraries(bench_operators_vs_a PRIVATE ${OpenCV_LIBS})
  else()
    message(STATUS "OpenCV not found: bench_operators_vs_a runs without its OpenCV anchors")
  endif()
  # FFTW 3 exports some of FFTW 2's names: it is loaded at run time with its
  # own symbols (dlopen, deep binding), never linked.
  find_library(FFTW3_LIBRARY NAMES libfftw3.so.3 fftw3)
  if(FFTW3_LIBRARY)
    target_compile_definitions(bench_operators_vs_a PRIVATE VLM_BENCH_FFTW3=1)
    target_link_libraries(bench_operators_vs_a PRIVATE ${CMAKE_DL_LIBS})
  else()
    message(STATUS "FFTW 3 not found: bench_operators_vs_a runs without its Fourier anchor")
  endif()
endif()
