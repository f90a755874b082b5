#pragma once
// Records and callback types shared by the frame grabber and its host.

#include <cstdint>

namespace Vlm {
namespace pv {

// Host callbacks; userData and context are the host's values given to
// StartCapture, channel the host's channel number. Bitmaps are bitmap blocks.
using FGStartedCallback = void (*)(void* userData, int32_t channel, void* context);
using FGFinishedCallback = void (*)(void* userData, int32_t channel, void* context);
using FGFrameCallback = void (*)(void* userData, int32_t channel, const void* frame, void* context);
using FGDataCallback = void (*)(void* userData, int32_t channel, int32_t mode, const void* image, void* context);
using FGErrorCallback = void (*)(void* userData, int32_t channel, const char* text, void* context);
using FGMessageCallback = void (*)(void* userData, int32_t channel, const char* text, void* context);

// Frame format of a capture mode; resolutions in dots per inch.
struct FGFrameFormat {
  int32_t nWidth;
  int32_t nHeight;
  int32_t nXResolution;
  int32_t nYResolution;
  int32_t nBitsPerPixel;
};

// Frame information as stored in the host's memory: value at offset 0
// (type 0 and 1), status at offset 8 (type 1).
struct FGFrameInfo {
  double dValue;
  int32_t nStatus;
};

// What one capture thread keeps of its start.
struct ClCaptureCallbacks {
  void* pUserData = nullptr;
  int32_t nChannel = 0;
  int32_t nMode = 0;
  FGStartedCallback pStarted = nullptr;
  FGFinishedCallback pFinished = nullptr;
  FGFrameCallback pFrame = nullptr;
  FGDataCallback pData = nullptr;
  FGErrorCallback pError = nullptr;
  FGMessageCallback pMessage = nullptr;
  void* pContext = nullptr;
  bool bStartedSent = false;
};

// Capture modes of the frame grabber.
constexpr int32_t kFGModeLive = 0;
constexpr int32_t kFGModePlain = 1;
constexpr int32_t kFGModeRolled = 2;
constexpr int32_t kFGModeFastPlain = 3;
constexpr int32_t kFGModePreview = 4;
constexpr int32_t kFGModePreviewAutoDetect = 5;

}  // namespace pv
}  // namespace Vlm
