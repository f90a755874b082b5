// The detection run of one score request on a 4-finger 1600 x 1600 pair
// (segmentation, windows, samples, features, classifier), with the processor
// count forced to 1 and to 4 (arguments 1 and 4) and as the library counts it
// (argument 0: the processors the process may run on, which `taskset` narrows).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "platform/System.h"
#include "synthetic/SyntheticFingerprint.h"
#include "zulivedetection/IpKT10FakeDetection.h"

namespace {

void BM_ScoreRequest(benchmark::State& state) {
  VlmSynthetic::StOptions options;
  options.nFingers = 4;
  VlmSynthetic::StImage scan = VlmSynthetic::Generate(options);
  ClImage image;
  image.Attach(scan.aPixels.data(), scan.nWidth, scan.nHeight, 1, 19685, 19685);
  Vlm::sys::SetProcessorCountOverride(static_cast<int>(state.range(0)));
  ClIpKT10FakeDetection detector(TWK_FOLDER, VelmoraTarnwickBinding::kFileName);
  for (auto _ : state) {
    detector.m_pInImage = &image;
    detector.m_pInImageMask = &image;
    if (detector.Execute() != 0) state.SkipWithError("the run failed");
    benchmark::DoNotOptimize(detector.m_dOutScore);
  }
  Vlm::sys::SetProcessorCountOverride(0);
  state.counters["processors"] = state.range(0) == 0 ? Vlm::sys::GetProcessorCount() : state.range(0);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ScoreRequest)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
