// Minimum and maximum filters, the mean filter, 4-connected labelling, local
// entropy and border extension, each case beside its anchor in the same run:
// "<case>/ours" and "<case>/anchor". The anchors are OpenCV with one thread
// (erode / dilate with a rectangle, blur, connectedComponents, copyMakeBorder;
// built only where OpenCV is found) and, for local entropy, a plain sliding
// histogram that updates the entering and leaving samples, whose bytes are
// compared with ours before timing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imageprocessing/IpEntropyLocal.h"
#include "imageprocessing/IpFilterMax.h"
#include "imageprocessing/IpFilterMid.h"
#include "imageprocessing/IpFilterMin.h"
#include "imageprocessing/IpImageExtension.h"
#include "imageprocessing/IpLabeling.h"
#include "synthetic/SyntheticFingerprint.h"
#include "zutools/FpImage.h"

#if defined(VLM_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// One finger filling most of the image.
void MakeFinger(ClImage& image, int width, int height) {
  VlmSynthetic::StOptions options;
  options.nWidth = width;
  options.nHeight = height;
  options.eVariant = VlmSynthetic::EVariant::eFullWindow;
  const std::vector<uint8_t> pixels = VlmSynthetic::Generate(options).aPixels;
  image.Create(ClImage::eUInt8, width, height, 1, 19685, 19685);
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.Data() + static_cast<size_t>(y) * image.LineBytes(), &pixels[static_cast<size_t>(y) * width],
                static_cast<size_t>(width));
  }
}

// Ridges binarised at 128: the valleys (0) are the regions.
void MakeMask(ClImage& image, int width, int height) {
  MakeFinger(image, width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Data() + static_cast<size_t>(y) * image.LineBytes();
    for (int x = 0; x < width; ++x) row[x] = row[x] < 128 ? 0 : 255;
  }
}

#if defined(VLM_BENCH_OPENCV)
cv::Mat Wrap(const ClImage& image) {
  return cv::Mat(image.Height(), image.Width(), CV_8UC1, image.Data(), static_cast<size_t>(image.LineBytes()));
}
#endif

struct StFilterCase {
  const char* name;  // "min", "max"
  int mode;          // 1: rows only, 3: rows and columns
  int size;          // 320 x 480 when 320, else size x size
  int width;
};

int CaseHeight(int size) {
  return size == 320 ? 480 : size;
}

std::string FilterCaseName(const StFilterCase& c) {
  return std::string(c.name) + (c.mode == 1 ? "_X_" : "_XY_") + std::to_string(c.size) + "x" +
         std::to_string(CaseHeight(c.size)) + "_w" + std::to_string(c.width);
}

void RegisterMinMax() {
  for (const char* name : {"min", "max"}) {
    for (int mode : {3, 1}) {
      for (int size : {320, 1600}) {
        for (int width : {3, 15}) {
          const StFilterCase c{name, mode, size, width};
          const std::string caseName = FilterCaseName(c);
          const bool minimum = std::strcmp(name, "min") == 0;
          benchmark::RegisterBenchmark((caseName + "/ours").c_str(), [c, minimum](benchmark::State& state) {
            ClImage in;
            MakeFinger(in, c.size, CaseHeight(c.size));
            ClImage out;
            for (auto _ : state) {
              int result;
              if (minimum) {
                ClIpFilterMin filter;
                result = filter.Execute(&in, &out, c.width, c.mode);
              } else {
                ClIpFilterMax filter;
                result = filter.Execute(&in, &out, c.width, c.mode);
              }
              benchmark::DoNotOptimize(result);
            }
          })->Unit(benchmark::kMicrosecond);
#if defined(VLM_BENCH_OPENCV)
          benchmark::RegisterBenchmark((caseName + "/anchor").c_str(), [c, minimum](benchmark::State& state) {
            ClImage in;
            MakeFinger(in, c.size, CaseHeight(c.size));
            const cv::Mat src = Wrap(in);
            cv::Mat dst;
            const cv::Mat kernel =
                cv::getStructuringElement(cv::MORPH_RECT, cv::Size(c.width, c.mode == 1 ? 1 : c.width));
            for (auto _ : state) {
              if (minimum) {
                cv::erode(src, dst, kernel);
              } else {
                cv::dilate(src, dst, kernel);
              }
              benchmark::DoNotOptimize(dst.data);
            }
          })->Unit(benchmark::kMicrosecond);
#endif
        }
      }
    }
  }
}

