#include "framegrabber/AsynchronFGChannel.h"

#include "framegrabber/CapturingThread.h"
#include "platform/VelmoraException.h"

namespace Vlm {
namespace pv {

ClAsynchronFGChannel::~ClAsynchronFGChannel() {
  if (m_pThread) {
    try {
      m_pThread->Join();
    } catch (...) {
    }
    m_pThread.reset();
  }
}

void ClAsynchronFGChannel::StartCapture(void* userData, int32_t channel, int32_t mode, FGFrameCallback frame,
                                        FGDataCallback data, FGErrorCallback error, FGMessageCallback message,
                                        void* context) {
  if (m_pThread) StopCapture();
  EnsureOpen();
  ClCaptureCallbacks callbacks;
  callbacks.pUserData = userData;
  callbacks.nChannel = channel;
  callbacks.nMode = mode;
  callbacks.pStarted = StartedCallback();
  callbacks.pFinished = FinishedCallback();
  callbacks.pFrame = frame;
  callbacks.pData = data;
  callbacks.pError = error;
  callbacks.pMessage = message;
  callbacks.pContext = context;
  std::unique_ptr<ClCaptureThreadControl> thread = CreateCaptureThread(callbacks);
  m_pThread = std::move(thread);
  m_pThread->SetState(ClCaptureThreadControl::eRunning);
}

void ClAsynchronFGChannel::StopCapture() {
  if (!m_pThread) return;
  m_pThread->Join();
  m_pThread.reset();
}

void ClAsynchronFGChannel::PauseCapture(bool pause) {
  ChangeCaptureState(pause);
}

void ClAsynchronFGChannel::ChangeCaptureState(bool pause) {
  if (!m_pThread) return;
  // A stop may set the state at any moment (a callback pausing while the host
  // stops): only running and paused are exchanged, so the stop always holds.
  if (pause)
    m_pThread->ChangeState(ClCaptureThreadControl::eRunning, ClCaptureThreadControl::ePaused);
  else
    m_pThread->ChangeState(ClCaptureThreadControl::ePaused, ClCaptureThreadControl::eRunning);
}

std::unique_ptr<ClCaptureThreadControl> ClAsynchronFGChannel::CreateCaptureThread(const ClCaptureCallbacks& callbacks) {
  auto thread = std::make_unique<ClCapturingThread>(*this, callbacks);
  if (!thread->Start()) {
    thread.reset();
    throw CXSystemSpecificException();
  }
  return thread;
}

bool ClAsynchronFGChannel::IsCaptureThreadCalling() const {
  const auto* thread = dynamic_cast<const ClCapturingThread*>(m_pThread.get());
  return thread != nullptr && thread->IsCurrentThread();
}

bool ClAsynchronFGChannel::IsStopRequested() const {
  return m_pThread && m_pThread->GetState() == ClCaptureThreadControl::eStopped;
}

}  // namespace pv
}  // namespace Vlm
