// ClIpHistogramEqualization: the cumulative-histogram mapping against a
// reference, table and per-sample paths, the known cases, refused inputs and
// the histogram kept between runs.

#include "imageprocessing/IpHistogramEqualization.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imageprocessing/tests/IpTestImages.h"
#include "zutools/Exception.h"
#include "zutools/Histogram.h"
#include "zutools/ParameterDescription.h"
#include "zutools/StatusCodes.h"

namespace {

using namespace IpTest;

// 255 x (samples <= v) / samples, truncated.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& samples) {
  int count[256] = {};
  for (uint8_t w : samples) ++count[w];
  std::vector<uint8_t> out;
  for (uint8_t v : samples) {
    int atOrBelow = 0;
    for (int w = 0; w <= v; ++w) atOrBelow += count[w];
    out.push_back(static_cast<uint8_t>(static_cast<int>(255.0 * atOrBelow / samples.size())));
  }
  return out;
}

// Small images, and large ones with every grey value (rows long enough for
// whole vector steps, padded or not, areas counted in parts).
TEST(IpHistogramEqualization, CumulativeHistogramMappingBothPaths) {
  const struct { int width, height; } sizes[] = {{13, 7}, {203, 41}, {256, 40}, {64, 65}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    std::vector<uint8_t> values;
    for (int i = 0; i < 97; ++i) values.push_back(static_cast<uint8_t>((i * i * 7) % 61 + (i % 3) * 90));
    if (size.width > 13) {
      values.clear();
      for (int i = 0; i < size.width * size.height; ++i) {
        // Every value, unevenly often, with runs of one value.
        values.push_back(static_cast<uint8_t>(i % 7 == 0 ? 232 : (i * 37 + (i / 256) * 11) % 256));
      }
    }
    ClImage in;
    Make<uint8_t>(in, size.width, size.height, 1, values);
    const std::vector<uint8_t> expected = Reference(Samples<uint8_t>(in));
    for (bool table : {true, false}) {
      SCOPED_TRACE(table ? "table" : "per sample");
      ClIpHistogramEqualization equalize;
      equalize.m_bUseLookupTable = table;
      ClImage out;
      ASSERT_EQ(equalize.Execute(&in, &out), 0);
      EXPECT_EQ(Samples<uint8_t>(out), expected);
    }
  }
}

TEST(IpHistogramEqualization, KnownCases) {
  ClIpHistogramEqualization equalize;
  ClImage flat;
  Make<uint8_t>(flat, 6, 5, 1, {93});
  ClImage out;
  ASSERT_EQ(equalize.Execute(&flat, &out), 0);
  EXPECT_EQ(Samples<uint8_t>(out), std::vector<uint8_t>(30, 255));

  ClImage halves;
  Make<uint8_t>(halves, 4, 3, 1, {0, 255});
  ASSERT_EQ(equalize.Execute(&halves, &out), 0);
  EXPECT_EQ(Samples<uint8_t>(out), (std::vector<uint8_t>{127, 255, 127, 255, 127, 255, 127, 255, 127, 255, 127, 255}));
}

TEST(IpHistogramEqualization, HistogramIsKeptAndRecounted) {
  ClIpHistogramEqualization equalize;
  EXPECT_EQ(equalize.m_pHistogram, nullptr);
  ClImage image;
  Make<uint8_t>(image, 4, 1, 1, {10, 10, 10, 200});
  ASSERT_EQ(equalize.ExecuteInPlace(&image), 0);  // through a temporary image
  ClHistogram* histogram = equalize.m_pHistogram;
  ASSERT_NE(histogram, nullptr);
  EXPECT_EQ(histogram->m_nBins[10], 3);
  EXPECT_EQ(Samples<uint8_t>(image), (std::vector<uint8_t>{191, 191, 191, 255}));
  ASSERT_EQ(equalize.ExecuteInPlace(&image), 0);
  EXPECT_EQ(equalize.m_pHistogram, histogram);
  EXPECT_EQ(histogram->m_nBins[10], 0);
  EXPECT_EQ(histogram->m_nBins[191], 3);
}

TEST(IpHistogramEqualization, RefusedInputs) {
  ClIpHistogramEqualization equalize;
  ClImage out;
  ClImage color;
  Make<uint8_t>(color, 3, 3, 3, {1, 2, 3});
  try {
    equalize.Execute(&color, &out);
    ADD_FAILURE() << "no exception";
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_INTERNAL);
    EXPECT_EQ(std::string(e.GetMessage()), "Internal error.\nColor-image not supported in ClHistogram::Create.");
  }

  ClImage wide;
  Make<uint16_t>(wide, 3, 3, 1, {1});
  try {
    equalize.Execute(&wide, &out);
    ADD_FAILURE() << "no exception";
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_FORMAT_NOTSUPPORTED);
  }
}

TEST(IpHistogramEqualization, Description) {
  ClIpHistogramEqualization equalize;
  ClParameterInterface list;
  equalize.DescribeParameters(&list);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.GetFirst()->m_pDescription, "In: Original Image");
  EXPECT_STREQ(list.GetFirst()->m_pNext->m_pName, "OutImage");
  EXPECT_STREQ(list.GetFirst()->m_pNext->m_pDescription, "Out: Output Image with equalized histogram");
  EXPECT_EQ(list.GetFirst()->m_pNext->m_nDirection, ClParameterInterface::eOutput);
  EXPECT_STREQ(equalize.GetName(), "ClIpHistogramEqualization");
  ClProcessorBase* other = equalize.CreateInstance();
  EXPECT_STREQ(other->GetName(), "ClIpHistogramEqualization");
  delete other;
}

}  // namespace
