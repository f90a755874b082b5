#include "velmorafakefingerdetectionkt10/FakeDetectionKT10.h"

#include "zutools/Exception.h"
#include "zutools/SDKHelper.h"
#include "zutools/StatusCodes.h"

const char ClFakeDetectionKT10::kSignature[] =
    "SDK: VelmoraFakeFingerDetectionKT10 Version: 1.0.1126.0 (fake-finger detection for the KT10 scanner)";
const char ClFakeDetectionKT10::kVersion[] = "1.0.1126.0";
const char* const ClFakeDetectionKT10::kHandleSignatures[] = {"FD_KT10", nullptr};

ClFakeDetectionKT10::~ClFakeDetectionKT10() = default;

int InitializeLibrary() noexcept {
  try {
    ClFakeDetectionKT10::Create();
  } catch (...) {
    return StatusOfCurrentException();
  }
  int status = ZRC_SUCCESS;
  try {
    // Self-check of the signature: a size query, which ends with -21.
    uint32_t size = 0;
    ClFakeDetectionKT10::GetVersion(nullptr, &size);
  } catch (const ClException& e) {
    if (e.GetCode() != ZRC_ERROR_TEMPLATE_SIZE) status = e.GetCode();
  } catch (...) {
    status = StatusOfCurrentException();
  }
  if (status != ZRC_SUCCESS) {
    // A failed initialisation is not counted: the count taken above goes back
    // (with the object when it was the first).
    try {
      ClFakeDetectionKT10::Release();
    } catch (...) {
      // Only a host that uninitialises concurrently takes it back first.
    }
  }
  return status;
}

int UninitializeLibrary() noexcept {
  try {
    ClFakeDetectionKT10::Release();
  } catch (...) {
    return StatusOfCurrentException();
  }
  return ZRC_SUCCESS;
}
