#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "external/velmoratarnwick/FingerSegmenter.h"
#include "external/velmoratarnwick/tests/TwkLibrary.h"
#include "synthetic/SyntheticFingerprint.h"

namespace {

// The finder as first written, kept as the plain reference.
constexpr int32_t kBlock = 8;  // block edge in pixels
// A split counts only when the dark and the light blocks differ by at least
// this many grey levels on average; a blank image's noise stays far below.
constexpr double kMinContrast = 16.0;
// Share of the highest histogram peak that a light peak needs to be the background.
constexpr double kBackgroundPeakShare = 0.25;
// Dark regions smaller than this (about a 32 x 32 patch) are dust, not fingers.
constexpr int64_t kMinFingerPixels = 1024;
// The box is refined within the component's blocks grown by this many blocks,
// from dark pieces of at least this many pixels that reach into its blocks.
constexpr int32_t kMarginBlocks = 3;
constexpr int64_t kMinPiecePixels = 32;

struct StRect {
  int32_t x0, y0, x1, y1;  // inclusive
  void Add(int32_t x, int32_t y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  void Add(const StRect& r) {
    Add(r.x0, r.y0);
    Add(r.x1, r.y1);
  }
  bool Empty() const { return x1 < x0; }
};

constexpr StRect kNoRect{INT32_MAX, INT32_MAX, -1, -1};

// The reference finder, block means pixel by pixel and each
// component refined by a flood fill of its dark pixels: the plain reference
// the finder must match in every box and threshold. It counts the fingers
// whose box falls back to the dark pixels of their own blocks.
class ClReferenceSegmenter {
 public:
  ClReferenceSegmenter(const Twk::StGreyView& view, int32_t& fallbacks)
      : m_view(view),
        m_nFallbacks(fallbacks),
        m_nCols((view.nWidth + kBlock - 1) / kBlock),
        m_nRows((view.nHeight + kBlock - 1) / kBlock) {}

  Twk::StSegmentation Run() {
    Twk::StSegmentation result;
    ComputeBlockMeans();
    const int32_t threshold = ChooseThreshold();
    if (threshold < 0) return result;
    result.nThreshold = threshold;
    for (const StComponent& c : LabelBlocks(threshold)) {
      if (c.nPixels < kMinFingerPixels) continue;
      const StRect r = Refine(c, threshold);
      result.aBoxes.push_back(Twk::StFingerBox{r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1});
    }
    std::sort(result.aBoxes.begin(), result.aBoxes.end(), [](const Twk::StFingerBox& a, const Twk::StFingerBox& b) {
      return a.nX != b.nX ? a.nX < b.nX : a.nY < b.nY;
    });
    return result;
  }

 private:
  struct StComponent {
    int32_t nLabel;
    StRect blocks;  // in block coordinates
    int64_t nPixels;
  };

  uint8_t Grey(int32_t x, int32_t y) const { return m_view.aGrey[m_view.pRows[y * m_view.nStride + x]]; }

  void ComputeBlockMeans() {
    m_aMeans.assign(static_cast<size_t>(m_nCols) * m_nRows, 0);
    std::vector<uint64_t> sums(m_nCols);
    for (int32_t by = 0; by < m_nRows; ++by) {
      std::fill(sums.begin(), sums.end(), 0);
      const int32_t y0 = by * kBlock;
      const int32_t y1 = std::min(m_view.nHeight, y0 + kBlock);
      for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = 0; x < m_view.nWidth; ++x) sums[x / kBlock] += Grey(x, y);
      }
      for (int32_t bx = 0; bx < m_nCols; ++bx) {
        const uint64_t n = static_cast<uint64_t>(BlockPixels(bx, by));
        m_aMeans[static_cast<size_t>(by) * m_nCols + bx] = static_cast<uint8_t>((sums[bx] + n / 2) / n);
      }
    }
  }

  int64_t BlockPixels(int32_t bx, int32_t by) const {
    const int32_t w = std::min(kBlock, m_view.nWidth - bx * kBlock);
    const int32_t h = std::min(kBlock, m_view.nHeight - by * kBlock);
    return static_cast<int64_t>(w) * h;
  }

