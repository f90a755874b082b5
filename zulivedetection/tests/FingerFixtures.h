#pragma once
// 320 x 480 inverted finger windows (finger bright on dark, as the detector
// binds them to a sample) chosen for the rules of the finger sample, and the
// library's items of one window read into the reference's record.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "synthetic/SyntheticFingerprint.h"
#include "zulivedetection/FakeFingerDetectionSample.h"
#include "zulivedetection/PrAnalyseRidgeSpectrum.h"
#include "zulivedetection/PrCheckHipass.h"
#include "zulivedetection/PrCheckRidgeEdges.h"
#include "zulivedetection/PrExtractFeatures.h"
#include "zulivedetection/PrFingerMinMaxMean.h"
#include "zulivedetection/PrGelatineCheck.h"
#include "zulivedetection/PrGetOstrelProfileValuesFD.h"
#include "zulivedetection/PrGetQuarnValues.h"
#include "zulivedetection/PrRidgeEdgeCheck.h"
#include "zulivedetection/PrRidgeStatistics.h"
#include "zulivedetection/PrVariousBasicFeatures.h"
#include "zulivedetection/tests/reference/FingerReference.h"
#include "zutools/Exception.h"

namespace FingerFixtures {

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr int kResolution = 19685;

struct StFixture {
  std::string name;
  FdRef::Plane window;
};

inline FdRef::Plane Blank(uint8_t value) {
  FdRef::Plane p;
  p.width = kWidth;
  p.height = kHeight;
  p.px.assign(static_cast<size_t>(kWidth) * kHeight, value);
  return p;
}

// Ridges of period 9 turning around a core at (coreX, coreY), on the pixels
// where inside(x, y) holds.
template <class Inside>
void PaintRidges(FdRef::Plane& p, double coreX, double coreY, Inside inside) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (!inside(x, y)) continue;
      const double r = std::hypot((x - coreX) * 1.3, y - coreY);
      const double ridge = std::cos(2 * M_PI * r / 9.0);
      p.at(x, y) = static_cast<uint8_t>(std::lround(130 + 95 * ridge + 12 * std::sin(0.031 * x + 0.017 * y)));
    }
  }
}

inline auto Ellipse(double cx, double cy, double rx, double ry) {
  return [=](int x, int y) { return std::hypot((x - cx) / rx, (y - cy) / ry) <= 1.0; };
}

inline FdRef::Plane RidgedFinger() {
  FdRef::Plane p = Blank(24);
  PaintRidges(p, 150, 210, Ellipse(160, 245, 118, 196));
  return p;
}

// Hard-edged ridges of full contrast, in bands of wide and of narrow valleys:
// the normalised image reaches 255 under the bright-pixel mask and 0 under
// the dark-pixel mask.
inline FdRef::Plane HardRidges() {
  FdRef::Plane p = Blank(10);
  const auto inside = Ellipse(165, 235, 120, 200);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (inside(x, y)) p.at(x, y) = (x + y / 3) % 14 < ((y / 24) % 2 != 0 ? 4 : 10) ? 255 : 0;
    }
  }
  return p;
}

// Cut by the left and the bottom edge of the window.
inline FdRef::Plane EdgeCutFinger() {
  FdRef::Plane p = Blank(30);
  PaintRidges(p, 60, 380, Ellipse(45, 400, 160, 210));
  return p;
}

// A large and a small finger apart: only the larger stays in the mask.
inline FdRef::Plane TwoBlobs() {
  FdRef::Plane p = Blank(24);
  PaintRidges(p, 210, 270, Ellipse(205, 280, 100, 170));
  PaintRidges(p, 55, 75, Ellipse(55, 80, 38, 58));
  return p;
}

// A ridged ring around a flat hole that joins the finger.
inline FdRef::Plane RingWithHole() {
  FdRef::Plane p = Blank(24);
  const auto outer = Ellipse(160, 240, 135, 205);
  const auto hole = Ellipse(165, 230, 55, 75);
  PaintRidges(p, 160, 240, [&](int x, int y) { return outer(x, y) && !hole(x, y); });
  return p;
}

