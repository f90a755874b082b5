#include "zulivedetection/FakeFingerDetectionSample.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <boost/thread/locks.hpp>

#include "imageprocessing/IpAnd.h"
#include "imageprocessing/IpBinarizeGlobal.h"
#include "imageprocessing/IpCut.h"
#include "imageprocessing/IpEntropyLocal.h"
#include "imageprocessing/IpFilterMax.h"
#include "imageprocessing/IpFilterMid.h"
#include "imageprocessing/IpFilterMin.h"
#include "imageprocessing/IpInvert.h"
#include "imageprocessing/IpLabeling.h"
#include "imageprocessing/IpSubtract.h"
#include "zulivedetection/IpNormalizeImagesFD.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

using Lock = boost::lock_guard<boost::mutex>;

const char kSource[] = "FakeFingerDetectionSample";
constexpr int kModeXY = 3;
constexpr int kKeyedCacheEntries = 5;
constexpr int kPixelMaskSmoothing = 11;
constexpr double kFingerContrast = 25.0;
constexpr int kFrame = 4;

uint8_t* Row(const ClImage& image, int y) {
  return image.Data() + static_cast<ptrdiff_t>(y) * image.LineBytes();
}

void FreshEntries(std::deque<ClFakeFingerDetectionSample::ClFilteredImage>& cache) {
  cache.clear();
  cache.resize(kKeyedCacheEntries);
}

// Labels the zero regions of mask and sets every pixel outside the largest
// one (the lowest label on ties) to 255.
void KeepLargestZeroRegion(ClImage& mask) {
  ClImage labels;
  ClIpLabeling labeling;
  labeling.m_pInImage = &mask;
  labeling.m_pOutImage = &labels;
  labeling.Execute();
  const int n = labeling.m_nLabelCount;
  std::vector<int64_t> counts(static_cast<size_t>(n) + 1, 0);
  const int stride = labels.LineSamples();
  const int32_t* l = reinterpret_cast<const int32_t*>(labels.Data());
  // Counted by runs of one label: a count bumped per pixel would wait on its
  // own previous store.
  for (int y = 0; y < labels.Height(); ++y) {
    const int32_t* row = l + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < labels.Width();) {
      const int32_t label = row[x];
      const int start = x;
      while (++x < labels.Width() && row[x] == label) {
      }
      counts[label] += x - start;
    }
  }
  int k = 0;
  int64_t best = -1;
  for (int label = 1; label <= n; ++label) {
    if (counts[label] > best) {
      best = counts[label];
      k = label;
    }
  }
  for (int y = 0; y < mask.Height(); ++y) {
    uint8_t* m = Row(mask, y);
    const int32_t* row = l + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < mask.Width(); ++x) {
      if (row[x] != k) m[x] = 255;
    }
  }
}

}  // namespace

ClFakeFingerDetectionSample::ClFilteredImage& ClFakeFingerDetectionSample::ClFilteredImage::operator=(
    const ClFilteredImage& other) {
  m_oImage.Copy(other.m_oImage);
  m_nKey = other.m_nKey;
  return *this;
}

ClFakeFingerDetectionSample::ClROI& ClFakeFingerDetectionSample::ClROI::operator=(const ClROI& other) {
  m_oImage.Copy(other.m_oImage);
  m_nX0 = other.m_nX0;
  m_nY0 = other.m_nY0;
  return *this;
}

ClFakeFingerDetectionSample::ClFakeFingerDetectionSample()
    : m_pStatistics(nullptr),
      m_pInImage(nullptr),
      m_pFingerMask(nullptr),
      m_pNormalizedImage(nullptr),
      m_pBrightPixelMask(nullptr),
      m_pDarkPixelMask(nullptr),
      m_pFingerPixelCount(nullptr),
      m_nFingerPixelCount(0) {
  Reset();
}

ClFakeFingerDetectionSample::~ClFakeFingerDetectionSample() = default;

void ClFakeFingerDetectionSample::Reset() {
  m_pFingerMask = nullptr;
  m_pNormalizedImage = nullptr;
  m_pBrightPixelMask = nullptr;
  m_pDarkPixelMask = nullptr;
  m_pFingerPixelCount = nullptr;
  m_pStatistics = nullptr;
  m_aROIs.clear();
  FreshEntries(m_aMaxImages);
  FreshEntries(m_aMinImages);
  FreshEntries(m_aSmoothedMasks);
}

