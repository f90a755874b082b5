// WSQ codec speed on a 1600 x 1600 print at the rate argument 0.75, with the
// file size and the decoded image's PSNR as counters.
#include <benchmark/benchmark.h>

#include <vector>

#include "external/skerrow/Skerrow.h"
#include "external/skerrow/tests/SyntheticImages.h"
#include "synthetic/SyntheticFingerprint.h"

namespace {

constexpr int kSide = 1600;

// Four fingers, or gentle gradients and broad blobs.
const std::vector<uint8_t>& Image(int kind) {
  static const std::vector<uint8_t> ridges = [] {
    VlmSynthetic::StOptions options;
    options.nWidth = kSide;
    options.nHeight = kSide;
    return VlmSynthetic::Generate(options).aPixels;
  }();
  static const std::vector<uint8_t> smooth = skerrow_test::Smooth(kSide, kSide);
  return kind == 0 ? ridges : smooth;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& img) {
  uint8_t* out = nullptr;
  int32_t len = 0;
  Skerrow_Compress(&out, &len, 0.75f, img.data(), kSide, kSide, 8, 500, nullptr);
  std::vector<uint8_t> file(out, out + len);
  Skerrow_Free(&out);
  return file;
}

void SetCounters(benchmark::State& state, const std::vector<uint8_t>& img, const std::vector<uint8_t>& file) {
  uint8_t* pix = nullptr;
  int32_t w, h, d, p;
  Skerrow_Uncompress(&pix, &w, &h, &d, &p, file.data(), int32_t(file.size()));
  state.counters["bytes"] = double(file.size());
  state.counters["bpp"] = file.size() * 8.0 / (double(kSide) * kSide);
  state.counters["psnr_dB"] = pix ? skerrow_test::Psnr(img.data(), pix, img.size()) : 0.0;
  Skerrow_Free(&pix);
}

void BM_Compress(benchmark::State& state) {
  const std::vector<uint8_t>& img = Image(int(state.range(0)));
  for (auto _ : state) {
    uint8_t* out = nullptr;
    int32_t len = 0;
    benchmark::DoNotOptimize(Skerrow_Compress(&out, &len, 0.75f, img.data(), kSide, kSide, 8, 500, nullptr));
    Skerrow_Free(&out);
  }
  state.SetLabel(state.range(0) == 0 ? "ridges" : "smooth");
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
  SetCounters(state, img, Encode(img));
}

void BM_Uncompress(benchmark::State& state) {
  const std::vector<uint8_t>& img = Image(int(state.range(0)));
  const std::vector<uint8_t> file = Encode(img);
  for (auto _ : state) {
    uint8_t* pix = nullptr;
    int32_t w, h, d, p;
    benchmark::DoNotOptimize(Skerrow_Uncompress(&pix, &w, &h, &d, &p, file.data(), int32_t(file.size())));
    Skerrow_Free(&pix);
  }
  state.SetLabel(state.range(0) == 0 ? "ridges" : "smooth");
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide);
  SetCounters(state, img, file);
}

BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
