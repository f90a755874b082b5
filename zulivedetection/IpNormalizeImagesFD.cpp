#include "zulivedetection/IpNormalizeImagesFD.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "imageprocessing/IpConvertDataType.h"
#include "imageprocessing/IpFilterMax.h"
#include "imageprocessing/IpFilterMid.h"
#include "imageprocessing/IpFilterMin.h"
#include "imageprocessing/IpFourier2.h"
#include "imageprocessing/IpInvert.h"
#include "imageprocessing/IpSubtract.h"
#include "zutools/Exception.h"
#include "zutools/Immortal.h"
#include "zutools/StatusCodes.h"

namespace FakeDetection {

namespace {

constexpr int kFilterWidth = 15;
constexpr int kModeXY = 3;

// Guards building and freeing the table; never destroyed, so a use from a
// static destructor that runs after this file's finds it.
std::mutex& WeightsMutex() {
  static TpImmortal<std::mutex> mutex;
  return mutex.Get();
}

// Frees the table when the library is unloaded (and when the process ends);
// a use after that builds it again.
struct ClWeightsRelease {
  ~ClWeightsRelease() { ClIpNormalizeImagesFD::ReleaseWeights(); }
} g_weightsRelease;

}  // namespace

double* ClIpNormalizeImagesFD::s_pBandPassWeights = nullptr;
std::atomic<int> ClIpNormalizeImagesFD::s_nBandPassWeights{0};

void ClIpNormalizeImagesFD::BuildWeights() {
  double* weights = new (std::nothrow) double[ClIpNormalizeImagesFD::kWeightCount];
  if (weights == nullptr) throw ClExBadAlloc();
  for (int r = 0; r < ClIpNormalizeImagesFD::kHeight; ++r) {
    for (int k = 0; k < ClIpNormalizeImagesFD::kSpectrumWidth; ++k) {
      weights[r * ClIpNormalizeImagesFD::kSpectrumWidth + k] = ClIpNormalizeImagesFD::Weight(r, k);
    }
  }
  s_pBandPassWeights = weights;
  s_nBandPassWeights.store(kWeightCount, std::memory_order_release);
}

void ClIpNormalizeImagesFD::ReleaseWeights() {
  std::lock_guard<std::mutex> lock(WeightsMutex());
  s_nBandPassWeights.store(0, std::memory_order_release);
  delete[] s_pBandPassWeights;
  s_pBandPassWeights = nullptr;
}

ClIpNormalizeImagesFD::ClIpNormalizeImagesFD() {
  AddDataType(ClImage::eUInt8);
  // A failed build throws and leaves no table, so a later construction tries again.
  Weights();
}

ClIpNormalizeImagesFD::~ClIpNormalizeImagesFD() = default;

ClProcessorBase* ClIpNormalizeImagesFD::CreateInstance() {
  ClProcessorBase* p = new (std::nothrow) ClIpNormalizeImagesFD();
  if (p == nullptr) throw ClExBadAlloc();
  return p;
}

const char* ClIpNormalizeImagesFD::GetName() {
  return "ClIpNormalizeImagesFD";
}

double ClIpNormalizeImagesFD::Weight(int r, int k) {
  const double rho = std::min(r, kHeight - r);
  const double d2 = rho * rho + static_cast<double>(k) * k;
  return 1.0 / (1.0 + std::pow(144.0 / d2, 4)) * 1.0 / (1.0 + std::pow(d2 / 19600.0, 4));
}

const double* ClIpNormalizeImagesFD::Weights() {
  if (s_nBandPassWeights.load(std::memory_order_acquire) != 0) return s_pBandPassWeights;
  std::lock_guard<std::mutex> lock(WeightsMutex());
  if (s_nBandPassWeights.load(std::memory_order_relaxed) == 0) BuildWeights();
  return s_pBandPassWeights;
}

void ClIpNormalizeImagesFD::CheckDataTypes() {
  NewIpBase::ClIp1to1Base::CheckDataTypes();
  if (m_pInImage->Width() != kWidth || m_pInImage->Height() != kHeight) {
    throw ClException("invalid image dimension", ZRC_ERROR_INVALID_PARAMETER, false, "Unknown", -1);
  }
}

int ClIpNormalizeImagesFD::Process() {
  ClImage* in = m_pInImage;
  ClImage* out = m_pOutImage;

  // Background: grey closing of the input, smoothed.
  ClImage closed;
  ClImage background;
  {
    ClImage dilated;
    ClIpFilterMax().Execute(in, &dilated, kFilterWidth, kModeXY);
    ClIpFilterMin().Execute(&dilated, &closed, kFilterWidth, kModeXY);
  }
  ClIpFilterMid().Execute(&closed, &background, kFilterWidth);

  // Background minus input, clamped to 0..255, inverted, as double.
  ClImage b;
  ClIpSubtract().Execute(&background, in, &b, ClImage::eDefault);
  ClIpInvert().ExecuteInPlace(&b);
  ClIpConvertDataType().Execute(&b, &b, ClImage::eDouble64);

  Fourier::ClIpFourier2 fourier;
  ClImage spectrum;
  fourier.Execute(&b, &spectrum);
  const double* weights = Weights();
  const int rows = std::min(spectrum.Height(), kHeight);
  const int columns = std::min(spectrum.Width(), kSpectrumWidth);
  const int stride = spectrum.LineSamples();
  double* s = reinterpret_cast<double*>(spectrum.Data());
  for (int r = 0; r < rows; ++r) {
    double* row = s + static_cast<ptrdiff_t>(r) * stride;
    const double* w = weights + r * kSpectrumWidth;
    for (int k = 0; k < columns; ++k) {
      row[2 * k] *= w[k];
      row[2 * k + 1] *= w[k];
    }
  }
  fourier.Execute(&spectrum, &b);

  const int bStride = b.LineSamples();
  double* p = reinterpret_cast<double*>(b.Data());
  for (int y = 0; y < b.Height(); ++y) {
    double* row = p + static_cast<ptrdiff_t>(y) * bStride;
    for (int x = 0; x < b.Width(); ++x) {
      double v = row[x] + 128.0;
      if (v > 255.0) v = 255.0;
      if (v < 0.0) v = 0.0;
      row[x] = v;
    }
  }
  ClIpConvertDataType().Execute(&b, out, ClImage::eUInt8);
  return 0;
}

}  // namespace FakeDetection
