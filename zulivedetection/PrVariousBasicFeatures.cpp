#include "zulivedetection/PrVariousBasicFeatures.h"

#include <cmath>
#include <new>

#include "zutools/Exception.h"
#include "zutools/Histogram.h"

namespace {
const char kSource[] = "PrVariousBasicFeatures";
}  // namespace

ClPrVariousBasicFeatures::StMaskStatistics ClPrVariousBasicFeatures::Measure(const ClImage& window, const ClImage& mask,
                                                                             int x0, int y0) {
  ClHistogram histogram;
  StMaskStatistics s{};
  const int size = window.Width();
  for (int y = 0; y < window.Height(); ++y) {
    const uint8_t* w = window.Data() + static_cast<ptrdiff_t>(y) * window.LineBytes();
    const uint8_t* m = mask.Data() + static_cast<ptrdiff_t>(y0 + y) * mask.LineBytes() + x0;
    for (int x = 0; x < size; ++x) {
      // The window's value where the mask is set (masks hold 0 and 255 only: w AND m).
      ++histogram.m_nBins[w[x] & m[x]];
      s.count += m[x] != 0;
    }
  }
  s.mean = histogram.Mean(1, 255) / 255.0;
  s.spread = histogram.StdDev(1, 255) * 0.0078125;
  const double n = static_cast<double>(window.Width()) * window.Height() - histogram.m_nBins[0];
  double e = 0.0;
  for (int i = 1; i <= 254; ++i) {
    const double p = histogram.m_nBins[i] / n;
    if (p > 0) e -= p * std::log(p);
  }
  s.entropy = (e / std::log(2.0)) / (std::log(256.0) / std::log(2.0));
  return s;
}

ClPrVariousBasicFeatures::ClPrVariousBasicFeatures() {
  ClPrVariousBasicFeatures::ResetParameters();
}

ClPrVariousBasicFeatures::~ClPrVariousBasicFeatures() = default;

void ClPrVariousBasicFeatures::ResetParameters() {
  m_poInSample = nullptr;
  ResetValues(kValueCount, true);
}

ClProcessorBase* ClPrVariousBasicFeatures::CreateInstance() {
  ClProcessorBase* p = new (std::nothrow) ClPrVariousBasicFeatures();
  if (p == nullptr) throw ClExBadAlloc();
  return p;
}

const char* ClPrVariousBasicFeatures::GetName() {
  return "ClPrVariousBasicFeatures";
}

int ClPrVariousBasicFeatures::Process() {
  ClFakeFingerDetectionSample* sample = Sample("Input sample not assigned", kSource, 38);
  ClFakeFingerDetectionSample::ClROI local;
  const ClFakeFingerDetectionSample::ClROI* roi = Window(local);
  const StMaskStatistics dark = Measure(roi->m_oImage, *sample->GetDarkPixelMask(), roi->m_nX0, roi->m_nY0);
  const StMaskStatistics bright = Measure(roi->m_oImage, *sample->GetBrightPixelMask(), roi->m_nX0, roi->m_nY0);
  const double values[kValueCount] = {dark.mean,
                                      dark.spread,
                                      dark.entropy,
                                      bright.mean,
                                      bright.spread,
                                      bright.entropy,
                                      static_cast<double>(bright.count) / static_cast<double>(dark.count),
                                      dark.count * 0.00006103515625};
  for (double v : values) m_aRawValues.Add(v);
  return 0;
}

void ClPrVariousBasicFeatures::AppendCorrectedValues(ClValues* out, int mode) {
  AppendCorrected(out, mode, FakeDetection::CorrectionTables::kVariousBasicFeatures, kSource, 163);
}
