# The out-of-memory sweep scores synthetic scans; the segmentation library is
# loaded from the detection library's folder.
if(TARGET velmorafakefingerdetectionkt10_ScoreOutOfMemoryTest)
  add_dependencies(velmorafakefingerdetectionkt10_ScoreOutOfMemoryTest velmoratarnwick)
  target_link_libraries(velmorafakefingerdetectionkt10_ScoreOutOfMemoryTest PRIVATE vlm_synthetic vlm_oom_sweep)
endif()
