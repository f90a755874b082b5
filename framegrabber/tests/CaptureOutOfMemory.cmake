# The out-of-memory sweep of a capture host counts the allocations of every
# library in its process.
if(TARGET framegrabber_CaptureOutOfMemoryTest)
  target_sources(framegrabber_CaptureOutOfMemoryTest PRIVATE
    ${PROJECT_SOURCE_DIR}/zutools/tests/support/FailingAllocator.cpp)
endif()
