// Fourier::ClIpFourier2: the half spectrum against a naive DFT on odd and
// even sizes, its format and tag, round trips with and without scaling,
// refusals (planes, sample type, spectra of a wrong layout) and parameters.

#include "imageprocessing/IpFourier2.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imageprocessing/tests/IpTestImages.h"
#include "zutools/Exception.h"
#include "zutools/ParameterContainer.h"
#include "zutools/StatusCodes.h"

namespace {

using Fourier::ClIpFourier2;
using IpTest::At;

void MakeRandom(ClImage& image, int width, int height, unsigned seed, int planes = 1) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  image.Create(ClImage::eDouble64, width, height, planes, 19685, 19000);
  for (int y = 0; y < height; ++y) {
    for (int s = 0; s < width * planes; ++s) IpTest::Row<double>(image, y)[s] = value(random);
  }
}

std::complex<double> SpectrumAt(const ClImage& spectrum, int k, int y) {
  return {At<double>(spectrum, k, y, 0), At<double>(spectrum, k, y, 1)};
}

// F(y, k) = sum over r, c of x(r, c) exp(-2 pi i (r y / h + c k / w)).
std::complex<double> NaiveDft(const ClImage& image, int k, int y) {
  const int w = image.Width();
  const int h = image.Height();
  std::complex<double> sum = 0.0;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const double angle = -2.0 * M_PI * (static_cast<double>(r) * y / h + static_cast<double>(c) * k / w);
      sum += At<double>(image, c, r) * std::polar(1.0, angle);
    }
  }
  return sum;
}

TEST(IpFourier2, ForwardEqualsNaiveDftOnOddAndEvenSizes) {
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {2, 2}, {3, 3}, {5, 4}, {4, 5}, {6, 7}, {7, 6}, {8, 8}, {9, 2}, {16, 9}};
  unsigned seed = 1;
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
    ClImage source;
    MakeRandom(source, size.w, size.h, seed++);
    ClImage spectrum;
    ClIpFourier2 fourier;
    ASSERT_EQ(fourier.Execute(&source, &spectrum), 0);

    EXPECT_EQ(spectrum.DataType(), ClImage::eDouble64);
    EXPECT_EQ(spectrum.Width(), size.w / 2 + 1);
    EXPECT_EQ(spectrum.Height(), size.h);
    EXPECT_EQ(spectrum.Planes(), 2);
    EXPECT_EQ(spectrum.Content(), ClImage::eComplex);
    EXPECT_EQ(spectrum.UserData(), 200 * 256 + size.w % 2);
    EXPECT_EQ(spectrum.ResolutionX(), 19685);
    EXPECT_EQ(spectrum.ResolutionY(), 19000);
    EXPECT_EQ(spectrum.MinValue(), -1.0);
    EXPECT_EQ(spectrum.MaxValue(), 1.0);

    const double tolerance = 1e-9 * 100.0 * size.w * size.h;
    for (int y = 0; y < size.h; ++y) {
      for (int k = 0; k <= size.w / 2; ++k) {
        const std::complex<double> expected = NaiveDft(source, k, y);
        const std::complex<double> got = SpectrumAt(spectrum, k, y);
        EXPECT_NEAR(got.real(), expected.real(), tolerance) << "k " << k << " y " << y;
        EXPECT_NEAR(got.imag(), expected.imag(), tolerance) << "k " << k << " y " << y;
      }
    }
  }
}

TEST(IpFourier2, ConstantImageHasOnlyTheZeroFrequency) {
  ClImage source;
  source.Create(ClImage::eDouble64, 6, 5, 1, 0, 0);
  source.Fill(2.5);
  ClImage spectrum;
  ClIpFourier2 fourier;
  ASSERT_EQ(fourier.Execute(&source, &spectrum), 0);
  for (int y = 0; y < 5; ++y) {
    for (int k = 0; k < 4; ++k) {
      const double re = y == 0 && k == 0 ? 2.5 * 30 : 0.0;
      EXPECT_NEAR(At<double>(spectrum, k, y, 0), re, 1e-12) << k << "," << y;
      EXPECT_NEAR(At<double>(spectrum, k, y, 1), 0.0, 1e-12) << k << "," << y;
    }
  }
}

