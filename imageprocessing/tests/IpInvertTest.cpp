// ClIpInvert over every sample type, in place and into another image, with
// and without the table, against worked values; the exact mirror where the
// six double steps give it and the values where they do not.

#include "imageprocessing/IpInvert.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imageprocessing/IpLut8.h"
#include "imageprocessing/tests/IpTestImages.h"

namespace {

using namespace IpTest;

template <class T>
std::vector<T> TestValues() {
  if constexpr (std::is_floating_point<T>::value) {
    return {static_cast<T>(-1.0), static_cast<T>(-0.5), static_cast<T>(0.0),  static_cast<T>(0.25),
            static_cast<T>(1.0),  static_cast<T>(0.1),  static_cast<T>(-0.7), static_cast<T>(2.0)};
  } else {
    return EdgeValues<T>();
  }
}

// Worked results over the type's default range, in = out range. The integer
// edge values mirror exactly (lo + hi - x; for the 32-bit types every step
// stays exact or rounds back for these values). Over [-1, 1] the steps give
// -x where each is exact in double (every float input, and 0.0 stays +0.0);
// for the double 0.1 the first step rounds (1.1), leaving -0.1 one ulp off.
template <class T>
std::vector<T> Expected() {
  if constexpr (std::is_same<T, double>::value) {
    return {1.0, 0.5, 0.0, -0.25, -1.0, -0.10000000000000009, 0.7, -2.0};
  } else if constexpr (std::is_same<T, float>::value) {
    return {1.0f, 0.5f, 0.0f, -0.25f, -1.0f, -0.1f, 0.7f, -2.0f};
  } else {
    using L = std::numeric_limits<T>;
    std::vector<T> mirrored;
    for (T x : EdgeValues<T>()) {
      mirrored.push_back(
          static_cast<T>(static_cast<int64_t>(L::lowest()) + static_cast<int64_t>(L::max()) - static_cast<int64_t>(x)));
    }
    return mirrored;
  }
}

template <class T>
class IpInvertTyped : public ::testing::Test {};
TYPED_TEST_SUITE(IpInvertTyped, AllSampleTypes, StSampleTypeName);

TYPED_TEST(IpInvertTyped, InPlaceAndIntoAnotherImageWithAndWithoutTable) {
  using T = TypeParam;
  ClImage source;
  Make<T>(source, 7, 3, 3, TestValues<T>());
  const double lo = source.MinValue();
  const double hi = source.MaxValue();
  // The image repeats the values; so do the expected results.
  const std::vector<T> results = Expected<T>();
  std::vector<T> expected;
  for (size_t i = 0; i < Samples<T>(source).size(); ++i) expected.push_back(results[i % results.size()]);

  for (bool table : {true, false}) {
    for (bool inPlace : {true, false}) {
      SCOPED_TRACE(std::string(table ? "table" : "per sample") + (inPlace ? ", in place" : ", into another image"));
      ClImage image;
      image.Copy(source);
      const unsigned char* buffer = image.Data();
      ClImage out;
      ClIpInvert invert;
      invert.m_bUseLookupTable = table;
      ASSERT_EQ(inPlace ? invert.ExecuteInPlace(&image) : invert.Execute(&image, &out), 0);
      const ClImage& result = inPlace ? image : out;
      EXPECT_EQ(result.DataType(), TypeOf<T>());
      EXPECT_EQ(result.MinValue(), lo);
      EXPECT_EQ(result.MaxValue(), hi);
      const std::vector<T> got = Samples<T>(result);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameBits(got[i], expected[i])) << "sample " << i;
      if (inPlace) {
        EXPECT_EQ(image.Data(), buffer);  // the operator works in place
      } else {
        EXPECT_EQ(Samples<T>(image), Samples<T>(source));
      }
    }
  }
}

