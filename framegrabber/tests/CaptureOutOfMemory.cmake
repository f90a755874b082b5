# The out-of-memory sweep of a capture host counts the allocations of every
# library in its process.
if(TARGET framegrabber_CaptureOutOfMemoryTest)
  target_link_libraries(framegrabber_CaptureOutOfMemoryTest PRIVATE vlm_oom_sweep)
endif()
