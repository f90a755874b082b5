#include "framegrabber/CapturingThread.h"

#include <cstdio>
#include <new>
#include <string>

#include "framegrabber/FGChannel.h"
#include "framegrabber/FGCodes.h"
#include "framegrabber/PVException.h"
#include "framegrabber/SimpleBitmap.h"
#include "platform/System.h"

namespace Vlm {
namespace pv {
namespace {

constexpr uint32_t kPausedSleep = 50;
constexpr uint32_t kGrabSleep = 5;
constexpr int32_t kNotInitialized = -2;
// A grab result that asks for the full image (no KT10 grab returns it).
constexpr int32_t kGrabFullImage = -1;
// An error text composed without allocating: the longest message of the
// in-house exceptions (1023 characters) and its code.
constexpr size_t kErrorTextRoom = 1100;

// A white block of the frame format of a mode.
ClOwnedBitmap MakeBlock(ClFGChannel& channel, int32_t mode, bool formatBits) {
  const FGFrameFormat f = channel.GetFrameFormat(mode);
  ClOwnedBitmap block;
  const uint32_t bits = formatBits ? static_cast<uint32_t>(f.nBitsPerPixel) : 8u;
  ClSimpleBitmap::Create(block.Block(), bits, f.nWidth, f.nHeight);
  ClSimpleBitmap::SetResolution(block.Get(), static_cast<uint32_t>(f.nXResolution),
                                static_cast<uint32_t>(f.nYResolution));
  ClSimpleBitmap::FillWhite(block.Get());
  return block;
}

}  // namespace

ClCapturingThread::ClCapturingThread(ClFGChannel& channel, const ClCaptureCallbacks& callbacks)
    : m_channel(channel), m_record(callbacks) {}

int32_t ClCapturingThread::Join() {
  if (IsCurrentThread()) throw ClPVException(kFGTextInvalidState, kFGInvalidState);
  m_nState.store(eStopped);
  return CXNBWorkerThread::Join();
}

int32_t ClCapturingThread::ReportError(const std::exception& e, bool otherFamilyHasCode) {
  int32_t code = kFGUnknownError;
  if (const auto* pv = dynamic_cast<const ClPVException*>(&e))
    code = pv->GetCode();
  else if (const auto* other = dynamic_cast<const CXOtherException*>(&e); other && otherFamilyHasCode)
    code = other->GetCode();
  else if (const auto* system = dynamic_cast<const CXSystemException*>(&e))
    code = system->GetCode();
  if (!m_record.pError) return code;
  // Often the failure is a failed allocation: without memory for the whole
  // text, as much of it as fits here.
  std::string composed;
  char cut[kErrorTextRoom];
  const char* text = cut;
  try {
    composed = std::string(e.what()) + " Error: " + std::to_string(code);
    text = composed.c_str();
  } catch (const std::bad_alloc&) {
    std::snprintf(cut, sizeof cut, "%s Error: %d", e.what(), static_cast<int>(code));
  }
  m_record.pError(m_record.pUserData, m_record.nChannel, text, m_record.pContext);
  return code;
}

void ClCapturingThread::ReportNotInitialized() {
  if (!m_record.pMessage) return;
  char text[64];  // nothing to allocate while grabbing
  std::snprintf(text, sizeof text, "The scanner is not initialized. Number: %d", static_cast<int>(kNotInitialized));
  m_record.pMessage(m_record.pUserData, m_record.nChannel, text, m_record.pContext);
}

void ClCapturingThread::SendStartedOnce() {
  if (m_record.bStartedSent || !m_record.pStarted) return;
  m_record.pStarted(m_record.pUserData, m_record.nChannel, m_record.pContext);
  m_record.bStartedSent = true;
}

void ClCapturingThread::DeliverFrame(const uint8_t* block) {
  if (!m_record.pFrame) return;
  SendStartedOnce();
  m_record.pFrame(m_record.pUserData, m_record.nChannel, block, m_record.pContext);
}

void ClCapturingThread::DeliverData(const uint8_t* block) {
  if (!m_record.pData) return;
  SendStartedOnce();
  m_record.pData(m_record.pUserData, m_record.nChannel, m_record.nMode, block, m_record.pContext);
}

int32_t ClCapturingThread::Run() {
  StoreThreadId();
  sys::SetThreadName(kThreadName);
  int32_t code = 0;
  int32_t extra = 0;
  bool prepared = false;
  try {
    m_channel.EnsureOpen();
    m_channel.ApplyCaptureMode(m_record.nMode);
    m_channel.PrepareCapture(m_record.nMode, &extra);
    prepared = true;
  } catch (const std::exception& e) {
    code = ReportError(e, false);
  } catch (...) {
    code = ReportError(ClPVException(kFGTextUnknownError, kFGUnknownError), false);
  }
  if (prepared) {
    try {
      Capture(extra);
    } catch (const std::exception& e) {
      code = ReportError(e, true);
    } catch (...) {
      code = ReportError(ClPVException(kFGTextUnknownError, kFGUnknownError), true);
    }
    try {
      m_channel.FinishCapture(m_record.nMode, extra);
    } catch (const std::exception& e) {
      if (code == 0) code = ReportError(e, true);
    }
  }
  if (m_record.pFinished) {
    m_record.pFinished(m_record.pUserData, m_record.nChannel, m_record.pContext);
    m_record.bStartedSent = false;
  }
  return code;
}

void ClCapturingThread::Capture(int32_t extra) {
  switch (m_record.nMode) {
    case kFGModeLive:
      CaptureLive(extra);
      break;
    case kFGModePlain:
      CaptureNewFrames(extra);
      break;
    case kFGModeRolled:
      CaptureRolled(extra);
      break;
    case kFGModePreview:
      CapturePreview(extra);
      break;
    case kFGModePreviewAutoDetect:
    case 6:
    case 7:
    case 8:
    case 22:
    case 23:
      CaptureAutoDetect(extra);
      break;
    default: {
      const std::string text = "The capture mode: " + std::to_string(m_record.nMode) + " is not supported.";
      throw ClPVException(text.c_str(), kFGCaptureMode);
    }
  }
}

bool ClCapturingThread::PausedPass(bool* resumed) {
  if (GetState() != ePaused) return false;
  if (resumed != nullptr) *resumed = true;
  sys::Sleep(kPausedSleep);
  return true;
}

void ClCapturingThread::CaptureLive(int32_t extra) {
  m_channel.SetPreviewMode(false);
  ClOwnedBitmap block = MakeBlock(m_channel, kFGModeLive, true);
  uint8_t* pixels = ClSimpleBitmap::Pixels(block.Get());
  while (GetState() != eStopped) {
    if (PausedPass(nullptr)) continue;
    const int32_t r = m_channel.GrabFrame(kFGModeLive, block.Get(), pixels, extra);
    if (r == kNotInitialized)
      ReportNotInitialized();
    else if (GetState() == eRunning)
      DeliverFrame(block.Get());
    if (GetState() != eStopped) sys::Sleep(kGrabSleep);
  }
}

void ClCapturingThread::CaptureNewFrames(int32_t extra) {
  bool resumed = false;
  m_channel.SetPreviewMode(false);
  ClOwnedBitmap block = MakeBlock(m_channel, m_record.nMode, false);
  uint8_t* pixels = ClSimpleBitmap::Pixels(block.Get());
  while (GetState() != eStopped) {
    if (PausedPass(&resumed)) continue;
    const int32_t r = m_channel.GrabFrameFlagged(m_record.nMode, block.Get(), pixels, resumed ? 1 : 0, extra);
    if (r == kNotInitialized) {
      ReportNotInitialized();
      sys::Sleep(kGrabSleep);
    } else if (resumed) {
      resumed = false;  // the first frame after a pause is dropped
      sys::Sleep(kGrabSleep);
    } else if (GetState() == eRunning) {
      DeliverFrame(block.Get());
      uint8_t* grabbed = block.Get();
      if (m_channel.IsNewFrame(&grabbed, r) && GetState() != eStopped) DeliverData(block.Get());
      sys::Sleep(kGrabSleep);
    }
  }
}

// The library call paces this loop: it sleeps only while paused.
void ClCapturingThread::CaptureRolled(int32_t extra) {
  bool resumed = false;
  bool delivered = false;
  m_channel.SetPreviewMode(false);
  ClOwnedBitmap block = MakeBlock(m_channel, kFGModeRolled, false);
  uint8_t* pixels = ClSimpleBitmap::Pixels(block.Get());
  while (GetState() != eStopped) {
    if (PausedPass(&resumed)) continue;
    const int32_t r = m_channel.GrabFrame(kFGModeRolled, block.Get(), pixels, extra);
    if (r == kNotInitialized) {
      ReportNotInitialized();
      continue;
    }
    if (resumed) {
      resumed = false;
      continue;
    }
    // After a finished roll went to the data callback, frames are white
    // until a roll is under way again.
    if (delivered) ClSimpleBitmap::FillWhite(block.Get());
    if (GetState() != eRunning) continue;
    DeliverFrame(block.Get());
    if (r != 0) {
      if (!delivered && GetState() == eRunning) {
        DeliverData(block.Get());
        delivered = true;
      }
    } else {
      delivered = false;
    }
  }
}

void ClCapturingThread::CapturePreview(int32_t extra) {
  m_channel.SetPreviewMode(true);
  ClOwnedBitmap preview = MakeBlock(m_channel, kFGModePreview, false);
  ClOwnedBitmap image = MakeBlock(m_channel, kFGModeLive, false);
  uint8_t* pixels = ClSimpleBitmap::Pixels(preview.Get());
  while (GetState() != eStopped) {
    if (PausedPass(nullptr)) continue;
    const int32_t r = m_channel.GrabFrame(kFGModePreview, preview.Get(), pixels, extra);
    if (r == kNotInitialized) {
      ReportNotInitialized();
    } else if (GetState() != eStopped) {
      DeliverFrame(preview.Get());
    } else if (r == kGrabFullImage) {
      m_channel.GrabFrame(kFGModeLive, image.Get(), ClSimpleBitmap::Pixels(image.Get()), extra);
      if (GetState() == eStopped) DeliverData(image.Get());
    }
    sys::Sleep(kGrabSleep);
  }
}

void ClCapturingThread::CaptureAutoDetect(int32_t extra) {
  const int32_t mode = m_record.nMode;
  m_channel.SetPreviewMode(true);
  ClOwnedBitmap preview = MakeBlock(m_channel, mode, false);
  ClOwnedBitmap image = MakeBlock(m_channel, kFGModeLive, false);
  uint8_t* previewPixels = ClSimpleBitmap::Pixels(preview.Get());
  uint8_t* imagePixels = ClSimpleBitmap::Pixels(image.Get());
  while (GetState() != eStopped) {
    if (PausedPass(nullptr)) continue;
    try {
      const int32_t r = m_channel.GrabFrame(mode, preview.Get(), previewPixels, extra);
      if (r == kNotInitialized) {
        ReportNotInitialized();
        sys::Sleep(kGrabSleep);
        continue;
      }
      if (GetState() != eRunning) continue;
      DeliverFrame(preview.Get());
      uint8_t* grabbed = preview.Get();
      if (m_channel.IsNewFrame(&grabbed, r) || r == kGrabFullImage) {
        const int32_t r2 = m_channel.GrabFrame(kFGModeLive, image.Get(), imagePixels, extra);
        if (r2 == 0 && GetState() == eRunning) DeliverData(image.Get());
      }
      sys::Sleep(kGrabSleep);
    } catch (const CXOtherException& e) {
      // A grab refused because the host paused the scanner meanwhile.
      if (e.GetCode() != kFGInvalidState || GetState() != ePaused) throw;
      sys::Sleep(kGrabSleep);
    }
  }
}

}  // namespace pv
}  // namespace Vlm
