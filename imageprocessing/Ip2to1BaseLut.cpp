// The lookup-table path of ClIp2to1Base: the results of Combine go into a table once per call
// for every pair of values of the two inputs' value ranges (unsigned 8-bit
// second input), and each output sample is one table read.
#include <cstdint>
#include <type_traits>

#include "imageprocessing/Ip2to1BaseKernels.h"
#include "zutools/StatusCodes.h"

namespace {

using namespace Ip2to1Kernels;

constexpr int kSide = 256;

// f(Tag<T>) for the first-input type T of code, when the dispatcher of TKey
// serves it; any other code gives -101.
template <class TKey, class F>
int DispatchLutClass(int code, F&& f) {
  return IpSamples::DispatchSampleType(code, [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same<LutKey<T>, TKey>::value) {
      return f(tag);
    } else {
      return ZRC_ERROR_INTERNAL;
    }
  });
}

// Row or column of a value in the table: (value - minimum) truncated toward
// zero, as FillLut places it; -1 for a value that lies outside the table.
inline int TableIndex(double value, double minimum) {
  const int32_t index = Vlm::TruncToInt32(value - minimum);
  return index >= 0 && index < kSide ? index : -1;
}

// Rows of first-input samples: the whole value (floating point truncated
// toward zero) less the range minimum. 8-bit samples go through a map.
template <class T>
class ClRowOf {
 public:
  explicit ClRowOf(double minimum) : m_dMinimum(minimum) {
    if constexpr (sizeof(T) == 1) {
      for (int v = 0; v < kSide; ++v) {
        m_Rows[v] = TableIndex(static_cast<double>(static_cast<T>(static_cast<uint8_t>(v))), minimum);
      }
    }
  }

  int operator()(T v) const {
    if constexpr (sizeof(T) == 1) {
      return m_Rows[static_cast<uint8_t>(v)];
    } else if constexpr (std::is_floating_point<T>::value) {
      return TableIndex(static_cast<double>(Vlm::TruncToInt32(static_cast<double>(v))), m_dMinimum);
    } else {
      return TableIndex(static_cast<double>(v), m_dMinimum);
    }
  }

 private:
  double m_dMinimum;
  int m_Rows[sizeof(T) == 1 ? kSide : 1];
};

// Every output sample of the region from the table; a pair outside the table
// reads as an entry that no value pair filled (0).
template <class T1, class TOut>
int LookUp(ClImage* in1, ClImage* in2, ClImage* out, const TOut* table, const ClIp2to1Base::StRegion& region) {
  const ClRowOf<T1> rowOf(in1->MinValue());
  int columns[kSide];
  for (int v = 0; v < kSide; ++v) columns[v] = TableIndex(v, in2->MinValue());
  return WalkPairs(SamplesOf<T1>(in1), SamplesOf<unsigned char>(in2), SamplesOf<TOut>(out), region,
                   [&](T1 a, unsigned char b) {
                     const int row = rowOf(a);
                     const int column = columns[b];
                     return (row | column) < 0 ? TOut(0) : table[row * kSide + column];
                   });
}

}  // namespace

template <class T1>
int ClIp2to1Base::ProcessLutIn1(ClImage* in1, ClImage* in2, ClImage* out, const StRegion& region) {
  return IpSamples::DispatchSampleType(
      out->DataType(), [&](auto tag) { return ProcessLut<T1, typename decltype(tag)::type>(in1, in2, out, region); });
}

template <class T1, class TOut>
int ClIp2to1Base::ProcessLut(ClImage* in1, ClImage* in2, ClImage* out, const StRegion& region) {
  if (!PlanesHandled(region.nPlanes1, region.nPlanes2) || in2->DataType() != ClImage::eUInt8 ||
      out->DataType() != IpSamples::kCode<TOut>) {
    return ZRC_ERROR_INTERNAL;
  }
  return DispatchLutClass<T1>(in1->DataType(), [&](auto tag) {
    using TIn1 = typename decltype(tag)::type;
    // A range wider than the table: Combine per sample gives what a table
    // large enough would.
    if (!LutRangesFit(in1, in2)) {
      return ProcessSamples<TIn1, unsigned char, TOut>(in1, in2, out, region);
    }
    TpArrayStatic<TOut> table;
    table.Resize(kLutSize);
    FillLut<TOut>(in1, in2, out, table);
    return LookUp<TIn1, TOut>(in1, in2, out, table.m_pData, region);
  });
}

template <class TOut>
int ClIp2to1Base::FillLut(ClImage* in1, ClImage* in2, ClImage* out, TpArrayStatic<TOut>& table) {
  TOut* const entries = table.m_pData;
  const int64_t count = entries != nullptr ? table.m_nSize : 0;
  for (int64_t i = 0; i < count; ++i) entries[i] = TOut(0);

  const double min1 = in1->MinValue();
  const double max1 = in1->MaxValue();
  const double min2 = in2->MinValue();
  const double max2 = in2->MaxValue();
  // At most 256 steps each way: a range too wide, or so far out that adding
  // 1.0 no longer moves the value, stops at the table's edge.
  int rows = 0;
  for (double s = min1; s <= max1 && rows < kSide; s += 1.0, ++rows) {
    const int64_t row = Vlm::TruncToInt32(s - min1);
    int columns = 0;
    for (double t = min2; t <= max2 && columns < kSide; t += 1.0, ++columns) {
      const int64_t column = Vlm::TruncToInt32(t - min2);
      const int64_t index = row * kSide + column;
      if (row < 0 || row >= kSide || column < 0 || column >= kSide || index >= count) continue;
      entries[index] = IpSamples::FromDouble<TOut>(Combine(in1, in2, out, s, t));
    }
  }
  return 0;
}

template int ClIp2to1Base::ProcessLutIn1<unsigned char>(IP2TO1_REGION_PARAMS);
template int ClIp2to1Base::ProcessLutIn1<unsigned short>(IP2TO1_REGION_PARAMS);
template int ClIp2to1Base::ProcessLutIn1<unsigned int>(IP2TO1_REGION_PARAMS);
template int ClIp2to1Base::ProcessLutIn1<float>(IP2TO1_REGION_PARAMS);
template int ClIp2to1Base::ProcessLutIn1<double>(IP2TO1_REGION_PARAMS);

template int ClIp2to1Base::FillLut<unsigned char>(ClImage*, ClImage*, ClImage*, TpArrayStatic<unsigned char>&);
template int ClIp2to1Base::FillLut<signed char>(ClImage*, ClImage*, ClImage*, TpArrayStatic<signed char>&);
template int ClIp2to1Base::FillLut<unsigned short>(ClImage*, ClImage*, ClImage*, TpArrayStatic<unsigned short>&);
template int ClIp2to1Base::FillLut<short>(ClImage*, ClImage*, ClImage*, TpArrayStatic<short>&);
template int ClIp2to1Base::FillLut<unsigned int>(ClImage*, ClImage*, ClImage*, TpArrayStatic<unsigned int>&);
template int ClIp2to1Base::FillLut<int>(ClImage*, ClImage*, ClImage*, TpArrayStatic<int>&);
template int ClIp2to1Base::FillLut<float>(ClImage*, ClImage*, ClImage*, TpArrayStatic<float>&);
template int ClIp2to1Base::FillLut<double>(ClImage*, ClImage*, ClImage*, TpArrayStatic<double>&);
