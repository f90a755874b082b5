#include "imageprocessing/IpEntropyLocal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/NumericConvert.h"
#include "zutools/Exception.h"
#include "zutools/ParameterContainer.h"
#include "zutools/ParameterNumeric.h"
#include "zutools/StatusCodes.h"

namespace {

const char kSourceFile[] = "IpEntropyLocal";
constexpr int kLineNoInput = 48;
constexpr int kLineNoOutput = 50;
constexpr int kLineNotOdd = 52;
constexpr int kLineTooHigh = 55;
constexpr int kLineTooWide = 58;
constexpr int kBins = 256;
const int32_t kNoCounts[kBins] = {};
// Largest cache of clipped-window terms (entries); larger windows take a
// logarithm per bin.
constexpr int64_t kMaxCachedTerms = 1 << 21;
// Largest window that moves by its samples rather than by column counts.
constexpr int kLargestSampleWindow = 31;

// p ln p for p = count / n; 0 for an empty bin.
inline double ClippedTerm(int32_t count, double n) {
  if (count == 0) return 0.0;
  const double p = count / n;
  return p * std::log(p);
}

// Pixels whose sums run side by side: the sum of each stays in bin order,
// the additions of different pixels overlap.
constexpr int kChains = 4;

// Bit i of the mask: bin i holds a count in any of the first `chains`
// histograms (counts are never negative).
inline void OccupiedBins(const int32_t (*bins)[kBins], int chains, uint64_t* occupied) {
  for (int word = 0; word < kBins / 64; ++word) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    uint64_t empty = 0;
    for (int group = 0; group < 4; ++group) {
      const int first = word * 64 + group * 16;
      __m128i any[4];
      for (int q = 0; q < 4; ++q) {
        any[q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins[0] + first + 4 * q));
        for (int j = 1; j < chains; ++j) {
          any[q] = _mm_or_si128(any[q], _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins[j] + first + 4 * q)));
        }
      }
      const __m128i a = _mm_packs_epi32(_mm_cmpeq_epi32(any[0], zero), _mm_cmpeq_epi32(any[1], zero));
      const __m128i b = _mm_packs_epi32(_mm_cmpeq_epi32(any[2], zero), _mm_cmpeq_epi32(any[3], zero));
      empty |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << (16 * group);
    }
    occupied[word] = ~empty;
#else
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
      int32_t any = 0;
      for (int j = 0; j < chains; ++j) any |= bins[j][word * 64 + i];
      bits |= static_cast<uint64_t>(any != 0) << i;
    }
    occupied[word] = bits;
#endif
  }
}

// The window one column on: previous + entering - leaving, bin by bin.
inline void SlideWindow(const int32_t* __restrict previous, const int32_t* __restrict entering,
                        const int32_t* __restrict leaving, int32_t* __restrict window) {
  for (int i = 0; i < kBins; ++i) window[i] = previous[i] + entering[i] - leaving[i];
}

