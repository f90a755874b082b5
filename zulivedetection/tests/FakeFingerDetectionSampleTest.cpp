#include "zulivedetection/FakeFingerDetectionSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "imageprocessing/IpFilterMin.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"
#include "zutools/tests/ExceptionCode.h"

namespace {

constexpr int kW = 320;
constexpr int kH = 480;
constexpr int kResolution = 19685;

enum class EWindow { eRidgedEllipse, eRing, eTwoBlobs, eBlank };

// An inverted finger window: bright ridges of period 9 inside the finger
// shapes, dark and flat elsewhere.
void MakeWindow(ClImage& img, EWindow kind) {
  img.Create(ClImage::eUInt8, kW, kH, 1, kResolution, kResolution);
  img.Fill<unsigned char>(0);
  for (int y = 0; y < kH; ++y) {
    uint8_t* row = img.Data() + static_cast<ptrdiff_t>(y) * img.LineBytes();
    for (int x = 0; x < kW; ++x) {
      const double dx = (x - 160.0) / 110.0;
      const double dy = (y - 240.0) / 190.0;
      const double rho = std::sqrt(dx * dx + dy * dy);
      bool ridged = false;
      switch (kind) {
        case EWindow::eRidgedEllipse:
          ridged = rho <= 1.0;
          break;
        case EWindow::eRing:
          ridged = rho <= 1.0 && rho >= 0.55;
          break;
        case EWindow::eTwoBlobs:
          ridged = (x < 200 && std::hypot((x - 100.0) / 80.0, (y - 240.0) / 150.0) <= 1.0) ||
                   std::hypot(x - 265.0, y - 80.0) <= 35.0;
          break;
        case EWindow::eBlank:
          break;
      }
      row[x] = ridged ? static_cast<uint8_t>(128 + 100 * std::cos(2 * M_PI * (x + 0.3 * y) / 9.0)) : 20;
    }
  }
}

uint8_t At(const ClImage& img, int x, int y) {
  return img.Data()[static_cast<ptrdiff_t>(y) * img.LineBytes() + x];
}

bool SamePixels(const ClImage& a, const ClImage& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (At(a, x, y) != At(b, x, y)) return false;
    }
  }
  return true;
}

}  // namespace

TEST(FakeFingerDetectionSample, KeyedCacheComputesOncePerWidthAndEntriesNeverMove) {
  ClImage window;
  MakeWindow(window, EWindow::eRidgedEllipse);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  auto* first = sample.GetMinImage(5);
  EXPECT_EQ(first->m_nKey, 5);
  EXPECT_EQ(sample.GetMinImage(5), first);

  std::vector<ClFakeFingerDetectionSample::ClFilteredImage*> entries;
  std::vector<uint8_t> firstPixel;
  for (int width : {1, 3, 5, 7, 9, 11, 13}) {
    entries.push_back(sample.GetMinImage(width));
    firstPixel.push_back(At(entries.back()->m_oImage, 160, 240));
  }
  EXPECT_EQ(entries[2], first);
  for (size_t i = 0; i < entries.size(); ++i) {
    const int width = 1 + 2 * static_cast<int>(i);
    EXPECT_EQ(sample.GetMinImage(width), entries[i]) << "width " << width;
    ClImage expected;
    ClIpFilterMin().Execute(&window, &expected, width, 3);
    EXPECT_TRUE(SamePixels(entries[i]->m_oImage, expected)) << "width " << width;
  }
}

