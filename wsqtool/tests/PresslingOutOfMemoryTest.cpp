// Out of memory in the program: it runs with its n-th allocation from main on
// failing, for every n in turn (ArmAtMain.cpp). Outside sanitizer builds this
// is the built program with the failing allocator preloaded, and every C
// allocation of the process counts (malloc and its family in every library,
// operator new included); in sanitizer builds, whose runtime owns malloc, a
// copy of the program linked with the allocator, where operator new fails.
// One file of each kind the loader reads: FreeImage does not check every
// allocation it makes while it reads one (MemoryReserve.h).
// Each point must end with exit code 1, the one line "Pressling: out of
// memory" on standard error and no output file, or with exit code 0 and the
// very file of a run without failure; never a signal or a hang.
//
// A run allocates 85 to 115 times from main on (C family; 200 times for the
// GIF file) or 70 to 90 times (operator new), and each point starts the
// program anew (a fortieth of a second; an eighth of a second in a sanitizer
// build); the stride is that of VlmTest::Strides (VLM_OOM_STRIDE=1: all, some
// 30 seconds here, two minutes under ASan, on an idle machine).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testsupport/OomSweep.h"
#include "wsqtool/tests/TestSupport.h"

namespace PresslingTest {
namespace {

constexpr unsigned kSecondsPerPoint = 60;
constexpr char kOutOfMemoryLine[] = "Pressling: out of memory\n";

struct SweepCase {
  Format eFormat;
  Kind eKind;
  Storage eStorage = Storage::Plain;
};

void PrintTo(const SweepCase& c, std::ostream* pOut) {
  *pOut << FormatName(c.eFormat) << " " << KindName(c.eKind) << " " << StorageName(c.eStorage);
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) {
  std::string sName = std::string(FormatName(info.param.eFormat)) + "_" + KindName(info.param.eKind);
  if (info.param.eStorage != Storage::Plain) sName += std::string("_") + StorageName(info.param.eStorage);
  return sName;
}

// What the armed program wrote at exit: whether the armed allocation was
// reached and how many were counted.
struct Report {
  bool bWritten = false;
  bool bReached = false;
  long nCount = 0;
};

Report ReadReport(const std::string& sPath) {
  Report report;
  std::ifstream in(sPath);
  int nReached = 0;
  if (in >> nReached >> report.nCount) {
    report.bWritten = true;
    report.bReached = nReached != 0;
  }
  return report;
}

class PresslingOutOfMemory : public ::testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
    m_bC = FailingAllocator::CanFailC();
    m_sProgram = m_bC ? ProgramPath() : PRESSLING_FAILING_NEW_PROGRAM;
    m_sInput = m_dir / (std::string("in") + FormatExtension(GetParam().eFormat));
    m_sOutput = m_dir / "out.wsq";
    m_sReport = m_dir / "report";
    // Width 203: the crop makes a copy; colour and palette images are converted too.
    WriteTestImage(m_sInput, GetParam().eFormat, GetParam().eKind, 203, 150, false, GetParam().eStorage);
  }

  // One run with allocation nFailAt failing (0: none).
  RunResult Run(long nFailAt, Report* pReport) {
    ::unlink(m_sOutput.c_str());
    ::unlink(m_sReport.c_str());
    RunOptions options;
    options.nAlarmSeconds = kSecondsPerPoint;
    options.environment = {"VLM_FAIL_AT=" + std::to_string(nFailAt),
                           std::string("VLM_FAIL_KINDS=") + (m_bC ? "c" : "cxx"), "VLM_FAIL_REPORT=" + m_sReport};
    if (m_bC) options.environment.push_back(std::string("LD_PRELOAD=") + PRESSLING_FAILING_PRELOAD);
    const RunResult result = RunProgram(m_sProgram, {m_sInput, m_sOutput}, options);
    *pReport = ReadReport(m_sReport);
    return result;
  }

  TempDir m_dir;
  bool m_bC = false;
  std::string m_sProgram, m_sInput, m_sOutput, m_sReport;
};

