#include "zutools/Array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "testsupport/SanitizerBuild.h"
#include "zutools/Exception.h"
#include "zutools/FpImage.h"
#include "zutools/Histogram.h"
#include "zutools/StatusCodes.h"
#include "zutools/tests/FingerSampleRecords.h"

#if VLM_ADDRESS_SANITIZER
// The failing-allocation cases ask for more than the sanitizer's allocator
// serves; let it return null as the system allocator does.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

using testrecords::ClFakeFingerDetectionSample;

// A plain record such as the labelling's seed stack entries.
struct StPos {
  int32_t x;
  int32_t y;
};

// Counts constructions and destructions; the constructor throws once the
// countdown reaches zero.
struct Counted {
  static int constructed;
  static int destroyed;
  static int throwAt;  // 0: never
  Counted() : value(0) {
    if (throwAt > 0 && --throwAt == 0) throw ClException("element", ZRC_ERROR_INITIALIZED, false, "Unknown", -1);
    ++constructed;
  }
  Counted(const Counted& other) : value(other.value) { ++constructed; }
  Counted& operator=(const Counted& other) = default;
  ~Counted() { ++destroyed; }
  int value;
};
int Counted::constructed = 0;
int Counted::destroyed = 0;
int Counted::throwAt = 0;

class CountedTest : public testing::Test {
 protected:
  void SetUp() override {
    Counted::constructed = 0;
    Counted::destroyed = 0;
    Counted::throwAt = 0;
  }
};

struct Huge {
  unsigned char bytes[1 << 20];
};

// Step-by-step growth for one element type and step: capacity grows by N at the
// first Add and at every Add on a full array; the values survive each growth.
template <class T, int N, class Make>
void ExpectLinearGrowth(Make make) {
  TpArrayDynamic<T, N> array;
  EXPECT_EQ(array.m_nSize, 0);
  EXPECT_EQ(array.m_pData, nullptr);
  for (int i = 0; i < 2 * N + 1; ++i) {
    array.Add(make(i));
    EXPECT_EQ(array.GetCount(), i + 1);
    EXPECT_EQ(array.m_nSize, (i / N + 1) * N) << "after Add " << i + 1 << ", step " << N;
  }
  for (int i = 0; i < 2 * N + 1; ++i) {
    const T expected = make(i);
    EXPECT_EQ(std::memcmp(&array.m_pData[i], &expected, sizeof(T)), 0) << "element " << i << ", step " << N;
  }
}

TEST(TpArrayDynamic, GrowsLinearlyByItsStep) {
  ExpectLinearGrowth<double, 10>([](int i) { return i * 1.5; });
  ExpectLinearGrowth<ClImage::EDataType, 8>([](int i) { return static_cast<ClImage::EDataType>(i % 2 ? 129 : 1); });
  ExpectLinearGrowth<StPos, 100>([](int i) { return StPos{i, -i}; });
  ExpectLinearGrowth<int32_t, 10>([](int i) { return i * 3; });
}

TEST(TpArrayDynamic, ElevenValuesGrowTwiceAndKeepTheFirstTen) {
  TpArrayDynamic<int32_t, 10> array;
  array.Add(0);
  EXPECT_EQ(array.m_nSize, 10);
  for (int32_t v = 1; v < 11; ++v) array.Add(v * 100);
  EXPECT_EQ(array.m_nSize, 20);
  EXPECT_EQ(array.GetCount(), 11);
  for (int i = 1; i < 11; ++i) EXPECT_EQ(array.m_pData[i], i * 100);
}

TEST(TpArrayDynamic, ClearKeepsTheCapacity) {
  TpArrayDynamic<ClImage::EDataType, 8> array;
  for (int i = 0; i < 9; ++i) array.Add(ClImage::eUInt8);
  EXPECT_EQ(array.m_nSize, 16);
  const ClImage::EDataType* block = array.m_pData;
  array.Clear();
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.m_nSize, 16);
  for (int i = 0; i < 16; ++i) array.Add(ClImage::eDouble64);
  EXPECT_EQ(array.m_pData, block);  // refilled without allocating
  array.Add(ClImage::eInt8);
  EXPECT_EQ(array.m_nSize, 24);
}

TEST(TpArrayStatic, ClearAndResizeZeroFreeTheStorage) {
  TpArrayStatic<int> array;
  array.Resize(5);
  EXPECT_EQ(array.GetCount(), 5);
  ASSERT_NE(array.m_pData, nullptr);
  array.Resize(0);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.m_pData, nullptr);
  array.Resize(3);
  array.Clear();
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.m_pData, nullptr);
}

