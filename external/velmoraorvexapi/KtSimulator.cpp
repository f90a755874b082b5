#include "external/velmoraorvexapi/KtSimulator.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <new>
#include <thread>
#include <vector>

#include "external/velmoraorvexapi/KtFrameSource.h"

namespace VlmKtSim {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kDefaultSerial = "KT10S0000001";
const char* const kDefaultModel = "KT10";
constexpr uint32_t kDefaultPeriodUs = 4000;
constexpr size_t kMaxRecordedCalls = 100000;
constexpr int32_t kRollSteps = 6;      // unscripted rolls: 6 .. 1, then 0
constexpr uint32_t kFlagEveryNth = 8;  // auto-detect: every 8th preview is a new finger

const char* const kEntryPoints[] = {"VlmKTInitialize",
                                    "VlmKTUninitialize",
                                    "VlmKTGetScanners",
                                    "VlmKTOpenScanner",
                                    "VlmKTCloseScanner",
                                    "VlmKTGetImageSize",
                                    "VlmKTGetPreviewImageSize",
                                    "VlmKTGetSerialNumber",
                                    "VlmKTSetLED",
                                    "VlmKTLiveDetection",
                                    "VlmKTGetImage",
                                    "VlmKTGetPreviewImage",
                                    "VlmKTSetPropertyA",
                                    "VlmKTGetPropertyA",
                                    "VlmKTGetErrorDescriptionA",
                                    "VlmKTGetPreviewImageInfo",
                                    "VlmKTGetImageDPI",
                                    "VlmKTGetPreviewImageDPI",
                                    "VlmKTGetRollImageSize",
                                    "VlmKTGetRollImageDPI",
                                    "VlmKTSetCaptureMode",
                                    "VlmKTGetRollImageInfo",
                                    "VlmKTGetScannerCondition",
                                    "VlmKTSetDisplayData",
                                    "VlmKTBeep",
                                    "VlmKTGetSpecificScanners",
                                    "VlmKTGetVersionInfo"};

const char* BuiltInDescription(int32_t status) {
  switch (status) {
    case VLM_KT_OK:
      return "No error";
    case VLM_KT_E_NOT_READY:
      return "The scanner is not initialized or no frame is ready";
    case VLM_KT_E_INVALID_PARAMETER:
      return "Invalid parameter";
    case VLM_KT_E_INVALID_STATE:
      return "The call does not fit the scanner's capture mode";
    case VLM_KT_E_DISCONNECTED:
      return "The scanner is disconnected";
    case VLM_KT_E_TRANSFER_LOST:
      return "The scanner was disconnected during a transfer";
    case VLM_KT_E_NOT_SUPPORTED:
      return "The scanner does not support this feature";
    case VLM_KT_E_SYSTEM:
      return "A system call failed";
    case VLM_KT_E_LIST_TOO_SMALL:
      return "The scanner list is too small";
    case VLM_KT_E_NOT_AVAILABLE:
      return "The function is not available";
    default:
      return nullptr;
  }
}

bool IsEntryPoint(const char* name) {
  for (const char* e : kEntryPoints)
    if (std::strcmp(e, name) == 0) return true;
  return false;
}

struct StDeviceRecord : StDevice {
  bool bGone = false;  // disconnected: every call on its handles answers -60
  bool bStuck = false;
  uint32_t nDisconnectIn = 0;
  int32_t nDisconnectStatus = VLM_KT_E_DISCONNECTED;
  int32_t nOpenHandles = 0;
  uint64_t nFrames = 0;
  uint32_t nPreviews = 0;
  int32_t nRollLeft = kRollSteps;
  Clock::time_point tNextFrame{};
};

struct StFault {
  std::string function;
  uint32_t nLeft;
  int32_t nStatus;
};

}  // namespace

