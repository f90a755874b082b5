// Out of memory in a score request: this program replaces the global operator
// new so that, while armed, the n-th request of any thread fails. For every n
// in turn a child process runs one 4-finger request through the exports on
// one processor and on several; the request must end with 0 and its score,
// with 0 and -1.0 (a failed segmentation), or with -102 and the score
// untouched, and leave no thread of its own running. A crash, a hang or any
// other outcome fails the point.
//
// A request allocates some 1,700 times on one processor and 2,000 on four.
// To keep the suite's time in bounds the optimised build fails every 5th
// request and a sanitizer build, several times slower per request, every
// 23rd; the environment variable VLM_OOM_STRIDE sets another stride (1 for
// the whole sweep, which takes several minutes).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "synthetic/SyntheticFingerprint.h"
#include "velmorafakefingerdetectionkt10/VelmoraFakeFingerDetectionKT10.h"
#include "zutools/StatusCodes.h"
#include "zutools/tests/support/FailingAllocator.h"

using FailingAllocator::g_failAt;
using FailingAllocator::g_failed;
using FailingAllocator::g_requests;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kDefaultStride = 23;
#else
constexpr long kDefaultStride = 5;
#endif
constexpr double kUntouched = 42.0;
// A request takes about a second in a sanitizer build; a child still running
// after this is taken as hanging.
constexpr unsigned kSecondsPerPoint = 120;

long Stride() {
  const char* text = std::getenv("VLM_OOM_STRIDE");
  const long stride = text != nullptr ? std::atol(text) : 0;
  return stride > 0 ? stride : kDefaultStride;
}

// What a child reports about its request.
struct StOutcome {
  int nStatus;
  double dScore;
  int bFailed;   // the armed request was reached
  long nCount;   // requests of the run
  int nThreads;  // threads of the child after the request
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

class ScoreOutOfMemory : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    int available = 0;
    m_processors = FirstProcessors(GetParam(), &available);
    if (GetParam() > 1 && available < 2) {
      GTEST_SKIP() << "one processor only: no threaded path";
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

  // One request in a child process with request failAt failing (0: none).
  // False with the reason in *what when the child did not report.
  bool RunPoint(long failAt, StOutcome* outcome, std::string* what) {
    int channel[2];
    if (pipe(channel) != 0) {
      *what = "no pipe";
      return false;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      alarm(kSecondsPerPoint);
      sched_setaffinity(0, sizeof m_processors, &m_processors);
      StOutcome o{};
      o.dScore = kUntouched;
      g_requests = 0;
      g_failAt = failAt;
      o.nStatus = FD_KT10GetFakeFingerDetectionScore(m_handle, 1600, 1600, m_scan.data(), m_scan.data(), &o.dScore);
      g_failAt = 0;
      o.bFailed = g_failed ? 1 : 0;
      o.nCount = g_requests;
      o.nThreads = ThreadCount();
      const bool written = write(channel[1], &o, sizeof o) == static_cast<ssize_t>(sizeof o);
      _exit(written ? 0 : 3);
    }
    close(channel[1]);
    if (child < 0) {
      close(channel[0]);
      *what = "no fork";
      return false;
    }
    const ssize_t got = read(channel[0], outcome, sizeof *outcome);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
      *what = std::string("killed by signal ") + strsignal(WTERMSIG(status));
      return false;
    }
    if (got != static_cast<ssize_t>(sizeof *outcome) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      *what = "no report, exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return false;
    }
    return true;
  }

  cpu_set_t m_processors{};
  std::vector<unsigned char> m_scan;
  void* m_handle = nullptr;
};

TEST_P(ScoreOutOfMemory, EveryFailingRequestEndsWithTheScoreOrMinus102) {
  StOutcome reference{};
  std::string what;
  ASSERT_TRUE(RunPoint(0, &reference, &what)) << what;
  ASSERT_EQ(reference.nStatus, ZRC_SUCCESS);
  ASSERT_GT(reference.dScore, 0.0);
  ASSERT_LT(reference.dScore, 100.0);
  ASSERT_EQ(reference.nThreads, 1);

  const long stride = Stride();
  int points = 0;
  int outOfMemory = 0;
  int noSegmentation = 0;
  int failures = 0;
  // Past the last request of the run the armed failure is no longer reached.
  for (long n = 1; failures < 10; n += stride) {
    StOutcome o{};
    if (!RunPoint(n, &o, &what)) {
      ADD_FAILURE() << "request " << n << ": " << what;
      ++failures;
      continue;
    }
    if (!o.bFailed) break;
    ++points;
    bool sound = o.nThreads == 1;
    if (o.nStatus == ZRC_ERROR_OUT_OF_MEMORY) {
      sound = sound && o.dScore == kUntouched;
      ++outOfMemory;
    } else if (o.nStatus == ZRC_SUCCESS && o.dScore == -1.0) {
      ++noSegmentation;
    } else {
      sound = sound && o.nStatus == ZRC_SUCCESS && o.dScore == reference.dScore;
    }
    if (!sound) {
      ADD_FAILURE() << "request " << n << ": status " << o.nStatus << ", score " << o.dScore << ", threads "
                    << o.nThreads;
      ++failures;
    }
  }
  EXPECT_GT(points, 1000 / stride) << "requests of the run: " << reference.nCount;
  EXPECT_GT(outOfMemory, points / 2);
  std::printf("%d points (stride %ld) of about %ld requests: %d out of memory, %d without segmentation\n", points,
              stride, reference.nCount, outOfMemory, noSegmentation);
}

INSTANTIATE_TEST_SUITE_P(Processors, ScoreOutOfMemory, testing::Values(1, 4),
                         [](const testing::TestParamInfo<int>& info) {
                           return "On" + std::to_string(info.param) + "Processors";
                         });

}  // namespace