TEST(FakeFingerDetectionSample, DiscImages) {
  ClFakeFingerDetectionSample sample;  // no input needed
  auto* disc = sample.GetDiscImage(128);
  ASSERT_EQ(disc->m_oImage.Width(), 128);
  EXPECT_EQ(At(disc->m_oImage, 0, 0), 0);
  EXPECT_EQ(At(disc->m_oImage, 64, 64), 255);
  EXPECT_EQ(At(disc->m_oImage, 63, 63), 255);
  EXPECT_EQ(At(disc->m_oImage, 0, 64), 255);    // distance 63 from the centre column 63|64
  EXPECT_EQ(At(disc->m_oImage, 127, 64), 255);  // i = 63
  EXPECT_EQ(At(disc->m_oImage, 127, 127), 0);
  // Symmetric about the point between pixels 63 and 64.
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) ASSERT_EQ(At(disc->m_oImage, x, y), At(disc->m_oImage, 127 - x, 127 - y));
  }
  EXPECT_EQ(sample.GetDiscImage(128), disc);

  auto* small = sample.GetDiscImage(5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(At(small->m_oImage, 4, i), 0);
    EXPECT_EQ(At(small->m_oImage, i, 4), 0);
  }
  EXPECT_EQ(At(small->m_oImage, 2, 2), 255);
  EXPECT_EQ(sample.GetDiscImage(128), disc);  // earlier entries stay put

  // A distance of exactly r is inside: r = 5 with offsets (3, 4) and (4, 3).
  const ClImage& ten = sample.GetDiscImage(10)->m_oImage;
  for (const auto& p : {std::make_pair(8, 9), std::make_pair(9, 8), std::make_pair(1, 0), std::make_pair(0, 1)}) {
    EXPECT_EQ(At(ten, p.first, p.second), 255) << p.first << "," << p.second;
  }
  EXPECT_EQ(At(ten, 9, 9), 0);  // offsets (4, 4): distance 5.66
  EXPECT_EQ(At(ten, 0, 0), 0);

  // Disc images survive a new input.
  ClImage window;
  MakeWindow(window, EWindow::eBlank);
  sample.SetInputImage(&window);
  EXPECT_EQ(sample.GetDiscImage(128), disc);
}

