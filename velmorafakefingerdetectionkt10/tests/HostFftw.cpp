// A host that uses FFTW 2 itself keeps FFTW loaded when it unloads the
// detection library: a score request puts the library's allocation hook in
// front of FFTW's, and the unload must hand FFTW back the hook it had (none,
// or the host's own), so that the host's later transforms never call into the
// unloaded library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <rfftw.h>

#include <cstdlib>
#include <vector>

#include "velmorafakefingerdetectionkt10/tests/HostCycle.h"

namespace {

int g_nHostAllocations = 0;

void* HostAllocate(size_t size) {
  ++g_nHostAllocations;
  return std::malloc(size == 0 ? 1 : size);
}

// Loads the library, scores a one-finger scan (the ridge spectrum runs a
// transform) and unloads it again.
void ScoreOnceAndUnload() {
  LoadScoreUnload(FD_KT10_LIBRARY, OneFingerScan());
}

// After the unload FFTW's hook is the one it had, or lies in code that is still
// loaded: a library the system cannot unload (one with unique symbols, as the
// operators are in a sanitizer build) keeps its hook, which passes on to the
// one it found.
void ExpectHookBackOrLoaded(fftw_malloc_type_function had) {
  if (fftw_malloc_hook == had) return;
  Dl_info info{};
  EXPECT_NE(dladdr(reinterpret_cast<void*>(fftw_malloc_hook), &info), 0) << "the hook lies in unmapped code";
}

// The host's own transform of a 16 x 16 impulse: every spectrum value is 1.
void HostTransformWorks() {
  rfftwnd_plan plan = rfftw2d_create_plan(16, 16, FFTW_REAL_TO_COMPLEX, FFTW_ESTIMATE);
  ASSERT_NE(plan, nullptr);
  std::vector<fftw_real> in(16 * 16, 0.0);
  in[0] = 1.0;
  std::vector<fftw_complex> out(16 * 9);
  rfftwnd_one_real_to_complex(plan, in.data(), out.data());
  rfftwnd_destroy_plan(plan);
  for (const fftw_complex& c : out) {
    EXPECT_EQ(c.re, 1.0);
    EXPECT_EQ(c.im, 0.0);
  }
}

TEST(HostFftw, WithoutAHookFftwAllocatesItsOwnWayAgainAfterTheUnload) {
  ASSERT_EQ(fftw_malloc_hook, nullptr);
  ScoreOnceAndUnload();
  ExpectHookBackOrLoaded(nullptr);
  HostTransformWorks();
}

TEST(HostFftw, TheHostsHookIsBackInPlaceAfterTheUnload) {
  fftw_malloc_hook = &HostAllocate;
  ScoreOnceAndUnload();
  ExpectHookBackOrLoaded(&HostAllocate);
  g_nHostAllocations = 0;
  HostTransformWorks();
  EXPECT_GT(g_nHostAllocations, 0);
  fftw_malloc_hook = nullptr;
}

}  // namespace