TEST(IpFourier2, RoundTripOfTheDetectorWindowWithAndWithoutScaling) {
  ClImage source;
  MakeRandom(source, 320, 480, 7);
  const std::vector<double> original = IpTest::Samples<double>(source);

  ClImage spectrum;
  ClIpFourier2 forward;
  ASSERT_EQ(forward.Execute(&source, &spectrum), 0);
  EXPECT_EQ(spectrum.Width(), 161);
  EXPECT_EQ(spectrum.Height(), 480);
  EXPECT_EQ(spectrum.UserData(), 200 * 256);
  EXPECT_EQ(IpTest::Samples<double>(source), original) << "the forward transform changed its input";
  const std::vector<double> spectrumBefore = IpTest::Samples<double>(spectrum);

  for (bool scale : {true, false}) {
    SCOPED_TRACE(scale ? "scaled" : "unscaled");
    ClImage back;
    ClIpFourier2 inverse;
    inverse.m_bScaleNorm = scale;
    ASSERT_EQ(inverse.Execute(&spectrum, &back), 0);
    EXPECT_EQ(IpTest::Samples<double>(spectrum), spectrumBefore) << "the inverse changed the caller's spectrum";
    EXPECT_EQ(back.DataType(), ClImage::eDouble64);
    EXPECT_EQ(back.Width(), 320);
    EXPECT_EQ(back.Height(), 480);
    EXPECT_EQ(back.Planes(), 1);
    EXPECT_EQ(back.Content(), ClImage::eGrayscale);
    EXPECT_EQ(back.ResolutionX(), 19685);
    EXPECT_EQ(back.ResolutionY(), 19000);
    const double factor = scale ? 1.0 : 320.0 * 480.0;
    double worst = 0.0;
    const std::vector<double> result = IpTest::Samples<double>(back);
    for (size_t i = 0; i < result.size(); ++i) worst = std::max(worst, std::fabs(result[i] - original[i] * factor));
    EXPECT_LT(worst, 1e-9 * factor) << "largest difference";
  }
}

TEST(IpFourier2, OddWidthComesBackOdd) {
  for (int w : {1, 5, 321}) {
    SCOPED_TRACE(w);
    ClImage source;
    MakeRandom(source, w, 4, 11);
    ClImage spectrum;
    ClImage back;
    ClIpFourier2 fourier;
    ASSERT_EQ(fourier.Execute(&source, &spectrum), 0);
    EXPECT_EQ(spectrum.Width(), w / 2 + 1);
    EXPECT_EQ(spectrum.UserData(), 200 * 256 + 1);
    EXPECT_EQ(ClIpFourier2::SourceWidth(spectrum), w);
    ASSERT_EQ(fourier.Execute(&spectrum, &back), 0);
    ASSERT_EQ(back.Width(), w);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < w; ++x) EXPECT_NEAR(At<double>(back, x, y), At<double>(source, x, y), 1e-9);
    }
  }
}

TEST(IpFourier2, OutputEqualToTheInputBothWays) {
  ClImage source;
  MakeRandom(source, 10, 6, 3);
  ClImage image;
  image.Copy(source);
  ClIpFourier2 fourier;
  ASSERT_EQ(fourier.ExecuteInPlace(&image), 0);
  EXPECT_EQ(image.Content(), ClImage::eComplex);
  EXPECT_EQ(image.Width(), 6);
  ASSERT_EQ(fourier.ExecuteInPlace(&image), 0);
  EXPECT_EQ(image.Content(), ClImage::eGrayscale);
  ASSERT_EQ(image.Width(), 10);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_NEAR(At<double>(image, x, y), At<double>(source, x, y), 1e-10);
  }

  // Direct calls with one image for both sides work as well.
  ClImage direct;
  direct.Copy(source);
  ASSERT_EQ(fourier.Forward(&direct, &direct), 0);
  ASSERT_EQ(fourier.Inverse(&direct, &direct), 0);
  ASSERT_EQ(direct.Width(), 10);
  EXPECT_NEAR(At<double>(direct, 9, 5), At<double>(source, 9, 5), 1e-10);
}

