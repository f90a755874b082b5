// Entry points of the simulated KT10 scanner library. Built three times:
// complete, without the optional entry points (VLM_KT_SIM_NO_OPTIONAL), and
// without VlmKTGetSerialNumber (VLM_KT_SIM_NO_SERIAL_NUMBER).
#include "external/velmoraorvexapi/VelmoraOrvexAPI.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "external/velmoraorvexapi/KtFrameSource.h"
#include "external/velmoraorvexapi/KtSimulator.h"

using VlmKtSim::ClKtCall;
using VlmKtSim::ClKtSimulator;
using VlmKtSim::EFrameKind;
using VlmKtSim::EGrab;
using VlmKtSim::StDevice;

namespace {

ClKtSimulator& Sim() {
  return ClKtSimulator::Instance();
}

// An argument of the call record, formatted without allocating (the record
// keeps at most 511 characters of a call's arguments).
struct StArg {
  char text[512];
  const char* c_str() const { return text; }
};

StArg H(VLM_KT_HANDLE handle) {
  StArg arg;
  Sim().HandleText(handle, arg.text, sizeof arg.text);
  return arg;
}

const char* P(const void* p) {
  return p ? "ptr" : "null";
}

StArg Text(const char* text) {
  StArg arg;
  if (text != nullptr)
    std::snprintf(arg.text, sizeof arg.text, "\"%s\"", text);
  else
    std::snprintf(arg.text, sizeof arg.text, "null");
  return arg;
}

StArg In(const void* p, int64_t value) {
  StArg arg;
  if (p != nullptr)
    std::snprintf(arg.text, sizeof arg.text, "%lld", static_cast<long long>(value));
  else
    std::snprintf(arg.text, sizeof arg.text, "null");
  return arg;
}

// Begins a call on an open scanner: the device, or null with *status set.
StDevice* Enter(ClKtCall& call, VLM_KT_HANDLE handle, int32_t* status) {
  if ((*status = call.Begin()) != VLM_KT_OK) return nullptr;
  return call.Device(handle, status);
}

// An allocation that fails inside the library ends the call with
// VLM_KT_E_SYSTEM: no exception leaves an entry point.
template <typename F>
int32_t Guarded(F work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return VLM_KT_E_SYSTEM;
  }
}

int32_t SizeOf(const char* function, VLM_KT_HANDLE scanner, int32_t* a, int32_t* b, EFrameKind kind, bool dpi) {
  return Guarded([&] {
    ClKtCall call(function, "%s,%s,%s", H(scanner).c_str(), P(a), P(b));
    int32_t status;
    if (Enter(call, scanner, &status) == nullptr) return status;
    if (a == nullptr || b == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    const VlmKtSim::StFrameSize size = VlmKtSim::ClKtFrameSource::Size(kind);
    *a = dpi ? size.nDpi : size.nWidth;
    *b = dpi ? size.nDpi : size.nHeight;
    return VLM_KT_OK;
  });
}

// A NUL-terminated text into a caller's buffer; *room: in the room, out the length.
int32_t CopyText(const char* text, char* buffer, int32_t* room) {
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  if (buffer == nullptr || *room < length + 1) {
    *room = length;
    return VLM_KT_E_INVALID_PARAMETER;
  }
  std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
  *room = length;
  return VLM_KT_OK;
}

}  // namespace

extern "C" {

int32_t VlmKTInitialize(const char* text) {
  return Guarded([&] { return Sim().Initialize(text); });
}

int32_t VlmKTUninitialize(void) {
  return Guarded([&] { return Sim().Uninitialize(); });
}

int32_t VlmKTGetScanners(VLM_KT_SERIAL_NUMBER_ST* entries, uint32_t* count) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetScanners", "%s,%s", P(entries), In(count, count ? *count : 0).c_str());
    if (int32_t status = call.Begin()) return status;
    if (count == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    return Sim().ListScanners(nullptr, entries, count);
  });
}

