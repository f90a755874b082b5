// Pieces of the reference of the envelope profile, ridge spectrum, ridge edge
// ring, high-pass ratio and finger mean-spread extractors, open to their own
// tests. Plain loops only.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "zulivedetection/tests/reference/FingerReference.h"

namespace FdRef {

// Rectangle of a plane; throws std::out_of_range when it is not wholly inside
// or empty.
Plane RefCutPlane(const Plane& in, int x0, int y0, int width, int height);

// The 8-bit 3 x 3 mean of the image operators: window cut at the border,
// fixed-point means (corner (S + 2) >> 2, edge ((S + 3) * 682) >> 12, inside
// ((S + 4) * 455) >> 12); a plane narrower or lower than 3 is copied.
Plane RefMean3x3(const Plane& in);

// The 8-bit mean over width x width (width made odd, at least 5): window cut
// at the border, truncated quotient; a plane narrower or lower than the
// width is copied.
Plane RefBoxMean(const Plane& in, int width);

// 3 x 3 mean followed by the global threshold 254: 255 where the mean is at
// least 254, else 0 (a 3 x 3 erosion of a 0/255 mask, cut at the border).
Plane RefErode3x3(const Plane& in);

// One triangle vertex: column, row and value.
struct RefVertex {
  int x = 0;
  int y = 0;
  int v = 0;
};

// Fills the triangle a, b, c (clockwise on the image) into target, with
// 16.16 fixed-point edges and values, and ORs flag into flags on every pixel
// drawn. Both planes have the same size.
void RefFillTriangle(Plane& target, Plane& flags, const RefVertex& a, const RefVertex& b, const RefVertex& c,
                     uint8_t flag);

// Unscaled forward discrete Fourier transform with the negative exponent of a
// plane: height rows of width / 2 + 1 columns, row-major.
std::vector<std::complex<double>> RefHalfSpectrum(const Plane& in);

// The ridge spectrum's 8 values from the magnitudes of a 256 x 129 half
// spectrum (row-major).
std::vector<double> RefRidgeSpectrumFromMagnitudes(const std::vector<double>& magnitude);

// Raw values of the five extractors.
std::vector<double> RefOstrelProfileRaw(const FingerData& data);     // 11
std::vector<double> RefRidgeSpectrumRaw(const FingerData& data);     // 8
std::vector<double> RefRidgeEdgeRingRaw(const FingerData& data);     // 3
std::vector<double> RefHipassRaw(const FingerData& data);            // 2
std::vector<double> RefFingerMeanSpreadRaw(const FingerData& data);  // 1

}  // namespace FdRef
