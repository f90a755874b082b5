// A whole score request on a pair whose judged image (a scan with pale
// ridges, uneven contrast, halos and dust) and mask (the fingers'
// silhouettes) differ, against the independent reference: each finger's
// window cut here by the detector's placement rules, its values from the
// reference, the score from the reference's classifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/System.h"
#include "synthetic/SyntheticFingerprint.h"
#include "velmorafakefingerdetectionkt10/tests/DetectionApi.h"
#include "zulivedetection/IpKT10FakeDetection.h"
#include "zulivedetection/tests/FingerReferenceComparison.h"
#include "zulivedetection/tests/reference/RefClassifier.h"
#include "zutools/StatusCodes.h"

namespace {

constexpr int kSide = 1600;

const StDetectionApi& Api() {
  static const StDetectionApi api = LoadDetectionApi(FD_KT10_LIBRARY);
  return api;
}

VlmSynthetic::StImage Scan(bool silhouettes) {
  VlmSynthetic::StOptions options;
  options.nFingers = 3;
  options.nSeed = 29;
  options.bBinaryMask = silhouettes;
  options.stRealism.bPaleRidges = true;
  options.stRealism.bUnevenContrast = true;
  options.stRealism.bHalo = true;
  options.stRealism.nDustSpecks = 60;
  return VlmSynthetic::Generate(options);
}

// The detector's window of a finger box: a tall box keeps its bottom 480
// rows; the 320 x 480 window is centred on the box and moved inside the
// image, ending one column (row) short of the last when it would pass it.
void PlaceWindow(const VlmSynthetic::StBox& box, int& x0, int& y0) {
  int y = box.nY;
  int height = box.nHeight;
  if (height > 480) {
    y += height - 480;
    height = 480;
  }
  x0 = box.nX + box.nWidth / 2 - 160;
  if (x0 <= 0) x0 = 0;
  if (x0 + 320 > kSide) x0 = kSide - 321;
  y0 = y + height / 2 - 240;
  if (y0 <= 0) y0 = 0;
  if (y0 + 480 > kSide) y0 = kSide - 481;
}

// The window at (x0, y0) of the judged image, inverted.
FdRef::Plane InvertedWindow(const std::vector<uint8_t>& image, int x0, int y0) {
  FdRef::Plane p = FingerFixtures::Blank(0);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      p.at(x, y) = static_cast<uint8_t>(255 - image[static_cast<size_t>(y0 + y) * kSide + x0 + x]);
    }
  }
  return p;
}

// The reference's 47 corrected values of a window: zeros for a finger of
// at most 10000 pixels. The ridge spectrum's values come from the transform
// operator's spectrum, binned by the reference (its direct transform sums in
// another order, see FingerReferenceComparison.h), so that all 47 are exact.
std::vector<double> ReferenceValues(const FdRef::Plane& window) {
  const FdRef::FingerData data = FdRef::ComputeFingerData(window, FingerFixtures::kResolution);
  if (data.fingerPixelCount <= 10000) return std::vector<double>(47, 0.0);
  std::vector<double> corrected = FdRef::ComputeAllFeatures(data, 5).corrected;
  const FingerFixtures::StExtractor& spectrum = FingerFixtures::Extractors()[6];
  const std::vector<double> spectrumValues =
      FdRef::Correct(FingerComparison::RidgeSpectrumOfTheOperator(data.roi256.image), data,
                     FdRef::CorrectionTable(6, 5, false), FdRef::CorrectionTable(6, 5, true));
  std::copy(spectrumValues.begin(), spectrumValues.end(), corrected.begin() + spectrum.offset);
  return corrected;
}

class RequestReference : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_judged = new VlmSynthetic::StImage(Scan(false));
    s_mask = new VlmSynthetic::StImage(Scan(true));
    s_windows = new std::vector<FdRef::Plane>();
    s_values = new std::vector<std::vector<double>>();
    for (const VlmSynthetic::StFinger& finger : s_mask->aFingers) {
      int x0 = 0;
      int y0 = 0;
      PlaceWindow(finger.stBox, x0, y0);
      s_windows->push_back(InvertedWindow(s_judged->aPixels, x0, y0));
      s_values->push_back(ReferenceValues(s_windows->back()));
    }
  }
  static void TearDownTestSuite() {
    delete s_judged;
    delete s_mask;
    delete s_windows;
    delete s_values;
  }
  static double ReferenceScore() {
    double lowest = 100.0;
    for (const std::vector<double>& values : *s_values) lowest = std::min(lowest, FdRef::ClassifierScore(values));
    return lowest;
  }

  static VlmSynthetic::StImage* s_judged;
  static VlmSynthetic::StImage* s_mask;
  static std::vector<FdRef::Plane>* s_windows;
  static std::vector<std::vector<double>>* s_values;
};

