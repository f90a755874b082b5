#include "zutools/DynamicLibraryLoader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/LastError.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"
#include "zutools/TextCopy.h"

namespace {

const char kSourceFile[] = "DynamicLibraryLoader";

// Throw-site lines of the loader's failures, as the library has always reported them.
constexpr int kLineLoad = 30;
constexpr int kLineUnload = 42;
constexpr int kLineProcedure = 155;

}  // namespace

ClDynamicLibrary::ClDynamicLibrary() : m_hModule(nullptr), m_pFileName(nullptr) {}

ClDynamicLibrary::~ClDynamicLibrary() {
  if (m_hModule != nullptr) Vlm::sys::FreeLibrary(m_hModule);
  delete[] m_pFileName;
}

void ClDynamicLibrary::Load(const char* fileName) {
  Unload();
  Vlm::sys::ModuleHandle module = Vlm::sys::LoadLibraryA(fileName);
  if (module == nullptr) throw ClExDynamicLibraryLoadFail(fileName, ZRC_ERROR_FILE_OPEN_FAIL, kSourceFile, kLineLoad);
  try {
    m_pFileName = CopyText(fileName);
  } catch (const ClExBadAlloc&) {
    Vlm::sys::FreeLibrary(module);
    throw;
  }
  m_hModule = module;
}

void ClDynamicLibrary::Unload() {
  if (m_hModule == nullptr) return;
  if (!Vlm::sys::FreeLibrary(m_hModule)) {
    throw ClExDynamicLibraryLoadFail(m_pFileName, ZRC_ERROR_IO, kSourceFile, kLineUnload);
  }
  m_hModule = nullptr;
  delete[] m_pFileName;
  m_pFileName = nullptr;
}

void ClDynamicLibrary::Abandon() noexcept {
  m_hModule = nullptr;
  delete[] m_pFileName;
  m_pFileName = nullptr;
}

void ClDynamicLibrary::GetProcedure(void** out, const char* name) {
  *out = Vlm::sys::GetProcAddress(m_hModule, name);
  if (*out == nullptr) throw ClExDynamicLibraryLoadFail(name, ZRC_ERROR_UNKNOWN_PARAMETER, kSourceFile, kLineProcedure);
}

ClDynamicLibraryLoader::ClDynamicLibraryLoader() : ClDynamicLibrary(), m_mutex() {
  m_szPath[0] = '\0';
}

ClDynamicLibraryLoader::~ClDynamicLibraryLoader() = default;

void ClDynamicLibraryLoader::LoadLocked(const char* path) {
  ClMutexLock lock(m_mutex);
  // The remembered path has room for kMaxPath - 1 characters; the system's
  // narrow-character load refuses longer paths as well.
  if (path != nullptr && std::strlen(path) >= static_cast<size_t>(kMaxPath)) {
    Vlm::sys::SetLastError(ENAMETOOLONG);
    throw ClExDynamicLibraryLoadFail(path, ZRC_ERROR_FILE_OPEN_FAIL, kSourceFile, kLineLoad);
  }
  try {
    Load(path);
  } catch (...) {
    // Load gives up a module held before; the path goes with it.
    if (m_hModule == nullptr) m_szPath[0] = '\0';
    throw;
  }
  std::strcpy(m_szPath, path);
}

void ClDynamicLibraryLoader::LoadFromSearchPath(const char* searchPath, const char* fileName) {
  if (searchPath == nullptr) {
    LoadLocked(fileName);
    return;
  }
  char found[kMaxPath];
  const uint32_t n = Vlm::sys::SearchPathA(searchPath, fileName, kMaxPath, found);
  if (n >= 1 && n < static_cast<uint32_t>(kMaxPath)) {
    LoadLocked(found);
  } else {
    LoadLocked(fileName);
  }
}

void ClDynamicLibraryLoader::UnloadLocked() {
  ClMutexLock lock(m_mutex);
  Unload();
  if (m_hModule == nullptr) m_szPath[0] = '\0';
}

void ClDynamicLibraryLoader::AbandonLocked() noexcept {
  ClMutexLock lock(m_mutex);
  Abandon();
  m_szPath[0] = '\0';
}
