#include "zulivedetection/PrRidgeStatistics.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "imageprocessing/IpFilterMid.h"
#include "zutools/Exception.h"

namespace {
const char kSource[] = "PrRidgeStatistics";
}  // namespace

constexpr int ClPrRidgeStatistics::kWidths[kFilterCount];

ClPrRidgeStatistics::ClPrRidgeStatistics() {
  ClPrRidgeStatistics::ResetParameters();
}

ClPrRidgeStatistics::~ClPrRidgeStatistics() = default;

void ClPrRidgeStatistics::ResetParameters() {
  m_poInSample = nullptr;
  for (int i = 0; i < kFilterCount; ++i) {
    m_adSums[i] = 0.0;
    m_adSquares[i] = 0.0;
    m_adMeans[i] = 0.0;
    m_adDeviations[i] = 0.0;
  }
  ResetValues(kValueCount, false);
}

ClProcessorBase* ClPrRidgeStatistics::CreateInstance() {
  ClProcessorBase* p = new (std::nothrow) ClPrRidgeStatistics();
  if (p == nullptr) throw ClExBadAlloc();
  return p;
}

const char* ClPrRidgeStatistics::GetName() {
  return "ClPrRidgeStatistics";
}

int ClPrRidgeStatistics::Process() {
  ClFakeFingerDetectionSample* sample = Sample("Sample not assigned", kSource, 50);
  try {
    ClFakeFingerDetectionSample::ClROI local;
    const ClFakeFingerDetectionSample::ClROI* roi = Window(local);
    Measure(roi->m_oImage, *sample->GetDarkPixelMask(), roi->m_nX0, roi->m_nY0, m_aRawValues.m_pData);
  } catch (const std::bad_alloc&) {
    throw ClExBadAlloc();
  }
  return 0;
}

int ClPrRidgeStatistics::Accumulate(const ClImage& window, const ClImage& darkMask, int x0, int y0) {
  ClImage copy;
  copy.Copy(window);
  ClImage smoothed[kFilterCount];
  ClIpFilterMid filter;
  filter.Execute(&copy, &smoothed[1], 3);
  filter.Execute(&copy, &smoothed[2], 5);
  filter.Execute(&copy, &smoothed[0], 11);

  int n = 0;
  for (int i = 0; i < kFilterCount; ++i) m_adSums[i] = m_adSquares[i] = 0.0;
  for (int y = 0; y < window.Height(); ++y) {
    const uint8_t* dark = darkMask.Data() + static_cast<std::ptrdiff_t>(y0 + y) * darkMask.LineBytes() + x0;
    for (int x = 0; x < window.Width(); ++x) {
      if (dark[x] == 0) continue;
      ++n;
      for (int i = 0; i < kFilterCount; ++i) {
        const double v = smoothed[i].Data()[static_cast<std::ptrdiff_t>(y) * smoothed[i].LineBytes() + x];
        m_adSums[i] += v;
        m_adSquares[i] += v * v;
      }
    }
  }
  for (int i = 0; i < kFilterCount && n > 0; ++i) {
    m_adMeans[i] = m_adSums[i] / n;
    m_adDeviations[i] = std::sqrt(m_adSquares[i] / n - m_adMeans[i] * m_adMeans[i]);
  }
  return n;
}

bool ClPrRidgeStatistics::Measure(const ClImage& window, const ClImage& darkMask, int x0, int y0,
                                  double values[kValueCount]) {
  if (Accumulate(window, darkMask, x0, y0) <= 1) return false;
  WriteValues(values);
  return true;
}

void ClPrRidgeStatistics::WriteValues(double values[kValueCount]) const {
  for (int i = 0; i < kFilterCount; ++i) {
    values[i] = (2 * m_adMeans[i] - 1) / 255;
    values[kFilterCount + i] = (2 * m_adDeviations[i] - 1) * 0.0078125;
  }
}

void ClPrRidgeStatistics::AppendCorrectedValues(ClValues* out, int mode) {
  AppendCorrected(out, mode, FakeDetection::CorrectionTables::kRidgeStatistics, kSource, 172);
}
