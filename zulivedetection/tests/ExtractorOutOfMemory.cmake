# The out-of-memory test replaces the program's operator new.
if(TARGET zulivedetection_ExtractorOutOfMemoryTest)
  target_sources(zulivedetection_ExtractorOutOfMemoryTest PRIVATE
    ${PROJECT_SOURCE_DIR}/zutools/tests/support/FailingAllocator.cpp)
endif()
