// ClIpEntropyLocal: every pixel against a window recounted from scratch for
// several window sizes (the detector's 80 x 120 image with window 63
// included), the worked values, the size checks with their codes, texts and
// lines, the output format and the parameter.

#include "imageprocessing/IpEntropyLocal.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imageprocessing/tests/IpTestImages.h"
#include "platform/NumericConvert.h"
#include "zutools/Exception.h"
#include "zutools/ParameterContainer.h"

namespace {

using IpTest::At;

void MakeRandom(ClImage& image, int width, int height, int levels, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, levels - 1);
  image.Create(ClImage::eUInt8, width, height, 1, 19685, 19685);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) At<uint8_t>(image, x, y) = static_cast<uint8_t>(value(random) * 255 / levels);
  }
}

// The entropy of the window around (x, y) counted from its pixels: a full
// window from the table of p log2 p per count, a clipped one with a
// logarithm per bin.
uint8_t ReferencePixel(const ClImage& image, int s, int x, int y) {
  const int w = image.Width();
  const int h = image.Height();
  const int half = (s - 1) / 2;
  const double full = static_cast<double>(s) * s;
  int bins[256] = {};
  int count = 0;
  for (int r = std::max(0, y - half); r <= std::min(h - 1, y + half); ++r) {
    for (int c = std::max(0, x - half); c <= std::min(w - 1, x + half); ++c) {
      ++bins[At<uint8_t>(image, c, r)];
      ++count;
    }
  }
  // Summed in bin order.
  double sum = 0.0;
  for (int b = 0; b < 256; ++b) {
    if (bins[b] == 0) continue;
    if (count == s * s) {
      const double p = bins[b] / full;
      sum += p * std::log(p) / std::log(2.0);
    } else {
      const double p = bins[b] / static_cast<double>(count);
      sum += p * std::log(p);
    }
  }
  const double e = count == s * s ? -sum : -sum / std::log(2.0);
  return Vlm::FromDouble<uint8_t>(e * 0.125 * 255);
}

std::vector<uint8_t> Reference(const ClImage& image, int s) {
  std::vector<uint8_t> out;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) out.push_back(ReferencePixel(image, s, x, y));
  }
  return out;
}

std::vector<uint8_t> RunEntropy(ClImage& in, int s) {
  ClImage out;
  ClIpEntropyLocal entropy;
  entropy.m_nInFilterSize = s;
  EXPECT_EQ(entropy.Execute(&in, &out), 0);
  return IpTest::Samples<uint8_t>(out);
}

TEST(IpEntropyLocal, EqualsAWindowCountedFromScratch) {
  const struct {
    int w, h, s, levels;
  } cases[] = {
      {80, 120, 63, 256}, {80, 120, 63, 12}, {80, 120, 31, 40}, {80, 120, 15, 256}, {41, 29, 3, 5}, {41, 29, 5, 256},
      {41, 29, 29, 7},    {15, 15, 15, 256}, {3, 3, 3, 4},      {20, 3, 3, 256},    {3, 20, 3, 3},  {64, 48, 9, 2},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " window " + std::to_string(c.s) + " levels " +
                 std::to_string(c.levels));
    ClImage image;
    MakeRandom(image, c.w, c.h, c.levels, seed++);
    const std::vector<uint8_t> got = RunEntropy(image, c.s);
    const std::vector<uint8_t> expected = Reference(image, c.s);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], expected[i]) << "pixel " << i % c.w << "," << i / c.w;
    }
  }
}

// Windows as large as the image or nearly, in both directions, and images of
// a few pixels.
TEST(IpEntropyLocal, WindowMovesAndPixelGroupsAgreeWithTheReference) {
  const struct {
    int w, h, s, levels;
  } cases[] = {{31, 31, 31, 256}, {33, 35, 33, 256}, {35, 33, 33, 3}, {34, 32, 29, 200},
               {37, 31, 31, 17},  {6, 5, 5, 256},    {5, 7, 3, 2},    {4, 3, 3, 4}};
  unsigned seed = 101;
  for (const auto& c : cases) {
    if (c.s > c.w || c.s > c.h) continue;
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " window " + std::to_string(c.s) + " levels " +
                 std::to_string(c.levels));
    ClImage image;
    MakeRandom(image, c.w, c.h, c.levels, seed++);
    EXPECT_EQ(RunEntropy(image, c.s), Reference(image, c.s));
  }
}

