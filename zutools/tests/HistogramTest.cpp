#include "zutools/Histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "zutools/Exception.h"
#include "zutools/FpImage.h"
#include "zutools/StatusCodes.h"

namespace {

// A 7 x 5 one-plane 8-bit image of distinct-ish samples, padding bytes set to
// a value no sample has.
void MakeImage(ClImage& image, ClImage::EDataType type) {
  image.Create(type, 7, 5, 1, 0, 0);
  std::memset(image.Data(), 0xEF, static_cast<size_t>(image.LineBytes()) * 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) image.Data()[y * image.LineBytes() + x] = static_cast<unsigned char>(x * 37 + y * 53);
  }
}

// Straightforward reference: bin of every sample inside the clamped rectangle.
std::vector<int32_t> ReferenceBins(const ClImage& image, int x0, int y0, int x1, int y1) {
  std::vector<int32_t> bins(256, 0);
  const bool isSigned = (image.DataType() & 0x80) != 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (x < x0 || x >= x1 || y < y0 || y >= y1) continue;
      const unsigned char byte = image.Data()[y * image.LineBytes() + x];
      ++bins[isSigned ? static_cast<signed char>(byte) + 128 : byte];
    }
  }
  return bins;
}

struct RectCase {
  ClImage::EDataType type;
  int x0, y0, x1, y1;
};

std::ostream& operator<<(std::ostream& os, const RectCase& c) {
  return os << "type " << static_cast<int>(c.type) << " [" << c.x0 << "," << c.y0 << ")-[" << c.x1 << "," << c.y1
            << ")";
}

class HistogramRect : public testing::TestWithParam<RectCase> {};

