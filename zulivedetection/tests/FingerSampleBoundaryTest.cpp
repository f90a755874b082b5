// The finger sample at its thresholds: the smoothed contrast of the finger
// mask against 25, the mask's 4-pixel frame, the dark-pixel mask's
// "below the local mean by at least 1" and the stretch's H > L.

#include <gtest/gtest.h>

#include "zulivedetection/FakeFingerDetectionSample.h"
#include "zulivedetection/tests/BoundaryWindows.h"

namespace {

using BoundaryWindows::At;

// Ridged rectangle of 81 columns (41 ridges) x 101 rows at (100, 150).
constexpr int kLeft = 100;
constexpr int kTop = 150;
constexpr int kColumns = 81;
constexpr int kRows = 101;

TEST(FingerSampleBoundary, SmoothedContrastStepsThroughTwentyFive) {
  struct StCase {
    int contrast;
    int count;  // finger pixels
    bool rim;   // a pixel 4 inside the box's left edge, away from the corners
    const char* why;
  };
  // Inside the box eroded by 5 the smoothed contrast is the contrast itself.
  // The rim 4 inside the box has 11 pixels of its window outside:
  // contrast - (11 * contrast) / 121 = 23, 24, 25, 26 for 25 .. 28; its
  // corners (21 outside) and the next ring (22 outside) stay below 25.
  const StCase cases[] = {
      {24, 0, false, "24 everywhere: below the threshold, no finger"},
      {25, (kColumns - 10) * (kRows - 10), false, "25 inside the box eroded by 5, the rim 23"},
      {26, (kColumns - 10) * (kRows - 10), false, "rim 26 - 2 = 24, one below"},
      {27, (kColumns - 8) * (kRows - 8) - 4, true, "rim 27 - 2 = 25, at the threshold; corners 27 - 4"},
      {28, (kColumns - 8) * (kRows - 8) - 4, true, "rim 28 - 2 = 26; corners 28 - 4, next ring 28 - 5"},
  };
  for (const StCase& c : cases) {
    SCOPED_TRACE(c.why);
    ClImage window;
    BoundaryWindows::RidgedRectangle(window, c.contrast, kLeft, kTop, kColumns, kRows);
    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);
    EXPECT_EQ(sample.GetFingerPixelCount(), c.count);
    const ClImage& mask = *sample.GetFingerMask();
    const bool any = c.count != 0;
    EXPECT_EQ(At(mask, kLeft + 5, kTop + 5), any ? 255 : 0);
    EXPECT_EQ(At(mask, kLeft + 4, kTop + 50), c.rim ? 255 : 0);
    EXPECT_EQ(At(mask, kLeft + 4, kTop + 4), 0);  // corner of the rim
    EXPECT_EQ(At(mask, kLeft + 3, kTop + 50), 0);
  }
}

TEST(FingerSampleBoundary, FrameOfFourPixels) {
  struct StCase {
    int contrast;
    int count;
  };
  // Ridges over the whole window: the contrast is the same everywhere, so the
  // mask is the window without its frame, 312 x 472, or nothing.
  const StCase cases[] = {{24, 0}, {25, 312 * 472}, {26, 312 * 472}};
  for (const StCase& c : cases) {
    SCOPED_TRACE(c.contrast);
    ClImage window;
    BoundaryWindows::RidgedWindow(window, c.contrast);
    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);
    EXPECT_EQ(sample.GetFingerPixelCount(), c.count);
    if (c.count == 0) continue;
    const ClImage& mask = *sample.GetFingerMask();
    const int w = BoundaryWindows::kWidth;
    const int h = BoundaryWindows::kHeight;
    for (int i : {3, 4}) {
      const uint8_t in = i == 4 ? 255 : 0;
      EXPECT_EQ(At(mask, i, 240), in) << i;
      EXPECT_EQ(At(mask, w - 1 - i, 240), in) << i;
      EXPECT_EQ(At(mask, 160, i), in) << i;
      EXPECT_EQ(At(mask, 160, h - 1 - i), in) << i;
    }
  }
}