struct ClKtSimulator::StState {
  std::mutex mutex;
  std::vector<std::shared_ptr<StDeviceRecord>> devices;  // attached, in list order
  std::map<uintptr_t, std::shared_ptr<StDeviceRecord>> handles;
  uintptr_t nNextHandle = 0x1000;
  int32_t nInitCount = 0;
  int32_t nInitStatus = 0;
  std::vector<StFault> faults;
  std::map<int32_t, const char*> descriptions;  // overrides; null: none
  std::list<std::string> descriptionTexts;      // kept for the library's life
  std::deque<VlmKTSimFrame> frameScripts[2];
  std::deque<VlmKTSimRollStep> rollScript;
  std::vector<std::string> calls;
  uint32_t nPeriodUs = kDefaultPeriodUs;

  void ResetLocked() {
    devices.clear();
    auto device = std::make_shared<StDeviceRecord>();
    device->serial = kDefaultSerial;
    device->model = kDefaultModel;
    devices.push_back(device);
    handles.clear();
    nInitCount = 0;
    nInitStatus = 0;
    faults.clear();
    descriptions.clear();
    frameScripts[0].clear();
    frameScripts[1].clear();
    rollScript.clear();
    calls.clear();
    nPeriodUs = kDefaultPeriodUs;
  }

  std::shared_ptr<StDeviceRecord> FindListed(const char* serial) {
    if (serial == nullptr) return nullptr;
    for (auto& d : devices)
      if (d->serial == serial) return d;
    return nullptr;
  }

  // The device with this serial, listed or still held by a handle.
  StDeviceRecord* FindAny(const char* serial) {
    if (auto d = FindListed(serial)) return d.get();
    if (serial == nullptr) return nullptr;
    for (auto& h : handles)
      if (h.second->serial == serial) return h.second.get();
    return nullptr;
  }

  // Runs change on the device with this serial under the lock; -44 when there is none.
  template <typename F>
  int32_t WithDevice(const char* serial, F change) {
    std::lock_guard<std::mutex> lock(mutex);
    StDeviceRecord* device = FindAny(serial);
    if (device == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    change(*device);
    return VLM_KT_OK;
  }

  void Unlist(StDeviceRecord* device) {
    devices.erase(std::remove_if(devices.begin(), devices.end(), [&](auto& d) { return d.get() == device; }),
                  devices.end());
  }
};

ClKtSimulator::ClKtSimulator() : m_pState(new StState) {
  try {
    m_pState->ResetLocked();
  } catch (...) {
    delete m_pState;
    throw;
  }
}

ClKtSimulator::~ClKtSimulator() {
  delete m_pState;
}

ClKtSimulator& ClKtSimulator::Instance() {
  static ClKtSimulator simulator;
  return simulator;
}

ClKtCall::ClKtCall(const char* function, const char* argumentFormat, ...)
    : m_lock(ClKtSimulator::Instance().m_pState->mutex), m_pFunction(function) {
  char arguments[512];
  va_list list;
  va_start(list, argumentFormat);
  std::vsnprintf(arguments, sizeof(arguments), argumentFormat, list);
  va_end(list);
  auto& calls = ClKtSimulator::Instance().m_pState->calls;
  try {
    if (calls.size() < kMaxRecordedCalls) calls.push_back(std::string(m_pFunction) + "(" + arguments + ")");
  } catch (const std::bad_alloc&) {
    // Without memory the call goes unrecorded; it works all the same.
  }
}

int32_t ClKtCall::Begin(bool needsInit) {
  auto* state = ClKtSimulator::Instance().m_pState;
  for (auto it = state->faults.begin(); it != state->faults.end(); ++it) {
    if (it->function != m_pFunction) continue;
    if (--it->nLeft == 0) {
      const int32_t status = it->nStatus;
      state->faults.erase(it);
      return status;
    }
  }
  if (needsInit && state->nInitCount <= 0) return VLM_KT_E_NOT_READY;
  return VLM_KT_OK;
}

StDevice* ClKtCall::Device(VLM_KT_HANDLE handle, int32_t* status) {
  auto* state = ClKtSimulator::Instance().m_pState;
  auto it = state->handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == state->handles.end()) {
    *status = VLM_KT_E_INVALID_PARAMETER;
    return nullptr;
  }
  if (it->second->bGone) {
    *status = VLM_KT_E_DISCONNECTED;
    return nullptr;
  }
  *status = VLM_KT_OK;
  return it->second.get();
}

