# The out-of-memory test replaces the program's operator new.
if(TARGET zulivedetection_ExtractorOutOfMemoryTest)
  target_link_libraries(zulivedetection_ExtractorOutOfMemoryTest PRIVATE vlm_failing_allocator)
endif()
