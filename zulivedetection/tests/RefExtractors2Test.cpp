// Worked cases of the reference of the last five extractors (envelope
// profile, ridge spectrum, ridge edge ring, high-pass ratio, finger
// mean-spread): tiny hand-made samples whose values are reasoned by hand, and
// the correction of each one's first value against coefficients worked by
// hand from its weight rows.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imageprocessing/IpFilterMid.h"
#include "imageprocessing/IpFourier2.h"
#include "zulivedetection/tests/reference/RefExtractors2Detail.h"
#include "zutools/FpImage.h"

namespace {

using FdRef::FingerData;
using FdRef::Plane;
using FdRef::RefVertex;

Plane MakePlane(int width, int height, uint8_t value = 0) {
  Plane p;
  p.width = width;
  p.height = height;
  p.px.assign(static_cast<size_t>(width) * height, value);
  return p;
}

void FillRect(Plane& p, int x0, int y0, int x1, int y1, uint8_t value) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      p.at(x, y) = value;
    }
  }
}

// A sample whose masks have the window's size, the window at (0, 0).
FingerData MakeSample(int size = 128) {
  FingerData d;
  d.input = MakePlane(size, size);
  d.fingerMask = MakePlane(size, size);
  d.darkMask = MakePlane(size, size);
  d.brightMask = MakePlane(size, size);
  d.normalized = MakePlane(size, size);
  d.roi128.image = MakePlane(128, 128);
  return d;
}

// ---------------------------------------------------------------------------
// Helpers against the image operators (tested on their own).

void ToImage(const Plane& p, ClImage& img) {
  img.Create(ClImage::eUInt8, p.width, p.height, 1, 0, 0);
  for (int y = 0; y < p.height; ++y) {
    std::memcpy(img.Data() + static_cast<size_t>(y) * img.LineSamples(), &p.px[static_cast<size_t>(y) * p.width],
                p.width);
  }
}

Plane RandomPlane(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  Plane p = MakePlane(width, height);
  for (uint8_t& v : p.px) {
    v = static_cast<uint8_t>(rng() & 0xFF);
  }
  return p;
}

void ExpectSameAsFilterMid(const Plane& in, const Plane& ours, int width) {
  ClImage src;
  ToImage(in, src);
  ClImage dst;
  ClIpFilterMid filter;
  ASSERT_EQ(0, filter.Execute(&src, &dst, width));
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      ASSERT_EQ(dst.Data()[static_cast<size_t>(y) * dst.LineSamples() + x], ours.at(x, y))
          << "width " << width << " at " << x << "," << y;
    }
  }
}

TEST(RefExtractors2Helpers, MeansMatchTheMeanFilter) {
  const Plane in = RandomPlane(20, 13, 7);
  ExpectSameAsFilterMid(in, FdRef::RefMean3x3(in), 3);
  ExpectSameAsFilterMid(in, FdRef::RefBoxMean(in, 5), 5);
  const Plane big = RandomPlane(128, 128, 11);
  ExpectSameAsFilterMid(big, FdRef::RefBoxMean(big, 21), 21);
}

TEST(RefExtractors2Helpers, MeanFixedPointRounding) {
  // An inside 3 x 3 sum of 13 gives 1, an edge sum of 9 gives 1, a corner sum
  // of 6 gives 2.
  Plane p = MakePlane(5, 5);
  p.at(2, 2) = 13;
  EXPECT_EQ(1, FdRef::RefMean3x3(p).at(2, 2));
  Plane e = MakePlane(5, 5);
  e.at(2, 0) = 9;
  EXPECT_EQ(1, FdRef::RefMean3x3(e).at(2, 0));
  Plane c = MakePlane(5, 5);
  c.at(0, 0) = 6;
  EXPECT_EQ(2, FdRef::RefMean3x3(c).at(0, 0));
}

