#include "imageprocessing/IpXor.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "imageprocessing/IpBitwiseRows.h"
#include "imageprocessing/SampleTypes.h"
#include "platform/NumericConvert.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {}  // namespace

ClIpXor::ClIpXor() {
  m_bRegionWritesOnlyOnSuccess = true;
}

ClIpXor::~ClIpXor() = default;

ClProcessorBase* ClIpXor::CreateInstance() {
  ClIpXor* instance = new (std::nothrow) ClIpXor();
  if (instance == nullptr) throw ClExBadAlloc();
  return instance;
}

const char* ClIpXor::GetName() {
  return "ClIpXor";
}

int ClIpXor::Process(ClImage* in1, ClImage* in2, ClImage* out, const StRegion& region) {
  // All three images are walked at the first input's sample width.
  const int bytes = in1->BytesPerSample();
  if (!IpSamples::IntegerImagesOfOneWidth(in1, in2, out)) {
    return ZRC_ERROR_INTERNAL;
  }
  switch (bytes) {
    case 1:
      return XorSamples<unsigned char>(in1, in2, out, region);
    case 2:
      return XorSamples<unsigned short>(in1, in2, out, region);
    case 4:
      return XorSamples<unsigned int>(in1, in2, out, region);
    default:
      return ZRC_ERROR_INTERNAL;
  }
}

template <class T>
int ClIpXor::XorSamples(ClImage* in1, ClImage* in2, ClImage* out, const StRegion& region) {
  const int planes1 = region.nPlanes1;
  if (planes1 != region.nPlanes2 && !(planes1 == 3 && region.nPlanes2 == 1)) return ZRC_ERROR_INTERNAL;
  if (region.nWidth <= 0 || region.nHeight <= 0) return 0;
  const T* const base1 = reinterpret_cast<const T*>(in1->Data()) + region.nOffset1;
  const T* const base2 = reinterpret_cast<const T*>(in2->Data()) + region.nOffset2;
  T* const baseOut = reinterpret_cast<T*>(out->Data()) + region.nOffsetOut;
  const std::ptrdiff_t pixels = region.nWidth;
  if (planes1 == region.nPlanes2) {
    // Bit by bit: one pass over the bytes of each row.
    constexpr std::ptrdiff_t kBytes = sizeof(T);
    IpBitwiseRows::Combine(IpBitwiseRows::EOperation::eXor, reinterpret_cast<const uint8_t*>(base1),
                           kBytes * region.nStride1, reinterpret_cast<const uint8_t*>(base2), kBytes * region.nStride2,
                           reinterpret_cast<uint8_t*>(baseOut), kBytes * region.nStrideOut, kBytes * pixels * planes1,
                           region.nHeight);
    return 0;
  }
  for (int r = 0; r < region.nHeight; ++r) {
    const T* a = base1 + static_cast<std::ptrdiff_t>(r) * region.nStride1;
    const T* b = base2 + static_cast<std::ptrdiff_t>(r) * region.nStride2;
    T* o = baseOut + static_cast<std::ptrdiff_t>(r) * region.nStrideOut;
    for (std::ptrdiff_t j = 0; j < pixels; ++j) {
      const T second = b[j];
      for (int c = 0; c < 3; ++c) o[3 * j + c] = static_cast<T>(a[3 * j + c] ^ second);
    }
  }
  return 0;
}

template int ClIpXor::XorSamples<unsigned char>(ClImage*, ClImage*, ClImage*, const StRegion&);
template int ClIpXor::XorSamples<unsigned short>(ClImage*, ClImage*, ClImage*, const StRegion&);
template int ClIpXor::XorSamples<unsigned int>(ClImage*, ClImage*, ClImage*, const StRegion&);

double ClIpXor::Combine(ClImage* /*in1*/, ClImage* /*in2*/, ClImage* out, double a, double b) {
  const double minimum = out->MinValue();
  const double maximum = out->MaxValue();
  const double upper = maximum > minimum ? maximum : minimum;
  const double lower = minimum > maximum ? maximum : minimum;
  // Truncation as x86 does it: NaN and values beyond 32 bits become INT32_MIN.
  const double v = static_cast<double>(Vlm::TruncToInt32(a) ^ Vlm::TruncToInt32(b));
  const double raised = lower > v ? lower : v;
  return raised > upper ? upper : raised;
}
