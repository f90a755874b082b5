#pragma once
// Bitwise AND and XOR of two byte rows into a third, for the two-input
// bitwise operators: the samples' bit patterns, whatever their width.

#include <cstddef>
#include <cstdint>

namespace IpBitwiseRows {

enum class EOperation { eAnd, eXor };

// rows rows of bytes bytes each: out = a op b, byte for byte; every row
// start steps on by its image's stride in bytes. Rows without padding between
// them are walked as one. out may be a or b, but overlap them no other way.
void Combine(EOperation operation, const uint8_t* a, std::ptrdiff_t strideA, const uint8_t* b, std::ptrdiff_t strideB,
             uint8_t* out, std::ptrdiff_t strideOut, std::ptrdiff_t bytes, int rows);

}  // namespace IpBitwiseRows
