// The lookup-table path: the same samples as the per-sample path, Combine
// put in a table once per call, the table never read or written outside its
// 65536 entries, and the per-sample path for value ranges that do not fit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "imageprocessing/Ip2to1Base.h"
#include "imageprocessing/tests/Ip2to1TestSupport.h"
#include "zutools/StatusCodes.h"

using namespace Ip2to1Test;

namespace {

const int kAllTypes[] = {ClImage::eUInt8,  ClImage::eInt8,  ClImage::eUInt16,  ClImage::eInt16,
                         ClImage::eUInt32, ClImage::eInt32, ClImage::eFloat32, ClImage::eDouble64};

// Wraps and fractions in every output type.
double Formula(double a, double b) {
  return a * 1.5 - b + 0.25;
}

// Samples that cover the whole 8-bit range in both inputs.
double FirstSample(int x, int y, int c) {
  return (x * 37 + y * 101 + c * 71) % 256;
}
double SecondSample(int x, int y, int c) {
  return (x * 53 + y * 29 + c * 113 + 7) % 256;
}

struct StRun {
  int result;
  long combineCalls;
};

StRun RunOp(ClImage& in1, ClImage& in2, ClImage& out, int outType, bool table,
            double (*formula)(double, double) = Formula) {
  ClFormulaOp op(formula);
  op.m_bUseLookupTable = table;
  const int result = op.Execute(&in1, &in2, &out, static_cast<ClImage::EDataType>(outType));
  return {result, op.m_nCombineCalls};
}

void ExpectSameSamples(const ClImage& a, const ClImage& b) {
  ASSERT_EQ(a.DataType(), b.DataType());
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.Planes(), b.Planes());
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      for (int c = 0; c < a.Planes(); ++c) ASSERT_EQ(Get(a, x, y, c), Get(b, x, y, c)) << x << "," << y << "," << c;
    }
  }
}

using LutParam = std::tuple<int, int, int>;  // first input's type, output type, plane pair

const int kPlanePairs[][2] = {{1, 1}, {3, 1}, {3, 3}};

class LutVersusPerSample : public testing::TestWithParam<LutParam> {};

TEST_P(LutVersusPerSample, SameSamples) {
  const int type1 = std::get<0>(GetParam());
  const int outType = std::get<1>(GetParam());
  const int planes1 = kPlanePairs[std::get<2>(GetParam())][0];
  const int planes2 = kPlanePairs[std::get<2>(GetParam())][1];
  const int width = 17, height = 9;
  ClImage in1, in2, perSample, table, expected;
  Make(in1, type1, width, height, planes1, FirstSample);
  Make(in2, ClImage::eUInt8, width, height, planes2, SecondSample);

  const StRun plain = RunOp(in1, in2, perSample, outType, false);
  const StRun looked = RunOp(in1, in2, table, outType, true);
  ASSERT_EQ(plain.result, 0);
  ASSERT_EQ(looked.result, 0);
  EXPECT_EQ(plain.combineCalls, width * height * planes1);
  EXPECT_EQ(looked.combineCalls, 65536);  // every pair of the two 8-bit ranges, once
  ExpectSameSamples(table, perSample);

  // Both against the formula itself, converted without clamping.
  expected.Create(static_cast<ClImage::EDataType>(outType), width, height, planes1, 1, 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < planes1; ++c) {
        Set(expected, x, y, c, Formula(Get(in1, x, y, c), Get(in2, x, y, planes2 == 1 ? 0 : c)));
      }
    }
  }
  ExpectSameSamples(table, expected);
}