// The finger mask is a thin strip beside two dark columns in the window's
// frame; the flat strip stretches to 255 everywhere but at one darker pixel,
// the only pixel below its local mean. It lies in the bottom-right 128 x 128
// region, where the region goes when no block holds a weighted entropy.
inline FdRef::Plane OneDarkPixel() {
  FdRef::Plane p = Blank(200);
  for (int y = 300; y < 471; ++y) {
    p.at(317, y) = 0;
    p.at(318, y) = 0;
  }
  p.at(314, 400) = 150;
  return p;
}

// A window of a synthetic scan (dark finger on light), inverted.
inline FdRef::Plane SyntheticWindow(uint32_t seed, const VlmSynthetic::StRealism& realism,
                                    VlmSynthetic::EVariant variant, int left, int top, int scanWidth, int scanHeight) {
  VlmSynthetic::StOptions options;
  options.nWidth = scanWidth;
  options.nHeight = scanHeight;
  options.nFingers = 1;
  options.nSeed = seed;
  options.eVariant = variant;
  options.stRealism = realism;
  const VlmSynthetic::StImage scan = VlmSynthetic::Generate(options);
  FdRef::Plane p = Blank(0);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      p.at(x, y) = static_cast<uint8_t>(255 - scan.aPixels[static_cast<size_t>(top + y) * scan.nWidth + left + x]);
    }
  }
  return p;
}

inline std::vector<StFixture> All() {
  VlmSynthetic::StRealism pale;
  pale.bPaleRidges = true;
  pale.bGreyBackground = true;
  VlmSynthetic::StRealism uneven;
  uneven.bUnevenContrast = true;
  uneven.bHalo = true;
  uneven.nDustSpecks = 40;
  VlmSynthetic::StRealism clean;
  return {
      {"RidgedFinger", RidgedFinger()},
      {"HardRidges", HardRidges()},
      {"EdgeCutFinger", EdgeCutFinger()},
      {"TwoBlobs", TwoBlobs()},
      {"RingWithHole", RingWithHole()},
      {"Blank", Blank(24)},
      {"OneDarkPixel", OneDarkPixel()},
      {"SyntheticPale", SyntheticWindow(3, pale, VlmSynthetic::EVariant::eFullWindow, 20, 20, 360, 520)},
      {"SyntheticUneven", SyntheticWindow(7, uneven, VlmSynthetic::EVariant::eFullWindow, 40, 10, 380, 500)},
      {"SyntheticRightEdge", SyntheticWindow(11, clean, VlmSynthetic::EVariant::eRightEdge, 280, 100, 600, 700)},
  };
}

// The window as the 8-bit image the detector binds to a sample.
inline void ToImage(const FdRef::Plane& window, ClImage& image) {
  image.Create(ClImage::eUInt8, window.width, window.height, 1, kResolution, kResolution);
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) image.Data()[y * image.LineBytes() + x] = window.at(x, y);
  }
}

inline FdRef::Plane ToPlane(const ClImage& image) {
  FdRef::Plane p;
  p.width = image.Width();
  p.height = image.Height();
  p.px.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) p.at(x, y) = image.Data()[y * image.LineBytes() + x];
  }
  return p;
}

inline FdRef::Region ToRegion(const ClFakeFingerDetectionSample::ClROI& roi) {
  FdRef::Region r;
  r.left = roi.m_nX0;
  r.top = roi.m_nY0;
  r.image = ToPlane(roi.m_oImage);
  return r;
}

// One extractor's place among the 47 values and its reference.
struct StExtractor {
  const char* name;
  int offset;
  int count;
  ClPrLiveDetectionFeatureExtractorBase* (*make)();
  FdRef::ExtractorValues (*reference)(const FdRef::FingerData&, int);
};

template <class T>
ClPrLiveDetectionFeatureExtractorBase* Make() {
  return new T();
}

