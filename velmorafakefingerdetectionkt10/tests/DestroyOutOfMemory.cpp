// Out of memory while the last handle is destroyed: for every n in turn a
// child process destroys the only handle with the n-th C allocation failing,
// then creates a handle again with memory available. The host holds a
// library that the segmentation library needs, so glibc allocates while it
// unloads the segmentation library, and the unload itself can fail. (glibc
// then rebuilds the scope of the held library; it allocates the new scope
// when the old one lies in the library's own record, that is at every other
// unload, so the host loads that library afresh for each sweep.)
//
// Destruction must answer 0, or -204 when the system refused the unload; the
// handle is gone either way. The creation after it must succeed, also after a
// refused unload: the binding gives up the module it could not unload and
// loads the library afresh, and the new handle scores.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/OomSweep.h"
#include "velmorafakefingerdetectionkt10/tests/DetectionApi.h"
#include "velmorafakefingerdetectionkt10/tests/HostCycle.h"
#include "zutools/StatusCodes.h"

using FailingAllocator::kC;

namespace {

constexpr unsigned kSecondsPerPoint = 60;
constexpr double kUntouched = 42.0;

struct StOutcome {
  int nDestroy;
  bool bHandleCleared;
  int nCreate;  // with memory available
  bool bVersion;
  double dScore;  // scored only after a refused unload
  int nScore;
  int nSecondDestroy;
};

class DestroyOutOfMemory : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_api = LoadDetectionApi(FD_KT10_LIBRARY);
    s_scan = OneFingerScan();
  }

  void SetUp() override {
    // glibc's allocations can fail only through the C family; the operator
    // new of a library the host loads itself is not the program's own.
    if (!FailingAllocator::CanFailC()) {
      GTEST_SKIP() << "the sanitizer runtime owns the C allocations";
    }
    // Loaded by the host before the segmentation library needs it.
    m_pDependency = dlopen(TWK_DEPENDENCY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_pDependency, nullptr) << dlerror();
    ASSERT_EQ(s_api.Initialize(nullptr), ZRC_SUCCESS);
    ASSERT_EQ(s_api.CreateHandle(&m_handle), ZRC_SUCCESS);
  }
  void TearDown() override {
    if (m_handle != nullptr) {
      EXPECT_EQ(s_api.DestroyHandle(&m_handle), ZRC_SUCCESS);
    }
    while (s_api.Uninitialize() == ZRC_SUCCESS) {
    }
    if (m_pDependency != nullptr) {
      EXPECT_EQ(dlclose(m_pDependency), 0);
      EXPECT_EQ(dlopen(TWK_DEPENDENCY_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
  }

  static bool AnswersVersion(void* handle) {
    char buffer[16] = {};
    unsigned int length = sizeof buffer;
    return s_api.GetPropertyA(handle, "Version", buffer, &length) == ZRC_SUCCESS &&
           std::strcmp(buffer, "1.0.1126.0") == 0;
  }

  static void Body(void* record, void* context) {
    auto* o = static_cast<StOutcome*>(record);
    void* handle = *static_cast<void**>(context);
    o->nDestroy = s_api.DestroyHandle(&handle);
    FailingAllocator::Disarm();
    o->bHandleCleared = handle == nullptr;
    o->dScore = kUntouched;
    o->nScore = ZRC_SUCCESS;
    o->nCreate = s_api.CreateHandle(&handle);
    if (o->nCreate != ZRC_SUCCESS) return;
    o->bVersion = AnswersVersion(handle);
    if (o->nDestroy != ZRC_SUCCESS) {
      o->nScore = s_api.GetScore(handle, 1600, 1600, s_scan.data(), s_scan.data(), &o->dScore);
    }
    o->nSecondDestroy = s_api.DestroyHandle(&handle);
  }

  FailingAllocator::StChild RunPoint(long failAt, StOutcome* outcome) {
    *outcome = StOutcome{};
    return FailingAllocator::RunInChild(failAt, kC, kSecondsPerPoint, &DestroyOutOfMemory::Body, &m_handle, outcome,
                                        sizeof *outcome);
  }

  static StDetectionApi s_api;
  static std::vector<unsigned char> s_scan;
  void* m_pDependency = nullptr;
  void* m_handle = nullptr;
};

StDetectionApi DestroyOutOfMemory::s_api{};
std::vector<unsigned char> DestroyOutOfMemory::s_scan;

TEST_F(DestroyOutOfMemory, ACreationAfterAnyFailureSucceeds) {
  StOutcome reference{};
  const FailingAllocator::StChild counted = RunPoint(LONG_MAX, &reference);
  ASSERT_TRUE(counted.bReported) << counted.sWhat;
  ASSERT_EQ(reference.nDestroy, ZRC_SUCCESS);
  ASSERT_EQ(reference.nCreate, ZRC_SUCCESS);

  int destroyed = 0;
  int refused = 0;
  const VlmTest::StSweep sweep = VlmTest::Sweep(VlmTest::Stride(VlmTest::Strides::kDestroy), [&](long n) {
    StOutcome o{};
    return VlmTest::FromChild(RunPoint(n, &o), [&]() -> std::string {
      bool sound = o.bHandleCleared && o.nCreate == ZRC_SUCCESS && o.bVersion && o.nSecondDestroy == ZRC_SUCCESS;
      if (o.nDestroy == ZRC_SUCCESS) {
        ++destroyed;
      } else if (o.nDestroy == ZRC_ERROR_IO) {
        sound = sound && o.nScore == ZRC_SUCCESS && o.dScore > 0.0 && o.dScore < 100.0;
        ++refused;
      } else {
        sound = false;
      }
      if (sound) return "";
      return "destroy " + std::to_string(o.nDestroy) + (o.bHandleCleared ? "" : " (handle kept)") + ", create " +
             std::to_string(o.nCreate) + (o.bVersion ? "" : " (no version)") + ", score " + std::to_string(o.nScore) +
             " " + std::to_string(o.dScore) + ", destroy " + std::to_string(o.nSecondDestroy);
    });
  });
  EXPECT_GT(refused, 0) << "no unload was refused; allocations of the destruction: " << counted.nRequests;
  std::printf("%d points (stride %ld) of %ld allocations: %d destroyed, %d with the unload refused\n", sweep.nPoints,
              sweep.nStride, counted.nRequests, destroyed, refused);
}

}  // namespace
