#include "zulivedetection/PrRidgeEdgeCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/System.h"
#include "zulivedetection/tests/ExtractorTestSupport.h"
#include "zulivedetection/tests/ExtractorTestWindows.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

uint8_t B(const ClImage& img, int x, int y) {
  return img.Data()[y * img.LineBytes() + x];
}

// The four values from the definitions, on a grid of doubles; fails the
// test when a gradient lies within rounding of its 3 x 3 mean, where the
// strict comparison could go either way.
std::array<double, 4> Reference(const ClImage& window, const ClImage& mask, int x0, int y0) {
  const int w = window.Width(), h = window.Height();
  std::vector<double> g(w * h, 0.0);
  double sum = 0;
  int n = 0;
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      g[y * w + x] = std::hypot(B(window, x - 1, y) - B(window, x + 1, y), B(window, x, y - 1) - B(window, x, y + 1));
      if (B(mask, x0 + x, y0 + y) != 0) {
        sum += B(window, x, y);
        ++n;
      }
    }
  }
  EXPECT_GT(n, 0);
  const double m = sum / n;
  double brightSum = 0;
  int bright = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (B(window, x, y) > m) {
        brightSum += g[y * w + x];
        ++bright;
      }
    }
  }
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      const bool weak = bright > 0 && g[y * w + x] < brightSum / bright;
      if (weak || B(window, x, y) > m) g[y * w + x] = 0;
    }
  }
  std::vector<double> v;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int j = y - 1; j <= y + 1; ++j) {
        for (int i = x - 1; i <= x + 1; ++i) {
          if (i >= 0 && j >= 0 && i < w && j < h) s += g[j * w + i];
        }
      }
      const double mean = s / 9, gx = g[y * w + x];
      if (mean > 0) {
        EXPECT_GT(std::fabs(gx - mean), 1e-9 * gx) << "tie at " << x << " " << y;
      }
      if (mean > 0 && gx > mean) v.push_back(gx);
    }
  }
  std::array<double, 4> r{};
  if (v.empty()) return {0.0, 0.0, NAN, NAN};
  double mu = 0;
  for (double x : v) mu += x;
  mu /= v.size();
  double var = 0;
  for (double x : v) var += (x - mu) * (x - mu);
  const double sigma = std::sqrt(var / v.size());
  int a = 0, b = 0;
  for (double x : v) {
    a += std::fabs(x - mu) > 0.5 * sigma;
    b += std::fabs(x - mu) > sigma;
  }
  r[0] = mu / 255;
  r[1] = sigma / 128;
  r[2] = double(a) / v.size();
  r[3] = double(b) / v.size();
  return r;
}

void Compute(const ClImage& window, const ClImage& mask, int x0, int y0, double values[4]) {
  ClImage gradients;
  ClPrRidgeEdgeCheck::StrongGradients(window, mask, x0, y0, gradients);
  ClPrRidgeEdgeCheck::Values(gradients, values);
}

void ExpectValues(const double* got, const std::array<double, 4>& expected) {
  for (int i = 0; i < 4; ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
    }
  }
}

}  // namespace

class PrRidgeEdgeCheckTest : public OnProcessors {};

