#include "zutools/Histogram.h"

#include <algorithm>
#include <cmath>

#include "zutools/Exception.h"
#include "zutools/FpImage.h"
#include "zutools/StatusCodes.h"

namespace {

// a + b as a signed 32-bit sum that wraps around modulo 2^32 (b taken modulo
// 2^32 first); computed unsigned, so the wrap is defined.
inline int32_t Add32(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Rectangles of at least this many samples are counted in four parts.
constexpr int64_t kSplitCountFrom = 4096;

// Four part histograms, one per sample position modulo 4, summed at the end:
// runs of one grey value (a background) then increment four counters in
// turn instead of waiting on one.
void CountSplit(const unsigned char* data, int64_t stride, int x0, int y0, int x1, int y1, int32_t* bins) {
  int32_t parts[4][256] = {};
  for (int y = y0; y < y1; ++y) {
    const unsigned char* row = data + y * stride;
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
      ++parts[0][row[x]];
      ++parts[1][row[x + 1]];
      ++parts[2][row[x + 2]];
      ++parts[3][row[x + 3]];
    }
    for (; x < x1; ++x) ++parts[0][row[x]];
  }
  for (int b = 0; b < 256; ++b) bins[b] += (parts[0][b] + parts[1][b]) + (parts[2][b] + parts[3][b]);
}

}  // namespace

ClHistogram::ClHistogram() {
  Clear();
}

void ClHistogram::Clear() {
  std::fill(m_nBins, m_nBins + 256, 0);
  m_nOffset = 0;
}

void ClHistogram::Create(const ClImage& image) {
  Create(image, 0, 0, image.Width(), image.Height());
}

void ClHistogram::Create(const ClImage& image, int x0, int y0, int x1, int y1) {
  Clear();
  if (image.Planes() != 1) {
    throw ClException("Color-image not supported in ClHistogram::Create.", ZRC_ERROR_INTERNAL, false, "Unknown", -1);
  }
  if (x0 >= x1 || y0 >= y1) {
    throw ClException("invalid Range in ClHistogram::Create.", ZRC_ERROR_INTERNAL, false, "Unknown", -1);
  }
  x0 = std::max(x0, 0);
  x1 = std::min(x1, image.Width());
  y0 = std::max(y0, 0);
  y1 = std::min(y1, image.Height());

  const bool isSigned = (image.DataType() & 0x80) != 0;
  const unsigned char* data = image.Data();
  const int64_t stride = image.LineBytes();
  if (data != nullptr && !isSigned && static_cast<int64_t>(x1 - x0) * (y1 - y0) >= kSplitCountFrom) {
    CountSplit(data, stride, x0, y0, x1, y1, m_nBins);
  } else if (data != nullptr) {
    for (int y = y0; y < y1; ++y) {
      const unsigned char* row = data + y * stride;
      if (isSigned) {
        for (int x = x0; x < x1; ++x) ++m_nBins[static_cast<signed char>(row[x]) + 128];
      } else {
        for (int x = x0; x < x1; ++x) ++m_nBins[row[x]];
      }
    }
  }
  m_nOffset = isSigned ? 128 : 0;
}

double ClHistogram::Mean(unsigned char lo, unsigned char hi) const {
  const int midpoint = (lo + hi) / 2;
  if (lo > hi) return midpoint;
  int32_t n = 0;
  int32_t s = 0;
  for (int i = lo; i <= hi; ++i) {
    n = Add32(n, m_nBins[i]);
    s = Add32(s, static_cast<int64_t>(i) * m_nBins[i]);
  }
  if (n == 0) return midpoint;
  return static_cast<double>(s) / n - m_nOffset;
}

double ClHistogram::StdDev(unsigned char lo, unsigned char hi) const {
  const double m = Mean(lo, hi);
  double sum = 0.0;
  for (int i = lo; i <= hi; ++i) {
    // Sample value of the bin, so a signed histogram is measured in its own values.
    const double d = (i - m_nOffset) - m;
    sum += d * d * m_nBins[i];
  }
  int32_t total = 0;
  for (int i = 0; i < 256; ++i) total = Add32(total, m_nBins[i]);
  return std::sqrt(sum / static_cast<double>(Add32(total, -1)));
}
