#pragma once
// The eight sample types of the image operators: their type codes, the one
// switch that turns a run-time code into a type, the conversions between
// samples and doubles, and the row walk that every per-sample kernel uses.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/NumericConvert.h"
#include "zutools/FpImage.h"
#include "zutools/StatusCodes.h"

// Function multi-versioning of a hot kernel: an AVX2 clone beside the
// baseline x86-64 one, chosen when the library is loaded. Not in sanitizer
// builds: their run-time is not ready when the loader runs the chooser.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IP_KERNEL_CLONES
#else
#define IP_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace IpSamples {

// Whether the processor has AVX2, for kernels that choose at run time.
inline bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Whether the processor has AVX-512 with byte permutes (VBMI).
inline bool HasAvx512Vbmi() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi") != 0;
  }();
  return has;
}

template <class T>
struct Tag {
  using type = T;
};

// Type code of a sample type, built as the image type encodes it: bytes per
// sample in the low 5 bits, 0x80 for a signed type, 0x40 for floating point.
template <class T>
constexpr int kCode = static_cast<int>(sizeof(T)) | (std::is_signed<T>::value ? 0x80 : 0) |
                      (std::is_floating_point<T>::value ? 0x40 : 0);

static_assert(kCode<uint8_t> == 1 && kCode<int8_t> == 129 && kCode<uint16_t> == 2 && kCode<int16_t> == 130 &&
                  kCode<uint32_t> == 4 && kCode<int32_t> == 132 && kCode<float> == 196 && kCode<double> == 200,
              "type codes of the eight sample types");

static_assert(kCode<uint8_t> == ClImage::eUInt8 && kCode<int8_t> == ClImage::eInt8 &&
                  kCode<uint16_t> == ClImage::eUInt16 && kCode<int16_t> == ClImage::eInt16 &&
                  kCode<uint32_t> == ClImage::eUInt32 && kCode<int32_t> == ClImage::eInt32 &&
                  kCode<float> == ClImage::eFloat32 && kCode<double> == ClImage::eDouble64,
              "the image type's codes");

// The eight sample types in their fixed order (operators that accept them all).
constexpr ClImage::EDataType kAllTypes[] = {ClImage::eUInt8,  ClImage::eInt8,  ClImage::eUInt16,  ClImage::eInt16,
                                            ClImage::eUInt32, ClImage::eInt32, ClImage::eFloat32, ClImage::eDouble64};
constexpr unsigned kAllTypeCount = sizeof kAllTypes / sizeof kAllTypes[0];

// Calls f(Tag<T>{}) for the sample type T of code and returns its result;
// any other code gives ZRC_ERROR_INTERNAL. Cases in the fixed order of the types.
template <class F>
int DispatchSampleType(int code, F&& f) {
  switch (code) {
    case kCode<uint8_t>:
      return f(Tag<uint8_t>{});
    case kCode<int8_t>:
      return f(Tag<int8_t>{});
    case kCode<uint16_t>:
      return f(Tag<uint16_t>{});
    case kCode<int16_t>:
      return f(Tag<int16_t>{});
    case kCode<uint32_t>:
      return f(Tag<uint32_t>{});
    case kCode<int32_t>:
      return f(Tag<int32_t>{});
    case kCode<float>:
      return f(Tag<float>{});
    case kCode<double>:
      return f(Tag<double>{});
    default:
      return ZRC_ERROR_INTERNAL;
  }
}

// Whether code is one of the six integer sample types.
inline bool IsIntegerType(int code) {
  bool integral = false;
  DispatchSampleType(code, [&](auto tag) {
    integral = std::is_integral<typename decltype(tag)::type>::value;
    return 0;
  });
  return integral;
}

// Whether the three images hold integer samples of one width: what a bitwise
// operation can combine without reading or writing past a buffer.
inline bool IntegerImagesOfOneWidth(const ClImage* a, const ClImage* b, const ClImage* c) {
  return IsIntegerType(a->DataType()) && IsIntegerType(b->DataType()) && IsIntegerType(c->DataType()) &&
         b->BytesPerSample() == a->BytesPerSample() && c->BytesPerSample() == a->BytesPerSample();
}

// A computed double stored into a sample: truncation through the x86
// intermediate for the integer types, rounding for float.
template <class T>
inline T FromDouble(double v) {
  return Vlm::FromDouble<T>(v);
}

// A sample as a number; unsigned 32-bit samples keep their unsigned value.
template <class T>
inline double ToDouble(T v) {
  return static_cast<double>(v);
}

// One sample into another type, never rescaled or clamped: integers keep
// their bits, are zero- or sign-extended or cut to the low bits; every other
// pair goes through double (exact for all but the rounding to float).
template <class TIn, class TOut>
struct ConvertSample {
  TOut operator()(TIn x) const {
    if constexpr (std::is_integral<TIn>::value && std::is_integral<TOut>::value) {
      // Integral conversion is modular: the low bits of the two's complement value.
      return static_cast<TOut>(x);
    } else if constexpr (std::is_integral<TIn>::value || std::is_same<TOut, double>::value) {
      // An integer (at most 32 bits) or a float is exact as a double, so the
      // way through double rounds once, as the direct conversion does.
      return static_cast<TOut>(x);
    } else {
      return FromDouble<TOut>(ToDouble(x));
    }
  }
};

// Row y of image as samples of T (const T for reading).
template <class T>
T* RowOf(const ClImage& image, int y) {
  return reinterpret_cast<T*>(image.Data() + static_cast<std::ptrdiff_t>(y) * image.LineBytes());
}

// out[i] = op(in[i]) over rows x rowSamples samples; strides in samples of
// each buffer's own type. Row padding is neither read nor written. in and out
// may be the same buffer.
template <class TIn, class TOut, class Op>
void MapRows(const TIn* in, int inStride, TOut* out, int outStride, int rowSamples, int rows, Op op) {
  for (int r = 0; r < rows; ++r) {
    const TIn* src = in + static_cast<std::ptrdiff_t>(r) * inStride;
    TOut* dst = out + static_cast<std::ptrdiff_t>(r) * outStride;
    for (int i = 0; i < rowSamples; ++i) dst[i] = op(src[i]);
  }
}

// op over every sample of in into out: in's rows, planes x width samples in
// each, every image stepped by its own row stride. The kernels expect out to
// have in's format (of type TOut); an out too small for that, or images whose
// sample widths are not those of TIn and TOut, get nothing written and the
// result ZRC_ERROR_INTERNAL (MapImageFits says whether it does). An image
// without samples gives 0 at once.
template <class TIn, class TOut>
bool MapImageFits(const ClImage& in, const ClImage& out) {
  return in.BytesPerSample() == static_cast<int>(sizeof(TIn)) &&
         out.BytesPerSample() == static_cast<int>(sizeof(TOut)) && in.Data() != nullptr && out.Data() != nullptr &&
         out.Height() >= in.Height() && out.Planes() * out.Width() >= in.Planes() * in.Width();
}

template <class TIn, class TOut, class Op>
int MapImage(const ClImage& in, ClImage& out, Op op) {
  const int rows = in.Height();
  const int rowSamples = in.Planes() * in.Width();
  if (rows <= 0 || rowSamples <= 0) return 0;
  if (!MapImageFits<TIn, TOut>(in, out)) return ZRC_ERROR_INTERNAL;
  MapRows(reinterpret_cast<const TIn*>(in.Data()), in.LineSamples(), reinterpret_cast<TOut*>(out.Data()),
          out.LineSamples(), rowSamples, rows, op);
  return 0;
}

}  // namespace IpSamples
