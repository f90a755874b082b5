// Out of memory in a capture host: for every n in turn a child process runs
// one host session through the plug-in's exports with its n-th allocation
// failing (any thread; operator new alone, or the whole C family): load the
// plug-in, GetFrameGrabber, list and select the scanner, start a preview
// capture, take frames through the callbacks, stop, read the last error of
// each failed call, DestroyFrameGrabber, unload. Every call must answer 0 or
// a code it may give; a capture that ends by itself must report its failure
// through the error callback and finish; no thread of the plug-in may
// remain, neither library may stay loaded, and the memory in use afterwards
// must equal that of a session without failure. A crash, a hang or any other
// outcome fails the point.
//
// The memory in use is glibc's count of bytes handed out; in an ASan build,
// where the C family cannot fail, LeakSanitizer looks for blocks no longer
// reachable instead.
//
// A session allocates about 90 times and takes some 0.2 s (0.45 s with
// ASan); the strides are those of VlmTest::Strides (VLM_OOM_STRIDE=1: every
// point, about 40 s for each tree). Not an
// MtTest: forking a child per point under ThreadSanitizer takes too long.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "external/velmoraorvexapi/VelmoraOrvexAPI.h"
#include "framegrabber/FGCodes.h"
#include "framegrabber/FGTypes.h"
#include "framegrabber/SimpleBitmap.h"
#include "framegrabber/VelmoraKT10.h"
#include "testsupport/OomSweep.h"

#if VLM_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace Vlm::pv;
using FailingAllocator::kC;
using FailingAllocator::kCxx;

constexpr unsigned kSecondsPerPoint = 60;
constexpr int kFramesWanted = 3;
// A preview: the scanner makes its synthetic print 400 x 400 pixels large,
// quicker than the full image.
constexpr int32_t kPreviewSide = 400;
constexpr auto kCaptureWait = std::chrono::seconds(10);
constexpr const char* kScannerLibrary = "libVelmoraOrvexAPI.so";

int32_t Flagged(int32_t code) {
  return kFGCodeFlag | code;
}

// What one session saw; written back by the child.
struct StRecord {
  int bLoaded;       // the plug-in could be loaded
  int32_t nStandIn;  // GetFrameGrabber gave a stand-in answering this (0: none)
  int bNotified;     // SetCaptureNotifications succeeded
  int bCaptured;     // StartCapture succeeded
  int bEndedEarly;   // the capture failed before the stop
  int bStalled;      // no frame and no end within the wait
  int nStarted;      // callbacks seen
  int nFinished;
  int nFrames;
  int nBadFrames;  // frames of another format, or before "started"
  int nErrors;
  int nThreadsAfter;  // threads once the frame grabber was destroyed
  int bPluginLeft;    // still loaded after the host unloaded it
  int bLibraryLeft;
  long long nInUse;      // bytes in use after the session less before it
  int bLeakReported;     // LeakSanitizer found unreachable blocks
  char sViolation[200];  // the first call that answered outside its results
  char sError[160];      // the first text of the error callback
};

// The callbacks run on the capture thread and do not allocate.
struct StSeen {
  bool notified = false;  // the started and finished callbacks are set
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<int> frames{0};
  std::atomic<int> badFrames{0};
  std::atomic<int> errors{0};
  char firstError[160] = {};
};

StSeen& Of(void* user) {
  return *static_cast<StSeen*>(user);
}

void OnStarted(void* user, int32_t, void*) {
  Of(user).started.fetch_add(1);
}
void OnFinished(void* user, int32_t, void*) {
  Of(user).finished.fetch_add(1);
}
void OnFrame(void* user, int32_t, const void* frame, void*) {
  StSeen& seen = Of(user);
  const StBitmapInfoHeader& h = ClSimpleBitmap::Header(static_cast<const uint8_t*>(frame));
  const bool sound = seen.started.load() == (seen.notified ? 1 : 0) && h.nWidth == kPreviewSide &&
                     h.nHeight == kPreviewSide && h.nBitCount == 8;
  (sound ? seen.frames : seen.badFrames).fetch_add(1);
}
void OnData(void* user, int32_t, int32_t, const void*, void*) {
  Of(user).badFrames.fetch_add(1);  // a preview capture delivers no data
}
void OnError(void* user, int32_t, const char* text, void*) {
  StSeen& seen = Of(user);
  if (seen.errors.fetch_add(1) == 0) std::snprintf(seen.firstError, sizeof seen.firstError, "%s", text);
}
void OnMessage(void*, int32_t, const char*, void*) {}

