#include "zutools/FpImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "zutools/Exception.h"
#include "zutools/StatusCodes.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GeometryCase {
  ClImage::EDataType type;
  int width;
  int height;
  int planes;
  int stride;
  int lineSamples;
  double min;
  double max;
  ClImage::EContent content;
};

std::ostream& operator<<(std::ostream& os, const GeometryCase& c) {
  return os << "type " << static_cast<int>(c.type) << " " << c.width << "x" << c.height << "x" << c.planes;
}

class ImageGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(ImageGeometry, CreateDerivesStrideRangeAndContent) {
  const GeometryCase& c = GetParam();
  ClImage image;
  image.SetUserData(77);
  image.Create(c.type, c.width, c.height, c.planes, 19685, 100);
  EXPECT_EQ(image.DataType(), c.type);
  EXPECT_EQ(image.Width(), c.width);
  EXPECT_EQ(image.Height(), c.height);
  EXPECT_EQ(image.Planes(), c.planes);
  EXPECT_EQ(image.ResolutionX(), 19685);
  EXPECT_EQ(image.ResolutionY(), 100);
  EXPECT_EQ(image.BytesPerSample(), c.type & 0x1F);
  EXPECT_EQ(image.LineBytes(), c.stride);
  EXPECT_EQ(image.LineSamples(), c.lineSamples);
  EXPECT_EQ(image.MinValue(), c.min);
  EXPECT_EQ(image.MaxValue(), c.max);
  EXPECT_EQ(image.Content(), c.content);
  EXPECT_EQ(image.UserData(), 77);  // Create leaves the user data
  ASSERT_NE(image.Data(), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(image.Data()) % 8, 0u);
  // The whole buffer is writable (ASan checks the extent).
  std::memset(image.Data(), 0xA5, static_cast<size_t>(c.stride) * c.height);
}

INSTANTIATE_TEST_SUITE_P(
    AllSampleTypes, ImageGeometry,
    testing::Values(GeometryCase{ClImage::eUInt8, 3, 2, 1, 4, 4, 0.0, 255.0, ClImage::eGrayscale},
                    GeometryCase{ClImage::eInt8, 5, 1, 3, 16, 16, -128.0, 127.0, ClImage::eRGB},
                    GeometryCase{ClImage::eUInt16, 3, 1, 1, 8, 4, 0.0, 65535.0, ClImage::eGrayscale},
                    GeometryCase{ClImage::eInt16, 3, 2, 4, 24, 12, -32768.0, 32767.0, ClImage::eRGBA},
                    GeometryCase{ClImage::eUInt32, 3, 1, 1, 12, 3, 0.0, 4294967295.0, ClImage::eGrayscale},
                    GeometryCase{ClImage::eInt32, 2, 3, 2, 16, 4, -2147483648.0, 2147483647.0, ClImage::eUnknown},
                    GeometryCase{ClImage::eFloat32, 3, 1, 3, 36, 9, -1.0, 1.0, ClImage::eRGB},
                    GeometryCase{ClImage::eDouble64, 5, 3, 2, 80, 10, -1.0, 1.0, ClImage::eUnknown},
                    GeometryCase{ClImage::eUInt8, 1, 1, 1, 4, 4, 0.0, 255.0, ClImage::eGrayscale},
                    GeometryCase{ClImage::eUInt8, 4, 1, 5, 20, 20, 0.0, 255.0, ClImage::eUnknown}));

TEST(ClImage, EmptyImage) {
  ClImage image;
  EXPECT_EQ(image.DataType(), ClImage::eNoType);
  EXPECT_EQ(image.Content(), ClImage::eUnknown);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.Planes(), 0);
  EXPECT_EQ(image.UserData(), 0);
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_TRUE(std::isnan(image.MinValue()));
  EXPECT_TRUE(std::isnan(image.MaxValue()));
  EXPECT_EQ(image.LineSamples(), 0);
}

