#pragma once
// An in-house worker thread: Start creates it with the stack size and the
// priority its class asks for, the thread runs Run, and Join waits for it.

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace Vlm {

class CXWorkerThread {
 public:
  static constexpr int32_t kPriorityUnchanged = 2147483647;

  CXWorkerThread() = default;
  // Detaches a thread that was neither joined nor detached.
  virtual ~CXWorkerThread();
  CXWorkerThread(const CXWorkerThread&) = delete;
  CXWorkerThread& operator=(const CXWorkerThread&) = delete;

  // False when the thread could not be created (the last error says why).
  virtual bool Start();
  // Waits without a time limit; the exit code (-1 without a thread).
  virtual int32_t Join();
  // True when there was a thread to let go.
  virtual bool Detach();
  virtual int32_t Run() = 0;
  virtual uint32_t GetStackSize() const { return 0x100000; }
  virtual int32_t Query() const { return 1; }
  virtual int32_t GetPriority() const { return kPriorityUnchanged; }

  // True on the thread this object started.
  bool IsCurrentThread() const;
  uint32_t ThreadId() const { return m_nThreadId.load(); }

 protected:
  void StoreThreadId();

 private:
  static void* ThreadMain(void* self);

  pthread_t m_thread{};
  // Set by the thread itself while it runs: a thread-local variable of a
  // loaded library is allocated on first use, and glibc ends the process
  // when that allocation fails.
  std::atomic<pthread_t> m_self{};
  bool m_bHasThread = false;
  std::atomic<uint32_t> m_nThreadId{0};
  int32_t m_nExitCode = -1;
};

}  // namespace Vlm