void ClKtSimulator::HandleText(VLM_KT_HANDLE handle, char* buffer, size_t size) {
  if (handle == nullptr) {
    std::snprintf(buffer, size, "[null]");
    return;
  }
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  auto it = m_pState->handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == m_pState->handles.end())
    std::snprintf(buffer, size, "[?]");
  else
    std::snprintf(buffer, size, "[%s]", it->second->serial.c_str());
}

int32_t ClKtSimulator::Initialize(const char* text) {
  ClKtCall call("VlmKTInitialize", "%s%s%s", text ? "\"" : "", text ? text : "null", text ? "\"" : "");
  if (int32_t status = call.Begin(false)) return status;
  if (text == nullptr) return VLM_KT_E_INVALID_PARAMETER;
  if (m_pState->nInitStatus != 0) return m_pState->nInitStatus;
  ++m_pState->nInitCount;
  return VLM_KT_OK;
}

int32_t ClKtSimulator::Uninitialize() {
  ClKtCall call("VlmKTUninitialize", "%s", "");
  if (int32_t status = call.Begin()) return status;
  --m_pState->nInitCount;
  return VLM_KT_OK;
}

int32_t ClKtSimulator::ListScanners(const char* model, VLM_KT_SERIAL_NUMBER_ST* entries, uint32_t* count) {
  std::vector<const StDeviceRecord*> found;
  for (auto& d : m_pState->devices)
    if (model == nullptr || d->model == model) found.push_back(d.get());
  if (found.size() > *count) {
    *count = static_cast<uint32_t>(found.size());
    return VLM_KT_E_LIST_TOO_SMALL;
  }
  if (!found.empty() && entries == nullptr) return VLM_KT_E_INVALID_PARAMETER;
  for (size_t i = 0; i < found.size(); ++i) {
    std::memset(entries[i].szSerialNumber, 0, sizeof(entries[i].szSerialNumber));
    std::memcpy(entries[i].szSerialNumber, found[i]->serial.data(), found[i]->serial.size());
  }
  *count = static_cast<uint32_t>(found.size());
  return VLM_KT_OK;
}

int32_t ClKtSimulator::Open(VLM_KT_HANDLE* scanner, const char* serial) {
  const std::string wanted = serial ? std::string(serial, strnlen(serial, 16)) : std::string();
  std::shared_ptr<StDeviceRecord> device = m_pState->FindListed(serial ? wanted.c_str() : nullptr);
  if (device == nullptr) return VLM_KT_E_INVALID_PARAMETER;
  const uintptr_t handle = m_pState->nNextHandle++;
  m_pState->handles[handle] = device;
  ++device->nOpenHandles;
  *scanner = reinterpret_cast<VLM_KT_HANDLE>(handle);
  return VLM_KT_OK;
}

int32_t ClKtSimulator::Close(VLM_KT_HANDLE* scanner) {
  auto it = m_pState->handles.find(reinterpret_cast<uintptr_t>(*scanner));
  if (it == m_pState->handles.end()) return VLM_KT_E_INVALID_PARAMETER;
  --it->second->nOpenHandles;
  m_pState->handles.erase(it);
  *scanner = nullptr;
  return VLM_KT_OK;
}

const char* ClKtSimulator::Describe(int32_t status) {
  auto it = m_pState->descriptions.find(status);
  return it != m_pState->descriptions.end() ? it->second : BuiltInDescription(status);
}

