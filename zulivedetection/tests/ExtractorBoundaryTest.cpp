// Cases at the thresholds, minimum counts and clamps of the feature
// extractors, with the expected outcome worked out by hand from the fixture's
// numbers: a case at each boundary and one on either side of it, except at
// three boundaries that neither a 0/255 mask nor any other input reaches:
// - The erosion's threshold 254 on the 3 x 3 mean of a mask: a mask holds 0
//   and 255 only, so the mean is 255 or at most 227 (8 / 9 of 255, rounded).
//   Every threshold from 228 to 255 gives the same results; the cases pin
//   that range, not 254.
// - The gelatine ratio's step of 0: it adds 0 to the falling or the rising
//   sum alike, so whether 0 counts as a rise never shows in the ratio.
// - The harmonic bins' rounding half up: every multiplier is an even number
//   of tenths, so no multiplier x peak ends in .5; the cases pin that .4
//   rounds down and .6 up, not what .5 does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "zulivedetection/PrAnalyseRidgeSpectrum.h"
#include "zulivedetection/PrCheckHipass.h"
#include "zulivedetection/PrCheckRidgeEdges.h"
#include "zulivedetection/PrFingerMinMaxMean.h"
#include "zulivedetection/PrGelatineCheck.h"
#include "zulivedetection/PrGetOstrelProfileValuesFD.h"
#include "zulivedetection/PrGetQuarnValues.h"
#include "zulivedetection/PrRidgeEdgeCheck.h"
#include "zulivedetection/PrRidgeStatistics.h"
#include "zulivedetection/PrVariousBasicFeatures.h"
#include "zulivedetection/tests/ExtractorChecks.h"
#include "zulivedetection/tests/ExtractorTestWindows.h"
#include "zutools/StatusCodes.h"

using ExtractorChecks::At;
using ExtractorChecks::CodeOf;
using ExtractorChecks::Fill;

namespace {

constexpr int kSize = 128;
constexpr double kSentinel = -7.0;

// A pixel (x, y) with a grey value.
struct StPixel {
  int x;
  int y;
  int grey;
};

// A kSize x kSize image of background with the listed pixels set.
ClImage& Pixels(ClImage& img, int background, std::initializer_list<StPixel> pixels) {
  Fill(img, kSize, kSize, [&](int, int) { return background; });
  for (const StPixel& p : pixels) img.Data()[p.y * img.LineBytes() + p.x] = static_cast<uint8_t>(p.grey);
  return img;
}

// A kSize x kSize mask, 255 at the listed pixels.
ClImage& Mask(ClImage& img, const std::vector<std::pair<int, int>>& pixels) {
  Fill(img, kSize, kSize, [](int, int) { return 0; });
  for (const auto& p : pixels) img.Data()[p.second * img.LineBytes() + p.first] = 255;
  return img;
}

double* DoubleRow(ClImage& img, int y) {
  return reinterpret_cast<double*>(img.Data() + static_cast<ptrdiff_t>(y) * img.LineBytes());
}

void DoubleImage(ClImage& img, double value) {
  img.Create(ClImage::eDouble64, kSize, kSize, 1, 0, 0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) DoubleRow(img, y)[x] = value;
  }
}

// An extractor whose raw and corrected vectors the test sets.
class ClFixedValues : public ClPrLiveDetectionFeatureExtractorBase {
 public:
  ClFixedValues(std::initializer_list<double> raw, int corrected) {
    for (double v : raw) m_aRawValues.Add(v);
    ResetValues(corrected, true);
  }
  ClProcessorBase* CreateInstance() override { return nullptr; }
  const char* GetName() override { return "ClFixedValues"; }
  int Process() override { return 0; }
  void AppendCorrectedValues(ClValues* out, int) override { AppendAll(m_aCorrectedValues, out); }
};

}  // namespace

// The correction maps a raw value of exactly 0 (either sign) to 0 and takes
// the logarithm of every other value as it comes: below 0 it is not a number.
TEST(ExtractorBoundary, CorrectionOfZeroAndItsNeighbours) {
  ClImage window;
  MakeRidgedWindow(window);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  const double s0 = sample.GetStatistic(0);
  const double s4 = sample.GetStatistic(4);
  struct StCase {
    const char* name;
    double raw;
    double corrected;  // with P row e0 and Q row e4: ln(raw / s0) / s4
    bool nan;
  };
  const StCase cases[] = {
      {"JustBelowZero", -1e-300, 0.0, true},
      {"NegativeZero", -0.0, 0.0, false},
      {"Zero", 0.0, 0.0, false},
      {"JustAboveZero", 1e-300, std::log(1e-300 / s0) / s4, false},
      {"One", 1.0, std::log(1.0 / s0) / s4, false},
  };
  double p[7] = {1, 0, 0, 0, 0, 0, 0};
  double q[7] = {0, 0, 0, 0, 1, 0, 0};
  for (const StCase& c : cases) {
    ClFixedValues extractor({c.raw}, 1);
    extractor.m_poInSample = &sample;
    extractor.CorrectValues(p, q);
    const double v = extractor.m_aCorrectedValues.m_pData[0];
    if (c.nan) {
      EXPECT_TRUE(std::isnan(v)) << c.name << ": " << v;
    } else {
      EXPECT_NEAR(v, c.corrected, 1e-12) << c.name;
    }
  }
  // Only the entries present in both vectors are corrected: no raw value
  // leaves the corrected vector as it was; three raw values fill two.
  ClFixedValues none({}, 2);
  none.m_poInSample = &sample;
  none.m_aCorrectedValues.m_pData[0] = kSentinel;
  none.CorrectValues(p, p);
  EXPECT_EQ(none.m_aCorrectedValues.m_pData[0], kSentinel);
  // The raw values are appended from the first one; none is refused.
  TpArrayDynamic<double, 10> out;
  ClFixedValues one({2.5}, 1);
  one.AppendValues(&out);
  ASSERT_EQ(out.GetCount(), 1);
  EXPECT_EQ(out.m_pData[0], 2.5);
  EXPECT_EQ(CodeOf([&] { none.AppendValues(&out); }), ZRC_ERROR_INTERNAL);
  EXPECT_EQ(out.GetCount(), 1);
  ClFixedValues more({0.0, 0.0, 5.0}, 2);
  more.m_poInSample = &sample;
  more.CorrectValues(p, p);
  ASSERT_EQ(more.m_aCorrectedValues.GetCount(), 2);
  EXPECT_EQ(more.m_aCorrectedValues.m_pData[1], 0.0);
}

