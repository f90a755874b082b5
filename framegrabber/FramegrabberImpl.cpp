#include "framegrabber/FramegrabberImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framegrabber/AsynchronFGChannel.h"
#include "framegrabber/FGCodes.h"
#include "framegrabber/PVException.h"
#include "framegrabber/SimpleBitmap.h"
#include "platform/VelmoraException.h"

namespace Vlm {
namespace pv {
namespace {

constexpr int32_t kCameraId = 8;
constexpr int32_t kFilterId = 0;
constexpr int32_t kPropertyReadOnly = 3;

int32_t Flagged(int32_t code) {
  return code == 0 ? 0 : (kFGCodeFlag | code);
}

const char* CaptureModeName(int32_t mode) {
  switch (mode) {
    case kFGModeLive:
      return "Live image";
    case kFGModePlain:
      return "Plain finger";
    case kFGModeRolled:
      return "Rolled finger";
    case kFGModeFastPlain:
      return "Fast plain finger";
    case kFGModePreview:
      return "Preview image";
    case kFGModePreviewAutoDetect:
      return "Preview image auto detect";
    default:
      return "Unknown";
  }
}

void RequireOutput(const void* pointer) {
  if (pointer == nullptr) throw ClPVException(kFGTextInvalidParameter, kFGInvalidParameter);
}

}  // namespace

ClFramegrabberImpl::ClFramegrabberImpl(void* module)
    : m_pModule(module), m_channels(m_nChannelCount), m_pLastError(std::make_shared<ClFGLErr>()) {}

std::string ClFramegrabberImpl::CaptureModeText(int32_t mode) {
  return std::string("The capture mode: ") + CaptureModeName(mode) + "(" + std::to_string(mode) +
         ") is not supported by frame grabber.";
}

int32_t ClFramegrabberImpl::Refuse(int32_t code, const char* text) {
  m_pLastError->Set(code, text);
  return Flagged(code);
}

int32_t ClFramegrabberImpl::RefuseCurrentException() {
  try {
    throw;
  } catch (const ClPVException& e) {
    return Refuse(e.GetCode(), e.GetText());
  } catch (const CXSystemException& e) {
    return Refuse(e.GetCode(), e.what());
  } catch (const std::exception& e) {
    return Refuse(kFGUnknownError, e.what());
  } catch (...) {
    return Refuse(kFGUnknownError, kFGTextUnknownError);
  }
}

std::shared_ptr<ClFGChannel> ClFramegrabberImpl::Channel(int32_t k) {
  if (k <= 0 || k > m_nChannelCount) throw ClPVException(kFGTextBadChannel, kFGBadChannel);
  std::lock_guard<std::mutex> lock(m_channelMutex);
  std::shared_ptr<ClFGChannel>& entry = m_channels[static_cast<size_t>(k - 1)];
  if (!entry) entry = CreateChannel();
  return entry;
}

std::vector<std::shared_ptr<ClFGChannel>> ClFramegrabberImpl::TakeChannels(const std::function<void()>& whileEmptied) {
  std::vector<std::shared_ptr<ClFGChannel>> taken(m_nChannelCount);
  std::lock_guard<std::mutex> lock(m_channelMutex);
  taken.swap(m_channels);
  whileEmptied();
  return taken;
}

std::vector<std::shared_ptr<ClFGChannel>> ClFramegrabberImpl::Channels() const {
  std::lock_guard<std::mutex> lock(m_channelMutex);
  return m_channels;
}

std::shared_ptr<ClFGChannel> ClFramegrabberImpl::ChannelAt(size_t index) const {
  std::lock_guard<std::mutex> lock(m_channelMutex);
  return index < m_channels.size() ? m_channels[index] : nullptr;
}

bool ClFramegrabberImpl::IsCaptureThreadCalling() const {
  for (size_t i = 0; i < m_nChannelCount; ++i) {
    const std::shared_ptr<ClFGChannel> channel = ChannelAt(i);
    const auto* asynchron = dynamic_cast<const ClAsynchronFGChannel*>(channel.get());
    if (asynchron != nullptr && asynchron->IsCaptureThreadCalling()) return true;
  }
  return false;
}

int32_t ClFramegrabberImpl::GetInfoList(char* buffer, uint32_t* size) {
  if (size == nullptr) return Refuse(kFGInvalidParameter, kFGTextInvalidParameter);
  ClMultiStringList list;
  const int32_t result = Guarded([&] { list = BuildInfoList(); });
  if (result != 0) return result;
  const uint32_t n = list.Count();
  const bool fits = buffer != nullptr && *size >= n;
  *size = n;
  if (!fits) return Refuse(kFGBufferTooSmall, kFGTextBufferTooSmall);
  std::memcpy(buffer, list.Data(), n);
  return 0;
}

int32_t ClFramegrabberImpl::GetVersionString(char* buffer, uint32_t* size) {
  if (size == nullptr) return Refuse(kFGInvalidParameter, kFGTextInvalidParameter);
  char text[32];  // formatted in place: nothing to allocate
  const uint32_t n = static_cast<uint32_t>(
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", m_version[0], m_version[1], m_version[2], m_version[3]));
  if (buffer == nullptr || *size < n + 1) {
    *size = n + 1;
    return Refuse(kFGBufferTooSmall, kFGTextBufferTooSmall);
  }
  std::memset(buffer, 0, *size);
  std::memcpy(buffer, text, n);
  *size = n + 1;
  return 0;
}

int32_t ClFramegrabberImpl::FreeBuffer(void* block) {
  auto* bytes = static_cast<uint8_t*>(block);
  ClSimpleBitmap::Release(bytes);
  return 0;
}

// Never overwrites the record it reports, also when refusing.
int32_t ClFramegrabberImpl::GetLastErrorText(char* buffer, uint32_t* size) {
  if (size == nullptr) return Flagged(kFGInvalidParameter);
  return m_pLastError->CopyTo(buffer, size) ? 0 : Flagged(kFGBufferTooSmall);
}

int32_t ClFramegrabberImpl::SelectCamera(int32_t channel, int32_t cameraId, int32_t colour) {
  return Guarded([&] { Channel(channel)->SelectCamera(cameraId, colour); });
}

int32_t ClFramegrabberImpl::SnapImage(int32_t channel, void** bitmap) {
  return Guarded([&] { Channel(channel)->SnapImage(bitmap); });
}

int32_t ClFramegrabberImpl::StartCapture(void* userData, int32_t channel, int32_t mode, FGFrameCallback frame,
                                         FGDataCallback data, FGErrorCallback error, FGMessageCallback message,
                                         void* context) {
  return Guarded([&] {
    Channel(channel)->StopCapture();
    const std::string refusal = CaptureModeText(mode);
    uint32_t count = 0;
    GetCaptureModes(nullptr, &count);
    if (count == 0) throw ClPVException(refusal.c_str(), kFGCaptureMode);
    std::vector<int32_t> modes(count);
    if (GetCaptureModes(modes.data(), &count) != 0) throw ClPVException(refusal.c_str(), kFGCaptureMode);
    modes.resize(std::min<size_t>(count, modes.size()));
    if (std::find(modes.begin(), modes.end(), mode) == modes.end())
      throw ClPVException(refusal.c_str(), kFGCaptureMode);
    Channel(channel)->StartCapture(userData, channel, mode, frame, data, error, message, context);
  });
}

int32_t ClFramegrabberImpl::StopCapture(int32_t channel) {
  return Guarded([&] { Channel(channel)->StopCapture(); });
}

int32_t ClFramegrabberImpl::SelectFilter(intptr_t, int32_t filterId) {
  if (filterId != kFilterId) return Refuse(kFGBadFilter, kFGTextBadFilter);
  return 0;
}

int32_t ClFramegrabberImpl::Reserved11(int32_t channel, const void* record) {
  return Guarded([&] {
    const std::shared_ptr<ClFGChannel> c = Channel(channel);
    RequireOutput(record);
    int32_t words[2];
    std::memcpy(words, static_cast<const uint8_t*>(record) + 4, sizeof(words));
    c->Reserved4(words[0], words[1]);
  });
}

int32_t ClFramegrabberImpl::PauseCapture(int32_t channel, bool pause) {
  return Guarded([&] { Channel(channel)->PauseCapture(pause); });
}

int32_t ClFramegrabberImpl::FixedList(int32_t value, int32_t* ids, uint32_t* count) {
  if (count == nullptr) return Refuse(kFGInvalidParameter, kFGTextInvalidParameter);
  const bool fits = ids != nullptr && *count >= 1;
  *count = 1;
  if (!fits) return Refuse(kFGBufferTooSmall, kFGTextBufferTooSmall);
  ids[0] = value;
  return 0;
}

int32_t ClFramegrabberImpl::GetCameraIds(int32_t* ids, uint32_t* count) {
  return FixedList(kCameraId, ids, count);
}

int32_t ClFramegrabberImpl::GetFilterIds(int32_t* ids, uint32_t* count) {
  return FixedList(kFilterId, ids, count);
}

int32_t ClFramegrabberImpl::GetCaptureModes(int32_t* modes, uint32_t* count) {
  return FixedList(kFGModeLive, modes, count);
}

int32_t ClFramegrabberImpl::Reserved18(intptr_t, int32_t* value) {
  if (value == nullptr) return Refuse(kFGInvalidParameter, kFGTextInvalidParameter);
  *value = 0;
  return 0;
}

void ClFramegrabberImpl::DoGetPropertyIds(int32_t* ids, uint32_t* count) {
  RequireOutput(count);
  const bool fits = ids != nullptr && *count >= 1;
  *count = 1;
  if (!fits) throw ClPVException(kFGTextBufferTooSmall, kFGBufferTooSmall);
  ids[0] = kPropertyReadOnly;
}

int32_t ClFramegrabberImpl::GetPropertyIds(int32_t* ids, uint32_t* count) {
  return Guarded([&] { DoGetPropertyIds(ids, count); });
}

int32_t ClFramegrabberImpl::Reserved20(intptr_t a, int32_t channel, intptr_t b, intptr_t c) {
  return Guarded([&] { Channel(channel)->Reserved7(a, channel, b, c); });
}

int32_t ClFramegrabberImpl::EepromAccess21(intptr_t, intptr_t) {
  return Refuse(kFGNoEeprom, kFGTextNoEeprom);
}

int32_t ClFramegrabberImpl::EepromAccess22(intptr_t, intptr_t) {
  return Refuse(kFGNoEeprom, kFGTextNoEeprom);
}

int32_t ClFramegrabberImpl::Reserved23(int32_t channel, double a, double b) {
  return Guarded([&] { Channel(channel)->Reserved8(a, b); });
}

int32_t ClFramegrabberImpl::EnumerateScanners(FGScannerEntry* entries, uint32_t* count) {
  return Guarded([&] {
    RequireOutput(count);
    DoEnumerateScanners(entries, count);
  });
}

// Selecting drops the channels and with them their capture threads, which a
// capture callback cannot do to its own thread.
int32_t ClFramegrabberImpl::SelectScanner(int32_t index) {
  return Guarded([&] {
    if (IsCaptureThreadCalling()) throw ClPVException(kFGTextInvalidState, kFGInvalidState);
    DoSelectScanner(index);
  });
}

int32_t ClFramegrabberImpl::GetSelectedScanner(int32_t* index) {
  return Guarded([&] {
    RequireOutput(index);
    *index = DoGetSelectedScanner();
  });
}

int32_t ClFramegrabberImpl::Reserved27(intptr_t, intptr_t) {
  return Refuse(kFGNotSupported, kFGTextNotSupported);
}

int32_t ClFramegrabberImpl::Reserved28(intptr_t, intptr_t) {
  return Refuse(kFGNotSupported, kFGTextNotSupported);
}

int32_t ClFramegrabberImpl::Reserved29(intptr_t, intptr_t, intptr_t) {
  return Refuse(kFGNotSupported, kFGTextNotSupported);
}

int32_t ClFramegrabberImpl::SetProperty(int32_t channel, int32_t id, int32_t value) {
  return Guarded([&] { Channel(channel)->SetProperty(id, value); });
}

int32_t ClFramegrabberImpl::GetProperty(int32_t channel, int32_t id, int32_t* value) {
  return Guarded([&] {
    const std::shared_ptr<ClFGChannel> c = Channel(channel);
    RequireOutput(value);
    *value = c->GetProperty(id);
  });
}

int32_t ClFramegrabberImpl::SetCaptureNotifications(int32_t channel, FGStartedCallback started,
                                                    FGFinishedCallback finished) {
  return Guarded([&] { Channel(channel)->SetCaptureNotifications(started, finished); });
}

int32_t ClFramegrabberImpl::GetCondition(int32_t channel, double* condition) {
  return Guarded([&] {
    const std::shared_ptr<ClFGChannel> c = Channel(channel);
    RequireOutput(condition);
    *condition = c->GetCondition();
  });
}

int32_t ClFramegrabberImpl::GetFrameInfo(int32_t channel, int32_t type, void* info) {
  return Guarded([&] { Channel(channel)->GetFrameInfo(type, info); });
}

}  // namespace pv
}  // namespace Vlm
