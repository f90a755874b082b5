// A host of the detection library: loads it with dlopen, calls only its
// exported functions and scores synthetic 1600 x 1600 scans.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "synthetic/SyntheticFingerprint.h"
#include "velmorafakefingerdetectionkt10/tests/DetectionApi.h"
#include "zutools/StatusCodes.h"

namespace {

using VlmSynthetic::EVariant;

const StDetectionApi& Api() {
  static const StDetectionApi api = LoadDetectionApi(FD_KT10_LIBRARY);
  return api;
}

struct StScore {
  int nStatus = 0;
  double dScore = 0.0;
};

VlmSynthetic::StImage Scan(int fingers, EVariant variant = EVariant::eNormal,
                           const VlmSynthetic::StRealism& realism = VlmSynthetic::StRealism()) {
  VlmSynthetic::StOptions options;
  options.nFingers = fingers;
  options.eVariant = variant;
  options.stRealism = realism;
  return VlmSynthetic::Generate(options);
}

// One host session: the library initialised, one handle.
class Host : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Api().Initialize(nullptr), ZRC_SUCCESS);
    ASSERT_EQ(Api().CreateHandle(&m_handle), ZRC_SUCCESS);
  }
  void TearDown() override {
    if (m_handle != nullptr) {
      EXPECT_EQ(Api().DestroyHandle(&m_handle), ZRC_SUCCESS);
    }
    EXPECT_EQ(Api().Uninitialize(), ZRC_SUCCESS);
  }
  StScore Score(const std::vector<uint8_t>& pixels) const { return ScoreWith(m_handle, pixels); }
  static StScore ScoreWith(void* handle, const std::vector<uint8_t>& pixels) {
    StScore result;
    result.dScore = -99.0;
    result.nStatus = Api().GetScore(handle, 1600, 1600, pixels.data(), pixels.data(), &result.dScore);
    return result;
  }
  void* m_handle = nullptr;
};

// A judged score: success with a value strictly between 0 and 100.
void ExpectJudged(const StScore& score, const std::string& what) {
  EXPECT_EQ(score.nStatus, ZRC_SUCCESS) << what;
  EXPECT_TRUE(std::isfinite(score.dScore)) << what;
  EXPECT_GT(score.dScore, 0.0) << what;
  EXPECT_LT(score.dScore, 100.0) << what;
}

TEST_F(Host, VersionAndScoresOfOneToFourFingers) {
  char version[32];
  unsigned int length = sizeof version;
  ASSERT_EQ(Api().GetPropertyA(m_handle, "Version", version, &length), ZRC_SUCCESS);
  EXPECT_STREQ(version, "1.0.1126.0");
  for (int fingers = 1; fingers <= 4; ++fingers) {
    ExpectJudged(Score(Scan(fingers).aPixels), std::to_string(fingers) + " fingers");
  }
}

TEST_F(Host, TheLowestFingerWins) {
  // Each finger alone in a copy of the scan (the others painted over with
  // background) keeps its window; the scan's score is the lowest of theirs.
  const VlmSynthetic::StImage scan = Scan(3);
  ASSERT_EQ(scan.aFingers.size(), 3u);
  const StScore all = Score(scan.aPixels);
  ExpectJudged(all, "three fingers");
  double lowest = 100.0;
  for (size_t keep = 0; keep < scan.aFingers.size(); ++keep) {
    std::vector<uint8_t> alone = scan.aPixels;
    for (size_t other = 0; other < scan.aFingers.size(); ++other) {
      if (other == keep) continue;
      const VlmSynthetic::StBox& box = scan.aFingers[other].stBox;
      for (int y = box.nY; y < box.nY + box.nHeight; ++y) {
        std::fill_n(alone.begin() + static_cast<size_t>(y) * 1600 + box.nX, box.nWidth, VlmSynthetic::kBackground);
      }
    }
    const StScore one = Score(alone);
    ExpectJudged(one, "finger " + std::to_string(keep));
    lowest = std::min(lowest, one.dScore);
  }
  EXPECT_EQ(all.dScore, lowest);
}