// Mean and spread count the grey values 1 to 255 under the mask, the entropy
// sums 1 to 254 but divides by every non-zero grey value, the count takes
// every mask byte set.
TEST(ExtractorBoundary, BasicFeaturesGreyValueRanges) {
  struct StCase {
    const char* name;
    std::initializer_list<StPixel> masked;  // the only mask pixels
    double mean, spread, entropy;
    uint32_t count;
  };
  const double ln2 = std::log(2.0);
  const StCase cases[] = {
      // Grey 1 and 3: mean 2, squares 1 + 1 over 16383, two bins of 1/2: 1 bit.
      {"LowestCountedGrey", {{5, 5, 1}, {9, 5, 3}}, 2.0 / 255, std::sqrt(2.0 / 16383) / 128, 0.125, 2},
      // Grey 254 and 255: mean 254.5; 255 counts in n (2) but not in the sum: 1/2 bit.
      {"HighestGreys", {{5, 5, 254}, {9, 5, 255}}, 254.5 / 255, std::sqrt(0.5 / 16383) / 128, 0.0625, 2},
      // Grey 0 under the mask: outside the mean (7 alone), inside the count.
      {"ZeroUnderTheMask", {{5, 5, 0}, {9, 5, 7}}, 7.0 / 255, 0.0, 0.0, 2},
      // Nothing counted: the histogram's mean of an empty range is 128.
      {"OnlyZeroUnderTheMask", {{5, 5, 0}}, 128.0 / 255, 0.0, 0.0, 1},
      // Grey 2, 2 and 255: mean 259/3, n = 3, one bin of 2/3 summed.
      {"ThreeValues",
       {{5, 5, 2}, {9, 5, 2}, {20, 7, 255}},
       (259.0 / 3) / 255,
       std::sqrt((2 * std::pow(2 - 259.0 / 3, 2) + std::pow(255 - 259.0 / 3, 2)) / 16383) / 128,
       (-(2.0 / 3) * std::log(2.0 / 3) / ln2) / 8,
       3},
  };
  for (const StCase& c : cases) {
    ClImage window, mask;
    Pixels(window, 90, c.masked);
    std::vector<std::pair<int, int>> at;
    for (const StPixel& p : c.masked) at.emplace_back(p.x, p.y);
    Mask(mask, at);
    const auto s = ClPrVariousBasicFeatures::Measure(window, mask, 0, 0);
    EXPECT_NEAR(s.mean, c.mean, 1e-12) << c.name;
    EXPECT_NEAR(s.spread, c.spread, 1e-12) << c.name;
    EXPECT_NEAR(s.entropy, c.entropy, 1e-12) << c.name;
    EXPECT_EQ(s.count, c.count) << c.name;
  }
}

