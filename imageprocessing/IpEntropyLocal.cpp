#include "imageprocessing/IpEntropyLocal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "platform/NumericConvert.h"
#include "zutools/Exception.h"
#include "zutools/ParameterContainer.h"
#include "zutools/ParameterNumeric.h"
#include "zutools/StatusCodes.h"

namespace {

const char kSourceFile[] = "IpEntropyLocal";
constexpr int kLineNoInput = 48;
constexpr int kLineNoOutput = 50;
constexpr int kLineNotOdd = 52;
constexpr int kLineTooHigh = 55;
constexpr int kLineTooWide = 58;
constexpr int kBins = 256;

// An entropy in bits on the output's scale, before it is truncated.
inline double OutputScale(double bits) {
  return bits * 0.125 * 255;
}

// The entropy of one window from its histogram as defined: the terms of the
// occupied bins summed in bin order, from the table of full windows or with
// a logarithm each for a clipped window of `count` samples.
double ExactBits(const int32_t* bins, double count, const double* fullTerms, double ln2) {
  double sum = 0.0;
  if (fullTerms != nullptr) {
    for (int b = 0; b < kBins; ++b) {
      if (bins[b] != 0) sum += fullTerms[bins[b]];
    }
    return -sum;
  }
  for (int b = 0; b < kBins; ++b) {
    if (bins[b] == 0) continue;
    const double p = bins[b] / count;
    sum += p * std::log(p);
  }
  return -sum / ln2;
}

// Moves the window one column on: the samples of column `leaving` (none for
// -1) leave it and those of column `entering` (none for -1) enter it, row by
// row, each row's leaving sample first, so that no count ever exceeds the
// window's samples. Returns the change of the sum of c ln c. Both columns,
// each as its upper and lower half, are walked in one loop with separate
// sums: a run of equal samples then waits on its own quarter's counts only.
inline double SlideColumn(const unsigned char* window, std::ptrdiff_t stride, int rows, int leaving, int entering,
                          int32_t* bins, const double* step) {
  double in0 = 0.0;
  double in1 = 0.0;
  double out0 = 0.0;
  double out1 = 0.0;
  // The upper and the lower half of each column side by side.
  const int half = rows / 2;
  const std::ptrdiff_t lower = half * stride;
  if (leaving >= 0 && entering >= 0) {
    const unsigned char* l = window + leaving;
    const unsigned char* e = window + entering;
    for (int r = 0; r < half; ++r, l += stride, e += stride) {
      out0 += step[--bins[l[0]]];
      in0 += step[bins[e[0]]++];
      out1 += step[--bins[l[lower]]];
      in1 += step[bins[e[lower]]++];
    }
    if (rows % 2 != 0) {
      out0 += step[--bins[l[lower]]];
      in0 += step[bins[e[lower]]++];
    }
  } else if (leaving >= 0) {
    const unsigned char* l = window + leaving;
    for (int r = 0; r < half; ++r, l += stride) {
      out0 += step[--bins[l[0]]];
      out1 += step[--bins[l[lower]]];
    }
    if (rows % 2 != 0) out0 += step[--bins[l[lower]]];
  } else if (entering >= 0) {
    const unsigned char* e = window + entering;
    for (int r = 0; r < half; ++r, e += stride) {
      in0 += step[bins[e[0]]++];
      in1 += step[bins[e[lower]]++];
    }
    if (rows % 2 != 0) in0 += step[bins[e[lower]]++];
  }
  return (in0 + in1) - (out0 + out1);
}

}  // namespace

ClIpEntropyLocal::ClIpEntropyLocal() : m_nInFilterSize(15), m_nHalfSize(0) {
  AddDataType(ClImage::eUInt8);
}

ClIpEntropyLocal::~ClIpEntropyLocal() = default;

void ClIpEntropyLocal::ResetParameters() {}

void ClIpEntropyLocal::DeclareParameters(ClParameterContainer* container) {
  ClIp1to1Base::DeclareParameters(container);
  auto* size = container->CreateParameter<TpParameterNumeric<int32_t>>("nInFilterSize");
  size->Bind(&m_nInFilterSize);
  size->SetFlags(ClParameter::eFlagInput);
}

ClProcessorBase* ClIpEntropyLocal::CreateInstance() {
  ClIpEntropyLocal* instance = new (std::nothrow) ClIpEntropyLocal();
  if (instance == nullptr) throw ClExBadAlloc();
  return instance;
}

const char* ClIpEntropyLocal::GetName() {
  return "ClIpEntropyLocal";
}

int ClIpEntropyLocal::Process() {
  if (m_pInImage == nullptr)
    throw ClException("No input image assigned", ZRC_ERROR_BAD_POINTER, false, kSourceFile, kLineNoInput);
  if (m_pOutImage == nullptr)
    throw ClException("No output image assigned", ZRC_ERROR_BAD_POINTER, false, kSourceFile, kLineNoOutput);
  const int s = m_nInFilterSize;
  // The remainder keeps the sign of s: even, zero and negative sizes fail.
  if (s % 2 != 1)
    throw ClException("Filter size needs to be odd.", ZRC_ERROR_INVALID_PARAMETER, false, kSourceFile, kLineNotOdd);
  if (s > m_pInImage->Height()) {
    throw ClException("Filter size is larger than input image's height.", ZRC_ERROR_INVALID_PARAMETER, false,
                      kSourceFile, kLineTooHigh);
  }
  if (s > m_pInImage->Width()) {
    throw ClException("Filter size is larger than input image's width.", ZRC_ERROR_INVALID_PARAMETER, false,
                      kSourceFile, kLineTooWide);
  }

  const int n = s * s;
  const double full = n;
  m_EntropyTerms.Resize(n + 1);
  m_EntropyTerms.m_pData[0] = 0.0;
  const double ln2 = std::log(2.0);
  for (int k = 1; k <= n; ++k) {
    const double p = k / full;
    m_EntropyTerms.m_pData[k] = p * std::log(p) / ln2;
  }
  m_nHalfSize = (s - 1) / 2;

  // An output that is the input is written through a temporary: the window
  // reads rows that lie behind the row being written.
  if (m_pOutImage == m_pInImage) {
    ClImage temporary;
    Compute(*m_pInImage, temporary);
    m_pOutImage->Swap(temporary);
  } else {
    Compute(*m_pInImage, *m_pOutImage);
  }
  return 0;
}

