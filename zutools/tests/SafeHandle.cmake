# The handle-record tests make allocations fail.
target_sources(zutools_SafeHandleTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/FailingAllocator.cpp)
