/*
 * Computes the uncorrected values of five feature extractors on the image windows of FingerData,
 * together with the plane operators they share, all with plain loops. The 128 x 128 window's masks
 * are cut at the window's corner with RefCutPlane. The envelope profile takes the darkest and
 * brightest finger pixel per cell, fills lower and upper surfaces through them with
 * RefFillTriangle, and keeps statistics where the finger bit and both fill bits meet. The ridge
 * spectrum passes the 256 x 256 window through RefHalfSpectrum and then
 * RefRidgeSpectrumFromMagnitudes. The ring, high-pass and spread extractors build on RefErode3x3,
 * RefMean3x3 and RefBoxMean. No state is shared between calls.
 */
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "zulivedetection/tests/reference/RefExtractors2Detail.h"

namespace FdRef {

namespace {

// Zero-filled plane; the size is computed in size_t, because width is cast before the
// multiplication.
Plane MakePlane(int width, int height) {
  Plane p;
  p.width = width;
  p.height = height;
  p.px.assign(static_cast<size_t>(width) * height, 0);
  return p;
}

// Floor of v / 65536 (an arithmetic shift by 16).
int32_t Shift16(int32_t v) {
  // Integer division truncates toward zero, so a negative value rounds its magnitude up first: v =
  // -1 gives -((1 + 65535) / 65536) = -1, the floor, where -1 / 65536 would give 0.
  return v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
}

}  // namespace

Plane RefCutPlane(const Plane& in, int x0, int y0, int width, int height) {
  // Rejects before copying, so every at() below is in range; a zero or negative side also throws.
  if (width <= 0 || height <= 0 || x0 < 0 || y0 < 0 || x0 + width > in.width || y0 + height > in.height) {
    throw std::out_of_range("cut rectangle outside the plane");
  }
  Plane out = MakePlane(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out.at(x, y) = in.at(x0 + x, y0 + y);
    }
  }
  return out;
}

Plane RefMean3x3(const Plane& in) {
  // Smaller planes come back unchanged, and RefErode3x3 then thresholds that copy.
  if (in.width < 3 || in.height < 3) {
    return in;
  }
  Plane out = MakePlane(in.width, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      int32_t sum = 0;
      int count = 0;
      for (int yy = y - 1; yy <= y + 1; ++yy) {
        for (int xx = x - 1; xx <= x + 1; ++xx) {
          if (xx >= 0 && yy >= 0 && xx < in.width && yy < in.height) {
            sum += in.at(xx, yy);
            ++count;
          }
        }
      }
      int32_t mean = 0;
      // The clipped window holds 4 pixels at a corner, 6 on an edge and 9 inside, and each case
      // multiplies by a fixed-point reciprocal: 682 / 4096 is about 1/6 and 455 / 4096 about 1/9.
      // Nine pixels of 255 give (2295 + 4) * 455 >> 12 = 255.
      if (count == 4) {
        mean = (sum + 2) >> 2;
      } else if (count == 6) {
        mean = ((sum + 3) * 682) >> 12;
      } else {
        mean = ((sum + 4) * 455) >> 12;
      }
      out.at(x, y) = static_cast<uint8_t>(mean & 0xFF);
    }
  }
  return out;
}

Plane RefBoxMean(const Plane& in, int width) {
  // Forces an odd width so that the window centres on the pixel: 21 stays 21 and 20 becomes 21. h
  // is then the half-width, 10 for 21.
  width |= 1;
  if (in.width < width || in.height < width) {
    return in;
  }
  const int h = width / 2;
  Plane out = MakePlane(in.width, in.height);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < in.width; ++x) {
      int32_t sum = 0;
      int32_t count = 0;
      for (int yy = y - h; yy <= y + h; ++yy) {
        for (int xx = x - h; xx <= x + h; ++xx) {
          if (xx >= 0 && yy >= 0 && xx < in.width && yy < in.height) {
            sum += in.at(xx, yy);
            ++count;
          }
        }
      }
      // count is at least 1 because the centre pixel is always inside the window. The quotient
      // truncates, so 10 pixels summing to 2549 give 254.
      out.at(x, y) = static_cast<uint8_t>((sum / count) & 0xFF);
    }
  }
  return out;
}

Plane RefErode3x3(const Plane& in) {
  Plane out = RefMean3x3(in);
  for (uint8_t& v : out.px) {
    // On a 0/255 mask only a full window reaches 254. Inside, eight 255s and one 0 give (2040 + 4)
    // * 455 >> 12 = 227, so a single zero neighbour clears the pixel. Pixels beyond the plane are
    // not counted, so the border is not eroded from outside.
    v = v >= 254 ? 255 : 0;
  }
  return out;
}

