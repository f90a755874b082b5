#pragma once
// Threads, time and processor services.

#include <cstdint>

namespace Vlm {
namespace sys {

// Names the calling thread for debuggers. Linux keeps 15 characters; longer
// names are cut. Never fails the caller.
void SetThreadName(const char* name);
uint32_t GetCurrentThreadId();
// Gives the calling thread a priority relative to normal (-1 below normal,
// 1 above) as a nice offset from the process's; false when refused.
bool SetCurrentThreadPriority(int32_t priority);

void Sleep(uint32_t milliseconds);

// Monotonic high-resolution counter and its ticks per second.
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

// Number of processors the calling thread may run on (its affinity mask, which
// new threads inherit); a test may override it (n > 0) to force the threaded
// or the sequential path, and clear the override with 0.
int GetProcessorCount();
void SetProcessorCountOverride(int n);

}  // namespace sys
}  // namespace Vlm
