// GetFrameGrabber when memory runs out: the frame grabber, and then perhaps
// its stand-in, cannot be allocated. Whatever it returns, the scanner
// library's use is given back once the host is done.

#include <cstdlib>
#include <new>
#include <ostream>
#include <string>

#include "framegrabber/DummyFramegrabber.h"
#include "framegrabber/KT10FG.h"
#include "framegrabber/tests/PluginHost.h"

namespace {

// While armed on a thread, that thread's allocations of these sizes fail
// (the plug-in's allocations reach this program's operator new).
thread_local bool t_armed = false;
thread_local size_t t_failSizes[2] = {0, 0};

bool FailsHere(size_t size) {
  return t_armed && (size == t_failSizes[0] || size == t_failSizes[1]);
}

void* Allocate(size_t size) {
  if (FailsHere(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void Release(void* p) {
  std::free(p);
}

}  // namespace

// This program's own operator new and delete are malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}

namespace {

constexpr int32_t kFlag = 0x10000000;

struct StCase {
  const char* name;
  bool standInFails;  // the stand-in's allocation fails too
};

void PrintTo(const StCase& c, std::ostream* os) {
  *os << c.name;
}

class PluginNoMemoryTest : public PluginFixture, public ::testing::WithParamInterface<StCase> {};

TEST_P(PluginNoMemoryTest, TheScannerLibrarysUseIsGivenBack) {
  t_failSizes[0] = sizeof(Vlm::pv::ClKT10FG);
  t_failSizes[1] = GetParam().standInFails ? sizeof(Vlm::pv::ClDummyFramegrabber) : 0;
  t_armed = true;
  Vlm::pv::ClFramegrabber* fg = plugin.GetFrameGrabber();
  t_armed = false;
  ASSERT_NE(nullptr, fg);
  EXPECT_EQ(kFlag | 23, fg->StopCapture(1));
  EXPECT_EQ(kFlag | 23, fg->GetCaptureModes(nullptr, nullptr));
  EXPECT_EQ(GetParam().standInFails ? "memory allocation failed" : std::string(std::bad_alloc().what()),
            LastError(*fg));
  plugin.DestroyFrameGrabber();
  // Each VlmKTInitialize is matched by a VlmKTUninitialize, and the library
  // goes once nothing else holds it.
  EXPECT_EQ(0, sim.VlmKTSim_InitializeCount());
  EXPECT_EQ(sim.VlmKTSim_CountCalls("VlmKTInitialize"), sim.VlmKTSim_CountCalls("VlmKTUninitialize"));
  CloseSimulator();
  EXPECT_FALSE(ScannerLibraryLoaded());

  // A later frame grabber takes the library afresh and gives it back.
  ASSERT_TRUE(sim.Load(kScannerLibrary));
  fg = plugin.GetFrameGrabber();
  int32_t index = -1;
  EXPECT_EQ(0, fg->GetSelectedScanner(&index));
  EXPECT_EQ(1, sim.VlmKTSim_InitializeCount());
  plugin.DestroyFrameGrabber();
  EXPECT_EQ(0, sim.VlmKTSim_InitializeCount());
  CloseSimulator();
  EXPECT_FALSE(ScannerLibraryLoaded());
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginNoMemoryTest,
                         ::testing::Values(StCase{"FrameGrabber", false}, StCase{"FrameGrabberAndStandIn", true}),
                         [](const ::testing::TestParamInfo<StCase>& info) { return info.param.name; });

}  // namespace
