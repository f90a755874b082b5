// Bitwise AND: value tables for the integer types, masks over three and four
// planes, images of different sizes, and every refusal with its code.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "imageprocessing/IpAnd.h"
#include "imageprocessing/tests/Ip2to1TestSupport.h"
#include "zutools/ParameterDescription.h"
#include "zutools/StatusCodes.h"

using namespace Ip2to1Test;

namespace {

TEST(IpAnd, NameInstanceAndDescription) {
  ClIpAnd op;
  EXPECT_STREQ(op.GetName(), "ClIpAnd");
  ClProcessorBase* copy = op.CreateInstance();
  ASSERT_NE(dynamic_cast<ClIpAnd*>(copy), nullptr);
  EXPECT_EQ(static_cast<ClIpAnd*>(copy)->m_eOutImageType, 255);
  delete copy;
  ClParameterInterface list;
  op.DescribeParameters(&list);
  EXPECT_EQ(list.GetCount(), 8);
  EXPECT_STREQ(list.GetFirst()->m_pName, "InImage1");
}

struct StValueCase {
  int type;
  double a, b, expected;
};

std::ostream& operator<<(std::ostream& os, const StValueCase& c) {
  return os << TypeName(c.type) << " " << c.a << " & " << c.b;
}

const StValueCase kValues[] = {
    {ClImage::eUInt8, 0x0F, 0x3C, 0x0C},
    {ClImage::eUInt8, 0xFF, 0xA5, 0xA5},
    {ClImage::eUInt8, 0x00, 0xFF, 0x00},
    {ClImage::eInt8, -1, 0x55, 0x55},
    {ClImage::eInt8, -128, -1, -128},
    {ClImage::eInt8, -2, -3, -4},
    {ClImage::eUInt16, 0xFF00, 0x0FF0, 0x0F00},
    {ClImage::eInt16, -1, 255, 255},
    {ClImage::eInt16, -2, -3, -4},
    {ClImage::eInt16, -32768, 32767, 0},
    {ClImage::eUInt32, 0xFFFF0000u, 0x12345678u, 0x12340000u},
    {ClImage::eUInt32, 4294967295.0, 4294967295.0, 4294967295.0},
    {ClImage::eInt32, -1, 0x7FFFFFFF, 0x7FFFFFFF},
    {ClImage::eInt32, -65536, 0x12345678, 0x12340000},
};

class AndValues : public testing::TestWithParam<StValueCase> {};

TEST_P(AndValues, SampleBySample) {
  const StValueCase& k = GetParam();
  for (int planes : {1, 3, 4}) {
    ClImage in1, in2, out;
    // Odd widths: rows with padding.
    Make(in1, k.type, 3, 2, planes, [&](int, int, int) { return k.a; });
    Make(in2, k.type, 3, 2, planes, [&](int, int, int) { return k.b; });
    ClIpAnd op;
    ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eDefault), 0);
    ASSERT_EQ(out.DataType(), k.type);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        for (int c = 0; c < planes; ++c) ASSERT_EQ(Get(out, x, y, c), k.expected) << planes << " planes";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AndValues, testing::ValuesIn(kValues));

// A one-plane mask of 0 and 255 over each plane of an RGB or RGBA image;
// the rows have different lengths (10 pixels: 32 or 40 bytes, and 12).
TEST(IpAnd, MaskOverThreeAndFourPlanes) {
  for (int planes : {3, 4}) {
    ClImage image, mask, out;
    Make(image, ClImage::eUInt8, 10, 3, planes, [](int x, int y, int c) { return 10 * x + y + 100 * (c & 1) + c; });
    Make(mask, ClImage::eUInt8, 10, 3, 1, [](int x, int y, int) { return (x + y) % 2 ? 255 : 0; });
    ClIpAnd op;
    ASSERT_EQ(op.Execute(&image, &mask, &out, ClImage::eDefault), 0);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 10; ++x) {
        for (int c = 0; c < planes; ++c) {
          const double expected = (x + y) % 2 ? Get(image, x, y, c) : 0;
          ASSERT_EQ(Get(out, x, y, c), expected) << planes << " planes " << x << "," << y << "," << c;
        }
      }
    }
  }
}

TEST(IpAnd, SixteenBitMaskKeepsWholeSamples) {
  ClImage image, mask, out;
  Make(image, ClImage::eInt16, 3, 1, 3, [](int x, int, int c) { return -1000 * x - c; });
  Make(mask, ClImage::eInt16, 3, 1, 1, [](int x, int, int) { return x == 1 ? 0 : -1; });
  ClIpAnd op;
  ASSERT_EQ(op.Execute(&image, &mask, &out, ClImage::eDefault), 0);
  for (int x = 0; x < 3; ++x) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Get(out, x, 0, c), x == 1 ? 0 : -1000 * x - c);
  }
}

