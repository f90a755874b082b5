#pragma once
// Smoothed dark-pixel statistics: the 128 x 128 window of the normalised
// image smoothed by mean filters of widths 11, 3 and 5; over the window's dark
// pixels the mean and the spread of each smoothed image (6 values).

#include "zulivedetection/LiveDetectionFeatureExtractorBase.h"

class ClPrRidgeStatistics : public ClPrLiveDetectionFeatureExtractorBase {
 public:
  static constexpr int kValueCount = 6;
  static constexpr int kFilterCount = 3;
  // Filter widths in the order of the values.
  static constexpr int kWidths[kFilterCount] = {11, 3, 5};

  ClPrRidgeStatistics();
  ~ClPrRidgeStatistics() override;

  // Sample pointer null, six zero raw and corrected values, statistics 0.
  void ResetParameters() override;
  ClProcessorBase* CreateInstance() override;
  const char* GetName() override;
  // -701 "Sample not assigned" without a sample.
  int Process() override;
  void AppendCorrectedValues(ClValues* out, int mode) override;

  // Over the pixels of window inside the dark mask (read at the window's
  // corner x0, y0): sums, squares, means and population deviations of the
  // window smoothed with each of kWidths. Returns the number of such pixels.
  int Accumulate(const ClImage& window, const ClImage& darkMask, int x0, int y0);
  // Accumulate; with more than one dark pixel the values of WriteValues into
  // values and true, else values untouched and false.
  bool Measure(const ClImage& window, const ClImage& darkMask, int x0, int y0, double values[kValueCount]);
  // Values from the statistics of Accumulate: (2 m - 1) / 255 for the means,
  // (2 sd - 1) / 128 for the deviations.
  void WriteValues(double values[kValueCount]) const;

 private:
  double m_adSums[kFilterCount];
  double m_adSquares[kFilterCount];
  double m_adMeans[kFilterCount];
  double m_adDeviations[kFilterCount];
};
