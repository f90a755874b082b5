# The handle-record tests make allocations fail.
target_link_libraries(zutools_SafeHandleTest PRIVATE vlm_failing_allocator)