TEST(ClImage, ValueRangeOfNonSampleTypesIsNaN) {
  ClImage image;
  for (ClImage::EDataType t : {ClImage::eNoType, ClImage::eDefault}) {
    image.SetValueRange(ClImage::eUInt8);
    image.SetValueRange(t);
    EXPECT_TRUE(std::isnan(image.MinValue())) << t;
    EXPECT_TRUE(std::isnan(image.MaxValue())) << t;
  }
}

TEST(ClImage, ContentFromPlanes) {
  ClImage image;
  const ClImage::EContent expected[] = {ClImage::eUnknown, ClImage::eGrayscale, ClImage::eUnknown,
                                        ClImage::eRGB,     ClImage::eRGBA,      ClImage::eUnknown};
  for (int planes = 0; planes < 6; ++planes) {
    image.SetContentFromPlanes(planes);
    EXPECT_EQ(image.Content(), expected[planes]) << planes;
  }
}

TEST(ClImage, CreateOfTheSameByteSizeKeepsTheBuffer) {
  ClImage image;
  image.Create(ClImage::eUInt8, 4, 4, 1, 0, 0);
  for (int i = 0; i < 16; ++i) image.Data()[i] = static_cast<unsigned char>(i);
  unsigned char* before = image.Data();

  image.Create(ClImage::eUInt8, 8, 2, 1, 0, 0);
  EXPECT_EQ(image.Data(), before);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(image.Data()[i], i);

  // Another type of the same byte size: the bytes are read in the new format.
  image.Create(ClImage::eUInt16, 2, 4, 1, 0, 0);
  EXPECT_EQ(image.Data(), before);
  EXPECT_EQ(image.MaxValue(), 65535.0);

  image.Create(ClImage::eUInt8, 8, 3, 1, 0, 0);
  EXPECT_NE(image.Data(), before);
}

TEST(ClImage, CreateNeverReusesASharedBuffer) {
  ClImage a;
  a.Create(ClImage::eUInt8, 3, 2, 1, 0, 0);
  a.Fill<unsigned char>(9);
  ClImage b;
  b.ShareFrom(a);
  b.Create(ClImage::eUInt8, 3, 2, 1, 0, 0);
  EXPECT_NE(b.Data(), a.Data());
  b.Fill<unsigned char>(1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.Data()[i], 9);
}

TEST(ClImage, CreateWithZeroHeightOrWidthHasFormatWithoutPixels) {
  ClImage image;
  image.Create(ClImage::eUInt8, 5, 5, 1, 0, 0);
  image.Create(ClImage::eInt16, 7, 0, 1, 3, 4);
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.DataType(), ClImage::eInt16);
  EXPECT_EQ(image.ResolutionY(), 4);
  image.Create(ClImage::eUInt8, 0, 4, 1, 0, 0);
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_EQ(image.Height(), 4);
}

struct CreateFailure {
  ClImage::EDataType type;
  int width;
  int height;
  int planes;
};

void PrintTo(const CreateFailure& c, std::ostream* os) {
  *os << "type " << static_cast<int>(c.type) << ", " << c.width << " x " << c.height << " x " << c.planes << " planes";
}

void ExpectAreaError(const ClException& e) {
  EXPECT_EQ(e.GetCode(), ZRC_ERROR_INTERNAL);
  EXPECT_STREQ(e.what(), "Internal error.\nImage area must be positive");
  EXPECT_STREQ(e.GetFile(), "Unknown");
  EXPECT_EQ(e.GetLine(), -1);
}

void ExpectEmpty(const ClImage& image) {
  EXPECT_EQ(image.Data(), nullptr);
  EXPECT_EQ(image.DataType(), ClImage::eNoType);
  EXPECT_EQ(image.Width(), 0);
  EXPECT_EQ(image.Height(), 0);
  EXPECT_EQ(image.Planes(), 0);
  EXPECT_EQ(image.UserData(), 0);
}

class ImageCreateFailure : public testing::TestWithParam<CreateFailure> {};