int32_t ClKtSimulator::Grab(ClKtCall& call, StDevice* device, EGrab what, uint8_t* pixels, VLM_KT_FRAME_INFO_ST* info,
                            int32_t* rollStatus) {
  auto* d = static_cast<StDeviceRecord*>(device);
  if (d->nDisconnectIn != 0 && --d->nDisconnectIn == 0) {
    d->bGone = true;
    m_pState->Unlist(d);
    return d->nDisconnectStatus;
  }
  const Clock::time_point now = Clock::now();
  const Clock::time_point slot = std::max(now, d->tNextFrame);
  d->tNextFrame = slot + std::chrono::microseconds(m_pState->nPeriodUs);

  int32_t result = VLM_KT_OK;
  VlmKTSimFrame frame{VLM_KT_OK, 0.0, 0, 0};
  VlmKTSimRollStep roll{VLM_KT_OK, 0};
  uint64_t number = 0;
  if (d->bStuck) {
    result = VLM_KT_E_NOT_READY;
  } else if (what == EGrab::eRoll) {
    if (!m_pState->rollScript.empty()) {
      roll = m_pState->rollScript.front();
      m_pState->rollScript.pop_front();
    } else {
      roll.rollStatus = d->nRollLeft;
      d->nRollLeft = d->nRollLeft == 0 ? kRollSteps : d->nRollLeft - 1;
    }
    result = roll.result;
  } else {
    auto& script = m_pState->frameScripts[what == EGrab::eImage ? VLMKTSIM_SCRIPT_IMAGE : VLMKTSIM_SCRIPT_PREVIEW];
    if (!script.empty()) {
      frame = script.front();
      script.pop_front();
    } else {
      frame.value = 60.0 + static_cast<double>(d->nFrames % 40);
      if (what == EGrab::ePreview && d->captureMode == VLM_KT_MODE_AUTO_DETECT)
        frame.flag = ++d->nPreviews % kFlagEveryNth == 0 ? 1 : 0;
    }
    result = frame.result;
  }
  if (result == VLM_KT_OK) number = d->nFrames++;
  call.Lock().unlock();

  std::this_thread::sleep_until(slot);
  if (result != VLM_KT_OK) return result;
  try {
    if (what == EGrab::eRoll) {
      const int32_t s = roll.rollStatus;
      const uint32_t parts = kRollSteps + 1;
      const uint32_t shown = s > 0 ? (s < kRollSteps + 1 ? static_cast<uint32_t>(kRollSteps + 1 - s) : 1u) : parts;
      ClKtFrameSource::RenderRoll(shown, parts, pixels);
      *rollStatus = s;
    } else {
      ClKtFrameSource::Render(what == EGrab::eImage ? EFrameKind::eImage : EFrameKind::ePreview, number, pixels);
      if (info != nullptr) {
        info->dValue = frame.value;
        info->nStatus = frame.status;
        info->nFlag = frame.flag;
      }
    }
  } catch (const std::bad_alloc&) {
    return VLM_KT_E_SYSTEM;
  }
  return VLM_KT_OK;
}

void ClKtSimulator::Reset() {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  m_pState->ResetLocked();
}

