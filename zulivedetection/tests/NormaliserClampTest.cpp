// The band-pass normaliser's clamp of 128 + v to 0..255, on a square wave
// whose filtered values can be worked out by hand.

#include <gtest/gtest.h>

#include "zulivedetection/IpNormalizeImagesFD.h"
#include "zulivedetection/tests/BoundaryWindows.h"

namespace {

TEST(NormaliserClamp, SquareWaveOvershootsAndIsClamped) {
  // Columns of period 8, four at 255 and four at 0. Every 15-wide window
  // holds a 255, so the closing is 255 and the background minus the input,
  // inverted, is the input again. Its spectrum has only the constant (weight
  // 0) and the columns 40 and 120 of row 0 (weights 0.99989 and 0.77440).
  // The wave is 127.5 + 127.5 * (c1 + c3) with
  //   c1 = 0.5, 1.20711, 1.20711, 0.5 and c3 = 0.5, -0.20711, -0.20711, 0.5
  // over its four bright columns (negated over the dark ones), so
  //   128 + 127.5 * (0.99989 * c1 + 0.77440 * c3)
  // is 241.1, 261.4, 261.4, 241.1 and 14.9, -5.4, -5.4, 14.9: the middle
  // columns of each half leave the range and are clamped.
  const uint8_t expected[8] = {241, 255, 255, 241, 14, 0, 0, 14};
  ClImage in;
  ClImage out;
  BoundaryWindows::Create(in);
  for (int y = 0; y < BoundaryWindows::kHeight; ++y) {
    for (int x = 0; x < BoundaryWindows::kWidth; ++x) BoundaryWindows::At(in, x, y) = x % 8 < 4 ? 255 : 0;
  }
  FakeDetection::ClIpNormalizeImagesFD normalizer;
  normalizer.m_pInImage = &in;
  normalizer.m_pOutImage = &out;
  ASSERT_EQ(normalizer.Execute(), 0);
  for (int y = 0; y < BoundaryWindows::kHeight; y += 7) {
    for (int x = 0; x < BoundaryWindows::kWidth; ++x) {
      ASSERT_EQ(BoundaryWindows::At(out, x, y), expected[x % 8]) << x << "," << y;
    }
  }
}

}  // namespace
