/*
 * Scores one finger from its 47 corrected values with plain loops. Thirty-five values are picked
 * through the index table and centred. They are then multiplied by a matrix built only from the
 * diagonal table. Three fully connected sigmoid layers follow, their weights taken from the
 * externally defined layer arrays. ClassifierMapOutput turns the single final output into the
 * score.
 */
#include "zulivedetection/tests/reference/RefClassifier.h"

#include <cmath>

namespace FdRef {

namespace {

// Entry k is the position in the 47 corrected values that model input k reads. The largest entry
// here is 45.
const int kClassifierIndex[35] = {
    // clang-format off
    6, 16, 29, 19, 22, 18, 4,
    7, 45, 14, 30, 28, 32, 37,
    21, 44, 11, 2, 5, 23, 0,
    31, 8, 25, 3, 26, 13, 41,
    24, 40, 38, 36, 34, 10, 1,
    // clang-format on
};
const double kClassifierCentres[35] = {
    // clang-format off
    2.44874, -0.09941, -2.37993, -0.20735, 0.455, 0.44182, -0.71883,
    0.00386, -0.17359, -1.58823, -1.38225, -3.1834, -1.18887, 0.9275,
    -0.92543, 1.98679, 1.71151, 1.65344, 0.99324, -1.00178, -0.3389,
    -1.0552, -2.63127, -0.23322, 0.34635, 0.45322, 1.45309, -0.19492,
    0.31502, -0.91062, 0.28689, 0.95084, 1.84483, -2.87568, -1.38022,
    // clang-format on
};
const double kClassifierDiagonal[35] = {
    // clang-format off
    2.0446, 6.19578, 2.81691, 8.39256, 26.94113, 9.75665, 38.36813,
    263.9851, 1.80416, 3.26828, 69.98632, 2.38308, 19.48341, 2.12202,
    11.45739, 5.33282, 10.26217, 5.22662, 43.27098, 3.21807, 27.29765,
    4.13206, 3.12891, 6.36995, 24.81319, 9.65256, 22.47881, 33.13085,
    10.45692, 1.08699, 1.83262, 2.23445, 1.88463, 3.38461, 8.57642,
    // clang-format on
};

// Only diagonal entries are set, so the full product in ClassifierLastOutput reduces to x[j] =
// z[j] * kClassifierDiagonal[j].
struct Matrix {
  double m[kClassifierInputs * kClassifierInputs];
  Matrix() {
    for (int k = 0; k < kClassifierInputs; ++k)
      for (int j = 0; j < kClassifierInputs; ++j) m[kClassifierInputs * k + j] = k == j ? kClassifierDiagonal[k] : 0.0;
  }
};

// Built during static initialisation, before any function here can be called.
const Matrix kMatrix;

}  // namespace

const int* ClassifierIndexTable() {
  return kClassifierIndex;
}
const double* ClassifierCentres() {
  return kClassifierCentres;
}
const double* ClassifierMatrix() {
  return kMatrix.m;
}

double ClassifierMapOutput(double y) {
  const double d = y - 0.00208;
  const double f = d < 0 ? 480.76923076923083 : 1.0020843354176687;
  return 100.0 / (1 + std::exp((f * -5.0) * d));
}

double ClassifierLastOutput(const std::vector<double>& corrected47) {
  const int n0 = kClassifierInputs;
  std::vector<double> z(n0);
  for (int k = 0; k < n0; ++k) z[k] = corrected47[kClassifierIndex[k]] - kClassifierCentres[k];
  // Full vector-matrix product over the stored matrix.
  std::vector<double> x(n0);
  for (int j = 0; j < n0; ++j) {
    double u = 0;
    for (int k = 0; k < n0; ++k) u = u + z[k] * kMatrix.m[n0 * k + j];
    x[j] = u;
  }
  const double* tables[3] = {kClassifierLayer1, kClassifierLayer2, kClassifierLayer3};
  const int sizes[3] = {kClassifierLayer1Size, kClassifierLayer2Size, kClassifierLayer3Size};
  int n = n0;
  for (int layer = 0; layer < 3; ++layer) {
    const double* w = tables[layer];
    // The unit count follows from the table size and the n inputs plus one bias: 1260 / 36 = 35,
    // 1260 / 36 = 35, then 36 / 36 = 1.
    const int units = sizes[layer] / (n + 1);
    std::vector<double> y(units);
    for (int m = 0; m < units; ++m) {
      double s = 0;
      for (int i = 0; i < n; ++i) s = s + x[i] * w[m * (n + 1) + i];
      s = s + w[m * (n + 1) + n];
      // Each unit lies strictly between 0 and 1, and the next layer reads these outputs as its
      // inputs.
      y[m] = 1 / (1 + std::exp(-s));
    }
    x = y;
    n = units;
  }
  // After the third layer x holds one unit, whose value is the last output.
  return x[0];
}

double ClassifierScore(const std::vector<double>& corrected47) {
  return ClassifierMapOutput(ClassifierLastOutput(corrected47));
}

}  // namespace FdRef
