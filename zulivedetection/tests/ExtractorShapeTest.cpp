// What the extractors share: the reset, and the refusals (text, code, source
// and line of each exception, the wavelet's too).

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "zulivedetection/FakeFingerDetectionSample.h"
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
#include "zulivedetection/WaveletD97.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"
#include "zutools/tests/ExceptionCode.h"

namespace {

struct StCase {
  std::function<ClPrLiveDetectionFeatureExtractorBase*()> make;
  const char* source;
  const char* noSample;
  int noSampleLine;
  int noOutputLine;
  int valueCount;
  bool resetKeepsSample;
  bool resetKeepsRaw;  // the reset leaves the raw vector as it is
};

const StCase kCases[] = {
    {[] { return new ClPrVariousBasicFeatures(); }, "PrVariousBasicFeatures", "Input sample not assigned", 38, 163, 8,
     false, true},
    {[] { return new ClPrGetQuarnValues(); }, "PrGetQuarnValues", "Input sample not assigned", 45, 295, 3, true, false},
    {[] { return new ClPrRidgeStatistics(); }, "PrRidgeStatistics", "Sample not assigned", 50, 172, 6, false, false},
    {[] { return new ClPrGelatineCheck(); }, "PrGelatineCheck", "Input sample not assigned", 38, 129, 1, true, false},
    {[] { return new ClPrRidgeEdgeCheck(); }, "PrRidgeEdgeCheck", "Input sample not assigned", 42, 254, 4, false,
     false},
    {[] { return new ClPrGetOstrelProfileValuesFD(); }, "PrGetOstrelProfileValuesFD", "No input sample provided.", 37,
     262, 11, true, false},
    {[] { return new ClPrAnalyseRidgeSpectrum(); }, "PrAnalyseRidgeSpectrum", "Input sample not assigned", 42, 175, 8,
     false, false},
    {[] { return new ClPrCheckRidgeEdges(); }, "PrCheckRidgeEdges", "No input sample assigned.", 47, 147, 3, false,
     false},
    {[] { return new ClPrCheckHipass(); }, "PrCheckHipass", "No input sample assigned.", 44, 177, 2, false, false},
    {[] { return new ClPrFingerMinMaxMean(); }, "PrFingerMinMaxMean", "Input sample not assigned.", 41, 163, 1, false,
     false},
};

}  // namespace

TEST(ExtractorShape, RefusalsGiveTextCodeSourceAndLine) {
  ASSERT_EQ(std::size(kCases), 10u);
  for (const StCase& c : kCases) {
    std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase> extractor(c.make());
    const StRefusal process = RefusalOf([&] { extractor->Execute(); });
    EXPECT_EQ(process.text, c.noSample) << c.source;
    EXPECT_EQ(process.code, ZRC_ERROR_BAD_POINTER) << c.source;
    EXPECT_EQ(process.source, c.source);
    EXPECT_EQ(process.line, c.noSampleLine) << c.source;
    const StRefusal output = RefusalOf([&] { extractor->AppendCorrectedValues(nullptr, 5); });
    EXPECT_EQ(output.text, "No output vector assigend") << c.source;
    EXPECT_EQ(output.code, ZRC_ERROR_BAD_POINTER) << c.source;
    EXPECT_EQ(output.source, c.source);
    EXPECT_EQ(output.line, c.noOutputLine) << c.source;
  }
}

TEST(ExtractorShape, ResetZeroesTheValuesAndClearsOrKeepsTheSample) {
  ClFakeFingerDetectionSample sample;
  for (const StCase& c : kCases) {
    std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase> extractor(c.make());
    extractor->m_poInSample = &sample;
    if (c.resetKeepsRaw) {
      EXPECT_EQ(extractor->m_aRawValues.GetCount(), 0) << c.source;
      for (int i = 0; i < 3; ++i) extractor->m_aRawValues.Add(7.0);
    }
    for (int i = 0; i < extractor->m_aRawValues.GetCount(); ++i) extractor->m_aRawValues.m_pData[i] = 7.0;
    for (int i = 0; i < extractor->m_aCorrectedValues.GetCount(); ++i) extractor->m_aCorrectedValues.m_pData[i] = 7.0;
    extractor->ResetParameters();
    EXPECT_EQ(extractor->m_poInSample, c.resetKeepsSample ? &sample : nullptr) << c.source;
    ASSERT_EQ(extractor->m_aRawValues.GetCount(), c.resetKeepsRaw ? 3 : c.valueCount) << c.source;
    ASSERT_EQ(extractor->m_aCorrectedValues.GetCount(), c.valueCount) << c.source;
    for (int i = 0; i < extractor->m_aRawValues.GetCount(); ++i) {
      EXPECT_EQ(extractor->m_aRawValues.m_pData[i], c.resetKeepsRaw ? 7.0 : 0.0) << c.source;
    }
    for (int i = 0; i < c.valueCount; ++i) EXPECT_EQ(extractor->m_aCorrectedValues.m_pData[i], 0.0) << c.source;
  }
}

TEST(ExtractorShape, WaveletFailuresComeFromAnUnknownSource) {
  ClWaveletD97 wavelet;
  ClImage odd;
  odd.Create(ClImage::eDouble64, 12, 8, 1, 0, 0);
  ClImage bytes;
  bytes.Create(ClImage::eUInt8, 8, 8, 1, 0, 0);
  const StRefusal dimension = RefusalOf([&] { wavelet.Transform(odd, 3); });
  const StRefusal type = RefusalOf([&] { wavelet.Transform(bytes, 1); });
  EXPECT_EQ(dimension.text, "Image dimensions have to be multiples of 2^(abs(nLevel))");
  EXPECT_EQ(type.text, "Only floating point images are allowed by now");
  for (const StRefusal& r : {dimension, type}) {
    EXPECT_EQ(r.code, ZRC_ERROR_INTERNAL);
    EXPECT_EQ(r.source, "Unknown");
    EXPECT_EQ(r.line, -1);
  }
}
