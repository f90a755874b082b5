#pragma once
// The SDK object of the detection library: it carries no data and exists
// while the library is initialised (reference-counted by FD_KT10Initialize and
// FD_KT10Uninitialize).

#include "zutools/SDKBase.h"
#include "zutools/ZuLogging.h"

class ClFakeDetectionKT10 : public TpSDKBase<ClFakeDetectionKT10, ClLogging> {
 public:
  ~ClFakeDetectionKT10() override;

  static const char kSignature[];
  static const char kVersion[];
  static const char* const kHandleSignatures[];
};

// The work of FD_KT10Initialize: one initialisation counted, then the
// signature checked. 0, or the failure's code with the count as it was
// before; never throws.
int InitializeLibrary() noexcept;
// The work of FD_KT10Uninitialize: 0, or -2 when not initialised.
int UninitializeLibrary() noexcept;
