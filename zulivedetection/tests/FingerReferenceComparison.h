#pragma once
// The library's finger items and feature values against the independent
// reference, window by window: images and integers bit for bit, doubles
// equal (not-a-number equal to not-a-number).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imageprocessing/IpConvertDataType.h"
#include "imageprocessing/IpFourier2.h"
#include "zulivedetection/tests/FingerFixtures.h"
#include "zulivedetection/tests/reference/RefCorrectionTables.h"
#include "zulivedetection/tests/reference/RefExtractors2Detail.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace FingerComparison {

struct StReferenceValues {
  FdRef::ExtractorValues values;
  bool refused = false;
  int code = 0;  // of a refusal that carries one
};

struct StReferenceFinger {
  FdRef::FingerData data;
  std::vector<StReferenceValues> values;  // in the driver's order
};

inline StReferenceFinger ReferenceFinger(const FdRef::Plane& window) {
  StReferenceFinger r;
  r.data = FdRef::ComputeFingerData(window, FingerFixtures::kResolution);
  for (const FingerFixtures::StExtractor& e : FingerFixtures::Extractors()) {
    StReferenceValues v;
    try {
      v.values = e.reference(r.data, 5);
    } catch (const ClException& x) {
      v.refused = true;
      v.code = x.GetCode();
    }
    r.values.push_back(v);
  }
  return r;
}

// The fixtures and their reference, computed once per test program.
inline const std::vector<FingerFixtures::StFixture>& Fixtures() {
  static const std::vector<FingerFixtures::StFixture> kFixtures = FingerFixtures::All();
  return kFixtures;
}

inline const StReferenceFinger& Reference(size_t fixture) {
  static std::map<size_t, StReferenceFinger> cache;
  auto it = cache.find(fixture);
  if (it == cache.end()) it = cache.emplace(fixture, ReferenceFinger(Fixtures()[fixture].window)).first;
  return it->second;
}

inline std::string FixtureName(const testing::TestParamInfo<size_t>& info) {
  return Fixtures()[info.param].name;
}

inline int CountNonZero(const FdRef::Plane& p) {
  int n = 0;
  for (uint8_t v : p.px) n += v != 0;
  return n;
}

// Empty when equal, else the size or the number of differing pixels and the first.
inline std::string PlaneDifference(const FdRef::Plane& library, const FdRef::Plane& reference) {
  std::ostringstream s;
  if (library.width != reference.width || library.height != reference.height) {
    s << "size " << library.width << " x " << library.height << " against " << reference.width << " x "
      << reference.height;
    return s.str();
  }
  int differing = 0;
  for (int y = 0; y < library.height; ++y) {
    for (int x = 0; x < library.width; ++x) {
      if (library.at(x, y) == reference.at(x, y)) continue;
      if (differing++ == 0) {
        s << "first at (" << x << ", " << y << "): " << int{library.at(x, y)} << " against " << int{reference.at(x, y)};
      }
    }
  }
  if (differing != 0) s << "; " << differing << " pixels differ";
  return s.str();
}

inline bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

inline void ExpectSameValues(const std::vector<double>& library, const std::vector<double>& reference,
                             const std::string& what) {
  ASSERT_EQ(library.size(), reference.size()) << what;
  for (size_t i = 0; i < library.size(); ++i) {
    EXPECT_PRED2(Same, library[i], reference[i]) << what << " value " << i;
  }
}

// The ridge spectrum's reference sums its Fourier transform directly, the
// library's transform operator in its own (fast) order; the order of those
// sums is free, so the values agree within rounding only: 2e-14 relative at
// most on the fixtures. 1e-12 relative (at least 1e-15 absolute) leaves a
// margin of 50 and lies far below any change of a bin, a multiplier or a
// weight. The spectrum of the transform operator itself, binned by the
// reference, must give the library's values exactly (below).
constexpr double kSpectrumBound = 1e-12;

inline bool Near(double a, double b) {
  if (Same(a, b)) return true;
  return std::fabs(a - b) <= std::max(1e-15, kSpectrumBound * std::max(std::fabs(a), std::fabs(b)));
}