int32_t ClKtSimulator::SetScanners(const VlmKTSimScanner* scanners, uint32_t count) {
  if (count > 0 && scanners == nullptr) return VLM_KT_E_INVALID_PARAMETER;
  for (uint32_t i = 0; i < count; ++i) {
    const char* serial = scanners[i].serial;
    if (serial == nullptr || serial[0] == '\0' || std::strlen(serial) > 16) return VLM_KT_E_INVALID_PARAMETER;
    for (uint32_t j = 0; j < i; ++j)
      if (std::strcmp(scanners[j].serial, serial) == 0) return VLM_KT_E_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  std::vector<std::shared_ptr<StDeviceRecord>> next;
  for (uint32_t i = 0; i < count; ++i) {
    auto device = m_pState->FindListed(scanners[i].serial);
    if (device == nullptr) {
      device = std::make_shared<StDeviceRecord>();
      device->serial = scanners[i].serial;
    }
    device->model = scanners[i].model ? scanners[i].model : kDefaultModel;
    next.push_back(device);
  }
  for (auto& old : m_pState->devices)
    if (std::find(next.begin(), next.end(), old) == next.end()) old->bGone = true;
  m_pState->devices = std::move(next);
  return VLM_KT_OK;
}

int32_t ClKtSimulator::FailNthCall(const char* function, uint32_t n, int32_t status) {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  auto& faults = m_pState->faults;
  if (function == nullptr) {
    if (n != 0) return VLM_KT_E_INVALID_PARAMETER;
    faults.clear();
    return VLM_KT_OK;
  }
  if (!IsEntryPoint(function)) return VLM_KT_E_INVALID_PARAMETER;
  faults.erase(std::remove_if(faults.begin(), faults.end(), [&](const StFault& f) { return f.function == function; }),
               faults.end());
  if (n != 0) faults.push_back({function, n, status});
  return VLM_KT_OK;
}

void ClKtSimulator::FailInitialize(int32_t status) {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  m_pState->nInitStatus = status;
}

void ClKtSimulator::SetErrorDescription(int32_t status, const char* text) {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  const char* kept = nullptr;
  if (text != nullptr) {
    m_pState->descriptionTexts.emplace_back(text);
    kept = m_pState->descriptionTexts.back().c_str();
  }
  m_pState->descriptions[status] = kept;
}

int32_t ClKtSimulator::ScriptFrames(int32_t which, const VlmKTSimFrame* frames, uint32_t count) {
  if (which != VLMKTSIM_SCRIPT_IMAGE && which != VLMKTSIM_SCRIPT_PREVIEW) return VLM_KT_E_INVALID_PARAMETER;
  if (count > 0 && frames == nullptr) return VLM_KT_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  auto& script = m_pState->frameScripts[which];
  if (count == 0) script.clear();
  script.insert(script.end(), frames, frames + count);
  return VLM_KT_OK;
}

int32_t ClKtSimulator::ScriptRoll(const VlmKTSimRollStep* steps, uint32_t count) {
  if (count > 0 && steps == nullptr) return VLM_KT_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  if (count == 0) m_pState->rollScript.clear();
  m_pState->rollScript.insert(m_pState->rollScript.end(), steps, steps + count);
  return VLM_KT_OK;
}

int32_t ClKtSimulator::DisconnectAtGrab(const char* serial, uint32_t n, int32_t status) {
  return m_pState->WithDevice(serial, [&](StDeviceRecord& d) {
    d.nDisconnectIn = n;
    d.nDisconnectStatus = status;
  });
}

int32_t ClKtSimulator::SetStuck(const char* serial, bool stuck) {
  return m_pState->WithDevice(serial, [&](StDeviceRecord& d) { d.bStuck = stuck; });
}

int32_t ClKtSimulator::SetCondition(const char* serial, uint32_t condition) {
  return m_pState->WithDevice(serial, [&](StDeviceRecord& d) { d.condition = condition; });
}

void ClKtSimulator::SetFramePeriod(uint32_t microseconds) {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  m_pState->nPeriodUs = microseconds;
}

int32_t ClKtSimulator::GetScannerState(const char* serial, VlmKTSimScannerState* state) {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  StDeviceRecord* device = m_pState->FindAny(serial);
  if (device == nullptr || state == nullptr) return VLM_KT_E_INVALID_PARAMETER;
  state->present = device->bGone ? 0 : 1;
  state->openHandles = device->nOpenHandles;
  state->captureMode = device->captureMode;
  std::copy(device->led, device->led + 2, state->led);
  std::copy(device->beep, device->beep + 2, state->beep);
  state->beeps = device->beeps;
  std::copy(device->display, device->display + 2, state->display);
  state->frames = device->nFrames;
  return VLM_KT_OK;
}

int32_t ClKtSimulator::InitializeCount() {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  return m_pState->nInitCount;
}

uint32_t ClKtSimulator::CallCount() {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  return static_cast<uint32_t>(m_pState->calls.size());
}

int32_t ClKtSimulator::GetCall(uint32_t index, char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  if (index >= m_pState->calls.size()) return -1;
  const std::string& text = m_pState->calls[index];
  if (buffer != nullptr && size > 0) {
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(text.size());
}

uint32_t ClKtSimulator::CountCalls(const char* function) {
  if (function == nullptr) return 0;
  const std::string prefix = std::string(function) + "(";
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  uint32_t n = 0;
  for (const auto& c : m_pState->calls)
    if (c.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

void ClKtSimulator::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_pState->mutex);
  m_pState->calls.clear();
}

}  // namespace VlmKtSim