// 1 KB copied in 16-byte steps (a library copy of this size starts slowly).
inline void CopyBins(const int32_t* from, int32_t* to) {
#if defined(__SSE2__)
  for (int i = 0; i < kBins; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    // Keeps the compiler from turning the loop back into a library copy.
    __asm__("" : : "x"(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
  }
#else
  std::copy(from, from + kBins, to);
#endif
}

// Terms p ln p of one clipped window width, p = count / (rows x columns),
// valid for one number of window rows. Entries not computed hold NaN, so a
// window sum that meets one is NaN; entry 0 is 0.
struct StClippedTerms {
  double* values;
  // The counts whose entries were computed for `rows`.
  int32_t* filled;
  int32_t filledCount;
  int32_t rows;

  // Makes the block serve windows of `rows` rows.
  void Use(int32_t windowRows) {
    if (rows == windowRows) return;
    for (int32_t i = 0; i < filledCount; ++i) values[filled[i]] = std::numeric_limits<double>::quiet_NaN();
    filledCount = 0;
    rows = windowRows;
  }

  // The window's sum of terms in bin order, computing the entries still
  // missing on the way.
  double FillAndSum(const int32_t* bins, const uint64_t* occupied, double count) {
    double* const table = values;
    double sum = 0.0;
    for (int word = 0; word < kBins / 64; ++word) {
      for (uint64_t bits = occupied[word]; bits != 0; bits &= bits - 1) {
        const int32_t c = bins[word * 64 + __builtin_ctzll(bits)];
        double term = table[c];
        if (std::isnan(term)) {
          term = table[c] = ClippedTerm(c, count);
          filled[filledCount++] = c;
        }
        sum += term;
      }
    }
    return sum;
  }
};

// Term of a count looked up in a table whose entry 0 is 0.
struct StTable {
  const double* table;
  double operator()(int32_t c) const { return table[c]; }
};

// Term of a count from a logarithm (windows too large for a cache).
struct StLogarithm {
  double count;
  double operator()(int32_t c) const { return ClippedTerm(c, count); }
};

// Sums of term(count) over the 256 bins in bin order for `chains` pixels,
// as the detection features were computed. Empty bins would add +0.0, which
// leaves a sum of negative terms as it is: only the bins occupied in some
// window are visited, lowest first (+0.0 for the windows where they are
// empty).
template <class Term>
inline void SumTerms(const int32_t (*bins)[kBins], const uint64_t* occupied, const Term* sources, int chains,
                     double* sums) {
  if (chains == kChains) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int word = 0; word < kBins / 64; ++word) {
      for (uint64_t bits = occupied[word]; bits != 0; bits &= bits - 1) {
        const int b = word * 64 + __builtin_ctzll(bits);
        s0 += sources[0](bins[0][b]);
        s1 += sources[1](bins[1][b]);
        s2 += sources[2](bins[2][b]);
        s3 += sources[3](bins[3][b]);
      }
    }
    sums[0] = s0;
    sums[1] = s1;
    sums[2] = s2;
    sums[3] = s3;
    return;
  }
  for (int j = 0; j < chains; ++j) sums[j] = 0.0;
  for (int word = 0; word < kBins / 64; ++word) {
    for (uint64_t bits = occupied[word]; bits != 0; bits &= bits - 1) {
      const int b = word * 64 + __builtin_ctzll(bits);
      for (int j = 0; j < chains; ++j) sums[j] += sources[j](bins[j][b]);
    }
  }
}

}  // namespace

ClIpEntropyLocal::ClIpEntropyLocal() : m_nInFilterSize(15), m_nHalfSize(0) {
  AddDataType(ClImage::eUInt8);
}

ClIpEntropyLocal::~ClIpEntropyLocal() = default;

void ClIpEntropyLocal::ResetParameters() {}

void ClIpEntropyLocal::DeclareParameters(ClParameterContainer* container) {
  ClIp1to1Base::DeclareParameters(container);
  auto* size = container->CreateParameter<TpParameterNumeric<int32_t>>("nInFilterSize");
  size->Bind(&m_nInFilterSize);
  size->SetFlags(ClParameter::eFlagInput);
}

ClProcessorBase* ClIpEntropyLocal::CreateInstance() {
  ClIpEntropyLocal* instance = new (std::nothrow) ClIpEntropyLocal();
  if (instance == nullptr) throw ClExBadAlloc();
  return instance;
}

const char* ClIpEntropyLocal::GetName() {
  return "ClIpEntropyLocal";
}

