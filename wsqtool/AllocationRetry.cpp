// The program's malloc, calloc and realloc, which every library in the
// process calls (FreeImage, the C library itself): each passes on to the
// definition that follows in the symbol search (the C library's, or an
// allocator placed before it) and tries a failed request once more after
// MemoryReserve has handed its reserve back, as operator new does through
// the new-handler (a second failure ends the program). free and the aligned
// forms are not defined here: every block comes from the allocator passed on
// to. Linked into the program itself (the program's definitions come first).
#include <dlfcn.h>

#include <atomic>
#include <cstddef>

#include "wsqtool/MemoryReserve.h"

extern "C" {
// The C library's own allocator under its internal names.
void* __libc_malloc(size_t nSize);
void* __libc_calloc(size_t nCount, size_t nSize);
void* __libc_realloc(void* p, size_t nSize);
}

namespace {

using TMalloc = void* (*)(size_t);
using TCalloc = void* (*)(size_t, size_t);
using TRealloc = void* (*)(void*, size_t);

struct StNext {
  TMalloc pMalloc;
  TCalloc pCalloc;
  TRealloc pRealloc;
};

const StNext kLibc{__libc_malloc, __libc_calloc, __libc_realloc};

std::atomic<const StNext*> g_pNext{nullptr};
std::atomic<bool> g_bResolving{false};
StNext g_next{};

template <typename T>
T Lookup(const char* sName, T fallback) {
  void* p = ::dlsym(RTLD_NEXT, sName);
  return p != nullptr ? reinterpret_cast<T>(p) : fallback;
}

// The next definitions in the symbol search, looked up once. An allocation
// made while they are looked up goes to the C library directly.
const StNext& Next() {
  const StNext* pNext = g_pNext.load(std::memory_order_acquire);
  if (pNext != nullptr) return *pNext;
  if (g_bResolving.exchange(true)) return kLibc;
  g_next.pMalloc = Lookup<TMalloc>("malloc", __libc_malloc);
  g_next.pCalloc = Lookup<TCalloc>("calloc", __libc_calloc);
  g_next.pRealloc = Lookup<TRealloc>("realloc", __libc_realloc);
  g_pNext.store(&g_next, std::memory_order_release);
  return g_next;
}

}  // namespace

extern "C" {

// Each tries until it succeeds, or until AfterFailure says that nothing is
// installed (it does not return once the reserve is spent). A request for
// nothing may give null without failing.
void* malloc(size_t nSize) noexcept {
  void* p = nullptr;
  while ((p = Next().pMalloc(nSize)) == nullptr && nSize != 0 && MemoryReserve::AfterFailure()) {
  }
  return p;
}

void* calloc(size_t nCount, size_t nSize) noexcept {
  void* p = nullptr;
  while ((p = Next().pCalloc(nCount, nSize)) == nullptr && nCount != 0 && nSize != 0 && MemoryReserve::AfterFailure()) {
  }
  return p;
}

void* realloc(void* pOld, size_t nSize) noexcept {
  void* p = nullptr;
  while ((p = Next().pRealloc(pOld, nSize)) == nullptr && nSize != 0 && MemoryReserve::AfterFailure()) {
  }
  return p;
}

}  // extern "C"
