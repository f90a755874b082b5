# Loads and unloads the library itself, so it is not linked with it; the
# cycles score synthetic scans with the segmentation library beside it.
vlm_add_test(velmorafakefingerdetectionkt10_UnloadTest SOURCES ${CMAKE_CURRENT_LIST_DIR}/Unload.cpp
  LIBS vlm_synthetic ${CMAKE_DL_LIBS})
add_dependencies(velmorafakefingerdetectionkt10_UnloadTest VelmoraFakeFingerDetectionKT10 velmoratarnwick)
target_compile_definitions(velmorafakefingerdetectionkt10_UnloadTest PRIVATE
  FD_KT10_LIBRARY="$<TARGET_FILE:VelmoraFakeFingerDetectionKT10>")
