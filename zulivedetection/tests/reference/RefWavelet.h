// Reference CDF 9/7 lifting wavelet in double precision, for tests only.
//
// The image is w x h doubles, rows top first, no padding. Logical row r is
// image row h - 1 - r; after a forward level the low-low quadrant of the
// current region lies in the logical rows 0 .. H/2-1 and columns 0 .. W/2-1
// (the bottom-left corner in memory). Every half must hold at least two
// samples at every level (width and height at least 2^(levels+1));
// std::invalid_argument otherwise.
#pragma once

#include <vector>

namespace FdRef {

// One-dimensional forward step of n (even, >= 4) samples: low half first.
void RefLift97Forward(std::vector<double>& x);
// Its inverse: low half first in, interleaved samples out.
void RefLift97Inverse(std::vector<double>& x);

// Forward over the given number of levels, in place.
void RefWavelet97Forward(std::vector<double>& image, int w, int h, int levels);
// Inverse over the given number of levels, in place.
void RefWavelet97Inverse(std::vector<double>& image, int w, int h, int levels);

}  // namespace FdRef
