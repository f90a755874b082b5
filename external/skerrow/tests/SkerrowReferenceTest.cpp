// Files of the public-domain reference codec (synthetic prints at the rate
// arguments 0.75 and 2.25, with the reference decoder's images): our decoder
// reproduces its images, and our encoder writes files of the same size and
// quality from the same sources.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "external/skerrow/Skerrow.h"
#include "external/skerrow/tests/SyntheticImages.h"

namespace {

struct Pgm {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::ifstream in(std::string(SKERROW_TEST_DATA) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Binary PGM with a maximum of 255 and no comments.
Pgm ReadPgm(const std::string& name) {
  const std::vector<uint8_t> data = ReadBytes(name);
  Pgm p;
  int maxValue = 0, used = 0;
  const std::string head(data.begin(), data.begin() + std::min<size_t>(data.size(), 32));
  if (std::sscanf(head.c_str(), "P5 %d %d %d%n", &p.width, &p.height, &maxValue, &used) != 3 || maxValue != 255)
    return Pgm();
  const size_t n = size_t(p.width) * p.height;
  const size_t start = size_t(used) + 1;
  if (data.size() < start + n) return Pgm();
  p.pixels.assign(data.begin() + start, data.begin() + start + n);
  return p;
}

struct Decoded {
  int32_t rc = -1;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  uint8_t* pix = nullptr;
  int32_t depth = 0, ppi = 0;
  d.rc = Skerrow_Uncompress(&pix, &d.width, &d.height, &depth, &ppi, file.data(), int32_t(file.size()));
  if (pix) d.pixels.assign(pix, pix + size_t(d.width) * d.height);
  Skerrow_Free(&pix);
  return d;
}

std::vector<uint8_t> Encode(const Pgm& source, float rate) {
  uint8_t* out = nullptr;
  int32_t len = 0;
  const int32_t rc =
      Skerrow_Compress(&out, &len, rate, source.pixels.data(), source.width, source.height, 8, 500, nullptr);
  std::vector<uint8_t> file;
  if (rc == SKERROW_OK) file.assign(out, out + len);
  Skerrow_Free(&out);
  return file;
}

// One row of the reference table.
struct ReferenceCase {
  const char* source;  // stem of <source>.pgm
  const char* rate;    // rate argument as it appears in the file names
  size_t bytes;        // size of the reference encoder's file
  double psnr;         // of the reference decoder's image against the source
};

void PrintTo(const ReferenceCase& c, std::ostream* out) {
  *out << c.source << " at " << c.rate;
}

std::string CaseName(const ::testing::TestParamInfo<ReferenceCase>& info) {
  std::string name = std::string(info.param.source) + "_" + info.param.rate;
  for (char& ch : name)
    if (ch == '.') ch = '_';
  return name;
}

class SkerrowReference : public ::testing::TestWithParam<ReferenceCase> {
 protected:
  std::string Stem() const { return std::string(GetParam().source) + "-" + GetParam().rate; }
};

TEST_P(SkerrowReference, DecodesTheReferenceFileAsTheReferenceDecoder) {
  const std::vector<uint8_t> file = ReadBytes(Stem() + ".wsq");
  ASSERT_EQ(file.size(), GetParam().bytes);
  const Pgm expected = ReadPgm(Stem() + "-decoded.pgm");
  ASSERT_FALSE(expected.pixels.empty());
  const Decoded d = Decode(file);
  ASSERT_EQ(d.rc, SKERROW_OK);
  ASSERT_EQ(d.width, expected.width);
  ASSERT_EQ(d.height, expected.height);
  int worst = 0;
  for (size_t i = 0; i < d.pixels.size(); ++i) worst = std::max(worst, std::abs(d.pixels[i] - expected.pixels[i]));
  EXPECT_LE(worst, 1);
}

TEST_P(SkerrowReference, EncodesToTheReferenceSizeAndQuality) {
  const ReferenceCase& c = GetParam();
  const Pgm source = ReadPgm(std::string(c.source) + ".pgm");
  ASSERT_FALSE(source.pixels.empty());
  const std::vector<uint8_t> file = Encode(source, std::stof(c.rate));
  ASSERT_FALSE(file.empty());
  const Decoded d = Decode(file);
  ASSERT_EQ(d.rc, SKERROW_OK);
  ASSERT_EQ(d.pixels.size(), source.pixels.size());
  const double psnr = skerrow_test::Psnr(source.pixels.data(), d.pixels.data(), d.pixels.size());
  std::printf("%s at %s: %zu bytes (reference %zu, %+.2f %%), PSNR %.2f dB (reference %.2f)\n", c.source, c.rate,
              file.size(), c.bytes, 100.0 * (double(file.size()) / double(c.bytes) - 1.0), psnr, c.psnr);
  EXPECT_NEAR(double(file.size()), double(c.bytes), 0.03 * double(c.bytes));
  EXPECT_NEAR(psnr, c.psnr, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Table, SkerrowReference,
                         ::testing::Values(ReferenceCase{"ridge512", "0.75", 13561, 30.89},
                                           ReferenceCase{"ridge512", "2.25", 54130, 34.86},
                                           ReferenceCase{"tall357x613", "0.75", 12195, 30.70},
                                           ReferenceCase{"tall357x613", "2.25", 45551, 34.70},
                                           ReferenceCase{"two800x752", "0.75", 31811, 31.00},
                                           ReferenceCase{"two800x752", "2.25", 128418, 35.06}),
                         CaseName);

}  // namespace