void ClFakeFingerDetectionSample::SetInputImage(ClImage* image) {
  Lock lock(m_oSetInputLock);
  Reset();
  m_pInImage = image;
}

ClImage* ClFakeFingerDetectionSample::GetInputImage() {
  if (m_pInImage == nullptr) {
    throw ClException("Input image not assigned", ZRC_ERROR_PARAM_IS_MISSING, false, kSource, 139);
  }
  return m_pInImage;
}

int ClFakeFingerDetectionSample::BaseFilterWidth(const ClImage& image) {
  return (image.ResolutionX() / 1805) | 1;
}

ClFakeFingerDetectionSample::ClFilteredImage* ClFakeFingerDetectionSample::GetCached(ClCache& cache, boost::mutex& lock,
                                                                                     int width, EFilter filter) {
  Lock guard(lock);
  ClFilteredImage* entry = nullptr;
  for (ClFilteredImage& e : cache) {
    if (e.m_nKey == width) return &e;
    if (e.m_nKey == 0) {
      entry = &e;
      break;
    }
  }
  // Source first, so a missing input leaves the cache as it was.
  ClImage* in = GetInputImage();
  ClImage* source = filter == eSmoothedMask ? GetFingerMask() : in;
  if (entry == nullptr) {
    cache.emplace_back();
    entry = &cache.back();
  }
  entry->m_oImage.Create(ClImage::eUInt8, in->Width(), in->Height(), 1, 0, 0);
  entry->m_nKey = width;
  switch (filter) {
    case eMin:
      ClIpFilterMin().Execute(source, &entry->m_oImage, width, kModeXY);
      break;
    case eMax:
      ClIpFilterMax().Execute(source, &entry->m_oImage, width, kModeXY);
      break;
    case eSmoothedMask:
      ClIpFilterMid().Execute(source, &entry->m_oImage, width);
      break;
  }
  return entry;
}

ClFakeFingerDetectionSample::ClFilteredImage* ClFakeFingerDetectionSample::GetMinImage(int width) {
  return GetCached(m_aMinImages, m_oMinLock, width, eMin);
}

ClFakeFingerDetectionSample::ClFilteredImage* ClFakeFingerDetectionSample::GetMaxImage(int width) {
  return GetCached(m_aMaxImages, m_oMaxLock, width, eMax);
}

ClFakeFingerDetectionSample::ClFilteredImage* ClFakeFingerDetectionSample::GetSmoothedMask(int width) {
  return GetCached(m_aSmoothedMasks, m_oSmoothedMaskLock, width, eSmoothedMask);
}

ClFakeFingerDetectionSample::ClFilteredImage* ClFakeFingerDetectionSample::GetDiscImage(int size) {
  Lock guard(m_oDiscLock);
  for (ClFilteredImage& e : m_aDiscImages) {
    if (e.m_nKey == size) return &e;
  }
  ClFilteredImage disc;
  disc.m_oImage.Create(ClImage::eUInt8, size, size, 1, 0, 0);
  disc.m_oImage.Fill<unsigned char>(0);
  const int r = size / 2;
  for (int j = 0; j < r; ++j) {
    for (int i = 0; i < r; ++i) {
      if (std::sqrt(static_cast<double>(i * i + j * j)) > r) continue;
      Row(disc.m_oImage, r + j)[r + i] = 255;
      Row(disc.m_oImage, r + j)[r - 1 - i] = 255;
      Row(disc.m_oImage, r - 1 - j)[r + i] = 255;
      Row(disc.m_oImage, r - 1 - j)[r - 1 - i] = 255;
    }
  }
  disc.m_nKey = size;
  m_aDiscImages.emplace_back();
  m_aDiscImages.back().m_nKey = size;
  m_aDiscImages.back().m_oImage.Swap(disc.m_oImage);
  return &m_aDiscImages.back();
}

int ClFakeFingerDetectionSample::CountNonZero(const ClImage& image) {
  int count = 0;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* row = Row(image, y);
    for (int x = 0; x < image.Width(); ++x) count += row[x] != 0;
  }
  return count;
}

int ClFakeFingerDetectionSample::GetFingerPixelCount() {
  if (int* p = m_pFingerPixelCount.load(std::memory_order_acquire)) return *p;
  Lock guard(m_oFingerPixelCountLock);
  if (m_pFingerPixelCount.load(std::memory_order_relaxed) == nullptr) {
    m_nFingerPixelCount = CountNonZero(*GetFingerMask());
    m_pFingerPixelCount.store(&m_nFingerPixelCount, std::memory_order_release);
  }
  return m_nFingerPixelCount;
}

