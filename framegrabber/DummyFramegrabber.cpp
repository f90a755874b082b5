#include "framegrabber/DummyFramegrabber.h"

#include <cstring>

#include "framegrabber/FGCodes.h"
#include "framegrabber/FGLErr.h"

namespace Vlm {
namespace pv {

ClDummyFramegrabber::ClDummyFramegrabber(int32_t code, const char* text) : m_nCode(code), m_text{} {
  if (text != nullptr) std::strncpy(m_text, text, kTextSize - 1);
}

int32_t ClDummyFramegrabber::Result() const {
  return m_nCode == 0 ? 0 : (m_nCode | kFGCodeFlag);
}

int32_t ClDummyFramegrabber::GetLastErrorText(char* buffer, uint32_t* size) {
  if (size == nullptr) return kFGCodeFlag | kFGInvalidParameter;
  return ClFGLErr::CopyText(m_text, std::strlen(m_text), buffer, size) ? 0 : (kFGCodeFlag | kFGBufferTooSmall);
}

}  // namespace pv
}  // namespace Vlm
