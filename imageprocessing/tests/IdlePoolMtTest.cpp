// TpIdlePool on eight threads at once, each holding up to three objects:
// every object is in one hand at a time, and once all are given back no more
// than the pool keeps are alive.
#include "imageprocessing/IdlePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_nAlive{0};

// Counts the live objects; an owner marks the object while it holds it.
struct StCounted {
  StCounted() { g_nAlive.fetch_add(1); }
  ~StCounted() { g_nAlive.fetch_sub(1); }
  std::atomic<int> nOwner{-1};
};

TEST(IdlePoolMt, EightThreadsShareThePoolAndLeaveAtMostWhatItKeeps) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  constexpr size_t kKept = 4;
  std::atomic<int> sharedByTwo{0};
  {
    TpIdlePool<StCounted, kKept> pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds; ++round) {
          StCounted* held[3];
          const int n = 1 + (round + t) % 3;
          for (int i = 0; i < n; ++i) {
            held[i] = pool.Take();
            int none = -1;
            if (!held[i]->nOwner.compare_exchange_strong(none, t)) sharedByTwo.fetch_add(1);
          }
          for (int i = 0; i < n; ++i) {
            held[i]->nOwner.store(-1);
            pool.Give(held[i]);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(sharedByTwo.load(), 0);
    EXPECT_LE(g_nAlive.load(), static_cast<int>(kKept));
    EXPECT_GE(g_nAlive.load(), 1);
  }
  EXPECT_EQ(g_nAlive.load(), 0);
}

}  // namespace
