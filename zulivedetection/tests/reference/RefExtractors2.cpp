// The envelope profile, ridge spectrum, ridge edge ring, high-pass ratio and
// finger mean-spread extractors of the reference: raw values from
// RefExtractors2Raw.cpp, corrected through the shared correction and tables.
#include <utility>
#include <vector>

#include "zulivedetection/tests/reference/FingerReference.h"
#include "zulivedetection/tests/reference/RefCorrectionTables.h"
#include "zulivedetection/tests/reference/RefExtractors2Detail.h"

namespace FdRef {

namespace {

// Extractor indices in the driver's order.
const int kOstrelProfile = 5;
const int kRidgeSpectrum = 6;
const int kRidgeEdgeRing = 7;
const int kHipass = 8;
const int kFingerMeanSpread = 9;

ExtractorValues Corrected(std::vector<double> raw, const FingerData& data, int extractor, int mode) {
  ExtractorValues values;
  values.raw = std::move(raw);
  values.corrected =
      Correct(values.raw, data, CorrectionTable(extractor, mode, false), CorrectionTable(extractor, mode, true));
  return values;
}

}  // namespace

ExtractorValues RefOstrelProfileValues(const FingerData& data, int mode) {
  return Corrected(RefOstrelProfileRaw(data), data, kOstrelProfile, mode);
}

ExtractorValues RefAnalyseRidgeSpectrum(const FingerData& data, int mode) {
  return Corrected(RefRidgeSpectrumRaw(data), data, kRidgeSpectrum, mode);
}

ExtractorValues RefCheckRidgeEdges(const FingerData& data, int mode) {
  return Corrected(RefRidgeEdgeRingRaw(data), data, kRidgeEdgeRing, mode);
}

ExtractorValues RefCheckHipass(const FingerData& data, int mode) {
  return Corrected(RefHipassRaw(data), data, kHipass, mode);
}

ExtractorValues RefFingerMinMaxMean(const FingerData& data, int mode) {
  return Corrected(RefFingerMeanSpreadRaw(data), data, kFingerMeanSpread, mode);
}

}  // namespace FdRef
