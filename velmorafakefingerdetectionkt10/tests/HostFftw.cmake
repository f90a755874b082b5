# A host that uses FFTW 2 itself and loads and unloads the library; not
# linked with the library.
vlm_add_test(velmorafakefingerdetectionkt10_HostFftwTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/HostFftw.cpp
  LIBS vlm_synthetic ${FFTW2_RFFTW_LIBRARY} ${FFTW2_FFTW_LIBRARY} ${CMAKE_DL_LIBS})
target_include_directories(velmorafakefingerdetectionkt10_HostFftwTest PRIVATE ${FFTW2_INCLUDE_DIR})
add_dependencies(velmorafakefingerdetectionkt10_HostFftwTest VelmoraFakeFingerDetectionKT10 velmoratarnwick)
target_compile_definitions(velmorafakefingerdetectionkt10_HostFftwTest PRIVATE
  FD_KT10_LIBRARY="$<TARGET_FILE:VelmoraFakeFingerDetectionKT10>")
