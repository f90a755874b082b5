#include "platform/System.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace Vlm {
namespace sys {
namespace {
std::atomic<int> g_processorOverride{0};
}

void SetThreadName(const char* name) {
  if (name == nullptr) return;
  char cut[16];
  std::strncpy(cut, name, sizeof cut - 1);
  cut[sizeof cut - 1] = '\0';
  (void)pthread_setname_np(pthread_self(), cut);
}

uint32_t GetCurrentThreadId() {
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool SetCurrentThreadPriority(int32_t priority) {
  errno = 0;
  const int base = getpriority(PRIO_PROCESS, 0);
  if (base == -1 && errno != 0) return false;
  const id_t self = static_cast<id_t>(GetCurrentThreadId());
  return setpriority(PRIO_PROCESS, self, base - priority) == 0;
}

void Sleep(uint32_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int64_t QueryPerformanceCounter() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t QueryPerformanceFrequency() {
  return 1000000000LL;
}

int GetProcessorCount() {
  const int forced = g_processorOverride.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  // The processors the calling thread may run on (a CPU set or affinity mask
  // may hold fewer than the machine has); the set is sized for every
  // configured processor.
  const long configured = sysconf(_SC_NPROCESSORS_CONF);
  if (configured > 0) {
    const size_t size = CPU_ALLOC_SIZE(configured);
    cpu_set_t* set = CPU_ALLOC(configured);
    if (set != nullptr) {
      const bool known = sched_getaffinity(0, size, set) == 0;
      const int allowed = known ? CPU_COUNT_S(size, set) : 0;
      CPU_FREE(set);
      if (allowed > 0) return allowed;
    }
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void SetProcessorCountOverride(int n) {
  g_processorOverride.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

}  // namespace sys
}  // namespace Vlm
