// Bitmap blocks, exception texts and the multi-string list.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framegrabber/ContextException.h"
#include "framegrabber/DebugLogger.h"
#include "framegrabber/KTScannerException.h"
#include "framegrabber/MemoryAllocException.h"
#include "framegrabber/MultiStringList.h"
#include "framegrabber/PVException.h"
#include "framegrabber/SimpleBitmap.h"

namespace {

using Vlm::pv::ClOwnedBitmap;
using Vlm::pv::ClSimpleBitmap;
using Vlm::pv::StBitmapInfoHeader;

TEST(SimpleBitmap, GeometryAndHeaderFieldsOfOddAndEvenWidths) {
  struct Case {
    int32_t width, height;
    uint32_t stride;
  };
  for (const Case& c :
       {Case{401, 3, 404}, Case{400, 500, 400}, Case{1, 1, 4}, Case{403, 2, 404}, Case{1600, 2, 1600}}) {
    ClOwnedBitmap block;
    ClSimpleBitmap::Create(block.Block(), 8, c.width, c.height);
    ASSERT_NE(nullptr, block.Get());
    StBitmapInfoHeader h;
    std::memcpy(&h, block.Get(), sizeof(h));
    EXPECT_EQ(40u, h.nSize);
    EXPECT_EQ(c.width, h.nWidth);
    EXPECT_EQ(c.height, h.nHeight);
    EXPECT_EQ(1, h.nPlanes);
    EXPECT_EQ(8, h.nBitCount);
    EXPECT_EQ(0u, h.nCompression);
    EXPECT_EQ(c.stride * c.height, h.nSizeImage) << c.width;
    EXPECT_EQ(0, h.nXPelsPerMeter);
    EXPECT_EQ(0, h.nYPelsPerMeter);
    EXPECT_EQ(0u, h.nClrUsed);
    EXPECT_EQ(0u, h.nClrImportant);
    EXPECT_EQ(c.stride, ClSimpleBitmap::Stride(8, c.width));
    // Pixel rows start after the header and 256 colour entries.
    EXPECT_EQ(block.Get() + 1064, ClSimpleBitmap::Pixels(block.Get()));
    const uint8_t* table = block.Get() + 40;
    for (int i : {0, 1, 128, 255}) {
      EXPECT_EQ(i, table[4 * i]);
      EXPECT_EQ(i, table[4 * i + 1]);
      EXPECT_EQ(i, table[4 * i + 2]);
      EXPECT_EQ(0, table[4 * i + 3]);
    }
    ClSimpleBitmap::FillWhite(block.Get());
    const uint8_t* pixels = ClSimpleBitmap::Pixels(block.Get());
    for (uint32_t i = 0; i < c.stride * c.height; ++i) ASSERT_EQ(255, pixels[i]);
  }
}

TEST(SimpleBitmap, ResolutionInPixelsPerMetre) {
  ClOwnedBitmap block;
  ClSimpleBitmap::Create(block.Block(), 8, 4, 4);
  for (auto dpi : {std::pair<uint32_t, int32_t>{500, 19685}, {96, 3779}, {125, 4921}, {0, 0}}) {
    ClSimpleBitmap::SetResolution(block.Get(), dpi.first, dpi.first);
    EXPECT_EQ(dpi.second, ClSimpleBitmap::Header(block.Get()).nXPelsPerMeter) << dpi.first;
    EXPECT_EQ(dpi.second, ClSimpleBitmap::Header(block.Get()).nYPelsPerMeter) << dpi.first;
  }
  ClSimpleBitmap::SetResolution(nullptr, 500, 500);  // nothing happens
  ClSimpleBitmap::FillWhite(nullptr);
}

TEST(SimpleBitmap, OtherDepthsAndColourTables) {
  ClOwnedBitmap one;
  ClSimpleBitmap::Create(one.Block(), 1, 9, 2);
  EXPECT_EQ(4u, ClSimpleBitmap::Header(one.Get()).nSizeImage / 2);
  EXPECT_EQ(one.Get() + 40 + 8, ClSimpleBitmap::Pixels(one.Get()));
  EXPECT_EQ(255, one.Get()[44]);  // the second entry of a two-colour ramp is white
  ClOwnedBitmap wide;
  ClSimpleBitmap::Create(wide.Block(), 24, 3, 2);
  EXPECT_EQ(12u, ClSimpleBitmap::Stride(24, 3));
  EXPECT_EQ(wide.Get() + 40, ClSimpleBitmap::Pixels(wide.Get()));
}

TEST(SimpleBitmap, CreatingAgainReleasesTheOldBlockAndHugeBlocksFail) {
  ClOwnedBitmap block;
  ClSimpleBitmap::Create(block.Block(), 8, 8, 8);
  ClSimpleBitmap::Create(block.Block(), 8, 16, 16);  // ASan reports a leak if the first one stays
  EXPECT_EQ(16, ClSimpleBitmap::Header(block.Get()).nWidth);
  try {
    ClSimpleBitmap::Create(block.Block(), 8, 0x7FFFFFFF, 0x7FFFFFFF);
    FAIL() << "no exception";
  } catch (const Vlm::utilities::ClContextException<Vlm::CXMemoryAllocException>& e) {
    EXPECT_STREQ("memory allocation failed", e.GetText());
    const std::string what = e.what();
    EXPECT_EQ(0u, what.find(" Message[memory allocation failed] expr[NULL != m_pBI] File[SimpleBitmap.cpp] Line["))
        << what;
    EXPECT_EQ(']', what.back());
  }
  EXPECT_EQ(nullptr, block.Get());
  EXPECT_THROW(ClSimpleBitmap::Create(block.Block(), 8, -4, 4), Vlm::CXMemoryAllocException);
  // No grey ramp exists for 0 bits per pixel.
  EXPECT_THROW(ClSimpleBitmap::Create(block.Block(), 0, 4, 4), Vlm::CXMemoryAllocException);
  EXPECT_EQ(nullptr, block.Get());
}

TEST(Exceptions, MessagesCodesAndTheirFamilies) {
  const std::string longText(2000, 'x');
  Vlm::CXOtherException cut(longText.c_str(), 7);
  EXPECT_EQ(std::string(1023, 'x'), cut.GetText());
  EXPECT_STREQ(cut.GetText(), cut.what());
  EXPECT_STREQ(cut.GetText(), cut.GetMessage());
  EXPECT_EQ(7, cut.GetCode());
  Vlm::CXOtherException none(nullptr, 3);
  EXPECT_STREQ("", none.what());

  Vlm::pv::ClPVException pv("The scanner has invalid state.", 65);
  Vlm::pv::ClPVException copy(pv);
  EXPECT_STREQ("The scanner has invalid state.", copy.what());
  EXPECT_EQ(65, copy.GetCode());

  Vlm::pv::CKTScannerDisconnected gone("The scanner is disconnected");
  EXPECT_EQ(-60, gone.GetCode());
  const Vlm::pv::CKTScannerException& base = gone;
  EXPECT_STREQ("The scanner is disconnected", base.GetText());
  try {
    throw Vlm::pv::CKTScannerException("lost", -61);
  } catch (const Vlm::pv::CKTScannerDisconnected&) {
    FAIL() << "-61 is not the disconnected class";
  } catch (const Vlm::CXOtherException& e) {
    EXPECT_EQ(-61, e.GetCode());
  }
  Vlm::CXMemoryAllocException memory;
  EXPECT_STREQ("memory allocation failed", memory.what());
}

TEST(MultiStringList, AppendsTextsWithTheirNulsAndSkipsEmptyOnes) {
  Vlm::pv::ClMultiStringList list;
  EXPECT_EQ(nullptr, list.Data());
  EXPECT_EQ(0u, list.Count());
  list.Append("");
  list.Append(nullptr);
  EXPECT_EQ(0u, list.Count());
  list.Append("KT10");
  ASSERT_EQ(6u, list.Count());
  EXPECT_EQ(0, std::memcmp("KT10\0\0", list.Data(), 6));
  list.Append("1.0");
  ASSERT_EQ(10u, list.Count());
  EXPECT_EQ(0, std::memcmp("KT10\0"
                           "1.0\0\0",
                           list.Data(), 10));
  list.Append("");
  EXPECT_EQ(10u, list.Count());
  Vlm::pv::ClMultiStringList moved(std::move(list));
  EXPECT_EQ(10u, moved.Count());
  moved.Release();
  EXPECT_EQ(0u, moved.Count());
  EXPECT_EQ(nullptr, moved.Data());
}

// Runs the logger child with the given environment and arguments; returns
// what the stand-in debugger library recorded ("" when nothing).
std::string RecordedDebugOutput(bool withDebugger, const std::vector<std::string>& texts) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vlm_fg_debug_" + std::to_string(getpid()))).string();
  std::filesystem::remove(file);
  std::vector<std::string> env = {"VLM_TEST_DEBUG_OUTPUT=" + file};
  if (withDebugger) env.push_back(std::string("LD_LIBRARY_PATH=") + KERNEL32_DIR);
  std::vector<std::string> args = {DEBUG_CHILD};
  args.insert(args.end(), texts.begin(), texts.end());
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  std::filesystem::remove(file);
  return content.str();
}

TEST(DebugLogger, TextsReachTheDebuggerOutputAsGivenAndOnlyThere) {
  // The stand-in appends each text as it comes; the null and the formatted
  // text add nothing.
  EXPECT_EQ("frame grabber started|second\n", RecordedDebugOutput(true, {"frame grabber started|", "second\n"}));
  // Without a debugger output nothing is written anywhere, and nothing fails.
  EXPECT_EQ("", RecordedDebugOutput(false, {"frame grabber started"}));
}

}  // namespace