TEST(RefExtractors2Helpers, SpectrumMatchesTheFourierOperator) {
  const Plane in = RandomPlane(16, 12, 3);
  ClImage src;
  src.Create(ClImage::eDouble64, in.width, in.height, 1, 0, 0);
  double* s = reinterpret_cast<double*>(src.Data());
  for (size_t i = 0; i < in.px.size(); ++i) {
    s[i] = in.px[i];
  }
  ClImage spectrum;
  Fourier::ClIpFourier2 fourier;
  ASSERT_EQ(0, fourier.Execute(&src, &spectrum));
  ASSERT_EQ(9, spectrum.Width());
  ASSERT_EQ(12, spectrum.Height());
  const double* f = reinterpret_cast<const double*>(spectrum.Data());
  const std::vector<std::complex<double>> ours = FdRef::RefHalfSpectrum(in);
  ASSERT_EQ(ours.size(), static_cast<size_t>(9 * 12));
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(f[2 * i], ours[i].real(), 1e-9) << i;
    EXPECT_NEAR(f[2 * i + 1], ours[i].imag(), 1e-9) << i;
  }
}

TEST(RefExtractors2Helpers, RidgeSpectrumWithTheFourierOperatorsMagnitudes) {
  // The direct transform sums in another order than the fast one: the eight
  // values agree within rounding.
  FingerData d = MakeSample();
  d.roi256.image = RandomPlane(256, 256, 9);
  ClImage src;
  src.Create(ClImage::eDouble64, 256, 256, 1, 0, 0);
  double* s = reinterpret_cast<double*>(src.Data());
  for (size_t i = 0; i < d.roi256.image.px.size(); ++i) {
    s[i] = d.roi256.image.px[i];
  }
  ClImage spectrum;
  Fourier::ClIpFourier2 fourier;
  ASSERT_EQ(0, fourier.Execute(&src, &spectrum));
  const double* f = reinterpret_cast<const double*>(spectrum.Data());
  std::vector<double> magnitude(256 * 129);
  for (size_t i = 0; i < magnitude.size(); ++i) {
    magnitude[i] = std::sqrt(f[2 * i] * f[2 * i] + f[2 * i + 1] * f[2 * i + 1]);
  }
  const std::vector<double> expected = FdRef::RefRidgeSpectrumFromMagnitudes(magnitude);
  const std::vector<double> raw = FdRef::RefRidgeSpectrumRaw(d);
  for (int u = 0; u < 8; ++u) EXPECT_NEAR(expected[u], raw[u], 1e-9) << u;
}

TEST(RefExtractors2Helpers, SpectrumOfAConstant) {
  const std::vector<std::complex<double>> f = FdRef::RefHalfSpectrum(MakePlane(8, 6, 5));
  EXPECT_DOUBLE_EQ(5.0 * 8 * 6, f[0].real());
  EXPECT_DOUBLE_EQ(0.0, f[0].imag());
  for (size_t i = 1; i < f.size(); ++i) {
    EXPECT_NEAR(0.0, std::abs(f[i]), 1e-9) << i;
  }
}

// ---------------------------------------------------------------------------
// Envelope profile.

TEST(RefOstrelProfile, TriangleFillOfARightTriangle) {
  Plane t = MakePlane(16, 16);
  Plane f = MakePlane(16, 16);
  FdRef::RefFillTriangle(t, f, RefVertex{0, 0, 0}, RefVertex{8, 0, 80}, RefVertex{8, 8, 160}, 2);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = y <= 7 && x >= y && x <= 7;
      EXPECT_EQ(inside ? 10 * (x + y) : 0, t.at(x, y)) << x << "," << y;
      EXPECT_EQ(inside ? 2 : 0, f.at(x, y)) << x << "," << y;
    }
  }
}

TEST(RefOstrelProfile, TriangleFillBoundaries) {
  // Counter-clockwise: the boundaries cross and nothing is drawn.
  Plane t = MakePlane(16, 16);
  Plane f = MakePlane(16, 16);
  FdRef::RefFillTriangle(t, f, RefVertex{0, 0, 50}, RefVertex{8, 8, 50}, RefVertex{8, 0, 50}, 4);
  for (uint8_t v : f.px) EXPECT_EQ(0, v);
  // Flat bottom: row y spans floor(4 - y/2) up to floor(4 + y/2) exclusive;
  // the top row is empty and the bottom row 8 is not drawn.
  FdRef::RefFillTriangle(t, f, RefVertex{4, 0, 50}, RefVertex{8, 8, 50}, RefVertex{0, 8, 50}, 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = y >= 1 && y <= 7 && 2 * x >= 8 - y - (y % 2) && 2 * x < 8 + y - (y % 2);
      EXPECT_EQ(inside ? 4 : 0, f.at(x, y)) << x << "," << y;
      EXPECT_EQ(inside ? 50 : 0, t.at(x, y)) << x << "," << y;
    }
  }
}