int ClIpEntropyLocal::Process() {
  if (m_pInImage == nullptr)
    throw ClException("No input image assigned", ZRC_ERROR_BAD_POINTER, false, kSourceFile, kLineNoInput);
  if (m_pOutImage == nullptr)
    throw ClException("No output image assigned", ZRC_ERROR_BAD_POINTER, false, kSourceFile, kLineNoOutput);
  const int s = m_nInFilterSize;
  // The remainder keeps the sign of s: even, zero and negative sizes fail.
  if (s % 2 != 1)
    throw ClException("Filter size needs to be odd.", ZRC_ERROR_INVALID_PARAMETER, false, kSourceFile, kLineNotOdd);
  if (s > m_pInImage->Height()) {
    throw ClException("Filter size is larger than input image's height.", ZRC_ERROR_INVALID_PARAMETER, false,
                      kSourceFile, kLineTooHigh);
  }
  if (s > m_pInImage->Width()) {
    throw ClException("Filter size is larger than input image's width.", ZRC_ERROR_INVALID_PARAMETER, false,
                      kSourceFile, kLineTooWide);
  }

  const int n = s * s;
  const double full = n;
  m_EntropyTerms.Resize(n + 1);
  m_EntropyTerms.m_pData[0] = 0.0;
  const double ln2 = std::log(2.0);
  for (int k = 1; k <= n; ++k) {
    const double p = k / full;
    m_EntropyTerms.m_pData[k] = p * std::log(p) / ln2;
  }
  m_nHalfSize = (s - 1) / 2;

  // An output that is the input is written through a temporary: the window
  // reads rows that lie behind the row being written.
  if (m_pOutImage == m_pInImage) {
    ClImage temporary;
    Compute(*m_pInImage, temporary);
    m_pOutImage->Swap(temporary);
  } else {
    Compute(*m_pInImage, *m_pOutImage);
  }
  return 0;
}

