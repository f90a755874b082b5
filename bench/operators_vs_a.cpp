// Subtraction, AND and XOR of two 8-bit images, inversion, conversion of
// 8-bit to float, histogram equalisation and the inverse Fourier transform,
// each case beside its anchor in the same run: "<case>/ours" and
// "<case>/anchor". The anchors are OpenCV with one thread (subtract,
// bitwise_and, bitwise_xor, bitwise_not, LUT, convertTo, equalizeHist; built
// only where OpenCV is found), and FFTW 2 (the library the operator calls)
// and FFTW 3 (loaded only where it is found), each with its plan and buffers
// made once. Before timing, each anchor's samples are compared with ours and
// a difference fails the case: equal samples, the Fourier transforms within
// 1e-9 of the largest magnitude. Equalisation maps the grey values otherwise
// than OpenCV does and is not compared.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imageprocessing/IpAnd.h"
#include "imageprocessing/IpConvertDataType.h"
#include "imageprocessing/IpFourier2.h"
#include "imageprocessing/IpHistogramEqualization.h"
#include "imageprocessing/IpInvert.h"
#include "imageprocessing/IpSubtract.h"
#include "imageprocessing/IpXor.h"
#include "synthetic/SyntheticFingerprint.h"
#include "zutools/FpImage.h"

#if defined(VLM_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#include <rfftw.h>
#if defined(VLM_BENCH_FFTW3)
#include <dlfcn.h>
#endif

namespace {

// One finger filling most of the image.
void MakeFinger(ClImage& image, int width, int height, uint32_t seed) {
  VlmSynthetic::StOptions options;
  options.nWidth = width;
  options.nHeight = height;
  options.nSeed = seed;
  options.eVariant = VlmSynthetic::EVariant::eFullWindow;
  const std::vector<uint8_t> pixels = VlmSynthetic::Generate(options).aPixels;
  image.Create(ClImage::eUInt8, width, height, 1, 19685, 19685);
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.Data() + static_cast<size_t>(y) * image.LineBytes(), &pixels[static_cast<size_t>(y) * width],
                static_cast<size_t>(width));
  }
}

// The largest difference between the samples of two images of one format and
// size, 0 when they are equal; infinity when the formats differ.
template <class T>
double LargestDifference(const uint8_t* a, std::ptrdiff_t strideA, const uint8_t* b, std::ptrdiff_t strideB, int width,
                         int height) {
  double largest = 0.0;
  for (int y = 0; y < height; ++y) {
    const T* ra = reinterpret_cast<const T*>(a + y * strideA);
    const T* rb = reinterpret_cast<const T*>(b + y * strideB);
    for (int x = 0; x < width; ++x) {
      largest = std::max(largest, std::fabs(static_cast<double>(ra[x]) - static_cast<double>(rb[x])));
    }
  }
  return largest;
}

// Fails the case unless the anchor's samples are ours.
bool SameSamples(benchmark::State& state, double largestDifference, double allowed = 0.0) {
  if (largestDifference <= allowed) return true;
  state.SkipWithError("the anchor's samples differ from ours");
  return false;
}

#if defined(VLM_BENCH_OPENCV)
// The image's pixels as a matrix, no copy.
cv::Mat View(const ClImage& image, int cvType) {
  return cv::Mat(image.Height(), image.Width(), cvType, image.Data(), static_cast<size_t>(image.LineBytes()));
}

// The largest difference between our image and the anchor's matrix.
template <class T>
double LargestDifference(const ClImage& ours, const cv::Mat& anchor) {
  if (anchor.rows != ours.Height() || anchor.cols != ours.Width() || anchor.elemSize() != sizeof(T)) return INFINITY;
  return LargestDifference<T>(ours.Data(), ours.LineBytes(), anchor.data, static_cast<std::ptrdiff_t>(anchor.step),
                              ours.Width(), ours.Height());
}

struct StOneThread {
  StOneThread() { cv::setNumThreads(1); }
} g_OneThread;
#endif

// --- subtraction: args width, height ----------------------------------------------------------

void BM_Subtract8(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  ClImage a, b, out;
  MakeFinger(a, w, h, 1);
  MakeFinger(b, w, h, 2);
  ClIpSubtract op;
  for (auto _ : state) benchmark::DoNotOptimize(op.Execute(&a, &b, &out, ClImage::eDefault));
}
BENCHMARK(BM_Subtract8)->Name("Subtract8/ours")->Args({320, 480})->Args({256, 256})->Unit(benchmark::kMicrosecond);

