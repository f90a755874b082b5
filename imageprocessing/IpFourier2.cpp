#include "imageprocessing/IpFourier2.h"

#include <rfftw.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "imageprocessing/FftwAllocationHook.h"
#include "imageprocessing/IdlePool.h"
#include "zutools/Exception.h"
#include "zutools/Immortal.h"
#include "zutools/Mutex.h"
#include "zutools/ParameterContainer.h"
#include "zutools/ParameterEnum.h"
#include "zutools/StatusCodes.h"

namespace Fourier {

namespace {

static_assert(sizeof(fftw_real) == sizeof(double), "FFTW 2 built for double precision");
static_assert(sizeof(fftw_complex) == 2 * sizeof(double), "interleaved real and imaginary doubles");

// FFTW 2's planner shares tables between plans and is not reentrant: plans are
// made and destroyed under this mutex, built on first use and never destroyed.
ClMutex& PlanMutex() {
  static TpImmortal<ClMutex> mutex;
  return mutex.Get();
}

// A plan made under the mutex and destroyed under it, also when the
// transform leaves by an exception.
class ClPlan {
 public:
  ClPlan(int rows, int columns, fftw_direction direction) : m_Plan(nullptr) {
    ClMutexLock lock(PlanMutex());
    ClFftwCallScope inFftw;
    m_Plan = rfftw2d_create_plan(rows, columns, direction, FFTW_ESTIMATE);
  }
  ~ClPlan() { Destroy(); }
  ClPlan(const ClPlan&) = delete;
  ClPlan& operator=(const ClPlan&) = delete;

  rfftwnd_plan Get() const { return m_Plan; }
  void Destroy() {
    if (m_Plan == nullptr) return;
    ClMutexLock lock(PlanMutex());
    rfftwnd_destroy_plan(m_Plan);
    m_Plan = nullptr;
  }

 private:
  rfftwnd_plan m_Plan;
};

// Plans kept per size and direction, and the copy of the spectrum that the
// inverse transform overwrites. An FFTW 2 multi-dimensional plan holds a work
// array, so a work set serves one transform at a time (ClWorkLease).
class ClWork {
 public:
  // The plan for rows x columns in direction, made on first use; null when
  // none can be made. Valid until the next call.
  rfftwnd_plan Plan(int rows, int columns, fftw_direction direction) {
    for (size_t i = 0; i < m_Plans.size(); ++i) {
      StEntry& entry = m_Plans[i];
      if (entry.nRows == rows && entry.nColumns == columns && entry.eDirection == direction) return entry.pPlan->Get();
    }
    auto plan = std::make_unique<ClPlan>(rows, columns, direction);
    if (plan->Get() == nullptr) return nullptr;
    // The oldest plan makes room once kKept are held.
    if (m_Plans.size() == kKept) m_Plans.erase(m_Plans.begin());
    m_Plans.push_back(StEntry{rows, columns, direction, std::move(plan)});
    return m_Plans.back().pPlan->Get();
  }

  ClImage& Spectrum() { return m_Spectrum; }

 private:
  // Forward and inverse of a few window sizes.
  static constexpr size_t kKept = 8;
  struct StEntry {
    int nRows;
    int nColumns;
    fftw_direction eDirection;
    std::unique_ptr<ClPlan> pPlan;
  };
  std::vector<StEntry> m_Plans;
  ClImage m_Spectrum;
};

// The idle work sets, kept from transform to transform. At most eight stay
// idle (a score runs a few transforms per finger side by side); a set given
// back beyond them is freed, and made again with its plans when a later burst
// needs it. Freed when the library is unloaded. No set belongs to a thread: a
// per-thread object would need a thread-exit registration, whose allocation
// ends the process when it fails.
constexpr size_t kIdleWorkSetsKept = 8;
TpIdlePool<ClWork, kIdleWorkSetsKept> g_WorkPool;

// A work set for one transform, given back when the transform ends.
class ClWorkLease {
 public:
  ClWorkLease() : m_pWork(g_WorkPool.Take()) {}
  ~ClWorkLease() { g_WorkPool.Give(m_pWork); }
  ClWorkLease(const ClWorkLease&) = delete;
  ClWorkLease& operator=(const ClWorkLease&) = delete;

  ClWork& operator*() const { return *m_pWork; }
  ClWork* operator->() const { return m_pWork; }