// The window's entropy is known from a running sum S of c ln c over its bin
// counts c: with n samples, E = (ln n - S / n) / ln 2. S moves by one table
// step per sample entering or leaving the window and is summed afresh at the
// start of every row. Its rounding error is bounded, so a pixel whose entropy
// lies farther than that bound from an output step gets its byte from S; the
// others (about one in a million) are summed as defined from the histogram.
void ClIpEntropyLocal::Compute(const ClImage& in, ClImage& out) {
  const int width = in.Width();
  const int height = in.Height();
  const int s = m_nInFilterSize;
  const int h = m_nHalfSize;
  const int n = s * s;
  const double full = n;
  const double ln2 = std::log(2.0);
  const double lnFull = std::log(full);
  const double perBit = 1.0 / ln2;
  const double* terms = m_EntropyTerms.m_pData;

  out.Create(ClImage::eUInt8, width, height, 1, 0, 0);
  // A window of one pixel has no rows above its centre: refused as an empty
  // range by the histogram.
  if (h == 0) m_Histogram.Create(in, 0, 0, 1, 0);

  // c ln c = c ln n + n (p ln p) with p = c / n, from the table of full
  // windows (p log2 p); step[c] = (c + 1) ln (c + 1) - c ln c.
  std::unique_ptr<double[]> cLnC(new (std::nothrow) double[static_cast<size_t>(n) + 1]);
  std::unique_ptr<double[]> step(new (std::nothrow) double[static_cast<size_t>(n)]);
  if (!cLnC || !step) throw ClExBadAlloc();
  cLnC[0] = 0.0;
  for (int c = 1; c <= n; ++c) cLnC[c] = c * lnFull + full * (terms[c] * ln2);
  for (int c = 0; c < n; ++c) step[c] = cLnC[c + 1] - cLnC[c];

  // Bound of the error of E: every operation on S errs by at most u |S|
  // (|S| <= n ln n), the table entries by a few u n ln n each, and E divides
  // S by at least the smallest window's (h + 1)^2 samples. Kept 16 times over.
  const double u = std::numeric_limits<double>::epsilon() / 2;
  const double operations = 2.0 * s * width + 4.0 * kBins;
  const double smallest = static_cast<double>(h + 1) * (h + 1);
  const double margin = std::max(1e-9, 16.0 * (u * operations * 8.0 * full * lnFull / smallest / ln2 + 1e-12));

  int32_t* bins = m_Histogram.m_nBins;
  // Counts of the window of the row's first pixel.
  int32_t rowStart[kBins] = {};
  const std::ptrdiff_t inStride = in.LineBytes();
  const std::ptrdiff_t outStride = out.LineBytes();
  const int firstCols = std::min(width - 1, h) + 1;
  auto addRow = [&](int y, int32_t delta) {
    const unsigned char* row = in.Data() + y * inStride;
    for (int x = 0; x < firstCols; ++x) rowStart[row[x]] += delta;
  };
  for (int y = 0; y <= std::min(height - 1, h); ++y) addRow(y, 1);

  for (int y = 0; y < height; ++y) {
    if (y > 0) {
      if (y - h - 1 >= 0) addRow(y - h - 1, -1);
      if (y + h < height) addRow(y + h, 1);
    }
    const int top = std::max(0, y - h);
    const int rows = std::min(height - 1, y + h) - top + 1;
    const unsigned char* window = in.Data() + top * inStride;
    std::copy(rowStart, rowStart + kBins, bins);
    double sum = 0.0;
    for (int b = 0; b < kBins; ++b) sum += cLnC[bins[b]];

    unsigned char* result = out.Data() + y * outStride;
    double count = -1.0;
    double lnCount = 0.0;
    double perSample = 0.0;
    for (int x = 0; x < width; ++x) {
      if (x > 0)
        sum += SlideColumn(window, inStride, rows, x - h - 1 >= 0 ? x - h - 1 : -1, x + h < width ? x + h : -1, bins,
                           step.get());
      const int cols = std::min(width - 1, x + h) - std::max(0, x - h) + 1;
      const double samples = static_cast<double>(rows) * cols;
      if (samples != count) {
        count = samples;
        lnCount = std::log(count);
        perSample = 1.0 / count;
      }
      // Products instead of quotients: a few units in the last place more,
      // far inside the margin.
      const double bits = (lnCount - sum * perSample) * perBit;
      const int32_t low = Vlm::TruncToInt32(OutputScale(bits - margin));
      if (low == Vlm::TruncToInt32(OutputScale(bits + margin))) {
        result[x] = static_cast<unsigned char>(low);
      } else {
        result[x] =
            Vlm::FromDouble<unsigned char>(OutputScale(ExactBits(bins, count, count == n ? terms : nullptr, ln2)));
      }
    }
  }
}
