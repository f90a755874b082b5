// Worked cases of the independent finger reference (derived data and output
// correction), with expected values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "zulivedetection/tests/reference/FingerDataSteps.h"
#include "zulivedetection/tests/reference/FingerReference.h"

namespace {

using FdRef::Plane;
using FdRef::Region;
namespace D = FdRef::Derived;

constexpr int kW = 320;
constexpr int kH = 480;
constexpr uint8_t kDark = 50;
constexpr uint8_t kBright = 200;

// Vertical stripes of period 6 (three columns 50, three 200): the opening is
// 50 and the closing 200 everywhere for width 11, a contrast of 150.
uint8_t Stripe(int x) {
  return (x % 6) < 3 ? kDark : kBright;
}

// Stripes where inside(x, y) holds, flat background 255 elsewhere.
template <class Inside>
Plane StripedShape(Inside inside) {
  Plane p = D::MakePlane(kW, kH, 255);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (inside(x, y)) p.at(x, y) = Stripe(x);
  return p;
}

double Dist(int x, int y, int cx, int cy) {
  return std::hypot(double(x - cx), double(y - cy));
}

TEST(FingerReferenceTest, BaseWidthFromResolution) {
  EXPECT_EQ(D::BaseFilterWidth(19685), 11);
  EXPECT_EQ(D::BaseFilterWidth(0), 1);
  EXPECT_EQ(D::BaseFilterWidth(1804), 1);
  EXPECT_EQ(D::BaseFilterWidth(3610), 3);  // quotient 2, lowest bit set
  EXPECT_EQ(D::BaseFilterWidth(5415), 3);
}

TEST(FingerReferenceTest, BandPassWeightsAtTheCutOffsAndSamplePoints) {
  struct Case {
    int row, column;
    double weight, tolerance;
  };
  const Case cases[] = {
      {0, 0, 0.0, 0.0},           {0, 1, 2.3e-9, 0.05e-9},     {0, 60, 0.99886, 0.5e-5},     {0, 160, 0.25574, 0.5e-5},
      {240, 0, 0.013230, 0.5e-6}, {100, 100, 0.47981, 0.5e-5}, {240, 160, 0.0030704, 0.5e-7}};
  // At the two cut-offs the other factor is 1 / (1 + (144 / 19600)^4), so the
  // weight lies 1.46e-9 below 0.5.
  const double atCutOff = 0.5 / (1.0 + std::pow(144.0 / 19600.0, 4.0));
  EXPECT_NEAR(atCutOff, 0.5, 2e-9);
  for (const auto& rc : {std::pair<int, int>{0, 12}, {12, 0}, {0, 140}, {140, 0}})
    EXPECT_NEAR(D::BandPassWeight(rc.first, rc.second), atCutOff, 1e-15) << rc.first << ", " << rc.second;
  for (const Case& c : cases)
    EXPECT_NEAR(D::BandPassWeight(c.row, c.column), c.weight, c.tolerance) << c.row << ", " << c.column;
  for (int rho = 1; rho < 240; rho += 37)
    for (int k = 0; k <= 160; k += 40) EXPECT_EQ(D::BandPassWeight(rho, k), D::BandPassWeight(480 - rho, k));
}

TEST(FingerReferenceTest, NormalisedUniformWindowIs128) {
  for (uint8_t value : {uint8_t(0), uint8_t(77), uint8_t(255)}) {
    const Plane n = D::Normalize(D::MakePlane(kW, kH, value));
    for (uint8_t v : n.px) ASSERT_EQ(v, 128) << int(value);
  }
  EXPECT_THROW(D::Normalize(D::MakePlane(321, 480)), std::invalid_argument);
  EXPECT_THROW(D::Normalize(D::MakePlane(480, 320)), std::invalid_argument);
}

// Period-8 pattern round(50 cos(pi n / 4)) = 50, 35, 0, -35, -50, -35, 0, 35:
// only its first and third harmonics are non-zero, with the amplitudes
// a1 = (100 + 70 sqrt(2)) / 4 and a3 = (100 - 70 sqrt(2)) / 4 (cosine series over
// 8 samples).
TEST(FingerReferenceTest, NormalisedStripesKeepTheirWeightedHarmonics) {
  const int pattern[8] = {50, 35, 0, -35, -50, -35, 0, 35};
  const double pi = std::acos(-1.0);
  const double a1 = (100.0 + 70.0 * std::sqrt(2.0)) / 4;
  const double a3 = (100.0 - 70.0 * std::sqrt(2.0)) / 4;
  // The closing is the pattern's maximum 178 everywhere, so the inverted
  // background difference is the input plus 77, whose constant the band-pass removes.
  for (bool vertical : {true, false}) {
    Plane in = D::MakePlane(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) in.at(x, y) = static_cast<uint8_t>(128 + pattern[(vertical ? x : y) % 8]);
    // Vertical stripes: columns 40 and 120 of spectrum row 0; horizontal: rows 60 and 180 of column 0.
    const double w1 = vertical ? D::BandPassWeight(0, 40) : D::BandPassWeight(60, 0);
    const double w3 = vertical ? D::BandPassWeight(0, 120) : D::BandPassWeight(180, 0);
    const Plane n = D::Normalize(in);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int i = (vertical ? x : y) % 8;
        const double expected = 128 + w1 * a1 * std::cos(pi * i / 4) + w3 * a3 * std::cos(3 * pi * i / 4);
        if (i == 2 || i == 6) {  // exactly 128 up to the transform's rounding
          ASSERT_GE(n.at(x, y), 127) << x << ", " << y;
          ASSERT_LE(n.at(x, y), 128) << x << ", " << y;
        } else {
          ASSERT_EQ(n.at(x, y), static_cast<int>(expected)) << x << ", " << y << ", " << expected;
        }
      }
  }
}

