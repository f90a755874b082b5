#include "zulivedetection/tests/reference/RefExtractors1Raw.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "imageprocessing/IpCut.h"
#include "imageprocessing/IpFilterMid.h"
#include "imageprocessing/IpImageExtension.h"
#include "zulivedetection/tests/reference/RefWavelet.h"
#include "zutools/Exception.h"
#include "zutools/FpImage.h"
#include "zutools/StatusCodes.h"

namespace FdRef {
namespace {

const int kSide = 128;
const int kSamples = kSide * kSide;

const Plane& Window(const FingerData& data) {
  const Plane& w = data.roi128.image;
  if (w.width != kSide || w.height != kSide || w.px.size() != static_cast<size_t>(kSamples))
    throw std::invalid_argument("the window must be 128 x 128");
  return w;
}

// The kSide x kSide rectangle of a mask at the window's corner.
Plane CutAtWindow(const Plane& mask, const FingerData& data) {
  const int x0 = data.roi128.left;
  const int y0 = data.roi128.top;
  if (x0 < 0 || y0 < 0 || x0 + kSide > mask.width || y0 + kSide > mask.height ||
      mask.px.size() != static_cast<size_t>(mask.width) * mask.height)
    throw std::invalid_argument("the window does not lie inside the mask");
  Plane out;
  out.width = kSide;
  out.height = kSide;
  out.px.resize(kSamples);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) out.at(x, y) = mask.at(x0 + x, y0 + y);
  return out;
}

void ToImage(const Plane& p, ClImage& image) {
  image.Create(ClImage::eUInt8, p.width, p.height, 1, 0, 0);
  for (int y = 0; y < p.height; ++y) {
    unsigned char* row = image.Data() + static_cast<std::ptrdiff_t>(y) * image.LineBytes();
    for (int x = 0; x < p.width; ++x) row[x] = p.at(x, y);
  }
}

Plane FromImage(const ClImage& image) {
  Plane p;
  p.width = image.Width();
  p.height = image.Height();
  p.px.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    const unsigned char* row = image.Data() + static_cast<std::ptrdiff_t>(y) * image.LineBytes();
    for (int x = 0; x < p.width; ++x) p.at(x, y) = row[x];
  }
  return p;
}

// The mean filter operator on an 8-bit plane (Mode XY, as after construction).
Plane MeanFilter(const Plane& in, int width) {
  ClImage a, b;
  ToImage(in, a);
  ClIpFilterMid filter;
  filter.Execute(&a, &b, width);
  return FromImage(b);
}

// Mean, spread and entropy of the window's grey values under one mask, from
// the 256-bin histogram of (window AND mask) over all kSamples samples.
void MaskedGreyValues(const Plane& window, const Plane& mask, std::vector<double>& out) {
  int32_t bins[256] = {};
  for (int i = 0; i < kSamples; ++i) ++bins[window.px[i] & mask.px[i]];

  // Mean over the bins 1..255 (exact integer sums); the integer midpoint 128
  // when they are empty.
  int64_t weighted = 0;
  int64_t count = 0;
  for (int i = 1; i <= 255; ++i) {
    weighted += static_cast<int64_t>(i) * bins[i];
    count += bins[i];
  }
  const double mean = count > 0 ? static_cast<double>(weighted) / static_cast<double>(count) : (1 + 255) / 2;

  // Deviation over the bins 1..255, divided by all samples minus one;
  // summed in ascending bin order (a free choice).
  double squares = 0.0;
  for (int i = 1; i <= 255; ++i) squares += (i - mean) * (i - mean) * bins[i];
  const double spread = std::sqrt(squares / (kSamples - 1));

  // Entropy over the bins 1..254 with n counting 1..255; in ascending order
  // (a free choice). With n = 0 every p is NaN and adds nothing.
  const int32_t n = kSamples - bins[0];
  double e = 0.0;
  for (int i = 1; i <= 254; ++i) {
    const double p = static_cast<double>(bins[i]) / static_cast<double>(n);
    if (p > 0) e = e - p * std::log(p);
  }
  const double entropy = (e / std::log(2.0)) / (std::log(256.0) / std::log(2.0));

  out.push_back(mean / 255);
  out.push_back(spread * 0.0078125);
  out.push_back(entropy);
}

uint32_t CountNonZero(const Plane& p) {
  uint32_t n = 0;
  for (uint8_t v : p.px)
    if (v != 0) ++n;
  return n;
}