 private:
  ClWork* m_pWork;
};

}  // namespace

ClIpFourier2::ClIpFourier2() : m_bScaleNorm(true) {
  AddDataType(ClImage::eDouble64);
}

ClIpFourier2::~ClIpFourier2() = default;

void ClIpFourier2::ResetParameters() {
  ClIp1to1Base::ResetParameters();
  m_bScaleNorm = true;
}

void ClIpFourier2::DeclareParameters(ClParameterContainer* container) {
  ClIp1to1Base::DeclareParameters(container);
  auto* scale = container->CreateParameter<TpParameterEnumPointer<bool>>("bScaleNorm");
  scale->Bind(&m_bScaleNorm);
  scale->AddEntry(false, "False");
  scale->AddEntry(true, "True");
}

ClProcessorBase* ClIpFourier2::CreateInstance() {
  ClIpFourier2* instance = new (std::nothrow) ClIpFourier2();
  if (instance == nullptr) throw ClExBadAlloc();
  return instance;
}

const char* ClIpFourier2::GetName() {
  return "ClIpFourier2";
}

bool ClIpFourier2::CheckInput() {
  if (m_pInImage == nullptr || m_pOutImage == nullptr) return false;
  if (!NewIpBase::ClIpProcessorBase::CheckInput()) return false;
  if (m_pInImage->Content() == ClImage::eComplex) return CheckSpectrumLayout(*m_pInImage) == 0;
  return m_pInImage->Planes() == 1;
}

int ClIpFourier2::Process(ClImage* in, ClImage* out) {
  if (in->Content() == ClImage::eComplex) return Inverse(in, out);
  if (in->Planes() == 1) return Forward(in, out);
  return ZRC_ERROR_WSQ_GRAYSCALE_ONLY;
}

int ClIpFourier2::SourceWidth(const ClImage& spectrum) {
  const int64_t width = 2 * static_cast<int64_t>(spectrum.Width()) - 2 + (spectrum.UserData() & 1);
  if (width < 1 || width > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(width);
}

int ClIpFourier2::CheckSpectrumLayout(const ClImage& spectrum) {
  if (spectrum.DataType() != ClImage::eDouble64) return ZRC_ERROR_FORMAT_NOTSUPPORTED;
  if (spectrum.Planes() != 2) return ZRC_ERROR_BITMAP_PLANE;
  if (spectrum.Height() < 1 || SourceWidth(spectrum) < 1 || spectrum.Data() == nullptr)
    return ZRC_ERROR_BITMAP_DIMENSION;
  return 0;
}

int ClIpFourier2::Forward(const ClImage* in, ClImage* out) {
  const int w = in->Width();
  const int h = in->Height();
  if (in->DataType() != ClImage::eDouble64) return ZRC_ERROR_FORMAT_NOTSUPPORTED;
  if (w < 1 || h < 1 || in->Data() == nullptr) return ZRC_ERROR_BITMAP_DIMENSION;

  ClWorkLease work;
  LogStart("creation plan");
  const rfftwnd_plan plan = work->Plan(h, w, FFTW_REAL_TO_COMPLEX);
  LogStop("creation plan");
  if (plan == nullptr) return ZRC_ERROR_INTERNAL;

  // An output that is the input gets the spectrum through a temporary.
  ClImage temporary;
  ClImage* target = out == in ? &temporary : out;
  target->Create(ClImage::eDouble64, w / 2 + 1, h, 2, in->ResolutionX(), in->ResolutionY());
  target->SetContent(ClImage::eComplex);
  target->SetUserData((static_cast<int>(in->DataType()) << 8) | (w % 2));

  // Out of place, FFTW 2 leaves the real input as it is.
  LogStart("real -> complex");
  {
    ClFftwCallScope inFftw;
    rfftwnd_one_real_to_complex(plan, reinterpret_cast<fftw_real*>(in->Data()),
                                reinterpret_cast<fftw_complex*>(target->Data()));
  }
  LogStop("real -> complex");

  if (target != out) out->Swap(*target);
  return 0;
}

int ClIpFourier2::Inverse(const ClImage* in, ClImage* out) {
  const int layout = CheckSpectrumLayout(*in);
  if (layout != 0) return layout;
  const int w = SourceWidth(*in);
  const int h = in->Height();

  ClWorkLease work;
  LogStart("creation plan");
  const rfftwnd_plan plan = work->Plan(h, w, FFTW_COMPLEX_TO_REAL);
  LogStop("creation plan");
  if (plan == nullptr) return ZRC_ERROR_INTERNAL;

  // The multi-dimensional complex-to-real transform overwrites its input: it
  // gets the work set's copy, whose buffer is kept from call to call.
  ClImage& spectrum = work->Spectrum();
  spectrum.Copy(*in);

  ClImage temporary;
  ClImage* target = out;
  if (out == in) {
    target = &temporary;
    temporary.SetUserData(in->UserData());
  }
  target->Create(ClImage::eDouble64, w, h, 1, in->ResolutionX(), in->ResolutionY());

  LogStart("complex -> real");
  {
    ClFftwCallScope inFftw;
    rfftwnd_one_complex_to_real(plan, reinterpret_cast<fftw_complex*>(spectrum.Data()),
                                reinterpret_cast<fftw_real*>(target->Data()));
  }
  LogStop("complex -> real");

  if (m_bScaleNorm) {
    const double scale = 1.0 / (static_cast<double>(w) * h);
    const int stride = target->LineSamples();
    for (int y = 0; y < h; ++y) {
      double* row = reinterpret_cast<double*>(target->Data()) + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < w; ++x) row[x] *= scale;
    }
  }

  if (target != out) out->Swap(*target);
  return 0;
}

}  // namespace Fourier
