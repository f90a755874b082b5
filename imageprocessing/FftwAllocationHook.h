#pragma once
// FFTW 2 ends the process when one of its own allocations fails. Our calls
// into FFTW run inside a ClFftwCallScope; while one is open on a thread,
// FFTW's allocations on that thread go through FftwAllocationHook, which
// throws ClExBadAlloc (-102) when memory runs out. Any other FFTW call keeps
// FFTW's behaviour: FFTW's own allocation (message, die hook, exit status 1)
// or the hook the host had put in place, which ours passes on to. Unloading
// the library hands FFTW back the hook it had.
//
// Limits that no code here can close:
// - A host thread already inside FFTW when the library is unloaded may have
//   read our hook before the unload put the old one back, and then calls into
//   unmapped code.
// - A host that read fftw_malloc_hook after our first transform (to chain to
//   it from its own hook) keeps our address and calls into unmapped code
//   after the unload.
// - FFTW 2's planner is not reentrant. Our plans are made and destroyed under
//   a mutex of this library, not of the process: a host that plans or destroys
//   plans at the same time as one of our transforms races with it in FFTW's
//   shared tables.
// - The exception leaves through FFTW's C frames, which needs their unwind
//   tables (x86-64 builds emit them by default; Debian's libfftw has them);
//   FFTW's own clean-up in those frames is skipped, so a plan whose making
//   fails leaves the blocks it had, some linked into FFTW's shared lists.

#include <cstddef>

namespace Fourier {

// The hook put into fftw_malloc_hook by the first ClFftwCallScope (again
// whenever the host has replaced it since): inside a scope it throws
// ClExBadAlloc when no memory is left, outside one it allocates as FFTW would
// without it, or through the hook it was put in front of.
void* FftwAllocationHook(size_t size);

// Marks the calling thread as inside one of our FFTW calls (planning,
// executing) for its lifetime, so that a failed allocation there throws
// through FFTW's frames. Scopes nest.
class ClFftwCallScope {
 public:
  ClFftwCallScope();
  ~ClFftwCallScope();
  ClFftwCallScope(const ClFftwCallScope&) = delete;
  ClFftwCallScope& operator=(const ClFftwCallScope&) = delete;
};

}  // namespace Fourier
