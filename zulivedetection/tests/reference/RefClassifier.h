// The detector's fixed classifier evaluated a second time with plain loops,
// for tests only: its index, centre and scaling tables entered a second time
// by hand, its layer tables written into the build tree by the model's
// generator (zulivedetection/tools/generate_classifier_model.py, fixed seed);
// nothing of the library's model is read.
#pragma once

#include <vector>

namespace FdRef {

constexpr int kClassifierInputs = 35;

// Position of the corrected value that model input k reads (35 entries).
const int* ClassifierIndexTable();
// Centre of model input k (35 entries).
const double* ClassifierCentres();
// The 35 x 35 scaling matrix, row by row.
const double* ClassifierMatrix();

// The layer tables: rows of input weights followed by the unit's bias
// (35 units, 35 units, 1 unit; 35 inputs each).
constexpr int kClassifierLayer1Size = 1260;
constexpr int kClassifierLayer2Size = 1260;
constexpr int kClassifierLayer3Size = 36;
extern const double kClassifierLayer1[kClassifierLayer1Size];
extern const double kClassifierLayer2[kClassifierLayer2Size];
extern const double kClassifierLayer3[kClassifierLayer3Size];

// The final mapping of the last unit's output onto the score.
double ClassifierMapOutput(double y);
// The last unit's output for one finger's 47 corrected values.
double ClassifierLastOutput(const std::vector<double>& corrected47);
// The score (0..100) of one finger's 47 corrected values.
double ClassifierScore(const std::vector<double>& corrected47);

}  // namespace FdRef