void RefFillTriangle(Plane& target, Plane& flags, const RefVertex& a, const RefVertex& b, const RefVertex& c,
                     uint8_t flag) {
  const RefVertex p[3] = {a, b, c};
  auto next = [](int i) { return (i + 1) % 3; };
  auto prev = [](int i) { return (i + 2) % 3; };

  // top is a vertex of the least row that lies strictly above its previous vertex; it starts the
  // left chain. rightTop lies strictly above its next vertex and starts the right chain. They
  // coincide for a single top vertex; when two vertices share the top row they are the two ends of
  // that row. If all three share one row, one of them stays unset and nothing is drawn.
  int top = -1;
  for (int t = 0; t < 3 && top < 0; ++t) {
    if (p[t].y < p[prev(t)].y && p[next(t)].y >= p[t].y) {
      top = t;
    }
  }
  int rightTop = -1;
  for (int s = 0; s < 3 && rightTop < 0; ++s) {
    if (p[s].y < p[next(s)].y && p[prev(s)].y >= p[s].y) {
      rightTop = s;
    }
  }
  if (top < 0 || rightTop < 0) {
    return;
  }

  struct Edge {
    int startRow;
    int endRow;
    int endVertex;
    int32_t x;
    int32_t v;
    int32_t dx;
    int32_t dv;
  };
  // Edges carry x and value in 16.16 fixed point with per-row increments. rows is never zero,
  // because an edge is only made toward a vertex in another row.
  auto makeEdge = [&p](int from, int to) {
    Edge e;
    e.startRow = p[from].y;
    e.endRow = p[to].y;
    e.endVertex = to;
    e.x = p[from].x * 65536;
    e.v = p[from].v * 65536;
    const int32_t rows = p[to].y - p[from].y;
    e.dx = ((p[to].x - p[from].x) * 65536) / rows;
    e.dv = ((p[to].v - p[from].v) * 65536) / rows;
    return e;
  };
  // From the end vertex of an edge (lying in row y), step over the vertices
  // of row y in the walking direction and start the edge to the first vertex
  // outside the row. False when every vertex lies in row y.
  auto moveOn = [&p, &makeEdge](Edge& e, int y, bool backwards) {
    int cur = e.endVertex;
    for (int steps = 0;; ++steps) {
      const int following = backwards ? (cur + 2) % 3 : (cur + 1) % 3;
      if (p[following].y != y) {
        e = makeEdge(cur, following);
        return true;
      }
      if (steps >= 2) {
        return false;
      }
      cur = following;
    }
  };

  // Example with (0,0), (8,0), (8,8): top is vertex 0 and rightTop is vertex 1. The left edge runs
  // to (8,8) with dx = 65536, and the right edge stays at x = 8. Row y fills columns y to 7 for
  // rows 0 to 7, 36 pixels in all; the bottom row 8 is not drawn.
  Edge left = makeEdge(top, prev(top));
  Edge right = makeEdge(rightTop, next(rightTop));
  int y = p[top].y;
  // The loop ends when the left chain turns back upward: at the bottom vertex, moveOn makes an
  // edge whose end row lies above its start row.
  while (left.startRow < left.endRow) {
    const int32_t xl = Shift16(left.x);
    const int32_t xr = Shift16(right.x);
    if (xr > xl) {
      // Spans are half-open, [xl, xr), so xr may equal the width.
      if (y < 0 || y >= target.height || xl < 0 || xr > target.width) {
        throw std::logic_error("triangle span outside the image");
      }
      // The value steps linearly from the left edge's value. The right edge's value would fall at
      // xr, which is not drawn.
      const int32_t step = (right.v - left.v) / (xr - xl);
      int32_t v = left.v;
      for (int32_t x = xl; x < xr; ++x) {
        target.at(x, y) = static_cast<uint8_t>(Shift16(v) & 0xFF);
        flags.at(x, y) = static_cast<uint8_t>(flags.at(x, y) | flag);
        v += step;
      }
    }
    left.x += left.dx;
    left.v += left.dv;
    right.x += right.dx;
    right.v += right.dv;
    ++y;
    // Left walks backwards through the vertex order and right walks forwards, matching how they
    // were started from top and rightTop.
    if (y == left.endRow && !moveOn(left, y, true)) {
      break;
    }
    if (y == right.endRow && !moveOn(right, y, false)) {
      break;
    }
  }
}

