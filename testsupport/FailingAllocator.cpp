#include "testsupport/FailingAllocator.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "testsupport/SanitizerBuild.h"

// The replacement pair allocates with malloc and frees with free; the compiler
// cannot tell that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// A sanitizer's runtime owns the C family.
#define VLM_FAILING_C (!VLM_SANITIZER_BUILD)

#if VLM_FAILING_C
// glibc's own allocator under its internal names: what every replaced
// function below passes on to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}
#endif

namespace FailingAllocator {
std::atomic<long> g_failAt{0};
std::atomic<long> g_requests{0};
std::atomic<bool> g_failed{false};
std::atomic<int> g_kinds{kCxx};

bool CanFailC() {
  return VLM_FAILING_C != 0;
}

void Arm(long failAt, int kinds) {
  g_kinds = kinds;
  g_failed = false;
  g_requests = 0;
  g_failAt = failAt;
}

void Disarm() {
  g_failAt = 0;
}

namespace {

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct StTail {
  int bReached;
  long nRequests;
};

}  // namespace

StChild RunInChild(long failAt, int kinds, unsigned seconds, void (*body)(void* record, void* context), void* context,
                   void* record, std::size_t size) {
  StChild result;
  int channel[2];
  if (pipe(channel) != 0) {
    result.sWhat = "no pipe";
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    signal(SIGALRM, SIG_DFL);
    alarm(seconds);
    Arm(failAt, kinds);
    body(record, context);
    Disarm();
    const StTail tail{g_failed ? 1 : 0, g_requests.load()};
    const bool written = WriteAll(channel[1], record, size) && WriteAll(channel[1], &tail, sizeof tail);
    _exit(written ? 0 : 3);
  }
  close(channel[1]);
  if (child < 0) {
    close(channel[0]);
    result.sWhat = "no fork";
    return result;
  }
  StTail tail{};
  const bool got = ReadAll(channel[0], record, size) && ReadAll(channel[0], &tail, sizeof tail);
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    result.sWhat = WTERMSIG(status) == SIGALRM ? std::string("hanging: killed after ") + std::to_string(seconds) + " s"
                                               : std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return result;
  }
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.sWhat = "no report, exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return result;
  }
  result.bReported = true;
  result.bReached = tail.bReached != 0;
  result.nRequests = tail.nRequests;
  return result;
}

}  // namespace FailingAllocator

namespace {
using namespace FailingAllocator;

// True when this allocation of the given kind is the armed one.
inline bool FailsNow(int kind) {
  const long failAt = g_failAt.load(std::memory_order_relaxed);
  if (failAt == 0 || (g_kinds.load(std::memory_order_relaxed) & kind) != kind) return false;
  const long n = ++g_requests;
  if (n != failAt) return false;
  g_failed = true;
  return true;
}

#if VLM_FAILING_C
// operator new counts as a C allocation too: it is one in any program.
void* Raw(size_t size) {
  return __libc_malloc(size == 0 ? 1 : size);
}
#else
void* Raw(size_t size) {
  return std::malloc(size == 0 ? 1 : size);
}
#endif

// As the standard operator new: a failed attempt (the armed one included)
// calls the new-handler, when there is one, and tries again. Null once there
// is none; the handler itself may throw std::bad_alloc.
void* AllocateOrHandlerless(size_t size) {
  for (;;) {
    if (!FailsNow(kCxx)) {
      if (void* p = Raw(size)) return p;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    handler();
  }
}

void* Allocate(size_t size) {
  if (void* p = AllocateOrHandlerless(size)) return p;
  throw std::bad_alloc();
}

// The non-throwing forms: a handler's exception becomes null.
void* AllocateOrNull(size_t size) noexcept {
  try {
    return AllocateOrHandlerless(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

// Every plain form replaced: a sanitizer's runtime would serve the others itself.
void* operator new(size_t size) {
  return Allocate(size);
}

void* operator new[](size_t size) {
  return Allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}

void operator delete(void* p) noexcept {
  std::free(p);
}

void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

#if VLM_FAILING_C
// The C family. free is glibc's own: every block comes from its allocator.
extern "C" {

void* malloc(size_t size) noexcept {
  if (FailsNow(kC)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  if (FailsNow(kC)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) noexcept {
  if (FailsNow(kC)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
  if (FailsNow(kC)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (FailsNow(kC)) return ENOMEM;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) noexcept {
  if (FailsNow(kC)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept {
  if (FailsNow(kC)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_pvalloc(size);
}

}  // extern "C"
#endif
