#pragma once
// Helpers of the two-input operator tests: typed sample access through
// doubles, images filled from a formula, and small operators that record what
// the run hands to the region operation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imageprocessing/Ip2to1Base.h"
#include "imageprocessing/SampleTypes.h"
#include "zutools/ImageDataTypeCheck.h"
#include "zutools/ParameterContainer.h"

namespace Ip2to1Test {

// The core's name of a sample type code ("uint8", ..., "double64").
inline const char* TypeName(int code) {
  return NewIpBase::ClImageDataTypeCheck::GetDataTypeName(code);
}

// A parameter's value as text.
inline std::string ValueOf(ClParameter* p) {
  char text[64];
  uint32_t size = sizeof text;
  EXPECT_TRUE(p->GetValueString(text, &size));
  return text;
}

// Sample (x, y, plane) of an image of any of the eight types, as a double.
inline double Get(const ClImage& image, int x, int y, int c) {
  const std::ptrdiff_t index =
      static_cast<std::ptrdiff_t>(y) * image.LineSamples() + static_cast<std::ptrdiff_t>(x) * image.Planes() + c;
  double value = NAN;
  IpSamples::DispatchSampleType(image.DataType(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    value = static_cast<double>(reinterpret_cast<const T*>(image.Data())[index]);
    return 0;
  });
  return value;
}

// Stores v converted to the image's type (no clamping).
inline void Set(ClImage& image, int x, int y, int c, double v) {
  const std::ptrdiff_t index =
      static_cast<std::ptrdiff_t>(y) * image.LineSamples() + static_cast<std::ptrdiff_t>(x) * image.Planes() + c;
  IpSamples::DispatchSampleType(image.DataType(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    reinterpret_cast<T*>(image.Data())[index] = IpSamples::FromDouble<T>(v);
    return 0;
  });
}

// An image whose samples are f(x, y, plane).
inline void Make(ClImage& image, int type, int width, int height, int planes,
                 const std::function<double(int, int, int)>& f, int resolutionX = 100, int resolutionY = 200) {
  image.Create(static_cast<ClImage::EDataType>(type), width, height, planes, resolutionX, resolutionY);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < planes; ++c) Set(image, x, y, c, f(x, y, c));
    }
  }
}

// Every byte of the pixel buffer, padding included.
inline std::vector<unsigned char> Bytes(const ClImage& image) {
  if (image.Data() == nullptr) return {};
  const size_t size = static_cast<size_t>(image.LineBytes()) * static_cast<size_t>(image.Height());
  return std::vector<unsigned char>(image.Data(), image.Data() + size);
}

// The whole visible state of an image, to show that a run left it alone.
struct StSnapshot {
  explicit StSnapshot(const ClImage& image)
      : data(image.Data()),
        type(image.DataType()),
        width(image.Width()),
        height(image.Height()),
        planes(image.Planes()),
        userData(image.UserData()),
        bytes(Bytes(image)) {}
  bool operator==(const StSnapshot& o) const {
    return data == o.data && type == o.type && width == o.width && height == o.height && planes == o.planes &&
           userData == o.userData && bytes == o.bytes;
  }
  const unsigned char* data;
  int type, width, height, planes, userData;
  std::vector<unsigned char> bytes;
};

// The region operation's arguments as the run passed them.
struct StRegionCall {
  ClImage* in1 = nullptr;
  ClImage* in2 = nullptr;
  ClImage* out = nullptr;
  ClIp2to1Base::StRegion region{};
};

// Records the region operation's call and returns m_nResult, writing nothing.
class ClProbeOp : public ClIp2to1Base {
 public:
  ClProcessorBase* CreateInstance() override { return new ClProbeOp(); }
  const char* GetName() override { return "ClProbeOp"; }
  using ClIp2to1Base::Process;
  int Process(ClImage* in1, ClImage* in2, ClImage* out, const StRegion& region) override {
    ++m_nCalls;
    m_Call = {in1, in2, out, region};
    return m_nResult;
  }
  int m_nResult = 0;
  int m_nCalls = 0;
  StRegionCall m_Call;
};

// Keeps the base's per-sample path and supplies Combine as a function;
// counts the calls.
class ClFormulaOp : public ClIp2to1Base {
 public:
  explicit ClFormulaOp(std::function<double(double, double)> f = nullptr) : m_Formula(std::move(f)) {}
  ClProcessorBase* CreateInstance() override { return new ClFormulaOp(m_Formula); }
  const char* GetName() override { return "ClFormulaOp"; }
  double Combine(ClImage* in1, ClImage* in2, ClImage* out, double a, double b) override {
    ++m_nCombineCalls;
    return m_Formula ? m_Formula(a, b) : ClIp2to1Base::Combine(in1, in2, out, a, b);
  }
  std::function<double(double, double)> m_Formula;
  long m_nCombineCalls = 0;
};

// Every sample of images wide enough for the whole-vector steps, with and
// without row padding, of 8, 16 and 32 bits; also a region that starts inside
// the rows (second input at an offset, size rule off), so that the output's
// first byte lies off any vector boundary. Expected: the bit patterns
// combined by `expected`.
template <class Op>
void ExpectWideRowsAndRegionsInsideTheRows(const std::function<uint32_t(uint32_t, uint32_t)>& expected) {
  auto value = [](int x, int y, int c, int salt) {
    const uint32_t h = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y + salt) * 40503u) ^
                       (static_cast<uint32_t>(c) << 7);
    return static_cast<double>((h ^ (h >> 13)) & 0xFFFFu);
  };
  for (int type : {ClImage::eUInt8, ClImage::eUInt16, ClImage::eUInt32}) {
    const double top = type == ClImage::eUInt8 ? 255.0 : 65535.0;
    for (int width : {1, 31, 33, 64, 97, 130, 200}) {
      for (int offset : {0, 3}) {
        SCOPED_TRACE(std::string(TypeName(type)) + " width " + std::to_string(width) + " offset " +
                     std::to_string(offset));
        ClImage in1, in2, out;
        Make(in1, type, width, 5, 1, [&](int x, int y, int c) { return std::fmod(value(x, y, c, 0), top + 1); });
        const int width2 = width > offset ? width - offset : 1;
        Make(in2, type, width2, 4, 1, [&](int x, int y, int c) { return std::fmod(value(x, y, c, 9), top + 1); });
        Op op;
        op.m_bSizeMustBeEqual = false;
        op.m_nOffsetX = offset;
        op.m_nOffsetY = 1;
        ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eDefault), 0);
        for (int y = 1; y < 5; ++y) {
          for (int x = offset; x < std::min(width, offset + width2); ++x) {
            const auto a = static_cast<uint32_t>(Get(in1, x, y, 0));
            const auto b = static_cast<uint32_t>(Get(in2, x - offset, y - 1, 0));
            ASSERT_EQ(static_cast<uint32_t>(Get(out, x, y, 0)), expected(a, b)) << x << "," << y;
          }
        }
      }
    }
  }
}

}  // namespace Ip2to1Test