// Soft thresholding of a two-level transform of 128 x 128: the level-1
// details (rows 0..63 left of column 64, every row from column 64) with
// T1 = sqrt(2 ln 2) sigma, the level-2 details (rows 64..95 left of column 32,
// rows 64..127 at columns 32..63) with T2 = sqrt(2 ln 4) sigma, the low-pass
// corner (rows 96..127, columns 0..31) untouched.
TEST(ExtractorBoundary, WaveletBandsAndTheirThresholds) {
  enum EBand { eLevel1, eLevel2, eLowPass };
  auto bandOf = [](int x, int y) {
    if (x >= 64 || y < 64) return eLevel1;
    if (x < 32 && y >= 96) return eLowPass;
    return eLevel2;
  };
  // A checkerboard of +1 / -1; probes of 1.5 on level 1 and of 2 elsewhere
  // (sign of the checkerboard), on both sides of every band border.
  struct StProbe {
    int x, y;
    EBand band;
  };
  const StProbe probes[] = {
      {0, 0, eLevel1},     {127, 0, eLevel1},  {0, 63, eLevel1},   {63, 63, eLevel1}, {64, 100, eLevel1},
      {64, 127, eLevel1},  {0, 64, eLevel2},   {63, 64, eLevel2},  {0, 95, eLevel2},  {32, 80, eLevel2},
      {32, 100, eLevel2},  {32, 127, eLevel2}, {63, 127, eLevel2}, {0, 96, eLowPass}, {31, 96, eLowPass},
      {31, 127, eLowPass}, {0, 127, eLowPass},
  };
  auto sign = [](int x, int y) { return (x + y) % 2 == 0 ? 1.0 : -1.0; };
  ClImage f;
  DoubleImage(f, 0.0);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) DoubleRow(f, y)[x] = sign(x, y);
  }
  int level1Probes = 0;
  for (const StProbe& p : probes) {
    ASSERT_EQ(bandOf(p.x, p.y), p.band) << p.x << "," << p.y;
    DoubleRow(f, p.y)[p.x] = sign(p.x, p.y) * (p.band == eLevel1 ? 1.5 : 2.0);
    level1Probes += p.band == eLevel1;
  }
  // Level 1: 12288 samples, three probes of each sign: sum 0, squares
  // 12288 + 6 x (2.25 - 1).
  ASSERT_EQ(level1Probes, 6);
  const double sigma = std::sqrt((12288 + 6 * 1.25) / 12288);
  const double t1 = std::sqrt(2 * std::log(2.0)) * sigma;  // 1.178: removes 1, leaves 0.32 of 1.5
  const double t2 = std::sqrt(2 * std::log(4.0)) * sigma;  // 1.666: removes 1, leaves 0.33 of 2
  ClImage shrunk;
  shrunk.Copy(f);
  ClPrGetQuarnValues::ShrinkDetails(shrunk);
  int wrong = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double v = DoubleRow(f, y)[x];
      const double s = sign(x, y);
      double expected = v;
      if (bandOf(x, y) == eLevel1) expected = std::fabs(v) < t1 ? 0.0 : s * (std::fabs(v) - t1);
      if (bandOf(x, y) == eLevel2) expected = std::fabs(v) < t2 ? 0.0 : s * (std::fabs(v) - t2);
      const double got = DoubleRow(shrunk, y)[x];
      if (std::fabs(got - expected) > 1e-12 && wrong++ < 10) {
        ADD_FAILURE() << "sample " << x << "," << y << " of " << v << ": " << got << " instead of " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The noise spreads are written only when the disc holds at least one dark
// and at least one other pixel.
TEST(ExtractorBoundary, WaveletNoiseNeedsOneDarkAndOneOtherDiscPixel) {
  ClImage window;
  Fill(window, kSize, kSize, [](int x, int y) { return (x * 7 + y * 3) % 200; });
  ClImage disc;
  Mask(disc, {{60, 60}, {61, 60}, {62, 60}});
  struct StCase {
    const char* name;
    std::vector<std::pair<int, int>> dark;
    bool written;
  };
  const StCase cases[] = {
      {"NoDarkDiscPixel", {{10, 10}}, false},  // dark only outside the disc
      {"OneDark", {{60, 60}}, true},
      {"TwoDark", {{60, 60}, {61, 60}}, true},  // one other pixel left
      {"AllDark", {{60, 60}, {61, 60}, {62, 60}}, false},
  };
  for (const StCase& c : cases) {
    ClImage dark;
    Mask(dark, c.dark);
    double values[3] = {kSentinel, kSentinel, kSentinel};
    EXPECT_EQ(ClPrGetQuarnValues::NoiseSpreads(window, dark, 0, 0, disc, values), c.written) << c.name;
    for (double v : values) {
      if (c.written) {
        EXPECT_TRUE(v >= 0.0) << c.name << ": " << v;
      } else {
        EXPECT_EQ(v, kSentinel) << c.name;
      }
    }
    // A single pixel has no spread.
    if (c.written && c.dark.size() == 1) {
      EXPECT_EQ(values[1], 0.0) << c.name;
    }
    if (c.written && c.dark.size() == 2) {
      EXPECT_EQ(values[2], 0.0) << c.name;
    }
  }
}

// The dark-pixel statistics need two dark pixels; a flat window of 100 gives
// (2 x 100 - 1) / 255 and (2 x 0 - 1) / 128.
TEST(ExtractorBoundary, RidgeStatisticsNeedTwoDarkPixels) {
  ClImage window;
  Pixels(window, 100, {});
  const std::vector<std::pair<int, int>> dark = {{10, 10}, {50, 70}, {90, 20}};
  for (size_t n = 0; n <= dark.size(); ++n) {
    ClImage mask;
    Mask(mask, std::vector<std::pair<int, int>>(dark.begin(), dark.begin() + n));
    ClPrRidgeStatistics extractor;
    double values[6] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    EXPECT_EQ(extractor.Measure(window, mask, 0, 0, values), n >= 2) << n;
    for (int i = 0; i < 6; ++i) {
      const double expected = n < 2 ? kSentinel : i < 3 ? 199.0 / 255 : -1.0 / 128;
      EXPECT_NEAR(values[i], expected, 1e-15) << n << " dark pixels, value " << i;
    }
  }
}

// Widths 11, 3 and 5 decide which pixels a smoothed value sees: a bright spot
// at Chebyshev distance d from a dark pixel reaches the mean of width w when
// d <= w / 2. The other dark pixel lies far from the spot (smoothed 0).
TEST(ExtractorBoundary, RidgeStatisticsFilterReach) {
  struct StCase {
    int distance;
    bool in11, in3, in5;
  };
  const StCase cases[] = {
      {1, true, true, true},   {2, true, false, true},   {3, true, false, false},
      {5, true, false, false}, {6, false, false, false},
  };
  for (const StCase& c : cases) {
    ClImage window, mask;
    Pixels(window, 0, {{64, 64, 255}});
    Mask(mask, {{64 + c.distance, 64}, {10, 120}});
    ClPrRidgeStatistics extractor;
    double values[6];
    ASSERT_TRUE(extractor.Measure(window, mask, 0, 0, values));
    // A mean of 0 over both pixels gives -1/255; any reach gives more.
    const bool reached[3] = {c.in11, c.in3, c.in5};
    for (int i = 0; i < 3; ++i) {
      if (reached[i]) {
        EXPECT_GT(values[i], 0.0) << "distance " << c.distance << ", value " << i;
      } else {
        EXPECT_EQ(values[i], -1.0 / 255) << "distance " << c.distance << ", value " << i;
      }
    }
  }
}

// Vertical steps: d = upper - lower > 0 falls, d < 0 rises (d = 0 adds 0
// to either sum); pairs need both pixels in the mask; the last pair is rows
// 126 and 127.
TEST(ExtractorBoundary, GelatineStepSigns) {
  struct StCase {
    const char* name;
    std::initializer_list<StPixel> grey;  // on a background of 50
    std::vector<std::pair<int, int>> mask;
    double ratio;
  };
  const StCase cases[] = {
      // Falls by 1 (1) against a rise by 2 (4).
      {"FallOfOne", {{5, 10, 51}, {7, 11, 52}}, {{5, 10}, {5, 11}, {7, 10}, {7, 11}}, 0.25},
      // Rises by 1 (1) against a fall by 2 (4).
      {"RiseOfOne", {{5, 11, 51}, {7, 10, 52}}, {{5, 10}, {5, 11}, {7, 10}, {7, 11}}, 4.0},
      // The last pair falls by 5 (25) against a rise by 1 in rows 0 and 1.
      {"LastRowPair", {{5, 126, 55}, {7, 1, 51}}, {{5, 126}, {5, 127}, {7, 0}, {7, 1}}, 25.0},
      // Row 11 (40) is outside the mask: only the rise of 1 at column 7 counts.
      {"HalfMaskedPair", {{5, 11, 40}, {7, 1, 51}}, {{5, 10}, {7, 0}, {7, 1}}, 0.0},
  };
  for (const StCase& c : cases) {
    ClImage window, mask;
    Pixels(window, 50, c.grey);
    Mask(mask, c.mask);
    EXPECT_DOUBLE_EQ(ClPrGelatineCheck::VerticalStepRatio(window, mask, 0, 0), c.ratio) << c.name;
  }
}

// Edge gradients: the mean m of the interior finger pixels; the mean
// gradient g of the pixels with W > m (strict); a gradient survives where
// G >= g and W <= m.
TEST(ExtractorBoundary, EdgeGradientSuppression) {
  // A flat 100 with m = 100 (one finger pixel at (10, 10)). A bright pair
  // (60, 60), (61, 60) of 200: the only pixels above m, gradients 100, so
  // g = 100. Its six neighbours of 100 have gradients of exactly 100 and
  // survive; the four neighbours of the dark pixel (30, 30) of 90 have 10 and
  // do not. A W >= m rule would put the flat pixels into g (about 0.05).
  struct StCase {
    const char* name;
    std::initializer_list<StPixel> grey;
    std::vector<std::pair<int, int>> survivors;  // gradient 100 unless listed in small
    std::vector<std::pair<int, int>> small;      // gradient 10
  };
  const std::vector<std::pair<int, int>> bright = {{59, 60}, {62, 60}, {60, 59}, {61, 59}, {60, 61}, {61, 61}};
  const std::vector<std::pair<int, int>> dark = {{29, 30}, {31, 30}, {30, 29}, {30, 31}};
  const StCase cases[] = {
      {"BrightPairSetsTheThreshold", {{60, 60, 200}, {61, 60, 200}, {30, 30, 90}}, bright, {}},
      // Without a pixel above m the gradient test zeroes nothing.
      {"NoPixelAboveTheMean", {{30, 30, 90}}, {}, dark},
  };
  for (const StCase& c : cases) {
    ClImage window, mask, g;
    Pixels(window, 100, c.grey);
    Mask(mask, {{10, 10}});
    ClPrRidgeEdgeCheck::StrongGradients(window, mask, 0, 0, g);
    int nonZero = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) nonZero += DoubleRow(g, y)[x] != 0.0;
    }
    EXPECT_EQ(nonZero, static_cast<int>(c.survivors.size() + c.small.size())) << c.name;
    for (const auto& p : c.survivors) EXPECT_EQ(DoubleRow(g, p.second)[p.first], 100.0) << c.name;
    for (const auto& p : c.small) EXPECT_EQ(DoubleRow(g, p.second)[p.first], 10.0) << c.name;
  }
  // One interior finger pixel is enough; a mask on the border alone is not.
  ClImage window, mask, g;
  Pixels(window, 100, {});
  EXPECT_EQ(CodeOf([&] { ClPrRidgeEdgeCheck::StrongGradients(window, Mask(mask, {{1, 1}}), 0, 0, g); }), 0);
  EXPECT_EQ(CodeOf([&] {
              ClPrRidgeEdgeCheck::StrongGradients(window, Mask(mask, {{0, 5}, {127, 5}, {5, 0}, {5, 127}}), 0, 0, g);
            }),
            ZRC_ERROR_BITMAP_NO_FINGER);
}

