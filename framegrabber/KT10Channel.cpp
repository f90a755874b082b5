#include "framegrabber/KT10Channel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framegrabber/FGCodes.h"
#include "framegrabber/KTLib.h"
#include "framegrabber/KTScannerException.h"
#include "framegrabber/PVException.h"

namespace Vlm {
namespace pv {
namespace {

constexpr uint32_t kBitsPerPixel = 8;

// A stop for host-thread requests: the scanner has answered -2 for too long.
CKTLib::StopRequest HostDeadline(int32_t milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  return [deadline] { return std::chrono::steady_clock::now() >= deadline; };
}

bool IsKnownProperty(int32_t id) {
  return id == ClKT10Channel::kPropertyReadOnly || id == ClKT10Channel::kPropertyKeepInfo ||
         id == ClKT10Channel::kPropertyLED || id == ClKT10Channel::kPropertyBeep ||
         id == ClKT10Channel::kPropertyAutoCaptureBeep;
}

// A grab that a stop or a deadline cut short is reported as the -2 it saw.
void CheckRepeated(bool grabbed, const char* fallback) {
  if (!grabbed) CKTLib::Instance().CheckStatus(VLM_KT_E_NOT_READY, fallback);
}

}  // namespace

ClKT10Channel::ClKT10Channel(int32_t scannerIndex) : m_nScannerIndex(scannerIndex) {}

ClKT10Channel::~ClKT10Channel() {
  try {
    StopCapture();
  } catch (...) {
  }
  std::lock_guard<std::mutex> lock(m_scannerMutex);
  m_serialNumber.clear();
  m_pScanner.reset();
}

void ClKT10Channel::TranslateScannerError(const CKTScannerException& e) {
  switch (e.GetCode()) {
    case VLM_KT_E_NOT_AVAILABLE:
      throw ClPVException(kFGTextNotSupported, kFGNotSupported);
    case VLM_KT_E_SYSTEM:
      throw ClPVException(kFGTextSystemCall, kFGSystemCall);
    case VLM_KT_E_NOT_SUPPORTED:
      throw ClPVException(kFGTextFeatureNotSupported, kFGNotSupported);
    case VLM_KT_E_TRANSFER_LOST:
    case VLM_KT_E_DISCONNECTED:
      throw ClPVException(kFGTextDisconnected, kFGDisconnected);
    case VLM_KT_E_INVALID_STATE:
      throw ClPVException(kFGTextInvalidState, kFGInvalidState);
    case VLM_KT_E_INVALID_PARAMETER:
      throw ClPVException(kFGTextInvalidParameter, kFGInvalidParameter);
    case VLM_KT_E_NOT_READY:
      throw ClPVException(kFGTextNotInitialized, kFGNotInitialized);
    default:
      throw ClPVException(kFGTextUnknownError, kFGUnknownError);
  }
}

int32_t ClKT10Channel::ScannerModeFor(int32_t mode, bool keepInformation, int32_t current) {
  if (keepInformation) return kScannerModeKeepInfo;
  switch (mode) {
    case kFGModeLive:
      return VLM_KT_MODE_LIVE;
    case kFGModeRolled:
      return VLM_KT_MODE_ROLLED;
    case kFGModePreview:
      return VLM_KT_MODE_PREVIEW;
    case kFGModePreviewAutoDetect:
      return VLM_KT_MODE_AUTO_DETECT;
    default:
      return current;
  }
}

template <typename F>
auto ClKT10Channel::Translated(F work) -> decltype(work()) {
  try {
    return work();
  } catch (const CKTScannerException& e) {
    TranslateScannerError(e);
  }
}

std::shared_ptr<CKTScanner> ClKT10Channel::Scanner() const {
  std::lock_guard<std::mutex> lock(m_scannerMutex);
  return m_pScanner;
}

std::string ClKT10Channel::SerialNumber() const {
  std::lock_guard<std::mutex> lock(m_scannerMutex);
  return m_serialNumber;
}

void ClKT10Channel::EnsureOpen() {
  Translated([&] {
    std::lock_guard<std::mutex> lock(m_scannerMutex);
    if (m_pScanner) return;
    const std::vector<VLM_KT_SERIAL_NUMBER_ST> serials = CKTLib::Instance().ListScannerSerials(CKTLib::kModel);
    if (m_nScannerIndex < 0 || static_cast<size_t>(m_nScannerIndex) >= serials.size())
      throw ClPVException(kFGTextDisconnected, kFGDisconnected);
    const VLM_KT_SERIAL_NUMBER_ST& serial = serials[static_cast<size_t>(m_nScannerIndex)];
    std::shared_ptr<CKTScanner> scanner = CKTScanner::Open(serial);
    // The serial number first: without memory for it the scanner is closed again.
    m_serialNumber.assign(serial.szSerialNumber, strnlen(serial.szSerialNumber, sizeof(serial.szSerialNumber)));
    m_pScanner = std::move(scanner);
  });
}

void ClKT10Channel::ApplyCaptureMode(int32_t mode) {
  const int32_t scannerMode = ScannerModeFor(mode, m_bKeepInfo.load(), m_nScannerMode.load());
  m_nScannerMode = scannerMode;
  EnsureOpen();
  Translated([&] {
    const std::shared_ptr<CKTScanner> scanner = Scanner();
    CKTLib::Instance().SetCaptureMode(*scanner, scannerMode);
    scanner->SetIdle(scannerMode == kScannerModeIdle);
  });
}

FGFrameFormat ClKT10Channel::GetFrameFormat(int32_t mode) {
  EnsureOpen();
  return Translated([&] {
    const std::shared_ptr<CKTScanner> scanner = Scanner();
    const CKTLib& lib = CKTLib::Instance();
    StKTPair size{0, 0};
    StKTPair dpi{0, 0};
    switch (mode) {
      case kFGModeLive:
        size = lib.GetImageSize(*scanner);
        dpi = lib.GetImageDPI(*scanner);
        break;
      case kFGModeRolled:
        size = lib.GetRollImageSize(*scanner);
        dpi = lib.GetRollImageDPI(*scanner);
        break;
      case kFGModePreview:
      case kFGModePreviewAutoDetect:
        size = lib.GetPreviewImageSize(*scanner);
        dpi = lib.GetPreviewImageDPI(*scanner);
        break;
      default:
        break;
    }
    return FGFrameFormat{size.a, size.b, dpi.a, dpi.b, static_cast<int32_t>(kBitsPerPixel)};
  });
}

void ClKT10Channel::StoreFrameInfo(double value, int32_t status) {
  std::lock_guard<std::mutex> lock(m_infoMutex);
  m_dFrameValue = value;
  m_nFrameStatus = status;
}

FGFrameInfo ClKT10Channel::LoadFrameInfo() const {
  std::lock_guard<std::mutex> lock(m_infoMutex);
  return FGFrameInfo{m_dFrameValue, m_nFrameStatus};
}

int32_t ClKT10Channel::GrabFrame(int32_t mode, uint8_t*, uint8_t* pixels, int32_t) {
  std::shared_ptr<CKTScanner> scanner = Scanner();
  if (!scanner) {
    EnsureOpen();
    scanner = Scanner();
  }
  return Translated([&] {
    const CKTLib& lib = CKTLib::Instance();
    const CKTLib::StopRequest stop = [this] { return IsStopRequested(); };
    m_bNewFrame = false;
    // The grab's pair is built here and published whole at its end: a reader
    // sees the previous grab's pair until then. Only this thread writes it.
    int32_t status = LoadFrameInfo().nStatus;
    double value = 0.0;
    bool newFrame = false;
    bool grabbed = true;
    int32_t r = 0;
    VLM_KT_FRAME_INFO_ST info{};
    switch (mode) {
      case kFGModeLive:
        grabbed = lib.GetImage(*scanner, pixels, &info, stop);
        if (grabbed) {
          value = info.dValue;
          status = info.nStatus;
          r = status;
        }
        break;
      case kFGModePreview:
      case kFGModePreviewAutoDetect:
        grabbed = lib.GetPreviewImageInfo(*scanner, pixels, &info, stop);
        if (grabbed) {
          value = info.dValue;
          status = info.nStatus;
          newFrame = mode == kFGModePreviewAutoDetect && info.nFlag != 0;
        }
        break;
      case kFGModeRolled: {
        const int32_t s = lib.GetRollImageInfo(*scanner, pixels);
        if (s == 0) {
          status = 0;
          r = 1;
        } else if (s >= VLM_KT_ROLL_END_FIRST && s <= VLM_KT_ROLL_END_LAST) {
          status = s;
          r = 1;
        }
        break;
      }
      default:
        break;
    }
    const bool keepInfo = m_bKeepInfo.load();
    if (!grabbed) {
      // A stop cut the grab short: no new frame, no new information.
      if (!keepInfo) StoreFrameInfo(0.0, 0);
      return 0;
    }
    if (status == VLM_KT_E_NOT_READY) r = VLM_KT_E_NOT_READY;
    if (!keepInfo && mode != kFGModeRolled) {
      status = 0;
      value = 0.0;
    }
    StoreFrameInfo(value, status);
    m_bNewFrame = newFrame;
    return r;
  });
}

int32_t ClKT10Channel::GrabFrameFlagged(int32_t mode, uint8_t* block, uint8_t* pixels, intptr_t, int32_t extra) {
  return GrabFrame(mode, block, pixels, extra);
}

bool ClKT10Channel::IsNewFrame(uint8_t**, int32_t) {
  return m_bNewFrame;
}

void ClKT10Channel::SnapImage(void** bitmap) {
  EnsureOpen();
  if (bitmap == nullptr) throw ClPVException(kFGTextInvalidParameter, kFGInvalidParameter);
  if (*bitmap != nullptr) return;
  Translated([&] {
    const std::shared_ptr<CKTScanner> scanner = Scanner();
    const CKTLib& lib = CKTLib::Instance();
    const StKTPair size = lib.GetImageSize(*scanner);
    ClOwnedBitmap block;
    ClSimpleBitmap::Create(block.Block(), kBitsPerPixel, size.a, size.b);
    CheckRepeated(
        lib.GetImage(*scanner, ClSimpleBitmap::Pixels(block.Get()), nullptr, HostDeadline(HostRetryMilliseconds())),
        "GetImage failed");
    const StKTPair dpi = lib.GetImageDPI(*scanner);
    ClSimpleBitmap::SetResolution(block.Get(), static_cast<uint32_t>(dpi.a), static_cast<uint32_t>(dpi.b));
    *bitmap = block.Detach();
  });
}

ClOwnedBitmap ClKT10Channel::TakeImage(int32_t mode) {
  ApplyCaptureMode(mode);
  return Translated([&] {
    const std::shared_ptr<CKTScanner> scanner = Scanner();
    const CKTLib& lib = CKTLib::Instance();
    ClOwnedBitmap block;
    StKTPair size{0, 0};
    StKTPair dpi{0, 0};
    switch (mode) {
      case kFGModeLive:
        size = lib.GetImageSize(*scanner);
        ClSimpleBitmap::Create(block.Block(), kBitsPerPixel, size.a, size.b);
        CheckRepeated(
            lib.GetImage(*scanner, ClSimpleBitmap::Pixels(block.Get()), nullptr, HostDeadline(HostRetryMilliseconds())),
            "GetImage failed");
        dpi = lib.GetImageDPI(*scanner);
        break;
      case kFGModeRolled:
        size = lib.GetRollImageSize(*scanner);
        ClSimpleBitmap::Create(block.Block(), kBitsPerPixel, size.a, size.b);
        while (lib.GetRollImageInfo(*scanner, ClSimpleBitmap::Pixels(block.Get())) != 0) {
          if (IsStopRequested()) break;
        }
        dpi = lib.GetRollImageDPI(*scanner);
        break;
      case kFGModePreview:
      case kFGModePreviewAutoDetect:
        size = lib.GetPreviewImageSize(*scanner);
        ClSimpleBitmap::Create(block.Block(), kBitsPerPixel, size.a, size.b);
        CheckRepeated(
            lib.GetPreviewImage(*scanner, ClSimpleBitmap::Pixels(block.Get()), HostDeadline(HostRetryMilliseconds())),
            "GetPreviewImage failed.");
        dpi = lib.GetPreviewImageDPI(*scanner);
        break;
      default:
        return ClOwnedBitmap();
    }
    ClSimpleBitmap::SetResolution(block.Get(), static_cast<uint32_t>(dpi.a), static_cast<uint32_t>(dpi.b));
    return block;
  });
}

void ClKT10Channel::SetProperty(int32_t id, int32_t value) {
  if (id == kPropertyReadOnly) throw ClPVException(kFGTextReadOnly, kFGReadOnly);
  if (!IsKnownProperty(id)) throw ClPVException(kFGTextBadProperty, kFGBadProperty);
  EnsureOpen();
  Translated([&] {
    const std::shared_ptr<CKTScanner> scanner = Scanner();
    const CKTLib& lib = CKTLib::Instance();
    const uint32_t bits = static_cast<uint32_t>(value);
    switch (id) {
      case kPropertyKeepInfo:
        m_bKeepInfo = value != 0;
        break;
      case kPropertyLED:
        lib.SetLED(*scanner, static_cast<int32_t>(bits >> 8), value);
        break;
      case kPropertyBeep:
        lib.Beep(*scanner, static_cast<int32_t>(bits >> 16), value & 0xFFFF);
        break;
      case kPropertyAutoCaptureBeep: {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", value);
        lib.SetPropertyA(*scanner, "AUTO_CAPTURE_BEEP", text);
        break;
      }
      default:
        break;
    }
  });
}

int32_t ClKT10Channel::GetProperty(int32_t id) {
  if (!IsKnownProperty(id)) throw ClPVException(kFGTextBadProperty, kFGBadProperty);
  EnsureOpen();
  return Translated([&]() -> int32_t {
    switch (id) {
      case kPropertyReadOnly:
        return 1;
      case kPropertyKeepInfo:
        return m_bKeepInfo.load() ? 1 : 0;
      case kPropertyAutoCaptureBeep: {
        const std::string text = CKTLib::Instance().GetPropertyA(*Scanner(), "AUTO_CAPTURE_BEEP");
        return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
      }
      default:
        return 0;
    }
  });
}

double ClKT10Channel::GetCondition() {
  EnsureOpen();
  return Translated([&] { return static_cast<double>(CKTLib::Instance().GetScannerCondition(*Scanner())); });
}

void ClKT10Channel::GetFrameInfo(int32_t type, void* info) {
  if (type != 0 && type != 1) {
    const std::string text =
        "The frame information type: " + std::to_string(type) + " isn't supported by this frame grabber.";
    throw ClPVException(text.c_str(), kFGFrameInfoType);
  }
  if (info == nullptr) throw ClPVException(kFGTextInvalidParameter, kFGInvalidParameter);
  const FGFrameInfo current = LoadFrameInfo();
  auto* bytes = static_cast<uint8_t*>(info);
  std::memcpy(bytes, &current.dValue, sizeof(current.dValue));
  if (type == 1) std::memcpy(bytes + sizeof(current.dValue), &current.nStatus, sizeof(current.nStatus));
}

void ClKT10Channel::StopCapture() {
  if (CaptureThread() == nullptr) return;
  ClAsynchronFGChannel::StopCapture();
  const std::shared_ptr<CKTScanner> scanner = Scanner();
  if (!scanner) return;
  Translated([&] {
    try {
      CKTLib::Instance().SetCaptureMode(*scanner, kScannerModeIdle);
    } catch (const CKTScannerDisconnected&) {
    }
    scanner->SetIdle(true);
    m_nScannerMode = kScannerModeIdle;
  });
}

void ClKT10Channel::PauseCapture(bool pause) {
  EnsureOpen();
  Translated([&] {
    const std::shared_ptr<CKTScanner> scanner = Scanner();
    const CKTLib& lib = CKTLib::Instance();
    if (pause) {
      ChangeCaptureState(true);
      lib.SetCaptureMode(*scanner, kScannerModeIdle);
      scanner->SetIdle(true);
    } else {
      const int32_t mode = m_nScannerMode.load();
      lib.SetCaptureMode(*scanner, mode);
      scanner->SetIdle(mode == kScannerModeIdle);
      ChangeCaptureState(false);
    }
  });
}

void ClKT10Channel::Reserved4(intptr_t, intptr_t) {
  throw ClPVException(kFGTextNotSupported, kFGNotSupported);
}

void ClKT10Channel::Reserved7(intptr_t, intptr_t, intptr_t, intptr_t) {
  throw ClPVException(kFGTextNotSupported, kFGNotSupported);
}

void ClKT10Channel::Reserved8(double, double) {
  throw ClPVException(kFGTextNotSupported, kFGNotSupported);
}

}  // namespace pv
}  // namespace Vlm