// A large window (a long running sum per row); a sample of pixels is
// compared.
TEST(IpEntropyLocal, LargeWindow) {
  ClImage image;
  MakeRandom(image, 167, 163, 256, 9);
  ClImage out;
  ClIpEntropyLocal entropy;
  entropy.m_nInFilterSize = 163;
  ASSERT_EQ(entropy.Execute(&image, &out), 0);
  for (int y = 0; y < 163; y += 27) {
    for (int x : {0, 1, 2, 80, 83, 86, 164, 165, 166}) {
      ASSERT_EQ(At<uint8_t>(out, x, y), ReferencePixel(image, 163, x, y)) << x << "," << y;
    }
  }
  for (int x = 0; x < 167; ++x) ASSERT_EQ(At<uint8_t>(out, x, 81), ReferencePixel(image, 163, x, 81)) << x;
}

TEST(IpEntropyLocal, WorkedValues) {
  ClImage uniform;
  uniform.Create(ClImage::eUInt8, 9, 7, 1, 0, 0);
  uniform.Fill<unsigned char>(77);
  for (uint8_t v : RunEntropy(uniform, 5)) ASSERT_EQ(v, 0);

  // Corner with a 2 x 2 clipped window holding two values twice: 1 bit.
  ClImage corner;
  IpTest::Make<uint8_t>(corner, 3, 3, 1, {10, 20, 0, 20, 10, 0, 0, 0, 0});
  EXPECT_EQ(RunEntropy(corner, 3)[0], 31);

  // Nine different values in a full 3 x 3 window: log2 9 bits.
  ClImage nine;
  IpTest::Make<uint8_t>(nine, 3, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(RunEntropy(nine, 3)[4], 101);

  // 225 different values in a full 15 x 15 window: log2 225 bits.
  ClImage many;
  std::vector<uint8_t> values;
  for (int i = 0; i < 225; ++i) values.push_back(static_cast<uint8_t>(i));
  IpTest::Make<uint8_t>(many, 15, 15, 1, values);
  EXPECT_EQ(RunEntropy(many, 15)[7 * 15 + 7], 249);
}

// Entropies exactly on an output step: 0 bits (one grey value) and 8 bits
// (256 values once each, in the 16 x 16 corner windows of window 31), where
// the sum as defined may fall just below or above the step.
TEST(IpEntropyLocal, EntropiesOnAnOutputStepAreDecidedAsDefined) {
  ClImage tiles;
  tiles.Create(ClImage::eUInt8, 48, 40, 1, 0, 0);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 48; ++x) At<uint8_t>(tiles, x, y) = static_cast<uint8_t>((x % 16) + 16 * (y % 16));
  }
  const std::vector<uint8_t> got = RunEntropy(tiles, 31);
  EXPECT_EQ(got, Reference(tiles, 31));
  EXPECT_GE(got[0], 254);
  ClImage flat;
  flat.Create(ClImage::eUInt8, 40, 33, 1, 0, 0);
  flat.Fill<unsigned char>(200);
  for (int s : {3, 31, 33}) {
    for (uint8_t v : RunEntropy(flat, s)) ASSERT_EQ(v, 0) << s;
  }
}

TEST(IpEntropyLocal, OutputFormatAndOutputEqualToInput) {
  ClImage image;
  MakeRandom(image, 12, 10, 256, 3);
  const std::vector<uint8_t> expected = Reference(image, 5);
  ClImage out;
  out.Create(ClImage::eDouble64, 2, 2, 3, 1, 1);
  ClIpEntropyLocal entropy;
  entropy.m_nInFilterSize = 5;
  ASSERT_EQ(entropy.Execute(&image, &out), 0);
  EXPECT_EQ(out.DataType(), ClImage::eUInt8);
  EXPECT_EQ(out.Width(), 12);
  EXPECT_EQ(out.Height(), 10);
  EXPECT_EQ(out.Planes(), 1);
  EXPECT_EQ(out.ResolutionX(), 0);
  EXPECT_EQ(out.ResolutionY(), 0);
  EXPECT_EQ(out.MinValue(), 0.0);
  EXPECT_EQ(out.MaxValue(), 255.0);
  EXPECT_EQ(entropy.m_nHalfSize, 2);
  EXPECT_EQ(entropy.m_EntropyTerms.GetCount(), 26);
  EXPECT_EQ(IpTest::Samples<uint8_t>(out), expected);

  // The window reads rows behind the one being written: the result must
  // not depend on whether the output is the input.
  ASSERT_EQ(entropy.ExecuteInPlace(&image), 0);
  EXPECT_EQ(IpTest::Samples<uint8_t>(image), expected);
}