inline const std::vector<StExtractor>& Extractors() {
  static const std::vector<StExtractor> kExtractors = {
      {"VariousBasicFeatures", 0, 8, Make<ClPrVariousBasicFeatures>, FdRef::RefVariousBasicFeatures},
      {"GetQuarnValues", 8, 3, Make<ClPrGetQuarnValues>, FdRef::RefQuarnValues},
      {"RidgeStatistics", 11, 6, Make<ClPrRidgeStatistics>, FdRef::RefRidgeStatistics},
      {"GelatineCheck", 17, 1, Make<ClPrGelatineCheck>, FdRef::RefGelatineCheck},
      {"RidgeEdgeCheck", 18, 4, Make<ClPrRidgeEdgeCheck>, FdRef::RefRidgeEdgeCheck},
      {"GetOstrelProfileValuesFD", 22, 11, Make<ClPrGetOstrelProfileValuesFD>, FdRef::RefOstrelProfileValues},
      {"AnalyseRidgeSpectrum", 33, 8, Make<ClPrAnalyseRidgeSpectrum>, FdRef::RefAnalyseRidgeSpectrum},
      {"CheckRidgeEdges", 41, 3, Make<ClPrCheckRidgeEdges>, FdRef::RefCheckRidgeEdges},
      {"CheckHipass", 44, 2, Make<ClPrCheckHipass>, FdRef::RefCheckHipass},
      {"FingerMinMaxMean", 46, 1, Make<ClPrFingerMinMaxMean>, FdRef::RefFingerMinMaxMean},
  };
  return kExtractors;
}

// One extractor's values in the library, or the codes of its refusals.
struct StLibraryValues {
  std::vector<double> raw;
  std::vector<double> corrected;
  int processCode = 0;     // Process refused
  int correctionCode = 0;  // the corrected output refused
};

// What the library derives from one window: every extractor's raw and
// corrected values in mode 5 and every item of the sample (smoothed masks of
// the given widths). The values are the driver's; when the driver refuses,
// each extractor runs alone on the sample, so that the refusing one shows.
struct StLibraryFinger {
  FdRef::FingerData data;
  int driverCode = 0;
  std::vector<StLibraryValues> values;  // in the driver's order
};

inline StLibraryFinger LibraryFinger(const FdRef::Plane& window, const std::vector<int>& smoothedWidths) {
  ClImage image;
  ToImage(window, image);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&image);
  StLibraryFinger f;
  // The driver first, so that on several processors its extractors compute
  // the sample's items concurrently.
  try {
    ClPrExtractFeatures driver;
    driver.m_poInSample = &sample;
    driver.m_nCorrectionMode = 5;
    driver.Execute();
    TpArrayDynamic<double, 10> raw;
    TpArrayDynamic<double, 10> corrected;
    driver.AppendValues(&raw);
    driver.AppendCorrectedValues(&corrected, 5);
    for (const StExtractor& e : Extractors()) {
      StLibraryValues v;
      for (int i = e.offset; i < e.offset + e.count && i < raw.GetCount(); ++i) v.raw.push_back(raw.m_pData[i]);
      for (int i = e.offset; i < e.offset + e.count && i < corrected.GetCount(); ++i) {
        v.corrected.push_back(corrected.m_pData[i]);
      }
      f.values.push_back(v);
    }
  } catch (const ClException& e) {
    f.driverCode = e.GetCode();
  }
  if (f.driverCode != 0) {
    for (const StExtractor& e : Extractors()) {
      StLibraryValues v;
      std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase> extractor(e.make());
      extractor->m_poInSample = &sample;
      try {
        extractor->Execute();
        v.raw.assign(extractor->m_aRawValues.m_pData,
                     extractor->m_aRawValues.m_pData + extractor->m_aRawValues.GetCount());
        TpArrayDynamic<double, 10> corrected;
        extractor->AppendCorrectedValues(&corrected, 5);
        v.corrected.assign(corrected.m_pData, corrected.m_pData + corrected.GetCount());
      } catch (const ClException& x) {
        (v.raw.empty() ? v.processCode : v.correctionCode) = x.GetCode();
      }
      f.values.push_back(v);
    }
  }
  f.data.input = ToPlane(*sample.GetInputImage());
  f.data.fingerMask = ToPlane(*sample.GetFingerMask());
  for (int width : smoothedWidths) f.data.smoothedMasks[width] = ToPlane(sample.GetSmoothedMask(width)->m_oImage);
  f.data.darkMask = ToPlane(*sample.GetDarkPixelMask());
  f.data.brightMask = ToPlane(*sample.GetBrightPixelMask());
  f.data.normalized = ToPlane(*sample.GetNormalizedImage());
  f.data.roi128 = ToRegion(*sample.GetROI(128));
  f.data.roi256 = ToRegion(*sample.GetROI(256));
  for (int i = 0; i < 7; ++i) f.data.statistics[i] = sample.GetStatistic(i);
  f.data.fingerPixelCount = sample.GetFingerPixelCount();
  return f;
}

}  // namespace FingerFixtures
