#include "external/velmoratarnwick/FingerSegmenter.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "external/velmoratarnwick/ConnectedRuns.h"

namespace Twk {
namespace {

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

class ClSegmenter {
 public:
  explicit ClSegmenter(const StGreyView& view)
      : m_view(view),
        m_nCols((view.nWidth + kBlock - 1) / kBlock),
        m_nRows((view.nHeight + kBlock - 1) / kBlock),
        m_bIdentity(IsIdentity(view.aGrey)) {}

  StSegmentation Run() {
    StSegmentation result;
    ComputeBlockMeans();
    const int32_t threshold = ChooseThreshold();
    if (threshold < 0) return result;
    result.nThreshold = threshold;
    for (const StComponent& c : LabelBlocks(threshold)) {
      if (c.nPixels < kMinFingerPixels) continue;
      const StRect r = Refine(c, threshold);
      result.aBoxes.push_back(StFingerBox{r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1});
    }
    std::sort(result.aBoxes.begin(), result.aBoxes.end(),
              [](const StFingerBox& a, const StFingerBox& b) { return a.nX != b.nX ? a.nX < b.nX : a.nY < b.nY; });
    return result;
  }

 private:
  struct StComponent {
    int32_t nLabel;
    StRect blocks;  // in block coordinates
    int64_t nPixels;
  };
  // A set of connected dark runs during a refinement.
  struct StPiece {
    int64_t nPixels;
    StRect box;
    bool bOwn;  // reaches into the component's own blocks
  };

  static bool IsIdentity(const std::array<uint8_t, 256>& table) {
    for (int32_t i = 0; i < 256; ++i) {
      if (table[i] != i) return false;
    }
    return true;
  }

  // Grey levels of row y: the stored row itself when the colour table is the
  // identity, else the row mapped into buffer (nWidth bytes).
  const uint8_t* GreyRow(int32_t y, uint8_t* buffer) const {
    const uint8_t* row = m_view.pRows + static_cast<size_t>(y) * m_view.nStride;
    if (m_bIdentity) return row;
    for (int32_t x = 0; x < m_view.nWidth; ++x) buffer[x] = m_view.aGrey[row[x]];
    return buffer;
  }

  int32_t BlockHeight(int32_t by) const { return std::min(kBlock, m_view.nHeight - by * kBlock); }

  void ComputeBlockMeans() {
    const int32_t width = m_view.nWidth;
    m_aMeans.assign(static_cast<size_t>(m_nCols) * m_nRows, 0);
    std::vector<uint8_t> buffer(static_cast<size_t>(width) * kBlock);  // mapped rows
    std::vector<uint64_t> sums(m_nCols);
    const uint8_t* rows[kBlock];
    for (int32_t by = 0; by < m_nRows; ++by) {
      const int32_t height = BlockHeight(by);
      for (int32_t i = 0; i < height; ++i) rows[i] = GreyRow(by * kBlock + i, &buffer[static_cast<size_t>(i) * width]);
      const int32_t done = SumBlocks(rows, height, width, sums.data());
      for (int32_t bx = done / kBlock; bx < m_nCols; ++bx) sums[bx] = 0;
      for (int32_t i = 0; i < height; ++i) {
        for (int32_t x = done; x < width; ++x) sums[x / kBlock] += rows[i][x];
      }
      // Rounded means; whole blocks divide by a constant.
      uint8_t* means = &m_aMeans[static_cast<size_t>(by) * m_nCols];
      const int32_t whole = height == kBlock ? width / kBlock : 0;
      constexpr uint64_t kWhole = kBlock * kBlock;
      for (int32_t bx = 0; bx < whole; ++bx) means[bx] = static_cast<uint8_t>((sums[bx] + kWhole / 2) / kWhole);
      for (int32_t bx = whole; bx < m_nCols; ++bx) {
        const auto n = static_cast<uint64_t>(std::min(kBlock, width - bx * kBlock) * height);
        means[bx] = static_cast<uint8_t>((sums[bx] + n / 2) / n);
      }
    }
  }

  // Sums of the blocks of the given rows, 16 columns at a time while whole;
  // returns the columns summed (a multiple of 16).
  static int32_t SumBlocks(const uint8_t* const* rows, int32_t height, int32_t width, uint64_t* sums) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
      __m128i sum = zero;
      for (int32_t i = 0; i < height; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + x));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(v, zero));  // the sums of two blocks' 8 bytes
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x / kBlock), sum);
    }
#else
    (void)rows;
    (void)height;
    (void)width;
    (void)sums;
