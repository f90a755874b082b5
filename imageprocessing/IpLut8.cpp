#include "imageprocessing/IpLut8.h"

#include <cstddef>
#include <cstring>

#include <immintrin.h>

#include "imageprocessing/SampleTypes.h"

namespace IpLut8 {

namespace {

// 32 unsigned 8-bit samples: two SSE2 steps on baseline x86-64, one AVX2
// step in the AVX2 clones.
typedef uint8_t VU8 __attribute__((vector_size(32)));

enum class EShape { eAdd, eSubtractFrom, eTable };

// x + c or c - x (modulo 256) for every x, with c = table[0]. The
// differences are gathered with OR so that the loop vectorises.
EShape ShapeOf(const uint8_t table[256]) {
  const uint8_t c = table[0];
  uint8_t offAdd = 0;
  uint8_t offSubtractFrom = 0;
  for (int v = 0; v < 256; ++v) {
    offAdd |= static_cast<uint8_t>(table[v] ^ static_cast<uint8_t>(c + v));
    offSubtractFrom |= static_cast<uint8_t>(table[v] ^ static_cast<uint8_t>(c - v));
  }
  return offAdd == 0 ? EShape::eAdd : offSubtractFrom == 0 ? EShape::eSubtractFrom : EShape::eTable;
}

// One row of n samples: out = x + c (subtract false) or c - x (true).
IP_KERNEL_CLONES void FormulaRow(const uint8_t* in, uint8_t* out, std::ptrdiff_t n, uint8_t c, bool subtract) {
  const VU8 cs = c - VU8{};
  std::ptrdiff_t i = 0;
  // Single samples up to a 32-byte boundary of the output: no store then
  // straddles two cache lines.
  const std::ptrdiff_t head = static_cast<std::ptrdiff_t>((0u - reinterpret_cast<uintptr_t>(out)) % sizeof(VU8));
  for (; i < head && i < n; ++i) out[i] = static_cast<uint8_t>(subtract ? c - in[i] : in[i] + c);
  for (; i + static_cast<std::ptrdiff_t>(sizeof(VU8)) <= n; i += sizeof(VU8)) {
    VU8 x;
    std::memcpy(&x, in + i, sizeof x);
    const VU8 y = subtract ? cs - x : x + cs;
    std::memcpy(out + i, &y, sizeof y);
  }
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(subtract ? c - in[i] : in[i] + c);
}

// n samples through the table, 64 a step with byte permutes of its four
// 64-entry quarters (bit 7 of a sample picks the upper half); returns how
// many it did.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::ptrdiff_t TableSpanVbmi(const uint8_t table[256],
                                                                                    const uint8_t* in, uint8_t* out,
                                                                                    std::ptrdiff_t n) {
  const __m512i q0 = _mm512_loadu_si512(table);
  const __m512i q1 = _mm512_loadu_si512(table + 64);
  const __m512i q2 = _mm512_loadu_si512(table + 128);
  const __m512i q3 = _mm512_loadu_si512(table + 192);
  std::ptrdiff_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i x = _mm512_loadu_si512(in + i);
    const __m512i lower = _mm512_permutex2var_epi8(q0, x, q1);
    const __m512i upper = _mm512_permutex2var_epi8(q2, x, q3);
    _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), lower, upper));
  }
  return i;
}

}  // namespace

void MapRows(const uint8_t table[256], const uint8_t* in, int inStride, uint8_t* out, int outStride, int rowSamples,
             int rows) {
  if (rows <= 0 || rowSamples <= 0) return;
  const EShape shape = ShapeOf(table);
  const bool vbmi = shape == EShape::eTable && IpSamples::HasAvx512Vbmi();
  std::ptrdiff_t samples = rowSamples;
  // Rows without padding between them are one long row.
  if (samples == inStride && samples == outStride) {
    samples *= rows;
    rows = 1;
  }
  for (int r = 0; r < rows; ++r) {
    const uint8_t* src = in + static_cast<std::ptrdiff_t>(r) * inStride;
    uint8_t* dst = out + static_cast<std::ptrdiff_t>(r) * outStride;
    if (shape == EShape::eTable) {
      std::ptrdiff_t i = vbmi ? TableSpanVbmi(table, src, dst, samples) : 0;
      for (; i < samples; ++i) dst[i] = table[src[i]];
    } else {
      FormulaRow(src, dst, samples, table[0], shape == EShape::eSubtractFrom);
    }
  }
}

}  // namespace IpLut8