int32_t VlmKTOpenScanner(VLM_KT_HANDLE* scanner, const char serial[16]) {
  return Guarded([&] {
    char text[20] = "null";
    if (serial != nullptr) std::snprintf(text, sizeof text, "\"%.16s\"", serial);
    ClKtCall call("VlmKTOpenScanner", "%s,%s", P(scanner), text);
    if (int32_t status = call.Begin()) return status;
    if (scanner == nullptr || serial == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    return Sim().Open(scanner, serial);
  });
}

int32_t VlmKTCloseScanner(VLM_KT_HANDLE* scanner) {
  return Guarded([&] {
    ClKtCall call("VlmKTCloseScanner", "%s", scanner ? H(*scanner).c_str() : "null");
    if (int32_t status = call.Begin(false)) return status;
    if (scanner == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    return Sim().Close(scanner);
  });
}

int32_t VlmKTGetImageSize(VLM_KT_HANDLE scanner, int32_t* width, int32_t* height) {
  return SizeOf("VlmKTGetImageSize", scanner, width, height, EFrameKind::eImage, false);
}

int32_t VlmKTGetPreviewImageSize(VLM_KT_HANDLE scanner, int32_t* width, int32_t* height) {
  return SizeOf("VlmKTGetPreviewImageSize", scanner, width, height, EFrameKind::ePreview, false);
}

#ifndef VLM_KT_SIM_NO_SERIAL_NUMBER
int32_t VlmKTGetSerialNumber(VLM_KT_HANDLE scanner, VLM_KT_SERIAL_NUMBER_ST* serial) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetSerialNumber", "%s,%s", H(scanner).c_str(), P(serial));
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (serial == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    std::memset(serial->szSerialNumber, 0, sizeof(serial->szSerialNumber));
    std::memcpy(serial->szSerialNumber, device->serial.data(), device->serial.size());
    return VLM_KT_OK;
  });
}
#endif

int32_t VlmKTSetLED(VLM_KT_HANDLE scanner, int32_t led, int32_t value) {
  return Guarded([&] {
    ClKtCall call("VlmKTSetLED", "%s,%d,%d", H(scanner).c_str(), led, value);
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    device->led[0] = led;
    device->led[1] = value;
    return VLM_KT_OK;
  });
}

int32_t VlmKTLiveDetection(VLM_KT_HANDLE scanner, int32_t* result) {
  return Guarded([&] {
    ClKtCall call("VlmKTLiveDetection", "%s,%s", H(scanner).c_str(), P(result));
    int32_t status;
    if (Enter(call, scanner, &status) == nullptr) return status;
    return VLM_KT_E_NOT_SUPPORTED;
  });
}

int32_t VlmKTGetImage(VLM_KT_HANDLE scanner, uint8_t* pixels, int32_t kind, VLM_KT_FRAME_INFO_ST* info) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetImage", "%s,%s,%d,%s", H(scanner).c_str(), P(pixels), kind, P(info));
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (pixels == nullptr || (kind != VLM_KT_IMAGE_PLAIN && kind != VLM_KT_IMAGE_WITH_INFO) ||
        (kind == VLM_KT_IMAGE_WITH_INFO && info == nullptr))
      return VLM_KT_E_INVALID_PARAMETER;
    return Sim().Grab(call, device, EGrab::eImage, pixels, kind == VLM_KT_IMAGE_WITH_INFO ? info : nullptr, nullptr);
  });
}

int32_t VlmKTGetPreviewImage(VLM_KT_HANDLE scanner, uint8_t* pixels) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetPreviewImage", "%s,%s", H(scanner).c_str(), P(pixels));
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (pixels == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    return Sim().Grab(call, device, EGrab::ePreview, pixels, nullptr, nullptr);
  });
}

int32_t VlmKTSetPropertyA(VLM_KT_HANDLE scanner, const char* name, const char* text) {
  return Guarded([&] {
    ClKtCall call("VlmKTSetPropertyA", "%s,%s,%s", H(scanner).c_str(), Text(name).c_str(), Text(text).c_str());
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (name == nullptr || text == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    if (std::strcmp(name, "AUTO_CAPTURE_BEEP") != 0) return VLM_KT_E_NOT_SUPPORTED;
    device->autoCaptureBeep = text;
    return VLM_KT_OK;
  });
}

int32_t VlmKTGetPropertyA(VLM_KT_HANDLE scanner, const char* name, char* buffer, int32_t* length) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetPropertyA", "%s,%s,%s,%s", H(scanner).c_str(), Text(name).c_str(), P(buffer),
                  In(length, length ? *length : 0).c_str());
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (name == nullptr || length == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    if (std::strcmp(name, "AUTO_CAPTURE_BEEP") != 0) return VLM_KT_E_NOT_SUPPORTED;
    return CopyText(device->autoCaptureBeep.c_str(), buffer, length);
  });
}

// Without memory to record the call: no description.
const char* VlmKTGetErrorDescriptionA(int32_t status) {
  try {
    ClKtCall call("VlmKTGetErrorDescriptionA", "%d", status);
    return Sim().Describe(status);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t VlmKTGetPreviewImageInfo(VLM_KT_HANDLE scanner, uint8_t* pixels, int32_t kind, VLM_KT_FRAME_INFO_ST* info) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetPreviewImageInfo", "%s,%s,%d,%s", H(scanner).c_str(), P(pixels), kind, P(info));
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (pixels == nullptr || kind != VLM_KT_IMAGE_WITH_INFO || info == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    return Sim().Grab(call, device, EGrab::ePreview, pixels, info, nullptr);
  });
}

int32_t VlmKTGetImageDPI(VLM_KT_HANDLE scanner, int32_t* x, int32_t* y) {
  return SizeOf("VlmKTGetImageDPI", scanner, x, y, EFrameKind::eImage, true);
}

