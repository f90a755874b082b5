#pragma once
// Objects kept idle between uses, so that a later user takes one instead of
// building it again. At most kKept are kept: one given back beyond that is
// deleted, so a burst of users leaves no more than kKept behind. The pool
// owns its idle objects and deletes them when it is destroyed; the taker of
// an object owns it until it gives it back. Thread-safe.

#include <cstddef>
#include <mutex>
#include <new>

#include "zutools/Exception.h"

template <class T, size_t kKept>
class TpIdlePool {
  static_assert(kKept > 0, "a pool keeps at least one object");

 public:
  constexpr TpIdlePool() = default;
  ~TpIdlePool() {
    for (size_t i = 0; i < m_nIdle; ++i) delete m_apIdle[i];
  }
  TpIdlePool(const TpIdlePool&) = delete;
  TpIdlePool& operator=(const TpIdlePool&) = delete;

  // The object given back last, else a new one; ClExBadAlloc when none can
  // be built.
  T* Take() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_nIdle > 0) return m_apIdle[--m_nIdle];
    }
    T* object = new (std::nothrow) T();
    if (object == nullptr) throw ClExBadAlloc();
    return object;
  }

  // Keeps the object, or deletes it when kKept are idle already.
  void Give(T* object) noexcept {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_nIdle < kKept) {
        m_apIdle[m_nIdle++] = object;
        return;
      }
    }
    delete object;
  }

 private:
  std::mutex m_Mutex;
  T* m_apIdle[kKept] = {};
  size_t m_nIdle = 0;
};