VlmSynthetic::StImage* RequestReference::s_judged = nullptr;
VlmSynthetic::StImage* RequestReference::s_mask = nullptr;
std::vector<FdRef::Plane>* RequestReference::s_windows = nullptr;
std::vector<std::vector<double>>* RequestReference::s_values = nullptr;

}  // namespace

TEST_F(RequestReference, ThePairIsWhatTheRequestNeeds) {
  ASSERT_EQ(s_mask->aFingers.size(), 3u);
  ASSERT_EQ(s_judged->aFingers.size(), 3u);
  for (size_t i = 0; i < s_mask->aFingers.size(); ++i) {
    const VlmSynthetic::StBox& a = s_mask->aFingers[i].stBox;
    const VlmSynthetic::StBox& b = s_judged->aFingers[i].stBox;
    EXPECT_EQ(a.nX, b.nX);
    EXPECT_EQ(a.nY, b.nY);
    EXPECT_EQ(a.nWidth, b.nWidth);
    EXPECT_EQ(a.nHeight, b.nHeight);
  }
  EXPECT_NE(s_judged->aPixels, s_mask->aPixels);
  // Every finger gets features.
  for (const std::vector<double>& values : *s_values) EXPECT_NE(values, std::vector<double>(47, 0.0));
}

// The detector on one and on four processors: each finger's window is the
// one cut here, its 47 corrected values (46 of them read by the classifier)
// are the reference's, and the score is the lowest reference score.
TEST_F(RequestReference, EachFingersValuesAndTheScoreAreTheReferences) {
  ClImage judged;
  ClImage mask;
  judged.Attach(s_judged->aPixels.data(), kSide, kSide, 1, FingerFixtures::kResolution, FingerFixtures::kResolution);
  mask.Attach(s_mask->aPixels.data(), kSide, kSide, 1, FingerFixtures::kResolution, FingerFixtures::kResolution);
  for (int processors : {1, 4}) {
    Vlm::sys::SetProcessorCountOverride(processors);
    ClIpKT10FakeDetection detector(TWK_FOLDER, VelmoraTarnwickBinding::kFileName);
    detector.m_pInImage = &judged;
    detector.m_pInImageMask = &mask;
    ASSERT_EQ(detector.Execute(), ZRC_SUCCESS) << processors;
    ASSERT_EQ(detector.m_aFingerCorrectedValues.GetCount(), static_cast<int>(s_values->size())) << processors;
    for (size_t i = 0; i < s_values->size(); ++i) {
      const std::string what = std::to_string(processors) + " processors, finger " + std::to_string(i);
      EXPECT_EQ(FingerComparison::PlaneDifference(FingerFixtures::ToPlane(detector.m_aFingerImages.m_pData[i]),
                                                  (*s_windows)[i]),
                "")
          << what;
      const ClIpKT10FakeDetection::ClValues& values = detector.m_aFingerCorrectedValues.m_pData[i];
      FingerComparison::ExpectSameValues(std::vector<double>(values.m_pData, values.m_pData + values.GetCount()),
                                         (*s_values)[i], what);
    }
    EXPECT_EQ(detector.m_dOutScore, ReferenceScore()) << processors;
  }
  Vlm::sys::SetProcessorCountOverride(0);
}

// The same pair through the exports of the loaded detection library.
TEST_F(RequestReference, TheExportedScoreIsTheLowestReferenceScore) {
  ASSERT_EQ(Api().Initialize(nullptr), ZRC_SUCCESS);
  void* handle = nullptr;
  ASSERT_EQ(Api().CreateHandle(&handle), ZRC_SUCCESS);
  double score = -99.0;
  EXPECT_EQ(Api().GetScore(handle, kSide, kSide, s_judged->aPixels.data(), s_mask->aPixels.data(), &score),
            ZRC_SUCCESS);
  EXPECT_EQ(score, ReferenceScore());
  EXPECT_EQ(Api().DestroyHandle(&handle), ZRC_SUCCESS);
  EXPECT_EQ(Api().Uninitialize(), ZRC_SUCCESS);
}