std::vector<std::complex<double>> RefHalfSpectrum(const Plane& in) {
  // A direct transform, rows first and then columns; its order of summation
  // is free (the library's fast transform sums in another order), so results
  // agree within rounding only.
  const int w = in.width;
  const int h = in.height;
  // Real input gives conjugate-symmetric rows, so only columns 0 to w / 2 are kept. The column
  // pass then runs on those complex values.
  const int cols = w / 2 + 1;
  const double pi = 3.141592653589793;
  std::vector<std::complex<double>> twiddleW(w);
  std::vector<std::complex<double>> twiddleH(h);
  // The twiddle index (c * k) % w relies on the exponential's period, so only w angles are
  // tabulated. The int64_t product cannot overflow for any int size.
  for (int m = 0; m < w; ++m) {
    twiddleW[m] = std::complex<double>(std::cos(2.0 * pi * m / w), -std::sin(2.0 * pi * m / w));
  }
  for (int m = 0; m < h; ++m) {
    twiddleH[m] = std::complex<double>(std::cos(2.0 * pi * m / h), -std::sin(2.0 * pi * m / h));
  }
  std::vector<std::complex<double>> rows(static_cast<size_t>(h) * cols);
  for (int r = 0; r < h; ++r) {
    for (int k = 0; k < cols; ++k) {
      std::complex<double> s = 0.0;
      for (int c = 0; c < w; ++c) {
        s += static_cast<double>(in.at(c, r)) * twiddleW[(static_cast<int64_t>(c) * k) % w];
      }
      rows[static_cast<size_t>(r) * cols + k] = s;
    }
  }
  std::vector<std::complex<double>> out(static_cast<size_t>(h) * cols);
  for (int yf = 0; yf < h; ++yf) {
    for (int k = 0; k < cols; ++k) {
      std::complex<double> s = 0.0;
      for (int r = 0; r < h; ++r) {
        s += rows[static_cast<size_t>(r) * cols + k] * twiddleH[(static_cast<int64_t>(r) * yf) % h];
      }
      out[static_cast<size_t>(yf) * cols + k] = s;
    }
  }
  return out;
}

std::vector<double> RefRidgeSpectrumFromMagnitudes(const std::vector<double>& magnitude) {
  const int kRows = 256;
  const int kCols = 129;
  if (magnitude.size() != static_cast<size_t>(kRows) * kCols) {
    throw std::invalid_argument("magnitudes of a 256 x 256 window expected");
  }
  const double pi = 3.141592653589793;
  double sum[16][64] = {};
  uint32_t count[16][64] = {};
  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kCols; ++j) {
      // Row i stands for vertical frequency i below 128 and i - 256 above. vy uses that signed
      // value for the angle, while the radius uses 255 - i for the upper rows. Only radii below
      // 128 are binned, into 64 rings of width 2 (k = floor(r / 2)).
      const int dy = i < 128 ? i : 255 - i;
      const int r2 = j * j + dy * dy;
      if (r2 >= 16384) {
        continue;
      }
      int k = static_cast<int>(std::sqrt(static_cast<double>(r2)) * 0.5);
      if (k > 63) {
        k = 63;
      }
      const int vy = i < 128 ? i : i - 256;
      // Because j is never negative, atan2 lies in [-pi/2, pi/2], and adding pi to negatives folds
      // the angle into [0, pi), split into 16 sectors. Example: i = 10, j = 10 gives r = 14.1, k =
      // 7, a = 4; i = 250, j = 6 gives dy = 5, vy = -6, k = 3, theta = 3pi/4, a = 12.
      double theta = std::atan2(static_cast<double>(vy), static_cast<double>(j));
      if (theta < 0) {
        theta += pi;
      }
      int a = static_cast<int>(theta * 16 / pi);
      if (a > 15) {
        a = 15;
      }
      count[a][k] += 1;
      sum[a][k] += magnitude[static_cast<size_t>(i) * kCols + j];
    }
  }
  for (int a = 0; a < 16; ++a) {
    for (int k = 0; k < 64; ++k) {
      // Bins that received no sample stay at 0.
      if (count[a][k] != 0) {
        sum[a][k] /= count[a][k];
      }
    }
  }
  double smooth[16][64];
  for (int a = 0; a < 16; ++a) {
    // Three-tap mean along the radius; the first and last rings are copied, not averaged.
    smooth[a][0] = sum[a][0];
    smooth[a][63] = sum[a][63];
    for (int k = 1; k < 63; ++k) {
      smooth[a][k] = (sum[a][k - 1] + sum[a][k] + sum[a][k + 1]) / 3.0;
    }
  }
  int peak[16];
  for (int a = 0; a < 16; ++a) {
    // The peak ring of each sector is searched in rings 7 to 19, starting from 7; the strict >
    // keeps the first of equal maxima.
    peak[a] = 7;
    for (int k = 8; k <= 19; ++k) {
      if (smooth[a][k] > smooth[a][peak[a]]) {
        peak[a] = k;
      }
    }
  }
  int order[16];
  for (int a = 0; a < 16; ++a) {
    order[a] = a;
  }
  // Bubble sort of sector indices by peak height, highest first; the strict > leaves ties in
  // sector order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int p = 0; p < 15; ++p) {
      const int s0 = order[p];
      const int s1 = order[p + 1];
      if (smooth[s1][peak[s1]] > smooth[s0][peak[s0]]) {
        order[p] = s1;
        order[p + 1] = s0;
        swapped = true;
      }
    }
  }
  static const double kMultiplier[8] = {1.2, 1.4, 1.6, 1.8, 2.0, 2.4, 2.8, 3.2};
  std::vector<double> raw(8, 0.0);
  // For each of the three highest sectors, every value adds the smoothed magnitude at a rounded
  // multiple of the peak ring, divided by the peak's magnitude. With a peak at 10, the rings read
  // are 12, 14, 16, 18, 20, 24, 28 and 32.
  for (int n = 0; n < 3; ++n) {
    const int s = order[n];
    for (int u = 0; u < 8; ++u) {
      int idx = static_cast<int>(kMultiplier[u] * peak[s] + 0.5);
      if (idx > 63) {
        idx = 63;
      }
      raw[u] += smooth[s][idx] / smooth[s][peak[s]];
    }
  }
  return raw;
}