TEST_P(PrRidgeEdgeCheckTest, ValuesMatchTheDefinitions) {
  ClImage input;
  MakeRidgedWindow(input, 6.0);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&input);
  ClPrRidgeEdgeCheck extractor;
  extractor.m_poInSample = &sample;
  ASSERT_EQ(extractor.Execute(), 0);
  const ClFakeFingerDetectionSample::ClROI* roi = sample.GetROI(128);
  const std::array<double, 4> expected = Reference(roi->m_oImage, *sample.GetFingerMask(), roi->m_nX0, roi->m_nY0);
  ASSERT_EQ(extractor.m_aRawValues.GetCount(), 4);
  ExpectValues(extractor.m_aRawValues.m_pData, expected);
  EXPECT_GT(expected[1], 0.0);
  EXPECT_GT(expected[2], expected[3]);
  TpArrayDynamic<double, 10> out;
  extractor.AppendCorrectedValues(&out, 5);
  EXPECT_EQ(out.GetCount(), 4);

  Vlm::sys::SetProcessorCountOverride(GetParam() == 1 ? 4 : 1);
  ClPrRidgeEdgeCheck other;
  other.m_poInSample = &sample;
  ASSERT_EQ(other.Execute(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(other.m_aRawValues.m_pData[i], extractor.m_aRawValues.m_pData[i]);
}

INSTANTIATE_TEST_SUITE_P(Processors, PrRidgeEdgeCheckTest, testing::Values(1, 4), ProcessorsName);

TEST(PrRidgeEdgeCheck, SyntheticWindows) {
  ClImage all, ridges, step, flat;
  Square(all, 160, [](int, int) { return uint8_t(255); });
  Square(ridges, 128, [](int x, int y) { return uint8_t(120 + 90 * std::sin(0.7 * x + 0.25 * y) + (x * y) % 3); });
  // Bright to dark at column 64: only the dark side keeps its gradient.
  Square(step, 128, [](int x, int) { return uint8_t(x < 64 ? 200 : 50); });
  Square(flat, 128, [](int, int) { return uint8_t(90); });
  double values[4];
  for (const ClImage* window : {&ridges, &step}) {
    Compute(*window, all, 10, 20, values);
    ExpectValues(values, Reference(*window, all, 10, 20));
    EXPECT_LE(values[3], values[2]);
  }
  ClImage gradients;
  ClPrRidgeEdgeCheck::StrongGradients(step, all, 0, 0, gradients);
  for (int y = 1; y < 127; ++y) {
    for (int x = 1; x < 127; ++x) {
      const double g = reinterpret_cast<const double*>(gradients.Data() + y * gradients.LineBytes())[x];
      EXPECT_EQ(g, x == 64 ? 150.0 : 0.0) << x << " " << y;
    }
  }
  // A constant window: nothing selected, values 2 and 3 not-a-number.
  Compute(flat, all, 0, 0, values);
  ExpectValues(values, {0.0, 0.0, NAN, NAN});
}

TEST(PrRidgeEdgeCheck, EqualGradientsHaveNoSpread) {
  // Nine 2 x 2 dark blocks: 36 gradients of sqrt(20000), whose variance
  // rounds below zero. The spread is 0 and no gradient counts as beyond it.
  ClImage dots, all;
  Square(dots, 128, [](int x, int y) {
    const bool dark = x >= 30 && y >= 30 && x < 100 && y < 100 && (x - 30) % 30 < 2 && (y - 30) % 30 < 2;
    return uint8_t(dark ? 0 : 100);
  });
  Square(all, 128, [](int, int) { return uint8_t(255); });
  double values[4];
  Compute(dots, all, 0, 0, values);
  EXPECT_NEAR(values[0], std::sqrt(20000.0) / 255, 1e-12);
  EXPECT_EQ(values[1], 0.0);
  EXPECT_EQ(values[2], 0.0);
  EXPECT_EQ(values[3], 0.0);
}

TEST(PrRidgeEdgeCheck, Refusals) {
  ClImage window, border, none;
  Square(window, 128, [](int x, int y) { return uint8_t((x * 3 + y * 5) % 200); });
  // The mask covers the window's border pixels only.
  Square(border, 140, [](int x, int y) {
    return uint8_t((x == 5 || x == 132 || y == 7 || y == 134) && x >= 5 && y >= 7 && x <= 132 && y <= 134 ? 255 : 0);
  });
  Square(none, 128, [](int, int) { return uint8_t(0); });
  ClImage gradients;
  std::string text;
  EXPECT_EQ(CodeOf([&] { ClPrRidgeEdgeCheck::StrongGradients(window, border, 5, 7, gradients); }, &text),
            ZRC_ERROR_BITMAP_NO_FINGER);
  EXPECT_EQ(text, "No fingerprint found");
  EXPECT_EQ(CodeOf([&] { ClPrRidgeEdgeCheck::StrongGradients(window, none, 0, 0, gradients); }),
            ZRC_ERROR_BITMAP_NO_FINGER);
  // One interior pixel more is enough.
  border.Data()[8 * border.LineBytes() + 6] = 255;
  EXPECT_EQ(CodeOf([&] { ClPrRidgeEdgeCheck::StrongGradients(window, border, 5, 7, gradients); }), 0);

  ClPrRidgeEdgeCheck extractor;
  EXPECT_EQ(CodeOf([&] { extractor.Execute(); }, &text), ZRC_ERROR_BAD_POINTER);
  EXPECT_EQ(text, "Input sample not assigned");
  EXPECT_STREQ(extractor.GetName(), "ClPrRidgeEdgeCheck");
  EXPECT_EQ(CodeOf([&] { extractor.AppendCorrectedValues(nullptr, 5); }, &text), ZRC_ERROR_BAD_POINTER);
  EXPECT_EQ(text, "No output vector assigend");
}

// Isolated gradients 1, 1, 1, 2, 8, 11: mean 4 and spread 4, so 2 lies
// exactly half a spread from the mean and 8 exactly one spread: neither
// counts (both comparisons are strict).
TEST(PrRidgeEdgeCheck, DeviationsOfExactlyHalfAndOneSpreadDoNotCount) {
  ClImage gradients;
  gradients.Create(ClImage::eDouble64, 14, 10, 1, 0, 0);
  gradients.Fill<double>(0.0);
  const double spikes[] = {1, 1, 1, 2, 8, 11};
  for (int i = 0; i < 6; ++i) {
    double* row = reinterpret_cast<double*>(gradients.Data() + (2 + 4 * (i / 3)) * gradients.LineBytes());
    row[2 + 4 * (i % 3)] = spikes[i];
  }
  double values[4];
  ClPrRidgeEdgeCheck::Values(gradients, values);
  EXPECT_EQ(values[0], 4.0 / 255);
  EXPECT_EQ(values[1], 4.0 / 128);
  EXPECT_EQ(values[2], 5.0 / 6);
  EXPECT_EQ(values[3], 1.0 / 6);
}

// Two bright pixels side by side on black: both have gradient 100, so the
// threshold is 100; their six dark neighbours in the row and the column have
// exactly 100 and keep it, the bright pixels lose theirs.
TEST(PrRidgeEdgeCheck, AGradientEqualToTheThresholdSurvives) {
  ClImage window;
  window.Create(ClImage::eUInt8, 9, 9, 1, 0, 0);
  window.Fill<unsigned char>(0);
  ClImage mask;
  mask.Create(ClImage::eUInt8, 9, 9, 1, 0, 0);
  mask.Fill<unsigned char>(255);
  window.Data()[4 * window.LineBytes() + 4] = 100;
  window.Data()[4 * window.LineBytes() + 5] = 100;
  ClImage gradients;
  ClPrRidgeEdgeCheck::StrongGradients(window, mask, 0, 0, gradients);
  const std::vector<std::pair<int, int>> kept = {{3, 4}, {6, 4}, {4, 3}, {5, 3}, {4, 5}, {5, 5}};
  for (int y = 0; y < 9; ++y) {
    const double* row = reinterpret_cast<const double*>(gradients.Data() + y * gradients.LineBytes());
    for (int x = 0; x < 9; ++x) {
      const bool isKept = std::find(kept.begin(), kept.end(), std::make_pair(x, y)) != kept.end();
      EXPECT_EQ(row[x], isKept ? 100.0 : 0.0) << x << "," << y;
    }
  }
}
