// Raw values of the first five reference extractors, without the output
// correction, and the disc image they use. For tests only.
#pragma once

#include <vector>

#include "zulivedetection/tests/reference/FingerReference.h"

namespace FdRef {

// size x size: 255 on the disc of radius size / 2 centred between the pixels
// size / 2 - 1 and size / 2, 0 elsewhere.
Plane RefDiscImage(int size);

// The window of every extractor below is data.roi128, which must be 128 x 128
// and lie inside the masks at its corner (std::invalid_argument otherwise).
std::vector<double> RawVariousBasicFeatures(const FingerData& data);  // 8
// ClException -701 when the normalised image's sides are not multiples of 4.
std::vector<double> RawQuarnValues(const FingerData& data);      // 3
std::vector<double> RawRidgeStatistics(const FingerData& data);  // 6
std::vector<double> RawGelatineCheck(const FingerData& data);    // 1
// ClException -15 when no interior window pixel lies in the finger mask.
std::vector<double> RawRidgeEdgeCheck(const FingerData& data);  // 4

}  // namespace FdRef
