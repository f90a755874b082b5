// Finger mask, pixel masks, regions of interest and statistics of the finger
// reference, in plain loops; the mean filter, the labelling and the local
// entropy are the image operators themselves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "imageprocessing/IpEntropyLocal.h"
#include "imageprocessing/IpFilterMid.h"
#include "imageprocessing/IpLabeling.h"
#include "zulivedetection/tests/reference/FingerDataSteps.h"
#include "zulivedetection/tests/reference/FingerReference.h"
#include "zutools/FpImage.h"

namespace FdRef {
namespace Derived {

namespace {

uint8_t Clamp255(int v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void RequireSameSize(const Plane& a, const Plane& b) {
  if (a.width != b.width || a.height != b.height) throw std::invalid_argument("planes differ in size");
}

Plane Invert(const Plane& in) {
  Plane out = in;
  for (uint8_t& v : out.px) v = static_cast<uint8_t>(255 - v);
  return out;
}

// Labels of the 4-connected zero regions (the labelling operator), one int per
// pixel, and the number of labels.
std::vector<int32_t> Labels(const Plane& in, int& count) {
  ClImage image;
  ToImage(in, image);
  ClImage labels;
  ClIpLabeling labeling;
  labeling.m_pInImage = &image;
  labeling.m_pOutImage = &labels;
  labeling.Execute();
  count = labeling.m_nLabelCount;
  if (labels.DataType() != ClImage::eInt32 || labels.Width() != in.width || labels.Height() != in.height)
    throw std::runtime_error("unexpected label image");
  std::vector<int32_t> out(static_cast<size_t>(in.width) * in.height);
  const int stride = labels.LineSamples();
  const int32_t* data = reinterpret_cast<const int32_t*>(labels.Data());
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      out[static_cast<size_t>(y) * in.width + x] = data[static_cast<size_t>(y) * stride + x];
  return out;
}

// Sets every pixel whose label is not the largest label's to 255 (lowest
// label on equal counts, label 0 when there is none).
void KeepLargestZeroRegion(Plane& mask) {
  int count = 0;
  const std::vector<int32_t> labels = Labels(mask, count);
  std::vector<long long> sizes(static_cast<size_t>(count) + 1, 0);
  for (int32_t label : labels) ++sizes[static_cast<size_t>(label)];
  int best = 0;
  for (int label = 1; label <= count; ++label)
    if (best == 0 || sizes[static_cast<size_t>(label)] > sizes[static_cast<size_t>(best)]) best = label;
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i] != best) mask.px[i] = 255;
}

Plane FilterMinMax(const Plane& in, int width, bool takeMax) {
  if (width % 2 == 0) throw std::invalid_argument("filter width has to be odd");
  const int h = width / 2;
  Plane rows = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      uint8_t r = in.at(x, y);
      for (int k = std::max(0, x - h); k <= std::min(in.width - 1, x + h); ++k)
        r = takeMax ? std::max(r, in.at(k, y)) : std::min(r, in.at(k, y));
      rows.at(x, y) = r;
    }
  Plane out = rows;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      uint8_t r = rows.at(x, y);
      for (int k = std::max(0, y - h); k <= std::min(in.height - 1, y + h); ++k)
        r = takeMax ? std::max(r, rows.at(x, k)) : std::min(r, rows.at(x, k));
      out.at(x, y) = r;
    }
  return out;
}

}  // namespace

Plane MakePlane(int width, int height, uint8_t value) {
  Plane p;
  p.width = width;
  p.height = height;
  p.px.assign(static_cast<size_t>(width) * height, value);
  return p;
}

void ToImage(const Plane& plane, ClImage& image) {
  image.Create(ClImage::eUInt8, plane.width, plane.height, 1, 0, 0);
  image.Fill<unsigned char>(0);
  for (int y = 0; y < plane.height; ++y)
    std::memcpy(image.Data() + static_cast<size_t>(y) * image.LineBytes(),
                plane.px.data() + static_cast<size_t>(y) * plane.width, static_cast<size_t>(plane.width));
}

Plane FromImage(const ClImage& image) {
  if (image.DataType() != ClImage::eUInt8 || image.Planes() != 1)
    throw std::runtime_error("not a one-plane 8-bit image");
  Plane p = MakePlane(image.Width(), image.Height());
  for (int y = 0; y < p.height; ++y)
    std::memcpy(p.px.data() + static_cast<size_t>(y) * p.width,
                image.Data() + static_cast<size_t>(y) * image.LineBytes(), static_cast<size_t>(p.width));
  return p;
}

