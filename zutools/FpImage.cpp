#include "zutools/FpImage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include <boost/checked_delete.hpp>

#include "zutools/Array.h"
#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class T>
struct SampleCode;
template <>
struct SampleCode<unsigned char> {
  static const int value = ClImage::eUInt8;
};
template <>
struct SampleCode<signed char> {
  static const int value = ClImage::eInt8;
};
template <>
struct SampleCode<unsigned short> {
  static const int value = ClImage::eUInt16;
};
template <>
struct SampleCode<short> {
  static const int value = ClImage::eInt16;
};
template <>
struct SampleCode<unsigned int> {
  static const int value = ClImage::eUInt32;
};
template <>
struct SampleCode<int> {
  static const int value = ClImage::eInt32;
};
template <>
struct SampleCode<float> {
  static const int value = ClImage::eFloat32;
};
template <>
struct SampleCode<double> {
  static const int value = ClImage::eDouble64;
};

[[noreturn]] void ThrowWrongFillType() {
  throw ClException("Image Type is not the assigned type", ZRC_ERROR_INTERNAL, false, "Unknown", -1);
}

}  // namespace

ClImage::ClImage()
    : m_eDataType(eNoType),
      m_eContent(eUnknown),
      m_nWidth(0),
      m_nHeight(0),
      m_nResolutionX(0),
      m_nResolutionY(0),
      m_nPlanes(0),
      m_dMinValue(kNaN),
      m_dMaxValue(kNaN),
      m_nUserData(0) {}

ClImage::~ClImage() {
  Clear();
}

void ClImage::Clear() {
  m_eDataType = eNoType;
  m_eContent = eUnknown;
  m_nWidth = 0;
  m_nHeight = 0;
  m_nResolutionX = 0;
  m_nResolutionY = 0;
  m_spData.reset();
  m_nPlanes = 0;
  m_dMinValue = kNaN;
  m_dMaxValue = kNaN;
  m_nUserData = 0;
}

int ClImage::LineBytes() const {
  // Bytes per sample x planes x width, rounded up to a multiple of 4, all
  // modulo 2^32 and read as a signed 32-bit value: a row of 2 GiB or more
  // wraps around (negative, or smaller than the row).
  const uint32_t raw =
      static_cast<uint32_t>(BytesPerSample()) * static_cast<uint32_t>(m_nPlanes) * static_cast<uint32_t>(m_nWidth) + 3u;
  return static_cast<int32_t>(raw & ~3u);
}

int ClImage::LineSamples() const {
  const int b = BytesPerSample();
  return b == 0 ? 0 : LineBytes() / b;
}

int64_t ClImage::ByteCount() const {
  return static_cast<int64_t>(LineBytes()) * m_nHeight;
}

void ClImage::SetContentFromPlanes(int planes) {
  switch (planes) {
    case 1:
      m_eContent = eGrayscale;
      break;
    case 3:
      m_eContent = eRGB;
      break;
    case 4:
      m_eContent = eRGBA;
      break;
    default:
      m_eContent = eUnknown;
      break;
  }
}

void ClImage::SetValueRange(EDataType type) {
  switch (type) {
    case eUInt8:
    case eUInt16:
    case eUInt32:
      m_dMinValue = 0.0;
      m_dMaxValue = std::ldexp(1.0, 8 * (type & 0x1F)) - 1.0;
      break;
    case eInt8:
    case eInt16:
    case eInt32:
      m_dMinValue = -std::ldexp(1.0, 8 * (type & 0x1F) - 1);
      m_dMaxValue = std::ldexp(1.0, 8 * (type & 0x1F) - 1) - 1.0;
      break;
    case eFloat32:
    case eDouble64:
      m_dMinValue = -1.0;
      m_dMaxValue = 1.0;
      break;
    default:
      m_dMinValue = kNaN;
      m_dMaxValue = kNaN;
      break;
  }
}

void ClImage::Create(EDataType type, int width, int height, int planes, int resolutionX, int resolutionY) {
  const int64_t oldBytes = ByteCount();
  // Refused before a buffer may be kept: a wrapped row size could otherwise
  // match the old byte size.
  const int64_t newBytes = CheckedByteCount(type, width, height, planes);

  m_eDataType = static_cast<uint8_t>(type);
  m_nWidth = width;
  m_nHeight = height;
  m_nPlanes = planes;
  m_nResolutionX = resolutionX;
  m_nResolutionY = resolutionY;
  SetContentFromPlanes(planes);
  SetValueRange(type);

  // A buffer nobody else shares is reused when the byte size is unchanged,
  // caller buffers from Attach included.
  if (m_spData && m_spData.use_count() == 1 && newBytes == oldBytes) return;

  if (newBytes == 0) {
    m_spData.reset();
    return;
  }
  // Whole 8-byte units, so the pixels start 8-byte aligned and any row read
  // in 8-byte steps stays inside the block.
  const size_t rounded = (static_cast<size_t>(newBytes) + 7u) & ~static_cast<size_t>(7u);
  unsigned char* block = new (std::nothrow) unsigned char[rounded];
  if (block == nullptr) {
    Clear();
    throw ClExBadAlloc();
  }
  try {
    m_spData.reset(block, boost::checked_array_deleter<unsigned char>());
  } catch (const std::bad_alloc&) {
    // The block went with the control block that could not be made.
    Clear();
    throw ClExBadAlloc();
  }
}

