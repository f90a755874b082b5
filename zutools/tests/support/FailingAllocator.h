#pragma once
// A test program that links FailingAllocator.cpp has its global operator new
// replaced: while armed, the n-th allocation of any thread fails.
#include <atomic>

namespace FailingAllocator {

extern std::atomic<long> g_failAt;    // the allocation that fails, counted from 1; 0: none
extern std::atomic<long> g_requests;  // allocations since the count was last reset
extern std::atomic<bool> g_failed;    // the armed allocation was reached

}  // namespace FailingAllocator