#endif
    return x;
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
    // Counted in four tables, so that runs of equal means do not wait on one counter.
    int64_t counts[4][256] = {};
    const size_t blocks = m_aMeans.size();
    size_t i = 0;
    for (; i + 4 <= blocks; i += 4) {
      for (size_t k = 0; k < 4; ++k) ++counts[k][m_aMeans[i + k]];
    }
    for (; i < blocks; ++i) ++counts[0][m_aMeans[i]];
    double hist[256];
    for (int32_t g = 0; g < 256; ++g) {
      hist[g] = static_cast<double>(counts[0][g] + counts[1][g] + counts[2][g] + counts[3][g]);
    }
    const double n = static_cast<double>(blocks);
    const int32_t background = BackgroundLevel(hist);
    for (int32_t g = background + 1; g < 256; ++g) {
      hist[background] += hist[g];
      hist[g] = 0.0;
    }
    double sum = 0.0;
    for (int g = 0; g < 256; ++g) sum += g * hist[g];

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

  // 8-connected components of the dark blocks, labels 1, 2, ... in
  // m_aBlockLabels, in the order of their first block.
  std::vector<StComponent> LabelBlocks(int32_t threshold) {
    m_oRuns.Clear();
    for (int32_t by = 0; by < m_nRows; ++by) {
      m_oRuns.NextRow();
      const uint8_t* means = &m_aMeans[static_cast<size_t>(by) * m_nCols];
      for (int32_t bx = 0; bx < m_nCols; ++bx) {
        if (means[bx] > threshold) continue;
        const int32_t first = bx;
        while (bx + 1 < m_nCols && means[bx + 1] <= threshold) ++bx;
        m_oRuns.Add(first, bx);
      }
    }
    m_oRuns.Join();

    std::vector<StComponent> components;
    m_aBlockLabels.assign(m_aMeans.size(), 0);
    std::vector<int32_t> runLabels(m_oRuns.Runs());
    for (int32_t by = 0; by < m_nRows; ++by) {
      for (size_t i = m_oRuns.RowBegin(by); i < m_oRuns.RowEnd(by); ++i) {
        const StRun& run = m_oRuns.Run(i);
        const uint32_t first = m_oRuns.First(i);
        if (first == i) components.push_back(StComponent{static_cast<int32_t>(components.size()) + 1, kNoRect, 0});
        const int32_t label = first == i ? components.back().nLabel : runLabels[first];
        runLabels[i] = label;
        StComponent& c = components[label - 1];
        c.blocks.Add(run.x0, by);
        c.blocks.Add(run.x1, by);
        const int32_t x1 = std::min(m_view.nWidth, (run.x1 + 1) * kBlock);
        c.nPixels += static_cast<int64_t>(x1 - run.x0 * kBlock) * BlockHeight(by);
        int32_t* labels = &m_aBlockLabels[static_cast<size_t>(by) * m_nCols];
        std::fill(labels + run.x0, labels + run.x1 + 1, label);
      }
    }
    return components;
  }

  // Dark pixels (grey <= top) of row y as bits, 64 to a word; each row is
  // found when a refinement first needs it.
  const uint64_t* DarkRow(int32_t y, uint8_t top) {
    const int32_t width = m_view.nWidth;
    if (m_aDark.empty()) {
      m_nWords = (static_cast<size_t>(width) + 63) / 64;
      m_aDark.resize(m_nWords * m_view.nHeight);
      m_aDarkFound.assign(m_view.nHeight, 0);
      m_aGreyRow.resize(width);
    }
    uint64_t* bits = &m_aDark[static_cast<size_t>(y) * m_nWords];
    if (m_aDarkFound[y] != 0) return bits;
    m_aDarkFound[y] = 1;
    const uint8_t* row = GreyRow(y, m_aGreyRow.data());
    for (int32_t x = DarkWords(row, width, top, bits); x < width; x += 64) {
      uint64_t word = 0;
      for (int32_t k = x; k < std::min(width, x + 64); ++k) word |= static_cast<uint64_t>(row[k] <= top) << (k - x);
      bits[x / 64] = word;
    }
    return bits;
  }

  // Dark bits of a grey row, 64 columns at a time while whole; returns the
  // columns done (a multiple of 64).
  static int32_t DarkWords(const uint8_t* row, int32_t width, uint8_t top, uint64_t* bits) {
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(static_cast<char>(top));
    for (; x + 64 <= width; x += 64) {
      uint64_t word = 0;
      for (int32_t k = 0; k < 64; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + k));
        const __m128i dark = _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);  // v <= top
        word |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(dark))) << k;
      }
      bits[x / 64] = word;
    }
#else
    (void)row;
    (void)width;
    (void)top;
    (void)bits;
