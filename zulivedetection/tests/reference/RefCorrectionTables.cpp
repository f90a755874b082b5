// The extractors' correction weight tables, entered a second time by hand.
#include "zulivedetection/tests/reference/RefCorrectionTables.h"

namespace FdRef {

namespace {

// clang-format off
const double kVariousBasicFeaturesP[][7] = {
    {0.604, 0, 0.08, 0, 0.316, 0, 0},
    {0.028, 0.62, 0.081, 0.052, 0.072, 0.142, 0.005},
    {0.27, 0.082, 0.201, 0, 0.231, 0, 0.216},
    {0, 0, 0.468, 0, 0.374, 0.025, 0.133},
    {0, 0.153, 0, 0.791, 0, 0.055, 0},
    {0.067, 0.001, 0.452, 0.046, 0.426, 0, 0.008},
    {0.715, 0.285, 0, 0, 0, 0, 0},
    {0.006, 0, 0, 0, 0, 0, 0.994},
};
// Q weights of the first extractor for every mode other than 1. Row 0 sums to 0.103 + 0.529 +
// 0.368 = 1, and row 6 puts a weight of 1 on column 4 alone.
const double kVariousBasicFeaturesQ[][7] = {
    {0, 0.103, 0.529, 0, 0, 0.368, 0},
    {0.611, 0, 0, 0, 0.389, 0, 0},
    {0.56, 0, 0, 0, 0.44, 0, 0},
    {0.107, 0, 0, 0, 0.893, 0, 0},
    {0.131, 0, 0.434, 0, 0.436, 0, 0},
    {0.038, 0.004, 0, 0, 0.959, 0, 0},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
};
// Mode 1 replaces the P table above with eight rows of seven, one row per raw value of
// RefVariousBasicFeatures. Row 6 weights only column 0.
const double kVariousBasicFeaturesPMode1[][7] = {
    {0.287, 0, 0.232, 0, 0.262, 0, 0.219},
    {0, 0.753, 0, 0.247, 0, 0, 0},
    {0.274, 0.04, 0.224, 0, 0.251, 0, 0.21},
    {0.279, 0.005, 0.23, 0, 0.256, 0.01, 0.22},
    {0, 0.098, 0, 0.879, 0.016, 0.007, 0},
    {0.261, 0.01, 0.218, 0.043, 0.238, 0, 0.23},
    {1, 0, 0, 0, 0, 0, 0},
    {0.291, 0, 0, 0.025, 0, 0, 0.684},
};
// Mode 1 Q rows of the first extractor. Row 0 sums to 0.296 + 0.704 = 1.
const double kVariousBasicFeaturesQMode1[][7] = {
    {0, 0, 0, 0.296, 0, 0, 0.704},
    {0.365, 0.014, 0.235, 0, 0.326, 0, 0.06},
    {0.985, 0.015, 0, 0, 0, 0, 0},
    {0.534, 0.056, 0, 0, 0.41, 0, 0},
    {0.555, 0, 0, 0, 0, 0, 0.445},
    {0.488, 0.006, 0.117, 0, 0.389, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0.613, 0, 0, 0, 0, 0, 0.387},
};

// Three rows, one per raw value of RefQuarnValues. Row 0 sums to 0.474 + 0.203 + 0.323 = 1.
const double kGetQuarnValuesP[][7] = {
    {0.474, 0.203, 0, 0.323, 0, 0, 0},
    {0, 0.228, 0.612, 0.141, 0, 0.019, 0},
    {0.411, 0.105, 0, 0.41, 0, 0.074, 0},
};
// Each row here weights only columns among 0, 2 and 4.
const double kGetQuarnValuesQ[][7] = {
    {0, 0, 0.746, 0, 0.254, 0, 0},
    {0.135, 0, 0.033, 0, 0.832, 0, 0},
    {0, 0, 0.9, 0, 0.1, 0, 0},
};
const double kGetQuarnValuesPMode1[][7] = {
    {0, 0.144, 0.274, 0.237, 0, 0, 0.346},
    {0, 0.146, 0.69, 0.163, 0, 0, 0},
    {0, 0.144, 0, 0.437, 0, 0, 0.419},
};
// Every mode 1 Q row here splits its weight between columns 0 and 6, as in row 0: 0.735 + 0.265 =
// 1.
const double kGetQuarnValuesQMode1[][7] = {
    {0.735, 0, 0, 0, 0, 0, 0.265},
    {0.697, 0, 0, 0, 0, 0, 0.303},
    {0.861, 0, 0, 0, 0, 0, 0.139},
};

// Six rows for RefRidgeStatistics. Rows 3..5 put weight only on columns 1 and 5.
const double kRidgeStatisticsP[][7] = {
    {0.422, 0.012, 0.209, 0, 0.357, 0, 0},
    {0.54, 0, 0.131, 0, 0.329, 0, 0},
    {0.512, 0.004, 0.152, 0, 0.333, 0, 0},
    {0, 0.178, 0, 0, 0, 0.822, 0},
    {0, 0.575, 0, 0, 0, 0.425, 0},
    {0, 0.226, 0, 0, 0, 0.774, 0},
};
const double kRidgeStatisticsQ[][7] = {
    {0.094, 0, 0, 0, 0.906, 0, 0},
    {0.154, 0, 0, 0, 0.846, 0, 0},
    {0, 0.002, 0, 0, 0.998, 0, 0},
    {0, 0, 0.615, 0, 0.385, 0, 0},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
};
// The first three rows are identical, so the first three raw values of this extractor are
// corrected with the same P weights in mode 1.
const double kRidgeStatisticsPMode1[][7] = {
    {0.287, 0, 0.232, 0, 0.262, 0, 0.219},
    {0.287, 0, 0.232, 0, 0.262, 0, 0.219},
    {0.287, 0, 0.232, 0, 0.262, 0, 0.219},
    {0, 0.192, 0, 0, 0.34, 0.468, 0},
    {0, 0.695, 0, 0.143, 0, 0.162, 0},
    {0, 0.357, 0, 0.072, 0, 0.571, 0},
};
// Rows 1..3 each give column 0 the full weight of 1.
const double kRidgeStatisticsQMode1[][7] = {
    {0.991, 0.009, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
    {0.258, 0, 0.238, 0.014, 0.249, 0, 0.24},
    {0, 0, 0, 0.191, 0, 0, 0.809},
};

// A single row, since RefGelatineCheck returns one raw value.
const double kGelatineCheckP[][7] = {
    {0.033, 0.004, 0, 0, 0.963, 0, 0},
};
const double kGelatineCheckQ[][7] = {
    {0.03, 0, 0.094, 0, 0.876, 0, 0},
};
const double kGelatineCheckPMode1[][7] = {
    {0.97, 0.03, 0, 0, 0, 0, 0},
};
// The mode 1 Q row uses column 0 only.
const double kGelatineCheckQMode1[][7] = {
    {1, 0, 0, 0, 0, 0, 0},
};

// Four rows for the four raw values of RefRidgeEdgeCheck.
const double kRidgeEdgeCheckP[][7] = {
    {0.126, 0.04, 0, 0.204, 0, 0.63, 0},
    {0.296, 0.643, 0, 0.061, 0, 0, 0},
    {0, 0, 0.166, 0, 0.819, 0, 0.015},
    {0, 0.001, 0.904, 0, 0.095, 0, 0},
};
// Rows 0 and 1 are identical and weight only column 2.
const double kRidgeEdgeCheckQ[][7] = {
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0.398, 0, 0.602, 0, 0},
    {0, 0, 0.652, 0, 0.108, 0, 0.24},
};
const double kRidgeEdgeCheckPMode1[][7] = {
    {0, 0, 0, 0.629, 0, 0.371, 0},
    {0, 0.481, 0, 0.519, 0, 0, 0},
    {0.286, 0, 0.234, 0, 0.262, 0, 0.218},
    {0, 0, 0.205, 0, 0.795, 0, 0},
};
// Rows 1 and 3 each put their whole weight on one column, 2 and 0 respectively.
const double kRidgeEdgeCheckQMode1[][7] = {
    {0, 0, 0, 0.085, 0, 0, 0.915},
    {0, 0, 1, 0, 0, 0, 0},
    {0.678, 0, 0, 0, 0.322, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
};

// The largest table: eleven rows for the eleven raw values of RefOstrelProfileValues. Row 7
// weights only column 1.
const double kGetOstrelProfileValuesFDP[][7] = {
    {0, 0, 0.919, 0.019, 0, 0, 0.062},
    {0.662, 0, 0, 0, 0, 0, 0.338},
    {0.412, 0.013, 0.215, 0, 0.361, 0, 0},
    {0.431, 0.488, 0, 0.082, 0, 0, 0},
    {0, 0.728, 0.076, 0, 0.068, 0.127, 0},
    {0.287, 0, 0.211, 0.015, 0.239, 0, 0.248},
    {0.137, 0, 0, 0.667, 0, 0, 0.196},
    {0, 1, 0, 0, 0, 0, 0},
    {0, 0.004, 0, 0, 0, 0.996, 0},
    {0.173, 0, 0, 0, 0, 0.827, 0},
    {0, 0.061, 0, 0.013, 0, 0.888, 0.037},
};
const double kGetOstrelProfileValuesFDQ[][7] = {
    {0, 0, 0.039, 0, 0.961, 0, 0},
    {0, 0, 0.928, 0.072, 0, 0, 0},
    {0.391, 0, 0, 0, 0.609, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0.991, 0.009, 0, 0, 0},
    {0.484, 0, 0, 0, 0.516, 0, 0},
    {0, 0, 0.549, 0, 0.451, 0, 0},
    {0, 0, 0.876, 0.009, 0, 0, 0.115},
    {0.017, 0, 0.003, 0.001, 0.979, 0, 0},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0.001, 0.089, 0, 0.879, 0, 0.031},
};
// Mode 1 P rows for the same eleven values. Row 6 weights only column 3.
const double kGetOstrelProfileValuesFDPMode1[][7] = {
    {0.27, 0.006, 0.226, 0.006, 0.249, 0.021, 0.221},
    {0.287, 0, 0.232, 0, 0.261, 0, 0.22},
    {0.287, 0, 0.232, 0, 0.262, 0, 0.219},
    {0, 0.444, 0, 0.556, 0, 0, 0},
    {0, 0.175, 0, 0, 0.598, 0.228, 0},
    {0.283, 0.002, 0.232, 0.001, 0.258, 0.001, 0.223},
    {0, 0, 0, 1, 0, 0, 0},
    {0, 0.959, 0, 0.041, 0, 0, 0},
    {0, 0, 0.082, 0.022, 0.046, 0.816, 0.035},
    {0, 0, 0, 0.321, 0, 0.35, 0.329},
    {0, 0.005, 0.04, 0.042, 0, 0.913, 0},
};
// Rows 2..4 are identical and weight only column 6.
const double kGetOstrelProfileValuesFDQMode1[][7] = {
    {0.29, 0.021, 0.237, 0, 0.273, 0, 0.179},
    {0.019, 0.355, 0.093, 0.173, 0.058, 0.234, 0.067},
    {0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0, 1},
    {0.377, 0.005, 0.22, 0, 0.322, 0, 0.076},
    {0, 0, 0, 0, 1, 0, 0},
    {0.638, 0, 0, 0, 0.362, 0, 0},
    {0.559, 0, 0.059, 0, 0.342, 0, 0.04},
    {0.937, 0, 0, 0, 0.063, 0, 0},
    {0.528, 0.002, 0.089, 0, 0.38, 0, 0},
};

// Eight rows for RefAnalyseRidgeSpectrum. Row 0 sums to 0.002 + 0.013 + 0.985 = 1.
const double kAnalyseRidgeSpectrumP[][7] = {
    {0, 0.002, 0, 0.013, 0.985, 0, 0},
    {0.363, 0.041, 0, 0, 0.596, 0, 0},
    {0.932, 0.065, 0, 0.003, 0, 0, 0},
    {0.972, 0.013, 0, 0.015, 0, 0, 0},
    {0.967, 0, 0, 0.033, 0, 0, 0},
    {0.975, 0.007, 0, 0.018, 0, 0, 0},
    {0.97, 0.02, 0, 0.01, 0, 0, 0},
    {0.905, 0.046, 0, 0.049, 0, 0, 0},
};
// Rows 3..7 are identical and weight only column 2.
const double kAnalyseRidgeSpectrumQ[][7] = {
    {0, 0, 0.084, 0, 0.916, 0, 0},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0.663, 0, 0.337, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
};
// Rows 5 and 6 are identical and weight only column 6.
const double kAnalyseRidgeSpectrumPMode1[][7] = {
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0.915, 0, 0, 0.085, 0},
    {0, 0, 0, 0, 0, 0.08, 0.92},
    {0, 0, 0, 0, 0, 0.039, 0.961},
    {0, 0, 0.008, 0, 0, 0, 0.992},
    {0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 0, 0, 1},
    {0.201, 0, 0, 0, 0, 0, 0.799},
};
const double kAnalyseRidgeSpectrumQMode1[][7] = {
    {0.502, 0.009, 0.134, 0, 0.346, 0, 0.008},
    {0.493, 0, 0, 0, 0, 0, 0.507},
    {0.668, 0, 0, 0, 0, 0, 0.332},
    {1, 0, 0, 0, 0, 0, 0},
    {0.277, 0, 0, 0, 0.723, 0, 0},
    {0, 0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 0, 0, 1},
    {1, 0, 0, 0, 0, 0, 0},
};

// Three rows for the three raw values of RefCheckRidgeEdges.
const double kCheckRidgeEdgesP[][7] = {
    {0.533, 0, 0.133, 0, 0.334, 0, 0},
    {0.579, 0, 0, 0, 0, 0, 0.421},
    {0.784, 0, 0, 0, 0, 0, 0.216},
};
const double kCheckRidgeEdgesQ[][7] = {
    {0, 0, 0.829, 0, 0, 0.171, 0},
    {0, 0, 0.777, 0.223, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
};
const double kCheckRidgeEdgesPMode1[][7] = {
    {0.287, 0, 0.232, 0, 0.262, 0, 0.219},
    {0.287, 0, 0.232, 0, 0.261, 0, 0.22},
    {0.286, 0, 0.232, 0, 0.261, 0, 0.221},
};
// Row 1 spreads over all seven columns: 0.145 + 0.063 + 0.148 + 0.194 + 0.146 + 0.153 + 0.151 = 1.
const double kCheckRidgeEdgesQMode1[][7] = {
    {0, 0, 0, 0.325, 0, 0, 0.675},
    {0.145, 0.063, 0.148, 0.194, 0.146, 0.153, 0.151},
    {0.19, 0, 0.182, 0.207, 0.183, 0.024, 0.213},
};

// Two rows for the two raw values of RefCheckHipass.
const double kCheckHipassP[][7] = {
    {0.397, 0.026, 0.224, 0, 0.353, 0, 0},
    {0.736, 0, 0.184, 0, 0, 0, 0.08},
};
const double kCheckHipassQ[][7] = {
    {0.168, 0, 0, 0, 0.832, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
};
// Row 1 weights only column 4.
const double kCheckHipassPMode1[][7] = {
    {0.287, 0, 0.232, 0, 0.262, 0, 0.219},
    {0, 0, 0, 0, 1, 0, 0},
};
const double kCheckHipassQMode1[][7] = {
    {0.985, 0.015, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 1},
};

// A single row for RefFingerMinMaxMean. It sums to 0.099 + 0.901 = 1.
const double kFingerMinMaxMeanP[][7] = {
    {0, 0.099, 0, 0, 0, 0.901, 0},
};
const double kFingerMinMaxMeanQ[][7] = {
    {0, 0, 0.35, 0, 0.65, 0, 0},
};
const double kFingerMinMaxMeanPMode1[][7] = {
    {0, 0.389, 0, 0, 0, 0, 0.611},
};
const double kFingerMinMaxMeanQMode1[][7] = {
    {0.418, 0, 0, 0, 0.582, 0, 0},
};

// clang-format on

struct Entry {
  // Number of rows in each of the four tables and of raw values of the extractor. The ten counts
  // sum to 8 + 3 + 6 + 1 + 4 + 11 + 8 + 3 + 2 + 1 = 47.
  int count;
  // The pointers hold row 0 of a contiguous two-dimensional array, so raw value i reads its seven
  // weights from p + 7 * i onward.
  const double* p;
  const double* q;
  const double* pMode1;
  const double* qMode1;
};

// The position in this array is the extractor index, so the order must follow the driver order
// used by the extractors' index enum.
const Entry kEntries[10] = {
    {8, kVariousBasicFeaturesP[0], kVariousBasicFeaturesQ[0], kVariousBasicFeaturesPMode1[0],
     kVariousBasicFeaturesQMode1[0]},
    {3, kGetQuarnValuesP[0], kGetQuarnValuesQ[0], kGetQuarnValuesPMode1[0], kGetQuarnValuesQMode1[0]},
    {6, kRidgeStatisticsP[0], kRidgeStatisticsQ[0], kRidgeStatisticsPMode1[0], kRidgeStatisticsQMode1[0]},
    {1, kGelatineCheckP[0], kGelatineCheckQ[0], kGelatineCheckPMode1[0], kGelatineCheckQMode1[0]},
    {4, kRidgeEdgeCheckP[0], kRidgeEdgeCheckQ[0], kRidgeEdgeCheckPMode1[0], kRidgeEdgeCheckQMode1[0]},
    {11, kGetOstrelProfileValuesFDP[0], kGetOstrelProfileValuesFDQ[0], kGetOstrelProfileValuesFDPMode1[0],
     kGetOstrelProfileValuesFDQMode1[0]},
    {8, kAnalyseRidgeSpectrumP[0], kAnalyseRidgeSpectrumQ[0], kAnalyseRidgeSpectrumPMode1[0],
     kAnalyseRidgeSpectrumQMode1[0]},
    {3, kCheckRidgeEdgesP[0], kCheckRidgeEdgesQ[0], kCheckRidgeEdgesPMode1[0], kCheckRidgeEdgesQMode1[0]},
    {2, kCheckHipassP[0], kCheckHipassQ[0], kCheckHipassPMode1[0], kCheckHipassQMode1[0]},
    {1, kFingerMinMaxMeanP[0], kFingerMinMaxMeanQ[0], kFingerMinMaxMeanPMode1[0], kFingerMinMaxMeanQMode1[0]},
};

}  // namespace

// An index outside 0..9 gives nullptr. Mode 1 picks the Mode1 pair, and every other mode,
// including the default 5, picks the base pair; for example, CorrectionTable(3, 5, true) returns
// kGelatineCheckQ.
const double* CorrectionTable(int extractor, int mode, bool q) {
  if (extractor < 0 || extractor >= 10) return nullptr;
  const Entry& e = kEntries[extractor];
  if (mode == 1) return q ? e.qMode1 : e.pMode1;
  return q ? e.q : e.p;
}

// Returns 0 for an index outside 0..9, the same range CorrectionTable refuses.
int ExtractorValueCount(int extractor) {
  if (extractor < 0 || extractor >= 10) return 0;
  return kEntries[extractor].count;
}

}  // namespace FdRef
