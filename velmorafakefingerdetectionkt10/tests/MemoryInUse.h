#pragma once
// The memory a test program holds: in a sanitizer build the heap in use (its
// resident set moves with the sanitizer's own caches); else the anonymous
// memory of the process (resident or swapped out) after free heap memory has
// been handed back to the system.
//
// The whole resident set is no measure of what a program keeps: glibc keeps
// freed heap memory resident (after the first large block is freed, blocks
// of up to 32 MB come from the heap, and twice that may stay free at its top
// untrimmed), and how much of it stays depends on the order in which the
// score's threads free their blocks, which load on the machine changes (one
// run of forty host cycles grew by 4.8 MB so); and the pages of mapped files
// come and go with the page cache.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "testsupport/SanitizerBuild.h"

#if VLM_ADDRESS_SANITIZER
// The heap in use, without the blocks the sanitizer holds back after a free.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

inline int64_t MemoryInUse() {
#if VLM_ADDRESS_SANITIZER
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  malloc_trim(0);
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  long anonymous = -1;
  long swapped = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    std::sscanf(line, "RssAnon: %ld kB", &anonymous);
    std::sscanf(line, "VmSwap: %ld kB", &swapped);
  }
  std::fclose(status);
  return anonymous < 0 ? -1 : static_cast<int64_t>(anonymous + swapped) * 1024;
#endif
}