TEST(RefOstrelProfile, TriangleWhoseRightBoundaryTurns) {
  // (4, 0), (8, 4), (0, 8) with values 0, 80, 160: the right boundary turns
  // at row 4 and restarts at (8, 4); every drawn value is 20 x row.
  Plane t = MakePlane(16, 16);
  Plane f = MakePlane(16, 16);
  FdRef::RefFillTriangle(t, f, RefVertex{4, 0, 0}, RefVertex{8, 4, 80}, RefVertex{0, 8, 160}, 1);
  const int span[8][2] = {{4, 4}, {3, 5}, {3, 6}, {2, 7}, {2, 8}, {1, 6}, {1, 4}, {0, 2}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool inside = y < 8 && x >= span[y][0] && x < span[y][1];
      EXPECT_EQ(inside ? 1 : 0, f.at(x, y)) << x << "," << y;
      EXPECT_EQ(inside ? 20 * y : 0, t.at(x, y)) << x << "," << y;
    }
  }
}

TEST(RefOstrelProfile, NoFingerPixel) {
  const std::vector<double> raw = FdRef::RefOstrelProfileRaw(MakeSample());
  ASSERT_EQ(11u, raw.size());
  for (int i = 0; i <= 5; ++i) EXPECT_TRUE(std::isnan(raw[i])) << i;
  for (int i = 6; i <= 10; ++i) EXPECT_EQ(0.0, raw[i]) << i;
}

TEST(RefOstrelProfile, OneValidPixel) {
  // One finger pixel in each of four cells of a block: the two triangles
  // cover rows 0..7, columns 0..7, where only (0, 0) is a finger pixel.
  FingerData d = MakeSample();
  const int px[4][3] = {{0, 0, 90}, {8, 0, 100}, {0, 8, 110}, {8, 8, 120}};
  for (const auto& p : px) {
    d.fingerMask.at(p[0], p[1]) = 255;
    d.roi128.image.at(p[0], p[1]) = static_cast<uint8_t>(p[2]);
  }
  d.darkMask.at(0, 0) = 255;
  const std::vector<double> raw = FdRef::RefOstrelProfileRaw(d);
  const double expected[6] = {90 / 255.0, 90 / 255.0, 90 / 255.0, 0.0, 0.0, 180 / 255.0};
  for (int i = 0; i <= 5; ++i) EXPECT_DOUBLE_EQ(expected[i], raw[i]) << i;
  for (int i = 6; i <= 10; ++i) EXPECT_TRUE(std::isnan(raw[i])) << i;
}

TEST(RefOstrelProfile, ColumnRampOverTheWholeWindow) {
  // G = column. Darkest point of a cell: its top-left pixel; brightest: the
  // top-right one (first in scan order). Both surfaces reproduce G exactly;
  // the lower one covers rows 0..119, columns 0..119, the upper one rows
  // 0..119, columns 7..126: 120 x 113 valid pixels, columns 7..119, mean 63.
  FingerData d = MakeSample();
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      d.roi128.image.at(x, y) = static_cast<uint8_t>(x);
    }
  }
  FillRect(d.fingerMask, 0, 0, 127, 127, 255);
  FillRect(d.darkMask, 0, 0, 127, 127, 255);
  const std::vector<double> raw = FdRef::RefOstrelProfileRaw(d);
  // Sum of (x - 63)^2 over x = 7..119 is 2 * (1^2 + ... + 56^2) = 120232.
  const double spread = std::sqrt(120.0 * 120232.0 / (120.0 * 113.0 - 1.0)) / 255.0;
  const double expected[11] = {63 / 255.0, 63 / 255.0, 63 / 255.0, 0.0, 0.0, 126 / 255.0,
                               spread,     spread,     spread,     0.0, 0.0};
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(expected[i], raw[i], 1e-12) << i;
}