TEST_P(ImageCreateFailure, ThrowsAndLeavesTheImageEmpty) {
  const CreateFailure& c = GetParam();
  ClImage image;
  image.Create(ClImage::eUInt8, 4, 4, 1, 1, 1);
  image.SetUserData(5);
  // A second image sharing the pixels keeps them untouched.
  ClImage sharer;
  sharer.ShareFrom(image);
  image.Fill<unsigned char>(0x5A);
  try {
    image.Create(c.type, c.width, c.height, c.planes, 0, 0);
    FAIL() << "no exception";
  } catch (const ClException& e) {
    ExpectAreaError(e);
  }
  ExpectEmpty(image);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(sharer.Data()[i], 0x5A);
}

const std::vector<CreateFailure> kCreateFailures = {
    CreateFailure{ClImage::eUInt8, 4, -1, 1},  // negative height
    // Negative widths once gave a stride of 0 (-1..-3) or -4.
    CreateFailure{ClImage::eUInt8, -1, 4, 1}, CreateFailure{ClImage::eUInt8, -2, 4, 1},
    CreateFailure{ClImage::eUInt8, -3, 4, 1}, CreateFailure{ClImage::eUInt8, -4, 4, 1},
    // -4 x -4 has the old byte size 16: still refused.
    CreateFailure{ClImage::eUInt8, -4, -4, 1}, CreateFailure{ClImage::eUInt8, 4, 4, -1},
    CreateFailure{ClImage::eUInt8, -3, 4, -1},
    // 4 x (2^30 + 1) bytes wrapped to a 4-byte stride and an 8-byte buffer.
    CreateFailure{ClImage::eUInt32, 1073741825, 2, 1},
    // Rows of 2^32 and of 2^31 bytes; the padding alone pushes 2^31 - 1 over.
    CreateFailure{ClImage::eUInt32, 536870912, 1, 2}, CreateFailure{ClImage::eUInt8, 2147483647, 1, 1},
    CreateFailure{ClImage::eDouble64, 2147483647, 1, 2147483647},
    // Images of 2^31 bytes and more.
    CreateFailure{ClImage::eUInt8, 65536, 32768, 1}, CreateFailure{ClImage::eUInt8, 100000, 100000, 1}};

INSTANTIATE_TEST_SUITE_P(Cases, ImageCreateFailure, testing::ValuesIn(kCreateFailures));

// Attach wraps 8-bit samples only: the same geometries of that type.
std::vector<CreateFailure> EightBitCreateFailures() {
  std::vector<CreateFailure> cases;
  for (const CreateFailure& c : kCreateFailures) {
    if (c.type == ClImage::eUInt8) cases.push_back(c);
  }
  return cases;
}

class ImageAttachFailure : public testing::TestWithParam<CreateFailure> {};

TEST_P(ImageAttachFailure, RefusesTheGeometriesThatCreateRefuses) {
  const CreateFailure& c = GetParam();
  unsigned char buffer[16] = {};
  ClImage image;
  try {
    image.Attach(buffer, c.width, c.height, c.planes, 0, 0);
    FAIL() << "no exception";
  } catch (const ClException& e) {
    ExpectAreaError(e);
  }
  ExpectEmpty(image);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageAttachFailure, testing::ValuesIn(EightBitCreateFailures()));

TEST(ClImage, LargestRowsKeepTheirStride) {
  // Without rows no buffer is needed, so the widest accepted rows can be checked.
  ClImage image;
  image.Create(ClImage::eUInt8, 2147483644, 0, 1, 0, 0);
  EXPECT_EQ(image.LineBytes(), 2147483644);
  EXPECT_EQ(image.Data(), nullptr);
  image.Create(ClImage::eUInt32, 536870911, 0, 1, 0, 0);
  EXPECT_EQ(image.LineBytes(), 2147483644);
  image.Create(ClImage::eUInt16, 357913940, 0, 3, 0, 0);
  EXPECT_EQ(image.LineBytes(), 2147483640);
  // No sample size: rows of 0 bytes whatever the width.
  image.Create(ClImage::eNoType, 2147483647, 2147483647, 2147483647, 0, 0);
  EXPECT_EQ(image.LineBytes(), 0);
  EXPECT_EQ(image.Data(), nullptr);
}

