#pragma once
// A channel that captures on a worker thread of its own.

#include <memory>

#include "framegrabber/CaptureThreadControl.h"
#include "framegrabber/FGChannel.h"

namespace Vlm {
namespace pv {

class ClAsynchronFGChannel : public ClFGChannel {
 public:
  ClAsynchronFGChannel() = default;
  // Stops a running capture (failures ignored) and releases the thread.
  ~ClAsynchronFGChannel() override;

  // Stops a running capture, opens the scanner, then starts a capture thread
  // (CreateCaptureThread) in the running state.
  void StartCapture(void* userData, int32_t channel, int32_t mode, FGFrameCallback frame, FGDataCallback data,
                    FGErrorCallback error, FGMessageCallback message, void* context) override;
  // Joins and releases the capture thread, if any.
  void StopCapture() override;
  // Pause turns a running capture paused, resume a paused one running; a
  // stopped capture stays stopped.
  void PauseCapture(bool pause) override;
  void SetPreviewMode(bool) override {}
  // True when called from this channel's own capture thread (a callback).
  bool IsCaptureThreadCalling() const;

 protected:
  // A started capture thread for the channel, in the paused state; a thread
  // that cannot be created raises CXSystemSpecificException.
  virtual std::unique_ptr<ClCaptureThreadControl> CreateCaptureThread(const ClCaptureCallbacks& callbacks);

  ClCaptureThreadControl* CaptureThread() const { return m_pThread.get(); }
  // The state change of PauseCapture, if there is a capture thread.
  void ChangeCaptureState(bool pause);
  // True on the capture thread once a stop has been asked for.
  bool IsStopRequested() const;
  void SetCaptureThread(std::unique_ptr<ClCaptureThreadControl> thread) { m_pThread = std::move(thread); }

 private:
  std::unique_ptr<ClCaptureThreadControl> m_pThread;
};

}  // namespace pv
}  // namespace Vlm
