#pragma once
// State of the simulated KT10 scanners, shared by the entry points and the
// test controls. Every member function is thread-safe; frame calls wait for
// their frame time without holding the lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "external/velmoraorvexapi/VelmoraOrvexAPISim.h"

namespace VlmKtSim {

struct StDevice;

enum class EGrab { eImage, ePreview, eRoll };

// One entry-point call in progress: holds the lock from its start (the call
// is recorded, an armed failure taken) until Leave or the end of its scope.
class ClKtCall {
 public:
  ClKtCall(const char* function, const char* argumentFormat, ...) __attribute__((format(printf, 3, 4)));
  ~ClKtCall() = default;
  ClKtCall(const ClKtCall&) = delete;
  ClKtCall& operator=(const ClKtCall&) = delete;

  // Status to return at once: an armed failure, or -2 when the library is not
  // initialised and `needsInit`; 0 to go on.
  int32_t Begin(bool needsInit = true);
  // The device of an open handle, or null with *status set (-44 unknown, -60 gone).
  StDevice* Device(VLM_KT_HANDLE handle, int32_t* status);
  std::unique_lock<std::mutex>& Lock() { return m_lock; }

 private:
  std::unique_lock<std::mutex> m_lock;
  const char* m_pFunction;
};

class ClKtSimulator {
 public:
  static ClKtSimulator& Instance();

  // Text of a handle for the call record: "[serial]", "[?]" or "[null]".
  void HandleText(VLM_KT_HANDLE handle, char* buffer, size_t size);

  // Entry points whose work needs more than the device record.
  int32_t Initialize(const char* text);
  int32_t Uninitialize();
  int32_t ListScanners(const char* model, VLM_KT_SERIAL_NUMBER_ST* entries, uint32_t* count);
  int32_t Open(VLM_KT_HANDLE* scanner, const char* serial);
  int32_t Close(VLM_KT_HANDLE* scanner);
  const char* Describe(int32_t status);
  // A frame call, `call` already begun with the handle's device checked:
  // pacing, scripts, disconnects, stuck scanners, then the pixels.
  int32_t Grab(ClKtCall& call, StDevice* device, EGrab what, uint8_t* pixels, VLM_KT_FRAME_INFO_ST* info,
               int32_t* rollStatus);

  // Test controls.
  void Reset();
  int32_t SetScanners(const VlmKTSimScanner* scanners, uint32_t count);
  int32_t FailNthCall(const char* function, uint32_t n, int32_t status);
  void FailInitialize(int32_t status);
  void SetErrorDescription(int32_t status, const char* text);
  int32_t ScriptFrames(int32_t which, const VlmKTSimFrame* frames, uint32_t count);
  int32_t ScriptRoll(const VlmKTSimRollStep* steps, uint32_t count);
  int32_t DisconnectAtGrab(const char* serial, uint32_t n, int32_t status);
  int32_t SetStuck(const char* serial, bool stuck);
  int32_t SetCondition(const char* serial, uint32_t condition);
  void SetFramePeriod(uint32_t microseconds);
  int32_t GetScannerState(const char* serial, VlmKTSimScannerState* state);
  int32_t InitializeCount();
  uint32_t CallCount();
  int32_t GetCall(uint32_t index, char* buffer, uint32_t size);
  uint32_t CountCalls(const char* function);
  void ClearCalls();

 private:
  friend class ClKtCall;
  struct StState;
  ClKtSimulator();
  ~ClKtSimulator();

  StState* m_pState;
};

// Scanner record the entry points read and write under the call's lock.
struct StDevice {
  std::string serial;
  std::string model;
  int32_t captureMode = VLM_KT_MODE_IDLE;
  int32_t led[2] = {0, 0};
  int32_t beep[2] = {0, 0};
  int32_t beeps = 0;
  int32_t display[2] = {0, 0};
  uint32_t condition = 0;
  std::string autoCaptureBeep = "1";
};

}  // namespace VlmKtSim