TEST_F(Host, NoFingerAndASmallBlob) {
  const StScore none = Score(Scan(1, EVariant::eNoFinger).aPixels);
  EXPECT_EQ(none.nStatus, ZRC_SUCCESS);
  EXPECT_EQ(none.dScore, -1.0);
  // A blob too small for features is scored on the all-zero vector.
  const StScore blob = Score(Scan(1, EVariant::eSmallBlob).aPixels);
  EXPECT_EQ(blob.nStatus, ZRC_SUCCESS);
  EXPECT_NEAR(blob.dScore, 99.29, 0.01);
}

// The library counts the processors the calling thread may run on: with one,
// fingers and extractors run one after the other on the caller; with more,
// on threads of their own. The scores must not depend on it.
TEST_F(Host, OneAndSeveralProcessorsGiveIdenticalScores) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  ASSERT_FALSE(cpus.empty());
  std::vector<size_t> counts = {1, 2, cpus.size()};
  counts.erase(std::remove_if(counts.begin(), counts.end(), [&](size_t c) { return c > cpus.size(); }), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());

  const std::vector<uint8_t> scans[] = {Scan(2).aPixels, Scan(4).aPixels};
  std::vector<std::vector<StScore>> scores;
  for (size_t count : counts) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    scores.emplace_back();
    for (const std::vector<uint8_t>& scan : scans) scores.back().push_back(Score(scan));
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  }
  for (size_t c = 0; c < counts.size(); ++c) {
    for (size_t i = 0; i < std::size(scans); ++i) {
      const std::string what = std::to_string(counts[c]) + " processors, scan " + std::to_string(i);
      ExpectJudged(scores[c][i], what);
      EXPECT_EQ(std::memcmp(&scores[c][i].dScore, &scores[0][i].dScore, sizeof(double)), 0)
          << what << ": " << scores[c][i].dScore << " against " << scores[0][i].dScore << " on one";
    }
  }
  if (counts.size() < 2) GTEST_SKIP() << "one processor only: the threaded path was not run";
}

TEST_F(Host, ScansLikeRealOnesGiveTheSameSoundResultEveryTime) {
  struct Case {
    const char* what;
    int fingers;
    EVariant variant;
    VlmSynthetic::StRealism realism;
  };
  VlmSynthetic::StRealism pale, grey, dust, all;
  pale.bPaleRidges = true;
  grey.bGreyBackground = true;
  dust.nDustSpecks = 200;
  all.bPaleRidges = all.bGreyBackground = all.bUnevenContrast = all.bHalo = true;
  all.nDustSpecks = 100;
  const Case cases[] = {{"pale ridges", 1, EVariant::eNormal, pale},
                        {"grey background", 1, EVariant::eNormal, grey},
                        {"dust", 1, EVariant::eNormal, dust},
                        {"everything at once", 2, EVariant::eNormal, all},
                        {"finger cut by the right edge", 2, EVariant::eRightEdge, {}},
                        {"fingers cut by the bottom edge", 1, EVariant::eBottomEdge, {}},
                        {"tall finger", 1, EVariant::eTallFinger, {}},
                        {"finger covering the window", 1, EVariant::eFullWindow, {}}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> pixels = Scan(c.fingers, c.variant, c.realism).aPixels;
    const StScore first = Score(pixels);
    const StScore second = Score(pixels);
    EXPECT_EQ(first.nStatus, second.nStatus) << c.what;
    EXPECT_EQ(std::memcmp(&first.dScore, &second.dScore, sizeof(double)), 0) << c.what;
    if (first.nStatus == ZRC_SUCCESS && first.dScore != -1.0) {
      ExpectJudged(first, c.what);
    } else if (first.nStatus != ZRC_SUCCESS) {
      EXPECT_EQ(first.dScore, -99.0) << c.what << ": a failure writes no score";
    }
  }
}

}  // namespace