inline void ExpectNearValues(const std::vector<double>& library, const std::vector<double>& reference,
                             const std::string& what) {
  ASSERT_EQ(library.size(), reference.size()) << what;
  for (size_t i = 0; i < library.size(); ++i) {
    EXPECT_PRED2(Near, library[i], reference[i]) << what << " value " << i;
  }
}

// The ridge spectrum's raw values from the transform operator's spectrum of
// the reference's 256 x 256 region, binned and compared by the reference.
inline std::vector<double> RidgeSpectrumOfTheOperator(const FdRef::Plane& region) {
  ClImage grey;
  FingerFixtures::ToImage(region, grey);
  ClImage real;
  ClIpConvertDataType().Execute(&grey, &real, ClImage::eDouble64);
  ClImage spectrum;
  Fourier::ClIpFourier2().Execute(&real, &spectrum);
  std::vector<double> magnitude;
  for (int i = 0; i < spectrum.Height(); ++i) {
    const double* row =
        reinterpret_cast<const double*>(spectrum.Data()) + static_cast<ptrdiff_t>(i) * spectrum.LineSamples();
    for (int j = 0; j < spectrum.Width(); ++j)
      magnitude.push_back(std::sqrt(row[2 * j] * row[2 * j] + row[2 * j + 1] * row[2 * j + 1]));
  }
  return FdRef::RefRidgeSpectrumFromMagnitudes(magnitude);
}