TEST_P(PresslingOutOfMemory, EveryFailedAllocationEndsWithExitCode1OrTheFile) {
  Report reference;
  const RunResult first = Run(0, &reference);
  ASSERT_TRUE(first.bExited);
  ASSERT_EQ(0, first.nExitCode) << first.sStdErr;
  ASSERT_TRUE(reference.bWritten) << "the armed program wrote no report";
  ASSERT_GT(reference.nCount, 0);
  const std::vector<uint8_t> expected = ReadFile(m_sOutput);
  ASSERT_FALSE(expected.empty());

  int nSurvived = 0;
  std::map<std::string, int> messages;
  const VlmTest::StSweep sweep = VlmTest::Sweep(VlmTest::Stride(VlmTest::Strides::kPressling), [&](long n) {
    Report report;
    const RunResult result = Run(n, &report);
    const bool bOutput = FileExists(m_sOutput);
    VlmTest::StPoint point;
    point.bReached = report.bReached;
    std::string& sWhy = point.sFault;
    if (!result.bExited) {
      sWhy = "killed by a signal (or hanging)";
    } else if (!report.bWritten) {
      sWhy = "no report at exit, exit code " + std::to_string(result.nExitCode);
    } else if (result.nExitCode == 0) {
      if (!result.sStdErr.empty() || !result.sStdOut.empty()) sWhy = "exit code 0 with output: " + result.sStdErr;
      if (!bOutput || ReadFile(m_sOutput) != expected) sWhy = "exit code 0 without the file of a run without failure";
    } else if (!report.bReached) {
      sWhy = "exit code " + std::to_string(result.nExitCode) + " with no allocation failing";
    } else if (result.nExitCode == 1) {
      if (result.sStdErr != kOutOfMemoryLine || !result.sStdOut.empty()) {
        sWhy = "exit code 1 without the one line \"Pressling: out of memory\": " + result.sStdErr;
      }
      if (bOutput) sWhy = "exit code 1 and an output file left";
    } else {
      sWhy = "exit code " + std::to_string(result.nExitCode) + ": " + result.sStdErr;
    }
    // A run that died wrote no report: it is a point all the same.
    if (!report.bWritten) point.bReached = true;
    if (!sWhy.empty() || !point.bReached) return point;
    if (result.nExitCode == 0) {
      ++nSurvived;
    } else {
      // The message without the file name it may carry.
      messages[result.sStdErr.substr(0, result.sStdErr.find_first_of("\":\n", 11))]++;
    }
    return point;
  });
  const int nPoints = sweep.nPoints;
  EXPECT_GT(nPoints, 0);
  std::printf(
      "%s, %s: %ld allocations from main on, %d points swept (stride %ld): %d ended with exit code 1, %d "
      "with the file\n",
      CaseName({GetParam(), 0}).c_str(), m_bC ? "C family" : "operator new", reference.nCount, nPoints, sweep.nStride,
      nPoints - nSurvived, nSurvived);
  for (const auto& m : messages) std::printf("  %4d  %s\n", m.second, m.first.c_str());
}

// One file of each kind the loader reads.
INSTANTIATE_TEST_SUITE_P(Program, PresslingOutOfMemory,
                         ::testing::Values(SweepCase{Format::Bmp, Kind::Mono1}, SweepCase{Format::Bmp, Kind::Grey8},
                                           SweepCase{Format::Bmp, Kind::Rgb24}, SweepCase{Format::Png, Kind::Rgb24},
                                           SweepCase{Format::Png, Kind::Grey16},
                                           SweepCase{Format::Png, Kind::Grey8, Storage::TextChunk},
                                           SweepCase{Format::Gif, Kind::Palette8},
                                           SweepCase{Format::Pcx, Kind::Palette8}, SweepCase{Format::Tga, Kind::Rgb24},
                                           SweepCase{Format::Tga, Kind::Rgb24, Storage::Rle},
                                           SweepCase{Format::Jpeg, Kind::Rgb24}),
                         CaseName);

}  // namespace
}  // namespace PresslingTest
