#pragma once
// Band-pass normaliser of a 320 x 480 finger window: the background (a grey
// closing, smoothed) is removed, the result inverted, and its spectrum weighted
// by a Butterworth band-pass (order 8, cut-offs at radius 12 and 140), so that
// only structures of ridge scale remain, centred on grey 128.

#include <atomic>

#include "imageprocessing/Ip1to1Base.h"

namespace FakeDetection {

class ClIpNormalizeImagesFD : public NewIpBase::ClIp1to1Base {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 480;
  static constexpr int kSpectrumWidth = kWidth / 2 + 1;
  static constexpr int kWeightCount = kSpectrumWidth * kHeight;

  // Accepts unsigned 8-bit input; the first construction in the process builds
  // the weight table (once, whatever the number of threads).
  ClIpNormalizeImagesFD();
  ~ClIpNormalizeImagesFD() override;

  ClProcessorBase* CreateInstance() override;
  const char* GetName() override;
  // The base check, then exactly 320 x 480: else ClException -44 "invalid image dimension".
  void CheckDataTypes() override;

  using NewIpBase::ClIp1to1Base::Process;
  int Process() override;

  // Weight of the half-spectrum coefficient in row r (0..479), column k (0..160).
  static double Weight(int r, int k);
  // The process-wide table, row-major, kWeightCount entries; built on first
  // use (ClExBadAlloc when it cannot be).
  static const double* Weights();
  // Frees the table, which the next use builds again; for unloading, when no
  // run can be using it.
  static void ReleaseWeights();

 private:
  static void BuildWeights();

  // The process-wide weight table and its entry count (0 until it is built).
  static double* s_pBandPassWeights;
  static std::atomic<int> s_nBandPassWeights;
};

}  // namespace FakeDetection