int BaseFilterWidth(int resolutionPpm) {
  return (resolutionPpm / 1805) | 1;
}

Plane FilterMin(const Plane& in, int width) {
  return FilterMinMax(in, width, false);
}
Plane FilterMax(const Plane& in, int width) {
  return FilterMinMax(in, width, true);
}

Plane FilterMean(const Plane& in, int width) {
  ClImage source;
  ToImage(in, source);
  ClImage result;
  ClIpFilterMid filter;
  filter.Execute(&source, &result, width);
  return FromImage(result);
}

Plane SubtractClamped(const Plane& a, const Plane& b) {
  RequireSameSize(a, b);
  Plane out = a;
  for (size_t i = 0; i < out.px.size(); ++i) out.px[i] = Clamp255(int(a.px[i]) - int(b.px[i]));
  return out;
}

int CountNonZero(const Plane& plane) {
  int n = 0;
  for (uint8_t v : plane.px) n += v != 0 ? 1 : 0;
  return n;
}

Plane FingerMask(const Plane& input, int w) {
  // Opening and closing of the input, each smoothed.
  const Plane opened = FilterMean(FilterMax(FilterMin(input, w), w), w);
  const Plane closed = FilterMean(FilterMin(FilterMax(input, w), w), w);
  const Plane contrast = SubtractClamped(closed, opened);
  Plane mask = contrast;
  for (uint8_t& v : mask.px) v = v >= 25 ? 255 : 0;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (x < 4 || x >= mask.width - 4 || y < 4 || y >= mask.height - 4) mask.at(x, y) = 0;
  // Largest candidate region (the candidates are the zero pixels after inverting).
  mask = Invert(mask);
  KeepLargestZeroRegion(mask);
  // Holes: every zero region but the largest (the background) joins the finger.
  mask = Invert(mask);
  KeepLargestZeroRegion(mask);
  return mask;
}

void PixelMasks(const Plane& input, const Plane& fingerMask, const Plane& smoothed11, int w, Plane& dark,
                Plane& bright) {
  RequireSameSize(input, fingerMask);
  RequireSameSize(input, smoothed11);
  const Plane low = FilterMean(FilterMin(input, w), w);
  const Plane high = FilterMean(FilterMax(input, w), w);
  Plane a = input;
  for (size_t i = 0; i < a.px.size(); ++i) {
    const int l = low.px[i];
    const int h = high.px[i];
    if (h > l) {
      const int s = ((int(a.px[i]) - l) * 255) / (h - l);  // C++ division truncates toward zero
      const int m = ((s - 255) * int(smoothed11.px[i]) + 65025) / 255;
      a.px[i] = Clamp255(m);
    } else {
      a.px[i] = 255;
    }
  }
  const Plane below = SubtractClamped(FilterMean(a, w), a);
  dark = fingerMask;
  for (size_t i = 0; i < dark.px.size(); ++i) {
    const uint8_t binary = below.px[i] >= 1 ? 255 : 0;
    dark.px[i] = static_cast<uint8_t>(binary & fingerMask.px[i]);
  }
  bright = SubtractClamped(fingerMask, dark);
}

void RoiPeakBlock(const Plane& n, const Plane& k, int a, int& blockX, int& blockY) {
  RequireSameSize(n, k);
  // Whole 4 x 4 blocks only: the block images have width / 4 x height / 4 samples.
  const int bw = n.width / 4;
  const int bh = n.height / 4;
  Plane a4 = MakePlane(bw, bh);
  Plane b4 = MakePlane(bw, bh);
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) {
      int sum = 0;
      int dark = 0;
      for (int y = 4 * by; y < 4 * by + 4; ++y)
        for (int x = 4 * bx; x < 4 * bx + 4; ++x) {
          sum += n.at(x, y);
          dark += k.at(x, y) != 0 ? 1 : 0;
        }
      a4.at(bx, by) = static_cast<uint8_t>(sum / 16);
      b4.at(bx, by) = static_cast<uint8_t>(dark);
    }
  const int t = a / 4 - 1;
  ClImage blockImage;
  ToImage(a4, blockImage);
  ClImage entropyImage;
  ClIpEntropyLocal entropy;
  entropy.m_pInImage = &blockImage;
  entropy.m_pOutImage = &entropyImage;
  entropy.m_nInFilterSize = t;
  entropy.Execute();
  const Plane e4 = FromImage(entropyImage);
  Plane g = MakePlane(bw, bh);
  for (size_t i = 0; i < g.px.size(); ++i) g.px[i] = static_cast<uint8_t>((int(b4.px[i]) * int(e4.px[i])) / 16);
  const Plane f = FilterMean(g, t);
  int best = 0;
  blockX = 0;
  blockY = 0;
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x)
      if (f.at(x, y) >= best) {
        best = f.at(x, y);
        blockX = x;
        blockY = y;
      }
}

