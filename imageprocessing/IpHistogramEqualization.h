#pragma once
// Maps unsigned 8-bit samples through the image's cumulative histogram, so
// that the output values spread over the output's value range. One-plane
// unsigned 8-bit images only.

#include "imageprocessing/Ip1to1Base.h"

class ClHistogram;

class ClIpHistogramEqualization : public NewIpBase::ClIp1to1Base {
 public:
  ClIpHistogramEqualization();
  // Deletes the histogram.
  ~ClIpHistogramEqualization() override;
  ClIpHistogramEqualization(const ClIpHistogramEqualization&) = delete;
  ClIpHistogramEqualization& operator=(const ClIpHistogramEqualization&) = delete;

  void DescribeParameters(ClParameterInterface* list) override;
  ClProcessorBase* CreateInstance() override;
  const char* GetName() override;

  using NewIpBase::ClIp1to1Base::Process;
  // Recounts the histogram of the whole input (ClException -101 for a
  // multi-plane or empty input), then the base's per-sample path.
  int Process(ClImage* in, ClImage* out) override;
  // (outMax - outMin) x (samples <= x) / (width x height); outMin is not added.
  double MapValue(ClImage* in, ClImage* out, double x) override;

  // Created by the first run, kept and recounted by later ones.
  ClHistogram* m_pHistogram;

 protected:
  // MapValue of 0..255 from one running count.
  void FillLut(ClImage* in, ClImage* out, TpArrayStatic<unsigned char>& table) override;
};