TEST(FingerReferenceTest, FingerMaskOfFlatWindowsIsEmpty) {
  // No contrast at all, and resolution 0 (width 1: opening = closing = input).
  const Plane blank = D::MakePlane(kW, kH, 180);
  const Plane striped = StripedShape([](int, int) { return true; });
  EXPECT_EQ(D::CountNonZero(D::FingerMask(blank, 11)), 0);
  EXPECT_EQ(D::CountNonZero(D::FingerMask(striped, 1)), 0);

  const FdRef::FingerData d = FdRef::ComputeFingerData(blank);
  EXPECT_EQ(d.fingerPixelCount, 0);
  EXPECT_EQ(D::CountNonZero(d.fingerMask), 0);
  EXPECT_EQ(D::CountNonZero(d.darkMask), 0);
  EXPECT_EQ(D::CountNonZero(d.brightMask), 0);
  // No dark pixel: every block weight is 0, so the last block is the peak.
  EXPECT_EQ(d.roi128.left, kW - 128 - 1);
  EXPECT_EQ(d.roi128.top, kH - 128 - 1);
  EXPECT_EQ(d.roi256.left, kW - 256 - 1);
  EXPECT_EQ(d.roi256.top, kH - 256 - 1);
}

TEST(FingerReferenceTest, FingerMaskCoversTheWholeStripedWindowButTheFrame) {
  const Plane mask = D::FingerMask(StripedShape([](int, int) { return true; }), 11);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool frame = x < 4 || x >= kW - 4 || y < 4 || y >= kH - 4;
      ASSERT_EQ(mask.at(x, y), frame ? 0 : 255) << x << ", " << y;
    }
  EXPECT_EQ(D::CountNonZero(mask), (kW - 8) * (kH - 8));
}