// Selection G > X > 0 (X the 3 x 3 mean, 0 outside), then the shares of the
// selected gradients beyond 0.5 and beyond 1 spread (both strict).
TEST(ExtractorBoundary, EdgeGradientSelectionAndShares) {
  struct StCase {
    const char* name;
    std::vector<StPixel> spikes;  // isolated gradients (grey = value, 0 for 0.1)
    bool block;                   // a 3 x 3 block of 9 at (20..22, 20..22)
    double values[4];
  };
  const double nan = std::nan("");
  std::vector<StPixel> halfAndTwo;  // 8 at 0.5 spread, 2 at 2 spreads: mu 20, sigma 2
  for (int i = 0; i < 4; ++i) {
    halfAndTwo.push_back({10 + 6 * i, 60, 19});
    halfAndTwo.push_back({10 + 6 * i, 70, 21});
  }
  halfAndTwo.push_back({10, 90, 16});
  halfAndTwo.push_back({20, 90, 24});
  const StCase cases[] = {
      {"NothingSelected", {}, false, {0.0, 0.0, nan, nan}},
      {"OneSpike", {{40, 40, 30}}, false, {30.0 / 255, 0.0, 0.0, 0.0}},
      // The block's centre equals its mean (9) and is not selected; its
      // eight edge pixels (mean 6 or 4) and the spike of 18 are: mu 90 / 9,
      // sigma sqrt(8); only the spike lies beyond half a spread.
      {"CentreEqualToItsMean", {{60, 60, 18}}, true, {10.0 / 255, std::sqrt(972.0 / 9 - 100) / 128, 1.0 / 9, 1.0 / 9}},
      {"HalfASpreadDoesNotCount", halfAndTwo, false, {20.0 / 255, 2.0 / 128, 0.2, 0.2}},
      // Three gradients of 0.1: their variance rounds to -1.7e-18, the
      // spread is 0 and no gradient lies beyond it.
      {"EqualGradients", {{10, 10, 0}, {20, 10, 0}, {30, 10, 0}}, false, {0.1 / 255, 0.0, 0.0, 0.0}},
      // 18 and 22 twice: every deviation exactly one spread.
      {"OneSpreadDoesNotCount",
       {{10, 10, 18}, {20, 10, 22}, {30, 10, 18}, {40, 10, 22}},
       false,
       {20.0 / 255, 2.0 / 128, 1.0, 0.0}},
  };
  for (const StCase& c : cases) {
    ClImage g;
    DoubleImage(g, 0.0);
    for (const StPixel& p : c.spikes) DoubleRow(g, p.y)[p.x] = p.grey == 0 ? 0.1 : p.grey;
    for (int y = 20; y <= 22 && c.block; ++y) {
      for (int x = 20; x <= 22; ++x) DoubleRow(g, y)[x] = 9.0;
    }
    double values[4];
    ClPrRidgeEdgeCheck::Values(g, values);
    for (int i = 0; i < 4; ++i) {
      if (std::isnan(c.values[i])) {
        EXPECT_TRUE(std::isnan(values[i])) << c.name << ", value " << i;
      } else {
        EXPECT_NEAR(values[i], c.values[i], 1e-14) << c.name << ", value " << i;
      }
    }
  }
}

