#include <gtest/gtest.h>

#include "zulivedetection/CorrectionTables.h"
#include "zulivedetection/tests/reference/RefCorrectionTables.h"

using namespace FakeDetection;

// Every entry of every extractor's four weight tables equals the second
// transcription, exactly (both are the nearest doubles of the same decimals).
TEST(CorrectionTablesPin, EveryEntryMatchesTheSecondTranscription) {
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

// The mode pairs differ where the transcription's pairs differ: a library that
// hands mode 1's pair to every mode (or the reverse) fails here.
TEST(CorrectionTablesPin, ModeOneSelectsItsOwnPair) {
  const StCorrectionTables* all[] = {
      &CorrectionTables::kVariousBasicFeatures, &CorrectionTables::kGetQuarnValues,
      &CorrectionTables::kRidgeStatistics,      &CorrectionTables::kGelatineCheck,
      &CorrectionTables::kRidgeEdgeCheck,       &CorrectionTables::kGetOstrelProfileValuesFD,
      &CorrectionTables::kAnalyseRidgeSpectrum, &CorrectionTables::kCheckRidgeEdges,
      &CorrectionTables::kCheckHipass,          &CorrectionTables::kFingerMinMaxMean};
  for (int e = 0; e < 10; ++e) {
    for (bool q : {false, true}) {
      const double* one = FdRef::CorrectionTable(e, 1, q);
      const double* other = FdRef::CorrectionTable(e, 5, q);
      bool differ = false;
      for (int i = 0; i < 7 * FdRef::ExtractorValueCount(e); ++i) differ = differ || one[i] != other[i];
      ASSERT_TRUE(differ) << "extractor " << e;
      EXPECT_EQ(q ? all[e]->Q(1) : all[e]->P(1), q ? all[e]->pQMode1 : all[e]->pPMode1) << "extractor " << e;
      for (int mode : {0, 2, 5, -1}) {
        EXPECT_EQ(q ? all[e]->Q(mode) : all[e]->P(mode), q ? all[e]->pQ : all[e]->pP)
            << "extractor " << e << " mode " << mode;
      }
    }
  }
}
