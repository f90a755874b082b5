#pragma once
// The feature extraction driver: runs the feature extractors on one finger
// sample (one thread each on two or more processors, else one after the
// other) and concatenates their raw and corrected values in a fixed order.

#include <memory>
#include <vector>

#include "zulivedetection/LiveDetectionFeatureExtractorBase.h"

class ClPrExtractFeatures : public ClPrLiveDetectionFeatureExtractorBase {
 public:
  using ClExtractors = std::vector<std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase>>;

  ClPrExtractFeatures();
  ~ClPrExtractFeatures() override;

  // Sample pointer null, mode 0.
  void ResetParameters() override;
  ClProcessorBase* CreateInstance() override;
  const char* GetName() override;
  // Runs the extractors and fills both vectors in table order; returns 0. An
  // extractor's exception passes to the caller; on the threaded path only
  // after every worker has ended, the first failure in table order. Every
  // allocation failure, also of a thread, is ClExBadAlloc.
  int Process() override;
  // Appends the concatenated corrected values; the mode is not used (the
  // extractors received m_nCorrectionMode during Process).
  void AppendCorrectedValues(ClValues* out, int mode) override;

  // The mode handed to every extractor; the detector sets 5.
  int m_nCorrectionMode;

 protected:
  // The extractors in the order of construction, running and concatenation.
  virtual ClExtractors CreateExtractors();

 private:
  int Run();
};
