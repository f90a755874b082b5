#pragma once
// A test program that links vlm_failing_allocator has its allocations counted:
// while armed, the n-th allocation of any thread fails. A failed operator new
// calls the new-handler, as the standard one does, and tries again (counted
// as a further allocation). Counted are the global
// operator new (kCxx) and, with kC, the C family as well: malloc, calloc,
// realloc, memalign, aligned_alloc, posix_memalign, valloc and pvalloc of every
// library in the process (the program's own definitions come first in the
// symbol search). A sanitizer's runtime owns the C family, so there only
// operator new can fail (CanFailC() is false).
#include <atomic>
#include <cstddef>
#include <string>

namespace FailingAllocator {

enum EnKinds : int {
  kCxx = 1,       // operator new (in every form but the aligned ones)
  kC = 2 | kCxx,  // every C allocation as well; operator new is one of them
};

extern std::atomic<long> g_failAt;    // the allocation that fails, counted from 1; 0: none
extern std::atomic<long> g_requests;  // allocations since the count was last reset
extern std::atomic<bool> g_failed;    // the armed allocation was reached
extern std::atomic<int> g_kinds;      // what counts: kCxx (the default) or kC

// True where the C family can be made to fail (no sanitizer runtime).
bool CanFailC();

// Counts from zero with the given allocation failing (0: none); Disarm stops
// failing and leaves the count as it is.
void Arm(long failAt, int kinds);
void Disarm();

// How a child process ended.
struct StChild {
  bool bReported = false;  // it wrote its whole record and exited with 0
  bool bReached = false;   // the armed allocation was reached
  long nRequests = 0;      // allocations counted while armed
  std::string sWhat;       // why it did not report: a signal, an exit status, a hang
};

// Forks; the child arms (failAt, kinds), runs body(record) and disarms, then
// writes the record (size bytes, trivially copyable) back to the parent and
// exits with 0 without running any destructor. A child still running after
// `seconds` is killed and counted as hanging. The body may call Disarm()
// itself before work that must not fail, such as checks after the request.
StChild RunInChild(long failAt, int kinds, unsigned seconds, void (*body)(void* record, void* context), void* context,
                   void* record, std::size_t size);

}  // namespace FailingAllocator
