// The finger sample and the ten extractors against the independent reference,
// one fixture window per case, on one processor (every extractor in turn) and
// on four (each extractor on its own thread). A run on one processor starts no
// thread, so the thread sanitizer build runs the four-processor cases only.

#include <string>
#include <tuple>

#include "platform/System.h"
#include "testsupport/SanitizerBuild.h"
#include "zulivedetection/tests/FingerReferenceComparison.h"

namespace {

using StCase = std::tuple<int, size_t>;  // processors, fixture

#if VLM_THREAD_SANITIZER
const int kProcessorCounts[] = {4};
#else
const int kProcessorCounts[] = {1, 4};
#endif

class FingerReferenceComparisonMt : public testing::TestWithParam<StCase> {
 protected:
  void SetUp() override { Vlm::sys::SetProcessorCountOverride(std::get<0>(GetParam())); }
  void TearDown() override { Vlm::sys::SetProcessorCountOverride(0); }
};

std::string CaseName(const testing::TestParamInfo<StCase>& info) {
  return FingerComparison::Fixtures()[std::get<1>(info.param)].name + "On" + std::to_string(std::get<0>(info.param)) +
         "Processors";
}

}  // namespace

TEST_P(FingerReferenceComparisonMt, ItemsAndValuesEqualTheReference) {
  const size_t index = std::get<1>(GetParam());
  const FingerFixtures::StFixture& fixture = FingerComparison::Fixtures()[index];
  const FingerComparison::StReferenceFinger& reference = FingerComparison::Reference(index);
  FingerComparison::ExpectTheFixturesRule(fixture.name, reference.data);
  FingerComparison::Compare(FingerFixtures::LibraryFinger(fixture.window, {11}), reference);
}

INSTANTIATE_TEST_SUITE_P(Windows, FingerReferenceComparisonMt,
                         testing::Combine(testing::ValuesIn(kProcessorCounts),
                                          testing::Range<size_t>(0, FingerComparison::Fixtures().size())),
                         CaseName);
