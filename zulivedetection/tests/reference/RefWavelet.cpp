/*
 * Implements the 9/7 lifting wavelet on single lines and, over several levels, on images held as w
 * x h doubles in which logical row 0 is the last stored row. A line transform splits even and odd
 * samples, applies four lifting steps whose edge samples are extrapolated linearly, and scales
 * them, placing the low half first. The image transform runs column passes and then row passes on
 * a block that halves at each level. The inverse repeats every step in reverse order with the
 * opposite sign.
 */
#include "zulivedetection/tests/reference/RefWavelet.h"

#include <cstddef>
#include <stdexcept>

namespace FdRef {
namespace {

// kK times kKPrime is 1 within rounding, and the inverse divides each half by the same factors
// that the forward transform multiplies by.
const double kAlpha = -1.586134342069365;
const double kBeta = -0.052980118571886;
const double kGamma = 0.882911075541188;
const double kDelta = 0.443506852051114;
const double kK = 1.149604398860242;
const double kKPrime = 0.869864451624781;

// Sum of the two source neighbours of target i. Right side: s[i] and s[i+1],
// the missing s[m] extrapolated linearly; left side: s[i-1] and s[i], the
// missing s[-1] extrapolated linearly. The extrapolated sums are evaluated
// left to right: s[m-1] + 2 s[m-1] - s[m-2].
double NeighbourSum(const std::vector<double>& s, size_t i, bool right) {
  // Example with s = {1, 2, 3, 4}: the right side at i = 3 gives 4 + 8 - 3 = 9, as if s[4] were 5.
  // The left side at i = 0 gives 1 + 2 - 2 = 1, as if s[-1] were 0.
  const size_t m = s.size();
  if (right) {
    if (i + 1 < m) return s[i] + s[i + 1];
    return s[m - 1] + 2.0 * s[m - 1] - s[m - 2];
  }
  if (i > 0) return s[i - 1] + s[i];
  return s[0] + 2.0 * s[0] - s[1];
}

// t[i] += sign * c * (neighbour sum); s is not changed.
void Lift(std::vector<double>& t, const std::vector<double>& s, bool right, double c, double sign) {
  // Each target reads only s, which this step leaves unchanged, so in exact arithmetic the inverse
  // undoes it by subtracting the same sum.
  for (size_t i = 0; i < t.size(); ++i) {
    const double sum = NeighbourSum(s, i, right);
    if (sign > 0)
      t[i] = t[i] + c * sum;
    else
      t[i] = t[i] - c * sum;
  }
}

void CheckLine(size_t n) {
  // NeighbourSum reads s[m - 2] and s[1] of the half-lines, so each half needs at least 2 samples.
  if (n < 4 || n % 2 != 0) throw std::invalid_argument("wavelet line needs an even length of at least 4");
}

void CheckImage(const std::vector<double>& image, int w, int h, int levels) {
  if (levels < 1 || w <= 0 || h <= 0 || image.size() != static_cast<size_t>(w) * h)
    throw std::invalid_argument("wavelet image of the wrong size");
  // Every level halves the block, so both sides must divide by 2^levels, and the coarsest lines
  // must keep length 4 or more. Example: levels 3 with w = 16 gives passes on widths 16, 8 and 4.
  const int step = 1 << levels;
  if (w % step != 0 || h % step != 0 || w < 2 * step || h < 2 * step)
    throw std::invalid_argument("wavelet image too small for its levels");
}

// Sample of logical row r, column x.
double& At(std::vector<double>& image, int w, int h, int x, int r) {
  // Logical row r is stored row h - 1 - r, so column lines run from the last stored row upward.
  // The edge extrapolation differs at the two ends, so this order changes the coefficients.
  return image[static_cast<size_t>(h - 1 - r) * w + x];
}

void ColumnPass(std::vector<double>& image, int w, int h, int W, int H, bool forward) {
  std::vector<double> line(H);
  for (int x = 0; x < W; ++x) {
    for (int r = 0; r < H; ++r) line[r] = At(image, w, h, x, r);
    if (forward)
      RefLift97Forward(line);
    else
      RefLift97Inverse(line);
    for (int r = 0; r < H; ++r) At(image, w, h, x, r) = line[r];
  }
}

void RowPass(std::vector<double>& image, int w, int h, int W, int H, bool forward) {
  std::vector<double> line(W);
  for (int r = 0; r < H; ++r) {
    for (int x = 0; x < W; ++x) line[x] = At(image, w, h, x, r);
    if (forward)
      RefLift97Forward(line);
    else
      RefLift97Inverse(line);
    for (int x = 0; x < W; ++x) At(image, w, h, x, r) = line[x];
  }
}

}  // namespace

void RefLift97Forward(std::vector<double>& x) {
  CheckLine(x.size());
  const size_t m = x.size() / 2;
  std::vector<double> e(m), o(m);
  for (size_t i = 0; i < m; ++i) {
    e[i] = x[2 * i];
    o[i] = x[2 * i + 1];
  }
  // Odd samples are updated from the evens at and after them, and evens from the odds at and
  // before them, alternating. The low half ends in x[0..m) and the high half in x[m..2m).
  Lift(o, e, true, kAlpha, 1.0);
  Lift(e, o, false, kBeta, 1.0);
  Lift(o, e, true, kGamma, 1.0);
  Lift(e, o, false, kDelta, 1.0);
  for (size_t i = 0; i < m; ++i) {
    x[i] = kK * e[i];
    x[m + i] = kKPrime * o[i];
  }
}

void RefLift97Inverse(std::vector<double>& x) {
  CheckLine(x.size());
  const size_t m = x.size() / 2;
  std::vector<double> e(m), o(m);
  for (size_t i = 0; i < m; ++i) {
    e[i] = x[i] / kK;
    o[i] = x[m + i] / kKPrime;
  }
  // Steps run in reverse order with the opposite sign, each recomputing its neighbour sum from the
  // half that the step leaves unchanged.
  Lift(e, o, false, kDelta, -1.0);
  Lift(o, e, true, kGamma, -1.0);
  Lift(e, o, false, kBeta, -1.0);
  Lift(o, e, true, kAlpha, -1.0);
  for (size_t i = 0; i < m; ++i) {
    x[2 * i] = e[i];
    x[2 * i + 1] = o[i];
  }
}

void RefWavelet97Forward(std::vector<double>& image, int w, int h, int levels) {
  CheckImage(image, w, h, levels);
  for (int l = 0; l < levels; ++l) {
    // Level l transforms the W x H block at logical row and column 0, which holds the previous
    // level's low band; columns are processed before rows.
    const int W = w >> l;
    const int H = h >> l;
    ColumnPass(image, w, h, W, H, true);
    RowPass(image, w, h, W, H, true);
  }
}

void RefWavelet97Inverse(std::vector<double>& image, int w, int h, int levels) {
  CheckImage(image, w, h, levels);
  for (int l = levels - 1; l >= 0; --l) {
    const int W = w >> l;
    const int H = h >> l;
    // Coarsest level first, rows before columns, which is the exact reverse of the forward order.
    RowPass(image, w, h, W, H, false);
    ColumnPass(image, w, h, W, H, false);
  }
}

}  // namespace FdRef
