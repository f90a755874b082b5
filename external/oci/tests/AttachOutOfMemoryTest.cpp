// Attaching a file that SQLite opens but cannot read as a database, with each
// allocation of the attach failing in turn (one point a child process, the
// C family and operator new alike): the attach fails with its error record,
// the bad name (ORA-12154) or the want of memory (ORA-04030), and leaves no
// SQLite connection behind (the memory SQLite holds and the open file
// descriptors are as before).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "external/oci/oci.h"
#include "external/oci/oci_control.h"
#include "testsupport/OomSweep.h"

namespace {

// A point takes milliseconds; a child still running after this is hanging.
constexpr unsigned kSecondsPerPoint = 60;
constexpr sb4 kBadName = 12154;
constexpr sb4 kOutOfMemory = 4030;

// Open file descriptors among the first 1024, counted without allocating.
int OpenDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) ++n;
  }
  return n;
}

struct StAttach {
  OCIError* error;
  OCIServer* server;
  std::string path;
};

struct StOutcome {
  sword status;
  sb4 code;           // of the first error record; 0 when there is none
  long nSqliteBytes;  // memory SQLite holds after the attach less before it
  int nDescriptors;   // open file descriptors after the attach less before it
  int32_t nHandles;   // live OCI handles after the attach less before it
  int32_t nDescriptorsOci;
};

void Attach(void* record, void* context) {
  StOutcome* outcome = static_cast<StOutcome*>(record);
  const StAttach& attach = *static_cast<const StAttach*>(context);
  const sqlite3_int64 bytes = sqlite3_memory_used();
  const int descriptors = OpenDescriptors();
  int32_t handles = 0;
  int32_t ociDescriptors = 0;
  OCIStub_LiveCounts(&handles, &ociDescriptors, nullptr);
  outcome->status = OCIServerAttach(attach.server, attach.error, reinterpret_cast<const OraText*>(attach.path.c_str()),
                                    static_cast<sb4>(attach.path.size()), OCI_DEFAULT);
  FailingAllocator::Disarm();
  outcome->nSqliteBytes = static_cast<long>(sqlite3_memory_used() - bytes);
  outcome->nDescriptors = OpenDescriptors() - descriptors;
  int32_t handlesAfter = 0;
  int32_t ociDescriptorsAfter = 0;
  OCIStub_LiveCounts(&handlesAfter, &ociDescriptorsAfter, nullptr);
  outcome->nHandles = handlesAfter - handles;
  outcome->nDescriptorsOci = ociDescriptorsAfter - ociDescriptors;
  OraText text[512];
  outcome->code = 0;
  OCIErrorGet(attach.error, 1, nullptr, &outcome->code, text, sizeof text, OCI_HTYPE_ERROR);
}

class AttachOutOfMemory : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == FailingAllocator::kC && !FailingAllocator::CanFailC()) {
      GTEST_SKIP() << "the sanitizer runtime owns malloc: only operator new can fail here";
    }
    attach_.path = std::string(OCI_TEST_DIR) + "/attach_oom_" + std::to_string(getpid()) + ".db";
    FILE* file = std::fopen(attach_.path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string text(4096, 'x');
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_EQ(OCIEnvNlsCreate(&env_, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0), OCI_SUCCESS);
    ASSERT_EQ(OCIHandleAlloc(env_, reinterpret_cast<void**>(&attach_.error), OCI_HTYPE_ERROR, 0, nullptr), OCI_SUCCESS);
    ASSERT_EQ(OCIHandleAlloc(env_, reinterpret_cast<void**>(&attach_.server), OCI_HTYPE_SERVER, 0, nullptr),
              OCI_SUCCESS);
  }

  void TearDown() override {
    if (env_ != nullptr) OCIHandleFree(env_, OCI_HTYPE_ENV);
    std::remove(attach_.path.c_str());
  }

  FailingAllocator::StChild Run(long failAt, StOutcome* outcome) {
    *outcome = StOutcome{};
    return FailingAllocator::RunInChild(failAt, GetParam(), kSecondsPerPoint, Attach, &attach_, outcome,
                                        sizeof *outcome);
  }

  OCIEnv* env_ = nullptr;
  StAttach attach_{};
};

TEST_P(AttachOutOfMemory, FailsWithItsErrorAndLeavesNoConnection) {
  // The first attach of the process makes SQLite's lasting allocations.
  StOutcome warm{};
  Attach(&warm, &attach_);
  ASSERT_EQ(warm.status, OCI_ERROR);
  ASSERT_EQ(warm.code, kBadName);

  StOutcome reference{};
  const FailingAllocator::StChild clean = Run(LONG_MAX, &reference);
  ASSERT_TRUE(clean.bReported) << clean.sWhat;
  ASSERT_FALSE(clean.bReached);
  EXPECT_EQ(reference.status, OCI_ERROR);
  EXPECT_EQ(reference.code, kBadName);
  EXPECT_EQ(reference.nSqliteBytes, 0);
  EXPECT_EQ(reference.nDescriptors, 0);

  int outOfMemory = 0;
  const VlmTest::StSweep sweep = VlmTest::Sweep(VlmTest::Stride(VlmTest::Strides::kOciAttach), [&](long n) {
    StOutcome outcome{};
    return VlmTest::FromChild(Run(n, &outcome), [&]() -> std::string {
      if (outcome.code == kOutOfMemory) ++outOfMemory;
      std::string problem;
      if (outcome.status != OCI_ERROR) problem += " status " + std::to_string(outcome.status) + ";";
      if (outcome.code != kBadName && outcome.code != kOutOfMemory) {
        problem += " error ORA-" + std::to_string(outcome.code) + ";";
      }
      if (outcome.nSqliteBytes != 0) problem += " SQLite holds " + std::to_string(outcome.nSqliteBytes) + " bytes;";
      if (outcome.nDescriptors != 0) problem += " " + std::to_string(outcome.nDescriptors) + " descriptors open;";
      if (outcome.nHandles != 0 || outcome.nDescriptorsOci != 0) problem += " OCI objects left;";
      return problem;
    });
  });
  EXPECT_GT(sweep.nPoints, 2 / sweep.nStride) << "allocations of the attach: " << clean.nRequests;
  std::printf("%s: %d points (stride %ld) of %ld allocations; %d failed for want of memory\n",
              GetParam() == FailingAllocator::kC ? "C allocations" : "operator new", sweep.nPoints, sweep.nStride,
              clean.nRequests, outOfMemory);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AttachOutOfMemory, ::testing::Values(FailingAllocator::kC, FailingAllocator::kCxx),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == FailingAllocator::kC ? std::string("CAllocations")
                                                                     : std::string("OperatorNew");
                         });

}  // namespace