int32_t VlmKTGetPreviewImageDPI(VLM_KT_HANDLE scanner, int32_t* x, int32_t* y) {
  return SizeOf("VlmKTGetPreviewImageDPI", scanner, x, y, EFrameKind::ePreview, true);
}

int32_t VlmKTGetRollImageSize(VLM_KT_HANDLE scanner, int32_t* width, int32_t* height) {
  return SizeOf("VlmKTGetRollImageSize", scanner, width, height, EFrameKind::eRoll, false);
}

int32_t VlmKTGetRollImageDPI(VLM_KT_HANDLE scanner, int32_t* x, int32_t* y) {
  return SizeOf("VlmKTGetRollImageDPI", scanner, x, y, EFrameKind::eRoll, true);
}

int32_t VlmKTSetCaptureMode(VLM_KT_HANDLE scanner, int32_t mode) {
  return Guarded([&] {
    ClKtCall call("VlmKTSetCaptureMode", "%s,%d", H(scanner).c_str(), mode);
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (mode < VLM_KT_MODE_AUTO_DETECT || mode > VLM_KT_MODE_PREVIEW) return VLM_KT_E_INVALID_PARAMETER;
    device->captureMode = mode;
    return VLM_KT_OK;
  });
}

int32_t VlmKTGetRollImageInfo(VLM_KT_HANDLE scanner, uint8_t* pixels, int32_t kind, int32_t* rollStatus) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetRollImageInfo", "%s,%s,%d,%s", H(scanner).c_str(), P(pixels), kind, P(rollStatus));
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (pixels == nullptr || kind != VLM_KT_ROLL_WITH_STATUS || rollStatus == nullptr)
      return VLM_KT_E_INVALID_PARAMETER;
    if (device->captureMode != VLM_KT_MODE_ROLLED && device->captureMode != VLM_KT_MODE_KEEP_INFO)
      return VLM_KT_E_INVALID_STATE;
    return Sim().Grab(call, device, EGrab::eRoll, pixels, nullptr, rollStatus);
  });
}

#ifndef VLM_KT_SIM_NO_OPTIONAL
int32_t VlmKTGetScannerCondition(VLM_KT_HANDLE scanner, uint32_t* condition, int32_t* other) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetScannerCondition", "%s,%s,%s", H(scanner).c_str(), P(condition), P(other));
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (condition == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    *condition = device->condition;
    if (other != nullptr) *other = 0;
    return VLM_KT_OK;
  });
}

int32_t VlmKTSetDisplayData(VLM_KT_HANDLE scanner, int32_t reserved, int32_t first, int32_t second) {
  return Guarded([&] {
    ClKtCall call("VlmKTSetDisplayData", "%s,%d,%d,%d", H(scanner).c_str(), reserved, first, second);
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    if (reserved != 0) return VLM_KT_E_INVALID_PARAMETER;
    device->display[0] = first;
    device->display[1] = second;
    return VLM_KT_OK;
  });
}

int32_t VlmKTBeep(VLM_KT_HANDLE scanner, int32_t first, int32_t second) {
  return Guarded([&] {
    ClKtCall call("VlmKTBeep", "%s,%d,%d", H(scanner).c_str(), first, second);
    int32_t status;
    StDevice* device = Enter(call, scanner, &status);
    if (device == nullptr) return status;
    device->beep[0] = first;
    device->beep[1] = second;
    ++device->beeps;
    return VLM_KT_OK;
  });
}

int32_t VlmKTGetSpecificScanners(const char* model, VLM_KT_SERIAL_NUMBER_ST* entries, uint32_t* count) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetSpecificScanners", "%s,%s,%s", Text(model).c_str(), P(entries),
                  In(count, count ? *count : 0).c_str());
    if (int32_t status = call.Begin()) return status;
    if (model == nullptr || count == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    return Sim().ListScanners(model, entries, count);
  });
}

int32_t VlmKTGetVersionInfo(VLM_KT_HANDLE scanner, int32_t kind, char* buffer, int32_t* size) {
  return Guarded([&] {
    ClKtCall call("VlmKTGetVersionInfo", "%s,%d,%s,%s", H(scanner).c_str(), kind, P(buffer),
                  In(size, size ? *size : 0).c_str());
    int32_t status;
    if (Enter(call, scanner, &status) == nullptr) return status;
    if (size == nullptr) return VLM_KT_E_INVALID_PARAMETER;
    if (kind == VLM_KT_VERSION_FIRMWARE) return CopyText("KT10 firmware 3.2.0 (build 2041)", buffer, size);
    if (kind == VLM_KT_VERSION_LIBRARY) return CopyText("VelmoraOrvexAPI 2.1.0", buffer, size);
    return VLM_KT_E_INVALID_PARAMETER;
  });
}
#endif

}  // extern "C"
