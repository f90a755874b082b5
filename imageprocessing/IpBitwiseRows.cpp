#include "imageprocessing/IpBitwiseRows.h"

#include <cstring>

#include "imageprocessing/SampleTypes.h"

namespace IpBitwiseRows {

namespace {

// 32 bytes: two SSE2 steps on baseline x86-64, one AVX2 step in the AVX2
// clone.
typedef uint8_t VU8 __attribute__((vector_size(32)));

template <EOperation kOperation>
inline uint8_t One(uint8_t a, uint8_t b) {
  return kOperation == EOperation::eAnd ? static_cast<uint8_t>(a & b) : static_cast<uint8_t>(a ^ b);
}

template <EOperation kOperation>
inline void Row(const uint8_t* a, const uint8_t* b, uint8_t* o, std::ptrdiff_t n) {
  constexpr std::ptrdiff_t kStep = sizeof(VU8);
  std::ptrdiff_t i = 0;
  // Single bytes up to a 32-byte boundary of the output: no store then
  // straddles two cache lines.
  const std::ptrdiff_t head = static_cast<std::ptrdiff_t>((0u - reinterpret_cast<uintptr_t>(o)) % kStep);
  for (; i < head && i < n; ++i) o[i] = One<kOperation>(a[i], b[i]);
  for (; i + 2 * kStep <= n; i += 2 * kStep) {
    VU8 a0, a1, b0, b1;
    std::memcpy(&a0, a + i, sizeof a0);
    std::memcpy(&a1, a + i + kStep, sizeof a1);
    std::memcpy(&b0, b + i, sizeof b0);
    std::memcpy(&b1, b + i + kStep, sizeof b1);
    const VU8 o0 = kOperation == EOperation::eAnd ? a0 & b0 : a0 ^ b0;
    const VU8 o1 = kOperation == EOperation::eAnd ? a1 & b1 : a1 ^ b1;
    std::memcpy(o + i, &o0, sizeof o0);
    std::memcpy(o + i + kStep, &o1, sizeof o1);
  }
  for (; i + kStep <= n; i += kStep) {
    VU8 va, vb;
    std::memcpy(&va, a + i, sizeof va);
    std::memcpy(&vb, b + i, sizeof vb);
    const VU8 vo = kOperation == EOperation::eAnd ? va & vb : va ^ vb;
    std::memcpy(o + i, &vo, sizeof vo);
  }
  for (; i < n; ++i) o[i] = One<kOperation>(a[i], b[i]);
}

template <EOperation kOperation>
inline void Rows(const uint8_t* a, std::ptrdiff_t strideA, const uint8_t* b, std::ptrdiff_t strideB, uint8_t* out,
                 std::ptrdiff_t strideOut, std::ptrdiff_t bytes, int rows) {
  for (int r = 0; r < rows; ++r) Row<kOperation>(a + r * strideA, b + r * strideB, out + r * strideOut, bytes);
}

IP_KERNEL_CLONES void AndRows(const uint8_t* a, std::ptrdiff_t strideA, const uint8_t* b, std::ptrdiff_t strideB,
                              uint8_t* out, std::ptrdiff_t strideOut, std::ptrdiff_t bytes, int rows) {
  Rows<EOperation::eAnd>(a, strideA, b, strideB, out, strideOut, bytes, rows);
}

IP_KERNEL_CLONES void XorRows(const uint8_t* a, std::ptrdiff_t strideA, const uint8_t* b, std::ptrdiff_t strideB,
                              uint8_t* out, std::ptrdiff_t strideOut, std::ptrdiff_t bytes, int rows) {
  Rows<EOperation::eXor>(a, strideA, b, strideB, out, strideOut, bytes, rows);
}

}  // namespace

void Combine(EOperation operation, const uint8_t* a, std::ptrdiff_t strideA, const uint8_t* b, std::ptrdiff_t strideB,
             uint8_t* out, std::ptrdiff_t strideOut, std::ptrdiff_t bytes, int rows) {
  if (rows <= 0 || bytes <= 0) return;
  if (bytes == strideA && bytes == strideB && bytes == strideOut) {
    bytes *= rows;
    rows = 1;
  }
  if (operation == EOperation::eAnd) {
    AndRows(a, strideA, b, strideB, out, strideOut, bytes, rows);
  } else {
    XorRows(a, strideA, b, strideB, out, strideOut, bytes, rows);
  }
}

}  // namespace IpBitwiseRows
