// Allocation failures inside the extractors and the image core: this program
// replaces the global operator new so that, while armed, the n-th request
// fails.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "platform/System.h"
#include "testsupport/FailingAllocator.h"
#include "zulivedetection/PrAnalyseRidgeSpectrum.h"
#include "zulivedetection/PrCheckHipass.h"
#include "zulivedetection/PrCheckRidgeEdges.h"
#include "zulivedetection/PrFingerMinMaxMean.h"
#include "zulivedetection/PrGelatineCheck.h"
#include "zulivedetection/PrGetOstrelProfileValuesFD.h"
#include "zulivedetection/PrGetQuarnValues.h"
#include "zulivedetection/PrRidgeEdgeCheck.h"
#include "zulivedetection/PrRidgeStatistics.h"
#include "zulivedetection/PrVariousBasicFeatures.h"
#include "zulivedetection/tests/ExtractorTestSupport.h"
#include "zulivedetection/tests/ExtractorTestWindows.h"
#include "zutools/Exception.h"
#include "zutools/FpImage.h"
#include "zutools/StatusCodes.h"

using FailingAllocator::g_failAt;
using FailingAllocator::g_requests;

namespace {

// The code of the ClException that f throws; -1 for any other exception.
int OutcomeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ClException& e) {
    return e.GetCode();
  } catch (...) {
    return -1;
  }
  return 0;
}

// Runs f with every request failing once, in turn, until a run gets through;
// each failing run must end with ClExBadAlloc. Returns the number of failing
// runs; *requests gets the count of a run in which nothing fails.
long FailEachRequest(const std::function<void()>& f, long* requests, const std::string& what) {
  g_requests = 0;
  g_failAt = LONG_MAX;
  f();
  g_failAt = 0;
  *requests = g_requests;
  int code = -1;
  long n = 1;
  for (; n < 100000 && code != 0; ++n) {
    g_requests = 0;
    g_failAt = n;
    code = OutcomeOf(f);
    g_failAt = 0;
    if (code != 0) {
      EXPECT_EQ(code, ZRC_ERROR_OUT_OF_MEMORY) << what << " request " << n;
    }
  }
  return n - 2;
}

}  // namespace

class ExtractorOutOfMemory : public OnProcessors {};

TEST_P(ExtractorOutOfMemory, BecomesTheLibraryCode) {
  ClImage input;
  MakeRidgedWindow(input, 2.0);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&input);
  // The sample's items first, so that only the extractors' own requests fail.
  sample.GetROI(128);
  sample.GetDarkPixelMask();
  sample.GetFingerMask();
  sample.GetDiscImage(128);
  std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase> extractors[] = {
      std::make_unique<ClPrVariousBasicFeatures>(), std::make_unique<ClPrGetQuarnValues>(),
      std::make_unique<ClPrRidgeStatistics>(),      std::make_unique<ClPrGelatineCheck>(),
      std::make_unique<ClPrRidgeEdgeCheck>(),       std::make_unique<ClPrGetOstrelProfileValuesFD>(),
      std::make_unique<ClPrAnalyseRidgeSpectrum>(), std::make_unique<ClPrCheckRidgeEdges>(),
      std::make_unique<ClPrCheckHipass>(),          std::make_unique<ClPrFingerMinMaxMean>()};
  for (auto& extractor : extractors) {
    extractor->m_poInSample = &sample;
    ASSERT_EQ(extractor->Execute(), 0) << extractor->GetName();
    long requests = 0;
    const long failing = FailEachRequest([&] { extractor->Execute(); }, &requests, extractor->GetName());
    // Every request of a run is one that can fail.
    EXPECT_EQ(failing, requests) << extractor->GetName();
    // On several processors each extractor works on its own copy of the window.
    if (GetParam() > 1) {
      EXPECT_GT(failing, 0) << extractor->GetName();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Processors, ExtractorOutOfMemory, testing::Values(1, 4), ProcessorsName);

// The image core: creating, wrapping and copying an image, the shared block's
// own bookkeeping included.
TEST(ImageOutOfMemory, BecomesTheLibraryCode) {
  ClImage source;
  source.Create(ClImage::eUInt8, 64, 48, 1, 19685, 19685);
  source.Fill(static_cast<unsigned char>(9));
  static unsigned char buffer[64 * 48];
  struct StCase {
    const char* what;
    std::function<void(ClImage&)> run;
  };
  const StCase cases[] = {
      {"Create", [](ClImage& image) { image.Create(ClImage::eUInt16, 40, 30, 1, 19685, 19685); }},
      {"Attach", [](ClImage& image) { image.Attach(buffer, 64, 48, 1, 19685, 19685); }},
      {"Copy", [&](ClImage& image) { image.Copy(source); }},
  };
  for (const StCase& c : cases) {
    long requests = 0;
    const long failing = FailEachRequest(
        [&] {
          ClImage image;
          c.run(image);
        },
        &requests, c.what);
    EXPECT_EQ(failing, requests) << c.what;
    EXPECT_GT(failing, 0) << c.what;
  }
  // A failed creation leaves an empty image.
  ClImage image;
  image.Create(ClImage::eUInt8, 10, 10, 1, 19685, 19685);
  g_requests = 0;
  g_failAt = 2;
  EXPECT_EQ(OutcomeOf([&] { image.Create(ClImage::eUInt8, 20, 10, 1, 19685, 19685); }), ZRC_ERROR_OUT_OF_MEMORY);
  g_failAt = 0;
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Data(), nullptr);
}