ClImage* ClFakeFingerDetectionSample::GetFingerMask() {
  if (ClImage* p = m_pFingerMask.load(std::memory_order_acquire)) return p;
  Lock guard(m_oFingerMaskLock);
  if (ClImage* p = m_pFingerMask.load(std::memory_order_relaxed)) return p;
  ClImage* in = GetInputImage();
  const int w = BaseFilterWidth(*in);

  // Opening and closing of the window, each smoothed; their difference is the local contrast.
  ClImage o;
  ClImage opened;
  ClIpFilterMax().Execute(&GetMinImage(w)->m_oImage, &o, w, kModeXY);
  ClIpFilterMid().Execute(&o, &opened, w);
  ClImage closed;
  ClIpFilterMin().Execute(&GetMaxImage(w)->m_oImage, &o, w, kModeXY);
  ClIpFilterMid().Execute(&o, &closed, w);
  ClImage contrast;
  ClIpSubtract().Execute(&closed, &opened, &contrast, ClImage::eDefault);
  ClIpBinarizeGlobal().Execute(&contrast, &m_oFingerMask, kFingerContrast);

  ClImage& mask = m_oFingerMask;
  const int width = mask.Width();
  const int height = mask.Height();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = Row(mask, y);
    if (y < kFrame || y >= height - kFrame) {
      std::memset(row, 0, static_cast<size_t>(width));
      continue;
    }
    for (int x = 0; x < kFrame && x < width; ++x) row[x] = 0;
    for (int x = std::max(0, width - kFrame); x < width; ++x) row[x] = 0;
  }

  // Keep the largest candidate region, then fill its holes.
  ClIpInvert().ExecuteInPlace(&mask);
  KeepLargestZeroRegion(mask);
  ClIpInvert().ExecuteInPlace(&mask);
  KeepLargestZeroRegion(mask);

  m_pFingerMask.store(&m_oFingerMask, std::memory_order_release);
  return &m_oFingerMask;
}

ClImage* ClFakeFingerDetectionSample::GetNormalizedImage() {
  if (ClImage* p = m_pNormalizedImage.load(std::memory_order_acquire)) return p;
  Lock guard(m_oNormalizedLock);
  if (ClImage* p = m_pNormalizedImage.load(std::memory_order_relaxed)) return p;
  ClImage* in = GetInputImage();
  m_oNormalizedImage.Create(ClImage::eUInt8, in->Width(), in->Height(), 1, 0, 0);
  FakeDetection::ClIpNormalizeImagesFD normalizer;
  normalizer.m_pInImage = in;
  normalizer.m_pOutImage = &m_oNormalizedImage;
  normalizer.Execute();
  m_pNormalizedImage.store(&m_oNormalizedImage, std::memory_order_release);
  return &m_oNormalizedImage;
}

void ClFakeFingerDetectionSample::ComputePixelMasks() {
  Lock guard(m_oPixelMasksLock);
  if (m_pDarkPixelMask.load(std::memory_order_acquire) != nullptr) return;
  ClImage* in = GetInputImage();
  const int w = BaseFilterWidth(*in);
  ClImage low;
  ClImage high;
  ClIpFilterMid().Execute(&GetMinImage(w)->m_oImage, &low, w);
  ClIpFilterMid().Execute(&GetMaxImage(w)->m_oImage, &high, w);
  ClImage a;
  a.Copy(*in);
  const ClImage& smooth = GetSmoothedMask(kPixelMaskSmoothing)->m_oImage;
  const ClImage& finger = *GetFingerMask();

  // Local contrast stretch inside the finger, fading to white outside it.
  for (int y = 0; y < finger.Height(); ++y) {
    uint8_t* pa = Row(a, y);
    const uint8_t* pl = Row(low, y);
    const uint8_t* ph = Row(high, y);
    const uint8_t* ps = Row(smooth, y);
    for (int x = 0; x < finger.Width(); ++x) {
      if (ph[x] > pl[x]) {
        const int s = ((pa[x] - pl[x]) * 255) / (ph[x] - pl[x]);
        const int m = ((s - 255) * ps[x] + 65025) / 255;
        pa[x] = static_cast<uint8_t>(m < 0 ? 0 : (m > 255 ? 255 : m));
      } else {
        pa[x] = 255;
      }
    }
  }

  ClImage mean;
  ClIpFilterMid().Execute(&a, &mean, w);
  ClImage below;
  ClIpSubtract().Execute(&mean, &a, &below, ClImage::eDefault);
  ClIpBinarizeGlobal().Execute(&below, &a, 1.0);
  ClIpAnd().Execute(&a, const_cast<ClImage*>(&finger), &m_oDarkPixelMask, ClImage::eDefault);
  ClIpSubtract().Execute(const_cast<ClImage*>(&finger), &m_oDarkPixelMask, &m_oBrightPixelMask, ClImage::eDefault);

  m_pBrightPixelMask.store(&m_oBrightPixelMask, std::memory_order_release);
  m_pDarkPixelMask.store(&m_oDarkPixelMask, std::memory_order_release);
}

