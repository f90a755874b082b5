// Fourier::ClIpFourier2 out of memory, and FFTW 2 as the host uses it. A
// failed allocation anywhere in a transform, FFTW's own included, throws
// ClExBadAlloc and leaves the operator usable. FFTW calls of the host itself
// keep FFTW's behaviour: a failed allocation prints FFTW's message and exits
// with 1, and a hook the host installs, before or after our first transform,
// is called for the host's allocations. Every case runs in a child process,
// since FFTW's hooks are process-wide.
#include <gtest/gtest.h>
#include <rfftw.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "imageprocessing/IpFourier2.h"
#include "imageprocessing/tests/IpTestImages.h"
#include "testsupport/FailingAllocator.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

using FailingAllocator::kC;
using FailingAllocator::kCxx;

namespace {

constexpr unsigned kSeconds = 60;

// A width with the prime factor 67, beyond FFTW's fixed codelets: its
// transforms allocate while they run, not only while planned.
constexpr int kWidth = 134;
constexpr int kHeight = 18;

void MakeSource(ClImage& image, int width) {
  image.Create(ClImage::eDouble64, width, kHeight, 1, 19685, 19685);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < width; ++x) IpTest::Row<double>(image, y)[x] = std::sin(0.37 * x + 1.3 * y) * 50.0 + x;
  }
}

// Forward and back: 0 when the round trip gives the source again, else the
// code of the ClException, -102 for std::bad_alloc too (-1 for another
// exception, -2 for a wrong result).
int RoundTrip(int width) {
  try {
    ClImage source;
    MakeSource(source, width);
    ClImage spectrum;
    ClImage back;
    Fourier::ClIpFourier2 fourier;
    int status = fourier.Execute(&source, &spectrum);
    if (status == 0) status = fourier.Execute(&spectrum, &back);
    if (status != 0) return status;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < width; ++x) {
        if (std::fabs(IpTest::Row<double>(back, y)[x] - IpTest::Row<double>(source, y)[x]) > 1e-9) return -2;
      }
    }
    return 0;
  } catch (const ClException& e) {
    return e.GetCode();
  } catch (const std::bad_alloc&) {
    return ZRC_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return -1;
  }
}

struct StRoundTrips {
  int nFirst;   // with the armed allocation failing
  int nSecond;  // then with memory available
};

void FailingRoundTrip(void* record, void*) {
  auto* r = static_cast<StRoundTrips*>(record);
  r->nFirst = RoundTrip(kWidth);
  FailingAllocator::Disarm();
  r->nSecond = RoundTrip(kWidth);
}

TEST(IpFourier2OutOfMemory, EveryFailingAllocationThrowsBadAllocAndTheOperatorStaysUsable) {
  for (const int kinds : {static_cast<int>(kCxx), static_cast<int>(kC)}) {
    SCOPED_TRACE(kinds == kC ? "C allocations" : "operator new");
    if (kinds == kC && !FailingAllocator::CanFailC()) continue;
    int outOfMemory = 0;
    long n = 1;
    for (; n < 10000; ++n) {
      StRoundTrips r{};
      const FailingAllocator::StChild child =
          FailingAllocator::RunInChild(n, kinds, kSeconds, &FailingRoundTrip, nullptr, &r, sizeof r);
      ASSERT_TRUE(child.bReported) << "allocation " << n << ": " << child.sWhat;
      if (!child.bReached) break;
      EXPECT_TRUE(r.nFirst == ZRC_ERROR_OUT_OF_MEMORY || r.nFirst == 0) << "allocation " << n << ": " << r.nFirst;
      EXPECT_EQ(r.nSecond, 0) << "allocation " << n;
      if (r.nFirst == ZRC_ERROR_OUT_OF_MEMORY) ++outOfMemory;
    }
    EXPECT_GT(n, 10);
    EXPECT_GT(outOfMemory, (n - 1) / 2);
  }
}

// The host's own FFTW 2 calls.
int g_nHostHookCalls = 0;
bool g_bHostHookRefuses = false;

