// The extractors' correction weight tables, entered a second time by hand,
// for tests only.
#pragma once

namespace FdRef {

// Table P (q false) or Q (q true) of extractor index 0..9 (driver order) for
// the given mode: rows of 7 weights, one row per raw value. Every mode other
// than 1 shares one pair.
const double* CorrectionTable(int extractor, int mode, bool q);

// Raw value count of extractor index 0..9.
int ExtractorValueCount(int extractor);

}  // namespace FdRef
