#include "imageprocessing/IpFourier2.h"

#include <rfftw.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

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

// FFTW 2 ends the process when an allocation of its own fails. It allocates
// through Allocate, which throws ClExBadAlloc instead while the thread is in
// one of our calls into FFTW (ClInFftw); on any other thread it does what FFTW
// does without it, or passes on to the hook it found in place. Initial-exec
// TLS: reading it never allocates, also in a library loaded at run time.
__attribute__((tls_model("initial-exec"))) thread_local int t_nInFftw = 0;
// Set while Allocate passes a request on to the hook it found, so that a hook
// that passes on to ours in turn gets a plain allocation.
__attribute__((tls_model("initial-exec"))) thread_local bool t_bPassingOn = false;
// The hook in place when ours was put in front of it (null: FFTW's own way).
std::atomic<fftw_malloc_type_function> g_pFoundHook{nullptr};
// Serialises putting the hook in place.
std::mutex g_HookMutex;

constexpr char kFftwOutOfMemory[] = "fftw_malloc: out of memory\n";

void* Allocate(size_t size) {
  const fftw_malloc_type_function found = g_pFoundHook.load(std::memory_order_acquire);
  if (found != nullptr && !t_bPassingOn) {
    struct StPassingOn {
      StPassingOn() { t_bPassingOn = true; }
      ~StPassingOn() { t_bPassingOn = false; }
    } passingOn;
    void* block = found(size);
    // FFTW returns what a hook gives unchecked.
    if (block != nullptr || t_nInFftw == 0) return block;
  } else {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) return block;
    // Message, die hook and exit, as FFTW without a hook.
    if (t_nInFftw == 0) fftw_die(kFftwOutOfMemory);
  }
  throw ClExBadAlloc();
}

// Puts Allocate in front of whatever hook is in place, also when the host has
// put its own there since our last call. A host thread reading the hook while
// it changes gets the old or the new one; for it both allocate alike.
void PutHookInPlace() {
  if (__atomic_load_n(&fftw_malloc_hook, __ATOMIC_ACQUIRE) == &Allocate) return;
  std::lock_guard<std::mutex> lock(g_HookMutex);
  const fftw_malloc_type_function present = __atomic_load_n(&fftw_malloc_hook, __ATOMIC_ACQUIRE);
  if (present == &Allocate) return;
  g_pFoundHook.store(present, std::memory_order_release);
  __atomic_store_n(&fftw_malloc_hook, &Allocate, __ATOMIC_RELEASE);
}

// When the library is unloaded FFTW gets back the hook ours was put in front
// of, so that a host that keeps FFTW loaded never calls into unmapped code.
struct StHookRestorer {
  ~StHookRestorer() {
    std::lock_guard<std::mutex> lock(g_HookMutex);
    fftw_malloc_type_function ours = &Allocate;
    __atomic_compare_exchange_n(&fftw_malloc_hook, &ours, g_pFoundHook.load(std::memory_order_acquire), false,
                                __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  }
} g_HookRestorer;

// Marks the calling thread as inside one of our FFTW calls (planning or
// executing), so that a failed allocation there throws through FFTW's frames.
// A plan whose making fails leaves its blocks behind: FFTW may have linked
// some of them (twiddle tables) into its shared lists.
class ClInFftw {
 public:
  ClInFftw() {
    PutHookInPlace();
    ++t_nInFftw;
  }
  ~ClInFftw() { --t_nInFftw; }
  ClInFftw(const ClInFftw&) = delete;
  ClInFftw& operator=(const ClInFftw&) = delete;
};

// A plan made under the mutex and destroyed under it, also when the
// transform leaves by an exception.
class ClPlan {
 public:
  ClPlan(int rows, int columns, fftw_direction direction) : m_Plan(nullptr) {
    ClMutexLock lock(PlanMutex());
    ClInFftw inFftw;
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

  // The next idle work set (ClWorkPool).
  ClWork* m_pNext = nullptr;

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

// The idle work sets, kept from transform to transform, so that as many exist
// as transforms have run at once; destroyed when the library is unloaded. No
// set belongs to a thread: a per-thread object would need a thread-exit
// registration, whose allocation ends the process when it fails.
class ClWorkPool {
 public:
  constexpr ClWorkPool() = default;
  ~ClWorkPool() {
    while (ClWork* work = Pop()) delete work;
  }
  ClWorkPool(const ClWorkPool&) = delete;
  ClWorkPool& operator=(const ClWorkPool&) = delete;

  ClWork* Take() {
    if (ClWork* work = Pop()) return work;
    ClWork* work = new (std::nothrow) ClWork();
    if (work == nullptr) throw ClExBadAlloc();
    return work;
  }
  void Give(ClWork* work) noexcept {
    std::lock_guard<std::mutex> lock(m_Mutex);
    work->m_pNext = m_pIdle;
    m_pIdle = work;
  }

 private:
  ClWork* Pop() noexcept {
    std::lock_guard<std::mutex> lock(m_Mutex);
    ClWork* work = m_pIdle;
    if (work != nullptr) m_pIdle = work->m_pNext;
    return work;
  }

  std::mutex m_Mutex;
  ClWork* m_pIdle = nullptr;
};

ClWorkPool g_WorkPool;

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
    ClInFftw inFftw;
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
    ClInFftw inFftw;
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
