// Bitwise XOR: value tables for the integer types and plane pairs, every
// refusal with its code (images left as they were), and the clamped Combine.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "imageprocessing/IpXor.h"
#include "imageprocessing/tests/Ip2to1TestSupport.h"
#include "zutools/StatusCodes.h"

using namespace Ip2to1Test;

namespace {

TEST(IpXor, NameAndInstance) {
  ClIpXor op;
  EXPECT_STREQ(op.GetName(), "ClIpXor");
  ClProcessorBase* copy = op.CreateInstance();
  ASSERT_NE(dynamic_cast<ClIpXor*>(copy), nullptr);
  EXPECT_TRUE(static_cast<ClIpXor*>(copy)->m_bSizeMustBeEqual);
  delete copy;
}

struct StValueCase {
  int type1, type2;
  double a, b, expected;
};

std::ostream& operator<<(std::ostream& os, const StValueCase& c) {
  return os << TypeName(c.type1) << " " << c.a << " ^ " << TypeName(c.type2) << " " << c.b;
}

const StValueCase kValues[] = {
    {ClImage::eUInt8, ClImage::eUInt8, 0x0F, 0x3C, 0x33},
    {ClImage::eUInt8, ClImage::eUInt8, 0xA7, 0xA7, 0},
    {ClImage::eUInt8, ClImage::eUInt8, 0, 255, 255},
    {ClImage::eUInt8, ClImage::eUInt8, 255, 255, 0},
    {ClImage::eInt8, ClImage::eInt8, -1, 1, -2},
    {ClImage::eInt8, ClImage::eUInt8, -1, 0x0F, -16},  // bit patterns, either signedness
    {ClImage::eUInt16, ClImage::eUInt16, 0xFFFF, 0x0F0F, 0xF0F0},
    {ClImage::eInt16, ClImage::eInt16, -32768, 1, -32767},
    {ClImage::eUInt32, ClImage::eUInt32, 0xFFFF0000u, 0x12345678u, 0xEDCB5678u},
    {ClImage::eInt32, ClImage::eUInt32, -1, 0x0000FFFFu, -65536},
};

class XorValues : public testing::TestWithParam<StValueCase> {};

TEST_P(XorValues, SampleBySample) {
  const StValueCase& k = GetParam();
  for (int planes : {1, 3, 4}) {
    ClImage in1, in2, out;
    Make(in1, k.type1, 3, 2, planes, [&](int, int, int) { return k.a; });
    Make(in2, k.type2, 3, 2, planes, [&](int, int, int) { return k.b; });
    ClIpXor op;
    ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eDefault), 0);
    ASSERT_EQ(out.DataType(), k.type1);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < planes; ++c) ASSERT_EQ(Get(out, x, y, c), k.expected) << planes << " planes";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, XorValues, testing::ValuesIn(kValues));

// Two binary images: 255 where they differ, 0 where they agree.
TEST(IpXor, BinaryImages) {
  ClImage in1, in2, out;
  Make(in1, ClImage::eUInt8, 7, 5, 1, [](int x, int, int) { return x % 2 ? 255 : 0; });
  Make(in2, ClImage::eUInt8, 7, 5, 1, [](int, int y, int) { return y % 2 ? 255 : 0; });
  ClIpXor op;
  ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eDefault), 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Get(out, x, y, 0), x % 2 != y % 2 ? 255 : 0);
  }
}

// A three-plane first input 10 pixels wide (rows of 32 bytes) with a
// one-plane second input (rows of 12 bytes).
TEST(IpXor, ThreePlanesWithOne) {
  ClImage in1, in2, out;
  Make(in1, ClImage::eUInt8, 10, 3, 3, [](int x, int y, int c) { return 20 * x + 7 * y + c; });
  Make(in2, ClImage::eUInt8, 10, 3, 1, [](int x, int y, int) { return 3 * x + 50 * y; });
  ASSERT_EQ(in1.LineBytes(), 32);
  ASSERT_EQ(in2.LineBytes(), 12);
  ClIpXor op;
  ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eDefault), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int expected = static_cast<int>(Get(in1, x, y, c)) ^ static_cast<int>(Get(in2, x, y, 0));
        ASSERT_EQ(Get(out, x, y, c), expected) << x << "," << y << "," << c;
      }
    }
  }
}

