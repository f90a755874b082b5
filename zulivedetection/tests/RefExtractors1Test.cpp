// Worked cases of the reference wavelet and of the raw values of the first
// five reference extractors, on small hand-made finger data.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "zulivedetection/tests/reference/FingerReference.h"
#include "zulivedetection/tests/reference/RefCorrectionTables.h"
#include "zulivedetection/tests/reference/RefExtractors1Raw.h"
#include "zulivedetection/tests/reference/RefWavelet.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

using FdRef::FingerData;
using FdRef::Plane;

const double kInf = std::numeric_limits<double>::infinity();

Plane MakePlane(int w, int h, uint8_t v) {
  Plane p;
  p.width = w;
  p.height = h;
  p.px.assign(static_cast<size_t>(w) * h, v);
  return p;
}

// Masks and the normalised image are 136 x 140; the 128 x 128 window lies at
// (5, 7) of them, so every mask is read through the window's corner.
struct Finger {
  static const int kX0 = 5;
  static const int kY0 = 7;
  FingerData data;

  explicit Finger(uint8_t grey = 77) {
    data.normalized = MakePlane(136, 140, 128);
    data.fingerMask = MakePlane(136, 140, 0);
    data.darkMask = MakePlane(136, 140, 0);
    data.brightMask = MakePlane(136, 140, 0);
    data.roi128.left = kX0;
    data.roi128.top = kY0;
    data.roi128.image = MakePlane(128, 128, grey);
  }
  uint8_t& W(int x, int y) { return data.roi128.image.at(x, y); }
  uint8_t& Dark(int x, int y) { return data.darkMask.at(kX0 + x, kY0 + y); }
  uint8_t& Bright(int x, int y) { return data.brightMask.at(kX0 + x, kY0 + y); }
  uint8_t& Mask(int x, int y) { return data.fingerMask.at(kX0 + x, kY0 + y); }
};

void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << "value " << i << " is " << actual[i];
    } else if (std::isinf(expected[i])) {
      EXPECT_EQ(actual[i], expected[i]) << "value " << i;
    } else {
      EXPECT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
    }
  }
}

// ---------------------------------------------------------------- wavelet

double& Px(std::vector<double>& image, int w, int x, int y) {
  return image[static_cast<size_t>(y) * w + x];
}

TEST(RefWavelet, ConstantImageGivesTwiceTheValueInTheBottomLeftQuadrant) {
  const double c = 3.0;
  std::vector<double> image(64, c);
  FdRef::RefWavelet97Forward(image, 8, 8, 1);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const double v = Px(image, 8, x, y);
      if (y >= 4 && x < 4)
        EXPECT_NEAR(v, 1.99999999999602 * c, 1e-13 * c) << x << "," << y;
      else
        EXPECT_LT(std::fabs(v), 1e-11 * c) << x << "," << y;
    }
  FdRef::RefWavelet97Inverse(image, 8, 8, 1);
  for (double v : image) EXPECT_NEAR(v, c, 1e-13);
}

TEST(RefWavelet, LowPassRowsCountFromTheLastImageRow) {
  // Value = image row: logical row r holds 7 - r; the low-pass sample i of a
  // linear line is sqrt 2 times its even sample 2i, so the low-low quadrant
  // holds 2 (7 - 2i) in image row 7 - i.
  std::vector<double> image(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Px(image, 8, x, y) = y;
  FdRef::RefWavelet97Forward(image, 8, 8, 1);
  for (int i = 0; i < 4; ++i)
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(Px(image, 8, x, 7 - i), 2.0 * (7 - 2 * i), 1e-9) << x << "," << i;

  // Two levels of 16 x 16: level 1 leaves 30 - 4i in logical row i, level 2
  // works on that quadrant alone and leaves 2 (30 - 8i) = 60 - 16i in image
  // rows 15 - i, columns 0..3.
  std::vector<double> big(256);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) Px(big, 16, x, y) = y;
  FdRef::RefWavelet97Forward(big, 16, 16, 2);
  for (int i = 0; i < 4; ++i)
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(Px(big, 16, x, 15 - i), 60.0 - 16 * i, 1e-9) << x << "," << i;
}

