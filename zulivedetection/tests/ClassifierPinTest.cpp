#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "zulivedetection/KT10Classifier.h"
#include "zulivedetection/KT10ClassifierModel.h"
#include "zulivedetection/tests/reference/RefClassifier.h"

using FakeDetection::ClKT10Classifier;
namespace Model = FakeDetection::KT10Model;

namespace {

constexpr int kN = FdRef::kClassifierInputs;

TpArrayDynamic<double, 10> Vector(const std::vector<double>& v) {
  TpArrayDynamic<double, 10> out;
  for (double x : v) out.Add(x);
  return out;
}

bool SameDouble(double a, double b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

// The index table, the centres and the scaling matrix, in the compiled-in
// model and in a constructed classifier, equal the reference's tables entered
// a second time by hand, entry by entry.
TEST(ClassifierPin, FixedTablesEqualTheHandEnteredTables) {
  const int* index = FdRef::ClassifierIndexTable();
  const double* centres = FdRef::ClassifierCentres();
  const double* matrix = FdRef::ClassifierMatrix();
  ClKT10Classifier classifier;
  ASSERT_EQ(classifier.m_aIndexTable.GetCount(), kN);
  ASSERT_EQ(classifier.m_aCentres.GetCount(), kN);
  ASSERT_EQ(classifier.m_aWeightMatrix.GetCount(), kN * kN);
  for (int k = 0; k < kN; ++k) {
    EXPECT_EQ(Model::kIndexTable[k], index[k]) << "model index table, input " << k;
    EXPECT_EQ(classifier.m_aIndexTable.m_pData[k], index[k]) << "classifier index table, input " << k;
    EXPECT_EQ(Model::kCentres[k], centres[k]) << "model centre, input " << k;
    EXPECT_EQ(classifier.m_aCentres.m_pData[k], centres[k]) << "classifier centre, input " << k;
    EXPECT_EQ(Model::kMatrixDiagonal[k], matrix[kN * k + k]) << "model matrix diagonal, input " << k;
    for (int j = 0; j < kN; ++j) {
      EXPECT_EQ(classifier.m_aWeightMatrix.m_pData[kN * k + j], matrix[kN * k + j])
          << "classifier matrix row " << k << " column " << j;
    }
  }
}

// The layer tables of the compiled-in model and of a constructed classifier
// have 1260, 1260 and 36 entries, and the first four weights and the bias of
// each layer's first unit are the model's fixed values. The other entries are
// the generator's: zulivedetection_ClassifierModelGenerated compares the
// model with the generator's output byte for byte, and the classifier's
// scores are compared with the reference's, whose tables the generator
// writes (ScoresEqualTheReference).
TEST(ClassifierPin, LayerTableSizesAndFixedEntries) {
  ClKT10Classifier classifier;
  ASSERT_EQ(classifier.m_aLayerWeights.GetCount(), 3);
  const int modelSizes[3] = {Model::kLayer1Size, Model::kLayer2Size, Model::kLayer3Size};
  const int sizes[3] = {1260, 1260, 36};
  // Unit 0 of every layer: its first four input weights and its bias.
  const double firsts[3][5] = {{0.1704, -1.4508, 0.05334, 0.63459, -2.07},
                               {-0.41537, -0.99563, 0.48335, 0.6368, 0.90797},
                               {-0.6697, 2.27801, -0.50387, 2.22742, 0.85817}};
  for (int l = 0; l < 3; ++l) {
    const TpArrayStatic<double>& layer = classifier.m_aLayerWeights.m_pData[l];
    EXPECT_EQ(modelSizes[l], sizes[l]) << "layer " << l + 1;
    ASSERT_EQ(layer.GetCount(), sizes[l]) << "layer " << l + 1;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(layer.m_pData[i], firsts[l][i]) << "layer " << l + 1 << " weight " << i;
    EXPECT_EQ(layer.m_pData[35], firsts[l][4]) << "layer " << l + 1 << " bias";
  }
}

// The final mapping 100 / (1 + exp(-5 d / t)) below the midpoint t = 0.00208
// and 100 / (1 + exp(-5 d / (1 - t))) above it, d = y - t, at outputs where
// the exponent is a whole number: y = t - t/5 and t - 2t/5 give 100 / (1 + e)
// and 100 / (1 + e^2); y = t + (1 - t)/5 and t + 2(1 - t)/5 give
// 100 / (1 + e^-1) and 100 / (1 + e^-2); the ends 0 and 1 give
// 100 / (1 + e^5) and 100 / (1 + e^-5). Around the midpoint the library
// equals the reference exactly.
TEST(ClassifierPin, FinalMappingAtWorkedOutputs) {
  struct StWorked {
    double y;
    double score;
  };
  const StWorked worked[] = {{0.001664, 26.894142136999512}, {0.001248, 11.920292202211756},
                             {0.201664, 73.105857863000488}, {0.401248, 88.079707797788244},
                             {0.0, 0.66928509242848556},     {1.0, 99.330714907571514}};
  for (const StWorked& w : worked) {
    EXPECT_NEAR(ClKT10Classifier::MapOutput(w.y), w.score, 1e-9) << "y " << w.y;
    EXPECT_NEAR(FdRef::ClassifierMapOutput(w.y), w.score, 1e-9) << "y " << w.y;
  }
  EXPECT_EQ(ClKT10Classifier::MapOutput(0.00208), 50.0);
  for (double y : {0.0, 1e-300, 0.001, 0.00207, std::nextafter(0.00208, 0.0), 0.00208, std::nextafter(0.00208, 1.0),
                   0.0021, 0.01, 0.5, 0.99, 1.0}) {
    EXPECT_EQ(ClKT10Classifier::MapOutput(y), FdRef::ClassifierMapOutput(y)) << "y " << y;
  }
}

// Scores of the library's classifier equal the plain-loop reference: the
// all-zero vector, the centred vector, random vectors around the centres and
// vectors with large values (saturated units).
TEST(ClassifierPin, ScoresEqualTheReference) {
  std::vector<std::vector<double>> cases;
  cases.push_back(std::vector<double>(47, 0.0));
  std::vector<double> centred(47, 0.0);
  for (int k = 0; k < kN; ++k) centred[FdRef::ClassifierIndexTable()[k]] = FdRef::ClassifierCentres()[k];
  cases.push_back(centred);
  std::mt19937 rng(20261214);
  std::normal_distribution<double> normal(0.0, 1.0);
  for (double spread : {0.01, 0.1, 1.0}) {
    for (int i = 0; i < 4; ++i) {
      std::vector<double> v = centred;
      for (double& x : v) x += spread * normal(rng);
      cases.push_back(v);
    }
  }
  for (double big : {1e3, -1e3, 1e6, -1e12, 1e200}) cases.push_back(std::vector<double>(47, big));
  for (int i = 0; i < 4; ++i) {
    std::vector<double> v(47);
    for (double& x : v) x = 1e6 * normal(rng);
    cases.push_back(v);
  }

  // The scores the model's last layer is tuned to for the first two vectors.
  EXPECT_NEAR(FdRef::ClassifierScore(cases[0]), 99.29, 0.005);
  EXPECT_NEAR(FdRef::ClassifierScore(cases[1]), 99.33, 0.005);

  ClKT10Classifier classifier;
  for (size_t c = 0; c < cases.size(); ++c) {
    const double expected = FdRef::ClassifierScore(cases[c]);
    ASSERT_FALSE(std::isnan(expected)) << "case " << c;
    EXPECT_GT(expected, 0.0);
    EXPECT_LT(expected, 100.0);
    double score = -1;
    classifier.Classify(Vector(cases[c]), &score);
    EXPECT_EQ(score, expected) << "case " << c;
    EXPECT_EQ(classifier.LastOutput(Vector(cases[c])), FdRef::ClassifierLastOutput(cases[c])) << "case " << c;
  }
}

// A non-finite selected value: the matrix step is a full product over the
// stored matrix, so an infinite input meets the zeros off the diagonal.
TEST(ClassifierPin, NonFiniteValuesAsTheReference) {
  ClKT10Classifier classifier;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {inf, -inf, nan, 1e307}) {
    for (int position : {6, 7, 1, 9}) {  // 9 is not read
      std::vector<double> v(47, 0.0);
      v[position] = bad;
      double score = -1;
      classifier.Classify(Vector(v), &score);
      const double expected = FdRef::ClassifierScore(v);
      EXPECT_TRUE(SameDouble(score, expected))
          << "value " << bad << " at " << position << ": " << score << " against " << expected;
    }
  }
}