// Bytes the allocator has handed out and not taken back.
long long InUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// Threads of the process, read without allocating.
int ThreadCount() {
  const int fd = open("/proc/self/status", O_RDONLY);
  if (fd < 0) return -1;
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nThreads:");
  return line != nullptr ? std::atoi(line + 9) : -1;
}

bool Loaded(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return false;
  dlclose(module);
  return true;
}

// A host session; the first answer outside its allowed results goes to the record.
class Session {
 public:
  explicit Session(StRecord& r) : m_r(r) {}

  void Run() {
    void* module = dlopen(VLM_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return;  // the host cannot load it: not the plug-in's concern
    m_r.bLoaded = 1;
    auto get = reinterpret_cast<PFN_GetFrameGrabber>(dlsym(module, "GetFrameGrabber"));
    auto destroy = reinterpret_cast<PFN_DestroyFrameGrabber>(dlsym(module, "DestroyFrameGrabber"));
    if (get != nullptr && destroy != nullptr) {
      Drive(*get());
      destroy();
      m_r.nThreadsAfter = ThreadCount();
    } else {
      Violation("dlsym", 0);
    }
    dlclose(module);
    m_r.bPluginLeft = Loaded(VLM_PLUGIN_PATH) ? 1 : 0;
    m_r.bLibraryLeft = Loaded(kScannerLibrary) ? 1 : 0;
  }

 private:
  void Drive(ClFramegrabber& fg) {
    FGScannerEntry entries[4] = {};
    uint32_t count = 4;
    int32_t r = fg.EnumerateScanners(entries, &count);
    // A stand-in answers everything with the code of its failure: a frame
    // grabber that cannot be made (23) or the library's own status.
    if (r == Flagged(kFGNotInitialized) || r == VLM_KT_E_SYSTEM) {
      m_r.nStandIn = r;
      Expect("SelectScanner", fg.SelectScanner(0), {r});
      Expect("StartCapture", fg.StartCapture(&m_seen, 1, kFGModePreview, OnFrame, OnData, OnError, OnMessage, nullptr),
             {r});
      Expect("StopCapture", fg.StopCapture(1), {r});
      return;
    }
    Expect("EnumerateScanners", r, {0, Flagged(kFGUnknownError)}, fg);
    if (r == 0 && count != 1) Violation("EnumerateScanners count", static_cast<int32_t>(count));
    Expect("SelectScanner", fg.SelectScanner(0), {0, Flagged(kFGUnknownError)}, fg);
    r = fg.SetCaptureNotifications(1, OnStarted, OnFinished);
    Expect("SetCaptureNotifications", r, {0, Flagged(kFGUnknownError)}, fg);
    m_seen.notified = r == 0;
    m_r.bNotified = r == 0 ? 1 : 0;
    // Opening the scanner may meet the library's -105; a thread that cannot
    // be made gives the system's code.
    r = fg.StartCapture(&m_seen, 1, kFGModePreview, OnFrame, OnData, OnError, OnMessage, nullptr);
    Expect("StartCapture", r, {0, Flagged(kFGUnknownError), Flagged(kFGSystemCall), Flagged(EAGAIN), Flagged(ENOMEM)},
           fg);
    if (r == 0) {
      m_r.bCaptured = 1;
      const auto until = std::chrono::steady_clock::now() + kCaptureWait;
      // Until the frames came or the capture failed (it reports, then finishes).
      while (m_seen.frames.load() < kFramesWanted && m_seen.finished.load() == 0 && m_seen.errors.load() == 0 &&
             std::chrono::steady_clock::now() < until)
        usleep(1000);
      m_r.bEndedEarly = m_seen.finished.load() > 0 || m_seen.errors.load() > 0 ? 1 : 0;
      m_r.bStalled = m_seen.frames.load() < kFramesWanted && !m_r.bEndedEarly ? 1 : 0;
    }
    // Setting the scanner idle may meet the library's -105.
    Expect("StopCapture", fg.StopCapture(1), {0, Flagged(kFGUnknownError), Flagged(kFGSystemCall)}, fg);
    m_r.nStarted = m_seen.started.load();
    m_r.nFinished = m_seen.finished.load();
    m_r.nFrames = m_seen.frames.load();
    m_r.nBadFrames = m_seen.badFrames.load();
    m_r.nErrors = m_seen.errors.load();
    std::memcpy(m_r.sError, m_seen.firstError, sizeof m_r.sError);
  }

  // Checks an answer; a failure's text is then read as a host would.
  void Expect(const char* call, int32_t result, std::initializer_list<int32_t> allowed, ClFramegrabber* fg = nullptr) {
    bool ok = false;
    for (int32_t a : allowed) ok = ok || a == result;
    if (!ok) Violation(call, result);
    if (result == 0 || fg == nullptr) return;
    char text[600];
    uint32_t size = sizeof text;
    const int32_t r = fg->GetLastErrorText(text, &size);
    if (r != 0) Violation("GetLastErrorText", r);
  }
  void Expect(const char* call, int32_t result, std::initializer_list<int32_t> allowed, ClFramegrabber& fg) {
    Expect(call, result, allowed, &fg);
  }

  void Violation(const char* call, int32_t result) {
    if (m_r.sViolation[0] == '\0')
      std::snprintf(m_r.sViolation, sizeof m_r.sViolation, "%s answered 0x%08x", call, static_cast<unsigned>(result));
  }

  StRecord& m_r;
  StSeen m_seen;
};

struct StPoint {
  long nFailAt;
  int nKinds;
  StRecord* pRecord;
};

// The session runs on a thread of its own, armed there: what that thread
// and the capture thread keep in their allocation caches goes back when
// they end, so the bytes in use compare exactly.
void* HostMain(void* context) {
  auto* point = static_cast<StPoint*>(context);
  FailingAllocator::Arm(point->nFailAt, point->nKinds);
  Session(*point->pRecord).Run();
  FailingAllocator::Disarm();
  return nullptr;
}

void* Idle(void*) {
  return nullptr;
}

// The thread library keeps the stacks of ended threads for reuse, each with
// the thread-local blocks its last thread allocated (the plug-in's among
// them), until a new thread takes it and frees them. A thread of each stack
// size of the session (the host's and the capture thread's 1 MiB) takes
// them, made by a thread of a smaller stack whose allocation cache (where
// such frees go first) is given back when it ends.
bool StartThread(size_t stackSize, void* (*run)(void*)) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, run, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_join(thread, nullptr);
  return started;
}