TEST(RefOstrelProfile, UpperSurfaceAboveTheLowerOne) {
  // G = column + 10 on the rows 7, 15, ..., 127. Darkest point of a cell: its
  // top-left pixel (L = column on rows 0..119, columns 0..119); brightest:
  // its bottom-right pixel (U = column + 10 on rows 7..126, columns 7..126).
  // Valid: rows and columns 7..119 (113 x 113), 15 of the 113 rows raised.
  FingerData d = MakeSample();
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      d.roi128.image.at(x, y) = static_cast<uint8_t>(x + (y % 8 == 7 ? 10 : 0));
    }
  }
  FillRect(d.fingerMask, 0, 0, 127, 127, 255);
  FillRect(d.darkMask, 0, 0, 127, 127, 255);
  const std::vector<double> raw = FdRef::RefOstrelProfileRaw(d);
  const double n = 113.0 * 113.0;
  const double p = 15.0 / 113.0;        // share of raised rows
  const double ssX = 113.0 * 120232.0;  // sum of (x - 63)^2 over the valid pixels
  const double meanGL = 10.0 * p;
  // G - U is -10 on the rows not raised, 0 on the raised ones.
  const double spreadGU = 10.0 * std::sqrt((1 - p) - (1 - p) * (1 - p));
  const double ssG = ssX + 113.0 * 100.0 * 113.0 * p * (1 - p);
  const double ssUG = 113.0 * (15.0 * meanGL * meanGL + 98.0 * (10.0 - meanGL) * (10.0 - meanGL));
  const double ssGL = 113.0 * (15.0 * (10.0 - meanGL) * (10.0 - meanGL) + 98.0 * meanGL * meanGL);
  const double expected[11] = {73 / 255.0,
                               63 / 255.0,
                               (63 + meanGL) / 255.0,
                               spreadGU / 127.0,
                               meanGL / 255.0,
                               136 / 255.0,
                               std::sqrt(ssX / (n - 1)) / 255.0,
                               std::sqrt(ssX / (n - 1)) / 255.0,
                               std::sqrt(ssG / (n - 1)) / 255.0,
                               std::sqrt(ssUG / (n - 1)) / 255.0,
                               std::sqrt(ssGL / (n - 1)) / 255.0};
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(expected[i], raw[i], 1e-12) << i;
}

// ---------------------------------------------------------------------------
// Ridge spectrum.

std::vector<double> Magnitudes(double value) {
  return std::vector<double>(256 * 129, value);
}

TEST(RefRidgeSpectrum, AllZeroWindowGivesNotANumber) {
  FingerData d = MakeSample();
  d.roi256.image = MakePlane(256, 256);
  const std::vector<double> raw = FdRef::RefRidgeSpectrumRaw(d);
  ASSERT_EQ(8u, raw.size());
  for (double v : raw) EXPECT_TRUE(std::isnan(v));
}

TEST(RefRidgeSpectrum, UniformMagnitudesGiveThreeRatiosOfOne) {
  const std::vector<double> raw = FdRef::RefRidgeSpectrumFromMagnitudes(Magnitudes(2.5));
  for (double v : raw) EXPECT_DOUBLE_EQ(3.0, v);
}

TEST(RefRidgeSpectrum, FirstSmoothedMaximumIsThePeak) {
  // Magnitude 4 in radius bin 10 (r^2 from 400 to 483, the vertical distance
  // of rows 128..255 being 255 - row), 1 elsewhere. Smoothed bins 9, 10 and
  // 11 are all 2, the others 1: the peak is bin 9 in every sector. Peak 9
  // reads bins 11, 13, 14, 16, 18, 22, 25, 29; only bin 11 holds 2.
  std::vector<double> m = Magnitudes(1.0);
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 129; ++j) {
      const int dy = i < 128 ? i : 255 - i;
      const int r2 = j * j + dy * dy;
      if (r2 >= 400 && r2 < 484) m[static_cast<size_t>(i) * 129 + j] = 4.0;
    }
  }
  const std::vector<double> raw = FdRef::RefRidgeSpectrumFromMagnitudes(m);
  EXPECT_DOUBLE_EQ(3.0, raw[0]);
  for (int u = 1; u < 8; ++u) EXPECT_DOUBLE_EQ(1.5, raw[u]) << u;
}

