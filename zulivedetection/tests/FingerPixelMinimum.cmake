# The finger pixel minimum is tried through a detector bound to the
# segmentation library of the build tree.
if(TARGET zulivedetection_FingerPixelMinimumTest)
  add_dependencies(zulivedetection_FingerPixelMinimumTest velmoratarnwick)
  target_link_libraries(zulivedetection_FingerPixelMinimumTest PRIVATE vlm_synthetic)
  target_compile_definitions(zulivedetection_FingerPixelMinimumTest PRIVATE
    TWK_FOLDER="$<TARGET_FILE_DIR:velmoratarnwick>")
endif()