void* ClearStacks(void*) {
  StartThread(0, &Idle);
  StartThread(0x100000, &Idle);
  return nullptr;
}

void ClearStackCache() {
  StartThread(0x10000, &ClearStacks);
}

void Body(void* record, void* context) {
  FailingAllocator::Disarm();
  auto* point = static_cast<StPoint*>(context);
  auto* r = static_cast<StRecord*>(record);
  *r = StRecord{};
  point->pRecord = r;
  ClearStackCache();
  const long long before = InUse();
  pthread_t host;
  if (pthread_create(&host, nullptr, &HostMain, point) != 0) {
    std::snprintf(r->sViolation, sizeof r->sViolation, "no host thread");
    return;
  }
  pthread_join(host, nullptr);
  ClearStackCache();
  r->nInUse = InUse() - before;
#if VLM_ADDRESS_SANITIZER
  r->bLeakReported = __lsan_do_recoverable_leak_check() != 0 ? 1 : 0;
#endif
}

// The failures of one point, as text; empty when it ended soundly.
std::string Faults(const StRecord& r, const StRecord& reference) {
  std::string faults;
  auto add = [&](bool bad, const std::string& what) {
    if (bad) faults += (faults.empty() ? "" : "; ") + what;
  };
  add(r.sViolation[0] != '\0', r.sViolation);
  add(r.bLoaded && r.nThreadsAfter != 2, "threads after destroy: " + std::to_string(r.nThreadsAfter));
  add(r.bPluginLeft != 0, "plug-in still loaded");
  add(r.bLibraryLeft != 0, "scanner library still loaded");
  add(!VLM_ADDRESS_SANITIZER && r.nInUse != reference.nInUse,
      "bytes in use " + std::to_string(r.nInUse) + " (without failure " + std::to_string(reference.nInUse) + ")");
  add(r.bLeakReported != 0, "leaks reported");
  add(r.nBadFrames != 0, std::to_string(r.nBadFrames) + " frames out of order or format");
  if (r.bCaptured) {
    add(r.bStalled != 0, "neither frames nor an end");
    add(r.nFinished != r.bNotified, "finished " + std::to_string(r.nFinished) + " times");
    add(r.nStarted != (r.bNotified && r.nFrames > 0 ? 1 : 0), "started " + std::to_string(r.nStarted) + " times");
    // A preview ends before the stop only by a failure, which it reports.
    add(r.bEndedEarly && r.nErrors == 0, "ended without an error callback");
  } else {
    add(r.nStarted + r.nFinished + r.nFrames + r.nErrors != 0, "callbacks without a capture");
  }
  return faults;
}