TEST(RefRidgeSpectrum, ThreeStrongestSectorsAreRead) {
  // Magnitude 1 + radius bin / 1000, except: sectors 3, 9 and 12 hold H =
  // 100, 300 and 200 in bins 19 and 20, so their smoothed peak is bin 19 with
  // (1.018 + 2H) / 3; every other sector holds 50 in bin 10 (a weaker peak at
  // bin 9). The order starts 9, 12, 3; peak 19 reads bins 23, 27, 30, 34, 38,
  // 46, 53, 61, where the smoothed ramp gives 1 + bin / 1000.
  const double pi = 3.141592653589793;
  std::vector<double> m(256 * 129);
  for (int i = 0; i < 256; ++i) {
    for (int j = 0; j < 129; ++j) {
      const int dy = i < 128 ? i : 255 - i;
      const int k = static_cast<int>(std::sqrt(static_cast<double>(j * j + dy * dy)) * 0.5);
      double theta = std::atan2(i < 128 ? i : i - 256, j);
      if (theta < 0) theta += pi;
      const int a = static_cast<int>(theta * 16 / pi);
      double v = 1.0 + k / 1000.0;
      const double h = a == 3 ? 100.0 : a == 9 ? 300.0 : a == 12 ? 200.0 : 0.0;
      if (h > 0 && (k == 19 || k == 20)) v = h;
      if (h == 0 && k == 10) v = 50.0;
      m[static_cast<size_t>(i) * 129 + j] = v;
    }
  }
  const int bins[8] = {23, 27, 30, 34, 38, 46, 53, 61};
  const std::vector<double> raw = FdRef::RefRidgeSpectrumFromMagnitudes(m);
  for (int u = 0; u < 8; ++u) {
    const double at = 1.0 + bins[u] / 1000.0;
    double expected = 0.0;
    for (double h : {300.0, 200.0, 100.0}) expected += at / ((1.018 + 2 * h) / 3.0);
    EXPECT_NEAR(expected, raw[u], 1e-12) << u;
  }
}

// ---------------------------------------------------------------------------
// Ridge edge ring.

TEST(RefRidgeEdgeRing, NoDarkPixel) {
  const std::vector<double> raw = FdRef::RefRidgeEdgeRingRaw(MakeSample());
  EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.0}), raw);
}

TEST(RefRidgeEdgeRing, FiveWideStripeHasThreeRings) {
  // Mask columns 10..14, rows 20..60. Grey 51 on the outer layer, 102 on
  // the next, 204 on the centre line, 255 off the mask.
  FingerData d = MakeSample();
  Plane& g = d.roi128.image;
  FillRect(g, 0, 0, 127, 127, 255);
  FillRect(d.darkMask, 10, 20, 14, 60, 255);
  FillRect(g, 10, 20, 14, 60, 51);
  FillRect(g, 11, 21, 13, 59, 102);
  FillRect(g, 12, 22, 12, 58, 204);
  const std::vector<double> raw = FdRef::RefRidgeEdgeRingRaw(d);
  EXPECT_DOUBLE_EQ(0.2, raw[0]);
  EXPECT_DOUBLE_EQ(0.4, raw[1]);
  EXPECT_DOUBLE_EQ(0.8, raw[2]);
}

TEST(RefRidgeEdgeRing, BorderIsPeeledFromTheInsideOnly) {
  // Mask columns 0..2 over the whole height: ring 0 is column 2, ring 1
  // column 1, ring 2 column 0.
  FingerData d = MakeSample();
  FillRect(d.darkMask, 0, 0, 2, 127, 255);
  FillRect(d.roi128.image, 0, 0, 0, 127, 204);
  FillRect(d.roi128.image, 1, 0, 1, 127, 102);
  FillRect(d.roi128.image, 2, 0, 2, 127, 51);
  const std::vector<double> raw = FdRef::RefRidgeEdgeRingRaw(d);
  EXPECT_DOUBLE_EQ(0.2, raw[0]);
  EXPECT_DOUBLE_EQ(0.4, raw[1]);
  EXPECT_DOUBLE_EQ(0.8, raw[2]);
}