// Cell extremes: strict comparisons, so the first extreme in row-major order
// wins a tie; pixels with flag 0 do not count.
TEST(ExtractorBoundary, EnvelopeCellExtremeTies) {
  ClImage grey, flags;
  Pixels(grey, 100, {{2, 1, 200}, {5, 3, 200}, {1, 2, 10}, {6, 6, 10}, {7, 7, 255}, {7, 0, 0}});
  Fill(flags, kSize, kSize, [](int x, int y) { return (x == 7 && (y == 7 || y == 0)) ? 0 : 1; });
  const auto cells = ClPrGetOstrelProfileValuesFD::CellExtremes(grey, flags, 8);
  ASSERT_EQ(cells.size(), 256u);
  EXPECT_EQ(cells[0].max.x, 2);
  EXPECT_EQ(cells[0].max.y, 1);
  EXPECT_EQ(cells[0].max.value, 200);
  EXPECT_EQ(cells[0].min.x, 1);
  EXPECT_EQ(cells[0].min.y, 2);
  EXPECT_EQ(cells[0].min.value, 10);
  // A flat cell: its first pixel is both extremes.
  EXPECT_EQ(cells[1].max.x, 8);
  EXPECT_EQ(cells[1].min.x, 8);
  EXPECT_EQ(cells[1].min.y, 0);
}

// Surfaces: every 2 x 2 block of cells whose four cells hold a finger pixel,
// blocks 0..14 of 16 per axis. Cells with extremes of 255 (darkest) or 0
// (brightest) hold finger pixels like any other.
TEST(ExtractorBoundary, EnvelopeBlocksAndExtremeValues) {
  struct StCase {
    const char* name;
    int grey;
    int cellSide;
    int valid;  // pixels covered by both surfaces
  };
  const StCase cases[] = {
      // Extremes at the cells' top-left corners: blocks cover rows and
      // columns 0 .. 16 x 8 - 9.
      {"AllBlocks", 100, 8, 120 * 120},       {"DarkestIs255", 255, 8, 120 * 120}, {"BrightestIs0", 0, 8, 120 * 120},
      {"TwoCellsOneBlock", 100, 64, 64 * 64}, {"OneCellNoBlock", 100, 128, 0},
  };
  for (const StCase& c : cases) {
    ClImage grey, flags, lower, upper;
    Pixels(grey, c.grey, {});
    Fill(flags, kSize, kSize, [](int, int) { return 1; });
    const auto cells = ClPrGetOstrelProfileValuesFD::CellExtremes(grey, flags, c.cellSide);
    ClPrGetOstrelProfileValuesFD::BuildSurfaces(cells, kSize / c.cellSide, flags, lower, upper);
    int valid = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) valid += At(flags, x, y) == 7;
    }
    EXPECT_EQ(valid, c.valid) << c.name;
  }
}