TEST(FingerSampleBoundary, DarkPixelsLieAtLeastOneBelowTheirLocalMean) {
  struct StCase {
    int probe;
    bool dark;
  };
  // A probe column's local mean is (1110 + probe) / 11 truncated, 110 for all
  // three, so it lies 2, 1 and 0 above the probe.
  const StCase cases[] = {{108, true}, {109, true}, {110, false}};
  for (const StCase& c : cases) {
    SCOPED_TRACE(c.probe);
    ClImage window;
    BoundaryWindows::SixLevelColumns(window, c.probe);
    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);
    ASSERT_EQ(sample.GetFingerPixelCount(), 312 * 472);
    const ClImage& dark = *sample.GetDarkPixelMask();
    const ClImage& bright = *sample.GetBrightPixelMask();
    for (int y : {100, 240, 380}) {
      // Probe columns 158 and 164; a 0 and a 255 column beside them (local
      // means (1110 + 2 * probe) / 11 and (855 + 2 * probe) / 11, about 120
      // and 97, far from their values) stay dark and bright.
      for (int x : {158, 164}) {
        EXPECT_EQ(At(dark, x, y), c.dark ? 255 : 0) << x << "," << y;
        EXPECT_EQ(At(bright, x, y), c.dark ? 0 : 255) << x << "," << y;
      }
      EXPECT_EQ(At(dark, 156, y), 255);
      EXPECT_EQ(At(bright, 157, y), 255);
    }
  }
}

TEST(FingerSampleBoundary, StretchNeedsTheLocalMaximumAboveTheMinimum) {
  // Ridges of contrast 40 over the window with a 50 x 50 hole at (135, 215)
  // whose even columns are 200 and odd ones 200 - step. The hole is filled
  // into the finger. 10 pixels inside the hole the smoothed maximum and
  // minimum are 200 and 200 - step: with step 0 they are equal and every
  // pixel becomes 255, none dark; with step 1 or 2 the stretch maps the odd
  // columns to 0 and the even ones to 255, and 15 inside the hole (where the
  // local mean of the stretched image is about 116) the odd columns are dark.
  constexpr int kHoleX = 135;
  constexpr int kHoleY = 215;
  constexpr int kHole = 50;
  for (int step : {0, 1, 2}) {
    SCOPED_TRACE(step);
    ClImage window;
    BoundaryWindows::RidgedWindow(window, 40);
    for (int y = kHoleY; y < kHoleY + kHole; ++y) {
      for (int x = kHoleX; x < kHoleX + kHole; ++x) At(window, x, y) = static_cast<uint8_t>(x % 2 ? 200 - step : 200);
    }
    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);
    const ClImage& finger = *sample.GetFingerMask();
    const ClImage& dark = *sample.GetDarkPixelMask();
    const ClImage& bright = *sample.GetBrightPixelMask();
    for (int y = kHoleY + 15; y < kHoleY + kHole - 15; ++y) {
      for (int x = kHoleX + 15; x < kHoleX + kHole - 15; ++x) {
        ASSERT_EQ(At(finger, x, y), 255) << x << "," << y;
        const bool isDark = step > 0 && x % 2 == 1;
        ASSERT_EQ(At(dark, x, y), isDark ? 255 : 0) << x << "," << y;
        ASSERT_EQ(At(bright, x, y), isDark ? 0 : 255) << x << "," << y;
      }
    }
  }
}

TEST(FingerSampleBoundary, CountNonZeroCountsEveryValueButZero) {
  // Values 0, 1, 2 and 255 in a 5-wide image; the row padding is not counted.
  ClImage image;
  image.Create(ClImage::eUInt8, 5, 3, 1, 0, 0);
  const uint8_t rows[3][5] = {{0, 1, 0, 2, 255}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 1}};
  for (int y = 0; y < 3; ++y) {
    uint8_t* row = image.Data() + static_cast<ptrdiff_t>(y) * image.LineBytes();
    for (int x = 0; x < image.LineBytes(); ++x) row[x] = x < 5 ? rows[y][x] : 7;
  }
  EXPECT_EQ(ClFakeFingerDetectionSample::CountNonZero(image), 5);
}

}  // namespace
