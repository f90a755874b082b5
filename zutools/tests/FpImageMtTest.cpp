#include "zutools/FpImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Images on different threads may share one buffer: only the reference count
// is shared state. Every thread sees the shared pixels, and after all threads
// released theirs the count is exactly the one reference kept here (a lost
// count would leave more, or free the pixels early: ASan catches that).
TEST(ClImageThreads, SharedBufferIsReleasedOnManyThreads) {
  for (int round = 0; round < 20; ++round) {
    std::vector<std::unique_ptr<ClImage>> images;
    boost::shared_array<unsigned char> kept;
    {
      ClImage source;
      source.Create(ClImage::eUInt8, 64, 8, 1, 0, 0);
      source.Fill<unsigned char>(3);
      kept = source.SharedData();
      for (int i = 0; i < 8; ++i) {
        images.emplace_back(new ClImage);
        images.back()->ShareFrom(source);
      }
    }
    ASSERT_EQ(kept.use_count(), 9);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (auto& image : images) {
      ClImage* p = image.release();
      threads.emplace_back([p, &kept, &wrong] {
        ClImage local;
        local.ShareFrom(*p);  // count up and down on this thread
        local.Swap(*p);
        if (local.Data() != kept.get() || local.Data()[64 * 8 - 1] != 3 || local.Width() != 64) ++wrong;
        delete p;
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept[0], 3);
  }
}

}  // namespace