TEST(IpXor, InPlaceOnTheSecondInput) {
  ClImage in1, in2;
  Make(in1, ClImage::eInt16, 4, 2, 1, [](int x, int, int) { return -x; });
  Make(in2, ClImage::eInt16, 4, 2, 1, [](int x, int, int) { return 0x0F0F + x; });
  ClIpXor op;
  ASSERT_EQ(op.Execute(&in1, &in2, &in2, ClImage::eDefault), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(in2, x, 1, 0), static_cast<int16_t>(-x ^ (0x0F0F + x)));
}

// --- refusals ---------------------------------------------------------------------

struct StRefusal {
  const char* name;
  int type1, planes1, type2, planes2;
  int outType;
  bool sizesDiffer;
  int expected;
};

std::ostream& operator<<(std::ostream& os, const StRefusal& c) {
  return os << c.name;
}

const StRefusal kRefusals[] = {
    {"SizesDiffer", ClImage::eUInt8, 1, ClImage::eUInt8, 1, 255, true, ZRC_ERROR_INVALID_PARAMETER},
    {"FloatFirst", ClImage::eFloat32, 1, ClImage::eFloat32, 1, 255, false, ZRC_ERROR_INTERNAL},
    {"DoubleFirst", ClImage::eDouble64, 1, ClImage::eUInt8, 1, 255, false, ZRC_ERROR_INTERNAL},
    {"FourPlanesWithOne", ClImage::eUInt8, 4, ClImage::eUInt8, 1, 255, false, ZRC_ERROR_INTERNAL},
    {"OneWithThreePlanes", ClImage::eUInt8, 1, ClImage::eUInt8, 3, 255, false, ZRC_ERROR_INTERNAL},
    {"ThreeWithTwoPlanes", ClImage::eUInt16, 3, ClImage::eUInt16, 2, 255, false, ZRC_ERROR_INTERNAL},
    {"WiderSecond", ClImage::eUInt8, 1, ClImage::eUInt16, 1, 255, false, ZRC_ERROR_INTERNAL},
    {"NarrowerSecond", ClImage::eInt32, 1, ClImage::eInt16, 1, 255, false, ZRC_ERROR_INTERNAL},
    {"FloatSecond", ClImage::eInt32, 1, ClImage::eFloat32, 1, 255, false, ZRC_ERROR_INTERNAL},
    {"WiderOutput", ClImage::eUInt8, 1, ClImage::eUInt8, 1, ClImage::eInt16, false, ZRC_ERROR_INTERNAL},
    {"FloatOutput", ClImage::eUInt32, 1, ClImage::eUInt32, 1, ClImage::eFloat32, false, ZRC_ERROR_INTERNAL},
};

class XorRefusal : public testing::TestWithParam<StRefusal> {};

TEST_P(XorRefusal, CodeAndUntouchedImages) {
  const StRefusal& k = GetParam();
  ClImage in1, in2, out;
  Make(in1, k.type1, 4, 3, k.planes1, [](int x, int y, int c) { return x + y + c + 0.5; });
  Make(in2, k.type2, k.sizesDiffer ? 5 : 4, 3, k.planes2, [](int x, int y, int c) { return 3 * x + y + c; });
  Make(out, ClImage::eUInt8, 7, 1, 1, [](int x, int, int) { return x; });
  const StSnapshot in1Before(in1), in2Before(in2), outBefore(out);
  ClIpXor op;
  EXPECT_EQ(op.Execute(&in1, &in2, &out, static_cast<ClImage::EDataType>(k.outType)), k.expected);
  EXPECT_TRUE(StSnapshot(out) == outBefore);
  // In place on either input: the input keeps its pixels.
  EXPECT_EQ(op.Execute(&in1, &in2, &in1, static_cast<ClImage::EDataType>(k.outType)), k.expected);
  EXPECT_TRUE(StSnapshot(in1) == in1Before);
  EXPECT_EQ(op.Execute(&in1, &in2, &in2, static_cast<ClImage::EDataType>(k.outType)), k.expected);
  EXPECT_TRUE(StSnapshot(in2) == in2Before);
}

