// Output correction of the finger reference.
#include <cmath>
#include <vector>

#include "zulivedetection/tests/reference/FingerReference.h"

namespace FdRef {

std::vector<double> Correct(const std::vector<double>& raw, const FingerData& data, const double* p, const double* q) {
  const size_t n = data.statistics.size();
  std::vector<double> corrected(raw.size(), 0.0);
  for (size_t i = 0; i < raw.size(); ++i) {
    const double x = raw[i];
    if (x == 0.0) continue;  // also -0.0
    double a = 0.0;
    for (size_t j = 0; j < n; ++j) a += p[i * n + j] * (x / data.statistics[j]);
    const double l = std::log(a);
    double c = 0.0;
    for (size_t k = 0; k < n; ++k) c += q[i * n + k] * (l / data.statistics[k]);
    corrected[i] = c;
  }
  return corrected;
}

}  // namespace FdRef