void RegisterMean() {
  for (int width : {5, 15, 63}) {
    const std::string caseName = "mean_XY_320x480_w" + std::to_string(width);
    benchmark::RegisterBenchmark((caseName + "/ours").c_str(), [width](benchmark::State& state) {
      ClImage in;
      MakeFinger(in, 320, 480);
      ClImage out;
      for (auto _ : state) {
        ClIpFilterMid filter;
        benchmark::DoNotOptimize(filter.Execute(&in, &out, width));
      }
    })->Unit(benchmark::kMicrosecond);
#if defined(VLM_BENCH_OPENCV)
    benchmark::RegisterBenchmark((caseName + "/anchor").c_str(), [width](benchmark::State& state) {
      ClImage in;
      MakeFinger(in, 320, 480);
      const cv::Mat src = Wrap(in);
      cv::Mat dst;
      for (auto _ : state) {
        cv::blur(src, dst, cv::Size(width, width));
        benchmark::DoNotOptimize(dst.data);
      }
    })->Unit(benchmark::kMicrosecond);
#endif
  }
}

void RegisterLabeling() {
  for (int size : {320, 1600}) {
    const std::string caseName = "labeling4_" + std::to_string(size) + "x" + std::to_string(CaseHeight(size));
    benchmark::RegisterBenchmark((caseName + "/ours").c_str(), [size](benchmark::State& state) {
      ClImage mask;
      MakeMask(mask, size, CaseHeight(size));
      ClImage labels;
      ClIpLabeling labeling;
      labeling.m_pInImage = &mask;
      labeling.m_pOutImage = &labels;
      for (auto _ : state) benchmark::DoNotOptimize(labeling.Execute());
      state.counters["regions"] = labeling.m_nLabelCount;
    })->Unit(benchmark::kMicrosecond);
#if defined(VLM_BENCH_OPENCV)
    benchmark::RegisterBenchmark((caseName + "/anchor").c_str(), [size](benchmark::State& state) {
      ClImage mask;
      MakeMask(mask, size, CaseHeight(size));
      // OpenCV labels the non-zero pixels: the same regions, inverted.
      cv::Mat src;
      cv::bitwise_not(Wrap(mask), src);
      cv::Mat labels;
      int regions = 0;
      for (auto _ : state) {
        regions = cv::connectedComponents(src, labels, 4, CV_32S) - 1;
        benchmark::DoNotOptimize(labels.data);
      }
      state.counters["regions"] = regions;
    })->Unit(benchmark::kMicrosecond);
#endif
  }
}

// The anchor of local entropy: one window histogram per row start, moved
// along the row by the samples leaving and entering it, with the sum of
// c log2 c over its bins kept up to date on every count change; the entropy
// is log2 N - sum / N.
void SlidingHistogramEntropy(const ClImage& in, std::vector<uint8_t>& out, int s) {
  const int width = in.Width();
  const int height = in.Height();
  const int h = s / 2;
  std::vector<double> cLogC(static_cast<size_t>(s) * s + 2, 0.0);
  for (size_t k = 1; k < cLogC.size(); ++k) cLogC[k] = static_cast<double>(k) * std::log2(static_cast<double>(k));
  out.resize(static_cast<size_t>(width) * height);
  const std::ptrdiff_t stride = in.LineBytes();
  int32_t hist[256];
  for (int y = 0; y < height; ++y) {
    const int top = y - h < 0 ? 0 : y - h;
    const int bottom = y + h >= height ? height - 1 : y + h;
    const int rows = bottom - top + 1;
    std::memset(hist, 0, sizeof(hist));
    double sum = 0.0;
    auto add = [&](uint8_t v) {
      sum += cLogC[hist[v] + 1] - cLogC[hist[v]];
      ++hist[v];
    };
    auto remove = [&](uint8_t v) {
      sum += cLogC[hist[v] - 1] - cLogC[hist[v]];
      --hist[v];
    };
    for (int v = top; v <= bottom; ++v) {
      const uint8_t* row = in.Data() + v * stride;
      for (int x = 0; x < h && x < width; ++x) add(row[x]);
    }
    for (int x = 0; x < width; ++x) {
      for (int v = top; v <= bottom; ++v) {
        const uint8_t* row = in.Data() + v * stride;
        if (x + h < width) add(row[x + h]);
        if (x - h - 1 >= 0) remove(row[x - h - 1]);
      }
      const int cols = (x + h >= width ? width - 1 : x + h) - (x - h < 0 ? 0 : x - h) + 1;
      const double count = static_cast<double>(rows) * cols;
      const double e = std::log2(count) - sum / count;
      out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(static_cast<int>(e * 0.125 * 255));
    }
  }
}