ClImage* ClFakeFingerDetectionSample::GetDarkPixelMask() {
  if (ClImage* p = m_pDarkPixelMask.load(std::memory_order_acquire)) return p;
  Lock guard(m_oDarkMaskLock);
  ComputePixelMasks();
  return m_pDarkPixelMask.load(std::memory_order_acquire);
}

ClImage* ClFakeFingerDetectionSample::GetBrightPixelMask() {
  if (m_pDarkPixelMask.load(std::memory_order_acquire) != nullptr) {
    return m_pBrightPixelMask.load(std::memory_order_acquire);
  }
  Lock guard(m_oBrightMaskLock);
  ComputePixelMasks();
  return m_pBrightPixelMask.load(std::memory_order_acquire);
}

ClFakeFingerDetectionSample::ClROI* ClFakeFingerDetectionSample::GetROI(int size) {
  if (size % 4 != 0) {
    throw ClException("Target window size must be multiple of 4.", ZRC_ERROR_INVALID_PARAMETER, false, kSource, 1102);
  }
  Lock guard(m_oROILock);
  ClROI* found = nullptr;
  for (ClROI& roi : m_aROIs) {
    if (roi.m_oImage.Width() == size) found = &roi;
  }
  if (found != nullptr) return found;

  ClImage* normalized = GetNormalizedImage();
  ClImage* dark = GetDarkPixelMask();
  const int bw = normalized->Width() / 4;
  const int bh = normalized->Height() / 4;
  // Every block sample is written below: no clearing first.
  ClImage blockMean;
  ClImage blockDark;
  blockMean.Create(ClImage::eUInt8, bw, bh, 1, 0, 0);
  blockDark.Create(ClImage::eUInt8, bw, bh, 1, 0, 0);
  const ptrdiff_t normalizedStride = normalized->LineBytes();
  const ptrdiff_t darkStride = dark->LineBytes();
  // Whole 4 x 4 blocks only, so nothing is read outside the images.
  for (int by = 0; by < bh; ++by) {
    const uint8_t* n0 = Row(*normalized, 4 * by);
    const uint8_t* k0 = Row(*dark, 4 * by);
    uint8_t* meanRow = Row(blockMean, by);
    uint8_t* darkRow = Row(blockDark, by);
    for (int bx = 0; bx < bw; ++bx) {
      int sum = 0;
      int count = 0;
      for (int j = 0; j < 4; ++j) {
        const uint8_t* n = n0 + j * normalizedStride + 4 * bx;
        const uint8_t* k = k0 + j * darkStride + 4 * bx;
        for (int i = 0; i < 4; ++i) {
          sum += n[i];
          count += k[i] != 0;
        }
      }
      meanRow[bx] = static_cast<uint8_t>(sum / 16);
      darkRow[bx] = static_cast<uint8_t>(count);
    }
  }

  const int t = size / 4 - 1;
  ClImage entropy;
  ClIpEntropyLocal entropyOperator;
  entropyOperator.m_nInFilterSize = t;
  entropyOperator.Execute(&blockMean, &entropy);
  ClImage weighted;
  weighted.Create(ClImage::eUInt8, entropy.Width(), entropy.Height(), 1, 0, 0);
  for (int y = 0; y < entropy.Height(); ++y) {
    const uint8_t* e = Row(entropy, y);
    const uint8_t* b = Row(blockDark, y);
    uint8_t* g = Row(weighted, y);
    for (int x = 0; x < entropy.Width(); ++x) g[x] = static_cast<uint8_t>((b[x] * e[x]) / 16);
  }
  ClImage smoothed;
  ClIpFilterMid().Execute(&weighted, &smoothed, t);

  // The last maximum in scan order.
  int best = 0;
  int px = 0;
  int py = 0;
  for (int y = 0; y < smoothed.Height(); ++y) {
    const uint8_t* f = Row(smoothed, y);
    for (int x = 0; x < smoothed.Width(); ++x) {
      if (f[x] >= best) {
        best = f[x];
        px = x;
        py = y;
      }
    }
  }
  const int half = size / 2;
  auto place = [&](int block, int extent) {
    int origin = 4 * block > half ? 4 * block - half : 0;
    if (origin + size > extent) origin = extent - size - 1;
    return origin;
  };
  const int x0 = place(px, normalized->Width());
  const int y0 = place(py, normalized->Height());

  ClROI roi;
  ClIpCut().Execute(normalized, x0, y0, size, size, &roi.m_oImage);
  m_aROIs.emplace_back();
  ClROI& entry = m_aROIs.back();
  entry.m_oImage.Swap(roi.m_oImage);
  entry.m_nX0 = x0;
  entry.m_nY0 = y0;
  return &entry;
}