TEST(RefRidgeEdgeRing, EmptyRingsTakeTheOuterValue) {
  struct Case {
    int width;
    double expected[3];
  };
  // Grey 100 on the outer layer, 200 inside it.
  const Case cases[] = {{2, {100 / 255.0, 100 / 255.0, 100 / 255.0}},
                        {3, {100 / 255.0, 200 / 255.0, 200 / 255.0}},
                        {4, {100 / 255.0, 200 / 255.0, 200 / 255.0}}};
  for (const Case& c : cases) {
    FingerData d = MakeSample();
    FillRect(d.darkMask, 30, 30, 30 + c.width - 1, 90, 255);
    FillRect(d.roi128.image, 30, 30, 30 + c.width - 1, 90, 100);
    if (c.width > 2) FillRect(d.roi128.image, 31, 31, 30 + c.width - 2, 89, 200);
    const std::vector<double> raw = FdRef::RefRidgeEdgeRingRaw(d);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c.expected[k], raw[k]) << "width " << c.width << " ring " << k;
  }
}

// ---------------------------------------------------------------------------
// High-pass ratio.

TEST(RefHipass, NoInnerDarkPixelOrConstantWindow) {
  FingerData d = MakeSample();
  FillRect(d.darkMask, 10, 10, 11, 60, 255);  // two wide: nothing inside
  FillRect(d.roi128.image, 0, 0, 127, 127, 77);
  EXPECT_EQ((std::vector<double>{1.0, 0.0}), FdRef::RefHipassRaw(d));
  FillRect(d.darkMask, 20, 20, 60, 60, 255);  // constant grey: no high-pass
  EXPECT_EQ((std::vector<double>{1.0, 0.0}), FdRef::RefHipassRaw(d));
}

TEST(RefHipass, SingleInnerPixel) {
  // Grey 100 with a 3 x 3 sum of 810: mean ((810 + 4) * 455) >> 12 = 90.
  FingerData d = MakeSample();
  FillRect(d.darkMask, 40, 40, 42, 42, 255);
  FillRect(d.roi128.image, 40, 40, 42, 42, 89);
  d.roi128.image.at(41, 41) = 100;
  d.roi128.image.at(42, 42) = 87;
  EXPECT_EQ((std::vector<double>{-9.0, 0.0}), FdRef::RefHipassRaw(d));
}

TEST(RefHipass, TwoInnerPixels) {
  // Mask 4 x 3: inner pixels (11, 11) = 83 and (12, 11) = 43, grey 50
  // elsewhere. Both 3 x 3 sums are 476: fixed-point mean 53 (not 52).
  // d = 30 and -10; mean ratio (20 / 2) / 63; variances 400 and 400.
  FingerData d = MakeSample();
  FillRect(d.darkMask, 10, 10, 13, 12, 255);
  FillRect(d.roi128.image, 0, 0, 127, 127, 50);
  d.roi128.image.at(11, 11) = 83;
  d.roi128.image.at(12, 11) = 43;
  const std::vector<double> raw = FdRef::RefHipassRaw(d);
  EXPECT_DOUBLE_EQ(53.0 / 63.0, raw[0]);
  EXPECT_DOUBLE_EQ(1.0, raw[1]);
}

// ---------------------------------------------------------------------------
// Finger mean-spread.

TEST(RefFingerMeanSpread, ZeroSpreadGivesOne) {
  FingerData d = MakeSample();
  FillRect(d.roi128.image, 0, 0, 127, 127, 140);
  EXPECT_EQ(1.0, FdRef::RefFingerMeanSpreadRaw(d)[0]);  // no finger pixel
  FillRect(d.fingerMask, 20, 20, 100, 100, 255);
  EXPECT_EQ(1.0, FdRef::RefFingerMeanSpreadRaw(d)[0]);  // constant window
}

TEST(RefFingerMeanSpread, SpreadOfTwelvePointEight) {
  // Left half 100, right half 132; four finger pixels far left (mean 100),
  // one far right (mean 132): variance 4 * 32^2 / 25, spread 12.8.
  FingerData d = MakeSample();
  FillRect(d.roi128.image, 0, 0, 63, 127, 100);
  FillRect(d.roi128.image, 64, 0, 127, 127, 132);
  d.fingerMask.at(20, 20) = 255;
  d.fingerMask.at(30, 40) = 255;
  d.fingerMask.at(40, 60) = 255;
  d.fingerMask.at(50, 80) = 255;
  d.fingerMask.at(100, 50) = 255;
  EXPECT_NEAR(0.1, FdRef::RefFingerMeanSpreadRaw(d)[0], 1e-14);
}