// The constants hold 15 digits, so a detail is about 1e-12 of the values
// (up to 34 here) instead of 0; a wrong border rule gives details of order 1.
TEST(RefWavelet, LinearImageHasNoDetailAtAnyLevel) {
  const int w = 16, h = 16;
  std::vector<double> image(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Px(image, w, x, y) = 0.75 * x - 1.25 * y + 4.0;
  FdRef::RefWavelet97Forward(image, w, h, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool lowLow2 = y >= 12 && x < 4;
      if (!lowLow2) {
        EXPECT_LT(std::fabs(Px(image, w, x, y)), 1e-10) << x << "," << y;
      }
    }
}

// Away from the ends one lifting step is the published CDF 9/7 analysis
// filter pair (low-pass gain sqrt 2): the impulse responses are its taps.
TEST(RefWavelet, InteriorImpulseResponsesAreThePublishedTaps) {
  const double h0 = 0.852698679009, h1 = 0.377402855613, h2 = -0.110624404418, h3 = -0.023849465020,
               h4 = 0.037828455507;
  const double g0 = 0.788485616406, g1 = -0.418092273222, g2 = -0.040689417609, g3 = 0.064538882629;
  struct Case {
    int at;                    // impulse position in a line of 32
    std::vector<double> low;   // low-pass samples 5..11
    std::vector<double> high;  // high-pass samples 5..11
  };
  const Case cases[] = {
      {16, {0, h4, h2, h0, h2, h4, 0}, {0, g3, g1, g1, g3, 0, 0}},
      {17, {0, 0, h3, h1, h1, h3, 0}, {0, 0, g2, g0, g2, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<double> x(32, 0.0);
    x[c.at] = 1.0;
    FdRef::RefLift97Forward(x);
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(x[5 + i], c.low[i], 1e-9) << c.at << " low " << 5 + i;
      EXPECT_NEAR(x[16 + 5 + i], c.high[i], 1e-9) << c.at << " high " << 5 + i;
    }
  }
}

TEST(RefWavelet, ForwardThenInverseRestoresTheImage) {
  const int w = 32, h = 16;
  std::vector<double> image(w * h);
  uint32_t s = 12345;
  for (double& v : image) {
    s = s * 1103515245u + 12345u;
    v = static_cast<double>((s >> 16) % 1000) / 999.0;
  }
  const std::vector<double> original = image;
  FdRef::RefWavelet97Forward(image, w, h, 3);
  EXPECT_NE(image, original);
  FdRef::RefWavelet97Inverse(image, w, h, 3);
  for (size_t i = 0; i < image.size(); ++i) EXPECT_NEAR(image[i], original[i], 1e-14);
}

TEST(RefWavelet, RejectsSizesTheLevelsDoNotDivide) {
  std::vector<double> a(12 * 8, 1.0);
  EXPECT_THROW(FdRef::RefWavelet97Forward(a, 12, 8, 3), std::invalid_argument);
  std::vector<double> b(4 * 8, 1.0);  // halves of one sample at level 2
  EXPECT_THROW(FdRef::RefWavelet97Forward(b, 4, 8, 2), std::invalid_argument);
  std::vector<double> c(128 * 96, 1.0);
  EXPECT_THROW(FdRef::RefWavelet97Forward(c, 128, 96, 6), std::invalid_argument);
  EXPECT_NO_THROW(FdRef::RefWavelet97Forward(c, 128, 96, 5));
}

TEST(RefDisc, CentredBetweenTheMiddlePixels) {
  const Plane disc = FdRef::RefDiscImage(128);
  EXPECT_EQ(disc.at(0, 0), 0);
  EXPECT_EQ(disc.at(64, 64), 255);
  EXPECT_EQ(disc.at(63, 63), 255);
  EXPECT_EQ(disc.at(0, 63), 255);    // distance 63 from the centre
  EXPECT_EQ(disc.at(127, 64), 255);  // distance 63 on the other side
  EXPECT_EQ(disc.at(127, 127), 0);
  const Plane small = FdRef::RefDiscImage(5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(small.at(4, k), 0);
    EXPECT_EQ(small.at(k, 4), 0);
  }
  EXPECT_EQ(small.at(0, 0), 255);  // i = j = 1: distance sqrt 2 <= 2
}

// ---------------------------------------------------------- basic features

TEST(RefVariousBasicFeatures, HandCountedMasks) {
  Finger f(77);
  // Dark: 10, 20, 30 and one pixel of grey 0 (counted in cD only).
  const uint8_t dark[] = {10, 20, 30, 0};
  for (int i = 0; i < 4; ++i) {
    f.W(10 + i, 10) = dark[i];
    f.Dark(10 + i, 10) = 255;
  }
  // Bright: 255, 255, 100, 100, 100.
  const uint8_t bright[] = {255, 255, 100, 100, 100};
  for (int i = 0; i < 5; ++i) {
    f.W(20 + i, 30) = bright[i];
    f.Bright(20 + i, 30) = 255;
  }
  // Mask pixels outside the window are not read.
  f.data.darkMask.at(0, 0) = 255;
  f.data.brightMask.at(135, 139) = 255;

  const double darkSpread = std::sqrt(200.0 / 16383) / 128;
  const double darkEntropy = std::log(3.0) / std::log(2.0) / 8;
  const double brightSpread = std::sqrt((2 * 93.0 * 93.0 + 3 * 62.0 * 62.0) / 16383) / 128;
  const double brightEntropy = -0.6 * std::log(0.6) / std::log(2.0) / 8;  // bin 255 not summed
  ExpectValues(FdRef::RawVariousBasicFeatures(f.data),
               {20.0 / 255, darkSpread, darkEntropy, 162.0 / 255, brightSpread, brightEntropy, 5.0 / 4, 4.0 / 16384},
               1e-12);
}

TEST(RefVariousBasicFeatures, EmptyAndUniformMasks) {
  Finger f(200);
  // No dark pixel; bright pixels all of grey 200.
  for (int x = 0; x < 128; ++x) f.Bright(x, 40) = 255;
  ExpectValues(FdRef::RawVariousBasicFeatures(f.data), {128.0 / 255, 0, 0, 200.0 / 255, 0, 0, kInf, 0}, 1e-15);

  Finger none(50);
  const std::vector<double> v = FdRef::RawVariousBasicFeatures(none.data);
  EXPECT_TRUE(std::isnan(v[6]));
  EXPECT_DOUBLE_EQ(v[3], 128.0 / 255);

  // Every dark pixel of grey 255: counted in n but not in the entropy sum.
  Finger white(255);
  for (int x = 0; x < 64; ++x) white.Dark(x, 5) = 255;
  const std::vector<double> w = FdRef::RawVariousBasicFeatures(white.data);
  EXPECT_DOUBLE_EQ(w[0], 1.0);
  EXPECT_DOUBLE_EQ(w[2], 0.0);
  EXPECT_DOUBLE_EQ(w[7], 64.0 / 16384);
}

// ------------------------------------------------------------ wavelet noise

// Dark pixels on the left half of the window.
void DarkLeftHalf(Finger& f) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 64; ++x) f.Dark(x, y) = 255;
}

