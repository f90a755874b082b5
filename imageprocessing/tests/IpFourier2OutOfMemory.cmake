# The out-of-memory test counts the program's allocations and makes one fail.
if(TARGET imageprocessing_IpFourier2OutOfMemoryTest)
  target_link_libraries(imageprocessing_IpFourier2OutOfMemoryTest PRIVATE vlm_failing_allocator)
endif()
