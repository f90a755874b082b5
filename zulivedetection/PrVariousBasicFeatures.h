#pragma once
// First feature extractor: mean, spread and entropy of the 128 x 128 window
// of the normalised image under the dark-pixel and under the bright-pixel
// mask, and the share of the window each mask holds (8 values).

#include <cstdint>

#include "zulivedetection/LiveDetectionFeatureExtractorBase.h"

class ClPrVariousBasicFeatures : public ClPrLiveDetectionFeatureExtractorBase {
 public:
  static constexpr int kValueCount = 8;

  ClPrVariousBasicFeatures();
  ~ClPrVariousBasicFeatures() override;

  // Sample pointer null, 8 zero corrected values; the raw values are left.
  void ResetParameters() override;
  ClProcessorBase* CreateInstance() override;
  const char* GetName() override;
  // Appends the 8 raw values; -701 "Input sample not assigned" without a sample.
  int Process() override;
  void AppendCorrectedValues(ClValues* out, int mode) override;

  // Mean, spread and entropy of the window's grey values under one mask, and
  // the mask's non-zero bytes.
  struct StMaskStatistics {
    double mean;
    double spread;
    double entropy;
    uint32_t count;
  };
  // The statistics of the grey values of window (128 x 128) where mask (read
  // at the window's corner x0, y0) is set: mean and spread over the grey
  // values 1 to 255, entropy over 1 to 254 of those counted, and the count of
  // mask bytes set (grey value 0 included).
  static StMaskStatistics Measure(const ClImage& window, const ClImage& mask, int x0, int y0);
};
