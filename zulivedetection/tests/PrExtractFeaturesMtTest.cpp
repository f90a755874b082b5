#include "zulivedetection/PrExtractFeatures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "platform/System.h"
#include "zulivedetection/PrFingerMinMaxMean.h"
#include "zulivedetection/PrGelatineCheck.h"
#include "zulivedetection/PrVariousBasicFeatures.h"
#include "zulivedetection/tests/ExtractorTestSupport.h"
#include "zulivedetection/tests/ExtractorTestWindows.h"
#include "zulivedetection/tests/FingerFixtures.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

std::atomic<int> g_finished{0};

// An extractor that takes a while and records that it ended.
class ClSlowExtractor : public ClPrVariousBasicFeatures {
 public:
  int Process() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int r = ClPrVariousBasicFeatures::Process();
    ++g_finished;
    return r;
  }
};

class ClFailingExtractor : public ClPrVariousBasicFeatures {
 public:
  int Process() override { throw ClException("extractor failed", ZRC_ERROR_BITMAP_NO_FINGER, false, "Test", 1); }
};

class ClDriverWithFailure : public ClPrExtractFeatures {
 protected:
  ClExtractors CreateExtractors() override {
    ClExtractors e;
    e.emplace_back(new ClSlowExtractor());
    e.emplace_back(new ClFailingExtractor());
    e.emplace_back(new ClSlowExtractor());
    return e;
  }
};

struct StRun {
  TpArrayDynamic<double, 10> raw, corrected;
};

StRun RunDriver(int processors) {
  Vlm::sys::SetProcessorCountOverride(processors);
  ClImage window;
  MakeRidgedWindow(window, 1.0);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  ClPrExtractFeatures driver;
  driver.m_poInSample = &sample;
  driver.m_nCorrectionMode = 5;
  EXPECT_EQ(driver.Execute(), 0);
  StRun run;
  driver.AppendValues(&run.raw);
  driver.AppendCorrectedValues(&run.corrected, 1);  // the mode argument is not used
  Vlm::sys::SetProcessorCountOverride(0);
  return run;
}

bool Same(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

using PrExtractFeaturesPlaces = OnProcessors;

}  // namespace

TEST(PrExtractFeaturesMt, SameValuesInTableOrderOnOneAndOnSeveralProcessors) {
  const StRun one = RunDriver(1);
  const StRun four = RunDriver(4);
  ASSERT_EQ(one.raw.GetCount(), one.corrected.GetCount());
  ASSERT_EQ(one.raw.GetCount(), four.raw.GetCount());
  for (int i = 0; i < one.raw.GetCount(); ++i) {
    EXPECT_EQ(one.raw.m_pData[i], four.raw.m_pData[i]) << i;
    EXPECT_EQ(one.corrected.m_pData[i], four.corrected.m_pData[i]) << i;
  }
  // The first extractor's values come first, corrected with mode 5.
  ClImage window;
  MakeRidgedWindow(window, 1.0);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  ClPrVariousBasicFeatures basic;
  basic.m_poInSample = &sample;
  basic.Execute();
  TpArrayDynamic<double, 10> corrected;
  basic.AppendCorrectedValues(&corrected, 5);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(one.raw.m_pData[i], basic.m_aRawValues.m_pData[i]);
    EXPECT_EQ(one.corrected.m_pData[i], corrected.m_pData[i]);
  }
  // 47 values; the one-value extractors at their positions 17 and 46.
  ASSERT_EQ(one.raw.GetCount(), 47);
  ClPrGelatineCheck gelatine;
  gelatine.m_poInSample = &sample;
  gelatine.Execute();
  ClPrFingerMinMaxMean spread;
  spread.m_poInSample = &sample;
  spread.Execute();
  EXPECT_EQ(one.raw.m_pData[17], gelatine.m_aRawValues.m_pData[0]);
  EXPECT_EQ(one.raw.m_pData[46], spread.m_aRawValues.m_pData[0]);
}

