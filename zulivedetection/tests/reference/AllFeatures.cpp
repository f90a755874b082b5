#include "zulivedetection/tests/reference/FingerReference.h"

namespace FdRef {

ExtractorValues ComputeAllFeatures(const FingerData& data, int mode) {
  using Extractor = ExtractorValues (*)(const FingerData&, int);
  static const Extractor kOrder[] = {
      RefVariousBasicFeatures, RefQuarnValues,          RefRidgeStatistics, RefGelatineCheck, RefRidgeEdgeCheck,
      RefOstrelProfileValues,  RefAnalyseRidgeSpectrum, RefCheckRidgeEdges, RefCheckHipass,   RefFingerMinMaxMean};
  ExtractorValues all;
  for (Extractor extractor : kOrder) {
    const ExtractorValues values = extractor(data, mode);
    all.raw.insert(all.raw.end(), values.raw.begin(), values.raw.end());
    all.corrected.insert(all.corrected.end(), values.corrected.begin(), values.corrected.end());
  }
  return all;
}

}  // namespace FdRef