  // The background level: the lightest peak of the block means (summed over
  // five grey levels) that holds at least a quarter of the highest peak's
  // blocks. Smaller light peaks, such as a bright halo, lie above it; the
  // fingers, however much of the image they cover, lie below.
  static int32_t BackgroundLevel(const double (&hist)[256]) {
    double around[256] = {};
    double most = 0.0;
    for (int32_t i = 0; i < 256; ++i) {
      for (int32_t j = std::max(0, i - 2); j <= std::min(255, i + 2); ++j) around[i] += hist[j];
      most = std::max(most, around[i]);
    }
    int32_t level = 255;
    while (around[level] < kBackgroundPeakShare * most) --level;
    while (level > 0 && around[level - 1] > around[level]) --level;
    return level;
  }

  // Otsu's split of the block means; within a plateau of equal splits the
  // middle grey level is taken. -1 when the split is not a real one. Blocks
  // lighter than the background (a bright halo, glare) count as background, so
  // that only darker regions are split off.
  int32_t ChooseThreshold() const {
    double hist[256] = {};
    for (uint8_t m : m_aMeans) hist[m] += 1.0;
    const double n = static_cast<double>(m_aMeans.size());
    const int32_t background = BackgroundLevel(hist);
    for (int32_t i = background + 1; i < 256; ++i) {
      hist[background] += hist[i];
      hist[i] = 0.0;
    }
    double sum = 0.0;
    for (int i = 0; i < 256; ++i) sum += i * hist[i];

    double w0 = 0.0, s0 = 0.0, best = -1.0, bestGap = 0.0;
    int32_t kBest = -1;
    for (int32_t k = 0; k < background; ++k) {
      w0 += hist[k];
      s0 += k * hist[k];
      const double w1 = n - w0;
      if (w0 == 0.0 || w1 == 0.0) continue;
      const double gap = (sum - s0) / w1 - s0 / w0;
      const double between = w0 * w1 * gap * gap;
      if (between > best) {
        best = between;
        bestGap = gap;
        kBest = k;
      }
    }
    if (kBest < 0 || bestGap < kMinContrast) return -1;
    int32_t kEnd = kBest;
    while (kEnd + 1 < background && hist[kEnd + 1] == 0.0) ++kEnd;
    return (kBest + kEnd) / 2;
  }

