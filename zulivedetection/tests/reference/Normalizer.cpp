// Band-pass normaliser of the finger reference: background removal in plain
// loops, the two-dimensional transform through the Fourier operator.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "imageprocessing/IpFourier2.h"
#include "zulivedetection/tests/reference/FingerDataSteps.h"
#include "zulivedetection/tests/reference/FingerReference.h"
#include "zutools/FpImage.h"

namespace FdRef {
namespace Derived {

namespace {

// Normalize accepts only a 320 x 480 input, and the spectrum and inverse layout checks compare
// against these sizes.
constexpr int kWidth = 320;
constexpr int kHeight = 480;
// Columns of the half spectrum of a real transform over 320 columns: 320 / 2 + 1 = 161, so the
// column index k runs 0..160.
constexpr int kColumns = kWidth / 2 + 1;

}  // namespace

// rho folds rows above the middle back onto small distances: row 470 gives rho = min(470, 10) =
// 10. At row 0, column 0, d2 = 0 makes 144 / d2 infinite, so the first factor and the weight are
// 0. At d2 = 144 the first factor is 0.5, and at d2 = 19600 the second is 0.5. The largest d2 is
// 240 * 240 + 160 * 160 = 83200, which fits in int.
double BandPassWeight(int row, int column) {
  const int rho = std::min(row, kHeight - row);
  const double d2 = static_cast<double>(rho * rho + column * column);
  // Evaluated left to right: (1 / (1 + (144 / d2)^4)) * 1 / (1 + (d2 / 19600)^4).
  return 1.0 / (1.0 + std::pow(144.0 / d2, 4.0)) * 1.0 / (1.0 + std::pow(d2 / 19600.0, 4.0));
}

Plane Normalize(const Plane& input) {
  // Throws before any work is done, so no filter or transform runs on a wrong-sized plane.
  if (input.width != kWidth || input.height != kHeight) throw std::invalid_argument("invalid image dimension");
  // Background: grey closing (maximum, then minimum, width 15), smoothed.
  const Plane background = FilterMean(FilterMin(FilterMax(input, 15), 15), 15);
  // The smoothed background is not always above the input, and the clamp turns those pixels into 0
  // instead of letting them wrap.
  const Plane difference = SubtractClamped(background, input);

  ClImage spatial;
  spatial.Create(ClImage::eDouble64, kWidth, kHeight, 1, 0, 0);
  // The double image may pad its rows, so every row is addressed through LineSamples and not
  // through kWidth.
  double* s = reinterpret_cast<double*>(spatial.Data());
  const int spatialStride = spatial.LineSamples();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) s[y * spatialStride + x] = 255.0 - difference.at(x, y);

  Fourier::ClIpFourier2 fourier;
  ClImage spectrum;
  fourier.Execute(&spatial, &spectrum);
  // The loops below read each spectrum row as real and imaginary parts side by side per column (2
  // * k and 2 * k + 1), so any other layout is refused first.
  if (spectrum.Width() != kColumns || spectrum.Height() != kHeight || spectrum.Planes() != 2 ||
      spectrum.DataType() != ClImage::eDouble64)
    throw std::runtime_error("unexpected spectrum layout");
  double* c = reinterpret_cast<double*>(spectrum.Data());
  const int spectrumStride = spectrum.LineSamples();
  for (int r = 0; r < kHeight; ++r)
    for (int k = 0; k < kColumns; ++k) {
      const double weight = BandPassWeight(r, k);
      // Both parts get the same real weight, which scales the magnitude and leaves the phase
      // unchanged.
      c[r * spectrumStride + 2 * k] *= weight;
      c[r * spectrumStride + 2 * k + 1] *= weight;
    }
  ClImage back;
  // The same operator runs on the weighted spectrum; the check below requires a one-plane 320 x
  // 480 double result.
  fourier.Execute(&spectrum, &back);
  if (back.Width() != kWidth || back.Height() != kHeight || back.Planes() != 1 || back.DataType() != ClImage::eDouble64)
    throw std::runtime_error("unexpected inverse layout");
  const double* b = reinterpret_cast<const double*>(back.Data());
  const int backStride = back.LineSamples();
  Plane out = MakePlane(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The weight at (0, 0) is 0, so the filtered image has no constant part, and adding 128
      // centres it on mid-grey before clamping.
      double v = b[y * backStride + x] + 128.0;
      if (std::isnan(v)) v = 0.0;  // as the x86 conversion: the low byte of the most negative int
      if (v > 255.0) v = 255.0;
      if (v < 0.0) v = 0.0;
      out.at(x, y) = static_cast<uint8_t>(static_cast<int>(v));  // in 0..255: truncation toward zero
    }
  return out;
}

}  // namespace Derived
}  // namespace FdRef