// Without the size rule: a 50 x 50 second input over the top-left of a
// 100 x 100 first input, each image stepped by its own stride.
TEST(IpAnd, SmallerSecondInputAtTheOrigin) {
  ClImage in1, in2, out;
  Make(in1, ClImage::eUInt8, 100, 100, 1, [](int x, int y, int) { return (x * 3 + y * 5) % 256; });
  Make(in2, ClImage::eUInt8, 50, 50, 1, [](int x, int y, int) { return (x * 7 + y) % 256; });
  ASSERT_EQ(in2.LineBytes(), 52);
  ClIpAnd op;
  op.m_bSizeMustBeEqual = false;
  ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eDefault), 0);
  ASSERT_EQ(out.Width(), 100);
  ASSERT_EQ(out.Height(), 100);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const int a = static_cast<int>(Get(in1, x, y, 0));
      const int expected = x < 50 && y < 50 ? a & static_cast<int>(Get(in2, x, y, 0)) : a;
      ASSERT_EQ(Get(out, x, y, 0), expected) << x << "," << y;
    }
  }
}

// An offset that leaves no overlap: nothing combined, the canvas stays.
TEST(IpAnd, NoOverlapWritesNothing) {
  ClImage in1, in2, out;
  Make(in1, ClImage::eUInt8, 3, 2, 1, [](int, int, int) { return 0xF0; });
  Make(in2, ClImage::eUInt8, 3, 2, 1, [](int, int, int) { return 0x0F; });
  ClIpAnd op;
  op.m_bSizeMustBeEqual = false;
  op.m_nOffsetX = 3;
  ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eDefault), 0);
  ASSERT_EQ(out.Width(), 6);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Get(out, x, 1, 0), x < 3 ? 0xF0 : 0x0F);
}

// An output type of the inputs' width and the other signedness stores the
// bit pattern.
TEST(IpAnd, OutputOfOtherSignedness) {
  ClImage in1, in2, out;
  Make(in1, ClImage::eUInt8, 2, 1, 1, [](int, int, int) { return 0xF3; });
  Make(in2, ClImage::eUInt8, 2, 1, 1, [](int, int, int) { return 0xBF; });
  ClIpAnd op;
  ASSERT_EQ(op.Execute(&in1, &in2, &out, ClImage::eInt8), 0);
  EXPECT_EQ(Get(out, 1, 0, 0), static_cast<int8_t>(0xB3));
}

TEST(IpAnd, InPlaceOnTheFirstInput) {
  ClImage in1, in2;
  Make(in1, ClImage::eUInt16, 3, 2, 1, [](int x, int, int) { return 0xFFF0 + x; });
  Make(in2, ClImage::eUInt16, 3, 2, 1, [](int, int, int) { return 0x0F0F; });
  ClIpAnd op;
  ASSERT_EQ(op.Execute(&in1, &in2, &in1, ClImage::eDefault), 0);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(in1, x, 1, 0), (0xFFF0 + x) & 0x0F0F);
}

// --- refusals ---------------------------------------------------------------------

struct StRefusal {
  const char* name;
  int type1, planes1, type2, planes2, w2;
  int outType;
  int expected;
};

std::ostream& operator<<(std::ostream& os, const StRefusal& c) {
  return os << c.name;
}