TEST(TpArrayStatic, ResizeToTheSameSizeReplacesEveryElement) {
  TpArrayStatic<ClImage> images;
  images.Resize(2);
  images.m_pData[1].Create(ClImage::eUInt8, 3, 3, 1, 0, 0);
  images.Resize(2);
  EXPECT_EQ(images.GetCount(), 2);
  EXPECT_EQ(images.m_pData[1].Data(), nullptr);
  EXPECT_EQ(images.m_pData[1].Width(), 0);

  TpArrayStatic<ClHistogram> histograms;
  histograms.Resize(3);
  histograms.m_pData[2].m_nBins[5] = 4;
  histograms.m_pData[2].m_nOffset = 128;
  histograms.Resize(3);
  EXPECT_EQ(histograms.m_pData[2].m_nBins[5], 0);
  EXPECT_EQ(histograms.m_pData[2].m_nOffset, 0);
}

TEST(TpArrayDynamic, ResizeSetsTheUsedCountThroughTheBase) {
  TpArrayDynamic<double, 10> array;
  TpArrayStatic<double>& base = array;
  base.Resize(4);
  EXPECT_EQ(base.GetCount(), 4);
  EXPECT_EQ(array.m_nUsed, 4);
  EXPECT_EQ(array.m_nSize, 4);
  array.Add(1.0);  // full: grows by the step
  EXPECT_EQ(array.m_nSize, 14);
  base.Clear();
  EXPECT_EQ(base.GetCount(), 0);
  EXPECT_EQ(array.m_nSize, 14);
}

TEST(TpArrayStatic, NegativeCountFailsAsAnExhaustedAllocation) {
  TpArrayDynamic<int, 10> array;
  array.Add(1);
  array.Add(2);
  TpArrayStatic<int>& base = array;
  try {
    base.Resize(-1);
    FAIL();
  } catch (const ClExBadAlloc& e) {
    EXPECT_EQ(e.GetCode(), ZRC_ERROR_OUT_OF_MEMORY);
    EXPECT_STREQ(e.GetFile(), "Unknown");
  }
  EXPECT_EQ(array.m_pData, nullptr);
  EXPECT_EQ(array.m_nSize, 0);
  EXPECT_EQ(array.m_nUsed, 0);
}

TEST(TpArrayStatic, FailedAllocationLeavesTheArrayEmpty) {
  TpArrayDynamic<Huge, 10> array;
  array.Resize(2);
  EXPECT_THROW(array.Resize(INT32_MAX), ClExBadAlloc);  // 2^51 bytes
  EXPECT_EQ(array.m_pData, nullptr);
  EXPECT_EQ(array.m_nSize, 0);
  EXPECT_EQ(array.GetCount(), 0);
}

TEST(TpArrayDynamic, FailedGrowKeepsTheOldBlock) {
  TpArrayDynamic<Huge, 10> array;
  array.Resize(1);
  array.m_pData[0].bytes[7] = 42;
  const Huge* block = array.m_pData;
  EXPECT_THROW(array.Grow(INT32_MAX - 1), ClExBadAlloc);
  EXPECT_EQ(array.m_nSize, 1);
  EXPECT_EQ(array.m_pData, block);
  EXPECT_EQ(array.m_pData[0].bytes[7], 42);
  EXPECT_THROW(array.Grow(INT32_MAX), ClExBadAlloc);  // the capacity would not fit 32 bits
  EXPECT_EQ(array.m_nSize, 1);
}

TEST_F(CountedTest, ResizeDefaultConstructsAndFreesEveryElement) {
  {
    TpArrayDynamic<Counted, 10> array;
    array.Resize(4);
    EXPECT_EQ(Counted::constructed, 4);
    array.Resize(2);
    EXPECT_EQ(Counted::destroyed, 4);
    EXPECT_EQ(Counted::constructed, 6);
    array.Clear();  // dynamic: elements stay
    EXPECT_EQ(Counted::destroyed, 4);
  }
  EXPECT_EQ(Counted::destroyed, Counted::constructed);
}