TEST(PrExtractFeaturesMt, AFailingExtractorFailsTheRunAfterEveryWorkerEnded) {
  for (int processors : {1, 4}) {
    Vlm::sys::SetProcessorCountOverride(processors);
    g_finished = 0;
    ClImage window;
    MakeRidgedWindow(window);
    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);
    ClDriverWithFailure driver;
    driver.m_poInSample = &sample;
    int code = 0;
    try {
      driver.Execute();
    } catch (const ClException& e) {
      code = e.GetCode();
    }
    EXPECT_EQ(code, ZRC_ERROR_BITMAP_NO_FINGER) << processors;
    // Sequentially the run stops at the failure; threaded, both others ran to their end.
    EXPECT_EQ(g_finished.load(), processors == 1 ? 1 : 2) << processors;
    TpArrayDynamic<double, 10> out;
    EXPECT_ANY_THROW(driver.AppendValues(&out));  // the driver's vectors are left empty
  }
  Vlm::sys::SetProcessorCountOverride(0);
}

TEST(PrExtractFeaturesMt, RefusesAMissingSample) {
  Vlm::sys::SetProcessorCountOverride(1);
  ClPrExtractFeatures driver;
  EXPECT_STREQ(driver.GetName(), "ClPrExtractFeatures");
  EXPECT_THROW(driver.Execute(), ClException);
  Vlm::sys::SetProcessorCountOverride(0);
}

// Every extractor run alone on its own sample of the same window gives the
// values that the driver holds at its positions, raw and corrected (mode 5).
TEST_P(PrExtractFeaturesPlaces, EveryExtractorsValuesStandAtItsPositions) {
  for (double phase : {1.0, 4.0}) {
    ClImage window;
    MakeRidgedWindow(window, phase, 95.0 + 10 * phase);
    ClFakeFingerDetectionSample driverSample;
    driverSample.SetInputImage(&window);
    ClPrExtractFeatures driver;
    driver.m_poInSample = &driverSample;
    driver.m_nCorrectionMode = 5;
    ASSERT_EQ(driver.Execute(), 0);
    TpArrayDynamic<double, 10> raw;
    TpArrayDynamic<double, 10> corrected;
    driver.AppendValues(&raw);
    driver.AppendCorrectedValues(&corrected, 5);
    ASSERT_EQ(raw.GetCount(), 47);
    ASSERT_EQ(corrected.GetCount(), 47);

    ClFakeFingerDetectionSample sample;
    sample.SetInputImage(&window);
    int next = 0;
    for (const FingerFixtures::StExtractor& place : FingerFixtures::Extractors()) {
      EXPECT_EQ(place.offset, next) << place.name;
      next = place.offset + place.count;
      std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase> extractor(place.make());
      extractor->m_poInSample = &sample;
      ASSERT_EQ(extractor->Execute(), 0) << place.name;
      TpArrayDynamic<double, 10> ownRaw;
      TpArrayDynamic<double, 10> ownCorrected;
      extractor->AppendValues(&ownRaw);
      extractor->AppendCorrectedValues(&ownCorrected, 5);
      ASSERT_EQ(ownRaw.GetCount(), place.count) << place.name;
      ASSERT_EQ(ownCorrected.GetCount(), place.count) << place.name;
      for (int i = 0; i < place.count; ++i) {
        const int at = place.offset + i;
        EXPECT_PRED2(Same, raw.m_pData[at], ownRaw.m_pData[i]) << place.name << " value " << i;
        EXPECT_PRED2(Same, corrected.m_pData[at], ownCorrected.m_pData[i]) << place.name << " value " << i;
      }
    }
    EXPECT_EQ(next, 47);
  }
}

INSTANTIATE_TEST_SUITE_P(Processors, PrExtractFeaturesPlaces, testing::Values(1, 4), ProcessorsName);
