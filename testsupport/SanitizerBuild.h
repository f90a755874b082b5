#pragma once
// Whether this build runs under a sanitizer, and which. A sanitizer's runtime
// owns the C allocator (the C family cannot be made to fail there), maps
// memory of its own, and runs each request several times slower.
#if defined(__SANITIZE_ADDRESS__)
#define VLM_ADDRESS_SANITIZER 1
#else
#define VLM_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define VLM_THREAD_SANITIZER 1
#else
#define VLM_THREAD_SANITIZER 0
#endif

// For the preprocessor, where a declaration exists in one kind of build only.
#define VLM_SANITIZER_BUILD (VLM_ADDRESS_SANITIZER || VLM_THREAD_SANITIZER)

namespace VlmTest {

constexpr bool kSanitizerBuild = VLM_SANITIZER_BUILD != 0;

}  // namespace VlmTest
