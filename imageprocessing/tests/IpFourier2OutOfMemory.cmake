# The out-of-memory test counts the program's allocations and makes one fail.
if(TARGET imageprocessing_IpFourier2OutOfMemoryTest)
  target_sources(imageprocessing_IpFourier2OutOfMemoryTest PRIVATE
    ${PROJECT_SOURCE_DIR}/zutools/tests/support/FailingAllocator.cpp)
endif()
