#include "wsqtool/SkerrowBinding.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/DynamicLibrary.h"
#include "platform/LastError.h"

namespace SkerrowCodec {

TCompress Compress = nullptr;
TUncompress Uncompress = nullptr;
TFree Free = nullptr;

namespace {
Vlm::sys::ModuleHandle g_hLibrary = nullptr;
bool g_bLoaded = false;
bool g_bExitRegistered = false;
}  // namespace

bool IsLoaded() {
  return g_bLoaded;
}

const char* ResultText(int32_t nResult) {
  switch (nResult) {
    case SKERROW_OK:
      return "success";
    case SKERROW_E_ARGUMENT:
      return "invalid argument: image size, depth or bit rate";
    case SKERROW_E_MEMORY:
      return "out of memory or image too large";
    case SKERROW_E_FORMAT:
      return "malformed or unsupported data";
    case SKERROW_E_INTERNAL:
      return "internal error";
    default:
      return "unknown error";
  }
}

}  // namespace SkerrowCodec

namespace {

const char kLibraryName[] = "Skerrow.DLL";

[[noreturn]] void AssertionFailure(int nLine) {
  std::fprintf(stderr, "Assertion failure (SkerrowBinding.cpp, line %d)\n", nLine);
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

#define SKERROW_ASSERT(condition)                 \
  do {                                            \
    if (!(condition)) AssertionFailure(__LINE__); \
  } while (0)

template <typename T>
T Bind(const char* sName) {
  return reinterpret_cast<T>(Vlm::sys::GetProcAddress(SkerrowCodec::g_hLibrary, sName));
}

}  // namespace

bool LoadSkerrow() {
  using namespace SkerrowCodec;
  if (g_bLoaded) return true;
  // No error dialogs to suppress on this system (the error mode has no
  // counterpart here).
  Vlm::sys::ModuleHandle hLibrary = nullptr;
  try {
    char sPath[4096];
    const uint32_t nLength = Vlm::sys::SearchPathA(".", kLibraryName, sizeof sPath, sPath);
    if (nLength > 0 && nLength < sizeof sPath) hLibrary = Vlm::sys::LoadLibraryA(sPath);
    if (hLibrary == nullptr) hLibrary = Vlm::sys::LoadLibraryA(kLibraryName);
  } catch (const std::bad_alloc&) {
    // The search builds its paths as strings; nothing is loaded yet.
    Vlm::sys::SetLastError(ENOMEM);
    return false;
  }
  // Handles below 32 are failures (null included).
  if (reinterpret_cast<uintptr_t>(hLibrary) < 32) return false;

  g_hLibrary = hLibrary;
  g_bLoaded = true;
  if (!g_bExitRegistered) {
    std::atexit(UnloadSkerrow);
    g_bExitRegistered = true;
  }
  Compress = Bind<TCompress>("Skerrow_Compress");
  SKERROW_ASSERT(Compress != nullptr);
  Uncompress = Bind<TUncompress>("Skerrow_Uncompress");
  SKERROW_ASSERT(Uncompress != nullptr);
  Free = Bind<TFree>("Skerrow_Free");
  SKERROW_ASSERT(Free != nullptr);
  return true;
}

void UnloadSkerrow() {
  using namespace SkerrowCodec;
  if (!g_bLoaded) return;
  Compress = nullptr;
  Uncompress = nullptr;
  Free = nullptr;
  Vlm::sys::FreeLibrary(g_hLibrary);
  g_hLibrary = nullptr;
  g_bLoaded = false;
}
