#include "framegrabber/WorkerThread.h"

#include "platform/LastError.h"
#include "platform/System.h"

namespace Vlm {

CXWorkerThread::~CXWorkerThread() {
  Detach();
}

void* CXWorkerThread::ThreadMain(void* self) {
  auto* thread = static_cast<CXWorkerThread*>(self);
  thread->m_self.store(pthread_self());
  // pthreads cannot start a thread suspended: the priority is taken here,
  // before Run.
  const int32_t priority = thread->GetPriority();
  if (priority != kPriorityUnchanged) sys::SetCurrentThreadPriority(priority);
  int32_t code = -1;
  try {
    code = thread->Run();
  } catch (...) {
  }
  thread->m_nExitCode = code;
  thread->m_self.store(pthread_t{});
  return nullptr;
}

bool CXWorkerThread::Start() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  int error = pthread_attr_setstacksize(&attributes, GetStackSize());
  if (error == 0) error = pthread_create(&m_thread, &attributes, &ThreadMain, this);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    sys::SetLastError(static_cast<uint32_t>(error));
    return false;
  }
  m_bHasThread = true;
  return true;
}

int32_t CXWorkerThread::Join() {
  if (!m_bHasThread) return -1;
  const int error = pthread_join(m_thread, nullptr);
  m_bHasThread = false;
  return error == 0 ? m_nExitCode : -1;
}

bool CXWorkerThread::Detach() {
  if (!m_bHasThread) return false;
  pthread_detach(m_thread);
  m_bHasThread = false;
  return true;
}

bool CXWorkerThread::IsCurrentThread() const {
  const pthread_t running = m_self.load();
  return running != pthread_t{} && pthread_equal(running, pthread_self()) != 0;
}

void CXWorkerThread::StoreThreadId() {
  m_nThreadId = sys::GetCurrentThreadId();
}

}  // namespace Vlm
