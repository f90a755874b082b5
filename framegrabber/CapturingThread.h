#pragma once
// The capture thread of a channel: prepares the channel, runs the capture
// loop of its mode and hands frames and data to the host's callbacks until
// its state word says stop. Host threads write the state; the thread polls it.

#include <atomic>
#include <cstdint>
#include <exception>

#include "framegrabber/CaptureThreadControl.h"
#include "framegrabber/FGTypes.h"
#include "framegrabber/NBWorkerThread.h"

namespace Vlm {
namespace pv {

class ClFGChannel;

class ClCapturingThread : public CXNBWorkerThread, public ClCaptureThreadControl {
 public:
  // Linux keeps 15 characters of a thread name: "PV3Capturing Th".
  static constexpr const char* kThreadName = "PV3Capturing Thread";

  // Paused, no thread yet.
  ClCapturingThread(ClFGChannel& channel, const ClCaptureCallbacks& callbacks);
  ~ClCapturingThread() override = default;

  int32_t GetState() const override { return m_nState.load(); }
  void SetState(int32_t state) override { m_nState.store(state); }
  bool ChangeState(int32_t from, int32_t to) override { return m_nState.compare_exchange_strong(from, to); }
  // From the capture thread itself: ClPVException code 65. Otherwise stops
  // and waits.
  int32_t Join() override;
  int32_t Run() override;
  int32_t GetPriority() const override { return -1; }

 private:
  int32_t ReportError(const std::exception& e, bool otherFamilyHasCode);
  void ReportNotInitialized();
  void SendStartedOnce();
  void DeliverFrame(const uint8_t* block);
  void DeliverData(const uint8_t* block);
  // While paused: marks *resumed (if given), sleeps, and answers true.
  bool PausedPass(bool* resumed);
  void Capture(int32_t extra);
  void CaptureLive(int32_t extra);
  void CaptureNewFrames(int32_t extra);
  void CaptureRolled(int32_t extra);
  void CapturePreview(int32_t extra);
  void CaptureAutoDetect(int32_t extra);

  ClFGChannel& m_channel;
  ClCaptureCallbacks m_record;
  std::atomic<int32_t> m_nState{ePaused};
};

}  // namespace pv
}  // namespace Vlm
