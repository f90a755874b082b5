// The 128 x 128 region of interest at the flush position: a peak in block
// column 64 (or row 104) puts the window at x0 = 192 (y0 = 352), its edge on
// the image's; one block further it would overhang and is placed one pixel
// inside the flush position instead (191, 351); one block before it is 188
// (348).

#include <gtest/gtest.h>

#include "zulivedetection/FakeFingerDetectionSample.h"
#include "zulivedetection/tests/BoundaryWindows.h"

namespace {

using BoundaryWindows::At;

// A flat 200 window with one black bar. Its width-11 opening keeps the bar and
// its closing is flat, so the finger mask is the bar and its surroundings; in
// the stretch every non-bar pixel maps to 255 and every bar pixel below it, so
// the dark pixels are exactly the bar's.
void BlackBar(ClImage& image, int left, int top, int width, int height) {
  BoundaryWindows::Create(image);
  image.Fill<unsigned char>(200);
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) At(image, x, y) = 0;
  }
}

// Block row or column (4 x 4 blocks) b of the bar.
//
// A bar one block wide gives dark-weighted entropy only in its block column c.
// The 31 x 31 block mean of that is then the same for every block whose
// window holds column c and is not cut (x from c - 15 to c + 15, up to 64),
// at least as large for a window cut at the right edge, and 0 for every block
// whose window misses c. The last maximum in scan order is therefore in block
// column c + 15: 63, 64, 65 for c = 48, 49, 50. Transposed for rows: bar in
// block row r, peak in block row r + 15. When the weighted entropy were 0
// everywhere the peak would be the last block and the window (191, 351); the
// other coordinate, away from its far edge, shows that it is not.
TEST(RegionOfInterestFlush, PeakOnTheFlushBlockAndOneEitherSide) {
  struct StCase {
    int column;  // block column of a vertical bar, or -1
    int row;     // block row of a horizontal bar, or -1
    int origin;  // x0 for a vertical bar, y0 for a horizontal one
    const char* why;
  };
  const StCase cases[] = {
      {48, -1, 188, "peak column 63: 4 * 63 - 64 = 188"},
      {49, -1, 192, "peak column 64: 192 + 128 = 320, flush, kept"},
      {50, -1, 191, "peak column 65: 196 + 128 > 320, so 320 - 128 - 1"},
      {-1, 88, 348, "peak row 103: 4 * 103 - 64 = 348"},
      {-1, 89, 352, "peak row 104: 352 + 128 = 480, flush, kept"},
      {-1, 90, 351, "peak row 105: 356 + 128 > 480, so 480 - 128 - 1"},
  };
  // Vertical bars span block rows 40 .. 70, horizontal ones block columns
  // 20 .. 40, so the other coordinate's peak lies within 15 blocks of them.
  for (const StCase& c : cases) {
    SCOPED_TRACE(c.why);
    const bool vertical = c.column >= 0;
    const int left = vertical ? 4 * c.column : 80;
    const int top = vertical ? 160 : 4 * c.row;
    const int width = vertical ? 4 : 84;
    const int height = vertical ? 124 : 4;
    ClImage window;
    BlackBar(window, left, top, width, height);
    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);

    const ClImage& dark = *sample.GetDarkPixelMask();
    for (int y = 0; y < BoundaryWindows::kHeight; ++y) {
      for (int x = 0; x < BoundaryWindows::kWidth; ++x) {
        const bool bar = x >= left && x < left + width && y >= top && y < top + height;
        ASSERT_EQ(At(dark, x, y), bar ? 255 : 0) << x << "," << y;
      }
    }

    const ClFakeFingerDetectionSample::ClROI& roi = *sample.GetROI(128);
    if (vertical) {
      EXPECT_EQ(roi.m_nX0, c.origin);
      EXPECT_GE(roi.m_nY0, 4 * (40 - 15) - 64);
      EXPECT_LE(roi.m_nY0, 4 * (70 + 15) - 64);
    } else {
      EXPECT_EQ(roi.m_nY0, c.origin);
      EXPECT_LE(roi.m_nX0, 4 * (40 + 15) - 64);
    }
    const ClImage& normalized = *sample.GetNormalizedImage();
    for (int y = 0; y < 128; y += 127) {
      for (int x = 0; x < 128; x += 127) {
        EXPECT_EQ(At(roi.m_oImage, x, y), At(normalized, roi.m_nX0 + x, roi.m_nY0 + y)) << x << "," << y;
      }
    }
  }
}

}  // namespace
