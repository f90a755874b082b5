# The destroy sweep: a host that loads a copy of the detection library from a
# folder of its own, beside a build of the segmentation library that needs one
# more library, which the host holds loaded itself. Unloading the segmentation
# library then allocates inside glibc, so the unload itself can fail.
set(_vlm_twk_fixture ${CMAKE_BINARY_DIR}/lib/twk-with-dependency)
add_library(vlm_twk_dependency SHARED ${CMAKE_CURRENT_LIST_DIR}/support/TarnwickDependency.cpp)
set_target_properties(vlm_twk_dependency PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${_vlm_twk_fixture})

get_target_property(_vlm_twk_sources velmoratarnwick SOURCES)
get_target_property(_vlm_twk_dir velmoratarnwick SOURCE_DIR)
list(TRANSFORM _vlm_twk_sources PREPEND ${_vlm_twk_dir}/)
add_library(velmoratarnwick_with_dependency SHARED ${_vlm_twk_sources})
target_link_libraries(velmoratarnwick_with_dependency PRIVATE velmoratarnwick_segmenter Threads::Threads
  vlm_twk_dependency)
# Needed although no symbol of it is used.
target_link_options(velmoratarnwick_with_dependency PRIVATE LINKER:--no-as-needed)
target_compile_options(velmoratarnwick_with_dependency PRIVATE -fno-gnu-unique)
set_target_properties(velmoratarnwick_with_dependency PROPERTIES
  OUTPUT_NAME velmoratarnwick LIBRARY_OUTPUT_DIRECTORY ${_vlm_twk_fixture})

add_custom_command(OUTPUT ${_vlm_twk_fixture}/libVelmoraFakeFingerDetectionKT10.so
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:VelmoraFakeFingerDetectionKT10> ${_vlm_twk_fixture}/
  DEPENDS VelmoraFakeFingerDetectionKT10)
add_custom_target(vlm_fd_kt10_beside_twk_with_dependency
  DEPENDS ${_vlm_twk_fixture}/libVelmoraFakeFingerDetectionKT10.so)

vlm_add_test(velmorafakefingerdetectionkt10_DestroyOutOfMemoryTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DestroyOutOfMemory.cpp LIBS vlm_oom_sweep vlm_synthetic ${CMAKE_DL_LIBS})
add_dependencies(velmorafakefingerdetectionkt10_DestroyOutOfMemoryTest vlm_fd_kt10_beside_twk_with_dependency
  velmoratarnwick_with_dependency)
target_compile_definitions(velmorafakefingerdetectionkt10_DestroyOutOfMemoryTest PRIVATE
  FD_KT10_LIBRARY="${_vlm_twk_fixture}/libVelmoraFakeFingerDetectionKT10.so"
  TWK_DEPENDENCY_LIBRARY="$<TARGET_FILE:vlm_twk_dependency>")