  // 8-connected components of the dark blocks, labels 1, 2, ... in m_aBlockLabels.
  std::vector<StComponent> LabelBlocks(int32_t threshold) {
    std::vector<StComponent> components;
    m_aBlockLabels.assign(m_aMeans.size(), 0);
    std::vector<int32_t> stack;
    for (int32_t start = 0; start < static_cast<int32_t>(m_aMeans.size()); ++start) {
      if (m_aMeans[start] > threshold || m_aBlockLabels[start] != 0) continue;
      StComponent c{static_cast<int32_t>(components.size()) + 1, kNoRect, 0};
      m_aBlockLabels[start] = c.nLabel;
      stack.push_back(start);
      while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        const int32_t bx = at % m_nCols, by = at / m_nCols;
        c.blocks.Add(bx, by);
        c.nPixels += BlockPixels(bx, by);
        for (int32_t ny = std::max(0, by - 1); ny <= std::min(m_nRows - 1, by + 1); ++ny) {
          for (int32_t nx = std::max(0, bx - 1); nx <= std::min(m_nCols - 1, bx + 1); ++nx) {
            const int32_t next = ny * m_nCols + nx;
            if (m_aMeans[next] <= threshold && m_aBlockLabels[next] == 0) {
              m_aBlockLabels[next] = c.nLabel;
              stack.push_back(next);
            }
          }
        }
      }
      components.push_back(c);
    }
    return components;
  }

  bool InComponent(int32_t x, int32_t y, int32_t label) const {
    return m_aBlockLabels[static_cast<size_t>(y / kBlock) * m_nCols + x / kBlock] == label;
  }

  // Extent of the dark pixel pieces around the component that are big enough
  // and reach into its blocks: specks and neighbouring fingers stay out.
  StRect Refine(const StComponent& c, int32_t threshold) {
    const int32_t margin = kMarginBlocks * kBlock;
    const int32_t rx0 = std::max(0, c.blocks.x0 * kBlock - margin);
    const int32_t ry0 = std::max(0, c.blocks.y0 * kBlock - margin);
    const int32_t rx1 = std::min(m_view.nWidth - 1, (c.blocks.x1 + 1) * kBlock - 1 + margin);
    const int32_t ry1 = std::min(m_view.nHeight - 1, (c.blocks.y1 + 1) * kBlock - 1 + margin);
    const int32_t rw = rx1 - rx0 + 1;
    const int32_t rh = ry1 - ry0 + 1;
    m_aVisited.assign(static_cast<size_t>(rw) * rh, 0);
    std::vector<int64_t> stack;  // region offsets: a region may exceed 2^31 pixels
    StRect extent = kNoRect;
    StRect ownDark = kNoRect;
    for (int32_t sy = 0; sy < rh; ++sy) {
      for (int32_t sx = 0; sx < rw; ++sx) {
        const int64_t start = static_cast<int64_t>(sy) * rw + sx;
        if (m_aVisited[start] || Grey(rx0 + sx, ry0 + sy) > threshold) continue;
        m_aVisited[start] = 1;
        stack.push_back(start);
        StRect piece = kNoRect;
        int64_t size = 0;
        bool own = false;
        while (!stack.empty()) {
          const int64_t at = stack.back();
          stack.pop_back();
          const int32_t px = rx0 + static_cast<int32_t>(at % rw);
          const int32_t py = ry0 + static_cast<int32_t>(at / rw);
          piece.Add(px, py);
          ++size;
          if (InComponent(px, py, c.nLabel)) {
            own = true;
            ownDark.Add(px, py);
          }
          for (int32_t ny = std::max(ry0, py - 1); ny <= std::min(ry1, py + 1); ++ny) {
            for (int32_t nx = std::max(rx0, px - 1); nx <= std::min(rx1, px + 1); ++nx) {
              const int64_t next = static_cast<int64_t>(ny - ry0) * rw + (nx - rx0);
              if (!m_aVisited[next] && Grey(nx, ny) <= threshold) {
                m_aVisited[next] = 1;
                stack.push_back(next);
              }
            }
          }
        }
        if (own && size >= kMinPiecePixels) extent.Add(piece);
      }
    }
    // A finger made only of small pieces keeps the dark pixels of its own blocks.
    if (extent.Empty()) {
      extent = ownDark;
      ++m_nFallbacks;
    }
    return extent;
  }

  const Twk::StGreyView& m_view;
  int32_t& m_nFallbacks;
  const int32_t m_nCols;
  const int32_t m_nRows;
  std::vector<uint8_t> m_aMeans;
  std::vector<int32_t> m_aBlockLabels;
  std::vector<uint8_t> m_aVisited;
};

// An image as the finder sees it: rows of nStride bytes whose bytes past the
// width are 0 (darkest, so that reading them shows), grey through aGrey.
struct StTestImage {
  std::string sName;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  size_t nStride = 0;
  std::vector<uint8_t> aBytes;
  std::array<uint8_t, 256> aGrey{};

  Twk::StGreyView View() const {
    Twk::StGreyView view;
    view.nWidth = nWidth;
    view.nHeight = nHeight;
    view.nStride = nStride;
    view.pRows = aBytes.data();
    view.aGrey = aGrey;
    return view;
  }
};

std::array<uint8_t, 256> IdentityTable() {
  std::array<uint8_t, 256> table{};
  std::iota(table.begin(), table.end(), 0);
  return table;
}

// Rows padded to 4 bytes as in a packed bitmap, and extra bytes more.
StTestImage Wrap(std::string name, int32_t width, int32_t height, const std::vector<uint8_t>& pixels, size_t extra = 0,
                 const std::array<uint8_t, 256>& table = IdentityTable()) {
  StTestImage image;
  image.sName = std::move(name);
  image.nWidth = width;
  image.nHeight = height;
  image.nStride = ((static_cast<size_t>(width) + 3) & ~size_t{3}) + extra;
  image.aBytes.assign(image.nStride * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(&image.aBytes[y * image.nStride], &pixels[static_cast<size_t>(y) * width], width);
  }
  image.aGrey = table;
  return image;
}

