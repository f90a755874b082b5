#include "platform/LastError.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace Vlm {
namespace sys {
namespace {
// Initial-exec: in a library loaded with dlopen, other thread-locals are
// allocated on a thread's first access, and glibc ends the process when that
// fails. These few bytes come from the static surplus instead.
__attribute__((tls_model("initial-exec"))) thread_local uint32_t t_code = 0;
__attribute__((tls_model("initial-exec"))) thread_local bool t_hasText = false;

// The text lives in a per-thread buffer under a thread key, allocated on the
// thread's first text and freed at its exit. Longer texts are cut.
constexpr size_t kTextSize = 1024;

pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;
pthread_key_t g_key;
std::atomic<bool> g_keyValid{false};

void FreeText(void* text) {
  std::free(text);
}

void CreateKey() {
  if (pthread_key_create(&g_key, FreeText) == 0) g_keyValid.store(true, std::memory_order_release);
}

// The key goes with the library: a key destructor left behind would run code
// of an unloaded library at a thread's exit. Buffers of threads still running
// at the unload stay allocated; the unloading thread's is freed here.
struct KeyRelease {
  ~KeyRelease() {
    if (!g_keyValid.exchange(false, std::memory_order_acq_rel)) return;
    std::free(pthread_getspecific(g_key));
    pthread_setspecific(g_key, nullptr);
    pthread_key_delete(g_key);
  }
} g_keyRelease;

bool KeyReady() {
  pthread_once(&g_keyOnce, CreateKey);
  return g_keyValid.load(std::memory_order_acquire);
}

// The calling thread's buffer, nullptr while it has none.
char* ThreadText() {
  return KeyReady() ? static_cast<char*>(pthread_getspecific(g_key)) : nullptr;
}
}  // namespace

uint32_t GetLastError() {
  return t_code;
}

void SetLastError(uint32_t code) {
  t_code = code;
  t_hasText = false;
}

void SetLastErrorText(uint32_t code, const char* text) {
  t_code = code;
  t_hasText = false;
  if (!KeyReady()) return;
  char* buffer = static_cast<char*>(pthread_getspecific(g_key));
  if (buffer == nullptr) {
    // Without memory the text is dropped: the code keeps the system's text.
    buffer = static_cast<char*>(std::malloc(kTextSize));
    if (buffer == nullptr) return;
    if (pthread_setspecific(g_key, buffer) != 0) {
      std::free(buffer);
      return;
    }
  }
  const size_t n = text != nullptr ? strnlen(text, kTextSize - 1) : 0;
  std::memcpy(buffer, text != nullptr ? text : "", n);
  buffer[n] = '\0';
  t_hasText = true;
}

std::string FormatSystemMessage(uint32_t code) {
  if (t_hasText && code == t_code) {
    if (const char* text = ThreadText()) return std::string(text);
  }
  if (code == 0) return std::string();
  char buf[256];
  buf[0] = '\0';
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(static_cast<int>(code), buf, sizeof buf);
  return text ? std::string(text) : std::string();
}

}  // namespace sys
}  // namespace Vlm
