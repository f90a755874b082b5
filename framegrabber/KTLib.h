#pragma once
// Binding of the scanner library VelmoraOrvexAPI: loads it by name, resolves
// its entry points and offers the calls the channel needs, each followed by
// a status check that turns a non-zero status into a scanner exception. One
// binding serves the process; a use count ties its life to its users.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "external/velmoraorvexapi/VelmoraOrvexAPI.h"
#include "framegrabber/SharedLibLoader.h"

namespace Vlm {
namespace pv {

class CKTScanner;

// The library or one of its required entry points could not be loaded: the
// text is the name, ": " and the system's description of the code.
class CKTLibLoadError : public std::runtime_error {
 public:
  CKTLibLoadError(const std::string& name, uint32_t code);
  uint32_t GetCode() const { return m_nCode; }

 private:
  uint32_t m_nCode;
};

struct StKTPair {
  int32_t a;
  int32_t b;
};

class CKTLib {
 public:
  static constexpr const char* kLibraryName = "VelmoraOrvexAPI";
  static constexpr const char* kInitializeText = "PV3K";
  static constexpr const char* kModel = "KT10";
  static constexpr int32_t kPropertyRoom = VLM_KT_PROPERTY_ROOM;
  static constexpr int32_t kVersionRoom = VLM_KT_VERSION_ROOM;

  // Asked between two repetitions of a call answering -2: true ends them.
  using StopRequest = std::function<bool()>;

  struct StEntryPoints {
    decltype(&VlmKTInitialize) Initialize = nullptr;
    decltype(&VlmKTUninitialize) Uninitialize = nullptr;
    decltype(&VlmKTGetScanners) GetScanners = nullptr;
    decltype(&VlmKTOpenScanner) OpenScanner = nullptr;
    decltype(&VlmKTCloseScanner) CloseScanner = nullptr;
    decltype(&VlmKTGetImageSize) GetImageSize = nullptr;
    decltype(&VlmKTGetPreviewImageSize) GetPreviewImageSize = nullptr;
    decltype(&VlmKTGetSerialNumber) GetSerialNumber = nullptr;
    decltype(&VlmKTSetLED) SetLED = nullptr;
    decltype(&VlmKTLiveDetection) LiveDetection = nullptr;
    decltype(&VlmKTGetImage) GetImage = nullptr;
    decltype(&VlmKTGetPreviewImage) GetPreviewImage = nullptr;
    decltype(&VlmKTSetPropertyA) SetPropertyA = nullptr;
    decltype(&VlmKTGetPropertyA) GetPropertyA = nullptr;
    decltype(&VlmKTGetErrorDescriptionA) GetErrorDescriptionA = nullptr;
    decltype(&VlmKTGetPreviewImageInfo) GetPreviewImageInfo = nullptr;
    decltype(&VlmKTGetImageDPI) GetImageDPI = nullptr;
    decltype(&VlmKTGetPreviewImageDPI) GetPreviewImageDPI = nullptr;
    decltype(&VlmKTGetRollImageSize) GetRollImageSize = nullptr;
    decltype(&VlmKTGetRollImageDPI) GetRollImageDPI = nullptr;
    decltype(&VlmKTSetCaptureMode) SetCaptureMode = nullptr;
    decltype(&VlmKTGetRollImageInfo) GetRollImageInfo = nullptr;
    // Optional: null when the library lacks them.
    decltype(&VlmKTGetScannerCondition) GetScannerCondition = nullptr;
    decltype(&VlmKTSetDisplayData) SetDisplayData = nullptr;
    decltype(&VlmKTBeep) Beep = nullptr;
    decltype(&VlmKTGetSpecificScanners) GetSpecificScanners = nullptr;
    decltype(&VlmKTGetVersionInfo) GetVersionInfo = nullptr;
  };

  // Creates the binding if there is none (a load failure leaves none and
  // raises CKTLibLoadError), raises the use count, then initialises the
  // library (a non-zero status raises the scanner exception).
  static void InitializeScannerLibrary();
  // Uninitialises the library; the last user's release discards the binding
  // and frees the library. Nothing happens without a binding.
  static void ReleaseScannerLibrary();
  // Discards a remaining binding without uninitialising (process end).
  static void DiscardScannerLibrary();
  static bool HasBinding();
  static uint32_t UseCount();
  // The process's binding; without one: ClPVException code 23.
  static CKTLib& Instance();

  ~CKTLib() = default;
  CKTLib(const CKTLib&) = delete;
  CKTLib& operator=(const CKTLib&) = delete;

  const StEntryPoints& Entries() const { return m_entries; }
  const std::shared_ptr<sys::shared_lib_loader>& Library() const { return m_pLibrary; }

  // Status 0: nothing; else the library's description (or the fallback) in a
  // CKTScannerDisconnected for -60, a CKTScannerException otherwise.
  void CheckStatus(int32_t status, const char* fallback) const;

  std::vector<VLM_KT_SERIAL_NUMBER_ST> ListScannerSerials(const char* model) const;

  StKTPair GetImageSize(const CKTScanner& scanner) const;
  StKTPair GetPreviewImageSize(const CKTScanner& scanner) const;
  StKTPair GetRollImageSize(const CKTScanner& scanner) const;
  StKTPair GetImageDPI(const CKTScanner& scanner) const;
  StKTPair GetPreviewImageDPI(const CKTScanner& scanner) const;
  StKTPair GetRollImageDPI(const CKTScanner& scanner) const;
  // The image calls repeat at once while the library answers -2, until stop
  // says so: false then, with nothing grabbed. info null: kind 0.
  bool GetImage(const CKTScanner& scanner, uint8_t* pixels, VLM_KT_FRAME_INFO_ST* info, const StopRequest& stop) const;
  bool GetPreviewImage(const CKTScanner& scanner, uint8_t* pixels, const StopRequest& stop) const;
  bool GetPreviewImageInfo(const CKTScanner& scanner, uint8_t* pixels, VLM_KT_FRAME_INFO_ST* info,
                           const StopRequest& stop) const;
  // Called once; the roll status.
  int32_t GetRollImageInfo(const CKTScanner& scanner, uint8_t* pixels) const;
  void SetCaptureMode(const CKTScanner& scanner, int32_t mode) const;
  void SetLED(const CKTScanner& scanner, int32_t a, int32_t b) const;
  void Beep(const CKTScanner& scanner, int32_t a, int32_t b) const;
  void SetPropertyA(const CKTScanner& scanner, const char* name, const char* text) const;
  std::string GetPropertyA(const CKTScanner& scanner, const char* name) const;
  uint32_t GetScannerCondition(const CKTScanner& scanner) const;
  void SetDisplayData(const CKTScanner& scanner, int32_t a, int32_t b) const;
  // The version texts of kinds 3 and 1.
  std::pair<std::string, std::string> GetVersionTexts(const CKTScanner& scanner) const;

 private:
  CKTLib() = default;
  static std::unique_ptr<CKTLib> Load();
  // A template: a std::function around each grab would allocate per frame.
  template <typename F>
  bool Repeat(F call, const char* fallback, const StopRequest& stop) const;

  std::shared_ptr<sys::shared_lib_loader> m_pLibrary;
  StEntryPoints m_entries;
};

}  // namespace pv
}  // namespace Vlm
