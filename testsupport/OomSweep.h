#pragma once
// Allocation sweeps: a scenario runs once for every n in turn (or every
// stride-th n) with its n-th allocation failing, and each run must end
// soundly. The sweep ends at the first n that the scenario never reaches.
#include <functional>
#include <string>

#include "testsupport/FailingAllocator.h"
#include "testsupport/SanitizerBuild.h"

namespace VlmTest {

// Every how many allocations a sweep fails one by default: in the optimised
// build, and in a sanitizer build (several times slower a run). The strides
// keep each sweep's share of the suite's time in bounds; VLM_OOM_STRIDE=1
// runs every point of every sweep.
struct StStride {
  long nOptimised;
  long nSanitized;
};

namespace Strides {
// A score request: some 1,700 operator new (2,000 on four processors) and
// 2,500 (4,300) C allocations; two requests a point.
constexpr StStride kScoreOperatorNew{15, 47};
constexpr StStride kScoreC{53, 53};
// A capture session: about 90 allocations, 0.2 s a point (0.45 s with ASan).
constexpr StStride kCapture{3, 5};
// A Quillet query session: some 830 C allocations, 180 of them operator new.
constexpr StStride kQuillet{3, 7};
// A Quillet write session after its connect: some 580 C allocations, 205 of
// them operator new; 8 ms a point (55 ms with ASan).
constexpr StStride kQuilletWrites{7, 16};
// Attaching a file that is not a database: some 140 C allocations, 5 of
// them operator new; 10 ms a point.
constexpr StStride kOciAttach{1, 1};
// A Pressling run, eleven input files: 85 to 200 C allocations from main on
// (70 to 90 operator new), a program start a point (0.025 s; 0.13 s with ASan).
constexpr StStride kPressling{10, 17};
// FD_KT10Initialize: 1 to 5 operator new (11 C) allocations, some 20 ms a point.
constexpr StStride kInitialize{1, 1};
// Destroying the last handle: some 10 C allocations, 15 ms a point.
constexpr StStride kDestroy{1, 1};
}  // namespace Strides

// VLM_OOM_STRIDE when set to a positive number, else the stride for this build.
long Stride(const StStride& byDefault);

// What one point of a sweep came to.
struct StPoint {
  bool bReached = true;  // false: the armed allocation lies past the run's last one
  std::string sFault;    // why the point failed; empty when it ended soundly
};

// A point run in a child process (FailingAllocator::RunInChild): a child
// that did not report is a fault; one whose armed allocation was not reached
// ends the sweep; otherwise check() names the faults of its record.
StPoint FromChild(const FailingAllocator::StChild& child, const std::function<std::string()>& check);

struct StSweep {
  long nStride = 0;
  int nPoints = 0;  // points whose armed allocation was reached
  int nFaults = 0;
};

// Runs point(n) for n = 1, 1 + stride, ... until a point is not reached or
// ten points have failed. Every fault is a test failure "allocation n: ...";
// a fault ends no sweep, and the point is counted when it was reached.
StSweep Sweep(long stride, const std::function<StPoint(long n)>& point);

}  // namespace VlmTest
