// Out of memory in a score request: for every n in turn a child process runs
// one 4-finger request through the exports, on one processor and on several,
// with the n-th allocation of any thread failing: first operator new alone,
// then (outside sanitizer builds) any C allocation of the process, FFTW's and
// the segmentation library's included. The request must end with 0 and its
// score, with 0 and -1.0 (a failed segmentation), or with -102 and the score
// untouched, and leave no thread of its own running; a second request on the
// same handle with memory available must then give 0 and the score. A crash,
// an exit, a hang or any other outcome fails the point.
//
// A request allocates some 1,700 times with operator new on one processor and
// 2,000 on four; in all (C and C++) some 2,500 and 4,300 times. Each point runs
// two requests; the strides are those of VlmTest::Strides (VLM_OOM_STRIDE=1:
// the whole sweep, which takes the better part of an hour).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <climits>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "synthetic/SyntheticFingerprint.h"
#include "testsupport/OomSweep.h"
#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"
#include "zutools/StatusCodes.h"

using FailingAllocator::kC;
using FailingAllocator::kCxx;

namespace {

constexpr double kUntouched = 42.0;
// A request takes about a second in a sanitizer build; a child still running
// after this is taken as hanging.
constexpr unsigned kSecondsPerPoint = 120;

// What a child reports: the failing request, then a second one with memory
// available.
struct StOutcome {
  int nStatus;
  double dScore;
  int nThreads;  // threads of the child after the request
  int nSecondStatus;
  double dSecondScore;
  int nSecondThreads;
};

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int n = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(tasks);
  return n;
}

// The processors the test may run on, the first `count` of them.
cpu_set_t FirstProcessors(int count, int* available) {
  cpu_set_t all;
  CPU_ZERO(&all);
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t some;
  CPU_ZERO(&some);
  int n = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && n < count; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      ++n;
    }
  }
  *available = CPU_COUNT(&all);
  return some;
}

// Allocation kinds and processors.
using Point = std::tuple<int, int>;

class ScoreOutOfMemory : public testing::TestWithParam<Point> {
 protected:
  void SetUp() override {
    int available = 0;
    m_processors = FirstProcessors(Processors(), &available);
    if (Processors() > 1 && available < 2) {
      GTEST_SKIP() << "one processor only: no threaded path";
    }
    if (Kinds() == kC && !FailingAllocator::CanFailC()) {
      GTEST_SKIP() << "the sanitizer runtime owns the C allocations";
    }
    VlmSynthetic::StOptions options;
    options.nFingers = 4;
    m_scan = VlmSynthetic::Generate(options).aPixels;
    ASSERT_EQ(FD_KT10Initialize(nullptr), ZRC_SUCCESS);
    ASSERT_EQ(FD_KT10CreateFakeDetectionKT10Handle(&m_handle), ZRC_SUCCESS);
  }
  void TearDown() override {
    if (m_handle != nullptr) {
      EXPECT_EQ(FD_KT10DestroyHandle(&m_handle), ZRC_SUCCESS);
    }
    while (FD_KT10Uninitialize() == ZRC_SUCCESS) {
    }
  }

  int Kinds() const { return std::get<0>(GetParam()); }
  int Processors() const { return std::get<1>(GetParam()); }

  static void Body(void* record, void* context) {
    auto* self = static_cast<ScoreOutOfMemory*>(context);
    auto* o = static_cast<StOutcome*>(record);
    sched_setaffinity(0, sizeof self->m_processors, &self->m_processors);
    const unsigned char* scan = self->m_scan.data();
    o->dScore = kUntouched;
    o->nStatus = FD_KT10GetFakeFingerDetectionScore(self->m_handle, 1600, 1600, scan, scan, &o->dScore);
    FailingAllocator::Disarm();
    o->nThreads = ThreadCount();
    o->dSecondScore = kUntouched;
    o->nSecondStatus = FD_KT10GetFakeFingerDetectionScore(self->m_handle, 1600, 1600, scan, scan, &o->dSecondScore);
    o->nSecondThreads = ThreadCount();
  }

  // One request in a child with allocation failAt failing.
  FailingAllocator::StChild RunPoint(long failAt, StOutcome* outcome) {
    *outcome = StOutcome{};
    return FailingAllocator::RunInChild(failAt, Kinds(), kSecondsPerPoint, &ScoreOutOfMemory::Body, this, outcome,
                                        sizeof *outcome);
  }

  cpu_set_t m_processors{};
  std::vector<unsigned char> m_scan;
  void* m_handle = nullptr;
};

TEST_P(ScoreOutOfMemory, EveryFailingAllocationEndsWithTheScoreOrMinus102) {
  // Nothing fails, but every allocation is counted.
  StOutcome reference{};
  const FailingAllocator::StChild counted = RunPoint(LONG_MAX, &reference);
  ASSERT_TRUE(counted.bReported) << counted.sWhat;
  ASSERT_EQ(reference.nStatus, ZRC_SUCCESS);
  ASSERT_GT(reference.dScore, 0.0);
  ASSERT_LT(reference.dScore, 100.0);
  ASSERT_EQ(reference.nThreads, 1);
  ASSERT_EQ(reference.nSecondStatus, ZRC_SUCCESS);
  ASSERT_EQ(reference.dSecondScore, reference.dScore);

  int outOfMemory = 0;
  int noSegmentation = 0;
  int scored = 0;
  const VlmTest::StSweep sweep = VlmTest::Sweep(
      VlmTest::Stride(Kinds() == kC ? VlmTest::Strides::kScoreC : VlmTest::Strides::kScoreOperatorNew), [&](long n) {
        StOutcome o{};
        return VlmTest::FromChild(RunPoint(n, &o), [&]() -> std::string {
          bool sound = o.nThreads == 1 && o.nSecondThreads == 1;
          if (o.nStatus == ZRC_ERROR_OUT_OF_MEMORY) {
            sound = sound && o.dScore == kUntouched;
            ++outOfMemory;
          } else if (o.nStatus == ZRC_SUCCESS && o.dScore == -1.0) {
            ++noSegmentation;
          } else {
            sound = sound && o.nStatus == ZRC_SUCCESS && o.dScore == reference.dScore;
            ++scored;
          }
          // The handle stays usable.
          sound = sound && o.nSecondStatus == ZRC_SUCCESS && o.dSecondScore == reference.dScore;
          if (sound) return "";
          return "status " + std::to_string(o.nStatus) + ", score " + std::to_string(o.dScore) + ", threads " +
                 std::to_string(o.nThreads) + "; then status " + std::to_string(o.nSecondStatus) + ", score " +
                 std::to_string(o.dSecondScore) + ", threads " + std::to_string(o.nSecondThreads);
        });
      });
  EXPECT_GT(sweep.nPoints, 1000 / sweep.nStride) << "allocations of the run: " << counted.nRequests;
  EXPECT_GT(outOfMemory, sweep.nPoints / 2);
  std::printf("%d points (stride %ld) of about %ld allocations: %d out of memory, %d without segmentation, %d scored\n",
              sweep.nPoints, sweep.nStride, counted.nRequests, outOfMemory, noSegmentation, scored);
}

INSTANTIATE_TEST_SUITE_P(Allocations, ScoreOutOfMemory,
                         testing::Combine(testing::Values(static_cast<int>(kCxx), static_cast<int>(kC)),
                                          testing::Values(1, 4)),
                         [](const testing::TestParamInfo<Point>& info) {
                           return std::string(std::get<0>(info.param) == kC ? "C" : "OperatorNew") + "On" +
                                  std::to_string(std::get<1>(info.param)) + "Processors";
                         });

}  // namespace
