// A finger is scored on its features only with more than 10000 finger
// pixels; with fewer it gets 47 zeros.

#include <gtest/gtest.h>

#include "zulivedetection/FakeFingerDetectionSample.h"
#include "zulivedetection/IpKT10FakeDetection.h"
#include "zulivedetection/tests/BoundaryWindows.h"
#include "zulivedetection/tests/DetectorTestImages.h"
#include "zutools/StatusCodes.h"

namespace {

using BoundaryWindows::At;

// The mask image holds one dark 320 x 480 box, so the finger's window is the
// box itself.
constexpr int kBoxX = 640;
constexpr int kBoxY = 560;

struct StScan {
  ClImage image;
  ClImage mask;
};

// The judged image carries the inverted window at the box; the detector's
// inversion gives the window back.
void MakeScan(const ClImage& window, StScan* scan) {
  scan->image.Create(ClImage::eUInt8, 1600, 1600, 1, 19685, 19685);
  scan->mask.Create(ClImage::eUInt8, 1600, 1600, 1, 19685, 19685);
  scan->image.Fill<unsigned char>(255 - BoundaryWindows::kHigh);
  scan->mask.Fill<unsigned char>(255);
  for (int y = 0; y < BoundaryWindows::kHeight; ++y) {
    for (int x = 0; x < BoundaryWindows::kWidth; ++x) {
      At(scan->image, kBoxX + x, kBoxY + y) = static_cast<uint8_t>(255 - At(window, x, y));
      At(scan->mask, kBoxX + x, kBoxY + y) = 0;
    }
  }
}

TEST(FingerPixelMinimum, MoreThanTenThousandFingerPixelsGetFeatures) {
  struct StCase {
    int columns, rows;  // ridged rectangle of contrast 25
    int count;          // (columns - 10) x (rows - 10): the box eroded by 5
    bool features;
  };
  const StCase cases[] = {
      {109, 111, 99 * 101, false},  // 9999
      {135, 90, 125 * 80, false},   // 10000: not more than 10000
      {83, 147, 73 * 137, true},    // 10001
  };
  for (const StCase& c : cases) {
    SCOPED_TRACE(c.count);
    ClImage window;
    BoundaryWindows::RidgedRectangle(window, 25, 100, 150, c.columns, c.rows);
    {
      ClFakeFingerDetectionSample sample;
      sample.SetInputImage(&window);
      ASSERT_EQ(sample.GetFingerPixelCount(), c.count);
    }
    StScan scan;
    MakeScan(window, &scan);
    auto detector = MakeDetector();
    detector->m_pInImage = &scan.image;
    detector->m_pInImageMask = &scan.mask;
    ASSERT_EQ(detector->Execute(), ZRC_SUCCESS);
    ASSERT_EQ(detector->m_aFingerImages.GetCount(), 1);
    // The window the detector cut is the one built here.
    const ClImage& cut = detector->m_aFingerImages.m_pData[0];
    for (int y = 0; y < BoundaryWindows::kHeight; ++y) {
      for (int x = 0; x < BoundaryWindows::kWidth; ++x) ASSERT_EQ(At(cut, x, y), At(window, x, y)) << x << "," << y;
    }
    const ClIpKT10FakeDetection::ClValues& raw = detector->m_aFingerRawValues.m_pData[0];
    const ClIpKT10FakeDetection::ClValues& corrected = detector->m_aFingerCorrectedValues.m_pData[0];
    ASSERT_EQ(raw.GetCount(), 47);
    ASSERT_EQ(corrected.GetCount(), 47);
    int nonZero = 0;
    for (int i = 0; i < 47; ++i) nonZero += (raw.m_pData[i] != 0.0) + (corrected.m_pData[i] != 0.0);
    if (c.features) {
      EXPECT_GT(nonZero, 0);
    } else {
      EXPECT_EQ(nonZero, 0);
      EXPECT_NEAR(detector->m_dOutScore, 99.29, 0.01);  // the all-zero vector's score
    }
  }
}

}  // namespace