TEST(ClImage, ShareFromSharesPixelsAndFormat) {
  ClImage a;
  a.Create(ClImage::eInt16, 3, 2, 1, 10, 20);
  a.SetUserData(42);
  a.SetContent(ClImage::eHSV);
  a.Fill<short>(-5);
  ClImage b;
  b.Create(ClImage::eUInt8, 9, 9, 1, 0, 0);
  b.ShareFrom(a);
  EXPECT_EQ(b.Data(), a.Data());
  EXPECT_EQ(b.DataType(), ClImage::eInt16);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.ResolutionY(), 20);
  EXPECT_EQ(b.UserData(), 42);
  EXPECT_EQ(b.Content(), ClImage::eHSV);
  EXPECT_EQ(b.MinValue(), -32768.0);
  reinterpret_cast<short*>(b.Data())[0] = 7;
  EXPECT_EQ(reinterpret_cast<short*>(a.Data())[0], 7);
  // The pixels outlive the image that made them.
  a.Clear();
  EXPECT_EQ(reinterpret_cast<short*>(b.Data())[1], -5);
}

TEST(ClImage, ShareFromItselfKeepsThePixels) {
  ClImage a;
  a.Create(ClImage::eUInt8, 3, 2, 1, 5, 6);
  a.Fill<unsigned char>(3);
  unsigned char* before = a.Data();
  a.ShareFrom(a);
  ASSERT_EQ(a.Data(), before);
  EXPECT_EQ(a.Width(), 3);
  EXPECT_EQ(a.ResolutionX(), 5);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.Data()[i], 3);
}

TEST(ClImage, CopyIsDeepAndIncludesPaddingAndFormat) {
  ClImage src;
  src.Create(ClImage::eUInt8, 3, 2, 1, 7, 8);
  for (int i = 0; i < 8; ++i) src.Data()[i] = static_cast<unsigned char>(100 + i);
  src.SetUserData(-3);
  src.SetContent(ClImage::eXYZ);
  src.SetMinValue(10.0);
  src.SetMaxValue(20.0);
  ClImage dst;
  EXPECT_EQ(&dst.Copy(src), &dst);
  ASSERT_NE(dst.Data(), src.Data());
  EXPECT_EQ(std::memcmp(dst.Data(), src.Data(), 8), 0);
  EXPECT_EQ(dst.UserData(), -3);
  EXPECT_EQ(dst.Content(), ClImage::eXYZ);
  EXPECT_EQ(dst.MinValue(), 10.0);
  EXPECT_EQ(dst.MaxValue(), 20.0);
  EXPECT_EQ(dst.ResolutionX(), 7);
  src.Data()[0] = 0;
  EXPECT_EQ(dst.Data()[0], 100);
}

TEST(ClImage, CopyOfAnImageSharingTheSameBufferGetsItsOwn) {
  ClImage a;
  a.Create(ClImage::eUInt8, 4, 1, 1, 0, 0);
  a.Fill<unsigned char>(1);
  ClImage b;
  b.ShareFrom(a);
  b.Copy(a);
  EXPECT_NE(b.Data(), a.Data());
  EXPECT_EQ(b.Data()[3], 1);
}

TEST(ClImage, CopyOfItselfAndOfAnEmptyImage) {
  ClImage a;
  a.Create(ClImage::eUInt16, 3, 1, 1, 0, 0);
  a.Fill<unsigned short>(500);
  unsigned char* before = a.Data();
  a.Copy(a);
  EXPECT_EQ(a.Data(), before);
  EXPECT_EQ(reinterpret_cast<unsigned short*>(a.Data())[2], 500);

  ClImage empty;
  a.Copy(empty);
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.DataType(), ClImage::eNoType);
  EXPECT_TRUE(std::isnan(a.MaxValue()));
}

