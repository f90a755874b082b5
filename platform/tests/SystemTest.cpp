#include "platform/System.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <string>
#include <thread>

#include "platform/LastError.h"
#include "platform/Mutex.h"

namespace {

TEST(Mutex, SerialisesAndReenters) {
  Vlm::sys::RecursiveMutex mutex;
  ASSERT_TRUE(mutex.Create());
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      mutex.Lock();
      mutex.Lock();  // the owner may take it again
      ++counter;
      mutex.Unlock();
      mutex.Unlock();
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 6000);
}

TEST(Threads, NameIsCutTo15Characters) {
  std::string seen;
  std::thread t([&] {
    Vlm::sys::SetThreadName("Processor PrGetQuarnValues");
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
    Vlm::sys::SetThreadName(nullptr);  // never fails the caller
  });
  t.join();
  EXPECT_EQ(seen, "Processor PrGet");
}

TEST(Threads, ProcessorCountOverride) {
  const int real = Vlm::sys::GetProcessorCount();
  EXPECT_GE(real, 1);
  Vlm::sys::SetProcessorCountOverride(1);
  EXPECT_EQ(Vlm::sys::GetProcessorCount(), 1);
  Vlm::sys::SetProcessorCountOverride(4);
  EXPECT_EQ(Vlm::sys::GetProcessorCount(), 4);
  Vlm::sys::SetProcessorCountOverride(0);
  EXPECT_EQ(Vlm::sys::GetProcessorCount(), real);
}

TEST(Threads, ProcessorCountFollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int allowed = CPU_COUNT(&all);
  EXPECT_EQ(Vlm::sys::GetProcessorCount(), allowed);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  // Done on a thread of its own so that the test's thread keeps its mask.
  int onOne = 0, inherited = 0;
  std::thread t([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    onOne = Vlm::sys::GetProcessorCount();
    std::thread child([&] { inherited = Vlm::sys::GetProcessorCount(); });
    child.join();
  });
  t.join();
  EXPECT_EQ(onOne, 1);
  EXPECT_EQ(inherited, 1);
  EXPECT_EQ(Vlm::sys::GetProcessorCount(), allowed);
}

TEST(Time, CounterIsMonotonicAndSleepWaits) {
  const int64_t f = Vlm::sys::QueryPerformanceFrequency();
  const int64_t t0 = Vlm::sys::QueryPerformanceCounter();
  Vlm::sys::Sleep(20);
  const int64_t t1 = Vlm::sys::QueryPerformanceCounter();
  EXPECT_GE((t1 - t0) * 1000 / f, 19);
}

TEST(LastError, IsPerThreadWithOwnText) {
  Vlm::sys::SetLastErrorText(7, "custom text\r\n");
  EXPECT_EQ(Vlm::sys::GetLastError(), 7u);
  EXPECT_EQ(Vlm::sys::FormatSystemMessage(7), "custom text\r\n");
  uint32_t other = 99;
  std::thread([&] { other = Vlm::sys::GetLastError(); }).join();
  EXPECT_EQ(other, 0u);
  Vlm::sys::SetLastError(2);
  EXPECT_EQ(Vlm::sys::FormatSystemMessage(2), "No such file or directory");
  EXPECT_EQ(Vlm::sys::FormatSystemMessage(0), "");
}

}  // namespace