std::vector<double> RefOstrelProfileRaw(const FingerData& data) {
  const Plane& g = data.roi128.image;
  const int size = 128;
  if (g.width != size || g.height != size) {
    throw std::invalid_argument("128 x 128 window expected");
  }
  const int x0 = data.roi128.left;
  const int y0 = data.roi128.top;
  // flags starts as the finger mask with 255 turned to bit 1. The triangle fills add bit 2 (lower
  // surface) and bit 4 (upper surface), so a value of 7 marks a finger pixel covered by both
  // surfaces.
  Plane flags = RefCutPlane(data.fingerMask, x0, y0, size, size);
  const Plane dark = RefCutPlane(data.darkMask, x0, y0, size, size);
  for (uint8_t& v : flags.px) {
    if (v == 255) {
      v = 1;
    }
  }

  // Darkest and brightest finger pixel of every cell.
  const int cellSide = static_cast<int>(8.0);
  // 16 x 16 cells of 8 x 8 pixels. The sentinels 256 and -1 lie outside 0..255, so a cell with no
  // finger pixel keeps them and every block touching it is skipped. Ties keep the first pixel in
  // row order.
  const int cells = size / cellSide;
  struct Cell {
    RefVertex min{0, 0, 256};
    RefVertex max{0, 0, -1};
  };
  std::vector<Cell> cell(static_cast<size_t>(cells) * cells);
  for (int cy = 0; cy < cells; ++cy) {
    for (int cx = 0; cx < cells; ++cx) {
      Cell& c = cell[static_cast<size_t>(cy) * cells + cx];
      for (int y = cy * cellSide; y < (cy + 1) * cellSide; ++y) {
        for (int x = cx * cellSide; x < (cx + 1) * cellSide; ++x) {
          if (flags.at(x, y) == 0) {
            continue;
          }
          const int v = g.at(x, y);
          if (v > c.max.v) {
            c.max = RefVertex{x, y, v};
          }
          if (v < c.min.v) {
            c.min = RefVertex{x, y, v};
          }
        }
      }
    }
  }

  // The two surfaces, two triangles per block of 2 x 2 cells.
  Plane lower = MakePlane(size, size);
  Plane upper = MakePlane(size, size);
  // Each 2 x 2 block of cells gives two triangles through the extreme pixels themselves, not
  // through cell centres. They are ordered clockwise on the image: top-left, top-right,
  // bottom-right, and top-left, bottom-right, bottom-left.
  for (int i = 0; i + 1 < cells; ++i) {
    for (int j = 0; j + 1 < cells; ++j) {
      const Cell& tl = cell[static_cast<size_t>(i) * cells + j];
      const Cell& tr = cell[static_cast<size_t>(i) * cells + j + 1];
      const Cell& bl = cell[static_cast<size_t>(i + 1) * cells + j];
      const Cell& br = cell[static_cast<size_t>(i + 1) * cells + j + 1];
      if (tl.min.v != 256 && tr.min.v != 256 && bl.min.v != 256 && br.min.v != 256) {
        RefFillTriangle(lower, flags, tl.min, tr.min, br.min, 2);
        RefFillTriangle(lower, flags, tl.min, br.min, bl.min, 2);
      }
      if (tl.max.v != -1 && tr.max.v != -1 && bl.max.v != -1 && br.max.v != -1) {
        RefFillTriangle(upper, flags, tl.max, tr.max, br.max, 4);
        RefFillTriangle(upper, flags, tl.max, br.max, bl.max, 4);
      }
    }
  }
  // Surface values are kept only where flags is 7 and are zeroed elsewhere.
  for (size_t p = 0; p < flags.px.size(); ++p) {
    if (flags.px[p] != 7) {
      lower.px[p] = 0;
      upper.px[p] = 0;
    }
  }

  // First pass: means over the valid pixels.
  int n = 0;
  double sumU = 0.0;
  double sumL = 0.0;
  double sumG = 0.0;
  for (size_t p = 0; p < flags.px.size(); ++p) {
    if (flags.px[p] == 7) {
      ++n;
      sumU += upper.px[p];
      sumL += lower.px[p];
      sumG += g.px[p];
    }
  }
  // Each mean divides by n, the count of pixels with flags 7; meanGL is the mean of G - L and
  // meanLU the mean of L + U.
  const double meanU = sumU / n;
  const double meanL = sumL / n;
  const double meanG = sumG / n;
  const double meanGL = (sumG - sumL) / n;
  const double meanLU = (sumL + sumU) / n;

  // Second pass: sums of squares around the means.
  double ssU = 0.0;
  double ssL = 0.0;
  double ssG = 0.0;
  double ssGL = 0.0;
  double ssUG = 0.0;
  for (size_t p = 0; p < flags.px.size(); ++p) {
    if (flags.px[p] == 7) {
      const int u = upper.px[p];
      const int l = lower.px[p];
      const int v = g.px[p];
      ssU += (u - meanU) * (u - meanU);
      ssL += (l - meanL) * (l - meanL);
      ssG += (v - meanG) * (v - meanG);
      ssGL += ((v - l) - meanGL) * ((v - l) - meanGL);
      ssUG += ((u - v) - meanGL) * ((u - v) - meanGL);
    }
  }

  // Third pass: G - U on the valid dark pixels, population spread.
  uint32_t c = 0;
  double sumD = 0.0;
  double sumDD = 0.0;
  for (size_t p = 0; p < flags.px.size(); ++p) {
    // The & 1 test selects odd dark-mask values, so 255 counts.
    if ((dark.px[p] & 1) != 0 && flags.px[p] == 7) {
      const double d = static_cast<double>(g.px[p]) - upper.px[p];
      ++c;
      sumD += d;
      sumDD += d * d;
    }
  }
  const double spreadGU = std::sqrt(sumDD / c - (sumD / c) * (sumD / c));

  // The five sums of squares become sample spreads over n - 1, while spreadGU divides by c.
  // Outputs are scaled to about 0..1.
  const double dof = static_cast<double>(n - 1);
  return {meanU / 255,
          meanL / 255,
          meanG / 255,
          spreadGU / 127,
          meanGL / 255,
          meanLU / 255,
          std::sqrt(ssU / dof) / 255,
          std::sqrt(ssL / dof) / 255,
          std::sqrt(ssG / dof) / 255,
          std::sqrt(ssUG / dof) / 255,
          std::sqrt(ssGL / dof) / 255};
}

