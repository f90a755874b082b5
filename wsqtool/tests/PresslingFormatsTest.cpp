// Every loader format with grey, colour and palette images of several depths:
// what reaches the codec is the image's grey rendering, top row first, width
// cut to a multiple of 4.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "wsqtool/tests/TestSupport.h"

namespace PresslingTest {
namespace {

struct FormatCase {
  Format eFormat;
  Kind eKind;
  Storage eStorage = Storage::Plain;
};

void PrintTo(const FormatCase& c, std::ostream* pOut) {
  *pOut << FormatName(c.eFormat) << " " << KindName(c.eKind) << " " << StorageName(c.eStorage);
}

std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) {
  std::string sName = std::string(FormatName(info.param.eFormat)) + "_" + KindName(info.param.eKind);
  if (info.param.eStorage != Storage::Plain) sName += std::string("_") + StorageName(info.param.eStorage);
  return sName;
}

class PresslingFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PresslingFormats, ConvertsToGreyTopRowFirst) {
  const FormatCase c = GetParam();
  TempDir dir;
  const std::string sInput = dir / (std::string("in") + FormatExtension(c.eFormat));
  const std::string sOutput = dir / "out.wsq";
  const GreyImage source = WriteTestImage(sInput, c.eFormat, c.eKind, 203, 150, false, c.eStorage);

  const RunResult result = RunProgram(ProgramPath(), {sInput, sOutput});
  ASSERT_EQ(0, result.nExitCode) << result.sStdErr;
  EXPECT_EQ("", result.sStdErr);

  const Decoded decoded = DecodeWithCodec(CodecPath(), ReadFile(sOutput));
  ASSERT_EQ(0, decoded.nResult);
  ASSERT_EQ(200, decoded.Image.Width);
  ASSERT_EQ(150, decoded.Image.Height);
  const GreyImage expected = LeftColumns(source, 200);
  // JPEG and WSQ are lossy; a wrong depth, palette or row order is far off.
  EXPECT_LT(MeanAbsDifference(decoded.Image, expected), 3.0);
  EXPECT_GT(MeanAbsDifference(decoded.Image, FlipVertically(expected)), 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, PresslingFormats,
    ::testing::Values(FormatCase{Format::Bmp, Kind::Mono1}, FormatCase{Format::Bmp, Kind::Grey8},
                      FormatCase{Format::Bmp, Kind::Rgb24}, FormatCase{Format::Bmp, Kind::Rgba32},
                      FormatCase{Format::Bmp, Kind::Palette8}, FormatCase{Format::Bmp, Kind::Palette4},
                      FormatCase{Format::Png, Kind::Grey8}, FormatCase{Format::Png, Kind::Rgb24},
                      FormatCase{Format::Png, Kind::Palette8}, FormatCase{Format::Png, Kind::Grey16},
                      FormatCase{Format::Png, Kind::Grey8, Storage::TextChunk}, FormatCase{Format::Jpeg, Kind::Grey8},
                      FormatCase{Format::Jpeg, Kind::Rgb24}, FormatCase{Format::Gif, Kind::Grey8},
                      FormatCase{Format::Gif, Kind::Palette8}, FormatCase{Format::Tga, Kind::Grey8},
                      FormatCase{Format::Tga, Kind::Rgb24}, FormatCase{Format::Tga, Kind::Rgba32},
                      FormatCase{Format::Tga, Kind::Grey8, Storage::Rle},
                      FormatCase{Format::Tga, Kind::Rgb24, Storage::Rle}, FormatCase{Format::Pcx, Kind::Palette8},
                      FormatCase{Format::Pcx, Kind::Rgb24}),
    CaseName);

}  // namespace
}  // namespace PresslingTest