// Mean filter of width 3 (Mode XY) of a kSide x kSide double image with 0
// outside it: extension by one pixel on every side, filter, cut.
std::vector<double> Mean3WithZeroBorder(const std::vector<double>& g) {
  ClImage in;
  in.Create(ClImage::eDouble64, kSide, kSide, 1, 0, 0);
  for (int y = 0; y < kSide; ++y) {
    double* row = reinterpret_cast<double*>(in.Data() + static_cast<std::ptrdiff_t>(y) * in.LineBytes());
    for (int x = 0; x < kSide; ++x) row[x] = g[static_cast<size_t>(y) * kSide + x];
  }
  ClImage extended, filtered, cut;
  ClIpImageExtension extension;
  extension.m_nExtensionX = 2;
  extension.m_nExtensionY = 2;
  extension.m_ucColor = 0;
  extension.m_eExtensionMode = ClIpImageExtension::ExtendSetColor;
  if (extension.Execute(&in, &extended) != 0) throw std::runtime_error("image extension failed");
  ClIpFilterMid filter;
  filter.Execute(&extended, &filtered, 3);
  ClIpCut cutter;
  cutter.Execute(&filtered, 1, 1, kSide, kSide, &cut);
  std::vector<double> x(kSamples);
  for (int y = 0; y < kSide; ++y) {
    const double* row = reinterpret_cast<const double*>(cut.Data() + static_cast<std::ptrdiff_t>(y) * cut.LineBytes());
    for (int c = 0; c < kSide; ++c) x[static_cast<size_t>(y) * kSide + c] = row[c];
  }
  return x;
}

double Soft(double x, double t) {
  if (t > std::fabs(x)) return 0.0;
  return x > 0 ? x - t : x + t;
}

}  // namespace

Plane RefDiscImage(int size) {
  Plane disc;
  disc.width = size;
  disc.height = size;
  disc.px.assign(static_cast<size_t>(size) * size, 0);
  const int r = size / 2;
  for (int j = 0; j < r; ++j)
    for (int i = 0; i < r; ++i) {
      if (std::sqrt(static_cast<double>(i * i + j * j)) > r) continue;
      disc.at(r + i, r + j) = 255;
      disc.at(r - 1 - i, r + j) = 255;
      disc.at(r + i, r - 1 - j) = 255;
      disc.at(r - 1 - i, r - 1 - j) = 255;
    }
  return disc;
}

std::vector<double> RawVariousBasicFeatures(const FingerData& data) {
  const Plane& w = Window(data);
  const Plane d = CutAtWindow(data.darkMask, data);
  const Plane b = CutAtWindow(data.brightMask, data);
  std::vector<double> raw;
  MaskedGreyValues(w, d, raw);
  MaskedGreyValues(w, b, raw);
  const uint32_t cD = CountNonZero(d);
  const uint32_t cB = CountNonZero(b);
  raw.push_back(static_cast<double>(cB) / static_cast<double>(cD));
  raw.push_back(cD * 0.00006103515625);
  return raw;
}

std::vector<double> RawQuarnValues(const FingerData& data) {
  if (data.normalized.width % 4 != 0 || data.normalized.height % 4 != 0)
    throw ClException("Image dimensions must be multiples of 4", ZRC_ERROR_BAD_POINTER, false, "Unknown", -1);
  const Plane& w = Window(data);
  const int W = kSide, H = kSide;

  // Grey values times the scale factor, limited to the double range -1..1.
  std::vector<double> d(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    double v = w.px[i] * 0.00392156862745098;
    if (v > 1.0) v = 1.0;
    if (v < -1.0) v = -1.0;
    d[i] = v;
  }

  std::vector<double> f = d;
  RefWavelet97Forward(f, W, H, 2);
  auto F = [&](int x, int y) -> double& { return f[static_cast<size_t>(y) * W + x]; };

  // Level-1 details: image rows 0..H/2-1 at columns 0..W/2-1, then every row
  // at columns W/2..W-1; rows outer and columns inner in both parts (the
  // order inside the second part is a free choice).
  double s1 = 0.0, s2 = 0.0;
  for (int y = 0; y < H / 2; ++y)
    for (int x = 0; x < W / 2; ++x) {
      s1 += F(x, y);
      s2 += F(x, y) * F(x, y);
    }
  for (int y = 0; y < H; ++y)
    for (int x = W / 2; x < W; ++x) {
      s1 += F(x, y);
      s2 += F(x, y) * F(x, y);
    }
  const double n = W * 0.75 * H;
  const double sigma = std::sqrt(s2 / n - (s1 / n) * (s1 / n));
  const double t1 = std::sqrt(std::log(2.0) + std::log(2.0)) * sigma;
  const double t2 = std::sqrt(std::log(4.0) + std::log(4.0)) * sigma;

  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool level1 = x >= W / 2 || y < H / 2;
      if (level1) {
        F(x, y) = Soft(F(x, y), t1);
        continue;
      }
      // Inside the level-1 low-low quadrant: image rows H/2..H-1, columns
      // 0..W/2-1; its level-2 low-low part is rows 3H/4..H-1, columns 0..W/4-1.
      const bool lowLow2 = y >= 3 * H / 4 && x < W / 4;
      if (!lowLow2) F(x, y) = Soft(F(x, y), t2);
    }

  std::vector<double> e = f;
  RefWavelet97Inverse(e, W, H, 2);

  const Plane r = CutAtWindow(data.darkMask, data);
  const Plane disc = RefDiscImage(kSide);
  uint32_t nd = 0, no = 0;
  double sd = 0.0, qd = 0.0, so = 0.0, qo = 0.0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (disc.at(x, y) == 0) continue;
      const size_t i = static_cast<size_t>(y) * W + x;
      double z = d[i] - e[i];
      if (z > 1.0) z = 1.0;
      if (z < -1.0) z = -1.0;
      if (r.at(x, y) != 0) {
        ++nd;
        sd += z;
        qd += z * z;
      } else {
        ++no;
        so += z;
        qo += z * z;
      }
    }
  std::vector<double> raw(3, 0.0);
  if (nd > 0 && no > 0) {
    const double all = static_cast<double>(nd) + static_cast<double>(no);
    raw[0] = std::sqrt((qd + qo) / all - ((sd + so) / all) * ((sd + so) / all));
    raw[1] = std::sqrt(qd / nd - (sd / nd) * (sd / nd));
    raw[2] = std::sqrt(qo / no - (so / no) * (so / no));
  }
  return raw;
}

