// The detector's fixed classifier evaluated a second time with plain loops,
// for tests only: its index, centre and scaling tables transcribed anew, the
// layer weights read from the library's compiled-in model data.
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

// The final mapping of the last unit's output onto the score.
double ClassifierMapOutput(double y);
// The last unit's output for one finger's 47 corrected values.
double ClassifierLastOutput(const std::vector<double>& corrected47);
// The score (0..100) of one finger's 47 corrected values.
double ClassifierScore(const std::vector<double>& corrected47);

}  // namespace FdRef