// Triangle fill: from the left boundary up to but not including the right
// one, the bottom row not drawn, a flat top drawn.
TEST(ExtractorBoundary, EnvelopeTriangleSpans) {
  using StVertex = ClPrGetOstrelProfileValuesFD::StVertex;
  struct StCase {
    const char* name;
    StVertex a, b, c;
    std::vector<int> first;  // first column drawn per row from the top row (-1: none)
    std::vector<int> last;   // last column drawn
  };
  const StCase cases[] = {
      // Flat top (0,0)-(8,0), apex (8,8): row y covers y..7, row 7 one pixel.
      {"FlatTop", {0, 0, 0}, {8, 0, 80}, {8, 8, 160}, {0, 1, 2, 3, 4, 5, 6, 7, -1}, {7, 7, 7, 7, 7, 7, 7, 7, -1}},
      // Flat bottom (0,8)-(4,8) under the apex (4,0): row 0 is empty.
      {"FlatBottom", {4, 0, 0}, {4, 8, 0}, {0, 8, 0}, {-1, 3, 3, 2, 2, 1, 1, 0, -1}, {-1, 3, 3, 3, 3, 3, 3, 3, -1}},
  };
  for (const StCase& c : cases) {
    std::vector<uint8_t> target(16 * 16, 0);
    std::vector<uint8_t> flags(16 * 16, 0);
    ClPrGetOstrelProfileValuesFD::FillTriangle(target.data(), flags.data(), 16, c.a, c.b, c.c, 2);
    for (int y = 0; y < static_cast<int>(c.first.size()); ++y) {
      int first = -1;
      int last = -1;
      for (int x = 0; x < 16; ++x) {
        if (flags[y * 16 + x] == 0) continue;
        if (first < 0) first = x;
        last = x;
      }
      EXPECT_EQ(first, c.first[y]) << c.name << ", row " << y;
      EXPECT_EQ(last, c.last[y]) << c.name << ", row " << y;
    }
  }
}

// The cell size's integer part must be 1 to 128.
TEST(ExtractorBoundary, EnvelopeCellSizeRange) {
  ClImage window;
  Fill(window, 320, 480, [](int x, int y) { return (x * 5 + y * 3) % 256; });
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  const struct {
    double size;
    int code;
  } cases[] = {{0.99, ZRC_ERROR_INVALID_PARAMETER}, {1.0, 0}, {1.99, 0}, {128.0, 0}, {128.99, 0},
               {129.0, ZRC_ERROR_INVALID_PARAMETER}};
  for (const auto& c : cases) {
    ClPrGetOstrelProfileValuesFD extractor;
    extractor.m_poInSample = &sample;
    extractor.m_dCellSize = c.size;
    EXPECT_EQ(CodeOf([&] { extractor.Process(); }), c.code) << c.size;
  }
}

// Spectrum elements: radius below 128 (255 - row for the lower half, so row
// 128 reaches 127), sector from the angle with row - 256, theta 0 in sector 0.
TEST(ExtractorBoundary, SpectrumElementBounds) {
  struct StCase {
    int row, column;
    bool inside;
    int sector, bin;
  };
  const StCase cases[] = {
      {0, 128, false, 0, 0},     // r2 = 16384
      {0, 127, true, 0, 63},     // r2 = 16129
      {127, 1, true, 7, 63},     // r2 = 16130, angle 89.5 degrees
      {128, 0, true, 8, 63},     // dy 127, vy -128
      {128, 1, true, 8, 63},     // vy -128: 90.45 degrees (+128 would give sector 7)
      {0, 5, true, 0, 2},        // theta exactly 0
      {255, 0, true, 8, 0},      // dy 0, vy -1
      {255, 127, true, 15, 63},  // vy -1: just below 180 degrees
      {129, 0, true, 8, 63},     // dy 126: radius 126, bin 63
      {130, 0, true, 8, 62},     // dy 125: radius 125, bin 62
  };
  for (const StCase& c : cases) {
    int sector = -1;
    int bin = -1;
    ASSERT_EQ(ClPrAnalyseRidgeSpectrum::Locate(c.row, c.column, sector, bin), c.inside) << c.row << "," << c.column;
    if (!c.inside) continue;
    EXPECT_EQ(sector, c.sector) << c.row << "," << c.column;
    EXPECT_EQ(bin, c.bin) << c.row << "," << c.column;
  }
}

