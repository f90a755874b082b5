// A handle value kept after its handle was destroyed stays refused, whatever
// is created after it, and never reaches a live handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"
#include "velmorafakefingerdetectionkt10/tests/HandleExports.h"
#include "zutools/StatusCodes.h"

#if defined(__SANITIZE_ADDRESS__)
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

}  // namespace
