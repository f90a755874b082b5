#include "testsupport/OomSweep.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace VlmTest {

namespace {
constexpr int kFaultsBeforeGivingUp = 10;
}

long Stride(const StStride& byDefault) {
  const char* text = std::getenv("VLM_OOM_STRIDE");
  const long stride = text != nullptr ? std::atol(text) : 0;
  if (stride > 0) return stride;
  return kSanitizerBuild ? byDefault.nSanitized : byDefault.nOptimised;
}

StPoint FromChild(const FailingAllocator::StChild& child, const std::function<std::string()>& check) {
  StPoint point;
  if (!child.bReported) {
    point.sFault = child.sWhat;
    return point;
  }
  point.bReached = child.bReached;
  if (point.bReached) point.sFault = check();
  return point;
}

StSweep Sweep(long stride, const std::function<StPoint(long n)>& point) {
  StSweep sweep;
  sweep.nStride = stride;
  for (long n = 1; sweep.nFaults < kFaultsBeforeGivingUp; n += stride) {
    const StPoint p = point(n);
    if (!p.sFault.empty()) {
      ADD_FAILURE() << "allocation " << n << ": " << p.sFault;
      ++sweep.nFaults;
    }
    if (!p.bReached) break;
    ++sweep.nPoints;
  }
  return sweep;
}

}  // namespace VlmTest
