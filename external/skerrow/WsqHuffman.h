// Huffman tables (canonical codes, at most 16 bits) and the bit streams of
// the entropy-coded blocks, with 0xFF byte stuffing.
#ifndef SKERROW_WSQHUFFMAN_H
#define SKERROW_WSQHUFFMAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "external/skerrow/WsqFormat.h"

namespace skerrow {

// Table as stored in a file: counts[L] codes of length L (1..16), then
// the symbols in code order.
struct HuffmanTable {
  uint8_t counts[kMaxCodeLength + 1] = {};
  std::vector<uint8_t> symbols;
};

// Optimal code lengths for the given symbol frequencies, limited to 16 bits
// and leaving the all-ones code unused. Symbols with frequency 0 get no code;
// at least one symbol must have a non-zero frequency.
HuffmanTable BuildHuffmanTable(const uint32_t freq[256]);

struct HuffmanCodes {
  uint16_t code[256] = {};
  uint8_t length[256] = {};  // 0: symbol has no code
};

// Fails (returns false) when the counts over-fill the code space.
bool AssignCodes(const HuffmanTable& table, HuffmanCodes& out);

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t bits, int count);  // count <= 24
  // Pads the last byte with one bits.
  void Finish();

 private:
  void Emit(uint8_t byte) {
    out_.push_back(byte);
    if (byte == 0xFF) out_.push_back(0x00);
  }
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

class HuffmanDecoder {
 public:
  bool Init(const HuffmanTable& table);  // false: malformed table
  bool defined() const { return defined_; }

 private:
  friend class BitReader;
  static constexpr int kFastBits = 10;
  bool defined_ = false;
  int32_t maxCode_[kMaxCodeLength + 2] = {};  // -1: no code of that length
  int32_t firstCode_[kMaxCodeLength + 1] = {};
  int32_t firstIndex_[kMaxCodeLength + 1] = {};
  std::vector<uint8_t> symbols_;
  // (length << 8) | symbol for codes of at most kFastBits, 0 otherwise.
  std::vector<uint16_t> fast_;
};

// Reads the entropy-coded data of one block, starting at data[pos].
// Stops in front of any marker; restart markers met between codes are
// skipped.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}
  // Returns the symbol, or -1 when the data ends (marker or end of input).
  int Decode(const HuffmanDecoder& table);
  // Returns the value, or -1 when the data ends.
  int32_t Bits(int count);
  // Drops the buffered bits and returns the offset of the first byte not
  // taken into the buffer.
  size_t Release();

 private:
  void Fill();
  bool SkipRestart();
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  uint64_t acc_ = 0;  // bits left-aligned
  int bits_ = 0;
  bool stopped_ = false;  // a marker or the end of input is next
};

bool IsRestartMarker(uint16_t marker);

}  // namespace skerrow

#endif