TEST(RefFingerMeanSpread, WindowIsCutAtTheCorner) {
  // 255 at (0, 0) only: the corner's 11 x 11 window gives 255 / 121 = 2
  // (truncated), the far corner 0; spread 1 over the two finger pixels.
  FingerData d = MakeSample();
  d.roi128.image.at(0, 0) = 255;
  d.fingerMask.at(0, 0) = 255;
  d.fingerMask.at(127, 127) = 255;
  EXPECT_DOUBLE_EQ(1.0 / 128.0, FdRef::RefFingerMeanSpreadRaw(d)[0]);
}

// ---------------------------------------------------------------------------
// Corrected values of row 0 against worked values. With the statistics
// s = (0.3, 0.15, 0.6, 0.2, 0.45, 0.25, 0.4), a raw value x > 0 and the weight
// rows P and Q, the correction is ln(x * cP) * cQ, where cP = sum of P_j / s_j
// and cQ = sum of Q_k / s_k; both are worked by hand below from the
// extractor's row 0 for mode 1 and for every other mode. This pins the row
// each mode chooses and the reference's correction of it; x is the
// reference's own raw value, whose worked cases are above.

FingerData WithStatistics(FingerData d) {
  d.statistics = {0.3, 0.15, 0.6, 0.2, 0.45, 0.25, 0.4};
  return d;
}

struct CorrectionCase {
  const char* name;
  FdRef::ExtractorValues (*extractor)(const FingerData&, int);
  size_t count;
  double cP5, cQ5;  // every mode other than 1
  double cP1, cQ1;  // mode 1
};

void ExpectCorrectedRowZero(const CorrectionCase& c, const FingerData& d) {
  for (int mode : {5, 0, 1}) {
    const FdRef::ExtractorValues v = c.extractor(d, mode);
    ASSERT_EQ(c.count, v.raw.size()) << c.name;
    ASSERT_EQ(c.count, v.corrected.size()) << c.name;
    ASSERT_GT(v.raw[0], 0.0) << c.name << " mode " << mode;
    const bool one = mode == 1;
    const double expected = std::log(v.raw[0] * (one ? c.cP1 : c.cP5)) * (one ? c.cQ1 : c.cQ5);
    EXPECT_NEAR(expected, v.corrected[0], 1e-13 * std::fabs(expected)) << c.name << " mode " << mode;
  }
}

