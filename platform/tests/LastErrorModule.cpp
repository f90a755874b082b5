// The last-error layer in a module of its own, loaded with dlopen by the
// last-error tests: its thread-local data is then the module's, not the
// program's.
#include <cstring>
#include <new>
#include <string>

#include "platform/LastError.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT void ModuleSetLastError(uint32_t code) {
  Vlm::sys::SetLastError(code);
}

MODULE_EXPORT void ModuleSetLastErrorText(uint32_t code, const char* text) {
  Vlm::sys::SetLastErrorText(code, text);
}

MODULE_EXPORT uint32_t ModuleGetLastError() {
  return Vlm::sys::GetLastError();
}

// Copies the message into out, cut to size; false when it could not be made.
MODULE_EXPORT bool ModuleFormatSystemMessage(uint32_t code, char* out, size_t size) {
  try {
    const std::string text = Vlm::sys::FormatSystemMessage(code);
    const size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
