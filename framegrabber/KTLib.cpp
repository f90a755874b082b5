#include "framegrabber/KTLib.h"

#include <algorithm>
#include <cstring>

#include "framegrabber/FGCodes.h"
#include "framegrabber/KTScanner.h"
#include "framegrabber/KTScannerException.h"
#include "framegrabber/PVException.h"
#include "platform/LastError.h"

namespace Vlm {
namespace pv {
namespace {

constexpr uint32_t kFirstListRoom = 10;

// Plain words, so that they outlive every static destructor.
CKTLib* s_pBinding = nullptr;
uint32_t s_nUseCount = 0;

// At process end a remaining binding is freed without uninitialising.
struct StExitGuard {
  ~StExitGuard() { CKTLib::DiscardScannerLibrary(); }
} s_exitGuard;

template <typename T>
bool Resolve(sys::ModuleHandle module, const char* name, T& entry) {
  entry = reinterpret_cast<T>(sys::GetProcAddress(module, name));
  return entry != nullptr;
}

}  // namespace

CKTLibLoadError::CKTLibLoadError(const std::string& name, uint32_t code)
    : std::runtime_error(name + ": " + sys::FormatSystemMessage(code)), m_nCode(code) {}

std::unique_ptr<CKTLib> CKTLib::Load() {
  sys::ModuleHandle module = sys::LoadLibraryA(kLibraryName);
  if (module == nullptr) throw CKTLibLoadError(kLibraryName, sys::GetLastError());
  // The library goes again when the binding cannot be made.
  std::shared_ptr<sys::shared_lib_loader> owner;
  try {
    owner = std::make_shared<sys::shared_lib_loader>(module);
  } catch (...) {
    sys::FreeLibrary(module);
    throw;
  }
  std::unique_ptr<CKTLib> lib(new CKTLib);
  lib->m_pLibrary = std::move(owner);
  StEntryPoints& e = lib->m_entries;
#define VLM_KT_REQUIRED(name) \
  if (!Resolve(module, "VlmKT" #name, e.name)) throw CKTLibLoadError("VlmKT" #name, sys::GetLastError());
  VLM_KT_REQUIRED(Initialize)
  VLM_KT_REQUIRED(Uninitialize)
  VLM_KT_REQUIRED(GetScanners)
  VLM_KT_REQUIRED(OpenScanner)
  VLM_KT_REQUIRED(CloseScanner)
  VLM_KT_REQUIRED(GetImageSize)
  VLM_KT_REQUIRED(GetPreviewImageSize)
  VLM_KT_REQUIRED(GetSerialNumber)
  VLM_KT_REQUIRED(SetLED)
  VLM_KT_REQUIRED(LiveDetection)
  VLM_KT_REQUIRED(GetImage)
  VLM_KT_REQUIRED(GetPreviewImage)
  VLM_KT_REQUIRED(SetPropertyA)
  VLM_KT_REQUIRED(GetPropertyA)
  VLM_KT_REQUIRED(GetErrorDescriptionA)
  VLM_KT_REQUIRED(GetPreviewImageInfo)
  VLM_KT_REQUIRED(GetImageDPI)
  VLM_KT_REQUIRED(GetPreviewImageDPI)
  VLM_KT_REQUIRED(GetRollImageSize)
  VLM_KT_REQUIRED(GetRollImageDPI)
  VLM_KT_REQUIRED(SetCaptureMode)
  VLM_KT_REQUIRED(GetRollImageInfo)
#undef VLM_KT_REQUIRED
  Resolve(module, "VlmKTGetScannerCondition", e.GetScannerCondition);
  Resolve(module, "VlmKTSetDisplayData", e.SetDisplayData);
  Resolve(module, "VlmKTBeep", e.Beep);
  Resolve(module, "VlmKTGetSpecificScanners", e.GetSpecificScanners);
  Resolve(module, "VlmKTGetVersionInfo", e.GetVersionInfo);
  return lib;
}

void CKTLib::InitializeScannerLibrary() {
  if (s_pBinding == nullptr) s_pBinding = Load().release();
  ++s_nUseCount;
  s_pBinding->CheckStatus(s_pBinding->m_entries.Initialize(kInitializeText), "Initialize failed");
}

void CKTLib::ReleaseScannerLibrary() {
  if (s_pBinding == nullptr) return;
  s_pBinding->m_entries.Uninitialize();
  if (s_nUseCount > 0) --s_nUseCount;
  if (s_nUseCount == 0) DiscardScannerLibrary();
}

void CKTLib::DiscardScannerLibrary() {
  delete s_pBinding;
  s_pBinding = nullptr;
  s_nUseCount = 0;
}

bool CKTLib::HasBinding() {
  return s_pBinding != nullptr;
}

uint32_t CKTLib::UseCount() {
  return s_nUseCount;
}

CKTLib& CKTLib::Instance() {
  if (s_pBinding == nullptr) throw ClPVException(kFGTextNotInitialized, kFGNotInitialized);
  return *s_pBinding;
}

void CKTLib::CheckStatus(int32_t status, const char* fallback) const {
  if (status == VLM_KT_OK) return;
  const char* text = m_entries.GetErrorDescriptionA(status);
  if (text == nullptr) text = fallback;
  if (status == CKTScannerDisconnected::kStatus) throw CKTScannerDisconnected(text);
  throw CKTScannerException(text, status);
}

std::vector<VLM_KT_SERIAL_NUMBER_ST> CKTLib::ListScannerSerials(const char* model) const {
  const char* const fallback = "GetScanners failed";
  auto ask = [&](std::vector<VLM_KT_SERIAL_NUMBER_ST>& entries, uint32_t& count) {
    count = static_cast<uint32_t>(entries.size());
    if (m_entries.GetSpecificScanners == nullptr) return VLM_KT_E_NOT_AVAILABLE;
    return m_entries.GetSpecificScanners(model, entries.data(), &count);
  };
  std::vector<VLM_KT_SERIAL_NUMBER_ST> entries(kFirstListRoom);
  uint32_t count = 0;
  int32_t status = ask(entries, count);
  if (status == VLM_KT_E_LIST_TOO_SMALL) {
    entries.assign(count, VLM_KT_SERIAL_NUMBER_ST{});
    status = ask(entries, count);
  }
  CheckStatus(status, fallback);
  entries.resize(std::min<size_t>(count, entries.size()));
  return entries;
}

#define VLM_KT_PAIR_CALL(Name, fallback)                                           \
  StKTPair CKTLib::Name(const CKTScanner& scanner) const {                         \
    StKTPair result{0, 0};                                                         \
    CheckStatus(m_entries.Name(scanner.Handle(), &result.a, &result.b), fallback); \
    return result;                                                                 \
  }
VLM_KT_PAIR_CALL(GetImageSize, "GetImageSize failed")
VLM_KT_PAIR_CALL(GetPreviewImageSize, "GetPreviewImageSize failed")
VLM_KT_PAIR_CALL(GetRollImageSize, "GetRollImageSize failed")
VLM_KT_PAIR_CALL(GetImageDPI, "GetImageDPI failed.")
VLM_KT_PAIR_CALL(GetPreviewImageDPI, "GetPreviewImageDPI failed")
VLM_KT_PAIR_CALL(GetRollImageDPI, "GetRollImageDPI function failed.")
#undef VLM_KT_PAIR_CALL

template <typename F>
bool CKTLib::Repeat(F call, const char* fallback, const StopRequest& stop) const {
  int32_t status;
  while ((status = call()) == VLM_KT_E_NOT_READY) {
    if (stop && stop()) return false;
  }
  CheckStatus(status, fallback);
  return true;
}

bool CKTLib::GetImage(const CKTScanner& scanner, uint8_t* pixels, VLM_KT_FRAME_INFO_ST* info,
                      const StopRequest& stop) const {
  const int32_t kind = info ? VLM_KT_IMAGE_WITH_INFO : VLM_KT_IMAGE_PLAIN;
  return Repeat([&] { return m_entries.GetImage(scanner.Handle(), pixels, kind, info); },
                info ? "GetImage" : "GetImage failed", stop);
}

bool CKTLib::GetPreviewImage(const CKTScanner& scanner, uint8_t* pixels, const StopRequest& stop) const {
  return Repeat([&] { return m_entries.GetPreviewImage(scanner.Handle(), pixels); }, "GetPreviewImage failed.", stop);
}

bool CKTLib::GetPreviewImageInfo(const CKTScanner& scanner, uint8_t* pixels, VLM_KT_FRAME_INFO_ST* info,
                                 const StopRequest& stop) const {
  return Repeat([&] { return m_entries.GetPreviewImageInfo(scanner.Handle(), pixels, VLM_KT_IMAGE_WITH_INFO, info); },
                "GetPreviewImageInfo", stop);
}

int32_t CKTLib::GetRollImageInfo(const CKTScanner& scanner, uint8_t* pixels) const {
  int32_t rollStatus = 0;
  CheckStatus(m_entries.GetRollImageInfo(scanner.Handle(), pixels, VLM_KT_ROLL_WITH_STATUS, &rollStatus),
              "GetRollImageInfo failed");
  return rollStatus;
}

void CKTLib::SetCaptureMode(const CKTScanner& scanner, int32_t mode) const {
  CheckStatus(m_entries.SetCaptureMode(scanner.Handle(), mode), "SetCaptureMode failed");
}

void CKTLib::SetLED(const CKTScanner& scanner, int32_t a, int32_t b) const {
  CheckStatus(m_entries.SetLED(scanner.Handle(), a, b), "SetLED failed.");
}

void CKTLib::Beep(const CKTScanner& scanner, int32_t a, int32_t b) const {
  const int32_t status = m_entries.Beep ? m_entries.Beep(scanner.Handle(), a, b) : VLM_KT_E_NOT_AVAILABLE;
  CheckStatus(status, "SetBeep failed");
}

void CKTLib::SetPropertyA(const CKTScanner& scanner, const char* name, const char* text) const {
  CheckStatus(m_entries.SetPropertyA(scanner.Handle(), name, text), "SetPropertyA failed");
}

std::string CKTLib::GetPropertyA(const CKTScanner& scanner, const char* name) const {
  char buffer[kPropertyRoom + 1] = {};
  int32_t length = kPropertyRoom;
  CheckStatus(m_entries.GetPropertyA(scanner.Handle(), name, buffer, &length), "GetPropertyA failed");
  return std::string(buffer, strnlen(buffer, kPropertyRoom));
}

uint32_t CKTLib::GetScannerCondition(const CKTScanner& scanner) const {
  uint32_t condition = 0;
  int32_t other = 0;
  const int32_t status = m_entries.GetScannerCondition
                             ? m_entries.GetScannerCondition(scanner.Handle(), &condition, &other)
                             : VLM_KT_E_NOT_AVAILABLE;
  CheckStatus(status, "GetCondition function failed");
  return condition;
}

void CKTLib::SetDisplayData(const CKTScanner& scanner, int32_t a, int32_t b) const {
  const int32_t status =
      m_entries.SetDisplayData ? m_entries.SetDisplayData(scanner.Handle(), 0, a, b) : VLM_KT_E_NOT_AVAILABLE;
  CheckStatus(status, "SetDisplay text failed");
}

std::pair<std::string, std::string> CKTLib::GetVersionTexts(const CKTScanner& scanner) const {
  auto ask = [&](int32_t kind) {
    char buffer[kVersionRoom + 1] = {};
    int32_t size = kVersionRoom;  // the full room for each request
    const int32_t status = m_entries.GetVersionInfo ? m_entries.GetVersionInfo(scanner.Handle(), kind, buffer, &size)
                                                    : VLM_KT_E_NOT_AVAILABLE;
    CheckStatus(status, "get_VersionInfo failed");
    return std::string(buffer, strnlen(buffer, kVersionRoom));
  };
  std::string library = ask(VLM_KT_VERSION_LIBRARY);
  std::string firmware = ask(VLM_KT_VERSION_FIRMWARE);
  return {library, firmware};
}

}  // namespace pv
}  // namespace Vlm
