// Out of memory in FD_KT10Initialize: for every n in turn a child process
// initialises once more with the n-th allocation failing (operator new alone,
// then outside sanitizer builds any C allocation as well), from not
// initialised and from initialised twice. The call must answer 0 and count
// one initialisation, or -102 and count none: the uninitialisations that
// follow succeed exactly as often as the count says, then give -2.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <tuple>

#include "testsupport/OomSweep.h"
#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"
#include "zutools/StatusCodes.h"

using FailingAllocator::kC;
using FailingAllocator::kCxx;

namespace {

constexpr unsigned kSecondsPerPoint = 30;
// More uninitialisations than any count here.
constexpr int kMostUninitialisations = 10;

struct StOutcome {
  int nStatus;
  int nUninitialised;  // uninitialisations that gave 0 before the first other code
  int nThenStatus;     // that code
  int nSecondStatus;   // an initialisation after them, with memory available
  int nSecondUninitialised;
};

// Allocation kinds and initialisations before the failing one.
using Point = std::tuple<int, int>;

class InitializeOutOfMemory : public testing::TestWithParam<Point> {
 protected:
  void SetUp() override {
    if (Kinds() == kC && !FailingAllocator::CanFailC()) {
      GTEST_SKIP() << "the sanitizer runtime owns the C allocations";
    }
    for (int i = 0; i < Before(); ++i) ASSERT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS);
  }
  void TearDown() override {
    while (FD_KT10Uninitialize() == ZRC_SUCCESS) {
    }
  }

  int Kinds() const { return std::get<0>(GetParam()); }
  int Before() const { return std::get<1>(GetParam()); }

  // Uninitialises until a call fails; the number of successes and that failure.
  static int UninitialiseAll(int* then) {
    int n = 0;
    *then = ZRC_SUCCESS;
    while (n < kMostUninitialisations && (*then = FD_KT10Uninitialize()) == ZRC_SUCCESS) ++n;
    return n;
  }

  static void Body(void* record, void* /*context*/) {
    auto* o = static_cast<StOutcome*>(record);
    o->nStatus = FD_KT10Initialize(nullptr);
    FailingAllocator::Disarm();
    o->nUninitialised = UninitialiseAll(&o->nThenStatus);
    o->nSecondStatus = FD_KT10Initialize(nullptr);
    int then = ZRC_SUCCESS;
    o->nSecondUninitialised = UninitialiseAll(&then);
  }

  FailingAllocator::StChild RunPoint(long failAt, StOutcome* outcome) {
    *outcome = StOutcome{};
    return FailingAllocator::RunInChild(failAt, Kinds(), kSecondsPerPoint, &InitializeOutOfMemory::Body, nullptr,
                                        outcome, sizeof *outcome);
  }
};

TEST_P(InitializeOutOfMemory, EveryFailingAllocationAnswers0OrMinus102AndCountsAccordingly) {
  StOutcome reference{};
  const FailingAllocator::StChild counted = RunPoint(LONG_MAX, &reference);
  ASSERT_TRUE(counted.bReported) << counted.sWhat;
  ASSERT_EQ(reference.nStatus, ZRC_SUCCESS);
  ASSERT_EQ(reference.nUninitialised, Before() + 1);
  ASSERT_EQ(reference.nThenStatus, ZRC_ERROR_NOT_INITIALIZED);

  int outOfMemory = 0;
  int initialised = 0;
  const VlmTest::StSweep sweep = VlmTest::Sweep(VlmTest::Stride(VlmTest::Strides::kInitialize), [&](long n) {
    StOutcome o{};
    return VlmTest::FromChild(RunPoint(n, &o), [&]() -> std::string {
      int counts = -1;
      if (o.nStatus == ZRC_SUCCESS) {
        counts = Before() + 1;
        ++initialised;
      } else if (o.nStatus == ZRC_ERROR_OUT_OF_MEMORY) {
        counts = Before();
        ++outOfMemory;
      }
      // The library stays usable: one more initialisation counts one.
      if (counts >= 0 && o.nUninitialised == counts && o.nThenStatus == ZRC_ERROR_NOT_INITIALIZED &&
          o.nSecondStatus == ZRC_SUCCESS && o.nSecondUninitialised == 1) {
        return "";
      }
      return "status " + std::to_string(o.nStatus) + ", then " + std::to_string(o.nUninitialised) +
             " uninitialisations before " + std::to_string(o.nThenStatus) + " (initialised " +
             std::to_string(Before()) + " times before); then status " + std::to_string(o.nSecondStatus) + " and " +
             std::to_string(o.nSecondUninitialised) + " uninitialisations";
    });
  });
  EXPECT_GT(outOfMemory, 0) << "allocations of the call: " << counted.nRequests;
  std::printf("%d points (stride %ld) of %ld allocations: %d out of memory, %d initialised\n", sweep.nPoints,
              sweep.nStride, counted.nRequests, outOfMemory, initialised);
}

INSTANTIATE_TEST_SUITE_P(Allocations, InitializeOutOfMemory,
                         testing::Combine(testing::Values(static_cast<int>(kCxx), static_cast<int>(kC)),
                                          testing::Values(0, 2)),
                         [](const testing::TestParamInfo<Point>& info) {
                           return std::string(std::get<0>(info.param) == kC ? "C" : "OperatorNew") + "After" +
                                  std::to_string(std::get<1>(info.param)) + "Initialisations";
                         });

}  // namespace
