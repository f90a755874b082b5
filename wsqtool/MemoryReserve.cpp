#include "wsqtool/MemoryReserve.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace MemoryReserve {
namespace {

std::atomic<void*> g_pReserve{nullptr};
std::atomic<bool> g_bInstalled{false};
std::atomic<bool> g_bSpent{false};
const char* g_sLine = "";
int g_nExitCode = EXIT_FAILURE;

// Ends the program without running exit handlers or destructors, which may
// allocate themselves.
[[noreturn]] void OutOfMemory() noexcept {
  const char* p = g_sLine;
  size_t nLeft = std::strlen(p);
  while (nLeft > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, nLeft);
    if (n <= 0) break;
    p += n;
    nLeft -= static_cast<size_t>(n);
  }
  ::_exit(g_nExitCode);
}

void NewHandler() {
  if (!AfterFailure()) throw std::bad_alloc();
}

}  // namespace

bool Install(const char* sLine, int nExitCode) {
  if (g_bInstalled) return true;
  void* pReserve = std::malloc(kReserveBytes);
  if (pReserve == nullptr) return false;
  g_sLine = sLine;
  g_nExitCode = nExitCode;
  g_pReserve = pReserve;
  g_bInstalled = true;
  std::set_new_handler(NewHandler);
  return true;
}

bool Spent() {
  return g_bSpent;
}

bool AfterFailure() noexcept {
  if (!g_bInstalled) return false;
  void* pReserve = g_pReserve.exchange(nullptr);
  if (pReserve == nullptr) OutOfMemory();
  g_bSpent = true;
  std::free(pReserve);
  return true;
}

}  // namespace MemoryReserve