std::vector<double> RefRidgeSpectrumRaw(const FingerData& data) {
  const Plane& window = data.roi256.image;
  if (window.width != 256 || window.height != 256) {
    throw std::invalid_argument("256 x 256 window expected");
  }
  const std::vector<std::complex<double>> spectrum = RefHalfSpectrum(window);
  std::vector<double> magnitude(spectrum.size());
  for (size_t e = 0; e < spectrum.size(); ++e) {
    const double re = spectrum[e].real();
    const double im = spectrum[e].imag();
    magnitude[e] = std::sqrt(re * re + im * im);
  }
  return RefRidgeSpectrumFromMagnitudes(magnitude);
}

std::vector<double> RefRidgeEdgeRingRaw(const FingerData& data) {
  const Plane& g = data.roi128.image;
  const int w = g.width;
  const int h = g.height;
  Plane eroded[4];
  Plane ring[3];
  // eroded[k + 1] is eroded[k] after one more 3 x 3 erosion. For a 0/255 dark mask, the XOR leaves
  // in ring k the pixels removed by that erosion, so rings 0, 1 and 2 are successive layers inward
  // from the mask edge.
  eroded[0] = RefCutPlane(data.darkMask, data.roi128.left, data.roi128.top, w, h);
  for (int k = 0; k < 3; ++k) {
    eroded[k + 1] = RefErode3x3(eroded[k]);
    ring[k] = MakePlane(w, h);
    for (size_t p = 0; p < ring[k].px.size(); ++p) {
      ring[k].px[p] = static_cast<uint8_t>(eroded[k].px[p] ^ eroded[k + 1].px[p]);
    }
  }
  double raw[3] = {0.0, 0.0, 0.0};
  uint32_t count[3] = {0, 0, 0};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double v = g.at(x, y);
      for (int k = 0; k < 3; ++k) {
        if (ring[k].at(x, y) != 0) {
          count[k] += 1;
          raw[k] += v;
        }
      }
    }
  }
  // Ring means are scaled to 0..1. An empty ring takes the value of the ring outside it, and an
  // empty ring 0 gives 0.
  if (count[0] > 0) {
    raw[0] = raw[0] / (count[0] * 255u);
  }
  raw[1] = count[1] > 0 ? raw[1] / (count[1] * 255u) : raw[0];
  raw[2] = count[2] > 0 ? raw[2] / (count[2] * 255u) : raw[1];
  return {raw[0], raw[1], raw[2]};
}

