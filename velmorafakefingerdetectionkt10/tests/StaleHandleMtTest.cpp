// Handles created and destroyed on several threads at once: every value is
// handed out once, and every destroyed one stays refused while records around
// it are carved and their pages given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"
#include "velmorafakefingerdetectionkt10/tests/HandleExports.h"
#include "zutools/StatusCodes.h"

namespace {

int Version(void* handle) {
  char buffer[16] = {};
  unsigned int length = sizeof buffer;
  const int status = FD_KT10GetPropertyA(handle, "Version", buffer, &length);
  return status == ZRC_SUCCESS && std::string(buffer) != "1.0.1126.0" ? ZRC_ERROR_INTERNAL : status;
}

TEST(StaleHandleThreads, EveryValueHandedOutOnceAndRefusedAfterItsDestruction) {
  constexpr int kThreads = 4;
  // About a dozen pages of records.
  constexpr int kRounds = 500;
  ASSERT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS);
  void* live = nullptr;
  ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&live), ZRC_SUCCESS);
  // Calls on one handle must not overlap: the threads share the live one
  // under a lock of their own, as a host would.
  std::mutex liveMutex;
  auto liveVersion = [&] {
    std::lock_guard<std::mutex> lock(liveMutex);
    return Version(live);
  };
  std::vector<std::vector<void*>> values(kThreads);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        void* handle = nullptr;
        const std::string at = "round " + std::to_string(round) + ": ";
        if (FD_KT10CreateFakeDetectionKT10Handle(&handle) != ZRC_SUCCESS) {
          failures[t] = at + "creation failed";
        } else if (Version(handle) != ZRC_SUCCESS) {
          failures[t] = at + "the new handle does not answer";
        } else if (!values[t].empty() && Version(values[t].back()) != ZRC_ERROR_INVALID_HANDLE) {
          failures[t] = at + "the previous value is not refused";
        } else if (liveVersion() != ZRC_SUCCESS) {
          failures[t] = at + "the live handle does not answer";
        }
        if (handle == nullptr) continue;
        values[t].push_back(handle);
        if (FD_KT10DestroyHandle(&handle) != ZRC_SUCCESS) failures[t] = at + "destruction failed";
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<void*> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "") << "thread " << t;
    all.insert(all.end(), values[t].begin(), values[t].end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kRounds));
  std::vector<void*> sorted(all);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a value handed out twice";
  for (const StHandleExport& e : HandleExports()) {
    int accepted = 0;
    for (void* value : all) accepted += e.call(value) != ZRC_ERROR_INVALID_HANDLE ? 1 : 0;
    EXPECT_EQ(accepted, 0) << e.name;
  }
  EXPECT_EQ(Version(live), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10DestroyHandle(&live), ZRC_SUCCESS);
  EXPECT_EQ(FD_KT10Uninitialize(), ZRC_SUCCESS);
}

}  // namespace
