// Independent reference of one finger's derived data and feature values, for
// tests only, written with plain loops. It shares none of the detection
// library's own code (zulivedetection) and reads nothing of its model or
// correction tables. What it does share: zutools' ClImage, ClException and
// status codes, and these image operators of imageprocessing, each pinned by
// its own tests there: ClIpFilterMid (the mean filters), ClIpLabeling (the
// finger mask's components), ClIpEntropyLocal (the block entropy), ClIpFourier2
// (the band-pass normaliser's transform), ClIpImageExtension and ClIpCut (a
// mean filter with a zero border). The comparison tests' exact check of the
// ridge spectrum also runs ClIpConvertDataType and ClIpFourier2 on the
// reference's region.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace FdRef {

// One-plane 8-bit image, rows top first, no padding.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> px;

  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
};

// A square window cut from the normalised image and its place there.
struct Region {
  int left = 0;
  int top = 0;
  Plane image;
};

// What the finger sample derives from its (inverted) input window.
struct FingerData {
  Plane input;
  Plane fingerMask;
  std::map<int, Plane> smoothedMasks;  // mean-filtered finger mask, by filter width
  Plane darkMask;
  Plane brightMask;
  Plane normalized;
  Region roi128;
  Region roi256;
  std::array<double, 7> statistics{};
  int fingerPixelCount = 0;
};

// The whole derived data of a window (320 x 480 in the library).
FingerData ComputeFingerData(const Plane& window, int resolutionPpm = 19685);

// The output correction: each raw value mapped through the statistics and
// the two weight tables (rows of 7, one per raw value).
std::vector<double> Correct(const std::vector<double>& raw, const FingerData& data, const double* p, const double* q);

struct ExtractorValues {
  std::vector<double> raw;
  std::vector<double> corrected;
};

// The raw values of extractor index 0..9 (driver order) with their
// correction through that extractor's tables for the mode.
ExtractorValues WithCorrection(std::vector<double> raw, const FingerData& data, int extractor, int mode);

// The ten extractors, in the driver's order; mode selects the weight tables.
ExtractorValues RefVariousBasicFeatures(const FingerData& data, int mode);  // 8 values
ExtractorValues RefQuarnValues(const FingerData& data, int mode);           // 3
ExtractorValues RefRidgeStatistics(const FingerData& data, int mode);       // 6
ExtractorValues RefGelatineCheck(const FingerData& data, int mode);         // 1
ExtractorValues RefRidgeEdgeCheck(const FingerData& data, int mode);        // 4
ExtractorValues RefOstrelProfileValues(const FingerData& data, int mode);   // 11
ExtractorValues RefAnalyseRidgeSpectrum(const FingerData& data, int mode);  // 8
ExtractorValues RefCheckRidgeEdges(const FingerData& data, int mode);       // 3
ExtractorValues RefCheckHipass(const FingerData& data, int mode);           // 2
ExtractorValues RefFingerMinMaxMean(const FingerData& data, int mode);      // 1

// All ten in order: 47 raw and 47 corrected values.
ExtractorValues ComputeAllFeatures(const FingerData& data, int mode = 5);

}  // namespace FdRef