void ClIpEntropyLocal::Compute(const ClImage& in, ClImage& out) {
  const int width = in.Width();
  const int height = in.Height();
  const int s = m_nInFilterSize;
  const int h = m_nHalfSize;
  const int n = s * s;
  const double ln2 = std::log(2.0);
  const double* terms = m_EntropyTerms.m_pData;

  out.Create(ClImage::eUInt8, width, height, 1, 0, 0);
  // A window of one pixel has no rows above its centre: refused as an empty
  // range by the histogram.
  if (h == 0) m_Histogram.Create(in, 0, 0, 1, 0);

  // Terms p ln p of clipped windows, one block of n + 1 counts per window
  // width h + 1 .. s, made only on demand.
  const int64_t cacheSize = static_cast<int64_t>(s - h) * (n + 1);
  const bool cached = cacheSize <= kMaxCachedTerms;
  TpArrayStatic<double> clippedTerms;
  TpArrayStatic<int32_t> clippedCounts;
  std::vector<StClippedTerms> blocks;
  if (cached) {
    clippedTerms.Resize(static_cast<int>(cacheSize));
    clippedCounts.Resize(static_cast<int>(cacheSize));
    std::fill(clippedTerms.m_pData, clippedTerms.m_pData + cacheSize, std::numeric_limits<double>::quiet_NaN());
    blocks.resize(static_cast<size_t>(s - h));
    for (int b = 0; b < s - h; ++b) {
      const int64_t first = static_cast<int64_t>(b) * (n + 1);
      clippedTerms.m_pData[first] = 0.0;
      blocks[b] = StClippedTerms{clippedTerms.m_pData + first, clippedCounts.m_pData + first, 0, 0};
    }
  }

  // Small windows move along a row by their entering and leaving samples.
  // Larger ones by adding and subtracting the counts of whole columns over
  // the window's rows, which are updated by one sample in and one out per row.
  const bool bySamples = s <= kLargestSampleWindow;
  std::unique_ptr<int32_t[]> columnCounts;
  if (!bySamples) {
    columnCounts.reset(new (std::nothrow) int32_t[static_cast<size_t>(width) * kBins]());
    if (!columnCounts) throw ClExBadAlloc();
  }
  auto columnOf = [&](int x) { return columnCounts.get() + static_cast<std::ptrdiff_t>(x) * kBins; };
  const std::ptrdiff_t inStride = in.LineBytes();
  const std::ptrdiff_t outStride = out.LineBytes();
  for (int r = 0; r < h && r < height && !bySamples; ++r) {
    const unsigned char* row = in.Data() + r * inStride;
    for (int x = 0; x < width; ++x) ++columnOf(x)[row[x]];
  }
  int32_t* bins = m_Histogram.m_nBins;
  // The window of each pixel of a group.
  alignas(16) int32_t windows[kChains][kBins];
  for (int y = 0; y < height; ++y) {
    const int rows = std::min(height - 1, y + h) - std::max(0, y - h) + 1;
    const unsigned char* column = in.Data() + std::max(0, y - h) * inStride;
    auto enter = [&](int x, int32_t* counts) {
      const unsigned char* p = column + x;
      for (int r = 0; r < rows; ++r, p += inStride) ++counts[*p];
    };
    auto leave = [&](int x, int32_t* counts) {
      const unsigned char* p = column + x;
      for (int r = 0; r < rows; ++r, p += inStride) --counts[*p];
    };
    m_Histogram.Clear();
    if (bySamples) {
      for (int x = 0; x < h && x < width; ++x) enter(x, bins);
    } else {
      const unsigned char* leaving = y > h ? in.Data() + (y - h - 1) * inStride : nullptr;
      const unsigned char* entering = y + h < height ? in.Data() + (y + h) * inStride : nullptr;
      for (int x = 0; x < width; ++x) {
        int32_t* counts = columnOf(x);
        if (leaving != nullptr) --counts[leaving[x]];
        if (entering != nullptr) ++counts[entering[x]];
      }
      for (int x = 0; x < h && x < width; ++x) {
        const int32_t* counts = columnOf(x);
        for (int i = 0; i < kBins; ++i) bins[i] += counts[i];
      }
    }
    const int32_t* previous = bins;

    unsigned char* result = out.Data() + y * outStride;
    for (int x0 = 0; x0 < width; x0 += kChains) {
      const int chains = std::min(kChains, width - x0);
      // Per pixel: the table of full windows, its clipped window size's cache
      // or, for windows too large for a cache, a logarithm per bin.
      StTable tables[kChains];
      StLogarithm logarithms[kChains];
      bool clipped[kChains];
      StClippedTerms* clippedBlock[kChains];
      bool anyUncached = false;
      for (int j = 0; j < chains; ++j) {
        const int x = x0 + j;
        if (bySamples) {
          // The copy comes first: its loads find the previous window's
          // counts stored long enough ago.
          CopyBins(previous, windows[j]);
          if (x + h < width) enter(x + h, windows[j]);
          if (x > h) leave(x - h - 1, windows[j]);
          previous = windows[j];
        } else {
          SlideWindow(previous, x + h < width ? columnOf(x + h) : kNoCounts, x > h ? columnOf(x - h - 1) : kNoCounts,
                      windows[j]);
          previous = windows[j];
        }
        const int cols = std::min(width - 1, x + h) - std::max(0, x - h) + 1;
        const double count = static_cast<double>(rows) * cols;
        clipped[j] = count != n;
        tables[j].table = terms;
        logarithms[j].count = count;
        if (clipped[j] && cached) {
          StClippedTerms& block = blocks[cols - h - 1];
          block.Use(rows);
          tables[j].table = block.values;
          clippedBlock[j] = &block;
        }
        anyUncached |= clipped[j] && !cached;
      }
      uint64_t occupied[kBins / 64];
      OccupiedBins(windows, chains, occupied);
      double sums[kChains];
      if (!anyUncached) {
        SumTerms(windows, occupied, tables, chains, sums);
        // A clipped window that met a term not yet computed is summed again.
        for (int j = 0; j < chains; ++j) {
          if (!clipped[j] || !std::isnan(sums[j])) continue;
          sums[j] = clippedBlock[j]->FillAndSum(windows[j], occupied, logarithms[j].count);
        }
      } else {
        for (int j = 0; j < chains; ++j) {
          double one;
          if (clipped[j]) {
            SumTerms(&windows[j], occupied, &logarithms[j], 1, &one);
          } else {
            SumTerms(&windows[j], occupied, &tables[j], 1, &one);
          }
          sums[j] = one;
        }
      }
      for (int j = 0; j < chains; ++j) {
        const double e = clipped[j] ? -sums[j] / ln2 : -sums[j];
        result[x0 + j] = Vlm::FromDouble<unsigned char>(e * 0.125 * 255);
      }
    }
  }
}