TEST(RefExtractors2Corrected, RowZeroUsesTheExtractorsWeights) {
  const CorrectionCase ostrel = {"envelope profile", FdRef::RefOstrelProfileValues, 11,
                                 // 0.919 / 0.6 + 0.019 / 0.2 + 0.062 / 0.4 = 1069 / 600
                                 1069.0 / 600,
                                 // 0.039 / 0.6 + 0.961 / 0.45 = 3961 / 1800
                                 3961.0 / 1800,
                                 // 0.27 / 0.3 + 0.006 / 0.15 + 0.226 / 0.6 + 0.006 / 0.2
                                 // + 0.249 / 0.45 + 0.021 / 0.25 + 0.221 / 0.4 = 2.5365
                                 2.5365,
                                 // 0.29 / 0.3 + 0.021 / 0.15 + 0.237 / 0.6 + 0.273 / 0.45
                                 // + 0.179 / 0.4 = 3067 / 1200
                                 3067.0 / 1200};
  const CorrectionCase spectrum = {"ridge spectrum", FdRef::RefAnalyseRidgeSpectrum, 8,
                                   // 0.002 / 0.15 + 0.013 / 0.2 + 0.985 / 0.45 = 4081 / 1800
                                   4081.0 / 1800,
                                   // 0.084 / 0.6 + 0.916 / 0.45 = 979 / 450
                                   979.0 / 450,
                                   // 1 / 0.45
                                   20.0 / 9,
                                   // 0.502 / 0.3 + 0.009 / 0.15 + 0.134 / 0.6 + 0.346 / 0.45
                                   // + 0.008 / 0.4 = 2471 / 900
                                   2471.0 / 900};
  const CorrectionCase rings = {"ridge edge ring", FdRef::RefCheckRidgeEdges, 3,
                                // 0.533 / 0.3 + 0.133 / 0.6 + 0.334 / 0.45 = 4933 / 1800
                                4933.0 / 1800,
                                // 0.829 / 0.6 + 0.171 / 0.25 = 6197 / 3000
                                6197.0 / 3000,
                                // 0.287 / 0.3 + 0.232 / 0.6 + 0.262 / 0.45 + 0.219 / 0.4 = 8903 / 3600
                                8903.0 / 3600,
                                // 0.325 / 0.2 + 0.675 / 0.4 = 53 / 16
                                53.0 / 16};
  const CorrectionCase hipass = {"high-pass ratio", FdRef::RefCheckHipass, 2,
                                 // 0.397 / 0.3 + 0.026 / 0.15 + 0.224 / 0.6 + 0.353 / 0.45 = 2389 / 900
                                 2389.0 / 900,
                                 // 0.168 / 0.3 + 0.832 / 0.45 = 542 / 225
                                 542.0 / 225,
                                 // 0.287 / 0.3 + 0.232 / 0.6 + 0.262 / 0.45 + 0.219 / 0.4 = 8903 / 3600
                                 8903.0 / 3600,
                                 // 0.985 / 0.3 + 0.015 / 0.15 = 203 / 60
                                 203.0 / 60};
  const CorrectionCase spread = {"mean spread", FdRef::RefFingerMinMaxMean, 1,
                                 // 0.099 / 0.15 + 0.901 / 0.25 = 4.264
                                 4.264,
                                 // 0.35 / 0.6 + 0.65 / 0.45 = 73 / 36
                                 73.0 / 36,
                                 // 0.389 / 0.15 + 0.611 / 0.4 = 989 / 240
                                 989.0 / 240,
                                 // 0.418 / 0.3 + 0.582 / 0.45 = 403 / 150
                                 403.0 / 150};

  FingerData d = WithStatistics(MakeSample());
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      d.roi128.image.at(x, y) = static_cast<uint8_t>(x + 2 * (y % 8));
    }
  }
  FillRect(d.fingerMask, 4, 4, 123, 123, 255);
  FillRect(d.darkMask, 10, 10, 60, 70, 255);
  d.roi256.image = RandomPlane(256, 256, 5);
  for (const CorrectionCase* c : {&ostrel, &spectrum, &rings, &hipass, &spread}) {
    ExpectCorrectedRowZero(*c, d);
  }
}

TEST(RefExtractors2Corrected, ZeroRawStaysZero) {
  // No inner dark pixel: raw values 1 and 0; the 0 stays 0 after correction.
  const FdRef::ExtractorValues v = FdRef::RefCheckHipass(WithStatistics(MakeSample()), 5);
  EXPECT_EQ((std::vector<double>{1.0, 0.0}), v.raw);
  EXPECT_EQ(0.0, v.corrected[1]);
}

// ---------------------------------------------------------------------------
// A synthetic finger through the whole derived data: every value finite.

TEST(RefExtractors2Smoke, SyntheticFingerGivesFiniteValues) {
  // Slanted ridges of period 9 inside an ellipse, a flat background.
  Plane window = MakePlane(320, 480, 40);
  const double pi = 3.141592653589793;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double ex = (x - 160) / 130.0;
      const double ey = (y - 240) / 200.0;
      if (ex * ex + ey * ey < 1.0) {
        const double phase = 2 * pi * (0.8 * x + 0.6 * y + 0.002 * (x - 160) * (y - 240)) / 9.0;
        window.at(x, y) = static_cast<uint8_t>(140 + 90 * std::sin(phase));
      }
    }
  }
  const FingerData d = FdRef::ComputeFingerData(window);
  const std::vector<std::vector<double>> all = {FdRef::RefOstrelProfileRaw(d), FdRef::RefRidgeSpectrumRaw(d),
                                                FdRef::RefRidgeEdgeRingRaw(d), FdRef::RefHipassRaw(d),
                                                FdRef::RefFingerMeanSpreadRaw(d)};
  const size_t counts[5] = {11, 8, 3, 2, 1};
  for (size_t e = 0; e < all.size(); ++e) {
    ASSERT_EQ(counts[e], all[e].size());
    for (size_t i = 0; i < all[e].size(); ++i) EXPECT_TRUE(std::isfinite(all[e][i])) << e << " " << i;
  }
  // Means of grey values over 255 and ring means lie in 0..1.
  for (int i : {0, 1, 2, 5}) EXPECT_GE(all[0][i], 0.0);
  for (double v : all[2]) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
}

}  // namespace
