#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zulivedetection/CorrectionTables.h"
#include "zulivedetection/tests/ExtractorTestWindows.h"
#include "zulivedetection/tests/FingerFixtures.h"
#include "zulivedetection/tests/reference/RefCorrectionTables.h"

using namespace FakeDetection;

// Every entry of every extractor's four weight tables equals the reference's
// tables entered a second time by hand, exactly (both are the nearest doubles
// of the same decimals).
TEST(CorrectionTablesPin, EveryEntryEqualsTheHandEnteredTables) {
  struct StExtractor {
    const char* name;
    const StCorrectionTables& tables;
  };
  // Driver order.
  const StExtractor extractors[] = {{"VariousBasicFeatures", CorrectionTables::kVariousBasicFeatures},
                                    {"GetQuarnValues", CorrectionTables::kGetQuarnValues},
                                    {"RidgeStatistics", CorrectionTables::kRidgeStatistics},
                                    {"GelatineCheck", CorrectionTables::kGelatineCheck},
                                    {"RidgeEdgeCheck", CorrectionTables::kRidgeEdgeCheck},
                                    {"GetOstrelProfileValuesFD", CorrectionTables::kGetOstrelProfileValuesFD},
                                    {"AnalyseRidgeSpectrum", CorrectionTables::kAnalyseRidgeSpectrum},
                                    {"CheckRidgeEdges", CorrectionTables::kCheckRidgeEdges},
                                    {"CheckHipass", CorrectionTables::kCheckHipass},
                                    {"FingerMinMaxMean", CorrectionTables::kFingerMinMaxMean}};
  int total = 0;
  int differences = 0;
  for (int e = 0; e < 10; ++e) {
    const StExtractor& x = extractors[e];
    const int rows = FdRef::ExtractorValueCount(e);
    ASSERT_EQ(x.tables.nRows, rows) << x.name;
    total += rows;
    // Mode 1 and two other modes (the detector's 5 and 0) select the pairs.
    for (int mode : {1, 5, 0}) {
      for (bool q : {false, true}) {
        const double* lib = q ? x.tables.Q(mode) : x.tables.P(mode);
        const double* ref = FdRef::CorrectionTable(e, mode, q);
        ASSERT_NE(lib, nullptr);
        ASSERT_NE(ref, nullptr);
        for (int r = 0; r < rows; ++r) {
          for (int c = 0; c < 7; ++c) {
            const double a = lib[7 * r + c];
            const double b = ref[7 * r + c];
            if (a != b) ++differences;
            EXPECT_EQ(a, b) << x.name << " table " << (q ? 'Q' : 'P') << " mode " << mode << " row " << r << " column s"
                            << c;
          }
        }
      }
    }
  }
  EXPECT_EQ(total, 47);
  EXPECT_EQ(differences, 0);
}

// Which pair each mode uses, seen in the extractors' corrected output: mode 1
// corrects with its own pair, every other mode with the other pair. Each
// extractor runs once on a ridged window; its corrected values for each mode
// equal the reference's correction of its raw values through the reference's
// tables of that mode, and the outputs of mode 1 and of the others differ.
TEST(CorrectionTablesPin, EachModeCorrectsWithItsPair) {
  ClImage window;
  MakeRidgedWindow(window);
  ClFakeFingerDetectionSample sample;
  sample.SetInputImage(&window);
  FdRef::FingerData data;
  for (int j = 0; j < 7; ++j) data.statistics[j] = sample.GetStatistic(j);
  const std::vector<FingerFixtures::StExtractor>& extractors = FingerFixtures::Extractors();
  ASSERT_EQ(extractors.size(), 10u);
  for (int e = 0; e < 10; ++e) {
    const FingerFixtures::StExtractor& x = extractors[e];
    std::unique_ptr<ClPrLiveDetectionFeatureExtractorBase> extractor(x.make());
    extractor->m_poInSample = &sample;
    ASSERT_EQ(extractor->Execute(), 0) << x.name;
    const std::vector<double> raw(extractor->m_aRawValues.m_pData,
                                  extractor->m_aRawValues.m_pData + extractor->m_aRawValues.GetCount());
    ASSERT_EQ(static_cast<int>(raw.size()), x.count) << x.name;
    std::vector<double> modeOne;
    for (int mode : {1, 0, 2, 5, -1}) {
      const std::vector<double> expected =
          FdRef::Correct(raw, data, FdRef::CorrectionTable(e, mode, false), FdRef::CorrectionTable(e, mode, true));
      if (mode == 1) {
        modeOne = expected;
      } else {
        EXPECT_NE(expected, modeOne) << x.name << " mode " << mode;
      }
      TpArrayDynamic<double, 10> corrected;
      extractor->AppendCorrectedValues(&corrected, mode);
      ASSERT_EQ(corrected.GetCount(), x.count) << x.name << " mode " << mode;
      for (int i = 0; i < x.count; ++i) {
        EXPECT_EQ(corrected.m_pData[i], expected[i]) << x.name << " mode " << mode << " value " << i;
      }
    }
  }
}
