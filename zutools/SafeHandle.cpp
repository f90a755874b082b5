#include "zutools/SafeHandle.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

const char kSourceFile[] = "SafeHandle";

// The live records, and the destroyed ones: those stay allocated while the
// library is loaded, so that no new record gets the address of one that a
// caller may still hold, and a destroyed handle is refused for good. Built in
// static storage on first use and never destroyed: usable whatever the order
// in which statics are built, also from an application's destructor that runs
// after this library's statics are gone.
struct ClRegistry {
  std::mutex mutex;
  std::set<const void*> records;
  std::vector<ClSafeHandleRecord*> retired;
};

ClRegistry& Registry() {
  alignas(ClRegistry) static unsigned char storage[sizeof(ClRegistry)];
  static ClRegistry* const registry = new (storage) ClRegistry();
  return *registry;
}

// Frees the destroyed records when the library is unloaded (or the process
// ends); the registry itself stays usable. An empty set holds no memory.
struct ClRetiredRelease {
  ~ClRetiredRelease() {
    ClRegistry& registry = Registry();
    std::vector<ClSafeHandleRecord*> retired;
    {
      std::lock_guard<std::mutex> lock(registry.mutex);
      retired.swap(registry.retired);
    }
    for (ClSafeHandleRecord* record : retired) delete record;
  }
} g_retiredRelease;

bool SignaturesMatch(const ClSafeHandleRecord& record, const char* const* signatures) {
  if (signatures == nullptr) return false;
  // Compared within the fields: a record without a NUL matches nothing.
  const size_t field = sizeof record.m_szSignatureFront;
  for (; *signatures != nullptr; ++signatures) {
    const size_t length = std::strlen(*signatures);
    if (length >= field) continue;
    if (std::memcmp(record.m_szSignatureFront, *signatures, length + 1) == 0 &&
        std::memcmp(record.m_szSignatureBack, *signatures, length + 1) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace SafeHandleDetail {

ClSafeHandleRecord* NewRecord(void* object, const char* signature) {
  ClSafeHandleRecord* record = new (std::nothrow) ClSafeHandleRecord();
  if (record == nullptr) throw ClExBadAlloc();
  std::strncpy(record->m_szSignatureFront, signature, sizeof record->m_szSignatureFront - 1);
  std::strncpy(record->m_szSignatureBack, signature, sizeof record->m_szSignatureBack - 1);
  record->m_pObject = object;
  try {
    ClRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.records.insert(record);
  } catch (const std::bad_alloc&) {
    delete record;
    throw ClExBadAlloc();
  }
  return record;
}

void FreeRecord(ClSafeHandleRecord* record) noexcept {
  ClRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.records.erase(record) == 0) return;
  record->m_pObject = nullptr;
  try {
    registry.retired.push_back(record);
  } catch (const std::bad_alloc&) {
    // Kept allocated all the same: its address is never handed out again.
  }
}

void* GetObject(void* handle, const char* const* signatures) {
  if (handle == nullptr) throw ClExVelmora(ZRC_ERROR_NO_HANDLE, kSourceFile, __LINE__);
  if (!IsLive(handle)) throw ClExVelmora(ZRC_ERROR_INVALID_HANDLE, kSourceFile, __LINE__);
  const ClSafeHandleRecord* record = static_cast<const ClSafeHandleRecord*>(handle);
  if (!SignaturesMatch(*record, signatures) || record->m_pObject == nullptr) {
    throw ClExVelmora(ZRC_ERROR_INVALID_HANDLE, kSourceFile, __LINE__);
  }
  return record->m_pObject;
}

bool IsLive(const void* handle) noexcept {
  ClRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.records.count(handle) != 0;
}

}  // namespace SafeHandleDetail
