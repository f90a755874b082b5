#pragma once
// What every frame grabber shares: the channel table, the version text, the
// last-error record, the result convention and the guards that turn
// exceptions into results. A model frame grabber supplies the channels, the
// information list and the scanner enumeration and selection.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framegrabber/FGChannel.h"
#include "framegrabber/FGLErr.h"
#include "framegrabber/Framegrabber.h"
#include "framegrabber/MultiStringList.h"

namespace Vlm {
namespace pv {

class ClFramegrabberImpl : public ClFramegrabber {
 public:
  explicit ClFramegrabberImpl(void* module);
  ~ClFramegrabberImpl() override = default;
  ClFramegrabberImpl(const ClFramegrabberImpl&) = delete;
  ClFramegrabberImpl& operator=(const ClFramegrabberImpl&) = delete;

  int32_t GetInfoList(char* buffer, uint32_t* size) override;
  int32_t GetVersionString(char* buffer, uint32_t* size) override;
  int32_t FreeBuffer(void* block) override;
  int32_t GetLastErrorText(char* buffer, uint32_t* size) override;
  int32_t SelectCamera(int32_t channel, int32_t cameraId, int32_t colour) override;
  int32_t SnapImage(int32_t channel, void** bitmap) override;
  int32_t StartCapture(void* userData, int32_t channel, int32_t mode, FGFrameCallback frame, FGDataCallback data,
                       FGErrorCallback error, FGMessageCallback message, void* context) override;
  int32_t StopCapture(int32_t channel) override;
  int32_t SelectFilter(intptr_t, int32_t filterId) override;
  int32_t Reserved10(intptr_t) override { return 0; }
  int32_t Reserved11(int32_t channel, const void* record) override;
  int32_t SetFirstChannelProperty(int32_t id, int32_t value) override { return SetProperty(1, id, value); }
  int32_t GetFirstChannelProperty(int32_t id, int32_t* value) override { return GetProperty(1, id, value); }
  int32_t PauseCapture(int32_t channel, bool pause) override;
  int32_t GetCameraIds(int32_t* ids, uint32_t* count) override;
  int32_t GetFilterIds(int32_t* ids, uint32_t* count) override;
  int32_t GetCaptureModes(int32_t* modes, uint32_t* count) override;
  int32_t Reserved18(intptr_t, int32_t* value) override;
  int32_t GetPropertyIds(int32_t* ids, uint32_t* count) override;
  int32_t Reserved20(intptr_t a, int32_t channel, intptr_t b, intptr_t c) override;
  int32_t EepromAccess21(intptr_t, intptr_t) override;
  int32_t EepromAccess22(intptr_t, intptr_t) override;
  int32_t Reserved23(int32_t channel, double a, double b) override;
  int32_t EnumerateScanners(FGScannerEntry* entries, uint32_t* count) override;
  int32_t SelectScanner(int32_t index) override;
  int32_t GetSelectedScanner(int32_t* index) override;
  int32_t Reserved27(intptr_t, intptr_t) override;
  int32_t Reserved28(intptr_t, intptr_t) override;
  int32_t Reserved29(intptr_t, intptr_t, intptr_t) override;
  int32_t SetProperty(int32_t channel, int32_t id, int32_t value) override;
  int32_t GetProperty(int32_t channel, int32_t id, int32_t* value) override;
  int32_t GetPropertyIdList(int32_t* ids, uint32_t* count) override { return GetPropertyIds(ids, count); }
  int32_t SetCaptureNotifications(int32_t channel, FGStartedCallback started, FGFinishedCallback finished) override;
  int32_t GetCondition(int32_t channel, double* condition) override;
  int32_t GetFrameInfo(int32_t channel, int32_t type, void* info) override;

  // Fills the supported property ids; too little room raises code 17.
  virtual void DoGetPropertyIds(int32_t* ids, uint32_t* count);
  virtual ClMultiStringList BuildInfoList() = 0;
  virtual std::shared_ptr<ClFGChannel> CreateChannel() = 0;
  virtual void DoEnumerateScanners(FGScannerEntry* entries, uint32_t* count) = 0;
  virtual void DoSelectScanner(int32_t index) = 0;
  virtual int32_t DoGetSelectedScanner() = 0;

  // Channel k (1-based), created at its first use; code 4 for a bad number.
  std::shared_ptr<ClFGChannel> Channel(int32_t k);
  // Stores code and text in the last-error record; kFGCodeFlag | code.
  int32_t Refuse(int32_t code, const char* text);
  // True when called from a capture thread of one of the channels.
  bool IsCaptureThreadCalling() const;
  void* Module() const { return m_pModule; }
  const std::shared_ptr<ClFGLErr>& LastError() const { return m_pLastError; }

  // "The capture mode: <name>(<number>) is not supported by frame grabber."
  static std::string CaptureModeText(int32_t mode);

 protected:
  // Runs work; an exception becomes the result and the last-error record.
  // A template: wrapping the work in a std::function could itself fail to
  // allocate outside the guard.
  template <typename F>
  int32_t Guarded(F&& work) {
    try {
      work();
      return 0;
    } catch (...) {
      return RefuseCurrentException();
    }
  }
  // Inside a handler: the exception being handled as the result.
  int32_t RefuseCurrentException();
  // The channels now in the table; `whileEmptied` runs under the table's
  // lock right after the table has been emptied.
  std::vector<std::shared_ptr<ClFGChannel>> TakeChannels(const std::function<void()>& whileEmptied);
  std::vector<std::shared_ptr<ClFGChannel>> Channels() const;
  // Table entry index (from 0), without copying the table; null when empty.
  std::shared_ptr<ClFGChannel> ChannelAt(size_t index) const;
  size_t ChannelCount() const { return m_nChannelCount; }
  // The size protocol of the one-entry lists.
  int32_t FixedList(int32_t value, int32_t* ids, uint32_t* count);

 private:
  void* m_pModule;
  const uint16_t m_nChannelCount = 1;
  const uint16_t m_version[4] = {1, 1, 1216, 19};
  mutable std::mutex m_channelMutex;
  std::vector<std::shared_ptr<ClFGChannel>> m_channels;
  std::shared_ptr<ClFGLErr> m_pLastError;
};

}  // namespace pv
}  // namespace Vlm