std::string Text(const Twk::StSegmentation& s) {
  std::string text = "threshold " + std::to_string(s.nThreshold) + ", " + std::to_string(s.aBoxes.size()) + " boxes:";
  for (const Twk::StFingerBox& b : s.aBoxes) {
    text += " (" + std::to_string(b.nX) + "," + std::to_string(b.nY) + " " + std::to_string(b.nWidth) + "x" +
            std::to_string(b.nHeight) + ")";
  }
  return text;
}

StTestImage WrapSynthetic(const VlmSynthetic::StOptions& o, size_t extra = 0) {
  const VlmSynthetic::StImage image = VlmSynthetic::Generate(o);
  const std::string name = std::to_string(o.nWidth) + "x" + std::to_string(o.nHeight) + " variant " +
                           std::to_string(static_cast<int>(o.eVariant)) + " fingers " + std::to_string(o.nFingers) +
                           (o.bBinaryMask ? " binary" : " ridged") + " seed " + std::to_string(o.nSeed);
  return Wrap(name, image.nWidth, image.nHeight, image.aPixels, extra);
}

// Random test images: a noisy background, dark shapes that are solid, ridged
// or dotted (dots that never touch), some touching each other, dark specks
// and dark borders.
class ClPainter {
 public:
  explicit ClPainter(uint32_t seed) : m_oRng(seed) {}

  std::vector<uint8_t> Paint(int32_t width, int32_t height) {
    m_nWidth = width;
    m_nHeight = height;
    const int32_t background = Uniform(140, 250);
    const int32_t noise = Uniform(0, 30);
    m_aPixels.resize(static_cast<size_t>(width) * height);
    for (uint8_t& p : m_aPixels) p = Clamp(background + Uniform(-noise, noise));
    const int32_t longest = std::max(width, height);
    for (int32_t shapes = Uniform(0, 4); shapes > 0; --shapes) {
      const int32_t cx = Uniform(0, width - 1), cy = Uniform(0, height - 1);
      const int32_t rx = Uniform(1, std::max(1, longest / 3)), ry = Uniform(1, std::max(1, longest / 3));
      const bool ellipse = Uniform(0, 1) == 0;
      const int32_t style = Uniform(0, 2);
      Shape(cx, cy, rx, ry, ellipse, style);
      // A neighbour touching it at its right edge or its lower right corner.
      if (Uniform(0, 2) == 0) {
        const int32_t corner = Uniform(0, 1);
        Shape(cx + 2 * rx + 1, cy + corner * (2 * ry + 1), rx, ry, false, Uniform(0, 2));
      }
    }
    for (int32_t specks = Uniform(0, 40); specks > 0; --specks) {
      const int32_t x0 = Uniform(0, width - 1), y0 = Uniform(0, height - 1), size = Uniform(1, 3);
      for (int32_t y = y0; y < std::min(height, y0 + size); ++y) {
        for (int32_t x = x0; x < std::min(width, x0 + size); ++x) Put(x, y, Uniform(0, 60));
      }
    }
    if (Uniform(0, 2) == 0) {
      const int32_t thick = Uniform(1, 3);
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          if (x < thick || y < thick || x >= width - thick || y >= height - thick) Put(x, y, Uniform(0, 40));
        }
      }
    }
    return m_aPixels;
  }

  int32_t Uniform(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(m_oRng); }

 private:
  static uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

  void Put(int32_t x, int32_t y, int32_t v) {
    if (x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight) m_aPixels[static_cast<size_t>(y) * m_nWidth + x] = Clamp(v);
  }

  // Style 0 solid, 1 ridged at a random period and angle, 2 dotted.
  void Shape(int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool ellipse, int32_t style) {
    const int32_t dark = Uniform(0, 90);
    const double period = Uniform(3, 14);
    const double angle = Uniform(0, 179) * 3.14159265358979 / 180.0;
    for (int32_t y = std::max(0, cy - ry); y <= std::min(m_nHeight - 1, cy + ry); ++y) {
      for (int32_t x = std::max(0, cx - rx); x <= std::min(m_nWidth - 1, cx + rx); ++x) {
        const double u = static_cast<double>(x - cx) / rx, v = static_cast<double>(y - cy) / ry;
        if (ellipse && u * u + v * v > 1.0) continue;
        bool on = true;
        if (style == 1) on = std::fmod(std::fabs(x * std::cos(angle) + y * std::sin(angle)), period) < period / 2;
        if (style == 2) on = x % 2 == 0 && y % 2 == 0;
        Put(x, y, on ? dark + Uniform(0, 20) : (style == 2 ? 200 : 170));
      }
    }
  }

  std::mt19937 m_oRng;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  std::vector<uint8_t> m_aPixels;
};