// The 320 x 480 finger, or its 80 x 120 image of 4 x 4 block means as the
// score request takes the entropy of it.
void MakeEntropyInput(ClImage& image, int width) {
  if (width == 320) {
    MakeFinger(image, 320, 480);
    return;
  }
  ClImage finger;
  MakeFinger(finger, 320, 480);
  image.Create(ClImage::eUInt8, 80, 120, 1, 19685, 19685);
  for (int by = 0; by < 120; ++by) {
    for (int bx = 0; bx < 80; ++bx) {
      int sum = 0;
      for (int j = 0; j < 4; ++j) {
        const uint8_t* row = finger.Data() + static_cast<size_t>(4 * by + j) * finger.LineBytes() + 4 * bx;
        for (int i = 0; i < 4; ++i) sum += row[i];
      }
      image.Data()[static_cast<size_t>(by) * image.LineBytes() + bx] = static_cast<uint8_t>(sum / 16);
    }
  }
}

// Before timing, the anchor's bytes are compared with ours; a difference
// fails the case.
void RegisterEntropy() {
  for (int width : {80, 320}) {
    for (int s : {15, 31, 63}) {
      const int height = width * 3 / 2;
      const std::string caseName =
          "entropy_" + std::to_string(width) + "x" + std::to_string(height) + "_s" + std::to_string(s);
      benchmark::RegisterBenchmark((caseName + "/ours").c_str(), [s, width](benchmark::State& state) {
        ClImage in;
        MakeEntropyInput(in, width);
        ClImage out;
        ClIpEntropyLocal entropy;
        entropy.m_nInFilterSize = s;
        for (auto _ : state) benchmark::DoNotOptimize(entropy.Execute(&in, &out));
      })->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((caseName + "/anchor").c_str(), [s, width](benchmark::State& state) {
        ClImage in;
        MakeEntropyInput(in, width);
        std::vector<uint8_t> out;
        ClImage ours;
        ClIpEntropyLocal entropy;
        entropy.m_nInFilterSize = s;
        entropy.Execute(&in, &ours);
        SlidingHistogramEntropy(in, out, s);
        for (int y = 0; y < in.Height(); ++y) {
          if (std::memcmp(ours.Data() + static_cast<size_t>(y) * ours.LineBytes(),
                          &out[static_cast<size_t>(y) * in.Width()], static_cast<size_t>(in.Width())) != 0) {
            state.SkipWithError("the anchor's bytes differ from ours");
            return;
          }
        }
        for (auto _ : state) {
          SlidingHistogramEntropy(in, out, s);
          benchmark::DoNotOptimize(out.data());
        }
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

// The colour of the constant border (the other modes ignore it).
constexpr uint8_t kBorderColor = 200;

void RegisterExtension() {
  struct StMode {
    const char* name;
    ClIpImageExtension::EExtensionMode mode;
    int border;  // OpenCV's border type
  };
#if defined(VLM_BENCH_OPENCV)
  const StMode modes[] = {{"color", ClIpImageExtension::ExtendSetColor, cv::BORDER_CONSTANT},
                          {"reflection", ClIpImageExtension::ExtendBorderReflection, cv::BORDER_REFLECT_101},
                          {"periodic", ClIpImageExtension::ExtendBorderPeriodic, cv::BORDER_WRAP},
                          {"continuation", ClIpImageExtension::ExtendBorderContinue, cv::BORDER_REPLICATE}};
#else
  const StMode modes[] = {{"color", ClIpImageExtension::ExtendSetColor, 0},
                          {"reflection", ClIpImageExtension::ExtendBorderReflection, 0},
                          {"periodic", ClIpImageExtension::ExtendBorderPeriodic, 0},
                          {"continuation", ClIpImageExtension::ExtendBorderContinue, 0}};
#endif
  for (const StMode& m : modes) {
    const std::string caseName = std::string("extension_320x480_to_512x512_") + m.name;
    benchmark::RegisterBenchmark((caseName + "/ours").c_str(), [m](benchmark::State& state) {
      ClImage in;
      MakeFinger(in, 320, 480);
      ClImage out;
      ClIpImageExtension extension;
      extension.m_bToPowerOfTwo = true;
      extension.m_eExtensionMode = m.mode;
      extension.m_ucColor = kBorderColor;
      for (auto _ : state) benchmark::DoNotOptimize(extension.Execute(&in, &out));
    })->Unit(benchmark::kMicrosecond);
#if defined(VLM_BENCH_OPENCV)
    benchmark::RegisterBenchmark((caseName + "/anchor").c_str(), [m](benchmark::State& state) {
      ClImage in;
      MakeFinger(in, 320, 480);
      const cv::Mat src = Wrap(in);
      cv::Mat dst;
      for (auto _ : state) {
        cv::copyMakeBorder(src, dst, 16, 16, 96, 96, m.border, cv::Scalar(kBorderColor));
        benchmark::DoNotOptimize(dst.data);
      }
    })->Unit(benchmark::kMicrosecond);
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
#if defined(VLM_BENCH_OPENCV)
  cv::setNumThreads(1);
#endif
  RegisterMinMax();
  RegisterMean();
  RegisterLabeling();
  RegisterEntropy();
  RegisterExtension();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
