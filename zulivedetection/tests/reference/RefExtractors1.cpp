// The first five reference extractors: raw values and their correction.
#include <utility>
#include <vector>

#include "zulivedetection/tests/reference/FingerReference.h"
#include "zulivedetection/tests/reference/RefExtractors1Raw.h"

namespace FdRef {
namespace {

// Extractor indices in the driver's order.
enum Index {
  kVariousBasicFeatures = 0,
  kQuarnValues = 1,
  kRidgeStatistics = 2,
  kGelatineCheck = 3,
  kRidgeEdgeCheck = 4
};

}  // namespace

ExtractorValues RefVariousBasicFeatures(const FingerData& data, int mode) {
  return WithCorrection(RawVariousBasicFeatures(data), data, kVariousBasicFeatures, mode);
}

ExtractorValues RefQuarnValues(const FingerData& data, int mode) {
  return WithCorrection(RawQuarnValues(data), data, kQuarnValues, mode);
}

ExtractorValues RefRidgeStatistics(const FingerData& data, int mode) {
  return WithCorrection(RawRidgeStatistics(data), data, kRidgeStatistics, mode);
}

ExtractorValues RefGelatineCheck(const FingerData& data, int mode) {
  return WithCorrection(RawGelatineCheck(data), data, kGelatineCheck, mode);
}

ExtractorValues RefRidgeEdgeCheck(const FingerData& data, int mode) {
  return WithCorrection(RawRidgeEdgeCheck(data), data, kRidgeEdgeCheck, mode);
}

}  // namespace FdRef