TEST(FingerReferenceTest, FingerMaskFillsTheHoleOfARing) {
  // Ring of radii 40 and 120 around (160, 240): the flat hole (radius 40) is far
  // beyond the filters' reach, so it has no contrast of its own.
  const Plane ring = StripedShape([](int x, int y) {
    const double r = Dist(x, y, 160, 240);
    return r >= 40 && r <= 120;
  });
  const Plane mask = D::FingerMask(ring, 11);
  EXPECT_EQ(mask.at(160, 240), 255);
  EXPECT_EQ(mask.at(160 + 20, 240), 255);
  EXPECT_EQ(mask.at(160 + 80, 240), 255);
  EXPECT_EQ(mask.at(10, 10), 0);
  EXPECT_EQ(mask.at(160 + 140, 240), 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (Dist(x, y, 160, 240) <= 115) {
        ASSERT_EQ(mask.at(x, y), 255) << x << ", " << y;
      }
}

TEST(FingerReferenceTest, FingerMaskKeepsOnlyTheLargerOfTwoBlobs) {
  const Plane blobs =
      StripedShape([](int x, int y) { return Dist(x, y, 160, 140) <= 90 || Dist(x, y, 160, 390) <= 50; });
  const Plane mask = D::FingerMask(blobs, 11);
  EXPECT_EQ(mask.at(160, 140), 255);
  for (int y = 300; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(mask.at(x, y), 0) << x << ", " << y;
}

TEST(FingerReferenceTest, FingerMaskKeepsTheFirstOfTwoEqualBlobs) {
  // The same disc twice, 200 rows apart: equal counts, the lower label (the
  // first region in raster order) wins.
  const Plane blobs =
      StripedShape([](int x, int y) { return Dist(x, y, 160, 130) <= 70 || Dist(x, y, 160, 330) <= 70; });
  const Plane mask = D::FingerMask(blobs, 11);
  EXPECT_EQ(mask.at(160, 130), 255);
  EXPECT_EQ(mask.at(160, 330), 0);
  EXPECT_EQ(D::CountNonZero(mask),
            D::CountNonZero(D::FingerMask(StripedShape([](int x, int y) { return Dist(x, y, 160, 130) <= 70; }), 11)));
}

TEST(FingerReferenceTest, PixelMasksSplitTheStripesInsideTheFinger) {
  // Inside (smoothed mask 255) the stretch maps 50 to 0 and 200 to 255; the
  // width-11 mean of that lies strictly between, so the 50 columns are dark.
  const Plane window = StripedShape([](int, int) { return true; });
  const FdRef::FingerData d = FdRef::ComputeFingerData(window);
  EXPECT_EQ(d.smoothedMasks.count(11), 1u);
  for (int y = 10; y < kH - 10; ++y)
    for (int x = 10; x < kW - 10; ++x) {
      ASSERT_EQ(d.darkMask.at(x, y), window.at(x, y) == kDark ? 255 : 0) << x << ", " << y;
      ASSERT_EQ(d.brightMask.at(x, y), window.at(x, y) == kBright ? 255 : 0) << x << ", " << y;
    }
  // Disjoint, and together exactly the finger mask.
  for (size_t i = 0; i < window.px.size(); ++i) {
    ASSERT_EQ(d.darkMask.px[i] & d.brightMask.px[i], 0);
    ASSERT_EQ(d.darkMask.px[i] | d.brightMask.px[i], d.fingerMask.px[i]);
  }
  EXPECT_EQ(d.fingerPixelCount, (kW - 8) * (kH - 8));
  // The regions are the cuts of the normalised image at their places.
  for (const Region* r : {&d.roi128, &d.roi256})
    for (int y = 0; y < r->image.height; ++y)
      for (int x = 0; x < r->image.width; ++x) ASSERT_EQ(r->image.at(x, y), d.normalized.at(r->left + x, r->top + y));
  EXPECT_EQ(d.roi128.image.width, 128);
  EXPECT_EQ(d.roi256.image.height, 256);
}

TEST(FingerReferenceTest, RegionPlacement) {
  struct Case {
    int block, a, extent, origin;
  };
  const Case cases[] = {{0, 128, 320, 0},    {16, 128, 320, 0},   {17, 128, 320, 4},    {40, 128, 320, 96},
                        {79, 128, 320, 191}, {79, 256, 320, 63},  {48, 128, 320, 128},  {49, 128, 320, 132},
                        {64, 128, 320, 192}, {65, 128, 320, 191}, {119, 128, 480, 351}, {119, 256, 480, 223},
                        {60, 256, 480, 112}};
  for (const Case& c : cases) EXPECT_EQ(D::RoiOrigin(c.block, c.a, c.extent), c.origin) << c.block << ", " << c.a;
  const Plane flat = D::MakePlane(kW, kH, 128);
  EXPECT_THROW(D::Roi(flat, flat, 130), std::invalid_argument);
}

TEST(FingerReferenceTest, RegionFollowsTheDarkPixelsToTheLastPeak) {
  // Blocks alternate 100 and 200 like a chequerboard, so every local entropy
  // window is close to 1 bit: 255 / 8 truncated, 31. Dark pixels fill blocks
  // 20..59 x 30..89, where the weight is 16 * 31 / 16 = 31; the width-31 mean
  // reaches 31 only where its window lies inside them (blocks 35..44 x 45..74),
  // and the last of those in scan order, (44, 74), is the peak.
  Plane normalized = D::MakePlane(kW, kH);
  Plane dark = D::MakePlane(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      normalized.at(x, y) = ((x / 4 + y / 4) % 2) != 0 ? 200 : 100;
      const int bx = x / 4, by = y / 4;
      dark.at(x, y) = bx >= 20 && bx <= 59 && by >= 30 && by <= 89 ? 255 : 0;
    }
  int bx = -1, by = -1;
  D::RoiPeakBlock(normalized, dark, 128, bx, by);
  EXPECT_EQ(bx, 44);
  EXPECT_EQ(by, 74);
  const Region r = D::Roi(normalized, dark, 128);
  EXPECT_EQ(r.left, 4 * 44 - 64);
  EXPECT_EQ(r.top, 4 * 74 - 64);
  EXPECT_EQ(r.image.at(0, 0), normalized.at(r.left, r.top));
  EXPECT_EQ(r.image.at(127, 127), normalized.at(r.left + 127, r.top + 127));
}

TEST(FingerReferenceTest, StatisticsOverTheRegion) {
  // A 128 x 128 region at (10, 20) of 200 x 300 masks: left half 100, right
  // half 200; the masks outside the region are set to catch a wrong offset.
  Region roi;
  roi.left = 10;
  roi.top = 20;
  roi.image = D::MakePlane(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) roi.image.at(x, y) = x < 64 ? 100 : 200;
  Plane dark = D::MakePlane(200, 300, 255);
  Plane none = D::MakePlane(200, 300, 0);
  Plane bright = D::MakePlane(200, 300, 255);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      dark.at(10 + x, 20 + y) = x < 64 ? 255 : 0;
      bright.at(10 + x, 20 + y) = x < 64 ? 0 : 255;
    }
  const std::array<double, 7> split = D::Statistics(roi, dark, bright);
  EXPECT_DOUBLE_EQ(split[0], 100.0 / 255);
  EXPECT_DOUBLE_EQ(split[1], 0.0);
  EXPECT_DOUBLE_EQ(split[2], 200.0 / 255);
  EXPECT_DOUBLE_EQ(split[3], 0.0);
  EXPECT_DOUBLE_EQ(split[4], 150.0 / 255);
  EXPECT_DOUBLE_EQ(split[5], 50.0 / 128);
  EXPECT_DOUBLE_EQ(split[6], 0.5);

  // Dark pixels only: the window values equal the dark ones, the fraction is 1.
  Plane allDark = D::MakePlane(200, 300, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) allDark.at(10 + x, 20 + y) = 255;
  const std::array<double, 7> onlyDark = D::Statistics(roi, allDark, none);
  EXPECT_DOUBLE_EQ(onlyDark[0], 150.0 / 255);
  EXPECT_DOUBLE_EQ(onlyDark[1], 50.0 / 128);
  EXPECT_TRUE(std::isnan(onlyDark[2]));  // 0 / 0, not guarded
  EXPECT_DOUBLE_EQ(onlyDark[4], 150.0 / 255);
  EXPECT_DOUBLE_EQ(onlyDark[5], 50.0 / 128);
  EXPECT_EQ(onlyDark[6], 1.0);
}

TEST(FingerReferenceTest, CorrectionWeighsTheLogarithmOfTheScaledValue) {
  FdRef::FingerData data;
  data.statistics = {0.4, 0.2, 0.8, 0.1, 0.5, 0.25, 0.3};
  // Row 0: ln(x / s0) / s4. Row 1: ln(2x / s1 + x / s6) * (1 / s0 - 3 / s5). Row 2: raw 0.
  const double p[] = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 5, 5, 5, 5, 5, 5, 5};
  const double q[] = {0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, -3, 0, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<double> raw = {3.0, 1.5, 0.0};
  const std::vector<double> c = FdRef::Correct(raw, data, p, q);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_DOUBLE_EQ(c[0], std::log(3.0 / 0.4) / 0.5);
  EXPECT_NEAR(c[1], std::log(2 * 1.5 / 0.2 + 1.5 / 0.3) * (1 / 0.4 - 3 / 0.25), 1e-12);
  EXPECT_EQ(c[2], 0.0);
  const std::vector<double> negativeZero = FdRef::Correct({-0.0}, data, p, q);
  EXPECT_EQ(negativeZero[0], 0.0);
  // A negative weighted sum has no logarithm: NaN is passed on.
  EXPECT_TRUE(std::isnan(FdRef::Correct({-1.0}, data, p, q)[0]));
}

}  // namespace
