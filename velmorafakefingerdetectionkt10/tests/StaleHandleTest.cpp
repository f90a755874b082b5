// A handle value kept after its handle was destroyed stays refused, whatever
// is created after it, and never reaches a live handle; destroyed handles
// give their memory back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testsupport/SanitizerBuild.h"
#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"
#include "velmorafakefingerdetectionkt10/tests/HandleExports.h"
#include "velmorafakefingerdetectionkt10/tests/MemoryInUse.h"
#include "zutools/StatusCodes.h"

#if VLM_ADDRESS_SANITIZER
// Without a quarantine the allocator hands freed blocks out again at once, as
// the system's allocator does; with one, no address would come back here.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}
#endif

namespace {

bool Answers(void* handle) {
  char buffer[16] = {};
  unsigned int length = sizeof buffer;
  return FD_KT10GetPropertyA(handle, "Version", buffer, &length) == ZRC_SUCCESS && std::string(buffer) == "1.0.1126.0";
}

TEST(StaleHandle, RefusedForGoodBesideLiveHandles) {
  constexpr int kRounds = 300;
  ASSERT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS);
  void* live = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&live), ZRC_SUCCESS);
  const std::vector<StHandleExport> exports = HandleExports();
  std::vector<void*> stale;
  std::set<void*> handedOut{live};
  for (int round = 0; round < kRounds; ++round) {
    void* current = nullptr;
    ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&current), ZRC_SUCCESS);
    EXPECT_TRUE(handedOut.insert(current).second) << "round " << round << ": a value handed out before";
    // The latest stale values, while the new handle lives.
    for (size_t i = stale.size() > 4 ? stale.size() - 4 : 0; i < stale.size(); ++i) {
      void* copy = stale[i];
      EXPECT_EQ(FD_KT10DestroyHandle(&copy), ZRC_ERROR_INVALID_HANDLE) << "round " << round;
      EXPECT_EQ(copy, stale[i]) << "a refused destruction leaves the variable";
    }
    ASSERT_TRUE(Answers(current)) << "round " << round;
    void* kept = current;
    ASSERT_EQ(FD_KT10DestroyHandle(&current), ZRC_SUCCESS);
    EXPECT_EQ(current, nullptr);
    stale.push_back(kept);
  }
  // One more handle beside the first, then every stale value through every export.
  void* second = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&second), ZRC_SUCCESS);
  EXPECT_TRUE(handedOut.insert(second).second);
  for (const StHandleExport& e : exports) {
    for (size_t i = 0; i < stale.size(); ++i) {
      EXPECT_EQ(e.call(stale[i]), ZRC_ERROR_INVALID_HANDLE) << e.name << ", stale value " << i;
    }
  }
  EXPECT_TRUE(Answers(live));
  EXPECT_TRUE(Answers(second));
  EXPECT_EQ(FD_KT10DestroyHandle(&second), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10DestroyHandle(&live), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10Uninitialize(), ZRC_SUCCESS);
}

struct StMapping {
  uintptr_t begin;
  uintptr_t end;
  std::string permissions;
};

std::vector<StMapping> Mappings() {
  std::vector<StMapping> mappings;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return mappings;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long begin = 0;
    unsigned long end = 0;
    char permissions[8] = {};
    if (std::sscanf(line, "%lx-%lx %7s", &begin, &end, permissions) == 3) mappings.push_back({begin, end, permissions});
  }
  std::fclose(maps);
  return mappings;
}

// The permissions of the mapping that holds address, or "" when none does.
std::string PermissionsAt(const std::vector<StMapping>& mappings, const void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (const StMapping& m : mappings) {
    if (at >= m.begin && at < m.end) return m.permissions;
  }
  return "";
}

uintptr_t PageOf(const void* address) {
  return reinterpret_cast<uintptr_t>(address) / static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
}

TEST(StaleHandle, ManyRoundsKeepTheMemoryFlatAndEveryStaleValueRefused) {
  // Each round loads no library (the live handle keeps the segmentation
  // library loaded) but builds a detector; the sanitizer build runs fewer.
#if VLM_ADDRESS_SANITIZER
  constexpr int kRounds = 20000;
#else
  constexpr int kRounds = 100000;
#endif
  constexpr int kWarmUp = 1000;
  // Less than 1 MB for 100,000 rounds. A record of 24 bytes kept per
  // destroyed handle adds about 4 MB to the resident set over 100,000 rounds,
  // and 480 KB to the sanitizer build's heap over 20,000.
  constexpr int64_t kLimit = (int64_t{1} << 20) * kRounds / 100000;
  constexpr int kSampleEvery = 97;

  ASSERT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS);
  void* live = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&live), ZRC_SUCCESS);
  // Every value handed out, in storage touched before the first measurement.
  std::vector<void*> values(kWarmUp + kRounds, nullptr);
  int64_t before = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kWarmUp + kRounds; ++round) {
    if (round == kWarmUp) before = MemoryInUse();
    void* handle = nullptr;
    ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&handle), ZRC_SUCCESS) << "round " << round;
    values[round] = handle;
    ASSERT_EQ(FD_KT10DestroyHandle(&handle), ZRC_SUCCESS) << "round " << round;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t after = MemoryInUse();
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, kLimit) << before << " bytes before " << kRounds << " rounds, " << after << " after";
  std::printf("%d create/destroy rounds after %d: memory in use %+lld bytes, %.1f s (%.1f us a round)\n", kRounds,
              kWarmUp, static_cast<long long>(after - before), seconds, 1e6 * seconds / (kWarmUp + kRounds));

  std::vector<void*> sorted(values);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a value handed out twice";

  // Stale values spread over the run; those off the pages of the live handles
  // lie on pages given back, which cannot be read.
  void* second = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&second), ZRC_SUCCESS);
  EXPECT_FALSE(std::binary_search(sorted.begin(), sorted.end(), second)) << "a stale value handed out again";
  std::vector<void*> stale;
  for (size_t i = 0; i < values.size(); i += kSampleEvery) stale.push_back(values[i]);
  stale.push_back(values.back());
  const std::vector<StMapping> mappings = Mappings();
  int givenBack = 0;
  for (void* value : stale) {
    if (PageOf(value) == PageOf(live) || PageOf(value) == PageOf(second)) continue;
    EXPECT_EQ(PermissionsAt(mappings, value).substr(0, 3), "---") << value << " in a page still accessible";
    ++givenBack;
  }
  EXPECT_GT(givenBack, static_cast<int>(stale.size()) / 2);
  for (const StHandleExport& e : HandleExports()) {
    for (void* value : stale) EXPECT_EQ(e.call(value), ZRC_ERROR_INVALID_HANDLE) << e.name << ", stale value " << value;
  }
  EXPECT_TRUE(Answers(live));
  EXPECT_TRUE(Answers(second));
  EXPECT_EQ(FD_KT10DestroyHandle(&second), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10DestroyHandle(&live), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10Uninitialize(), ZRC_SUCCESS);
}

}  // namespace