TEST(FakeFingerDetectionSample, WithoutInputItemsRaise37) {
  ClFakeFingerDetectionSample sample;
  EXPECT_EQ(CodeOf([&] { sample.GetFingerMask(); }), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(CodeOf([&] { sample.GetROI(128); }), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(CodeOf([&] { sample.GetFingerPixelCount(); }), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(CodeOf([&] { sample.GetMinImage(3); }), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(CodeOf([&] { sample.GetROI(130); }), ZRC_ERROR_INVALID_PARAMETER);
}

TEST(FakeFingerDetectionSample, BaseFilterWidth) {
  ClImage img;
  img.Create(ClImage::eUInt8, 4, 4, 1, 19685, 19685);
  EXPECT_EQ(ClFakeFingerDetectionSample::BaseFilterWidth(img), 11);
  img.Create(ClImage::eUInt8, 4, 4, 1, 0, 0);
  EXPECT_EQ(ClFakeFingerDetectionSample::BaseFilterWidth(img), 1);
  img.Create(ClImage::eUInt8, 4, 4, 1, 3610, 3610);
  EXPECT_EQ(ClFakeFingerDetectionSample::BaseFilterWidth(img), 3);
  // An odd quotient stays as it is: 1805 -> 1, 3 x 1805 -> 3, 13 x 1805 + 1804 -> 13.
  for (const auto& c : {std::make_pair(1805, 1), std::make_pair(5415, 3), std::make_pair(25269, 13)}) {
    img.Create(ClImage::eUInt8, 4, 4, 1, c.first, c.first);
    EXPECT_EQ(ClFakeFingerDetectionSample::BaseFilterWidth(img), c.second) << c.first;
  }
}

TEST(FakeFingerDetectionSample, FingerMaskShapes) {
  struct StCase {
    EWindow kind;
    const char* name;
  };
  for (const StCase& c : {StCase{EWindow::eRidgedEllipse, "ellipse"}, StCase{EWindow::eRing, "ring"},
                          StCase{EWindow::eTwoBlobs, "two blobs"}, StCase{EWindow::eBlank, "blank"}}) {
    SCOPED_TRACE(c.name);
    ClImage window;
    MakeWindow(window, c.kind);
    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);
    const ClImage& mask = *sample.GetFingerMask();
    ASSERT_EQ(mask.Width(), kW);
    ASSERT_EQ(mask.Height(), kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint8_t v = At(mask, x, y);
        ASSERT_TRUE(v == 0 || v == 255);
        if (x < 4 || y < 4 || x >= kW - 4 || y >= kH - 4) {
          ASSERT_EQ(v, 0) << x << "," << y;
        }
      }
    }
    const int count = sample.GetFingerPixelCount();
    EXPECT_EQ(count, ClFakeFingerDetectionSample::CountNonZero(mask));
    switch (c.kind) {
      case EWindow::eRidgedEllipse:
      case EWindow::eRing: {
        // The whole ellipse, the ring's hole included, and nothing far outside it.
        const double area = M_PI * 110 * 190;
        EXPECT_NEAR(count, area, 0.06 * area);
        EXPECT_EQ(At(mask, 160, 240), 255);
        EXPECT_EQ(At(mask, 160, 240 - 100), 255);
        EXPECT_EQ(At(mask, 20, 20), 0);
        break;
      }
      case EWindow::eTwoBlobs:
        EXPECT_EQ(At(mask, 100, 240), 255);
        EXPECT_EQ(At(mask, 265, 80), 0);
        break;
      case EWindow::eBlank:
        EXPECT_EQ(count, 0);
        break;
    }
  }
}

// Ridged discs of radius 50 centred at the given columns of row 240, the
// ridges laid out from each disc's own centre, on a flat dark window.
void MakeDiscs(ClImage& img, std::initializer_list<int> centres) {
  img.Create(ClImage::eUInt8, kW, kH, 1, kResolution, kResolution);
  img.Fill<unsigned char>(20);
  for (int cx : centres) {
    for (int dy = -50; dy <= 50; ++dy) {
      uint8_t* row = img.Data() + static_cast<ptrdiff_t>(240 + dy) * img.LineBytes();
      for (int dx = -50; dx <= 50; ++dx) {
        if (dx * dx + dy * dy > 2500) continue;
        row[cx + dx] = static_cast<uint8_t>(128 + 100 * std::cos(2 * M_PI * (dx + 0.3 * dy) / 9.0));
      }
    }
  }
}

TEST(FakeFingerDetectionSample, EqualCandidateRegionsKeepTheFirstInScanOrder) {
  ClImage left;
  ClImage right;
  ClImage both;
  MakeDiscs(left, {90});
  MakeDiscs(right, {230});
  MakeDiscs(both, {90, 230});
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&right);
  const int rightCount = sample.GetFingerPixelCount();
  sample.SetInputImage(&left);
  const int leftCount = sample.GetFingerPixelCount();
  ClImage leftMask;
  leftMask.Copy(*sample.GetFingerMask());
  // The two discs alone give regions of one size: a tie.
  ASSERT_GT(leftCount, 5000);
  ASSERT_EQ(leftCount, rightCount);
  sample.SetInputImage(&both);
  const ClImage& mask = *sample.GetFingerMask();
  EXPECT_EQ(At(mask, 90, 240), 255);
  EXPECT_EQ(At(mask, 230, 240), 0);
  EXPECT_TRUE(SamePixels(mask, leftMask));
}

// Text, code, source and line of every refusal of the sample and its normaliser.
TEST(FakeFingerDetectionSample, RefusalsGiveTextCodeSourceAndLine) {
  ClFakeFingerDetectionSample sample;
  const StRefusal noInput = RefusalOf([&] { sample.GetFingerMask(); });
  EXPECT_EQ(noInput.text, "Input image not assigned");
  EXPECT_EQ(noInput.code, ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(noInput.source, "FakeFingerDetectionSample");
  EXPECT_EQ(noInput.line, 139);

  const StRefusal size = RefusalOf([&] { sample.GetROI(130); });
  EXPECT_EQ(size.text, "Target window size must be multiple of 4.");
  EXPECT_EQ(size.code, ZRC_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(size.source, "FakeFingerDetectionSample");
  EXPECT_EQ(size.line, 1102);

  ClImage small;
  small.Create(ClImage::eUInt8, kW, kH - 4, 1, kResolution, kResolution);
  small.Fill<unsigned char>(20);
  sample.SetInputImage(&small);
  const StRefusal dimension = RefusalOf([&] { sample.GetNormalizedImage(); });
  EXPECT_EQ(dimension.text, "invalid image dimension");
  EXPECT_EQ(dimension.code, ZRC_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(dimension.source, "Unknown");
  EXPECT_EQ(dimension.line, -1);
}

TEST(FakeFingerDetectionSample, PixelMasksAreDisjointAndCoverTheFinger) {
  ClImage window;
  MakeWindow(window, EWindow::eRidgedEllipse);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  const ClImage& dark = *sample.GetDarkPixelMask();
  const ClImage& bright = *sample.GetBrightPixelMask();
  const ClImage& finger = *sample.GetFingerMask();
  int darkCount = 0;
  int brightCount = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool d = At(dark, x, y) != 0;
      const bool b = At(bright, x, y) != 0;
      ASSERT_FALSE(d && b);
      ASSERT_EQ(d || b, At(finger, x, y) != 0);
      darkCount += d;
      brightCount += b;
    }
  }
  // Ridges and valleys share the finger.
  EXPECT_GT(darkCount, sample.GetFingerPixelCount() / 4);
  EXPECT_GT(brightCount, sample.GetFingerPixelCount() / 4);
  EXPECT_EQ(sample.GetDarkPixelMask(), &dark);
}

TEST(FakeFingerDetectionSample, RegionsOfInterest) {
  ClImage window;
  MakeWindow(window, EWindow::eRidgedEllipse);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  EXPECT_EQ(CodeOf([&] { sample.GetROI(130); }), ZRC_ERROR_INVALID_PARAMETER);
  auto* r128 = sample.GetROI(128);
  auto* r256 = sample.GetROI(256);
  EXPECT_NE(r128, r256);
  EXPECT_EQ(sample.GetROI(128), r128);
  EXPECT_EQ(sample.GetROI(256), r256);
  const ClImage& normalized = *sample.GetNormalizedImage();
  for (auto* roi : {r128, r256}) {
    const int a = roi->m_oImage.Width();
    ASSERT_EQ(roi->m_oImage.Height(), a);
    ASSERT_GE(roi->m_nX0, 0);
    ASSERT_GE(roi->m_nY0, 0);
    ASSERT_LT(roi->m_nX0 + a, kW);
    ASSERT_LT(roi->m_nY0 + a, kH);
    for (int y = 0; y < a; ++y) {
      for (int x = 0; x < a; ++x) {
        ASSERT_EQ(At(roi->m_oImage, x, y), At(normalized, roi->m_nX0 + x, roi->m_nY0 + y));
      }
    }
  }

  // Without dark pixels every weight is 0 and the last block wins: one row
  // and column above the flush position.
  ClImage blank;
  MakeWindow(blank, EWindow::eBlank);
  sample.SetInputImage(&blank);
  auto* corner = sample.GetROI(128);
  EXPECT_EQ(corner->m_nX0, kW - 128 - 1);
  EXPECT_EQ(corner->m_nY0, kH - 128 - 1);
  auto* corner256 = sample.GetROI(256);
  EXPECT_EQ(corner256->m_nX0, kW - 256 - 1);
  EXPECT_EQ(corner256->m_nY0, kH - 256 - 1);
}

TEST(FakeFingerDetectionSample, StatisticsMatchARecount) {
  ClImage window;
  MakeWindow(window, EWindow::eRidgedEllipse);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  auto* roi = sample.GetROI(128);
  const ClImage& dark = *sample.GetDarkPixelMask();
  const ClImage& bright = *sample.GetBrightPixelMask();
  std::vector<double> d, b;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const double v = At(roi->m_oImage, x, y);
      if (At(dark, roi->m_nX0 + x, roi->m_nY0 + y)) d.push_back(v);
      if (At(bright, roi->m_nX0 + x, roi->m_nY0 + y)) b.push_back(v);
    }
  }
  auto meanOf = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / v.size();
  };
  // Two-pass deviation, independent of the sample's sums of squares.
  auto deviationOf = [&](const std::vector<double>& v) {
    const double m = meanOf(v);
    double s = 0;
    for (double x : v) s += (x - m) * (x - m);
    return std::sqrt(s / v.size());
  };
  std::vector<double> all = d;
  all.insert(all.end(), b.begin(), b.end());
  ASSERT_FALSE(d.empty());
  ASSERT_FALSE(b.empty());
  const double expected[7] = {
      meanOf(d) / 255,        deviationOf(d) / 128,         meanOf(b) / 255, deviationOf(b) / 128, meanOf(all) / 255,
      deviationOf(all) / 128, double(d.size()) / all.size()};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(sample.GetStatistic(i), expected[i], 1e-9) << "statistic " << i;
  EXPECT_EQ(sample.ComputeStatistics()->GetCount(), 7);
  EXPECT_EQ(CodeOf([&] { sample.GetStatistic(7); }), ZRC_ERROR_INVALID_PARAMETER);
}

TEST(FakeFingerDetectionSample, NewInputRecomputesEverything) {
  ClImage ellipse, blobs;
  MakeWindow(ellipse, EWindow::eRidgedEllipse);
  MakeWindow(blobs, EWindow::eTwoBlobs);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&ellipse);
  const int before = sample.GetFingerPixelCount();
  sample.SetInputImage(&blobs);
  ClFakeFingerDetectionSample fresh;
  fresh.SetInputImage(&blobs);
  EXPECT_NE(sample.GetFingerPixelCount(), before);
  EXPECT_EQ(sample.GetFingerPixelCount(), fresh.GetFingerPixelCount());
  EXPECT_TRUE(SamePixels(*sample.GetNormalizedImage(), *fresh.GetNormalizedImage()));
}
