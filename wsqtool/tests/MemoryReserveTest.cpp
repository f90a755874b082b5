// The program's memory reserve behind the standard new-handler, with operator
// new failing through the failing allocator; each case runs in a child.
#include "wsqtool/MemoryReserve.h"

#include <gtest/gtest.h>

#include <new>

#include "testsupport/FailingAllocator.h"

namespace {

constexpr unsigned kSeconds = 30;

struct StRecord {
  bool bInstalled = false;
  bool bNothrow = false;   // the non-throwing new gave memory
  bool bThrowing = false;  // the throwing new gave memory
  bool bSpent = false;
};

// The non-throwing operator new, then the throwing one (called as functions:
// a new-expression whose memory is not used may be left out).
void TwoAllocations(void* pRecord, void* pInstall) {
  StRecord& record = *static_cast<StRecord*>(pRecord);
  if (pInstall != nullptr) record.bInstalled = MemoryReserve::Install("Test: out of memory\n", 3);
  void* p = ::operator new(64, std::nothrow);
  record.bNothrow = p != nullptr;
  ::operator delete(p);
  try {
    p = ::operator new(64);
    record.bThrowing = true;
    ::operator delete(p);
  } catch (const std::bad_alloc&) {
  }
  record.bSpent = MemoryReserve::Spent();
}

StRecord RunTwoAllocations(bool bInstall, long nFailAt) {
  StRecord record;
  int nInstall = 0;
  const FailingAllocator::StChild child =
      FailingAllocator::RunInChild(nFailAt, FailingAllocator::kCxx, kSeconds, TwoAllocations,
                                   bInstall ? &nInstall : nullptr, &record, sizeof record);
  EXPECT_TRUE(child.bReported) << child.sWhat;
  EXPECT_TRUE(child.bReached);
  return record;
}

TEST(MemoryReserve, AFailedNewIsServedOnceTheReserveIsHandedBack) {
  for (const long nFailAt : {1L, 2L}) {
    SCOPED_TRACE(nFailAt);
    const StRecord record = RunTwoAllocations(true, nFailAt);
    EXPECT_TRUE(record.bInstalled);
    EXPECT_TRUE(record.bNothrow);
    EXPECT_TRUE(record.bThrowing);
    EXPECT_TRUE(record.bSpent);
  }
}

// Without the reserve the same failures reach the callers.
TEST(MemoryReserve, WithoutItTheFailureReachesTheCaller) {
  StRecord record = RunTwoAllocations(false, 1);
  EXPECT_FALSE(record.bNothrow);
  EXPECT_TRUE(record.bThrowing);
  EXPECT_FALSE(record.bSpent);
  record = RunTwoAllocations(false, 2);
  EXPECT_TRUE(record.bNothrow);
  EXPECT_FALSE(record.bThrowing);
}

TEST(MemoryReserveDeathTest, AFailureWithTheReserveSpentEndsTheProgramWithItsLine) {
  EXPECT_EXIT(
      {
        if (!MemoryReserve::Install("Test: out of memory\n", 3)) std::_Exit(1);
        FailingAllocator::Arm(1, FailingAllocator::kCxx);
        void* p = ::operator new(64, std::nothrow);  // from the reserve
        if (p == nullptr || !MemoryReserve::Spent()) std::_Exit(2);
        FailingAllocator::Arm(1, FailingAllocator::kCxx);
        p = ::operator new(64, std::nothrow);  // does not return
        std::_Exit(p == nullptr ? 4 : 5);
      },
      ::testing::ExitedWithCode(3), "^Test: out of memory\n$");
}

}  // namespace