void* HostHook(size_t size) {
  ++g_nHostHookCalls;
  return g_bHostHookRefuses ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void HostDieHook(const char* text) {
  std::fprintf(stderr, "host: %s", text);
}

// Hook calls of the host's planning of a size we never transform.
int HostPlanHookCalls() {
  const int before = g_nHostHookCalls;
  rfftwnd_plan plan = rfftw2d_create_plan(12, 10, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
  if (plan == nullptr) return -1;
  rfftwnd_destroy_plan(plan);
  return g_nHostHookCalls - before;
}

struct StHost {
  int nOurs;            // our round trip first
  int nHostCalls;       // host hook calls of the host's planning
  int nOursRefused;     // our round trip while the host hook refuses
  int nOursAgain;       // then while it allocates
  int nHostCallsAgain;  // host hook calls of the host's planning afterwards
};

TEST(IpFourier2OutOfMemory, AHostHookInstalledBeforeOurFirstTransformIsStillCalled) {
  StHost r{};
  const FailingAllocator::StChild child = FailingAllocator::RunInChild(
      0, kCxx, kSeconds,
      [](void* record, void*) {
        auto* r = static_cast<StHost*>(record);
        fftw_malloc_hook = &HostHook;
        r->nOurs = RoundTrip(kWidth);
        r->nHostCalls = HostPlanHookCalls();
      },
      nullptr, &r, sizeof r);
  ASSERT_TRUE(child.bReported) << child.sWhat;
  EXPECT_EQ(r.nOurs, 0);
  EXPECT_GT(r.nHostCalls, 0);
}

TEST(IpFourier2OutOfMemory, AHostHookInstalledAfterOurFirstTransformIsCalledAndOursStillSurvive) {
  StHost r{};
  const FailingAllocator::StChild child = FailingAllocator::RunInChild(
      0, kCxx, kSeconds,
      [](void* record, void*) {
        auto* r = static_cast<StHost*>(record);
        r->nOurs = RoundTrip(kWidth);
        fftw_malloc_hook = &HostHook;
        r->nHostCalls = HostPlanHookCalls();
        // A new size, so that FFTW plans and allocates through the host hook.
        g_bHostHookRefuses = true;
        r->nOursRefused = RoundTrip(kWidth + 1);
        g_bHostHookRefuses = false;
        r->nOursAgain = RoundTrip(kWidth + 1);
        r->nHostCallsAgain = HostPlanHookCalls();
      },
      nullptr, &r, sizeof r);
  ASSERT_TRUE(child.bReported) << child.sWhat;
  EXPECT_EQ(r.nOurs, 0);
  EXPECT_GT(r.nHostCalls, 0);
  EXPECT_EQ(r.nOursRefused, ZRC_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(r.nOursAgain, 0);
  EXPECT_GT(r.nHostCallsAgain, 0);
}

TEST(IpFourier2OutOfMemory, AHostPlanOutOfMemoryEndsWithFftwsMessageAndExitStatus) {
  if (!FailingAllocator::CanFailC()) GTEST_SKIP() << "the sanitizer runtime owns the C allocations";
  char path[] = "/tmp/IpFourier2OutOfMemoryXXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  struct StFile {
    int nFile;
    bool bWithDieHook;
  };
  for (const bool withDieHook : {false, true}) {
    SCOPED_TRACE(withDieHook ? "with a die hook of the host" : "without hooks of the host");
    ASSERT_EQ(ftruncate(file, 0), 0);
    ASSERT_EQ(lseek(file, 0, SEEK_SET), 0);
    StFile context{file, withDieHook};
    int survived = 0;
    const FailingAllocator::StChild child = FailingAllocator::RunInChild(
        0, kC, kSeconds,
        [](void* record, void* context) {
          const auto* f = static_cast<const StFile*>(context);
          if (f->bWithDieHook) fftw_die_hook = &HostDieHook;
          // Our hook is in place from here on.
          if (RoundTrip(kWidth) != 0) return;
          dup2(f->nFile, STDERR_FILENO);
          FailingAllocator::Arm(1, kC);
          rfftw2d_create_plan(12, 10, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
          FailingAllocator::Disarm();
          *static_cast<int*>(record) = 1;
        },
        &context, &survived, sizeof survived);
    EXPECT_FALSE(child.bReported);
    EXPECT_EQ(child.sWhat, "no report, exit status 1");
    std::string text(256, '\0');
    const ssize_t got = pread(file, &text[0], text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_EQ(text, std::string(withDieHook ? "host: fftw_malloc: out of memory\n" : "") +
                        "fftw: fftw_malloc: out of memory\n");
  }
  close(file);
  unlink(path);
}

}  // namespace
