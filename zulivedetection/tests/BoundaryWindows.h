#pragma once
// 320 x 480 finger windows (as the detector binds them to a sample) whose
// finger mask, smoothed contrast and local means can be worked out by hand,
// so that a case can sit exactly at a threshold of the finger sample.

#include <cstddef>
#include <cstdint>

#include "zutools/FpImage.h"

namespace BoundaryWindows {

constexpr int kWidth = 320;
constexpr int kHeight = 480;
constexpr int kResolution = 19685;  // base filter width 11
constexpr uint8_t kHigh = 200;      // flat level around a ridged rectangle

inline uint8_t& At(ClImage& image, int x, int y) {
  return image.Data()[static_cast<ptrdiff_t>(y) * image.LineBytes() + x];
}

inline uint8_t At(const ClImage& image, int x, int y) {
  return image.Data()[static_cast<ptrdiff_t>(y) * image.LineBytes() + x];
}

inline void Create(ClImage& image) {
  image.Create(ClImage::eUInt8, kWidth, kHeight, 1, kResolution, kResolution);
}

// A flat window at kHigh with a ridged rectangle: the columns left, left + 2,
// ..., left + columns - 1 (columns odd) of the rows top .. top + rows - 1 are
// kHigh - contrast, the columns between them stay at kHigh.
//
// With filter width 11 (reach 5) every 11 x 11 window holds a kHigh pixel, so
// the closing is kHigh everywhere; the opening is kHigh - contrast exactly on
// the rectangle's bounding box and kHigh elsewhere. The smoothed contrast at a
// pixel whose 11 x 11 window holds k pixels outside the box is then
// contrast - (contrast * k) / 121 (truncated mean): contrast inside the box
// eroded by 5, and at most contrast - 2 for every k >= 11 when contrast <= 28.
inline void RidgedRectangle(ClImage& image, int contrast, int left, int top, int columns, int rows) {
  Create(image);
  image.Fill<unsigned char>(kHigh);
  for (int y = top; y < top + rows; ++y) {
    for (int x = left; x < left + columns; x += 2) At(image, x, y) = static_cast<uint8_t>(kHigh - contrast);
  }
}

// The same ridges over the whole window.
inline void RidgedWindow(ClImage& image, int contrast) {
  RidgedRectangle(image, contrast, 0, 0, kWidth - 1, kHeight);
}

// Columns repeating the six levels 0, 255, probe, 100, 100, 100 (column x
// takes level x % 6). Every 11 x 11 window holds a 0 and a 255, so the local
// minimum and maximum means are 0 and 255 and the stretch keeps every value;
// the finger mask is the whole window inside its frame.
//
// Eleven consecutive columns hold every level twice except the centre
// column's own level, once: the local mean of a probe column is
// (2 * (555 + probe) - probe) / 11 = (1110 + probe) / 11, truncated.
inline void SixLevelColumns(ClImage& image, int probe) {
  Create(image);
  const uint8_t levels[6] = {0, 255, static_cast<uint8_t>(probe), 100, 100, 100};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) At(image, x, y) = levels[x % 6];
  }
}

}  // namespace BoundaryWindows