INSTANTIATE_TEST_SUITE_P(Cases, XorRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<StRefusal>& info) { return info.param.name; });

TEST(IpXor, MissingImageOrPixels) {
  ClImage in1, in2, out, empty;
  Make(in1, ClImage::eUInt8, 2, 2, 1, [](int, int, int) { return 1; });
  Make(in2, ClImage::eUInt8, 2, 2, 1, [](int, int, int) { return 1; });
  ClIpXor op;
  EXPECT_EQ(op.Execute(&in1, &in2, nullptr, ClImage::eDefault), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(op.Execute(&in1, &empty, &out, ClImage::eDefault), ZRC_ERROR_PARAM_IS_MISSING);
}

// --- Combine ------------------------------------------------------------------------

struct StCombineCase {
  int outType;
  double a, b, expected;
};

std::ostream& operator<<(std::ostream& os, const StCombineCase& c) {
  return os << c.a << " ^ " << c.b << " into " << TypeName(c.outType);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const StCombineCase kCombineCases[] = {
    {ClImage::eUInt8, 3.9, 1.2, 2},          {ClImage::eUInt8, -1.5, 0.0, 0},  // -1, raised to the lower bound
    {ClImage::eUInt8, 200, 100, 172},        {ClImage::eUInt8, 256, 1, 255},   // 257, cut to the upper bound
    {ClImage::eInt8, 100, -100, -8},         {ClImage::eInt8, 127, -128, -1},
    {ClImage::eInt8, 300, 0, 127},           {ClImage::eUInt16, -3, 5, 0},
    {ClImage::eInt32, 3e9, 0, INT_MIN},                                     // truncation beyond 32 bits
    {ClImage::eInt32, kNaN, 5, INT_MIN ^ 5}, {ClImage::eFloat32, 1, 2, 1},  // the float range is -1 to 1
    {ClImage::eDouble64, -5, 3, -1},
};

class XorCombine : public testing::TestWithParam<StCombineCase> {};

TEST_P(XorCombine, ClampedToTheOutputRange) {
  const StCombineCase& k = GetParam();
  ClImage out;
  out.Create(static_cast<ClImage::EDataType>(k.outType), 1, 1, 1, 1, 1);
  ClIpXor op;
  EXPECT_EQ(op.Combine(nullptr, nullptr, &out, k.a, k.b), k.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, XorCombine, testing::ValuesIn(kCombineCases));

TEST(IpXor, CombineRangeBounds) {
  ClImage out;
  out.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
  ClIpXor op;
  // A range stored the wrong way round is ordered first.
  out.SetMinValue(10);
  out.SetMaxValue(2);
  EXPECT_EQ(op.Combine(nullptr, nullptr, &out, 0, 1), 2);
  EXPECT_EQ(op.Combine(nullptr, nullptr, &out, 0, 15), 10);
  // NaN bounds limit nothing.
  out.SetMinValue(kNaN);
  out.SetMaxValue(kNaN);
  EXPECT_EQ(op.Combine(nullptr, nullptr, &out, -1, 0x1000), -1 ^ 0x1000);
}

// Wide rows, with and without padding, and regions inside the rows.
TEST(IpXor, WideRowsAndRegionsInsideTheRows) {
  ExpectWideRowsAndRegionsInsideTheRows<ClIpXor>([](uint32_t a, uint32_t b) { return a ^ b; });
}

}  // namespace