TEST(ClImage, CopyFormatCopiesNoPixels) {
  ClImage src;
  src.Create(ClImage::eFloat32, 2, 2, 1, 1, 2);
  src.SetUserData(9);
  src.SetMinValue(-7.0);
  ClImage dst;
  dst.CopyFormat(src);
  EXPECT_NE(dst.Data(), nullptr);
  EXPECT_NE(dst.Data(), src.Data());
  EXPECT_EQ(dst.DataType(), ClImage::eFloat32);
  EXPECT_EQ(dst.UserData(), 9);
  EXPECT_EQ(dst.MinValue(), -7.0);
  EXPECT_EQ(dst.MaxValue(), 1.0);
}

TEST(ClImage, CopyFormatAsTakesTheRangeOfTheNewType) {
  ClImage src;
  src.Create(ClImage::eUInt8, 5, 3, 3, 11, 12);
  src.SetUserData(51200);
  src.SetContent(ClImage::eCIELab);
  src.SetMaxValue(99.0);
  ClImage dst;
  dst.CopyFormatAs(src, ClImage::eDouble64);
  EXPECT_EQ(dst.DataType(), ClImage::eDouble64);
  EXPECT_EQ(dst.Width(), 5);
  EXPECT_EQ(dst.Height(), 3);
  EXPECT_EQ(dst.Planes(), 3);
  EXPECT_EQ(dst.ResolutionX(), 11);
  EXPECT_EQ(dst.LineBytes(), 120);
  EXPECT_EQ(dst.Content(), ClImage::eCIELab);
  EXPECT_EQ(dst.UserData(), 51200);
  EXPECT_EQ(dst.MinValue(), -1.0);
  EXPECT_EQ(dst.MaxValue(), 1.0);
}

TEST(ClImage, CopyFormatAsOfItselfThrowsAndChangesNothing) {
  ClImage a;
  a.Create(ClImage::eUInt8, 3, 2, 1, 0, 0);
  unsigned char* before = a.Data();
  try {
    a.CopyFormatAs(a, ClImage::eInt32);
    FAIL();
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_INVALID_PARAMETER);
    EXPECT_STREQ(e.what(),
                 "One(or more) parameter(s) is(are) invalid.\nthis function dose not work on the same image.");
    EXPECT_STREQ(e.GetFile(), "FpImage");
  }
  EXPECT_EQ(a.Data(), before);
  EXPECT_EQ(a.DataType(), ClImage::eUInt8);
}

TEST(ClImage, SwapExchangesEverything) {
  ClImage a;
  a.Create(ClImage::eInt32, 2, 3, 2, 1, 2);
  a.SetUserData(1);
  a.SetContent(ClImage::eComplex);
  ClImage b;
  b.Create(ClImage::eUInt8, 7, 1, 1, 3, 4);
  b.SetUserData(2);
  b.SetMinValue(5.0);
  unsigned char* pa = a.Data();
  unsigned char* pb = b.Data();

  a.Swap(b);
  EXPECT_EQ(a.Data(), pb);
  EXPECT_EQ(b.Data(), pa);
  EXPECT_EQ(a.DataType(), ClImage::eUInt8);
  EXPECT_EQ(a.Width(), 7);
  EXPECT_EQ(a.Height(), 1);
  EXPECT_EQ(a.Planes(), 1);
  EXPECT_EQ(a.ResolutionX(), 3);
  EXPECT_EQ(a.ResolutionY(), 4);
  EXPECT_EQ(a.UserData(), 2);
  EXPECT_EQ(a.MinValue(), 5.0);
  EXPECT_EQ(a.Content(), ClImage::eGrayscale);
  EXPECT_EQ(b.DataType(), ClImage::eInt32);
  EXPECT_EQ(b.Planes(), 2);
  EXPECT_EQ(b.ResolutionY(), 2);
  EXPECT_EQ(b.UserData(), 1);
  EXPECT_EQ(b.Content(), ClImage::eComplex);
  EXPECT_EQ(b.MaxValue(), 2147483647.0);

  b.Swap(b);
  EXPECT_EQ(b.Data(), pa);
  EXPECT_EQ(b.Width(), 2);
}