TEST(RefQuarnValues, SmoothWindowsHaveNoNoise) {
  Finger constant(90);
  DarkLeftHalf(constant);
  for (double v : FdRef::RawQuarnValues(constant.data)) EXPECT_LT(v, 1e-12);

  // Linear in row and column: no detail at either level, so nothing is
  // thresholded and the reconstruction is the window itself.
  Finger ramp;
  DarkLeftHalf(ramp);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) ramp.W(x, y) = static_cast<uint8_t>(x + y);
  for (double v : FdRef::RawQuarnValues(ramp.data)) EXPECT_LT(v, 1e-12);
}

TEST(RefQuarnValues, DarkAndOtherPixelsSwapWithTheMask) {
  Finger f;
  uint32_t s = 99;
  for (uint8_t& v : f.data.roi128.image.px) {
    s = s * 1103515245u + 12345u;
    v = static_cast<uint8_t>(60 + (s >> 16) % 120);
  }
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) f.Dark(x, y) = ((x / 3 + y / 5) % 2) ? 255 : 0;
  const std::vector<double> a = FdRef::RawQuarnValues(f.data);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_GT(a[0], 0.01);
  EXPECT_GT(a[1], 0.01);
  EXPECT_GT(a[2], 0.01);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) f.Dark(x, y) = static_cast<uint8_t>(255 - f.Dark(x, y));
  const std::vector<double> b = FdRef::RawQuarnValues(f.data);
  EXPECT_NEAR(b[0], a[0], 1e-15);
  EXPECT_NEAR(b[1], a[2], 1e-15);
  EXPECT_NEAR(b[2], a[1], 1e-15);
}

