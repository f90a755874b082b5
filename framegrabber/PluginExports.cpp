// Exports of the frame-grabber plug-in and the state they share: the current
// frame grabber and, through the binding, the scanner library's use count.

#include <dlfcn.h>

#include <new>

#include "framegrabber/DummyFramegrabber.h"
#include "framegrabber/FGCodes.h"
#include "framegrabber/KT10Channel.h"
#include "framegrabber/KT10FG.h"
#include "framegrabber/KTLib.h"
#include "framegrabber/KTScannerException.h"
#include "framegrabber/PVException.h"
#include "framegrabber/VelmoraKT10.h"

namespace {

using namespace Vlm::pv;

constexpr int32_t kNoFrameGrabber = kFGCodeFlag | kFGNotInitialized;
constexpr int32_t kFeatureDisplay = 52;
constexpr uint8_t kDisplayText = 1;

void* s_pModule = nullptr;
ClFramegrabber* s_pCurrent = nullptr;

// Process attach: the plug-in's own module handle.
__attribute__((constructor)) void OnProcessAttach() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OnProcessAttach), &info) != 0) s_pModule = info.dli_fbase;
}

// Process detach, registered with the first GetFrameGrabber so that it runs
// before the binding's own clean-up.
struct StProcessDetach {
  ~StProcessDetach() { DestroyFrameGrabber(); }
};

ClFramegrabberImpl* CurrentImpl() {
  return dynamic_cast<ClFramegrabberImpl*>(s_pCurrent);
}

// A capture callback of the current frame grabber cannot release it: that
// would join the thread that is calling.
bool IsCaptureCallback() {
  ClFramegrabberImpl* impl = CurrentImpl();
  return impl != nullptr && impl->IsCaptureThreadCalling();
}

// Given to a capture callback that asks for a new frame grabber; never current.
ClFramegrabber* RefusedInCallback() {
  static ClDummyFramegrabber refused(kFGInvalidState, kFGTextInvalidState);
  return &refused;
}

ClFramegrabber* CreateFrameGrabber() {
  try {
    CKTLib::InitializeScannerLibrary();
    return new ClKT10FG(s_pModule);
  } catch (const Vlm::CXOtherException& e) {
    return new ClDummyFramegrabber(e.GetCode(), e.GetText());
  } catch (const Vlm::CXSystemException& e) {
    return new ClDummyFramegrabber(e.GetCode(), e.GetText());
  } catch (const std::exception& e) {
    return new ClDummyFramegrabber(kFGNotInitialized, e.what());
  }
}

// The bare code of a failure of a PVSP_ request.
int32_t BareCode(const std::exception& e) {
  if (const auto* other = dynamic_cast<const Vlm::CXOtherException*>(&e)) return other->GetCode();
  if (const auto* system = dynamic_cast<const Vlm::CXSystemException*>(&e)) return system->GetCode();
  return kFGUnknownError;
}

// Channel 1 of the current frame grabber (created if need be); null for the
// stand-in, whose code *code then holds.
std::shared_ptr<ClFGChannel> FirstChannel(int32_t* code) {
  if (auto* dummy = dynamic_cast<ClDummyFramegrabber*>(s_pCurrent)) {
    *code = dummy->Code();
    return nullptr;
  }
  return CurrentImpl()->Channel(1);
}

}  // namespace

ClFramegrabber* GetFrameGrabber() {
  bool creating = false;
  uint32_t useCount = 0;
  try {
    if (IsCaptureCallback()) return RefusedInCallback();
    static StProcessDetach s_detach;
    if (s_pCurrent != nullptr) DestroyFrameGrabber();
    useCount = CKTLib::UseCount();
    creating = true;
    s_pCurrent = CreateFrameGrabber();
    return s_pCurrent;
  } catch (...) {
    // This stand-in is never current, so no DestroyFrameGrabber gives back
    // the use of the scanner library that the creation took.
    if (creating && CKTLib::UseCount() > useCount) CKTLib::ReleaseScannerLibrary();
    static ClDummyFramegrabber noMemory(kFGNotInitialized, "memory allocation failed");
    return &noMemory;
  }
}

void DestroyFrameGrabber() {
  if (s_pCurrent == nullptr) return;
  if (IsCaptureCallback()) {
    CurrentImpl()->Refuse(kFGInvalidState, kFGTextInvalidState);
    return;
  }
  delete s_pCurrent;
  s_pCurrent = nullptr;
  CKTLib::ReleaseScannerLibrary();
}

int32_t FGCurrentFrameInfo(intptr_t, int32_t channel, int32_t infoType, void* info) {
  if (s_pCurrent == nullptr) return kNoFrameGrabber;
  return s_pCurrent->GetFrameInfo(channel, infoType, info);
}

int32_t PVSP_GetFeature(intptr_t, intptr_t) {
  if (s_pCurrent == nullptr) return kNoFrameGrabber;
  try {
    int32_t code = 0;
    FirstChannel(&code);
    return code;
  } catch (const std::exception& e) {
    return BareCode(e);
  } catch (...) {
    return kFGUnknownError;
  }
}

int32_t PVSP_SetFeature(intptr_t, const FGFeatureRecord* feature) {
  if (s_pCurrent == nullptr) return kNoFrameGrabber;
  try {
    int32_t code = 0;
    const std::shared_ptr<ClFGChannel> channel = FirstChannel(&code);
    if (!channel) return code;
    if (feature == nullptr || feature->nKind != kFeatureDisplay || feature->pDisplay == nullptr ||
        feature->pDisplay->nKind != kDisplayText)
      return kFGBadProperty;
    auto* kt10 = dynamic_cast<ClKT10Channel*>(channel.get());
    if (kt10 == nullptr) return kFGBadProperty;
    kt10->EnsureOpen();
    try {
      CKTLib::Instance().SetDisplayData(*kt10->Scanner(), feature->pDisplay->nFirst, feature->pDisplay->nSecond);
    } catch (const CKTScannerException& e) {
      ClKT10Channel::TranslateScannerError(e);
    }
    return 0;
  } catch (const std::exception& e) {
    return BareCode(e);
  } catch (...) {
    return kFGUnknownError;
  }
}