// Fill of one sample type on an image of that type: every sample of every row
// is the value, the row padding keeps its bytes.
template <class T>
void ExpectFilledSamples(ClImage::EDataType type, T value) {
  ClImage image;
  image.Create(type, 3, 2, 1, 0, 0);  // 3 samples per row and some padding unless 4-byte samples
  std::memset(image.Data(), 0x5A, static_cast<size_t>(image.LineBytes()) * 2);
  EXPECT_EQ(&image.Fill(value), &image);
  for (int y = 0; y < 2; ++y) {
    const unsigned char* row = image.Data() + y * image.LineBytes();
    for (int x = 0; x < 3; ++x) {
      T sample;
      std::memcpy(&sample, row + x * sizeof(T), sizeof(T));
      if (value != value) {
        EXPECT_TRUE(sample != sample) << "type " << type;
      } else {
        EXPECT_EQ(sample, value) << "type " << type;
      }
    }
    for (int i = 3 * static_cast<int>(sizeof(T)); i < image.LineBytes(); ++i) {
      EXPECT_EQ(row[i], 0x5A) << "padding, type " << type;
    }
  }
}

TEST(ClImageFill, EachSampleTypeFillsSamplesAndLeavesPadding) {
  ExpectFilledSamples<signed char>(ClImage::eInt8, -7);
  ExpectFilledSamples<unsigned short>(ClImage::eUInt16, 65535);
  ExpectFilledSamples<short>(ClImage::eInt16, -300);
  ExpectFilledSamples<unsigned int>(ClImage::eUInt32, 4000000000u);
  ExpectFilledSamples<int>(ClImage::eInt32, -2);
  ExpectFilledSamples<float>(ClImage::eFloat32, 0.5f);
  ExpectFilledSamples<double>(ClImage::eDouble64, -1e300);
  ExpectFilledSamples<float>(ClImage::eFloat32, std::numeric_limits<float>::quiet_NaN());
  ExpectFilledSamples<double>(ClImage::eDouble64, kNaN);
}

TEST(ClImageFill, UnsignedCharWritesEveryByteOfOneByteImages) {
  for (ClImage::EDataType type : {ClImage::eUInt8, ClImage::eInt8}) {
    ClImage image;
    image.Create(type, 3, 2, 1, 0, 0);
    std::memset(image.Data(), 0, 8);
    image.Fill<unsigned char>(7);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.Data()[i], 7) << "byte " << i << " type " << type;
  }
}

template <class T>
void ExpectZeroClearsEveryByte(ClImage::EDataType imageType, T zero) {
  ClImage image;
  image.Create(imageType, 3, 2, 1, 0, 0);
  const size_t bytes = static_cast<size_t>(image.LineBytes()) * 2;
  std::memset(image.Data(), 0x77, bytes);
  image.Fill(zero);
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(image.Data()[i], 0) << "byte " << i << " type " << imageType;
}

TEST(ClImageFill, ZeroOfAnyInstanceClearsTheWholeBuffer) {
  ExpectZeroClearsEveryByte<unsigned char>(ClImage::eInt16, 0);  // also through a foreign instance
  ExpectZeroClearsEveryByte<double>(ClImage::eUInt8, 0.0);
  ExpectZeroClearsEveryByte<double>(ClImage::eDouble64, -0.0);
  ExpectZeroClearsEveryByte<float>(ClImage::eFloat32, -0.0f);
  ExpectZeroClearsEveryByte<int>(ClImage::eUInt16, 0);
}

template <class T>
void ExpectWrongTypeRefused(ClImage::EDataType imageType, T value) {
  ClImage image;
  image.Create(imageType, 3, 2, 1, 0, 0);
  const size_t bytes = static_cast<size_t>(image.LineBytes()) * 2;
  std::memset(image.Data(), 0x11, bytes);
  try {
    image.Fill(value);
    ADD_FAILURE() << "no exception, image type " << imageType;
  } catch (const ClException& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_INTERNAL);
    EXPECT_STREQ(e.what(), "Internal error.\nImage Type is not the assigned type");
  }
  for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(image.Data()[i], 0x11);
}