// The 8- and 16-bit types mirror exactly: min + max - x.
TYPED_TEST(IpInvertTyped, NarrowIntegerTypesMirrorExactly) {
  using T = TypeParam;
  if constexpr (std::is_integral<T>::value && sizeof(T) <= 2) {
    std::vector<T> all;
    for (int64_t v = std::numeric_limits<T>::min(); v <= std::numeric_limits<T>::max(); ++v) {
      all.push_back(static_cast<T>(v));
    }
    ClImage image;
    Make<T>(image, static_cast<int>(all.size()), 1, 1, all);
    ClIpInvert invert;
    ASSERT_EQ(invert.ExecuteInPlace(&image), 0);
    const std::vector<T> got = Samples<T>(image);
    for (size_t i = 0; i < all.size(); ++i) {
      ASSERT_EQ(got[i], static_cast<T>(std::numeric_limits<T>::min() + std::numeric_limits<T>::max() - all[i]));
    }
    ASSERT_EQ(invert.ExecuteInPlace(&image), 0);
    EXPECT_EQ(Samples<T>(image), all);  // twice restores
  }
}

// For the 32-bit types the product in step 4 exceeds 2^53: most values are
// mirrored exactly, some land one below the mirror and are truncated.
TEST(IpInvert, ThirtyTwoBitTypesFollowTheFormulaNotTheMirror) {
  ClImage u32;
  Make<uint32_t>(u32, 6, 1, 1, {0u, 1u, 1023u, 67044351u, 4294967294u, 4294967295u});
  ClIpInvert invert;
  ASSERT_EQ(invert.ExecuteInPlace(&u32), 0);
  EXPECT_EQ(Samples<uint32_t>(u32),
            (std::vector<uint32_t>{4294967295u, 4294967294u, 4294966271u, 4227922943u, 1u, 0u}));

  ClImage i32;
  Make<int32_t>(i32, 6, 1, 1, {std::numeric_limits<int32_t>::min(), -1, 0, -2147482625, -2080439297, 2147483647});
  ASSERT_EQ(invert.ExecuteInPlace(&i32), 0);
  EXPECT_EQ(Samples<int32_t>(i32),
            (std::vector<int32_t>{2147483647, 0, -1, 2147482623, 2080439295, std::numeric_limits<int32_t>::min()}));
}

TEST(IpInvert, SpotValues) {
  ClImage i8;
  Make<int8_t>(i8, 3, 1, 1, {-128, 0, 127});
  ClIpInvert invert;
  ASSERT_EQ(invert.ExecuteInPlace(&i8), 0);
  EXPECT_EQ(Samples<int8_t>(i8), (std::vector<int8_t>{127, -1, -128}));

  ClImage f;
  Make<float>(f, 3, 1, 1, {0.25f, 1.0f, 0.0f});
  ASSERT_EQ(invert.ExecuteInPlace(&f), 0);
  EXPECT_EQ(Samples<float>(f), (std::vector<float>{-0.25f, -1.0f, 0.0f}));

  EXPECT_STREQ(invert.GetName(), "ClIpInvert");
  EXPECT_TRUE(invert.m_bInPlace);
}