TEST(RefQuarnValues, NoDarkOrNoOtherDiscPixelLeavesZerosAndBadSidesFail) {
  Finger f;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) f.W(x, y) = static_cast<uint8_t>((x * 7 + y * 13) % 200);
  ExpectValues(FdRef::RawQuarnValues(f.data), {0, 0, 0}, 0);
  // Dark only in the corners, which the disc does not reach.
  f.Dark(0, 0) = 255;
  f.Dark(127, 127) = 255;
  ExpectValues(FdRef::RawQuarnValues(f.data), {0, 0, 0}, 0);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) f.Dark(x, y) = 255;
  ExpectValues(FdRef::RawQuarnValues(f.data), {0, 0, 0}, 0);

  f.data.normalized = MakePlane(130, 140, 128);
  try {
    FdRef::RawQuarnValues(f.data);
    ADD_FAILURE() << "no exception";
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_BAD_POINTER);
  }
}

// ------------------------------------------------------- ridge statistics

TEST(RefRidgeStatistics, ValuesInTheOrderOfWidths11And3And5) {
  // One column of grey 220 at x = 60: the pixels at x = 58 see none of it in
  // 3 x 3, one column in 5 x 5 (220 / 5 = 44) and 11 x 11 (220 / 11 = 20).
  Finger f(0);
  for (int y = 0; y < 128; ++y) f.W(60, y) = 220;
  f.Dark(58, 50) = 255;
  f.Dark(58, 51) = 255;
  const double sd0 = -0.0078125;
  ExpectValues(FdRef::RawRidgeStatistics(f.data), {39.0 / 255, -1.0 / 255, 87.0 / 255, sd0, sd0, sd0}, 1e-15);
}

TEST(RefRidgeStatistics, TwoHalvesAndTheEdgeCases) {
  // Left half 100, right half 200; one dark pixel deep inside each half.
  Finger f;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) f.W(x, y) = x < 64 ? 100 : 200;
  f.Dark(20, 20) = 255;
  f.Dark(100, 20) = 255;
  const double m = 299.0 / 255, s = 99.0 / 128;
  ExpectValues(FdRef::RawRidgeStatistics(f.data), {m, m, m, s, s, s}, 1e-15);

  Finger one;
  one.Dark(30, 30) = 255;
  ExpectValues(FdRef::RawRidgeStatistics(one.data), {0, 0, 0, 0, 0, 0}, 0);

  // Constant windows: (2g - 1) / 255 and a spread of 0, which gives -1/128.
  for (int g : {0, 128, 255}) {
    Finger constant(static_cast<uint8_t>(g));
    for (int x = 0; x < 128; ++x) constant.Dark(x, 9) = 255;
    const double m = (2.0 * g - 1) / 255;
    ExpectValues(FdRef::RawRidgeStatistics(constant.data), {m, m, m, -0.0078125, -0.0078125, -0.0078125}, 1e-15);
  }
}

// ------------------------------------------------ vertical gradient balance

TEST(RefGelatineCheck, HandCountedPairs) {
  Finger f(9);
  const uint8_t col10[] = {50, 40, 70, 0};
  const uint8_t col11[] = {100, 100, 90, 0};
  for (int k = 0; k < 4; ++k) {
    f.W(10, 20 + k) = col10[k];
    f.W(11, 20 + k) = col11[k];
  }
  for (int k = 0; k < 3; ++k) {
    f.Mask(10, 20 + k) = 255;
    f.Mask(11, 20 + k) = 255;
  }
  // Pairs: 50-40 (+100 decreasing), 40-70 (+900 increasing), 100-100 (0),
  // 100-90 (+100 decreasing); the pairs into row 23 have one masked pixel.
  ExpectValues(FdRef::RawGelatineCheck(f.data), {200.0 / 900}, 1e-15);
}