class FingerSegmenterTest : public ::testing::Test {
 protected:
  void ExpectSame(const StTestImage& image) {
    const Twk::StGreyView view = image.View();
    const Twk::StSegmentation expected = ClReferenceSegmenter(view, m_nFallbacks).Run();
    EXPECT_EQ(Text(expected), Text(Twk::FindFingers(view))) << image.sName;
    ++m_nImages;
    if (!expected.aBoxes.empty()) ++m_nWithFingers;
  }

  int32_t m_nImages = 0;
  int32_t m_nWithFingers = 0;  // images in which the reference found fingers
  int32_t m_nFallbacks = 0;    // fingers boxed by their own blocks' dark pixels
};

using TwkTest::Options;
using VlmSynthetic::EVariant;

constexpr EVariant kVariants[] = {EVariant::eNormal,     EVariant::eTallFinger, EVariant::eRightEdge,
                                  EVariant::eBottomEdge, EVariant::eTopHalf,    EVariant::eSmallBlob,
                                  EVariant::eNoFinger,   EVariant::eFullWindow};

TEST_F(FingerSegmenterTest, SyntheticImagesOfEveryVariant) {
  const int32_t sizes[][2] = {{400, 320}, {333, 401}, {257, 515}};
  int32_t n = 0;
  for (EVariant variant : kVariants) {
    for (bool binary : {false, true}) {
      for (uint32_t seed : {1u, 2u}) {
        const auto* size = sizes[n++ % 3];
        ExpectSame(
            WrapSynthetic(Options(size[0], size[1], 1 + static_cast<int32_t>(seed + n) % 4, variant, binary, seed),
                          n % 2 == 0 ? 0 : 7));
      }
    }
  }
  EXPECT_GE(m_nWithFingers, 24);
}

TEST_F(FingerSegmenterTest, SyntheticImagesWithEveryDeparture) {
  const VlmSynthetic::StRealism departures[] = {{true, false, false, false, 0},    {false, true, false, false, 0},
                                                {false, false, true, false, 0},    {false, false, false, true, 0},
                                                {false, false, false, false, 300}, {true, true, true, true, 120}};
  int32_t n = 0;
  for (EVariant variant : kVariants) {
    for (const VlmSynthetic::StRealism& r : departures) {
      VlmSynthetic::StOptions o = Options(384 + n % 5, 352 - n % 3, 1 + n % 4, variant, false, 30u + n);
      o.stRealism = r;
      o.dRidgePeriod = n % 3 == 0 ? 4.0 : 9.0;
      ++n;
      ExpectSame(WrapSynthetic(o));
    }
  }
  EXPECT_GE(m_nWithFingers, 30);
}

// The detector's own size, as in the benchmark: ridged, silhouettes, every
// departure with dust, blank.
TEST_F(FingerSegmenterTest, FullSizeImages) {
  for (int kind = 0; kind < 4; ++kind) {
    VlmSynthetic::StOptions o =
        Options(1600, 1600, 4, kind == 3 ? EVariant::eNoFinger : EVariant::eNormal, kind == 1, 1);
    if (kind == 2) o.stRealism = {true, true, true, true, 200};
    ExpectSame(WrapSynthetic(o));
  }
  EXPECT_EQ(3, m_nWithFingers);
}

TEST_F(FingerSegmenterTest, RandomImagesOfOddSizes) {
  ClPainter painter(20261214);
  const int32_t fixed[][2] = {{1, 1},   {7, 7},   {1, 7},   {7, 1},   {1, 2500}, {2500, 1},
                              {7, 700}, {700, 7}, {33, 33}, {64, 64}, {65, 129}, {8, 1030}};
  for (int32_t i = 0; i < 200; ++i) {
    int32_t width, height;
    if (i < 3 * 12) {
      width = fixed[i % 12][0];
      height = fixed[i % 12][1];
    } else {
      const int32_t pick = painter.Uniform(0, 5);
      width = pick == 0 ? 1 : pick == 1 ? 7 : painter.Uniform(1, 160);
      height = pick == 2 ? 1 : pick == 3 ? 7 : painter.Uniform(1, 160);
      if (pick < 4) (pick % 2 == 0 ? height : width) = painter.Uniform(1000, 1800);  // thin and long
    }
    const std::vector<uint8_t> pixels = painter.Paint(width, height);
    ExpectSame(Wrap("random image " + std::to_string(i) + " " + std::to_string(width) + "x" + std::to_string(height),
                    width, height, pixels, i % 3 == 0 ? 5 : 0));
  }
  EXPECT_GE(m_nWithFingers, 60);
  EXPECT_GT(m_nFallbacks, 0);
}