INSTANTIATE_TEST_SUITE_P(EightBitFirstInputs, LutVersusPerSample,
                         testing::Combine(testing::Values(ClImage::eUInt8, ClImage::eInt8),
                                          testing::ValuesIn(kAllTypes), testing::Range(0, 3)),
                         [](const testing::TestParamInfo<LutParam>& info) {
                           return std::string(TypeName(std::get<0>(info.param))) + "_to_" +
                                  TypeName(std::get<1>(info.param)) + "_planes" +
                                  std::to_string(kPlanePairs[std::get<2>(info.param)][0]) +
                                  std::to_string(kPlanePairs[std::get<2>(info.param)][1]);
                         });

// Value ranges the table cannot hold: the per-sample path runs instead (one
// Combine per sample) with the same results.
struct StRangeCase {
  const char* name;
  double min1, max1, min2, max2;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const StRangeCase kWideRanges[] = {
    {"FirstWide", -1000, 1000, 0, 255},
    {"FirstJustTooWide", 0, 256, 0, 255},
    {"SecondWide", 0, 255, -300, 300},
    {"FirstNaN", kNaN, kNaN, 0, 255},
    {"SecondInfinite", 0, 255, -kInf, 255},
    {"FarAway", 1e300, 1e300 + 1e290, 0, 255},
    // Narrower or shifted ranges: samples outside them, or between the
    // table's rows, would read other entries than Combine gives.
    {"FirstNarrowed", 0, 100, 0, 255},
    {"SecondNarrowed", 0, 255, 2, 10},
    {"FractionalStart", -0.5, 255.4, 0, 255},
    {"ShiftedWhole", 1, 255, 0, 255},
};

std::ostream& operator<<(std::ostream& os, const StRangeCase& c) {
  return os << c.name;
}

class LutWideRange : public testing::TestWithParam<StRangeCase> {};

TEST_P(LutWideRange, FallsBackToThePerSamplePath) {
  const StRangeCase& k = GetParam();
  for (int type1 : {ClImage::eUInt8, ClImage::eInt8}) {
    ClImage in1, in2, perSample, table;
    Make(in1, type1, 11, 5, 1, FirstSample);
    Make(in2, ClImage::eUInt8, 11, 5, 1, SecondSample);
    in1.SetMinValue(k.min1);
    in1.SetMaxValue(k.max1);
    in2.SetMinValue(k.min2);
    in2.SetMaxValue(k.max2);
    const StRun plain = RunOp(in1, in2, perSample, ClImage::eInt16, false);
    const StRun looked = RunOp(in1, in2, table, ClImage::eInt16, true);
    ASSERT_EQ(plain.result, 0);
    ASSERT_EQ(looked.result, 0);
    EXPECT_EQ(looked.combineCalls, 11 * 5);
    ExpectSameSamples(table, perSample);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LutWideRange, testing::ValuesIn(kWideRanges),
                         [](const testing::TestParamInfo<StRangeCase>& info) { return info.param.name; });

// The table holds exactly the 8-bit ranges: 256 values each way.
TEST(Lut, FullEightBitRangesUseTheTable) {
  ClImage in1, in2, out;
  Make(in1, ClImage::eUInt8, 3, 3, 1, FirstSample);
  Make(in2, ClImage::eUInt8, 3, 3, 1, SecondSample);
  EXPECT_EQ(RunOp(in1, in2, out, ClImage::eUInt8, true).combineCalls, 65536);
}

// Wider first inputs: integer ranges do not fit and go per sample; float and
// double ranges (-1 to 1) fit, and their samples are taken as whole numbers.
TEST(Lut, WiderFirstInputs) {
  for (int type1 : {ClImage::eUInt16, ClImage::eInt16, ClImage::eUInt32, ClImage::eInt32}) {
    ClImage in1, in2, perSample, table;
    Make(in1, type1, 7, 4, 3, [](int x, int y, int c) { return x * 1000 + y * 30 - c * 7; });
    Make(in2, ClImage::eUInt8, 7, 4, 1, SecondSample);
    const StRun plain = RunOp(in1, in2, perSample, ClImage::eDouble64, false);
    const StRun looked = RunOp(in1, in2, table, ClImage::eDouble64, true);
    ASSERT_EQ(looked.result, 0) << TypeName(type1);
    EXPECT_EQ(looked.combineCalls, plain.combineCalls);
    ExpectSameSamples(table, perSample);
  }
}

double Record(double a, double b) {
  return a * 1000 + b;
}

// Floating first inputs hold values between the table's rows: per sample.
TEST(Lut, FloatingFirstInputsTakeThePerSamplePath) {
  const double samples[] = {0.7, -0.7, 1.0, -1.0, 1.9, 5.5, -3.0, 1e6, -1e9, 3e38, kNaN, kInf, -kInf};
  const int count = sizeof samples / sizeof samples[0];
  for (int type1 : {ClImage::eFloat32, ClImage::eDouble64}) {
    ClImage in1, in2, perSample, table;
    Make(in1, type1, count, 1, 1, [&](int x, int, int) { return samples[x]; });
    Make(in2, ClImage::eUInt8, count, 1, 1, [](int, int, int) { return 4; });
    const StRun plain = RunOp(in1, in2, perSample, ClImage::eDouble64, false, Record);
    const StRun looked = RunOp(in1, in2, table, ClImage::eDouble64, true, Record);
    ASSERT_EQ(looked.result, 0);
    EXPECT_EQ(looked.combineCalls, count) << TypeName(type1);
    EXPECT_EQ(plain.combineCalls, count) << TypeName(type1);
    for (int x = 0; x < count; ++x) {
      const double a = Get(table, x, 0, 0), b = Get(perSample, x, 0, 0);
      EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << TypeName(type1) << " " << samples[x];
    }
  }
}

// A clamped difference, as the subtraction tabulates it.
double ClampedDifference(double a, double b) {
  return std::clamp(a - b, -128.0, 127.0);
}

TEST(Lut, SignedFirstInputMinusUnsignedSecond) {
  const double a[] = {-128, 100, -28, 127};
  const double b[] = {0, 200, 200, 0};
  const double expected[] = {-128, -100, -128, 127};
  ClImage in1, in2, out;
  Make(in1, ClImage::eInt8, 4, 1, 1, [&](int x, int, int) { return a[x]; });
  Make(in2, ClImage::eUInt8, 4, 1, 1, [&](int x, int, int) { return b[x]; });
  ASSERT_EQ(RunOp(in1, in2, out, ClImage::eDefault, true, ClampedDifference).result, 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(out, x, 0, 0), expected[x]);
}

// --- the table fill ----------------------------------------------------------------

TEST(FillLut, UnsignedDifferenceWraps) {
  ClImage in1, in2, out;
  in1.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
  in2.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
  out.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
  ClFormulaOp op([](double a, double b) { return a - b; });
  TpArrayStatic<unsigned char> table;
  table.Resize(65536);
  ASSERT_EQ(op.FillLut(&in1, &in2, &out, table), 0);
  EXPECT_EQ(op.m_nCombineCalls, 65536);
  EXPECT_EQ(table.m_pData[0 * 256 + 1], 255);
  EXPECT_EQ(table.m_pData[5 * 256 + 3], 2);
  EXPECT_EQ(table.m_pData[255 * 256 + 0], 255);
}

TEST(FillLut, SignedFirstInputRows) {
  ClImage in1, in2, out;
  in1.Create(ClImage::eInt8, 1, 1, 1, 1, 1);
  in2.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
  out.Create(ClImage::eInt16, 1, 1, 1, 1, 1);
  ClFormulaOp op([](double a, double b) { return a * 256 + b; });
  TpArrayStatic<short> table;
  table.Resize(65536);
  ASSERT_EQ(op.FillLut(&in1, &in2, &out, table), 0);
  for (int t = 0; t < 256; ++t) {
    EXPECT_EQ(table.m_pData[t], static_cast<short>(-128 * 256 + t));
    EXPECT_EQ(table.m_pData[65280 + t], static_cast<short>(127 * 256 + t));
  }
}

TEST(FillLut, FloatEntriesRoundToNearest) {
  ClImage in1, in2, out;
  in1.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
  in2.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
  out.Create(ClImage::eFloat32, 1, 1, 1, 1, 1);
  ClFormulaOp op([](double, double) { return 0.1; });
  TpArrayStatic<float> table;
  table.Resize(65536);
  ASSERT_EQ(op.FillLut(&in1, &in2, &out, table), 0);
  EXPECT_EQ(table.m_pData[12345], 0.1f);
}

// Ranges beyond the table: nothing outside it is written, and a range where
// adding 1 no longer moves the value still ends.
TEST(FillLut, StaysInsideTheTable) {
  struct StCase {
    double min1, max1, min2, max2;
    long calls;
    long stored;
  };
  const StCase cases[] = {
      {0, 1000, 0, 1000, 65536, 65536},    // cut at 256 x 256
      {1e300, 1e300, 0, 255, 65536, 256},  // s + 1 == s: 256 passes over row 0
      {kNaN, kNaN, 0, 255, 0, 0},          // nothing
      {10, 5, 0, 255, 0, 0},               // maximum below minimum
  };
  for (const StCase& k : cases) {
    ClImage in1, in2, out;
    in1.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
    in2.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
    out.Create(ClImage::eUInt8, 1, 1, 1, 1, 1);
    in1.SetMinValue(k.min1);
    in1.SetMaxValue(k.max1);
    in2.SetMinValue(k.min2);
    in2.SetMaxValue(k.max2);
    ClFormulaOp op([](double, double) { return 9; });
    TpArrayStatic<unsigned char> table;
    table.Resize(65536);
    std::fill(table.m_pData, table.m_pData + 65536, 0xEE);
    ASSERT_EQ(op.FillLut(&in1, &in2, &out, table), 0);
    EXPECT_EQ(op.m_nCombineCalls, k.calls) << k.min1;
    EXPECT_EQ(std::count(table.m_pData, table.m_pData + 65536, 9), k.stored) << k.min1;
    EXPECT_EQ(std::count(table.m_pData, table.m_pData + 65536, 0), 65536 - k.stored) << k.min1;
  }
}

// --- the dispatcher ----------------------------------------------------------------

TEST(ProcessLutIn1, RefusesWhatItCannotServe) {
  ClImage in1, in2, out, none;
  Make(in1, ClImage::eUInt8, 2, 2, 1, FirstSample);
  Make(in2, ClImage::eUInt8, 2, 2, 1, SecondSample);
  Make(out, ClImage::eUInt8, 2, 2, 1, FirstSample);
  const StSnapshot before(out);
  ClFormulaOp op(Formula);
  const int stride = in1.LineSamples();
  // Output without a sample type.
  EXPECT_EQ(op.ProcessLutIn1<unsigned char>(&in1, &in2, &none, {2, 2, 1, 1, 0, stride, 0, stride, 0, stride}),
            ZRC_ERROR_INTERNAL);
  // A second input that is not unsigned 8-bit.
  ClImage wide;
  Make(wide, ClImage::eUInt16, 2, 2, 1, SecondSample);
  EXPECT_EQ(
      op.ProcessLutIn1<unsigned char>(&in1, &wide, &out, {2, 2, 1, 1, 0, stride, 0, wide.LineSamples(), 0, stride}),
      ZRC_ERROR_INTERNAL);
  // A first input of another width than the dispatcher's.
  EXPECT_EQ(op.ProcessLutIn1<unsigned short>(&in1, &in2, &out, {2, 2, 1, 1, 0, stride, 0, stride, 0, stride}),
            ZRC_ERROR_INTERNAL);
  EXPECT_EQ(op.m_nCombineCalls, 0);
  EXPECT_TRUE(StSnapshot(out) == before);
}

}  // namespace
