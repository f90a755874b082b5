#include "imageprocessing/IpAnd.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "imageprocessing/IpBitwiseRows.h"
#include "imageprocessing/SampleTypes.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

bool IsFloatingPoint(int code) {
  return (code & 0x40) != 0;
}

}  // namespace

ClIpAnd::ClIpAnd() {
  m_bRegionWritesOnlyOnSuccess = true;
}

ClIpAnd::~ClIpAnd() = default;

void ClIpAnd::DescribeParameters(ClParameterInterface* list) {
  ClIp2to1Base::DescribeParameters(list);
}

ClProcessorBase* ClIpAnd::CreateInstance() {
  ClIpAnd* instance = new (std::nothrow) ClIpAnd();
  if (instance == nullptr) throw ClExBadAlloc();
  return instance;
}

const char* ClIpAnd::GetName() {
  return "ClIpAnd";
}

bool ClIpAnd::CheckInput() {
  if (m_pInImage1 == nullptr || m_pInImage2 == nullptr || m_pOutImage == nullptr) return false;
  if (m_pInImage1->DataType() != m_pInImage2->DataType()) return false;
  if (IsFloatingPoint(m_pInImage1->DataType())) return false;
  return m_pInImage2->Planes() == m_pInImage1->Planes() || m_pInImage2->Planes() == 1;
}

int ClIpAnd::Process(ClImage* in1, ClImage* in2, ClImage* out, const StRegion& region) {
  // The samples are ANDed at the first input's width, so all three images
  // must have it; an output of another width could not hold the result.
  if (!IpSamples::IntegerImagesOfOneWidth(in1, in2, out)) {
    return ZRC_ERROR_INTERNAL;
  }
  const int planes1 = region.nPlanes1;
  const int planes2 = region.nPlanes2;
  if (planes1 != planes2 && !(planes2 == 1 && (planes1 == 3 || planes1 == 4))) return ZRC_ERROR_INTERNAL;
  if (region.nWidth <= 0 || region.nHeight <= 0) return 0;

  switch (in1->BytesPerSample()) {
    case 1:
      AndSamples<uint8_t>(in1, in2, out, region);
      return 0;
    case 2:
      AndSamples<uint16_t>(in1, in2, out, region);
      return 0;
    case 4:
      AndSamples<uint32_t>(in1, in2, out, region);
      return 0;
    default:
      return ZRC_ERROR_INTERNAL;
  }
}

template <class T>
void ClIpAnd::AndSamples(const ClImage* in1, const ClImage* in2, ClImage* out, const StRegion& region) {
  const T* const in1Samples = reinterpret_cast<const T*>(in1->Data()) + region.nOffset1;
  const T* const in2Samples = reinterpret_cast<const T*>(in2->Data()) + region.nOffset2;
  T* const outSamples = reinterpret_cast<T*>(out->Data()) + region.nOffsetOut;
  const int planes1 = region.nPlanes1;
  const std::ptrdiff_t pixels = region.nWidth;
  if (planes1 == region.nPlanes2) {
    // Bit by bit: one pass over the bytes of each row.
    constexpr std::ptrdiff_t kBytes = sizeof(T);
    IpBitwiseRows::Combine(IpBitwiseRows::EOperation::eAnd, reinterpret_cast<const uint8_t*>(in1Samples),
                           kBytes * region.nStride1, reinterpret_cast<const uint8_t*>(in2Samples),
                           kBytes * region.nStride2, reinterpret_cast<uint8_t*>(outSamples), kBytes * region.nStrideOut,
                           kBytes * pixels * planes1, region.nHeight);
    return;
  }
  for (int r = 0; r < region.nHeight; ++r) {
    const T* a = in1Samples + static_cast<std::ptrdiff_t>(r) * region.nStride1;
    const T* b = in2Samples + static_cast<std::ptrdiff_t>(r) * region.nStride2;
    T* o = outSamples + static_cast<std::ptrdiff_t>(r) * region.nStrideOut;
    // A one-plane mask over every plane of the pixel, the fourth included.
    for (std::ptrdiff_t j = 0; j < pixels; ++j) {
      const T mask = b[j];
      for (int c = 0; c < planes1; ++c) o[j * planes1 + c] = static_cast<T>(a[j * planes1 + c] & mask);
    }
  }
}