TpArrayDynamic<double, 10>* ClFakeFingerDetectionSample::ComputeStatistics() {
  if (auto* p = m_pStatistics.load(std::memory_order_acquire)) return p;
  Lock guard(m_oStatisticsLock);
  if (auto* p = m_pStatistics.load(std::memory_order_relaxed)) return p;
  ClROI* roi = GetROI(128);
  const ClImage& dark = *GetDarkPixelMask();
  const ClImage& bright = *GetBrightPixelMask();
  double darkSum = 0.0, darkSquares = 0.0, brightSum = 0.0, brightSquares = 0.0;
  unsigned darkCount = 0, brightCount = 0;
  const ClImage& r = roi->m_oImage;
  for (int j = 0; j < r.Height(); ++j) {
    const uint8_t* v = Row(r, j);
    const uint8_t* k = Row(dark, roi->m_nY0 + j) + roi->m_nX0;
    const uint8_t* b = Row(bright, roi->m_nY0 + j) + roi->m_nX0;
    for (int i = 0; i < r.Width(); ++i) {
      const double value = v[i];
      if (k[i] != 0) {
        ++darkCount;
        darkSum += value;
        darkSquares += value * value;
      }
      if (b[i] != 0) {
        ++brightCount;
        brightSum += value;
        brightSquares += value * value;
      }
    }
  }
  const double n = static_cast<double>(darkCount + brightCount);
  const double mean = (darkSum + brightSum) / n;
  const double deviation = std::sqrt((darkSquares + brightSquares) / n - mean * mean);
  const double darkMean = darkSum / darkCount;
  const double darkDeviation = std::sqrt(darkSquares / darkCount - darkMean * darkMean);
  const double brightMean = brightSum / brightCount;
  const double brightDeviation = std::sqrt(brightSquares / brightCount - brightMean * brightMean);

  m_aStatistics.Resize(eStatisticCount);
  m_aStatistics.m_pData[eDarkMean] = darkMean / 255.0;
  m_aStatistics.m_pData[eDarkDeviation] = darkDeviation / 128.0;
  m_aStatistics.m_pData[eBrightMean] = brightMean / 255.0;
  m_aStatistics.m_pData[eBrightDeviation] = brightDeviation / 128.0;
  m_aStatistics.m_pData[eWindowMean] = mean / 255.0;
  m_aStatistics.m_pData[eWindowDeviation] = deviation / 128.0;
  m_aStatistics.m_pData[eDarkFraction] = darkCount / n;
  m_pStatistics.store(&m_aStatistics, std::memory_order_release);
  return &m_aStatistics;
}

double ClFakeFingerDetectionSample::GetStatistic(int index) {
  TpArrayDynamic<double, 10>* statistics = m_pStatistics.load(std::memory_order_acquire);
  if (statistics == nullptr) {
    Lock guard(m_oGetStatisticLock);
    statistics = ComputeStatistics();
  }
  if (index < 0 || index >= eStatisticCount) {
    throw ClException("Statistic index out of range", ZRC_ERROR_INVALID_PARAMETER, false, kSource, __LINE__);
  }
  return statistics->m_pData[index];
}