#if defined(VLM_BENCH_OPENCV)
void BM_Subtract8Cv(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  ClImage a, b;
  MakeFinger(a, w, h, 1);
  MakeFinger(b, w, h, 2);
  cv::Mat out;
  ClImage ours;
  ClIpSubtract op;
  op.Execute(&a, &b, &ours, ClImage::eDefault);
  cv::subtract(View(a, CV_8U), View(b, CV_8U), out);
  if (!SameSamples(state, LargestDifference<uint8_t>(ours, out))) return;
  for (auto _ : state) {
    cv::subtract(View(a, CV_8U), View(b, CV_8U), out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Subtract8Cv)->Name("Subtract8/anchor")->Args({320, 480})->Args({256, 256})->Unit(benchmark::kMicrosecond);
#endif

// --- AND and XOR of two 8-bit images, 320 x 480 ------------------------------------------------

template <class TOperator>
void BM_Bitwise8(benchmark::State& state) {
  ClImage a, b, out;
  MakeFinger(a, 320, 480, 1);
  MakeFinger(b, 320, 480, 2);
  TOperator op;
  for (auto _ : state) benchmark::DoNotOptimize(op.Execute(&a, &b, &out, ClImage::eDefault));
}
BENCHMARK_TEMPLATE(BM_Bitwise8, ClIpAnd)->Name("And8/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Bitwise8, ClIpXor)->Name("Xor8/ours")->Unit(benchmark::kMicrosecond);

#if defined(VLM_BENCH_OPENCV)
template <class TOperator>
void BM_Bitwise8Cv(benchmark::State& state) {
  constexpr bool kAnd = std::is_same<TOperator, ClIpAnd>::value;
  ClImage a, b;
  MakeFinger(a, 320, 480, 1);
  MakeFinger(b, 320, 480, 2);
  cv::Mat out;
  auto run = [&] {
    if (kAnd) {
      cv::bitwise_and(View(a, CV_8U), View(b, CV_8U), out);
    } else {
      cv::bitwise_xor(View(a, CV_8U), View(b, CV_8U), out);
    }
  };
  ClImage ours;
  TOperator op;
  op.Execute(&a, &b, &ours, ClImage::eDefault);
  run();
  if (!SameSamples(state, LargestDifference<uint8_t>(ours, out))) return;
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK_TEMPLATE(BM_Bitwise8Cv, ClIpAnd)->Name("And8/anchor")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Bitwise8Cv, ClIpXor)->Name("Xor8/anchor")->Unit(benchmark::kMicrosecond);
#endif

// --- histogram equalisation, 320 x 480 ------------------------------------------------------------

void BM_Equalize(benchmark::State& state) {
  ClImage in, out;
  MakeFinger(in, 320, 480, 1);
  ClIpHistogramEqualization op;
  for (auto _ : state) benchmark::DoNotOptimize(op.Execute(&in, &out));
}
BENCHMARK(BM_Equalize)->Name("Equalize/ours")->Unit(benchmark::kMicrosecond);

#if defined(VLM_BENCH_OPENCV)
// Not compared: OpenCV maps the cumulative histogram otherwise.
void BM_EqualizeCv(benchmark::State& state) {
  ClImage in;
  MakeFinger(in, 320, 480, 1);
  cv::Mat out;
  for (auto _ : state) {
    cv::equalizeHist(View(in, CV_8U), out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_EqualizeCv)->Name("Equalize/anchor")->Unit(benchmark::kMicrosecond);
#endif

// --- inversion ---------------------------------------------------------------------------------

void BM_Invert8(benchmark::State& state) {
  ClImage in, out;
  MakeFinger(in, 320, 480, 1);
  ClIpInvert op;
  for (auto _ : state) benchmark::DoNotOptimize(op.Execute(&in, &out));
}
BENCHMARK(BM_Invert8)->Name("Invert8/ours")->Unit(benchmark::kMicrosecond);

#if defined(VLM_BENCH_OPENCV)
void BM_Invert8Cv(benchmark::State& state) {
  ClImage in;
  MakeFinger(in, 320, 480, 1);
  cv::Mat out;
  ClImage ours;
  ClIpInvert op;
  op.Execute(&in, &ours);
  cv::bitwise_not(View(in, CV_8U), out);
  if (!SameSamples(state, LargestDifference<uint8_t>(ours, out))) return;
  for (auto _ : state) {
    cv::bitwise_not(View(in, CV_8U), out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Invert8Cv)->Name("Invert8/anchor")->Unit(benchmark::kMicrosecond);

// The plain table lookup with the same table.
void BM_Invert8CvLut(benchmark::State& state) {
  ClImage in;
  MakeFinger(in, 320, 480, 1);
  cv::Mat table(1, 256, CV_8U);
  for (int v = 0; v < 256; ++v) table.at<uint8_t>(v) = static_cast<uint8_t>(255 - v);
  cv::Mat out;
  ClImage ours;
  ClIpInvert op;
  op.Execute(&in, &ours);
  cv::LUT(View(in, CV_8U), table, out);
  if (!SameSamples(state, LargestDifference<uint8_t>(ours, out))) return;
  for (auto _ : state) {
    cv::LUT(View(in, CV_8U), table, out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Invert8CvLut)->Name("Invert8/anchor_lut")->Unit(benchmark::kMicrosecond);
#endif

// --- conversion to float -----------------------------------------------------------------------

void BM_ConvertToFloat(benchmark::State& state) {
  ClImage in, out;
  MakeFinger(in, 320, 480, 1);
  ClIpConvertDataType op;
  for (auto _ : state) benchmark::DoNotOptimize(op.Execute(&in, &out, ClImage::eFloat32));
}
BENCHMARK(BM_ConvertToFloat)->Name("ConvertU8ToFloat/ours")->Unit(benchmark::kMicrosecond);

#if defined(VLM_BENCH_OPENCV)
void BM_ConvertToFloatCv(benchmark::State& state) {
  ClImage in;
  MakeFinger(in, 320, 480, 1);
  cv::Mat out;
  ClImage ours;
  ClIpConvertDataType op;
  op.Execute(&in, &ours, ClImage::eFloat32);
  View(in, CV_8U).convertTo(out, CV_32F);
  if (!SameSamples(state, LargestDifference<float>(ours, out))) return;
  for (auto _ : state) {
    View(in, CV_8U).convertTo(out, CV_32F);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_ConvertToFloatCv)->Name("ConvertU8ToFloat/anchor")->Unit(benchmark::kMicrosecond);
#endif

// --- inverse Fourier transform, 320 x 480 ------------------------------------------------------

void MakeSpectrum(ClImage& spectrum) {
  ClImage finger, source;
  MakeFinger(finger, 320, 480, 1);
  source.Create(ClImage::eDouble64, 320, 480, 1, 19685, 19685);
  for (int y = 0; y < 480; ++y) {
    const uint8_t* from = finger.Data() + static_cast<size_t>(y) * finger.LineBytes();
    double* to = reinterpret_cast<double*>(source.Data() + static_cast<size_t>(y) * source.LineBytes());
    for (int x = 0; x < 320; ++x) to[x] = from[x];
  }
  Fourier::ClIpFourier2 forward;
  forward.Execute(&source, &spectrum);
}

// The largest difference of an anchor's inverse transform (w x h doubles,
// rows without padding) from ours, and the bound allowed for rounding.
bool SameInverse(benchmark::State& state, const ClImage& spectrum, const double* anchor, int w, int h) {
  Fourier::ClIpFourier2 op;
  ClImage ours;
  op.Execute(const_cast<ClImage*>(&spectrum), &ours);
  if (ours.Width() != w || ours.Height() != h || ours.DataType() != ClImage::eDouble64) {
    return SameSamples(state, INFINITY);
  }
  double largest = 0.0;
  for (int y = 0; y < h; ++y) {
    const double* row = reinterpret_cast<const double*>(ours.Data() + static_cast<size_t>(y) * ours.LineBytes());
    for (int x = 0; x < w; ++x) largest = std::max(largest, std::fabs(row[x]));
  }
  return SameSamples(state,
                     LargestDifference<double>(ours.Data(), ours.LineBytes(), reinterpret_cast<const uint8_t*>(anchor),
                                               static_cast<std::ptrdiff_t>(sizeof(double)) * w, w, h),
                     1e-9 * largest);
}

// A fresh operator and a fresh output every call, as a detector run makes them.
void BM_FourierInverseFresh(benchmark::State& state) {
  ClImage spectrum;
  MakeSpectrum(spectrum);
  for (auto _ : state) {
    Fourier::ClIpFourier2 op;
    ClImage back;
    benchmark::DoNotOptimize(op.Execute(&spectrum, &back));
  }
}
BENCHMARK(BM_FourierInverseFresh)->Name("FourierInverse/ours")->Unit(benchmark::kMicrosecond);

// One operator and one output for every call.
void BM_FourierInverseKept(benchmark::State& state) {
  ClImage spectrum, back;
  MakeSpectrum(spectrum);
  Fourier::ClIpFourier2 op;
  for (auto _ : state) benchmark::DoNotOptimize(op.Execute(&spectrum, &back));
}
BENCHMARK(BM_FourierInverseKept)->Name("FourierInverse/ours_kept_output")->Unit(benchmark::kMicrosecond);

// FFTW 2 called directly, the plan and the buffers made once: copy the
// spectrum (the transform overwrites it), transform, scale by 1 / (w h).
void BM_FourierInverseFftw2(benchmark::State& state) {
  ClImage spectrum;
  MakeSpectrum(spectrum);
  const int w = 320, h = 480, half = w / 2 + 1;
  const size_t complexCount = static_cast<size_t>(half) * h;
  std::vector<fftw_complex> work(complexCount);
  std::vector<fftw_real> out(static_cast<size_t>(w) * h);
  rfftwnd_plan plan = rfftw2d_create_plan(h, w, FFTW_COMPLEX_TO_REAL, FFTW_ESTIMATE);
  const double scale = 1.0 / (static_cast<double>(w) * h);
  auto transform = [&] {
    std::memcpy(work.data(), spectrum.Data(), sizeof(fftw_complex) * complexCount);
    rfftwnd_one_complex_to_real(plan, work.data(), out.data());
    for (fftw_real& v : out) v *= scale;
  };
  transform();
  if (SameInverse(state, spectrum, out.data(), w, h)) {
    for (auto _ : state) {
      transform();
      benchmark::DoNotOptimize(out[0]);
    }
  }
  rfftwnd_destroy_plan(plan);
}
BENCHMARK(BM_FourierInverseFftw2)->Name("FourierInverse/anchor_fftw2")->Unit(benchmark::kMicrosecond);

#if defined(VLM_BENCH_FFTW3)
// FFTW 3 from its own library with its own symbols (it shares names with
// FFTW 2); the few entry points declared here, its plan an opaque pointer and
// a complex number two doubles.
struct StFftw3 {
  using Complex = double[2];
  using PlanC2r = void* (*)(int, int, Complex*, double*, unsigned);
  using Execute = void (*)(void*);
  using Destroy = void (*)(void*);
  static constexpr unsigned kEstimate = 1u << 6;
  PlanC2r planC2r = nullptr;
  Execute execute = nullptr;
  Destroy destroy = nullptr;
  bool ok = false;

  StFftw3() {
    void* lib = dlopen("libfftw3.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (lib == nullptr) return;
    planC2r = reinterpret_cast<PlanC2r>(dlsym(lib, "fftw_plan_dft_c2r_2d"));
    execute = reinterpret_cast<Execute>(dlsym(lib, "fftw_execute"));
    destroy = reinterpret_cast<Destroy>(dlsym(lib, "fftw_destroy_plan"));
    ok = planC2r && execute && destroy;
  }
};

// The same work with FFTW 3.
void BM_FourierInverseFftw3(benchmark::State& state) {
  static StFftw3 fftw;
  if (!fftw.ok) {
    state.SkipWithError("libfftw3.so.3 not loadable");
    return;
  }
  ClImage spectrum;
  MakeSpectrum(spectrum);
  const int w = 320, h = 480, half = w / 2 + 1;
  const size_t complexCount = static_cast<size_t>(half) * h;
  std::vector<StFftw3::Complex> work(complexCount);
  std::vector<double> out(static_cast<size_t>(w) * h);
  void* plan = fftw.planC2r(h, w, work.data(), out.data(), StFftw3::kEstimate);
  const double scale = 1.0 / (static_cast<double>(w) * h);
  auto transform = [&] {
    std::memcpy(work.data(), spectrum.Data(), sizeof(StFftw3::Complex) * complexCount);
    fftw.execute(plan);
    for (double& v : out) v *= scale;
  };
  transform();
  if (SameInverse(state, spectrum, out.data(), w, h)) {
    for (auto _ : state) {
      transform();
      benchmark::DoNotOptimize(out[0]);
    }
  }
  fftw.destroy(plan);
}
BENCHMARK(BM_FourierInverseFftw3)->Name("FourierInverse/anchor_fftw3")->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