inline bool AllFinite(const std::vector<double>& values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Every item and every extractor's values of the library against the reference.
inline void Compare(const FingerFixtures::StLibraryFinger& library, const StReferenceFinger& reference) {
  const FdRef::FingerData& l = library.data;
  const FdRef::FingerData& r = reference.data;
  EXPECT_EQ(PlaneDifference(l.input, r.input), "") << "input";
  EXPECT_EQ(PlaneDifference(l.fingerMask, r.fingerMask), "") << "finger mask";
  for (const auto& smoothed : r.smoothedMasks) {
    ASSERT_EQ(l.smoothedMasks.count(smoothed.first), 1u) << smoothed.first;
    EXPECT_EQ(PlaneDifference(l.smoothedMasks.at(smoothed.first), smoothed.second), "")
        << "smoothed mask " << smoothed.first;
  }
  EXPECT_EQ(PlaneDifference(l.darkMask, r.darkMask), "") << "dark-pixel mask";
  EXPECT_EQ(PlaneDifference(l.brightMask, r.brightMask), "") << "bright-pixel mask";
  EXPECT_EQ(PlaneDifference(l.normalized, r.normalized), "") << "normalised image";
  EXPECT_EQ(l.roi128.left, r.roi128.left);
  EXPECT_EQ(l.roi128.top, r.roi128.top);
  EXPECT_EQ(PlaneDifference(l.roi128.image, r.roi128.image), "") << "region 128";
  EXPECT_EQ(l.roi256.left, r.roi256.left);
  EXPECT_EQ(l.roi256.top, r.roi256.top);
  EXPECT_EQ(PlaneDifference(l.roi256.image, r.roi256.image), "") << "region 256";
  // The sums behind the statistics are integers held exactly in doubles, so
  // the order of summation cannot show.
  for (int i = 0; i < 7; ++i) EXPECT_PRED2(Same, l.statistics[i], r.statistics[i]) << "statistic " << i;
  EXPECT_EQ(l.fingerPixelCount, r.fingerPixelCount);

  const std::vector<FingerFixtures::StExtractor>& extractors = FingerFixtures::Extractors();
  ASSERT_EQ(library.values.size(), extractors.size());
  ASSERT_EQ(reference.values.size(), extractors.size());
  for (size_t k = 0; k < extractors.size(); ++k) {
    const std::string name = extractors[k].name;
    const FingerFixtures::StLibraryValues& lv = library.values[k];
    const StReferenceValues& rv = reference.values[k];
    if (rv.refused) {
      EXPECT_NE(lv.processCode, 0) << name << ": the reference refuses with " << rv.code;
      EXPECT_EQ(lv.processCode, rv.code) << name;
      continue;
    }
    ASSERT_EQ(lv.processCode, 0) << name << ": the library refuses, the reference does not";
    if (name == "AnalyseRidgeSpectrum") {
      const std::vector<double> raw = RidgeSpectrumOfTheOperator(r.roi256.image);
      ExpectSameValues(lv.raw, raw, name + " raw of the transform operator's spectrum");
      ExpectSameValues(lv.corrected,
                       FdRef::Correct(raw, r, FdRef::CorrectionTable(static_cast<int>(k), 5, false),
                                      FdRef::CorrectionTable(static_cast<int>(k), 5, true)),
                       name + " corrected of the transform operator's spectrum");
      // A region without contrast has an exactly zero spectrum outside the
      // constant term in the operator (all values 0 / 0) but rounding noise
      // in the direct sums, whose ratios mean nothing: such a region is
      // compared through the operator's spectrum only.
      if (!std::all_of(raw.begin(), raw.end(), [](double v) { return std::isnan(v); })) {
        ExpectNearValues(lv.raw, rv.values.raw, name + " raw");
        ExpectNearValues(lv.corrected, rv.values.corrected, name + " corrected");
      }
      continue;
    }
    ExpectSameValues(lv.raw, rv.values.raw, name + " raw");
    if (lv.correctionCode != 0) {
      // The library refuses a high-pass value that is not finite after the
      // correction (a statistic of 0 or a logarithm of a value below 0)
      // where the reference passes it on.
      EXPECT_EQ(name, "CheckHipass");
      EXPECT_EQ(lv.correctionCode, ZRC_ERROR_INTERNAL) << name;
      EXPECT_FALSE(AllFinite(rv.values.corrected)) << name;
      continue;
    }
    ExpectSameValues(lv.corrected, rv.values.corrected, name + " corrected");
  }
}

// What each fixture is for, seen in the reference's items.
inline void ExpectTheFixturesRule(const std::string& name, const FdRef::FingerData& r) {
  const int dark = CountNonZero(r.darkMask);
  if (name == "Blank") {
    EXPECT_EQ(r.fingerPixelCount, 0);
    EXPECT_EQ(dark, 0);
    return;
  }
  if (name == "OneDarkPixel") {
    ASSERT_EQ(dark, 1);
    EXPECT_NE(r.darkMask.at(314, 400), 0);
    EXPECT_GE(314, r.roi128.left);
    EXPECT_LT(314, r.roi128.left + 128);
    EXPECT_GE(400, r.roi128.top);
    EXPECT_LT(400, r.roi128.top + 128);
    return;
  }
  EXPECT_GT(r.fingerPixelCount, 10000) << name;
  EXPECT_GT(dark, 1000) << name;
  if (name == "HardRidges") {
    int brightAt255 = 0;
    int darkAt0 = 0;
    for (int y = 0; y < 128; ++y) {
      for (int x = 0; x < 128; ++x) {
        const int v = r.roi128.image.at(x, y);
        brightAt255 += v == 255 && r.brightMask.at(r.roi128.left + x, r.roi128.top + y) != 0;
        darkAt0 += v == 0 && r.darkMask.at(r.roi128.left + x, r.roi128.top + y) != 0;
      }
    }
    EXPECT_GT(brightAt255, 100);
    EXPECT_GT(darkAt0, 100);
  }
  if (name == "EdgeCutFinger") {
    // The finger reaches the frame of the mask on the left and at the bottom.
    EXPECT_NE(r.fingerMask.at(4, 400), 0);
    EXPECT_NE(r.fingerMask.at(60, 475), 0);
  }
  if (name == "TwoBlobs") {
    EXPECT_NE(r.fingerMask.at(205, 280), 0);
    EXPECT_EQ(r.fingerMask.at(55, 80), 0);
  }
  if (name == "RingWithHole") {
    EXPECT_NE(r.fingerMask.at(165, 230), 0);
    EXPECT_EQ(r.input.at(165, 230), 24);
  }
}

}  // namespace FingerComparison
