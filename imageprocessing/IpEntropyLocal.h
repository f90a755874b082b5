#pragma once
// Local entropy: every output pixel is the Shannon entropy, in bits, of the
// grey values in the square window of m_nInFilterSize pixels centred on it
// (clipped at the image border), times 255 / 8, truncated. Unsigned 8-bit
// one-plane input; the output is unsigned 8-bit of the input's size with
// resolutions 0.
//
// The window histogram slides along each row by the samples entering and
// leaving it, and so does a running sum of c ln c over its counts, from which
// the entropy follows. Where that sum's bounded rounding error could change
// the output byte, the terms of the occupied bins are summed as defined, in
// bin order (full windows from a table indexed by count).

#include <cstdint>

#include "imageprocessing/Ip1to1Base.h"
#include "zutools/Array.h"
#include "zutools/Histogram.h"

class ClIpEntropyLocal : public NewIpBase::ClIp1to1Base {
 public:
  ClIpEntropyLocal();
  ~ClIpEntropyLocal() override;

  // Nothing: the window size keeps its value.
  void ResetParameters() override;
  void DeclareParameters(ClParameterContainer* container) override;
  ClProcessorBase* CreateInstance() override;
  const char* GetName() override;

  using NewIpBase::ClIp1to1Base::Process;
  // ClException -701 without input or output image, -44 for a window size
  // that is not odd or exceeds the input's height or width (in this order);
  // the output is then untouched. A window size of 1 throws the -101 of
  // ClHistogram::Create after the output was made.
  int Process() override;

  // Window width and height in pixels.
  int32_t m_nInFilterSize;
  // (m_nInFilterSize - 1) / 2 of the last run.
  int32_t m_nHalfSize;
  // Counts of the current window.
  ClHistogram m_Histogram;
  // Entry k: p log2 p with p = k / (window size squared).
  TpArrayDynamic<double, 10> m_EntropyTerms;

 private:
  void Compute(const ClImage& in, ClImage& out);
};