const StRefusal kRefusals[] = {
    // The input check: -37.
    {"GreyWithRgb", ClImage::eUInt8, 1, ClImage::eUInt8, 3, 4, 255, ZRC_ERROR_PARAM_IS_MISSING},
    {"RgbWithTwoPlanes", ClImage::eUInt8, 3, ClImage::eUInt8, 2, 4, 255, ZRC_ERROR_PARAM_IS_MISSING},
    {"UnsignedWithSigned", ClImage::eUInt8, 1, ClImage::eInt8, 1, 4, 255, ZRC_ERROR_PARAM_IS_MISSING},
    {"ByteWithWord", ClImage::eUInt8, 1, ClImage::eUInt16, 1, 4, 255, ZRC_ERROR_PARAM_IS_MISSING},
    {"Float", ClImage::eFloat32, 1, ClImage::eFloat32, 1, 4, 255, ZRC_ERROR_PARAM_IS_MISSING},
    {"Double", ClImage::eDouble64, 1, ClImage::eDouble64, 1, 4, 255, ZRC_ERROR_PARAM_IS_MISSING},
    // The size rule: -44.
    {"SizesDiffer", ClImage::eUInt8, 1, ClImage::eUInt8, 1, 5, 255, ZRC_ERROR_INVALID_PARAMETER},
    // The walk: -101.
    {"TwoPlanesWithMask", ClImage::eUInt8, 2, ClImage::eUInt8, 1, 4, 255, ZRC_ERROR_INTERNAL},
    {"FivePlanesWithMask", ClImage::eUInt16, 5, ClImage::eUInt16, 1, 4, 255, ZRC_ERROR_INTERNAL},
    {"WiderOutput", ClImage::eUInt8, 1, ClImage::eUInt8, 1, 4, ClImage::eUInt16, ZRC_ERROR_INTERNAL},
    {"NarrowerOutput", ClImage::eUInt32, 1, ClImage::eUInt32, 1, 4, ClImage::eUInt8, ZRC_ERROR_INTERNAL},
    {"FloatOutput", ClImage::eInt32, 1, ClImage::eInt32, 1, 4, ClImage::eFloat32, ZRC_ERROR_INTERNAL},
    {"DoubleOutput", ClImage::eUInt8, 1, ClImage::eUInt8, 1, 4, ClImage::eDouble64, ZRC_ERROR_INTERNAL},
    {"OutputTypeUnknown", ClImage::eUInt8, 1, ClImage::eUInt8, 1, 4, 7, ZRC_ERROR_INTERNAL},
};

class AndRefusal : public testing::TestWithParam<StRefusal> {};

TEST_P(AndRefusal, CodeAndUntouchedImages) {
  const StRefusal& k = GetParam();
  ClImage in1, in2, out;
  Make(in1, k.type1, 4, 3, k.planes1, [](int x, int y, int c) { return x + y + c; });
  Make(in2, k.type2, k.w2, 3, k.planes2, [](int x, int y, int c) { return 3 * x + y + c; });
  Make(out, ClImage::eUInt8, 7, 1, 1, [](int x, int, int) { return x; });
  const StSnapshot in1Before(in1), in2Before(in2), outBefore(out);
  ClIpAnd op;
  EXPECT_EQ(op.Execute(&in1, &in2, &out, static_cast<ClImage::EDataType>(k.outType)), k.expected);
  EXPECT_TRUE(StSnapshot(out) == outBefore);
  EXPECT_TRUE(StSnapshot(in1) == in1Before);
  EXPECT_TRUE(StSnapshot(in2) == in2Before);
  // Also in place on the first input.
  EXPECT_EQ(op.Execute(&in1, &in2, &in1, static_cast<ClImage::EDataType>(k.outType)), k.expected);
  EXPECT_TRUE(StSnapshot(in1) == in1Before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AndRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<StRefusal>& info) { return info.param.name; });

TEST(IpAnd, MissingImages) {
  ClImage in1, in2, out;
  Make(in1, ClImage::eUInt8, 2, 2, 1, [](int, int, int) { return 1; });
  Make(in2, ClImage::eUInt8, 2, 2, 1, [](int, int, int) { return 1; });
  ClIpAnd op;
  EXPECT_EQ(op.Execute(nullptr, &in2, &out, ClImage::eDefault), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(op.Execute(&in1, nullptr, &out, ClImage::eDefault), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(op.Execute(&in1, &in2, nullptr, ClImage::eDefault), ZRC_ERROR_PARAM_IS_MISSING);
}

// The check lets inputs without pixels through; the run stops them before
// anything is read: images without a type with -101, typed ones with -37.
TEST(IpAnd, InputsWithoutPixels) {
  ClImage empty1, empty2, out;
  ClIpAnd op;
  EXPECT_EQ(op.Execute(&empty1, &empty2, &out, ClImage::eDefault), ZRC_ERROR_INTERNAL);

  ClImage wrapped1, wrapped2;
  wrapped1.Attach(nullptr, 4, 3, 1, 1, 1);
  wrapped2.Attach(nullptr, 4, 3, 1, 1, 1);
  EXPECT_EQ(op.Execute(&wrapped1, &wrapped2, &out, ClImage::eDefault), ZRC_ERROR_PARAM_IS_MISSING);
  EXPECT_EQ(out.Data(), nullptr);
}

// Wide rows, with and without padding, and regions inside the rows.
TEST(IpAnd, WideRowsAndRegionsInsideTheRows) {
  ExpectWideRowsAndRegionsInsideTheRows<ClIpAnd>([](uint32_t a, uint32_t b) { return a & b; });
}

}  // namespace
