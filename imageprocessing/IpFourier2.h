#pragma once
// Two-dimensional discrete Fourier transform of a one-plane double image
// into its half spectrum, and back, through FFTW 2's real-data transforms.
//
// The direction follows from the input: content eComplex is transformed
// back, any other one-plane input forward. The half spectrum of a w x h
// source is a double image (w/2 + 1) x h with two interleaved planes (real,
// imaginary), content eComplex and the user data (source type << 8) | (w % 2);
// it is FFTW's unnormalised transform with a negative exponent, zero
// frequency at (0, 0).
//
// Plans are made and destroyed under one process-wide mutex; the transforms
// themselves run unlocked, so several threads transform at once, each on
// its own operator object and images. Plans (a few sizes) and the inverse's
// work copy of the spectrum are kept in work sets for later calls, each set
// serving one transform at a time; at most eight sets are kept idle.
//
// An allocation of FFTW that fails while it plans or transforms for us
// throws ClExBadAlloc (-102) instead of ending the process; FFTW's own
// behaviour stays as it is for every other call into it (see
// FftwAllocationHook.h, also for the limits of sharing FFTW with a host).

#include "imageprocessing/Ip1to1Base.h"

namespace Fourier {

class ClIpFourier2 : public NewIpBase::ClIp1to1Base {
 public:
  ClIpFourier2();
  ~ClIpFourier2() override;

  // m_bScaleNorm true.
  void ResetParameters() override;
  void DeclareParameters(ClParameterContainer* container) override;
  ClProcessorBase* CreateInstance() override;
  const char* GetName() override;
  // Both images set, the input double, and the input a valid half spectrum
  // or a one-plane image.
  bool CheckInput() override;

  using NewIpBase::ClIp1to1Base::Process;
  // Inverse for a spectrum, Forward for a one-plane image, else -253
  // (grayscale only) with the output untouched.
  int Process(ClImage* in, ClImage* out) override;

  // 0, -101 when no plan can be made, -14 for an input without samples;
  // ClExBadAlloc when memory runs out.
  int Forward(const ClImage* in, ClImage* out);
  // As Forward; a spectrum whose layout does not fit (not two planes: -11;
  // a width and parity that give no source width, or no samples: -14; not
  // double: -33) is refused before anything is made. The caller's spectrum
  // is left unchanged.
  int Inverse(const ClImage* in, ClImage* out);

  // Width of the source a spectrum came from: 2 * width - 2 + (user data & 1).
  static int SourceWidth(const ClImage& spectrum);
  // 0 when the image has the layout the forward transform writes, else the
  // refusal code of Inverse.
  static int CheckSpectrumLayout(const ClImage& spectrum);

  // Multiply the result of the inverse by 1 / (width * height).
  bool m_bScaleNorm;
};

}  // namespace Fourier