TEST_F(CountedTest, ThrowingElementConstructorLeavesAnEmptyArray) {
  TpArrayDynamic<Counted, 10> dynamicArray;
  TpArrayStatic<Counted> staticArray;
  for (TpArrayStatic<Counted>* array : {static_cast<TpArrayStatic<Counted>*>(&dynamicArray), &staticArray}) {
    array->Resize(3);
    Counted::throwAt = 4;  // the fourth element of the new block throws
    EXPECT_THROW(array->Resize(6), ClException);
    Counted::throwAt = 0;
    EXPECT_EQ(array->m_pData, nullptr);
    EXPECT_EQ(array->m_nSize, 0);
    EXPECT_EQ(array->GetCount(), 0);
    EXPECT_EQ(Counted::destroyed, Counted::constructed);  // the old three and the new three
  }
}

TEST_F(CountedTest, ThrowingElementConstructorDuringGrowKeepsTheArray) {
  TpArrayDynamic<Counted, 10> array;
  array.Resize(2);
  array.m_pData[1].value = 5;
  Counted::throwAt = 3;
  EXPECT_THROW(array.Add(Counted()), ClException);
  Counted::throwAt = 0;
  EXPECT_EQ(array.m_nSize, 2);
  EXPECT_EQ(array.GetCount(), 2);
  EXPECT_EQ(array.m_pData[1].value, 5);
}

TEST_F(CountedTest, DestructionThroughTheBaseDestroysAllAllocatedElements) {
  std::unique_ptr<TpArrayStatic<Counted>> array(new TpArrayDynamic<Counted, 10>());
  static_cast<TpArrayDynamic<Counted, 10>*>(array.get())->Add(Counted());
  array.reset();
  EXPECT_EQ(Counted::constructed, 11);  // ten slots and the temporary copy's source
  EXPECT_EQ(Counted::destroyed, Counted::constructed);
}

TEST(TpArrayDynamic, AddOfAnOwnElementWhileGrowing) {
  TpArrayDynamic<int, 10> numbers;
  for (int i = 0; i < 10; ++i) numbers.Add(i + 100);
  numbers.Add(numbers.m_pData[3]);  // the block holding the value is replaced
  EXPECT_EQ(numbers.m_pData[10], 103);

  TpArrayDynamic<ClImage, 10> images;
  for (int i = 0; i < 10; ++i) {
    ClImage image;
    image.Create(ClImage::eUInt8, i + 1, 1, 1, 0, 0);
    image.Fill<unsigned char>(static_cast<unsigned char>(i + 1));
    images.Add(image);
  }
  images.Add(images.m_pData[9]);
  ASSERT_EQ(images.GetCount(), 11);
  EXPECT_EQ(images.m_pData[10].Width(), 10);
  EXPECT_EQ(images.m_pData[10].Data()[9], 10);
  EXPECT_NE(images.m_pData[10].Data(), images.m_pData[9].Data());
}

TEST(TpArrayDynamic, ImageElementsAreDeepCopies) {
  ClImage source;
  source.Create(ClImage::eInt16, 2, 2, 1, 0, 0);
  source.Fill<short>(-9);
  TpArrayDynamic<ClImage, 10> images;
  images.Add(source);
  EXPECT_NE(images.m_pData[0].Data(), source.Data());
  source.Fill<short>(1);
  EXPECT_EQ(reinterpret_cast<short*>(images.m_pData[0].Data())[0], -9);
}

TEST(TpArrayDynamic, FindSearchesOnlyTheUsedElements) {
  TpArrayDynamic<int, 10> array;
  array.Add(4);
  array.Add(5);
  array.Add(6);
  EXPECT_EQ(array.Find(5), 1);
  array.Clear();
  array.Add(7);
  EXPECT_EQ(array.Find(5), -1);  // still stored above the used count
  EXPECT_EQ(array.m_pData[1], 5);
  EXPECT_EQ(array.Find(7), 0);
}

TEST(TpArrayDynamic, RemoveMovesTheTailDown) {
  TpArrayDynamic<char, 10> array;
  array.Add('a');
  array.Add('b');
  array.Add('c');
  EXPECT_EQ(array.Remove(0), 0);
  EXPECT_EQ(array.GetCount(), 2);
  EXPECT_EQ(array.m_pData[0], 'b');
  EXPECT_EQ(array.m_pData[1], 'c');
  EXPECT_EQ(array.m_pData[2], 'c');  // left as it was, above the count
  array.Remove(1);
  EXPECT_EQ(array.GetCount(), 1);
  EXPECT_EQ(array.m_pData[0], 'b');
}

