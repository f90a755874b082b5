#pragma once
// The last-error record of a frame grabber: a code and a text of at most 511
// characters. Host threads and capture callbacks may fail at the same time,
// so the record is read and written under a small lock.

#include <cstdint>
#include <mutex>
#include <string>

namespace Vlm {
namespace pv {

class ClFGLErr {
 public:
  static constexpr size_t kTextSize = 512;

  // A null text stores an empty text; longer texts are cut to 511 characters.
  void Set(int32_t code, const char* text);
  int32_t Code() const;
  std::string Text() const;
  // CopyText of the stored text, without copying it first.
  bool CopyTo(char* buffer, uint32_t* size) const;

  // The size protocol of error texts: an empty text gives *size 0; a buffer
  // of at least the text and its NUL is zero-filled, receives the text and
  // *size becomes the text length; otherwise *size becomes the size needed
  // (text and NUL) and false is returned.
  static bool CopyText(const char* text, size_t length, char* buffer, uint32_t* size);

 private:
  mutable std::mutex m_mutex;
  int32_t m_nCode = 0;
  std::string m_text;
};

}  // namespace pv
}  // namespace Vlm