std::vector<double> RawRidgeStatistics(const FingerData& data) {
  const Plane& w = Window(data);
  const Plane r = CutAtWindow(data.darkMask, data);
  const Plane s3 = MeanFilter(w, 3);
  const Plane s5 = MeanFilter(w, 5);
  const Plane s11 = MeanFilter(w, 11);
  const Plane* smoothed[3] = {&s11, &s3, &s5};

  int n = 0;
  double sum[3] = {0.0, 0.0, 0.0};
  double squares[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < kSamples; ++i) {
    if (r.px[i] == 0) continue;
    ++n;
    for (int k = 0; k < 3; ++k) {
      const double v = smoothed[k]->px[i];
      sum[k] += v;
      squares[k] += v * v;
    }
  }
  std::vector<double> raw(6, 0.0);
  if (n > 1) {
    for (int k = 0; k < 3; ++k) {
      const double m = sum[k] / n;
      const double sd = std::sqrt(squares[k] / n - m * m);
      raw[k] = (2 * m - 1) / 255;
      raw[3 + k] = (2 * sd - 1) * 0.0078125;
    }
  }
  return raw;
}

std::vector<double> RawGelatineCheck(const FingerData& data) {
  const Plane& w = Window(data);
  const Plane m = CutAtWindow(data.fingerMask, data);
  double dec = 0.0, inc = 0.0;
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      if (m.at(x, y) == 0 || m.at(x, y + 1) == 0) continue;
      const int d = static_cast<int>(w.at(x, y)) - static_cast<int>(w.at(x, y + 1));
      if (d > 0)
        dec += d * d;
      else
        inc += d * d;
    }
  return {dec / inc};
}

std::vector<double> RawRidgeEdgeCheck(const FingerData& data) {
  const Plane& w = Window(data);
  const Plane mask = CutAtWindow(data.fingerMask, data);
  auto W = [&](int x, int y) { return static_cast<int>(w.at(x, y)); };
  std::vector<double> g(kSamples, 0.0);
  auto G = [&](int x, int y) -> double& { return g[static_cast<size_t>(y) * kSide + x]; };

  int n = 0;
  double sum = 0.0;
  for (int y = 1; y < kSide - 1; ++y)
    for (int x = 1; x < kSide - 1; ++x) {
      const int dv = W(x, y - 1) - W(x, y + 1);
      const int dh = W(x - 1, y) - W(x + 1, y);
      G(x, y) = std::sqrt(std::pow(static_cast<double>(dh), 2.0) + std::pow(static_cast<double>(dv), 2.0));
      if (mask.at(x, y) != 0) {
        ++n;
        sum += W(x, y);
      }
    }
  if (n == 0) throw ClException("No fingerprint found", ZRC_ERROR_BITMAP_NO_FINGER, false, "Unknown", -1);
  const double m = sum / n;  // a double mean, not truncated to a grey value

  // Mean gradient of the pixels brighter than m, the whole window, rows outer.
  int k = 0;
  double gsum = 0.0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (W(x, y) > m) {
        ++k;
        gsum += G(x, y);
      }
  const double gmean = gsum / k;  // NaN for k = 0: then no pixel is suppressed by it

  for (int y = 1; y < kSide - 1; ++y)
    for (int x = 1; x < kSide - 1; ++x)
      if (gmean > G(x, y) || W(x, y) > m) G(x, y) = 0.0;

  const std::vector<double> smooth = Mean3WithZeroBorder(g);
  std::vector<double> v;
  for (int i = 0; i < kSamples; ++i)
    if (smooth[i] > 0 && g[i] > smooth[i]) v.push_back(g[i]);

  const size_t L = v.size();
  double mu = 0.0, sigma = 0.0;
  if (L > 0) {
    double s = 0.0, q = 0.0;  // summed in selection order (a free choice)
    for (double x : v) {
      s += x;
      q += x * x;
    }
    mu = s / L;
    sigma = std::sqrt(q / L - mu * mu);
  }
  uint32_t a = 0, b = 0;
  for (double x : v) {
    const double ratio = std::fabs(x - mu) / sigma;
    if (ratio > 0.5) ++a;
    if (ratio > 1) ++b;
  }
  return {mu / 255, sigma * 0.0078125, static_cast<double>(a) / static_cast<double>(L),
          static_cast<double>(b) / static_cast<double>(L)};
}

}  // namespace FdRef
