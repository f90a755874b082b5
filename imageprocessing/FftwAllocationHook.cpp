#include "imageprocessing/FftwAllocationHook.h"

#include <fftw.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "zutools/Exception.h"

namespace Fourier {

namespace {

// Open scopes of the calling thread. Initial-exec TLS: reading it never
// allocates, also in a library loaded at run time.
__attribute__((tls_model("initial-exec"))) thread_local int t_nOpenScopes = 0;
// Set while the hook passes a request on to the hook it found, so that a hook
// that passes on to ours in turn gets a plain allocation.
__attribute__((tls_model("initial-exec"))) thread_local bool t_bPassingOn = false;
// The hook in place when ours was put in front of it (null: FFTW's own way).
std::atomic<fftw_malloc_type_function> g_pFoundHook{nullptr};
// Serialises putting the hook in place and taking it away.
std::mutex g_HookMutex;

constexpr char kFftwOutOfMemory[] = "fftw_malloc: out of memory\n";

// Puts the hook in front of whatever hook is in place, also when the host has
// put its own there since our last call. A host thread reading the hook while
// it changes gets the old or the new one; for it both allocate alike.
void PutHookInPlace() {
  if (__atomic_load_n(&fftw_malloc_hook, __ATOMIC_ACQUIRE) == &FftwAllocationHook) return;
  std::lock_guard<std::mutex> lock(g_HookMutex);
  const fftw_malloc_type_function present = __atomic_load_n(&fftw_malloc_hook, __ATOMIC_ACQUIRE);
  if (present == &FftwAllocationHook) return;
  g_pFoundHook.store(present, std::memory_order_release);
  __atomic_store_n(&fftw_malloc_hook, &FftwAllocationHook, __ATOMIC_RELEASE);
}

// When the library is unloaded FFTW gets back the hook ours was put in front
// of, so that a host that keeps FFTW loaded does not call into unmapped code.
struct StHookRestorer {
  ~StHookRestorer() {
    std::lock_guard<std::mutex> lock(g_HookMutex);
    fftw_malloc_type_function ours = &FftwAllocationHook;
    __atomic_compare_exchange_n(&fftw_malloc_hook, &ours, g_pFoundHook.load(std::memory_order_acquire), false,
                                __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  }
} g_HookRestorer;

}  // namespace

void* FftwAllocationHook(size_t size) {
  const fftw_malloc_type_function found = g_pFoundHook.load(std::memory_order_acquire);
  if (found != nullptr && !t_bPassingOn) {
    struct StPassingOn {
      StPassingOn() { t_bPassingOn = true; }
      ~StPassingOn() { t_bPassingOn = false; }
    } passingOn;
    void* block = found(size);
    // FFTW returns what a hook gives unchecked.
    if (block != nullptr || t_nOpenScopes == 0) return block;
  } else {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) return block;
    // Message, die hook and exit, as FFTW without a hook.
    if (t_nOpenScopes == 0) fftw_die(kFftwOutOfMemory);
  }
  throw ClExBadAlloc();
}

ClFftwCallScope::ClFftwCallScope() {
  PutHookInPlace();
  ++t_nOpenScopes;
}

ClFftwCallScope::~ClFftwCallScope() {
  --t_nOpenScopes;
}

}  // namespace Fourier