class CaptureOutOfMemory : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == kC && !FailingAllocator::CanFailC())
      GTEST_SKIP() << "the sanitizer runtime owns the C allocations";
    // A first session in this process, so that what the loader and the
    // thread library keep for later (search caches, a thread stack) exists
    // before any child measures.
    StPoint warmUp{0, kCxx, nullptr};
    StRecord r{};
    Body(&r, &warmUp);
  }

  FailingAllocator::StChild Point(long failAt, StRecord* r) {
    StPoint point{failAt, GetParam(), nullptr};
    return FailingAllocator::RunInChild(failAt, GetParam(), kSecondsPerPoint, &Body, &point, r, sizeof *r);
  }
};

TEST_P(CaptureOutOfMemory, EverySessionEndsSoundly) {
  // Without failure: a capture with its frames, and the allocations to sweep.
  StRecord reference{};
  const FailingAllocator::StChild child = Point(LONG_MAX, &reference);
  ASSERT_TRUE(child.bReported) << child.sWhat;
  ASSERT_EQ("", Faults(reference, reference));
  ASSERT_EQ(0, reference.nStandIn);
  ASSERT_EQ(1, reference.bCaptured);
  ASSERT_EQ(0, reference.bEndedEarly);
  ASSERT_EQ(kFramesWanted, reference.nFrames);
  const long total = child.nRequests;

  int notLoaded = 0;
  int standIn = 0;
  int refused = 0;
  int reported = 0;
  int stopped = 0;
  const VlmTest::StSweep sweep = VlmTest::Sweep(VlmTest::Stride(VlmTest::Strides::kCapture), [&](long n) {
    StRecord r{};
    return VlmTest::FromChild(Point(n, &r), [&] {
      if (!r.bLoaded)
        ++notLoaded;
      else if (r.nStandIn != 0)
        ++standIn;
      else if (!r.bCaptured)
        ++refused;
      else if (r.bEndedEarly)
        ++reported;
      else
        ++stopped;
      return Faults(r, reference);
    });
  });
  EXPECT_GT(sweep.nPoints, total / sweep.nStride / 2) << "allocations of the session: " << total;
  std::printf(
      "%s: %d points (stride %ld) of about %ld allocations: %d not loaded, %d stand-in, %d capture refused, "
      "%d capture failed and reported, %d capture stopped by the host\n",
      GetParam() == kC ? "C family" : "operator new", sweep.nPoints, sweep.nStride, total, notLoaded, standIn, refused,
      reported, stopped);
}

INSTANTIATE_TEST_SUITE_P(Allocations, CaptureOutOfMemory, testing::Values(kCxx, kC),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == kC ? std::string("CFamily") : std::string("OperatorNew");
                         });

}  // namespace
