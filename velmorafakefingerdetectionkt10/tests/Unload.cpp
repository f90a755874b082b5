// Unloading the library really unloads it: a later load starts afresh, and
// nothing of a load-score-unload cycle stays behind.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "testsupport/SanitizerBuild.h"
#include "velmorafakefingerdetectionkt10/tests/HostCycle.h"
#include "velmorafakefingerdetectionkt10/tests/MemoryInUse.h"
#include "zutools/StatusCodes.h"

#if VLM_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using Status = int (*)();
using Initialize = int (*)(const void*);

TEST(Unload, ALaterLoadStartsNotInitialised) {
  void* library = dlopen(FD_KT10_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto initialize = reinterpret_cast<Initialize>(dlsym(library, "FD_KT10Initialize"));
  ASSERT_NE(initialize, nullptr);
  EXPECT_EQ(initialize(nullptr), ZRC_SUCCESS);
  ASSERT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(FD_KT10_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped after dlclose";

  library = dlopen(FD_KT10_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const auto uninitialize = reinterpret_cast<Status>(dlsym(library, "FD_KT10Uninitialize"));
  ASSERT_NE(uninitialize, nullptr);
  EXPECT_EQ(uninitialize(), ZRC_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(dlclose(library), 0);
}

// Whether the page that holds address is mapped.
bool IsMapped(const void* address) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  void* begin = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
  return msync(begin, page, MS_ASYNC) == 0 || errno != ENOMEM;
}

// One host cycle (HostCycle.h). The address space that held the handle is
// given back with the library.
void CycleGivesTheHandleSpaceBack(const std::vector<unsigned char>& scan) {
  void* value = nullptr;
  ASSERT_NO_FATAL_FAILURE(LoadScoreUnload(FD_KT10_LIBRARY, scan, [&](void* handle) {
    value = handle;
    EXPECT_TRUE(IsMapped(handle));
  }));
  EXPECT_FALSE(IsMapped(value)) << "the handle's address space is kept after dlclose";
}

TEST(Unload, FortyCyclesKeepTheMemoryFlat) {
  const std::vector<unsigned char> scan = OneFingerScan();
#if !VLM_ADDRESS_SANITIZER
  // One allocator arena: with one per worker thread the resident set swings
  // by several megabytes from one cycle to the next.
  mallopt(M_ARENA_MAX, 1);
#endif
  // The least after each of five cycles; the first cycles fill the caches of
  // the process (allocator, loader, thread stacks).
  int64_t early = INT64_MAX;
  int64_t late = INT64_MAX;
  for (int cycle = 0; cycle < 40; ++cycle) {
    ASSERT_NO_FATAL_FAILURE(CycleGivesTheHandleSpaceBack(scan));
    const bool isEarly = cycle >= 5 && cycle < 10;
    const bool isLate = cycle >= 35;
    // Measured only where it counts: measuring hands free heap memory back,
    // which the next cycle must fault in again.
    if (!isEarly && !isLate) continue;
    const int64_t used = MemoryInUse();
    ASSERT_GT(used, 0);
    if (isEarly) early = std::min(early, used);
    if (isLate) late = std::min(late, used);
  }
  // A cycle that kept the band-pass table alone would add 18 MB over 30 cycles.
  EXPECT_LT(late - early, 4 << 20) << early << " bytes after cycles 5 to 9, " << late << " after cycles 35 to 39";
}

#if VLM_ADDRESS_SANITIZER
TEST(Unload, LeakCheckFindsNothingAfterACycle) {
  const std::vector<unsigned char> scan = OneFingerScan();
  ASSERT_NO_FATAL_FAILURE(CycleGivesTheHandleSpaceBack(scan));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
}
#endif

}  // namespace