// The profile is smoothed over bins 1 to 62 from the unsmoothed means; bins
// 0 and 63 keep their means. Values that a three-bin mean changes at both
// ends: 12 at bin 0; 3, 12, 3 at bins 61, 62, 63; 0 elsewhere.
TEST(ExtractorBoundary, SpectrumSmoothingRange) {
  ClImage spectrum;
  spectrum.Create(ClImage::eDouble64, 129, 256, 2, 0, 0);
  spectrum.Fill(0.0);
  // Every element of radius bin k of sector 0 (all within rows 0..24) gets
  // magnitude f(k); so do the other elements of those rows.
  auto f = [](int k) { return k == 0 ? 12.0 : k == 62 ? 12.0 : k == 61 || k == 63 ? 3.0 : 0.0; };
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 129; ++column) {
      const int r2 = row * row + column * column;
      if (r2 >= 16384) continue;
      const int bin = static_cast<int>(std::sqrt(static_cast<double>(r2)) * 0.5);
      reinterpret_cast<double*>(spectrum.Data())[row * spectrum.LineSamples() + 2 * column] = f(bin);
    }
  }
  ClPrAnalyseRidgeSpectrum::ClProfile profile;
  ClPrAnalyseRidgeSpectrum::Profile(spectrum, profile);
  // Sector 1 holds nothing in bin 0, so a smoothing that reached bin 63 would
  // give (12 + 3 + 0) / 3 = 5 there; one that stopped at 61 would leave 12 at
  // bin 62; one that started at bin 0 or 2 would change bin 0 or leave 0 at 1.
  const struct {
    int bin;
    double value;
  } expected[] = {
      {0, 12.0},                        // kept
      {1, 4.0},                         // (12 + 0 + 0) / 3
      {2, 0.0},  {59, 0.0}, {60, 1.0},  // (0 + 0 + 3) / 3
      {61, 5.0},                        // (0 + 3 + 12) / 3
      {62, 6.0},                        // (3 + 12 + 3) / 3
      {63, 3.0},                        // kept
  };
  for (const auto& e : expected) EXPECT_EQ(profile[0][e.bin], e.value) << "bin " << e.bin;
}

// Peaks: the first maximum of bins 7 to 19; sectors by falling peak value,
// ties in sector order; the three strongest sectors add their ratios.
TEST(ExtractorBoundary, SpectrumPeakRangeAndOrder) {
  struct StCase {
    const char* name;
    std::vector<std::pair<int, double>> bumps;  // bin and value on a profile of 1
    int peak;
  };
  const StCase cases[] = {
      {"MaximumBelowTheRange", {{6, 9.0}, {7, 5.0}}, 7},   {"MaximumAtTheFirstBin", {{7, 5.0}, {8, 4.0}}, 7},
      {"MaximumAtTheLastBin", {{19, 5.0}, {18, 4.0}}, 19}, {"MaximumAboveTheRange", {{20, 9.0}, {19, 5.0}}, 19},
      {"TieKeepsTheLowerBin", {{10, 5.0}, {12, 5.0}}, 10},
  };
  for (const StCase& c : cases) {
    ClPrAnalyseRidgeSpectrum::ClProfile profile;
    for (auto& sector : profile) {
      for (double& v : sector) v = 1.0;
    }
    for (const auto& b : c.bumps) profile[4][b.first] = b.second;
    int peak[16];
    int order[16];
    ClPrAnalyseRidgeSpectrum::FindPeaks(profile, peak, order);
    EXPECT_EQ(peak[4], c.peak) << c.name;
  }
  // Sectors 3 and 9 share the strongest peak, 5 follows: order 3, 9, 5, then
  // the flat sectors in their order.
  ClPrAnalyseRidgeSpectrum::ClProfile profile;
  for (auto& sector : profile) {
    for (double& v : sector) v = 1.0;
  }
  profile[9][10] = 4.0;
  profile[3][12] = 4.0;
  profile[5][15] = 2.0;
  profile[12][11] = 1.5;
  int peak[16];
  int order[16];
  ClPrAnalyseRidgeSpectrum::FindPeaks(profile, peak, order);
  const int expected[16] = {3, 9, 5, 12, 0, 1, 2, 4, 6, 7, 8, 10, 11, 13, 14, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(order[i], expected[i]) << i;
  // Ratios of the three strongest: 1/4 + 1/4 + 1/2 at every harmonic (the
  // harmonic bins of 10, 12 and 15 are all flat 1).
  double values[8] = {};
  ClPrAnalyseRidgeSpectrum::AddHarmonicRatios(profile, values);
  for (double v : values) EXPECT_DOUBLE_EQ(v, 1.0);
}

// Harmonic bins: multiplier x peak rounded to the nearest bin (no product
// ends in .5), at most 63.
TEST(ExtractorBoundary, SpectrumHarmonicBins) {
  const struct {
    int peak;
    int bins[8];
  } cases[] = {
      {7, {8, 10, 11, 13, 14, 17, 20, 22}},   // 8.4 -> 8, 9.8 -> 10, 11.2 -> 11 ...
      {8, {10, 11, 13, 14, 16, 19, 22, 26}},  // 9.6 -> 10, 11.2 -> 11, 12.8 -> 13 ...
      {19, {23, 27, 30, 34, 38, 46, 53, 61}},
      {20, {24, 28, 32, 36, 40, 48, 56, 63}},  // 64 clamped to 63
  };
  for (const auto& c : cases) {
    for (int u = 0; u < 8; ++u) EXPECT_EQ(ClPrAnalyseRidgeSpectrum::HarmonicBin(u, c.peak), c.bins[u]) << c.peak;
  }
}

// Ring means: a ring counts from its first pixel; an empty ring takes the
// value of the ring outside it.
TEST(ExtractorBoundary, RingMeansFromOnePixel) {
  struct StCase {
    const char* name;
    std::vector<std::pair<int, int>> rings[3];
    double values[3];
  };
  // Grey value of (x, y): x + y.
  const StCase cases[] = {
      {"OnePixelRings", {{{100, 2}}, {{50, 1}}, {}}, {102.0 / 255, 51.0 / 255, 51.0 / 255}},
      {"TwoPixelRing", {{{100, 2}, {100, 4}}, {}, {{3, 3}}}, {103.0 / 255, 103.0 / 255, 6.0 / 255}},
      {"AllEmpty", {{}, {}, {}}, {0.0, 0.0, 0.0}},
  };
  ClImage grey;
  Fill(grey, kSize, kSize, [](int x, int y) { return x + y; });
  for (const StCase& c : cases) {
    TpArrayDynamic<ClImage, 10> rings;
    rings.Resize(3);
    for (int k = 0; k < 3; ++k) Mask(rings.m_pData[k], c.rings[k]);
    double values[3];
    ClPrCheckRidgeEdges::RingMeans(grey, rings, values);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(values[k], c.values[k]) << c.name << ", ring " << k;
  }
}

// The high-pass ratios need two inner pixels; with one the mean ratio is the
// plain difference.
TEST(ExtractorBoundary, HipassRatiosNeedTwoPixels) {
  ClImage grey, mean3x3;
  Fill(grey, kSize, kSize, [](int x, int) { return x == 0 ? 100 : x == 1 ? 50 : 60; });
  Fill(mean3x3, kSize, kSize, [](int x, int) { return x == 0 ? 90 : x == 1 ? 50 : 40; });
  struct StCase {
    int pixels;  // inner pixels in row 5 from column 0
    double meanRatio, varianceRatio;
  };
  const StCase cases[] = {
      {0, 0.0, 0.0},
      {1, 10.0, 0.0},                 // d = 10: the plain sum
      {2, 5.0 / 75.0, 25.0 / 625.0},  // v 100, 50; d 10, 0
      // v 100, 50, 60; d 10, 0, 20: variances 200 / 3 and 1400 / 3.
      {3, 10.0 / 70.0, 1.0 / 7.0},
  };
  for (const StCase& c : cases) {
    ClImage inner;
    Fill(inner, kSize, kSize, [&](int x, int y) { return y == 5 && x < c.pixels ? 255 : 0; });
    const ClPrCheckHipass::StRatios r = ClPrCheckHipass::Ratios(grey, mean3x3, inner);
    EXPECT_NEAR(r.dMeanRatio, c.meanRatio, 1e-14) << c.pixels;
    EXPECT_NEAR(r.dVarianceRatio, c.varianceRatio, 1e-14) << c.pixels;
  }
}

// The 21 x 21 mean reaches a bright spot 10 columns away but not 11; the
// spread of 0 is reported as 1.0.
TEST(ExtractorBoundary, FingerMeanSpreadReachAndZeroSpread) {
  struct StCase {
    int column;  // of the finger pixel beside the spot column 64
    double spread;
  };
  // Spot: rows 63..65 of column 64 at 255, 765 in every box that reaches it
  // (765 / 441 truncates to 1). Finger pixels: (column, 64) and (120, 64)
  // (smoothed 0): values 1 and 0, spread 0.5 / 128.
  const StCase cases[] = {{73, 0.5 / 128}, {74, 0.5 / 128}, {75, 0.0}};
  for (const StCase& c : cases) {
    ClImage window, mask;
    Pixels(window, 0, {{64, 63, 255}, {64, 64, 255}, {64, 65, 255}});
    Mask(mask, {{c.column, 64}, {120, 64}});
    EXPECT_EQ(ClPrFingerMinMaxMean::MeanSpread(window, mask, 0, 0), c.spread) << c.column;
  }
  // A flat window: no spread, raw value 1.0.
  ClImage flat;
  Fill(flat, 320, 480, [](int, int) { return 120; });
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&flat);
  ClPrFingerMinMaxMean extractor;
  extractor.m_poInSample = &sample;
  extractor.Process();
  EXPECT_EQ(extractor.m_dMeanSpread, 0.0);
  EXPECT_EQ(extractor.m_aRawValues.m_pData[0], 1.0);
}

