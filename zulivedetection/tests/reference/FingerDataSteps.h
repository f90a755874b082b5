// The single steps of the finger reference's derived data, callable on their
// own so tests can check one item on a hand-made image. Every image is an
// unsigned 8-bit Plane; sizes other than 320 x 480 are allowed except for the
// normaliser.
#pragma once

#include <array>

#include "zulivedetection/tests/reference/FingerReference.h"

class ClImage;

namespace FdRef {
namespace Derived {

// Plane <-> one-plane unsigned 8-bit ClImage (rows padded as the image wants).
void ToImage(const Plane& plane, ClImage& image);
Plane FromImage(const ClImage& image);
Plane MakePlane(int width, int height, uint8_t value = 0);

// Odd base filter width from the horizontal resolution in pixels per metre.
int BaseFilterWidth(int resolutionPpm);

// Minimum / maximum over the width x width square, window cut at the border.
Plane FilterMin(const Plane& in, int width);
Plane FilterMax(const Plane& in, int width);
// The mean filter operator (Mode XY) on an 8-bit plane.
Plane FilterMean(const Plane& in, int width);
// a - b per pixel, clamped to 0..255.
Plane SubtractClamped(const Plane& a, const Plane& b);

// 255 on the one connected finger region (holes filled), 0 elsewhere.
Plane FingerMask(const Plane& input, int baseWidth);

// Finger pixels below their local mean, and the remaining finger pixels.
void PixelMasks(const Plane& input, const Plane& fingerMask, const Plane& smoothedMask11, int baseWidth, Plane& dark,
                Plane& bright);

// Band-pass weight of half-spectrum row r (0..479) and column k (0..160).
double BandPassWeight(int row, int column);
// Band-pass normalised 320 x 480 window; std::invalid_argument for another size.
Plane Normalize(const Plane& input);

// The peak block (column, row) of the 4 x 4 block search for a window of side
// a, and the window's placement derived from it.
void RoiPeakBlock(const Plane& normalized, const Plane& darkMask, int a, int& blockX, int& blockY);
int RoiOrigin(int peakBlock, int a, int extent);
// a x a window of the normalised image; std::invalid_argument when a is not a
// multiple of 4.
Region Roi(const Plane& normalized, const Plane& darkMask, int a);

// The seven statistics over the window (dark and bright masks full size).
std::array<double, 7> Statistics(const Region& roi128, const Plane& darkMask, const Plane& brightMask);

int CountNonZero(const Plane& plane);

}  // namespace Derived
}  // namespace FdRef