TEST(IpFourier2, RefusesMultiPlaneInputAndOtherSampleTypes) {
  ClImage rgb;
  MakeRandom(rgb, 4, 4, 5, 3);
  ClImage out;
  ClIpFourier2 fourier;
  EXPECT_EQ(fourier.Execute(&rgb, &out), ZRC_ERROR_WSQ_GRAYSCALE_ONLY);
  EXPECT_EQ(out.Planes(), 3) << "the output keeps the format the base gave it";

  ClImage bytes;
  bytes.Create(ClImage::eUInt8, 4, 4, 1, 0, 0);
  bytes.Fill<unsigned char>(1);
  try {
    fourier.Execute(&bytes, &out);
    FAIL() << "no exception";
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_FORMAT_NOTSUPPORTED);
    EXPECT_NE(std::string(e.GetMessage()).find("uint8"), std::string::npos) << e.GetMessage();
  }
  EXPECT_EQ(fourier.Forward(&bytes, &out), ZRC_ERROR_FORMAT_NOTSUPPORTED);
}

// A content code alone does not make a spectrum: the layout is checked first.
TEST(IpFourier2, InverseRefusesASpectrumOfAnotherLayout) {
  ClImage source;
  MakeRandom(source, 6, 4, 9);
  ClImage spectrum;
  ClIpFourier2 fourier;
  ASSERT_EQ(fourier.Execute(&source, &spectrum), 0);

  struct {
    const char* what;
    int width, height, planes, userData;
    int code;
  } cases[] = {
      {"one plane", 4, 4, 1, 200 * 256, ZRC_ERROR_BITMAP_PLANE},
      {"three planes", 4, 4, 3, 200 * 256, ZRC_ERROR_BITMAP_PLANE},
      {"width 1, even source", 1, 4, 2, 200 * 256, ZRC_ERROR_BITMAP_DIMENSION},
      {"width 1, odd source", 1, 4, 2, 200 * 256 + 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClImage fake;
    fake.Create(ClImage::eDouble64, c.width, c.height, c.planes, 0, 0);
    fake.Fill(0.0);
    fake.SetContent(ClImage::eComplex);
    fake.SetUserData(c.userData);
    ClImage out;
    out.Create(ClImage::eUInt8, 2, 2, 1, 0, 0);
    out.Fill<unsigned char>(9);
    EXPECT_EQ(fourier.Execute(&fake, &out), c.code);
    if (c.code != 0) {
      EXPECT_EQ(fourier.Inverse(&fake, &out), c.code);
      EXPECT_EQ(ClIpFourier2::CheckSpectrumLayout(fake), c.code);
    } else {
      EXPECT_EQ(out.Width(), 1);
      EXPECT_EQ(At<double>(out, 0, 0), 0.0);
    }
  }

  ClImage bytes;
  bytes.Create(ClImage::eUInt8, 4, 4, 2, 0, 0);
  bytes.SetContent(ClImage::eComplex);
  ClImage out;
  EXPECT_EQ(fourier.Inverse(&bytes, &out), ZRC_ERROR_FORMAT_NOTSUPPORTED);
  ClImage empty;
  empty.Create(ClImage::eDouble64, 4, 0, 1, 0, 0);
  EXPECT_EQ(fourier.Forward(&empty, &out), ZRC_ERROR_BITMAP_DIMENSION);
}

TEST(IpFourier2, CheckInput) {
  ClImage source;
  MakeRandom(source, 4, 4, 1);
  ClImage spectrum;
  ClImage rgb;
  MakeRandom(rgb, 4, 4, 1, 3);
  ClImage bytes;
  bytes.Create(ClImage::eUInt8, 4, 4, 1, 0, 0);
  ClImage out;
  ClIpFourier2 fourier;
  ASSERT_EQ(fourier.Execute(&source, &spectrum), 0);

  EXPECT_TRUE(fourier.CheckInput());  // the spectrum's pointers from the run above
  fourier.m_pInImage = &spectrum;
  fourier.m_pOutImage = &out;
  EXPECT_TRUE(fourier.CheckInput());
  fourier.m_pInImage = &rgb;
  EXPECT_FALSE(fourier.CheckInput());
  fourier.m_pInImage = &bytes;
  EXPECT_FALSE(fourier.CheckInput());
  fourier.m_pInImage = &source;
  fourier.m_pOutImage = nullptr;
  EXPECT_FALSE(fourier.CheckInput());
  fourier.m_pInImage = nullptr;
  fourier.m_pOutImage = &out;
  EXPECT_FALSE(fourier.CheckInput());
  ClImage narrow;
  narrow.Create(ClImage::eDouble64, 1, 3, 2, 0, 0);
  narrow.SetContent(ClImage::eComplex);
  fourier.m_pInImage = &narrow;
  EXPECT_FALSE(fourier.CheckInput());
}

TEST(IpFourier2, Parameters) {
  ClIpFourier2 fourier;
  EXPECT_STREQ(fourier.GetName(), "ClIpFourier2");
  EXPECT_TRUE(fourier.m_bScaleNorm);
  ClParameterContainer container;
  fourier.DeclareParameters(&container);
  ASSERT_EQ(container.GetChildCount(), 3);
  EXPECT_STREQ(container.GetChild(0)->GetName(), "pInImage");
  EXPECT_STREQ(container.GetChild(1)->GetName(), "pOutImage");
  EXPECT_STREQ(container.GetChild(2)->GetName(), "bScaleNorm");
  EXPECT_EQ(container.GetChild(2)->GetFlags(), 3);
  container.FindParameter("bScaleNorm")->SetValueFromString("false");
  EXPECT_FALSE(fourier.m_bScaleNorm);
  char text[16];
  uint32_t size = sizeof text;
  ASSERT_TRUE(container.FindParameter("bScaleNorm")->GetValueString(text, &size));
  EXPECT_STREQ(text, "False");

  fourier.ResetParameters();
  EXPECT_TRUE(fourier.m_bScaleNorm);
  ClProcessorBase* other = fourier.CreateInstance();
  EXPECT_STREQ(other->GetName(), "ClIpFourier2");
  delete other;
}

// Plans are kept per size in work sets: a transform after many other sizes
// (more than a set keeps) gives the bytes it gave the first time, both ways,
// into a fresh output and into one of its own format.
TEST(IpFourier2, KeptPlansGiveTheFirstCallsBytes) {
  ClImage source;
  MakeRandom(source, 12, 9, 5);
  ClImage spectrum, back;
  ClIpFourier2 first;
  ASSERT_EQ(first.Execute(&source, &spectrum), 0);
  ASSERT_EQ(first.Execute(&spectrum, &back), 0);
  const std::vector<unsigned char> spectrumBytes(spectrum.Data(), spectrum.Data() + spectrum.LineBytes() * 9);
  const std::vector<unsigned char> backBytes(back.Data(), back.Data() + back.LineBytes() * 9);

  for (int size = 1; size <= 12; ++size) {
    ClImage other, otherSpectrum, otherBack;
    MakeRandom(other, size + 2, size, 7);
    ClIpFourier2 op;
    ASSERT_EQ(op.Execute(&other, &otherSpectrum), 0);
    ASSERT_EQ(op.Execute(&otherSpectrum, &otherBack), 0);
  }
  for (bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "fresh outputs" : "outputs of their format");
    ClImage again, againBack;
    if (!fresh) {
      again.CopyFormat(spectrum);
      againBack.CopyFormat(back);
    }
    ClIpFourier2 op;
    ASSERT_EQ(op.Execute(&source, &again), 0);
    ASSERT_EQ(op.Execute(&again, &againBack), 0);
    EXPECT_EQ(std::vector<unsigned char>(again.Data(), again.Data() + again.LineBytes() * 9), spectrumBytes);
    EXPECT_EQ(std::vector<unsigned char>(againBack.Data(), againBack.Data() + againBack.LineBytes() * 9), backBytes);
  }
}

}  // namespace