std::vector<double> RefHipassRaw(const FingerData& data) {
  const Plane& g = data.roi128.image;
  const int w = g.width;
  const int h = g.height;
  // inner is the dark mask after one erosion, and d below is each pixel minus its 3 x 3 mean, a
  // high-pass residual.
  const Plane inner = RefErode3x3(RefCutPlane(data.darkMask, data.roi128.left, data.roi128.top, w, h));
  const Plane low = RefMean3x3(g);
  int n = 0;
  double sumV = 0.0;
  double sumVV = 0.0;
  double sumD = 0.0;
  double sumDD = 0.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (inner.at(x, y) == 0) {
        continue;
      }
      const int v = g.at(x, y);
      const int d = v - low.at(x, y);
      ++n;
      sumV += v;
      sumVV += static_cast<double>(v) * v;
      sumD += d;
      sumDD += static_cast<double>(d) * d;
    }
  }
  double meanRatio = 0.0;
  double varianceRatio = 0.0;
  // These are the ratios of the residual's mean and population variance to the image's own, over
  // the inner pixels; a zero image mean or variance gives 0. With one pixel, meanRatio is that
  // pixel's d; with none, it is 0.
  if (n >= 2) {
    const double meanV = sumV / n;
    meanRatio = meanV == 0 ? 0.0 : (sumD / n) / meanV;
    const double varV = sumVV / n - meanV * meanV;
    varianceRatio = varV == 0 ? 0.0 : (sumDD / n - (sumD / n) * (sumD / n)) / varV;
  } else {
    meanRatio = sumD;
    varianceRatio = 0.0;
  }
  return {1 - meanRatio, varianceRatio};
}

std::vector<double> RefFingerMeanSpreadRaw(const FingerData& data) {
  const Plane& g = data.roi128.image;
  const int w = g.width;
  const int h = g.height;
  const Plane mask = RefCutPlane(data.fingerMask, data.roi128.left, data.roi128.top, w, h);
  // The 21 x 21 box mean covers the whole window before masking, so pixels outside the finger
  // still feed the means near its edge.
  const Plane smooth = RefBoxMean(g, 21);
  double spread = 0.0;
  uint32_t n = 0;
  double sumS = 0.0;
  double sumSS = 0.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (mask.at(x, y) != 0) {
        const double s = smooth.at(x, y);
        ++n;
        sumS += s;
        sumSS += s * s;
      }
    }
  }
  if (n > 0) {
    // Population spread of the smoothed values on finger pixels, times 1/128. A zero spread, an
    // empty mask, or a NaN from the square root all yield 1.
    spread = std::sqrt(sumSS / n - (sumS / n) * (sumS / n)) * 0.0078125;
  }
  return {spread > 0 ? spread : 1.0};
}

}  // namespace FdRef