#endif
    return x;
  }

  // First column at or after x (up to end, returned when there is none) whose
  // dark bit is set (dark) or clear (!dark).
  static int32_t NextColumn(const uint64_t* bits, int32_t x, int32_t end, bool dark) {
    if (x >= end) return end;
    const uint64_t flip = dark ? 0 : ~uint64_t{0};
    size_t w = static_cast<size_t>(x) / 64;
    uint64_t word = (bits[w] ^ flip) & (~uint64_t{0} << (x % 64));
    while (word == 0) {
      if (++w * 64 >= static_cast<size_t>(end)) return end;
      word = bits[w] ^ flip;
    }
    return std::min(end, static_cast<int32_t>(w * 64) + __builtin_ctzll(word));
  }

  // Extent of the dark pixel pieces around the component that are big enough
  // and reach into its blocks: specks and neighbouring fingers stay out.
  StRect Refine(const StComponent& c, int32_t threshold) {
    const int32_t margin = kMarginBlocks * kBlock;
    const int32_t rx0 = std::max(0, c.blocks.x0 * kBlock - margin);
    const int32_t ry0 = std::max(0, c.blocks.y0 * kBlock - margin);
    const int32_t rx1 = std::min(m_view.nWidth - 1, (c.blocks.x1 + 1) * kBlock - 1 + margin);
    const int32_t ry1 = std::min(m_view.nHeight - 1, (c.blocks.y1 + 1) * kBlock - 1 + margin);

    // The pieces: connected runs of dark pixels within the region.
    m_oRuns.Clear();
    for (int32_t y = ry0; y <= ry1; ++y) {
      m_oRuns.NextRow();
      const uint64_t* bits = DarkRow(y, static_cast<uint8_t>(threshold));
      for (int32_t x = NextColumn(bits, rx0, rx1 + 1, true); x <= rx1;) {
        const int32_t end = NextColumn(bits, x, rx1 + 1, false);
        m_oRuns.Add(x, end - 1);
        x = NextColumn(bits, end, rx1 + 1, true);
      }
    }
    m_oRuns.Join();

    // Each piece gathered at its first run.
    m_aPieces.resize(m_oRuns.Runs());
    StRect ownDark = kNoRect;
    for (int32_t y = ry0; y <= ry1; ++y) {
      const size_t row = static_cast<size_t>(y - ry0);
      const int32_t* labels = &m_aBlockLabels[static_cast<size_t>(y / kBlock) * m_nCols];
      for (size_t i = m_oRuns.RowBegin(row); i < m_oRuns.RowEnd(row); ++i) {
        const StRun& run = m_oRuns.Run(i);
        const uint32_t first = m_oRuns.First(i);
        StPiece& piece = m_aPieces[first];
        if (first == i) piece = StPiece{0, kNoRect, false};
        piece.nPixels += run.x1 - run.x0 + 1;
        piece.box.Add(run.x0, y);
        piece.box.Add(run.x1, y);
        // The run's pixels in the component's own blocks.
        int32_t bx0 = run.x0 / kBlock, bx1 = run.x1 / kBlock;
        while (bx0 <= bx1 && labels[bx0] != c.nLabel) ++bx0;
        while (bx1 >= bx0 && labels[bx1] != c.nLabel) --bx1;
        if (bx0 <= bx1) {
          piece.bOwn = true;
          ownDark.Add(std::max(run.x0, bx0 * kBlock), y);
          ownDark.Add(std::min(run.x1, bx1 * kBlock + kBlock - 1), y);
        }
      }
    }
    StRect extent = kNoRect;
    for (uint32_t i = 0; i < m_oRuns.Runs(); ++i) {
      const StPiece& piece = m_aPieces[i];
      if (m_oRuns.First(i) == i && piece.bOwn && piece.nPixels >= kMinPiecePixels) extent.Add(piece.box);
    }
    // A finger made only of small pieces keeps the dark pixels of its own blocks.
    if (extent.Empty()) extent = ownDark;
    return extent;
  }

  const StGreyView& m_view;
  const int32_t m_nCols;
  const int32_t m_nRows;
  const bool m_bIdentity;  // the colour table maps every value to itself
  std::vector<uint8_t> m_aMeans;
  std::vector<int32_t> m_aBlockLabels;
  size_t m_nWords = 0;                // words per row of m_aDark
  std::vector<uint64_t> m_aDark;      // dark pixel bits, empty until the first refinement
  std::vector<uint8_t> m_aDarkFound;  // per row: its dark bits are in m_aDark
  std::vector<uint8_t> m_aGreyRow;    // a row mapped through the colour table
  ClConnectedRuns m_oRuns;            // dark blocks, then one component's dark pixels
  std::vector<StPiece> m_aPieces;
};

}  // namespace

StSegmentation FindFingers(const StGreyView& view) {
  return ClSegmenter(view).Run();
}

}  // namespace Twk
