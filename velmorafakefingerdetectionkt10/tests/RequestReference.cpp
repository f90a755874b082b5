// A whole score request on a pair whose judged image (a scan with pale
// ridges, uneven contrast, halos and dust) and mask (the fingers'
// silhouettes) differ, against the independent reference: each finger's
// window cut here by the detector's placement rules, its values from the
// reference, the score from the reference's classifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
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

VlmSynthetic::StImage Scan(VlmSynthetic::EVariant variant, bool silhouettes) {
  VlmSynthetic::StOptions options;
  options.nFingers = 3;
  options.nSeed = 29;
  options.eVariant = variant;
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

// One pair: the scan, its silhouettes, each finger's window and reference
// values.
struct StPair {
  VlmSynthetic::StImage judged;
  VlmSynthetic::StImage mask;
  std::vector<FdRef::Plane> windows;
  std::vector<int> lefts;  // each window's first column
  std::vector<std::vector<double>> values;

  double ReferenceScore() const {
    double lowest = 100.0;
    for (const std::vector<double>& v : values) lowest = std::min(lowest, FdRef::ClassifierScore(v));
    return lowest;
  }
};

// The pairs, computed once: the last finger cut by the right edge (its
// window moved to x0 = 1279), and fingers taller than 480 rows (their
// windows keep the bottom rows).
const StPair& Pair(VlmSynthetic::EVariant variant) {
  static std::map<VlmSynthetic::EVariant, StPair> pairs;
  auto it = pairs.find(variant);
  if (it != pairs.end()) return it->second;
  StPair& p = pairs[variant];
  p.judged = Scan(variant, false);
  p.mask = Scan(variant, true);
  for (const VlmSynthetic::StFinger& finger : p.mask.aFingers) {
    int x0 = 0;
    int y0 = 0;
    PlaceWindow(finger.stBox, x0, y0);
    p.lefts.push_back(x0);
    p.windows.push_back(InvertedWindow(p.judged.aPixels, x0, y0));
    p.values.push_back(ReferenceValues(p.windows.back()));
  }
  return p;
}

class RequestReference : public testing::TestWithParam<VlmSynthetic::EVariant> {};

std::string VariantName(const testing::TestParamInfo<VlmSynthetic::EVariant>& info) {
  return info.param == VlmSynthetic::EVariant::eRightEdge ? "RightEdge" : "TallFingers";
}

}  // namespace

TEST_P(RequestReference, ThePairIsWhatTheRequestNeeds) {
  const StPair& pair = Pair(GetParam());
  ASSERT_EQ(pair.mask.aFingers.size(), 3u);
  ASSERT_EQ(pair.judged.aFingers.size(), 3u);
  for (size_t i = 0; i < pair.mask.aFingers.size(); ++i) {
    const VlmSynthetic::StBox& a = pair.mask.aFingers[i].stBox;
    const VlmSynthetic::StBox& b = pair.judged.aFingers[i].stBox;
    EXPECT_EQ(a.nX, b.nX);
    EXPECT_EQ(a.nY, b.nY);
    EXPECT_EQ(a.nWidth, b.nWidth);
    EXPECT_EQ(a.nHeight, b.nHeight);
  }
  EXPECT_NE(pair.judged.aPixels, pair.mask.aPixels);
  // Every finger gets features.
  for (const std::vector<double>& values : pair.values) EXPECT_NE(values, std::vector<double>(47, 0.0));
  // Each pair meets its placement rule.
  if (GetParam() == VlmSynthetic::EVariant::eRightEdge) {
    EXPECT_EQ(pair.lefts.back(), kSide - 321);
  } else {
    for (const VlmSynthetic::StFinger& finger : pair.mask.aFingers) EXPECT_GT(finger.stBox.nHeight, 480);
  }
}

// The detector on one and on four processors: each finger's window is the
// one cut here, its 47 corrected values (46 of them read by the classifier)
// are the reference's, and the score is the lowest reference score.
TEST_P(RequestReference, EachFingersValuesAndTheScoreAreTheReferences) {
  const StPair& pair = Pair(GetParam());
  ClImage judged;
  ClImage mask;
  judged.Attach(const_cast<uint8_t*>(pair.judged.aPixels.data()), kSide, kSide, 1, FingerFixtures::kResolution,
                FingerFixtures::kResolution);
  mask.Attach(const_cast<uint8_t*>(pair.mask.aPixels.data()), kSide, kSide, 1, FingerFixtures::kResolution,
              FingerFixtures::kResolution);
  for (int processors : {1, 4}) {
    Vlm::sys::SetProcessorCountOverride(processors);
    ClIpKT10FakeDetection detector(TWK_FOLDER, VelmoraTarnwickBinding::kFileName);
    detector.m_pInImage = &judged;
    detector.m_pInImageMask = &mask;
    ASSERT_EQ(detector.Execute(), ZRC_SUCCESS) << processors;
    ASSERT_EQ(detector.m_aFingerCorrectedValues.GetCount(), static_cast<int>(pair.values.size())) << processors;
    for (size_t i = 0; i < pair.values.size(); ++i) {
      const std::string what = std::to_string(processors) + " processors, finger " + std::to_string(i);
      EXPECT_EQ(FingerComparison::PlaneDifference(FingerFixtures::ToPlane(detector.m_aFingerImages.m_pData[i]),
                                                  pair.windows[i]),
                "")
          << what;
      const ClIpKT10FakeDetection::ClValues& values = detector.m_aFingerCorrectedValues.m_pData[i];
      FingerComparison::ExpectSameValues(std::vector<double>(values.m_pData, values.m_pData + values.GetCount()),
                                         pair.values[i], what);
    }
    EXPECT_EQ(detector.m_dOutScore, pair.ReferenceScore()) << processors;
  }
  Vlm::sys::SetProcessorCountOverride(0);
}

// The same pair through the exports of the loaded detection library.
TEST_P(RequestReference, TheExportedScoreIsTheLowestReferenceScore) {
  const StPair& pair = Pair(GetParam());
  ASSERT_EQ(Api().Initialize(nullptr), ZRC_SUCCESS);
  void* handle = nullptr;
  ASSERT_EQ(Api().CreateHandle(&handle), ZRC_SUCCESS);
  double score = -99.0;
  EXPECT_EQ(Api().GetScore(handle, kSide, kSide, pair.judged.aPixels.data(), pair.mask.aPixels.data(), &score),
            ZRC_SUCCESS);
  EXPECT_EQ(score, pair.ReferenceScore());
  EXPECT_EQ(Api().DestroyHandle(&handle), ZRC_SUCCESS);
  EXPECT_EQ(Api().Uninitialize(), ZRC_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Pairs, RequestReference,
                         testing::Values(VlmSynthetic::EVariant::eRightEdge, VlmSynthetic::EVariant::eTallFinger),
                         VariantName);