// The unsigned 8-bit table is applied as its formula when it is one (x + c,
// c - x modulo 256) and read sample by sample otherwise: both give
// table[x] for every sample, at every width (also not a multiple of the
// 32-sample step), with row padding left alone, and in place.
TEST(IpLut8, FormulaTablesGiveTheTablesSamples) {
  uint8_t tables[5][256];
  for (int v = 0; v < 256; ++v) {
    tables[0][v] = static_cast<uint8_t>(255 - v);    // the inversion
    tables[1][v] = static_cast<uint8_t>(v);          // identity
    tables[2][v] = static_cast<uint8_t>(v + 77);     // x + c, wrapping
    tables[3][v] = static_cast<uint8_t>(40 - v);     // c - x, wrapping
    tables[4][v] = static_cast<uint8_t>(v * 7 + 3);  // no formula
  }
  const int sizes[][2] = {{1, 1}, {2, 2}, {31, 3}, {32, 2}, {33, 2}, {100, 3}};
  for (const auto& table : tables) {
    for (const auto& size : sizes) {
      for (bool inPlace : {false, true}) {
        SCOPED_TRACE(std::to_string(table[1]) + " " + std::to_string(size[0]) + " x " + std::to_string(size[1]) +
                     (inPlace ? " in place" : ""));
        std::vector<uint8_t> values;
        for (int i = 0; i < size[0] * size[1]; ++i) values.push_back(static_cast<uint8_t>(i * 13 + 5));
        ClImage in, out;
        Make<uint8_t>(in, size[0], size[1], 1, values);
        ClImage& target = inPlace ? in : out;
        if (!inPlace) {
          out.CopyFormat(in);
          out.Fill<unsigned char>(0xA5);  // padding bytes too
        }
        const std::vector<unsigned char> padding = Padding(target);
        IpLut8::MapRows(table, in.Data(), in.LineBytes(), target.Data(), target.LineBytes(), size[0], size[1]);
        const std::vector<uint8_t> got = Samples<uint8_t>(target);
        for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(got[i], table[values[i]]) << "sample " << i;
        EXPECT_EQ(Padding(target), padding);
      }
    }
  }
}

// The 8-bit inversion with the table (filled without MapValue) against the
// per-sample path, for value ranges that give a formula table and ranges that
// do not, at widths around the vector step.
TEST(IpInvert, EightBitTableMatchesThePerSamplePath) {
  const double ranges[][4] = {{0, 255, 0, 255}, {10, 200, 10, 200}, {0, 255, 0, 100}, {-5, 300, 2, 77}};
  for (const auto& r : ranges) {
    for (int width : {1, 2, 31, 33, 65}) {
      SCOPED_TRACE(std::to_string(r[0]) + ".." + std::to_string(r[1]) + " -> " + std::to_string(r[2]) + ".." +
                   std::to_string(r[3]) + ", width " + std::to_string(width));
      std::vector<uint8_t> values;
      for (int i = 0; i < width * 2; ++i) values.push_back(static_cast<uint8_t>(i * 29 + 1));
      ClImage in;
      Make<uint8_t>(in, width, 2, 1, values);
      in.SetMinValue(r[0]);
      in.SetMaxValue(r[1]);
      ClImage outs[2];
      for (int table = 0; table < 2; ++table) {
        outs[table].CopyFormat(in);
        outs[table].SetMinValue(r[2]);
        outs[table].SetMaxValue(r[3]);
        // Process (in, out) itself: the output keeps the range set here.
        ClIpInvert invert;
        invert.m_bUseLookupTable = table == 1;
        ASSERT_EQ(invert.Process(&in, &outs[table]), 0);
      }
      EXPECT_EQ(Samples<uint8_t>(outs[1]), Samples<uint8_t>(outs[0]));
    }
  }
}

// One operator keeps its last 8-bit table: a run with other value ranges
// fills it anew, a run with the earlier ranges again gives the earlier samples.
TEST(IpInvert, KeptTableFollowsTheRanges) {
  const double ranges[][2] = {{0, 255}, {20, 220}, {0, 255}, {20, 220}};
  std::vector<uint8_t> values;
  for (int i = 0; i < 40; ++i) values.push_back(static_cast<uint8_t>(i * 31));
  ClIpInvert kept;
  for (const auto& r : ranges) {
    SCOPED_TRACE(std::to_string(r[0]) + ".." + std::to_string(r[1]));
    ClImage in, viaKept, viaFresh;
    Make<uint8_t>(in, 20, 2, 1, values);
    in.SetMinValue(r[0]);
    in.SetMaxValue(r[1]);
    ASSERT_EQ(kept.Execute(&in, &viaKept), 0);
    ClIpInvert fresh;
    fresh.m_bUseLookupTable = false;
    ASSERT_EQ(fresh.Execute(&in, &viaFresh), 0);
    EXPECT_EQ(Samples<uint8_t>(viaKept), Samples<uint8_t>(viaFresh));
  }
}

}  // namespace
