#pragma once
// The memory a test program holds: in a sanitizer build the heap in use (its
// resident set moves with the sanitizer's own caches), else the resident set.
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
  long pages = 0;
  long resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : -1;
#endif
}