int64_t ClImage::CheckedByteCount(EDataType type, int width, int height, int planes) {
  const int64_t kMax = std::numeric_limits<int32_t>::max();
  const int64_t bytesPerSample = type & 0x1F;
  int64_t rowBytes = 0;
  bool fits = width >= 0 && height >= 0 && planes >= 0;
  if (fits && bytesPerSample != 0) {
    // planes x width < 2^62 and, once below 2^31, times 31 bytes still far
    // from the 64-bit limit.
    const int64_t samples = static_cast<int64_t>(planes) * width;
    fits = samples <= kMax;
    if (fits) rowBytes = (bytesPerSample * samples + 3) & ~static_cast<int64_t>(3);
    fits = fits && rowBytes <= kMax;
  }
  const int64_t bytes = rowBytes * height;
  if (!fits || bytes > kMax) {
    Clear();
    throw ClException("Image area must be positive", ZRC_ERROR_INTERNAL, false, "Unknown", -1);
  }
  return bytes;
}

void ClImage::CopyFormat(const ClImage& src) {
  if (&src == this) return;
  Create(src.DataType(), src.m_nWidth, src.m_nHeight, src.m_nPlanes, src.m_nResolutionX, src.m_nResolutionY);
  m_eContent = src.m_eContent;
  m_nUserData = src.m_nUserData;
  m_dMaxValue = src.m_dMaxValue;
  m_dMinValue = src.m_dMinValue;
}

ClImage& ClImage::Copy(const ClImage& src) {
  if (&src == this) return *this;
  CopyFormat(src);
  const int64_t bytes = ByteCount();
  if (bytes > 0 && Data() != nullptr && src.Data() != nullptr) {
    std::memcpy(Data(), src.Data(), static_cast<size_t>(bytes));
  }
  return *this;
}

void ClImage::CopyFormatAs(const ClImage& src, EDataType type) {
  if (&src == this) {
    throw ClException("this function dose not work on the same image.", ZRC_ERROR_INVALID_PARAMETER, false, "FpImage",
                      120);
  }
  Create(type, src.m_nWidth, src.m_nHeight, src.m_nPlanes, src.m_nResolutionX, src.m_nResolutionY);
  m_eContent = src.m_eContent;
  m_nUserData = src.m_nUserData;
}

void ClImage::ShareFrom(const ClImage& src) {
  // Clearing first would drop the pixels this very image is to share.
  if (&src == this) return;
  Clear();
  m_eDataType = src.m_eDataType;
  m_eContent = src.m_eContent;
  m_nWidth = src.m_nWidth;
  m_nHeight = src.m_nHeight;
  m_nResolutionX = src.m_nResolutionX;
  m_nResolutionY = src.m_nResolutionY;
  m_spData = src.m_spData;
  m_nPlanes = src.m_nPlanes;
  m_dMinValue = src.m_dMinValue;
  m_dMaxValue = src.m_dMaxValue;
  m_nUserData = src.m_nUserData;
}

void ClImage::Swap(ClImage& other) {
  if (&other == this) return;
  std::swap(m_eDataType, other.m_eDataType);
  std::swap(m_eContent, other.m_eContent);
  std::swap(m_nWidth, other.m_nWidth);
  std::swap(m_nHeight, other.m_nHeight);
  std::swap(m_nResolutionX, other.m_nResolutionX);
  std::swap(m_nResolutionY, other.m_nResolutionY);
  m_spData.swap(other.m_spData);
  std::swap(m_nPlanes, other.m_nPlanes);
  std::swap(m_dMinValue, other.m_dMinValue);
  std::swap(m_dMaxValue, other.m_dMaxValue);
  std::swap(m_nUserData, other.m_nUserData);
}

void ClImage::Attach(unsigned char* buffer, int width, int height, int planes, int resolutionX, int resolutionY) {
  CheckedByteCount(eUInt8, width, height, planes);
  Clear();
  m_eDataType = eUInt8;
  m_nWidth = width;
  m_nHeight = height;
  m_nPlanes = planes;
  m_nResolutionX = resolutionX;
  m_nResolutionY = resolutionY;
  SetContentFromPlanes(planes);
  SetValueRange(eUInt8);
  try {
    m_spData.reset(buffer, void_deleter());
  } catch (const std::bad_alloc&) {
    Clear();
    throw ClExBadAlloc();
  }
}

template <class T>
ClImage& ClImage::Fill(const T& value) {
  const int64_t bytes = ByteCount();
  if (value == T(0)) {
    // Also -0.0; NaN compares unequal and is written as a value.
    if (bytes > 0 && Data() != nullptr) std::memset(Data(), 0, static_cast<size_t>(bytes));
    return *this;
  }
  if constexpr (std::is_same<T, unsigned char>::value) {
    if (BytesPerSample() != 1) ThrowWrongFillType();
    if (bytes > 0 && Data() != nullptr) std::memset(Data(), value, static_cast<size_t>(bytes));
  } else {
    if (m_eDataType != SampleCode<T>::value) ThrowWrongFillType();
    if (Data() == nullptr) return *this;
    const int64_t count = static_cast<int64_t>(m_nPlanes) * m_nWidth;
    const int32_t stride = LineBytes();
    for (int32_t y = 0; y < m_nHeight; ++y) {
      T* row = reinterpret_cast<T*>(Data() + static_cast<int64_t>(y) * stride);
      for (int64_t i = 0; i < count; ++i) row[i] = value;
    }
  }
  return *this;
}

template ClImage& ClImage::Fill<unsigned char>(const unsigned char&);
template ClImage& ClImage::Fill<signed char>(const signed char&);
template ClImage& ClImage::Fill<unsigned short>(const unsigned short&);
template ClImage& ClImage::Fill<short>(const short&);
template ClImage& ClImage::Fill<unsigned int>(const unsigned int&);
template ClImage& ClImage::Fill<int>(const int&);
template ClImage& ClImage::Fill<float>(const float&);
template ClImage& ClImage::Fill<double>(const double&);

void TpArrayElement<ClImage>::Assign(ClImage& target, const ClImage& source) {
  target.Copy(source);
}
