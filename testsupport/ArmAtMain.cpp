// Runs a whole program with the failing allocator armed from main on: linked
// into the program, or preloaded (LD_PRELOAD) together with
// FailingAllocator.cpp. It takes the place of __libc_start_main and wraps
// main. Read from the environment:
//   VLM_FAIL_AT      the allocation that fails, counted from 1 (unset or 0:
//                    none fails; allocations are still counted)
//   VLM_FAIL_KINDS   "c": the whole C family; anything else: operator new only
//   VLM_FAIL_REPORT  a file that receives "<reached> <count>\n" at exit, where
//                    reached is 1 when the armed allocation was reached and
//                    count the allocations counted from main on
// The report is written by the exit handler registered first from main on, so
// it runs after every handler the program registers itself; the allocator is
// disarmed there. A program that ends by a signal or _exit writes none.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testsupport/FailingAllocator.h"

using TMain = int (*)(int, char**, char**);
using TStartMain = int (*)(TMain, int, char**, void (*)(), void (*)(), void (*)(), void*);

namespace {

TMain g_main = nullptr;
const char* g_report = nullptr;

void WriteReport() {
  FailingAllocator::Disarm();
  if (g_report == nullptr || *g_report == '\0') return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%d %ld\n", FailingAllocator::g_failed ? 1 : 0,
                                   FailingAllocator::g_requests.load());
  const int file = ::open(g_report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return;
  const bool written = length > 0 && ::write(file, line, static_cast<size_t>(length)) == length;
  ::close(file);
  if (!written) ::unlink(g_report);
}

int ArmedMain(int argc, char** argv, char** envp) {
  const char* at = std::getenv("VLM_FAIL_AT");
  const char* kinds = std::getenv("VLM_FAIL_KINDS");
  g_report = std::getenv("VLM_FAIL_REPORT");
  const long failAt = at != nullptr ? std::strtol(at, nullptr, 10) : 0;
  const bool c = kinds != nullptr && std::strcmp(kinds, "c") == 0 && FailingAllocator::CanFailC();
  if (std::atexit(WriteReport) != 0) return 125;
  FailingAllocator::Arm(failAt > 0 ? failAt : LONG_MAX, c ? FailingAllocator::kC : FailingAllocator::kCxx);
  return g_main(argc, argv, envp);
}

}  // namespace

// Exported also where symbols are hidden by default.
extern "C" __attribute__((visibility("default"))) int __libc_start_main(TMain main, int argc, char** argv,
                                                                        void (*init)(), void (*fini)(),
                                                                        void (*rtldFini)(), void* stackEnd) {
  const auto next = reinterpret_cast<TStartMain>(dlsym(RTLD_NEXT, "__libc_start_main"));
  if (next == nullptr) _exit(126);
  g_main = main;
  return next(ArmedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