TEST(RefGelatineCheck, MonotoneWindowsAndNoFinger) {
  Finger up, down, none;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      up.W(x, y) = static_cast<uint8_t>(y);
      down.W(x, y) = static_cast<uint8_t>(200 - y);
      up.Mask(x, y) = down.Mask(x, y) = 255;
    }
  ExpectValues(FdRef::RawGelatineCheck(up.data), {0}, 0);
  ExpectValues(FdRef::RawGelatineCheck(down.data), {kInf}, 0);
  EXPECT_TRUE(std::isnan(FdRef::RawGelatineCheck(none.data)[0]));
}

// ------------------------------------------------------------ edge gradient

void FullMask(Finger& f) {
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) f.Mask(x, y) = 255;
}

TEST(RefRidgeEdgeCheck, TwoStepsHandCounted) {
  // Columns 0..39 grey 200, 40..79 grey 100, 80..127 grey 40. Interior mean
  // m = 13680 / 126; only the 200 pixels are brighter. Surviving gradients:
  // 100 in column 40 and 60 in columns 79 and 80 (rows 1..126), each above
  // its 3 x 3 mean: 126 values of 100 and 252 of 60.
  Finger f;
  FullMask(f);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) f.W(x, y) = x < 40 ? 200 : (x < 80 ? 100 : 40);
  const double mu = 220.0 / 3;
  const double sigma = std::sqrt(3200.0) / 3;  // 100 lies 1.41 sigma away, 60 lies 0.71 sigma away
  ExpectValues(FdRef::RawRidgeEdgeCheck(f.data), {mu / 255, sigma / 128, 1.0, 1.0 / 3}, 1e-12);
}

TEST(RefRidgeEdgeCheck, OneStepAndConstantWindow) {
  // One step: only the dark side keeps its gradient, all 126 equal (sigma 0).
  Finger step;
  FullMask(step);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) step.W(x, y) = x < 64 ? 200 : 100;
  ExpectValues(FdRef::RawRidgeEdgeCheck(step.data), {100.0 / 255, 0, 0, 0}, 1e-15);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  Finger flat(90);
  FullMask(flat);
  ExpectValues(FdRef::RawRidgeEdgeCheck(flat.data), {0, 0, nan, nan}, 0);
}

TEST(RefRidgeEdgeCheck, FingerOnlyOnTheBorderIsNoFingerprint) {
  Finger f;
  for (int k = 0; k < 128; ++k) {
    f.Mask(k, 0) = f.Mask(k, 127) = 255;
    f.Mask(0, k) = f.Mask(127, k) = 255;
  }
  try {
    FdRef::RawRidgeEdgeCheck(f.data);
    ADD_FAILURE() << "no exception";
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_BITMAP_NO_FINGER);
  }
  f.Mask(1, 1) = 255;
  EXPECT_NO_THROW(FdRef::RawRidgeEdgeCheck(f.data));
}

}  // namespace

// ------------------------------------------------------------- correction

// Statistics of the worked cases below.
const std::array<double, 7> kStats = {0.4, 0.2, 0.6, 0.15, 0.5, 0.25, 0.7};

TEST(RefExtractors1Corrected, WeightsOfTheModeAreApplied) {
  Finger f(9);
  f.data.statistics = kStats;
  const uint8_t col10[] = {50, 40, 70};
  for (int k = 0; k < 3; ++k) {
    f.W(10, 20 + k) = col10[k];
    f.Mask(10, 20 + k) = 255;
  }
  const double x = 100.0 / 900;
  const double l5 = std::log(0.033 * (x / 0.4) + 0.004 * (x / 0.2) + 0.963 * (x / 0.5));
  const FdRef::ExtractorValues v5 = FdRef::RefGelatineCheck(f.data, 5);
  ExpectValues(v5.raw, {x}, 1e-15);
  ExpectValues(v5.corrected, {0.03 * (l5 / 0.4) + 0.094 * (l5 / 0.6) + 0.876 * (l5 / 0.5)}, 1e-12);
  const double l1 = std::log(0.97 * (x / 0.4) + 0.03 * (x / 0.2));
  ExpectValues(FdRef::RefGelatineCheck(f.data, 1).corrected, {l1 / 0.4}, 1e-12);

  // Edge gradient value 3 (1/3) through its fourth rows; mode 0 as mode 5.
  Finger e;
  e.data.statistics = kStats;
  FullMask(e);
  for (int y = 0; y < 128; ++y)
    for (int x2 = 0; x2 < 128; ++x2) e.W(x2, y) = x2 < 40 ? 200 : (x2 < 80 ? 100 : 40);
  const double r = 1.0 / 3;
  const double l3 = std::log(0.001 * (r / 0.2) + 0.904 * (r / 0.6) + 0.095 * (r / 0.5));
  const double c3 = 0.652 * (l3 / 0.6) + 0.108 * (l3 / 0.5) + 0.24 * (l3 / 0.7);
  EXPECT_NEAR(FdRef::RefRidgeEdgeCheck(e.data, 5).corrected.at(3), c3, 1e-12);
  EXPECT_NEAR(FdRef::RefRidgeEdgeCheck(e.data, 0).corrected.at(3), c3, 1e-12);
}