TEST(ClImageFill, NonZeroValueOfAnotherTypeIsRefused) {
  ExpectWrongTypeRefused<unsigned char>(ClImage::eInt16, 7);
  ExpectWrongTypeRefused<unsigned char>(ClImage::eFloat32, 1);
  ExpectWrongTypeRefused<signed char>(ClImage::eUInt8, 1);
  ExpectWrongTypeRefused<unsigned short>(ClImage::eInt16, 1);
  ExpectWrongTypeRefused<short>(ClImage::eUInt16, 1);
  ExpectWrongTypeRefused<unsigned int>(ClImage::eInt32, 1);
  ExpectWrongTypeRefused<int>(ClImage::eUInt32, 1);
  ExpectWrongTypeRefused<float>(ClImage::eDouble64, 1.0f);
  ExpectWrongTypeRefused<double>(ClImage::eFloat32, kNaN);
}

TEST(ClImageFill, EmptyImageIsLeftAlone) {
  ClImage image;
  image.Fill(0.0);
  image.Create(ClImage::eDouble64, 4, 0, 1, 0, 0);
  image.Fill(2.0);
  EXPECT_EQ(image.Data(), nullptr);
}

TEST(ClImageAttach, WrapsTheCallerBufferWithoutCopying) {
  std::vector<unsigned char> buffer(12);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<unsigned char>(i);
  ClImage image;
  image.Create(ClImage::eDouble64, 2, 2, 1, 0, 0);
  image.SetUserData(4);
  image.Attach(buffer.data(), 4, 3, 1, 19685, 19685);
  EXPECT_EQ(image.Data(), buffer.data());
  EXPECT_EQ(image.DataType(), ClImage::eUInt8);
  EXPECT_EQ(image.Content(), ClImage::eGrayscale);
  EXPECT_EQ(image.MinValue(), 0.0);
  EXPECT_EQ(image.MaxValue(), 255.0);
  EXPECT_EQ(image.ResolutionX(), 19685);
  EXPECT_EQ(image.UserData(), 0);
  image.Data()[5] = 200;
  EXPECT_EQ(buffer[5], 200);

  // A Create of the same byte size goes on using the caller's memory.
  image.Create(ClImage::eUInt8, 12, 1, 1, 0, 0);
  EXPECT_EQ(image.Data(), buffer.data());
}

TEST(ClImageAttach, CallerBufferIsNeverFreedNorOverwritten) {
  // Allocated with new[]: if an image freed it, ASan would report the delete[]
  // below as a double free.
  const int bytes = 1600 * 4;
  unsigned char* buffer = new unsigned char[bytes];
  for (int i = 0; i < bytes; ++i) buffer[i] = static_cast<unsigned char>(i * 7);
  {
    ClImage image;
    image.Attach(buffer, 1600, 4, 1, 19685, 19685);
    ClImage sharer;
    sharer.ShareFrom(image);
    ClImage swapped;
    swapped.Swap(sharer);
    image.Clear();
    ClImage other;
    other.Attach(buffer, 1600, 4, 1, 0, 0);
    other.Create(ClImage::eUInt8, 10, 10, 1, 0, 0);  // another size: a buffer of its own
    EXPECT_NE(other.Data(), buffer);
  }
  for (int i = 0; i < bytes; ++i) ASSERT_EQ(buffer[i], static_cast<unsigned char>(i * 7)) << i;
  delete[] buffer;
}

TEST(ClImage, ClearDropsTheReference) {
  ClImage a;
  a.Create(ClImage::eUInt8, 3, 3, 1, 0, 0);
  ClImage b;
  b.ShareFrom(a);
  EXPECT_EQ(a.SharedData().use_count(), 2);
  b.Clear();
  EXPECT_EQ(a.SharedData().use_count(), 1);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Width(), 0);
}

}  // namespace
