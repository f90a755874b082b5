// The built program with the codec it finds in the build tree: cropping, row
// order, exit status and what is (not) left on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testsupport/SanitizerBuild.h"
#include "wsqtool/tests/TestSupport.h"

namespace PresslingTest {
namespace {

size_t LineCount(const std::string& sText) {
  return static_cast<size_t>(std::count(sText.begin(), sText.end(), '\n'));
}

// A failure: non-zero exit, one line on standard error, nothing on standard
// output.
void ExpectFailure(const RunResult& result, const std::string& sMentions) {
  EXPECT_TRUE(result.bExited) << "killed by a signal; stderr: " << result.sStdErr;
  EXPECT_NE(0, result.nExitCode);
  EXPECT_EQ(1u, LineCount(result.sStdErr)) << result.sStdErr;
  EXPECT_NE(std::string::npos, result.sStdErr.find(sMentions)) << result.sStdErr;
  EXPECT_EQ("", result.sStdOut);
}

void ExpectSuccess(const RunResult& result) {
  EXPECT_TRUE(result.bExited);
  EXPECT_EQ(0, result.nExitCode) << result.sStdErr;
  EXPECT_EQ("", result.sStdErr);
  EXPECT_EQ("", result.sStdOut);
}

class PresslingRun : public ::testing::Test {
 protected:
  TempDir m_dir;
};

// Width cropped to a multiple of 4 (rightmost column dropped), height kept,
// rows handed to the codec top row first: decoded with the codec itself.
TEST_F(PresslingRun, CropsWidthAndKeepsRowOrder) {
  struct Case {
    int32_t nWidth;
    int32_t nExpectedWidth;
  };
  for (const Case c : {Case{1001, 1000}, Case{1000, 1000}}) {
    SCOPED_TRACE(c.nWidth);
    const std::string sInput = m_dir / ("in" + std::to_string(c.nWidth) + ".bmp");
    const std::string sOutput = m_dir / ("out" + std::to_string(c.nWidth) + ".wsq");
    const GreyImage source = WriteTestImage(sInput, Format::Bmp, Kind::Grey8, c.nWidth, 800);
    ExpectSuccess(RunProgram(ProgramPath(), {sInput, sOutput}));

    const Decoded decoded = DecodeWithCodec(CodecPath(), ReadFile(sOutput));
    ASSERT_EQ(0, decoded.nResult);
    ASSERT_EQ(c.nExpectedWidth, decoded.Image.Width);
    ASSERT_EQ(800, decoded.Image.Height);
    EXPECT_EQ(8, decoded.Depth);
    EXPECT_EQ(500, decoded.Ppi);
    const GreyImage expected = LeftColumns(source, c.nExpectedWidth);
    EXPECT_LT(MeanAbsDifference(decoded.Image, expected), 3.0);
    EXPECT_GT(MeanAbsDifference(decoded.Image, FlipVertically(expected)), 30.0);
    // The first row: the image's top row (dark), not its bottom row (light).
    double dTopRow = 0;
    for (int32_t x = 0; x < decoded.Image.Width; ++x) dTopRow += decoded.Image.At(x, 0) - expected.At(x, 0);
    EXPECT_LT(std::abs(dTopRow / decoded.Image.Width), 3.0);
  }
}

TEST_F(PresslingRun, MissingInputWritesNothingAndKeepsAnExistingOutput) {
  const std::string sMissing = m_dir / "missing.bmp";
  const std::string sFresh = m_dir / "fresh.wsq";
  ExpectFailure(RunProgram(ProgramPath(), {sMissing, sFresh}), "missing.bmp");
  EXPECT_FALSE(FileExists(sFresh));

  const std::string sExisting = m_dir / "existing.wsq";
  const std::vector<uint8_t> before = {'o', 'l', 'd', 0, 1, 2};
  WriteFile(sExisting, before);
  ExpectFailure(RunProgram(ProgramPath(), {sMissing, sExisting}), "missing.bmp");
  EXPECT_EQ(before, ReadFile(sExisting));
}

TEST_F(PresslingRun, UnreadableInputsFail) {
  const std::string sOutput = m_dir / "out.wsq";
  struct Case {
    const char* sName;
    std::vector<uint8_t> content;
  };
  const std::vector<Case> cases = {
      {"text.bmp", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
      {"empty.png", {}},
      {"truncated.bmp", {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sName);
    WriteFile(m_dir / c.sName, c.content);
    ExpectFailure(RunProgram(ProgramPath(), {m_dir / c.sName, sOutput}), c.sName);
    EXPECT_FALSE(FileExists(sOutput));
  }
  // A folder is not an image either.
  ExpectFailure(RunProgram(ProgramPath(), {m_dir.Path(), sOutput}), "cannot read");
  EXPECT_FALSE(FileExists(sOutput));
}

TEST_F(PresslingRun, OutputInMissingFolderWritesNothing) {
  const std::string sInput = m_dir / "in.bmp";
  WriteTestImage(sInput, Format::Bmp, Kind::Grey8, 64, 48);
  const std::string sFolder = m_dir / "no-such-folder";
  ExpectFailure(RunProgram(ProgramPath(), {sInput, sFolder + "/out.wsq"}), "no-such-folder/out.wsq");
  EXPECT_FALSE(FileExists(sFolder));
}

TEST_F(PresslingRun, ImageNarrowerThanFourPixelsFails) {
  const std::string sInput = m_dir / "narrow.bmp";
  const std::string sOutput = m_dir / "out.wsq";
  WriteTestImage(sInput, Format::Bmp, Kind::Grey8, 3, 40);
  ExpectFailure(RunProgram(ProgramPath(), {sInput, sOutput}), "narrower than 4");
  EXPECT_FALSE(FileExists(sOutput));
}

// The codec refuses an image taller than a WSQ frame holds (65535 rows): its
// result code and reason reach the error line, and nothing is written.
TEST_F(PresslingRun, CodecRefusalIsReportedWithItsReason) {
  const std::string sInput = m_dir / "tall.bmp";
  const std::string sOutput = m_dir / "out.wsq";
  WriteTestImage(sInput, Format::Bmp, Kind::Grey8, 4, 65536);
  ExpectFailure(RunProgram(ProgramPath(), {sInput, sOutput}),
                "Pressling: the WSQ codec failed with code -1 (invalid argument: image size, depth or bit rate)");
  EXPECT_FALSE(FileExists(sOutput));
}

// A BMP header that asks for 20000 x 20000 8-bit pixels (400 MB), followed by
// its grey palette and a few bytes, under a 256 MB address-space limit:
// FreeImage's pixel allocation fails for real, also when tried again once the
// reserve is handed back, and the program stops with its out-of-memory line.
TEST_F(PresslingRun, ImageLargerThanTheMemoryEndsWithTheOutOfMemoryLine) {
  if (VlmTest::kSanitizerBuild) GTEST_SKIP() << "a sanitizer's runtime maps far more than the limit";
  constexpr uint32_t kSide = 20000;
  std::vector<uint8_t> file;
  const auto put = [&file](uint32_t nValue, int nBytes) {
    for (int i = 0; i < nBytes; ++i) file.push_back(static_cast<uint8_t>(nValue >> (8 * i)));
  };
  const uint32_t nOffset = 14 + 40 + 256 * 4;
  file.push_back('B');
  file.push_back('M');
  put(nOffset + kSide * kSide, 4);  // file size as the header gives it
  put(0, 4);
  put(nOffset, 4);  // offset of the pixels
  put(40, 4);       // info header size
  put(kSide, 4);    // width
  put(kSide, 4);    // height (bottom row first)
  put(1, 2);        // planes
  put(8, 2);        // bits per pixel
  put(0, 4);        // no compression
  put(kSide * kSide, 4);
  put(19685, 4);  // 500 ppi in pixels per metre
  put(19685, 4);
  put(256, 4);  // colours used
  put(0, 4);
  for (uint32_t i = 0; i < 256; ++i) put(i * 0x010101u, 4);
  file.resize(file.size() + 4096, 0x80);
  const std::string sInput = m_dir / "huge.bmp";
  const std::string sOutput = m_dir / "out.wsq";
  WriteFile(sInput, file);

  RunOptions options;
  options.nAddressSpaceLimit = 256LL << 20;
  const RunResult result = RunProgram(ProgramPath(), {sInput, sOutput}, options);
  ExpectFailure(result, "out of memory");
  EXPECT_EQ("Pressling: out of memory\n", result.sStdErr);
  EXPECT_FALSE(FileExists(sOutput));
}

// The file system takes only part of the file: failure, and the partial file
// is removed.
TEST_F(PresslingRun, ShortWriteFailsAndRemovesThePartialFile) {
  const std::string sInput = m_dir / "in.bmp";
  const std::string sOutput = m_dir / "out.wsq";
  WriteTestImage(sInput, Format::Bmp, Kind::Grey8, 64, 48, true);
  RunOptions options;
  options.nFileSizeLimit = 100;
  ExpectFailure(RunProgram(ProgramPath(), {sInput, sOutput}, options), "out.wsq");
  EXPECT_FALSE(FileExists(sOutput));
}

// A failed write to something that is not a regular file leaves it in place:
// /dev/full (every write fails with "no space"), reached through a link of
// our own so that nothing outside the test folder could be removed.
TEST_F(PresslingRun, FailedWriteToADeviceLeavesTheDevice) {
  struct stat info;
  if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "this machine has no /dev/full";
  const std::string sDevice = m_dir / "full";
  ASSERT_EQ(0, ::symlink("/dev/full", sDevice.c_str()));
  const std::string sInput = m_dir / "in.bmp";
  WriteTestImage(sInput, Format::Bmp, Kind::Grey8, 64, 48);
  ExpectFailure(RunProgram(ProgramPath(), {sInput, sDevice}), "full");
  ASSERT_EQ(0, ::lstat(sDevice.c_str(), &info));
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(0, ::stat(sDevice.c_str(), &info));
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(PresslingRun, FewerThanTwoArgumentsShowUsage) {
  const std::string sInput = m_dir / "in.bmp";
  WriteTestImage(sInput, Format::Bmp, Kind::Grey8, 64, 48);
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{sInput}}) {
    SCOPED_TRACE(args.size());
    const RunResult result = RunProgram(ProgramPath(), args);
    ExpectFailure(result, "usage: Pressling");
    EXPECT_EQ(0u, result.sStdErr.find("usage:"));
  }
}

TEST_F(PresslingRun, ExtraArgumentsAreIgnoredAndAnOutputIsReplaced) {
  const std::string sInput = m_dir / "in.bmp";
  const std::string sOutput = m_dir / "out.wsq";
  WriteTestImage(sInput, Format::Bmp, Kind::Grey8, 64, 48);
  WriteFile(sOutput, std::vector<uint8_t>(100000, 0xAB));
  ExpectSuccess(RunProgram(ProgramPath(), {sInput, sOutput, "extra", "more"}));
  const std::vector<uint8_t> file = ReadFile(sOutput);
  EXPECT_LT(file.size(), 100000u);
  const Decoded decoded = DecodeWithCodec(CodecPath(), file);
  EXPECT_EQ(0, decoded.nResult);
  EXPECT_EQ(64, decoded.Image.Width);
  EXPECT_EQ(48, decoded.Image.Height);
}

}  // namespace
}  // namespace PresslingTest