TEST(RefExtractors1Corrected, CountsMatchTheTablesAndZeroStaysZero) {
  Finger f;
  f.data.statistics = kStats;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      f.W(x, y) = static_cast<uint8_t>(40 + (x * 5 + y * 3) % 150);
      f.Mask(x, y) = 255;
      (((x + y) % 3) ? f.Bright(x, y) : f.Dark(x, y)) = 255;
    }
  using Ref = FdRef::ExtractorValues (*)(const FingerData&, int);
  const Ref refs[] = {FdRef::RefVariousBasicFeatures, FdRef::RefQuarnValues, FdRef::RefRidgeStatistics,
                      FdRef::RefGelatineCheck, FdRef::RefRidgeEdgeCheck};
  for (int i = 0; i < 5; ++i) {
    for (int mode : {1, 5}) {
      const FdRef::ExtractorValues v = refs[i](f.data, mode);
      ASSERT_EQ(static_cast<int>(v.raw.size()), FdRef::ExtractorValueCount(i)) << i;
      ASSERT_EQ(v.corrected.size(), v.raw.size()) << i;
    }
  }
  // A raw 0 (no dark pixel: spread 0) stays 0.
  Finger none;
  none.data.statistics = kStats;
  none.Bright(3, 3) = 255;
  const FdRef::ExtractorValues b = FdRef::RefVariousBasicFeatures(none.data, 5);
  ASSERT_EQ(b.raw[1], 0.0);
  EXPECT_EQ(b.corrected[1], 0.0);
}

// The derived data of a synthetic finger: every value exists, lies in its
// range, and the edge shares are ordered.
TEST(RefExtractors1Corrected, SyntheticFingerThroughTheDerivedData) {
  Plane window = MakePlane(320, 480, 30);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x) {
      const double ex = (x - 160) / 120.0, ey = (y - 250) / 190.0;
      if (ex * ex + ey * ey > 1) continue;
      const double ridge = std::sin(0.7 * x + 0.2 * std::sin(0.05 * y) + 0.3 * y);
      window.at(x, y) = static_cast<uint8_t>(150 + 70 * ridge + ((x * 31 + y * 17) % 11));
    }
  const FingerData data = FdRef::ComputeFingerData(window);
  ASSERT_GT(data.fingerPixelCount, 10000);

  const FdRef::ExtractorValues basic = FdRef::RefVariousBasicFeatures(data, 5);
  for (int i : {0, 3}) EXPECT_TRUE(basic.raw[i] > 0 && basic.raw[i] <= 1) << i;
  EXPECT_TRUE(basic.raw[7] > 0 && basic.raw[7] <= 1);
  for (double v : FdRef::RefQuarnValues(data, 5).raw) EXPECT_TRUE(v > 0 && v < 1) << v;
  const FdRef::ExtractorValues ridge = FdRef::RefRidgeStatistics(data, 5);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ridge.raw[i] >= -1.0 / 255 && ridge.raw[i] <= 509.0 / 255) << i;
  EXPECT_TRUE(FdRef::RefGelatineCheck(data, 5).raw[0] > 0);
  const FdRef::ExtractorValues edge = FdRef::RefRidgeEdgeCheck(data, 5);
  EXPECT_GT(edge.raw[0], 0);
  EXPECT_LE(edge.raw[3], edge.raw[2]);
  for (const FdRef::ExtractorValues* v : {&basic, &ridge, &edge})
    for (double c : v->corrected) EXPECT_FALSE(std::isnan(c));
}
