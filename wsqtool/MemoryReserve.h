#pragma once
// A reserve of memory for the moment an allocation fails. FreeImage does not
// check every allocation it makes (its bitmaps' metadata tables, the keys
// and values of its tags, its read buffers): given a null pointer it writes
// through it, hands out a bitmap it has already freed or reads a file with a
// palette left black. So no allocation may fail where FreeImage sees it.
// Once installed, a failed allocation first hands the reserve back to the
// heap and is tried again; the program notices the spent reserve at its next
// check (Spent) and stops with its out-of-memory message. A failure with the
// reserve spent (the retry of a request the freed reserve cannot serve, or
// any later one) ends the program at once with that message.
//
// The retry covers operator new through the standard new-handler, which the
// non-throwing forms call as well, and the C family (malloc, calloc,
// realloc) through AllocationRetry.cpp, which the program links itself
// outside sanitizer builds (a sanitizer's runtime owns the C family).

#include <cstddef>

namespace MemoryReserve {

// Size of the reserve: address space for the largest single request
// FreeImage makes while it reads a file (4 MB for a GIF's code table; most
// are far smaller). Its pages are never touched: they cost no memory.
constexpr size_t kReserveBytes = size_t{8} << 20;

// Takes the reserve and installs the new-handler. sLine (one line, with its
// newline) and nExitCode end the program when an allocation fails with the
// reserve spent. False when the reserve cannot be allocated.
bool Install(const char* sLine, int nExitCode);

// True once the reserve has been handed back: an allocation failed.
bool Spent();

// For an allocator whose attempt has just failed: hands the reserve back and
// returns true (try once more); with the reserve already spent, writes the
// line and ends the program (never returns). False when nothing is installed.
bool AfterFailure() noexcept;

}  // namespace MemoryReserve
