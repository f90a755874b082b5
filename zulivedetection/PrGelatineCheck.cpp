#include "zulivedetection/PrGelatineCheck.h"

#include <new>

#include "zutools/Exception.h"

namespace {
const char kSource[] = "PrGelatineCheck";
}  // namespace

ClPrGelatineCheck::ClPrGelatineCheck() : m_dRatio(0.0) {
  ClPrGelatineCheck::ResetParameters();
}

ClPrGelatineCheck::~ClPrGelatineCheck() = default;

void ClPrGelatineCheck::ResetParameters() {
  ResetValues(kValueCount, false);
  m_dRatio = 0.0;
}

ClProcessorBase* ClPrGelatineCheck::CreateInstance() {
  ClProcessorBase* p = new (std::nothrow) ClPrGelatineCheck();
  if (p == nullptr) throw ClExBadAlloc();
  return p;
}

const char* ClPrGelatineCheck::GetName() {
  return "ClPrGelatineCheck";
}

int ClPrGelatineCheck::Process() {
  ClFakeFingerDetectionSample* sample = Sample("Input sample not assigned", kSource, 38);
  try {
    ClFakeFingerDetectionSample::ClROI local;
    const ClFakeFingerDetectionSample::ClROI* roi = Window(local);
    m_dRatio = VerticalStepRatio(roi->m_oImage, *sample->GetFingerMask(), roi->m_nX0, roi->m_nY0);
  } catch (const std::bad_alloc&) {
    throw ClExBadAlloc();
  }
  m_aRawValues.m_pData[0] = m_dRatio;
  return 0;
}

double ClPrGelatineCheck::VerticalStepRatio(const ClImage& w, const ClImage& mask, int x0, int y0) {
  auto maskRow = [&](int y) { return mask.Data() + static_cast<ptrdiff_t>(y0 + y) * mask.LineBytes(); };
  double decreasing = 0.0;
  double increasing = 0.0;
  for (int y = 0; y + 1 < w.Height(); ++y) {
    const uint8_t* top = w.Data() + static_cast<ptrdiff_t>(y) * w.LineBytes();
    const uint8_t* bottom = top + w.LineBytes();
    const uint8_t* m0 = maskRow(y) + x0;
    const uint8_t* m1 = maskRow(y + 1) + x0;
    for (int x = 0; x < w.Width(); ++x) {
      if (m0[x] == 0 || m1[x] == 0) continue;
      const int d = top[x] - bottom[x];
      if (d > 0) {
        decreasing += d * d;
      } else {
        increasing += d * d;
      }
    }
  }
  return decreasing / increasing;
}

void ClPrGelatineCheck::AppendCorrectedValues(ClValues* out, int mode) {
  AppendCorrected(out, mode, FakeDetection::CorrectionTables::kGelatineCheck, kSource, 129);
}
