#include "zulivedetection/PrFingerMinMaxMean.h"

#include <cmath>
#include <new>

#include "imageprocessing/IpFilterMid.h"
#include "zutools/Exception.h"

namespace {
const char kSource[] = "PrFingerMinMaxMean";
}  // namespace

ClPrFingerMinMaxMean::ClPrFingerMinMaxMean() : m_dMeanSpread(0.0) {
  ClPrFingerMinMaxMean::ResetParameters();
}

ClPrFingerMinMaxMean::~ClPrFingerMinMaxMean() = default;

void ClPrFingerMinMaxMean::ResetParameters() {
  m_dMeanSpread = 0.0;
  m_poInSample = nullptr;
  ResetValues(kValueCount, false);
}

ClProcessorBase* ClPrFingerMinMaxMean::CreateInstance() {
  ClProcessorBase* p = new (std::nothrow) ClPrFingerMinMaxMean();
  if (p == nullptr) throw ClExBadAlloc();
  return p;
}

const char* ClPrFingerMinMaxMean::GetName() {
  return "ClPrFingerMinMaxMean";
}

int ClPrFingerMinMaxMean::Process() {
  ClFakeFingerDetectionSample* sample = Sample("Input sample not assigned.", kSource, 41);
  double spread = 0.0;
  try {
    ClFakeFingerDetectionSample::ClROI local;
    ClFakeFingerDetectionSample::ClROI* roi = Window(local);
    spread = MeanSpread(roi->m_oImage, *sample->GetFingerMask(), roi->m_nX0, roi->m_nY0);
  } catch (const std::bad_alloc&) {
    throw ClExBadAlloc();
  }
  m_dMeanSpread = spread;
  m_aRawValues.m_pData[0] = spread > 0 ? spread : 1.0;
  return 0;
}

double ClPrFingerMinMaxMean::MeanSpread(ClImage& window, const ClImage& mask, int x0, int y0) {
  ClImage smoothed;
  ClIpFilterMid().Execute(&window, &smoothed, kSmoothing);

  double spread = 0.0;
  double sum = 0.0;
  double squares = 0.0;
  unsigned n = 0;
  for (int y = 0; y < smoothed.Height(); ++y) {
    const uint8_t* s = smoothed.Data() + static_cast<ptrdiff_t>(y) * smoothed.LineBytes();
    const uint8_t* m = mask.Data() + static_cast<ptrdiff_t>(y0 + y) * mask.LineBytes() + x0;
    for (int x = 0; x < smoothed.Width(); ++x) {
      if (m[x] == 0) continue;
      ++n;
      sum += s[x];
      squares += static_cast<double>(s[x]) * s[x];
    }
  }
  if (n > 0) {
    const double mean = sum / n;
    spread = std::sqrt(squares / n - mean * mean) * 0.0078125;
  }
  return spread;
}

void ClPrFingerMinMaxMean::AppendCorrectedValues(ClValues* out, int mode) {
  AppendCorrected(out, mode, FakeDetection::CorrectionTables::kFingerMinMaxMean, kSource, 163);
}
