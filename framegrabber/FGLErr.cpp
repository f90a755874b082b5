#include "framegrabber/FGLErr.h"

#include <cstring>
#include <new>

namespace Vlm {
namespace pv {

void ClFGLErr::Set(int32_t code, const char* text) {
  std::string stored;
  try {
    if (text != nullptr) stored.assign(text, strnlen(text, kTextSize - 1));
  } catch (const std::bad_alloc&) {
    // The code is kept all the same.
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_nCode = code;
  m_text.swap(stored);
}

int32_t ClFGLErr::Code() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nCode;
}

std::string ClFGLErr::Text() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

bool ClFGLErr::CopyTo(char* buffer, uint32_t* size) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return CopyText(m_text.data(), m_text.size(), buffer, size);
}

bool ClFGLErr::CopyText(const char* text, size_t length, char* buffer, uint32_t* size) {
  const uint32_t n = static_cast<uint32_t>(length);
  if (n == 0) {
    *size = 0;
    return true;
  }
  if (buffer == nullptr || *size < n + 1) {
    *size = n + 1;
    return false;
  }
  std::memset(buffer, 0, *size);
  std::memcpy(buffer, text, n);
  *size = n;
  return true;
}

}  // namespace pv
}  // namespace Vlm
