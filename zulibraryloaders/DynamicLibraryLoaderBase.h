#pragma once
// Process-wide, reference-counted binding of one run-time library per derived
// class T: the first reference loads the library, the last unloads it and
// clears every entry-point variable that was filled. All changes happen under
// the binding mutex (then the loader's own mutex).

#include <atomic>
#include <cstdint>
#include <new>

#include "zutools/Array.h"
#include "zutools/DynamicLibraryLoader.h"
#include "zutools/Mutex.h"

// An entry-point variable: read without a lock by the callers, written under
// the binding mutex.
using TpEntryPoint = std::atomic<void*>;

template <class T>
class TpDynamicLibraryLoaderBase {
 public:
  virtual ~TpDynamicLibraryLoaderBase() {
    try {
      Release();
    } catch (...) {
      // An unload failure cannot leave a destructor; the owner reports it
      // through ReleaseChecked before the object ends.
    }
  }

  TpDynamicLibraryLoaderBase(const TpDynamicLibraryLoaderBase&) = delete;
  TpDynamicLibraryLoaderBase& operator=(const TpDynamicLibraryLoaderBase&) = delete;

  // Adds a reference; the first loads the library (ClExDynamicLibraryLoadFail
  // -200, count unchanged).
  void Acquire(const char* searchPath, const char* fileName) {
    ClMutexLock lock(BindingMutex());
    if (Count() == 0) Loader().LoadFromSearchPath(searchPath, fileName);
    ++Count();
    m_bHolds = true;
  }

  // Resolves name into slot (-206 with the name when missing; slot stays null).
  void GetProcedure(TpEntryPoint* slot, const char* name) {
    ClMutexLock lock(BindingMutex());
    void* address = nullptr;
    Loader().GetProcedure(&address, name);
    slot->store(address, std::memory_order_release);
    TpArrayDynamic<TpEntryPoint*, 10>& filled = FilledSlots();
    for (int i = 0; i < filled.GetCount(); ++i) {
      if (filled.m_pData[i] == slot) return;
    }
    filled.Add(slot);
  }

  // Drops this object's reference (once); the last one clears the filled
  // variables and unloads the library (-204 when the system refuses). A module
  // whose unload failed is given up all the same, never unloaded twice: the
  // next first reference loads the library afresh.
  void Release() {
    ClMutexLock lock(BindingMutex());
    if (!m_bHolds) return;
    m_bHolds = false;
    if (Count() == 0) return;
    if (--Count() > 0) return;
    TpArrayDynamic<TpEntryPoint*, 10>& filled = FilledSlots();
    for (int i = 0; i < filled.GetCount(); ++i) filled.m_pData[i]->store(nullptr, std::memory_order_release);
    // Emptied with its storage: nothing of the binding outlives an unload.
    filled.Resize(0);
    try {
      Loader().UnloadLocked();
    } catch (...) {
      Loader().AbandonLocked();
      throw;
    }
  }

  // For tests and diagnostics.
  static uint32_t ReferenceCount() {
    ClMutexLock lock(BindingMutex());
    return Count();
  }
  static int FilledSlotCount() {
    ClMutexLock lock(BindingMutex());
    return FilledSlots().GetCount();
  }
  static bool IsLoaded() {
    ClMutexLock lock(BindingMutex());
    return Loader().GetModule() != nullptr;
  }

 protected:
  TpDynamicLibraryLoaderBase() = default;

 private:
  // Built in static memory on first use and never destroyed, so a binding
  // made or released from any thread, static initialiser or static destructor
  // finds them ready. A library still held at exit stays loaded to the end.
  template <class U>
  static U& NeverDestroyed() {
    alignas(U) static unsigned char storage[sizeof(U)];
    static U* object = new (storage) U();
    return *object;
  }
  static ClMutex& BindingMutex() { return NeverDestroyed<ClMutex>(); }
  static ClDynamicLibraryLoader& Loader() { return NeverDestroyed<ClDynamicLibraryLoader>(); }
  static uint32_t& Count() {
    static uint32_t count = 0;
    return count;
  }
  static TpArrayDynamic<TpEntryPoint*, 10>& FilledSlots() {
    return NeverDestroyed<TpArrayDynamic<TpEntryPoint*, 10>>();
  }

  bool m_bHolds = false;
};