void ExpectThrow(ClIpEntropyLocal& entropy, bool direct, int code, const char* text, int line) {
  try {
    if (direct) {
      entropy.Process();
    } else {
      entropy.Execute();
    }
    ADD_FAILURE() << "no exception";
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), code);
    EXPECT_NE(std::string(e.GetMessage()).find(text), std::string::npos) << e.GetMessage();
    if (line > 0) {
      EXPECT_STREQ(e.GetFile(), "IpEntropyLocal");
      EXPECT_EQ(e.GetLine(), line);
    }
  }
}

TEST(IpEntropyLocal, ChecksWithTheirCodesTextsAndLines) {
  ClImage image;
  MakeRandom(image, 9, 7, 256, 5);
  ClImage out;
  out.Create(ClImage::eUInt16, 1, 1, 1, 5, 5);
  const struct {
    int s;
    int code;
    const char* text;
    int line;
  } cases[] = {
      {14, -44, "Filter size needs to be odd.", 52},
      {0, -44, "Filter size needs to be odd.", 52},
      {-3, -44, "Filter size needs to be odd.", 52},
      {11, -44, "Filter size is larger than input image's height.", 55},
      {9, -44, "Filter size is larger than input image's height.", 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    ClIpEntropyLocal entropy;
    entropy.m_nInFilterSize = c.s;
    entropy.m_pInImage = &image;
    entropy.m_pOutImage = &out;
    ExpectThrow(entropy, false, c.code, c.text, c.line);
    EXPECT_EQ(out.DataType(), ClImage::eUInt16) << "the output was touched";
  }

  ClImage tall;
  MakeRandom(tall, 5, 9, 256, 6);
  ClIpEntropyLocal entropy;
  entropy.m_nInFilterSize = 7;
  entropy.m_pInImage = &tall;
  entropy.m_pOutImage = &out;
  ExpectThrow(entropy, false, -44, "Filter size is larger than input image's width.", 58);

  // Window 1 covers no row in the first column histograms.
  entropy.m_nInFilterSize = 1;
  ExpectThrow(entropy, false, -101, "invalid Range in ClHistogram::Create.", 0);

  // Both sizes equal to the image's are accepted.
  entropy.m_nInFilterSize = 5;
  ClImage square;
  MakeRandom(square, 5, 5, 256, 7);
  entropy.m_pInImage = &square;
  EXPECT_EQ(entropy.Execute(), 0);

  entropy.m_pOutImage = nullptr;
  ExpectThrow(entropy, false, -701, "No output image assigned", 50);
  entropy.m_pInImage = nullptr;
  ExpectThrow(entropy, false, -701, "Input image not assigned", 0);
  ExpectThrow(entropy, true, -701, "No input image assigned", 48);

  ClImage words;
  words.Create(ClImage::eUInt16, 9, 9, 1, 0, 0);
  entropy.m_pInImage = &words;
  entropy.m_pOutImage = &out;
  ExpectThrow(entropy, false, -33, "uint16", 0);
}

TEST(IpEntropyLocal, Parameters) {
  ClIpEntropyLocal entropy;
  EXPECT_STREQ(entropy.GetName(), "ClIpEntropyLocal");
  EXPECT_EQ(entropy.m_nInFilterSize, 15);
  entropy.m_nInFilterSize = 21;
  ClParameterContainer container;
  entropy.DeclareParameters(&container);
  ASSERT_EQ(container.GetChildCount(), 3);
  EXPECT_STREQ(container.GetChild(2)->GetName(), "nInFilterSize");
  EXPECT_EQ(container.GetChild(2)->GetFlags(), 1);
  char text[16];
  uint32_t size = sizeof text;
  ASSERT_TRUE(container.GetChild(2)->GetDefaultString(text, &size));
  EXPECT_STREQ(text, "21");
  container.FindParameter("nInFilterSize")->SetValueFromString("63");
  EXPECT_EQ(entropy.m_nInFilterSize, 63);
  entropy.ResetParameters();
  EXPECT_EQ(entropy.m_nInFilterSize, 63);
  ClProcessorBase* other = entropy.CreateInstance();
  EXPECT_STREQ(other->GetName(), "ClIpEntropyLocal");
  delete other;
}

}  // namespace
