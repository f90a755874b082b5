#include "zutools/tests/support/FailingAllocator.h"

#include <cstdlib>
#include <new>

// The replacement pair allocates with malloc and frees with free; the compiler
// cannot tell that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace FailingAllocator {
std::atomic<long> g_failAt{0};
std::atomic<long> g_requests{0};
std::atomic<bool> g_failed{false};
}  // namespace FailingAllocator

namespace {
using namespace FailingAllocator;

void* Allocate(size_t size) {
  const long failAt = g_failAt.load();
  const long n = ++g_requests;
  if (failAt != 0 && n == failAt) {
    g_failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateOrNull(size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

// Every plain form replaced: a sanitizer's runtime would serve the others itself.
void* operator new(size_t size) {
  return Allocate(size);
}

void* operator new[](size_t size) {
  return Allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