// One 3 x 3 erosion step keeps a mask pixel only with its whole neighbourhood
// (the 3 x 3 mean 255 reaches 254); one missing neighbour (mean 8 / 9 of 255,
// 227) removes it. No mask gives a mean between 227 and 255. Both the inner pixels of the high-pass ratio and the
// first peeling step of the rings.
TEST(ExtractorBoundary, ErosionNeedsTheWholeNeighbourhood) {
  std::vector<std::pair<int, int>> block;
  for (int y = 40; y <= 44; ++y) {
    for (int x = 40; x <= 44; ++x) block.emplace_back(x, y);
  }
  struct StCase {
    const char* name;
    int missingX, missingY;  // a pixel taken out of the 5 x 5 block (-1: none)
    bool centreKept;         // (42, 42)
  };
  const StCase cases[] = {{"WholeBlock", -1, -1, true}, {"OneNeighbourMissing", 41, 41, false}};
  ClImage window;
  Pixels(window, 0, {});
  for (const StCase& c : cases) {
    std::vector<std::pair<int, int>> pixels;
    for (const auto& p : block) {
      if (p.first != c.missingX || p.second != c.missingY) pixels.push_back(p);
    }
    ClImage mask, inner;
    Mask(mask, pixels);
    ClPrCheckHipass::InnerPixels(window, mask, 0, 0, inner);
    EXPECT_EQ(At(inner, 42, 42) != 0, c.centreKept) << c.name;
    ClPrCheckRidgeEdges rings;
    rings.Peel(window, mask, 0, 0);
    EXPECT_EQ(At(rings.m_aErodedImages.m_pData[1], 42, 42) != 0, c.centreKept) << c.name;
    EXPECT_EQ(At(rings.m_aRingImages.m_pData[0], 42, 42) != 0, !c.centreKept) << c.name;
  }
}