TEST_P(HistogramRect, CountsTheClampedRectangle) {
  const RectCase& c = GetParam();
  ClImage image;
  MakeImage(image, c.type);
  ClHistogram h;
  h.m_nBins[0xEF] = 99;  // Create starts from an empty histogram
  h.Create(image, c.x0, c.y0, c.x1, c.y1);
  const std::vector<int32_t> expected = ReferenceBins(image, c.x0, c.y0, c.x1, c.y1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(h.m_nBins[i], expected[i]) << "bin " << i;
  EXPECT_EQ(h.m_nOffset, c.type == ClImage::eInt8 ? 128 : 0);
}

INSTANTIATE_TEST_SUITE_P(UnsignedAndSigned, HistogramRect,
                         testing::Values(RectCase{ClImage::eUInt8, 0, 0, 7, 5}, RectCase{ClImage::eInt8, 0, 0, 7, 5},
                                         RectCase{ClImage::eUInt8, 2, 1, 5, 4}, RectCase{ClImage::eInt8, 2, 1, 5, 4},
                                         RectCase{ClImage::eUInt8, -3, -2, 100, 100},  // clamped on all sides
                                         RectCase{ClImage::eInt8, -3, 4, 1, 9},
                                         RectCase{ClImage::eUInt8, 6, 4, 7, 5},      // the last pixel alone
                                         RectCase{ClImage::eUInt8, 500, 0, 600, 5},  // wholly outside: nothing counted
                                         RectCase{ClImage::eInt8, 0, -10, 7, -5}));

// Areas of thousands of samples (counted in parts), with runs of one value,
// rows padded and rectangles whose width is no multiple of 4.
TEST(ClHistogram, LargeAreasCountEverySampleOnce) {
  ClImage image;
  image.Create(ClImage::eUInt8, 203, 61, 1, 0, 0);
  std::memset(image.Data(), 0xEF, static_cast<size_t>(image.LineBytes()) * 61);
  for (int y = 0; y < 61; ++y) {
    for (int x = 0; x < 203; ++x) {
      image.Data()[y * image.LineBytes() + x] = static_cast<unsigned char>(x % 5 == 0 ? 7 : x * 31 + y * 17);
    }
  }
  const struct { int x0, y0, x1, y1; } rects[] = {{0, 0, 203, 61}, {3, 2, 130, 60}, {1, 0, 66, 61}, {0, 0, 64, 64}};
  for (const auto& r : rects) {
    ClHistogram h;
    h.Create(image, r.x0, r.y0, r.x1, r.y1);
    const std::vector<int32_t> expected = ReferenceBins(image, r.x0, r.y0, r.x1, r.y1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(h.m_nBins[i], expected[i]) << r.x0 << "," << r.y0 << " bin " << i;
  }
}

TEST(ClHistogram, WholeImageCountsEverySampleOnce) {
  ClImage image;
  MakeImage(image, ClImage::eUInt8);
  ClHistogram h;
  h.Create(image);
  int32_t total = 0;
  for (int i = 0; i < 256; ++i) total += h.m_nBins[i];
  EXPECT_EQ(total, 35);
  EXPECT_EQ(h.m_nBins[0xEF], 0);  // padding is not a sample
}

TEST(ClHistogram, SignedBinsAndOffset) {
  const signed char samples[] = {-128, 0, 127, -3};
  ClImage image;
  image.Create(ClImage::eInt8, 4, 1, 1, 0, 0);
  std::memcpy(image.Data(), samples, 4);
  ClHistogram h;
  h.Create(image);
  EXPECT_EQ(h.m_nBins[0], 1);
  EXPECT_EQ(h.m_nBins[128], 1);
  EXPECT_EQ(h.m_nBins[255], 1);
  EXPECT_EQ(h.m_nBins[125], 1);
  EXPECT_EQ(h.m_nOffset, 128);

  image.Fill<signed char>(-3);
  h.Create(image);
  EXPECT_EQ(h.m_nBins[125], 4);
  EXPECT_DOUBLE_EQ(h.Mean(0, 255), -3.0);
}

TEST(ClHistogram, MultiByteSamplesAreCountedByteWise) {
  ClImage image;
  image.Create(ClImage::eUInt16, 2, 2, 1, 0, 0);
  image.Fill<unsigned short>(0x0102);
  ClHistogram h;
  h.Create(image);  // columns 0 and 1 are the two bytes of the first sample
  EXPECT_EQ(h.m_nBins[0x02], 2);
  EXPECT_EQ(h.m_nBins[0x01], 2);
}

struct Refusal {
  int planes;
  int width;
  int height;
  int x0, y0, x1, y1;
  const char* message;
};

class HistogramRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(HistogramRefusal, ThrowsAndLeavesTheHistogramEmpty) {
  const Refusal& c = GetParam();
  ClImage image;
  image.Create(ClImage::eInt8, c.width, c.height, c.planes, 0, 0);
  ClHistogram h;
  h.m_nBins[3] = 1;
  h.m_nOffset = 128;
  try {
    if (c.x0 < 0) {
      h.Create(image);
    } else {
      h.Create(image, c.x0, c.y0, c.x1, c.y1);
    }
    FAIL() << c.message;
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_INTERNAL);
    EXPECT_EQ(std::string(e.what()), std::string("Internal error.\n") + c.message);
    EXPECT_STREQ(e.GetFile(), "Unknown");
    EXPECT_EQ(e.GetLine(), -1);
  }
  EXPECT_EQ(h.m_nBins[3], 0);
  EXPECT_EQ(h.m_nOffset, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistogramRefusal,
    testing::Values(Refusal{3, 4, 4, 0, 0, 4, 4, "Color-image not supported in ClHistogram::Create."},
                    Refusal{0, 4, 4, 0, 0, 4, 4, "Color-image not supported in ClHistogram::Create."},
                    Refusal{1, 4, 4, 2, 0, 2, 4, "invalid Range in ClHistogram::Create."},
                    Refusal{1, 4, 4, 0, 3, 4, 1, "invalid Range in ClHistogram::Create."},
                    Refusal{1, 0, 4, -1, 0, 0, 0, "invalid Range in ClHistogram::Create."},    // width 0
                    Refusal{1, 4, 0, -1, 0, 0, 0, "invalid Range in ClHistogram::Create."}));  // height 0

// Histogram of the given unsigned samples.
ClHistogram FromSamples(const std::vector<unsigned char>& samples) {
  ClImage image;
  image.Create(ClImage::eUInt8, static_cast<int>(samples.size()), 1, 1, 0, 0);
  std::memcpy(image.Data(), samples.data(), samples.size());
  ClHistogram h;
  h.Create(image);
  return h;
}

TEST(ClHistogram, MeanAndDeviationCountEverySampleInTheDivisor) {
  const ClHistogram h = FromSamples({0, 0, 10, 20});
  EXPECT_DOUBLE_EQ(h.Mean(1, 255), 15.0);
  // Mean 15 over bins 1..255, but the divisor is all four samples minus one.
  EXPECT_DOUBLE_EQ(h.StdDev(1, 255), std::sqrt(50.0 / 3.0));
  EXPECT_DOUBLE_EQ(h.Mean(0, 255), 7.5);
  EXPECT_DOUBLE_EQ(h.StdDev(0, 255), std::sqrt((2 * 56.25 + 6.25 + 156.25) / 3.0));
  EXPECT_DOUBLE_EQ(h.Mean(15, 20), 20.0);
  EXPECT_DOUBLE_EQ(h.StdDev(15, 20), 0.0);
}

TEST(ClHistogram, EmptyRangesFallBackToTheMidpoint) {
  const ClHistogram zeros = FromSamples({0, 0, 0});
  EXPECT_DOUBLE_EQ(zeros.Mean(1, 255), 128.0);
  EXPECT_DOUBLE_EQ(zeros.Mean(10, 5), 7.0);  // lo > hi
  EXPECT_DOUBLE_EQ(zeros.Mean(0, 0), 0.0);
  // Terms around the midpoint 128 of empty bins add nothing.
  EXPECT_DOUBLE_EQ(zeros.StdDev(1, 255), 0.0);
  EXPECT_DOUBLE_EQ(zeros.StdDev(10, 5), 0.0);
}

TEST(ClHistogram, DeviationOfNoAndOfOneSample) {
  const ClHistogram empty;
  EXPECT_EQ(empty.StdDev(0, 255), 0.0);
  const ClHistogram one = FromSamples({42});
  EXPECT_DOUBLE_EQ(one.Mean(0, 255), 42.0);
  EXPECT_TRUE(std::isnan(one.StdDev(0, 255)));
}

TEST(ClHistogram, SignedDeviationIsMeasuredInSampleValues) {
  ClImage image;
  image.Create(ClImage::eInt8, 4, 1, 1, 0, 0);
  const signed char samples[] = {-6, -2, 2, 6};
  std::memcpy(image.Data(), samples, 4);
  ClHistogram h;
  h.Create(image);
  EXPECT_DOUBLE_EQ(h.Mean(0, 255), 0.0);
  EXPECT_DOUBLE_EQ(h.StdDev(0, 255), std::sqrt(80.0 / 3.0));
  // Statistics only read.
  EXPECT_EQ(h.m_nBins[122], 1);
  EXPECT_EQ(h.m_nOffset, 128);
}

TEST(ClHistogram, ClearResetsBinsAndOffset) {
  ClImage image;
  image.Create(ClImage::eInt8, 2, 2, 1, 0, 0);
  image.Fill<signed char>(5);
  ClHistogram h;
  h.Create(image);
  h.Clear();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(h.m_nBins[i], 0);
  EXPECT_EQ(h.m_nOffset, 0);
}

}  // namespace
