#pragma once
// Handles handed to applications: the address of a record that carries a
// signature text twice around the handle object. Every live record is
// entered in a process-wide registry, and a handle is looked up there before
// its record is read, so a foreign, damaged or destroyed handle is refused
// without touching memory that is not the library's. No address is handed
// out twice while the library stays loaded, so a value kept after its handle
// was destroyed never reaches a newer handle.

#include <cstdint>
#include <memory>
#include <new>

#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

// Fields in this order; the record grows with the pointer (24 bytes here).
struct ClSafeHandleRecord {
  char m_szSignatureFront[8];
  void* m_pObject;
  char m_szSignatureBack[8];
};

namespace SafeHandleDetail {
// Carves a record for object with signature in both fields and enters it in
// the registry (ClExBadAlloc -102, nothing carved).
ClSafeHandleRecord* NewRecord(void* object, const char* signature);
// Removes the record from the registry and clears it; its page goes back to
// the system once nothing on it is live. Its address is never handed out
// again while the library is loaded.
void FreeRecord(ClSafeHandleRecord* record) noexcept;
// The object of a live record whose two signatures equal the same entry of
// the null-terminated list. Null handle: ClExVelmora -42; not a live record,
// a signature not in the list or no object: ClExVelmora -43.
void* GetObject(void* handle, const char* const* signatures);
// Whether handle is a live record.
bool IsLive(const void* handle) noexcept;
}  // namespace SafeHandleDetail

// Builds an Object (its exceptions pass on, nothing stays allocated) and
// stores the address of its new record, signed with signature, in *handle.
// Null handle: ClExVelmora -44; allocation failure: ClExBadAlloc -102.
template <class Object>
void SafeHandleCreate(void** handle, const char* signature) {
  if (handle == nullptr) throw ClExVelmora(ZRC_ERROR_INVALID_PARAMETER, "SafeHandle", __LINE__);
  std::unique_ptr<Object> object(new (std::nothrow) Object());
  if (!object) throw ClExBadAlloc();
  ClSafeHandleRecord* record = SafeHandleDetail::NewRecord(object.get(), signature);
  object.release();
  *handle = record;
}

// The validated object of handle (see SafeHandleDetail::GetObject).
template <class Object>
Object* SafeHandleGetObject(void* handle, const char* const* signatures) {
  return static_cast<Object*>(SafeHandleDetail::GetObject(handle, signatures));
}

// Validates *handle, lets the object release what it holds outside the
// process (Object::ReleaseResources, which reports a failure as a code and
// never throws), deletes the object, frees the record and sets *handle to
// null. Returns 0, the validation's code (-42, -43; record and *handle then
// stay as they were) or the release's code (the handle is gone all the same).
template <class Object>
int SafeHandleDeleteStatus(void** handle, const char* const* signatures) noexcept {
  Object* object = nullptr;
  try {
    object = SafeHandleGetObject<Object>(*handle, signatures);
  } catch (const ClException& e) {
    return e.GetCode();
  }
  const int status = object->ReleaseResources();
  delete object;
  SafeHandleDetail::FreeRecord(static_cast<ClSafeHandleRecord*>(*handle));
  *handle = nullptr;
  return status;
}
