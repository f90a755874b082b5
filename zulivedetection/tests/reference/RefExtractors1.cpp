// The first five reference extractors: raw values and their correction.
#include <utility>
#include <vector>

#include "zulivedetection/tests/reference/FingerReference.h"
#include "zulivedetection/tests/reference/RefCorrectionTables.h"
#include "zulivedetection/tests/reference/RefExtractors1Raw.h"

namespace FdRef {
namespace {

// Extractor indices in the driver's order.
enum Index {
  // These values are the positions in the correction table list, so each must match its
  // extractor's place in kEntries.
  kVariousBasicFeatures = 0,
  kQuarnValues = 1,
  kRidgeStatistics = 2,
  kGelatineCheck = 3,
  kRidgeEdgeCheck = 4
};

// The raw vector is moved into the result before Correct runs, so Correct must read values.raw and
// not the moved-from argument. The P and Q tables come from the same extractor and mode.
ExtractorValues Corrected(std::vector<double> raw, const FingerData& data, int extractor, int mode) {
  ExtractorValues values;
  values.raw = std::move(raw);
  values.corrected =
      Correct(values.raw, data, CorrectionTable(extractor, mode, false), CorrectionTable(extractor, mode, true));
  return values;
}

}  // namespace

// Index 0 selects the eight-row tables. Mode 1 uses the Mode1 pair, and any other mode uses the
// base pair.
ExtractorValues RefVariousBasicFeatures(const FingerData& data, int mode) {
  return Corrected(RawVariousBasicFeatures(data), data, kVariousBasicFeatures, mode);
}

ExtractorValues RefQuarnValues(const FingerData& data, int mode) {
  return Corrected(RawQuarnValues(data), data, kQuarnValues, mode);
}

ExtractorValues RefRidgeStatistics(const FingerData& data, int mode) {
  return Corrected(RawRidgeStatistics(data), data, kRidgeStatistics, mode);
}

// A single raw value, corrected through one-row tables.
ExtractorValues RefGelatineCheck(const FingerData& data, int mode) {
  return Corrected(RawGelatineCheck(data), data, kGelatineCheck, mode);
}

ExtractorValues RefRidgeEdgeCheck(const FingerData& data, int mode) {
  return Corrected(RawRidgeEdgeCheck(data), data, kRidgeEdgeCheck, mode);
}

}  // namespace FdRef