TEST(TpArrayDynamic, PointersAreNeverDereferencedOrFreed) {
  struct Extractor {
    int id;
  };
  Extractor first{1};
  Extractor second{2};
  {
    TpArrayDynamic<Extractor*, 10> array;
    for (int i = 0; i < 11; ++i) array.Add(i % 2 ? &second : &first);
    array.Add(nullptr);
    EXPECT_EQ(array.Find(&second), 1);
    EXPECT_EQ(array.Find(nullptr), 11);
  }  // ASan: deleting a stack object would be reported here
  EXPECT_EQ(first.id + second.id, 3);
}

TEST(TpArrayDynamic, NestedArraysGrowWithDeepCopies) {
  TpArrayDynamic<TpArrayDynamic<double, 10>, 10> vectors;
  for (int i = 0; i < 25; ++i) {
    TpArrayDynamic<double, 10> vector;
    for (int j = 0; j <= i; ++j) vector.Add(i * 100.0 + j);
    vectors.Add(vector);
  }
  ASSERT_EQ(vectors.GetCount(), 25);
  EXPECT_EQ(vectors.m_nSize, 30);
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(vectors.m_pData[i].GetCount(), i + 1);
    EXPECT_EQ(vectors.m_pData[i].m_pData[i], i * 101.0);
  }
  TpArrayStatic<TpArrayStatic<double>> table;
  table.Resize(2);
  table.m_pData[0].Resize(3);
  table.m_pData[0].m_pData[2] = 8.0;
  TpArrayStatic<TpArrayStatic<double>> copy(table);
  copy.m_pData[0].m_pData[2] = 9.0;
  EXPECT_EQ(table.m_pData[0].m_pData[2], 8.0);
}

TEST(TpArrayDynamic, FingerSampleRecordsAreCopiedDeeply) {
  TpArrayDynamic<ClFakeFingerDetectionSample::ClFilteredImage, 10> filtered;
  for (int key = 0; key < 12; ++key) {
    ClFakeFingerDetectionSample::ClFilteredImage record;
    record.m_Image.Create(ClImage::eDouble64, 3, 2, 1, 0, 0);
    record.m_Image.Fill(key * 0.25);
    record.m_nKey = key;
    filtered.Add(record);
  }
  EXPECT_EQ(filtered.m_nSize, 20);
  for (int key = 0; key < 12; ++key) {
    EXPECT_EQ(filtered.m_pData[key].m_nKey, key);
    EXPECT_EQ(reinterpret_cast<double*>(filtered.m_pData[key].m_Image.Data())[5], key * 0.25);
  }
  filtered.Remove(0);
  EXPECT_EQ(filtered.m_pData[0].m_nKey, 1);
  EXPECT_NE(filtered.m_pData[0].m_Image.Data(), filtered.m_pData[1].m_Image.Data());

  TpArrayStatic<ClFakeFingerDetectionSample::ClROI> regions;
  regions.Resize(2);
  regions.m_pData[0].m_Image.Create(ClImage::eUInt8, 4, 4, 1, 0, 0);
  regions.m_pData[0].m_nLeft = 10;
  regions.m_pData[0].m_nTop = 20;
  EXPECT_EQ(regions.m_pData[1].m_Image.Data(), nullptr);

  TpArrayDynamic<ClFakeFingerDetectionSample::ClROI, 10> moreRegions;
  for (int i = 0; i < 11; ++i) moreRegions.Add(regions.m_pData[0]);
  EXPECT_EQ(moreRegions.m_pData[10].m_nTop, 20);
  EXPECT_EQ(moreRegions.m_pData[10].m_Image.Width(), 4);
  EXPECT_NE(moreRegions.m_pData[10].m_Image.Data(), regions.m_pData[0].m_Image.Data());
}

TEST(TpArrayDynamic, HistogramsAreCopiedByValue) {
  TpArrayDynamic<ClHistogram, 10> histograms;
  ClHistogram h;
  h.m_nBins[200] = 3;
  h.m_nOffset = 128;
  for (int i = 0; i < 11; ++i) histograms.Add(h);
  EXPECT_EQ(histograms.m_pData[0].m_nBins[200], 3);
  EXPECT_EQ(histograms.m_pData[10].m_nOffset, 128);
  EXPECT_EQ(histograms.m_pData[15].m_nBins[200], 0);  // allocated, default-constructed
}

}  // namespace