// A piece beside the finger, one light column away, that reaches into the
// finger's last block: at 32 pixels it widens the box, at 31 it does not.
TEST_F(FingerSegmenterTest, PieceOfTheSmallestSizeWidensTheBox) {
  for (int32_t pieceSize : {32, 31}) {
    std::vector<uint8_t> pixels(200 * 200, 230);
    const auto fill = [&pixels](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      for (int32_t y = y0; y <= y1; ++y) std::fill(&pixels[y * 200 + x0], &pixels[y * 200 + x1 + 1], 20);
    };
    fill(40, 40, 101, 160);
    fill(103, 60, 106, 67);
    if (pieceSize == 31) pixels[67 * 200 + 106] = 230;
    const StTestImage image = Wrap("piece of " + std::to_string(pieceSize), 200, 200, pixels);
    ExpectSame(image);
    const Twk::StSegmentation found = Twk::FindFingers(image.View());
    ASSERT_EQ(1u, found.aBoxes.size());
    EXPECT_EQ(pieceSize == 32 ? 67 : 62, found.aBoxes[0].nWidth) << pieceSize;
  }
}

// A finger of short dashes, all smaller pieces than count: its box is the
// extent of its dark pixels within its own blocks, so the dashes that start
// in the light block to its left count from the own block's first column.
TEST_F(FingerSegmenterTest, FingerOfSmallPiecesKeepsItsOwnDarkPixels) {
  std::vector<uint8_t> pixels(200 * 200, 230);
  for (int32_t y = 40; y <= 160; ++y) {
    for (int32_t x = 46; x <= 148; ++x) pixels[y * 200 + x] = y % 2 == 0 && (x - 46) % 4 < 3 ? 0 : 200;
  }
  const StTestImage image = Wrap("dashes", 200, 200, pixels);
  ExpectSame(image);
  EXPECT_EQ(1, m_nFallbacks);
  const Twk::StSegmentation found = Twk::FindFingers(image.View());
  ASSERT_EQ(1u, found.aBoxes.size());
  EXPECT_EQ(48, found.aBoxes[0].nX);
}

// Pixels read through colour tables that are not the identity.
TEST_F(FingerSegmenterTest, ColourTables) {
  ClPainter painter(77);
  for (int32_t i = 0; i < 40; ++i) {
    VlmSynthetic::StOptions o = Options(240 + i, 200 + 3 * i, 1 + i % 4, kVariants[i % 8], i % 5 == 0, 100u + i);
    const VlmSynthetic::StImage image = VlmSynthetic::Generate(o);
    std::vector<uint8_t> pixels = image.aPixels;
    std::array<uint8_t, 256> table{};
    switch (i % 4) {
      case 0:  // inverted pixels under an inverted table: the same grey image
        for (uint8_t& p : pixels) p = static_cast<uint8_t>(255 - p);
        for (int32_t v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(255 - v);
        break;
      case 1:  // fewer grey levels
        for (int32_t v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(v / 32 * 36);
        break;
      case 2:  // a random rising table
        for (uint8_t& t : table) t = static_cast<uint8_t>(painter.Uniform(0, 255));
        std::sort(table.begin(), table.end());
        break;
      default:  // any table
        for (uint8_t& t : table) t = static_cast<uint8_t>(painter.Uniform(0, 255));
        break;
    }
    ExpectSame(Wrap("table " + std::to_string(i % 4) + " image " + std::to_string(i), image.nWidth, image.nHeight,
                    pixels, i % 2 == 0 ? 0 : 3, table));
  }
  EXPECT_GE(m_nWithFingers, 20);
}

}  // namespace