int RoiOrigin(int peakBlock, int a, int extent) {
  const int half = a / 2;
  int origin = 4 * peakBlock > half ? 4 * peakBlock - half : 0;
  if (origin + a > extent) origin = extent - a - 1;
  return origin;
}

Region Roi(const Plane& normalized, const Plane& darkMask, int a) {
  if (a % 4 != 0) throw std::invalid_argument("Target window size must be multiple of 4.");
  int bx = 0;
  int by = 0;
  RoiPeakBlock(normalized, darkMask, a, bx, by);
  Region r;
  r.left = RoiOrigin(bx, a, normalized.width);
  r.top = RoiOrigin(by, a, normalized.height);
  if (r.left < 0 || r.top < 0 || r.left + a > normalized.width || r.top + a > normalized.height)
    throw std::invalid_argument("window outside the image");
  r.image = MakePlane(a, a);
  for (int y = 0; y < a; ++y)
    for (int x = 0; x < a; ++x) r.image.at(x, y) = normalized.at(r.left + x, r.top + y);
  return r;
}

std::array<double, 7> Statistics(const Region& roi, const Plane& darkMask, const Plane& brightMask) {
  RequireSameSize(darkMask, brightMask);
  // The sums hold integers far below 2^53, so they are exact in any order.
  double darkSum = 0.0, darkSquares = 0.0, brightSum = 0.0, brightSquares = 0.0;
  unsigned darkCount = 0, brightCount = 0;
  for (int j = 0; j < roi.image.height; ++j)
    for (int i = 0; i < roi.image.width; ++i) {
      const double v = roi.image.at(i, j);
      if (darkMask.at(roi.left + i, roi.top + j) != 0) {
        ++darkCount;
        darkSum += v;
        darkSquares += v * v;
      }
      if (brightMask.at(roi.left + i, roi.top + j) != 0) {
        ++brightCount;
        brightSum += v;
        brightSquares += v * v;
      }
    }
  const double n = static_cast<double>(darkCount + brightCount);
  const double mean = (darkSum + brightSum) / n;
  const double deviation = std::sqrt((darkSquares + brightSquares) / n - mean * mean);
  const double darkMean = darkSum / darkCount;
  const double darkDeviation = std::sqrt(darkSquares / darkCount - darkMean * darkMean);
  const double brightMean = brightSum / brightCount;
  const double brightDeviation = std::sqrt(brightSquares / brightCount - brightMean * brightMean);
  return {darkMean / 255.0, darkDeviation / 128.0, brightMean / 255.0, brightDeviation / 128.0,
          mean / 255.0,     deviation / 128.0,     darkCount / n};
}

}  // namespace Derived

FingerData ComputeFingerData(const Plane& window, int resolutionPpm) {
  using namespace Derived;
  if (window.width <= 0 || window.height <= 0 || window.px.size() != static_cast<size_t>(window.width) * window.height)
    throw std::invalid_argument("bad window");
  const int w = BaseFilterWidth(resolutionPpm);
  FingerData d;
  d.input = window;
  d.fingerMask = FingerMask(window, w);
  d.fingerPixelCount = CountNonZero(d.fingerMask);
  d.smoothedMasks[11] = FilterMean(d.fingerMask, 11);
  PixelMasks(window, d.fingerMask, d.smoothedMasks[11], w, d.darkMask, d.brightMask);
  d.normalized = Normalize(window);
  d.roi128 = Roi(d.normalized, d.darkMask, 128);
  d.roi256 = Roi(d.normalized, d.darkMask, 256);
  d.statistics = Statistics(d.roi128, d.darkMask, d.brightMask);
  return d;
}

}  // namespace FdRef
