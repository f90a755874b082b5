// The finger sample and the ten extractors on one processor against the
// independent reference, one fixture window per case.

#include "zulivedetection/tests/FingerReferenceComparison.h"

#include "platform/System.h"

namespace {

class FingerReferenceComparison : public testing::TestWithParam<size_t> {
 protected:
  void SetUp() override { Vlm::sys::SetProcessorCountOverride(1); }
  void TearDown() override { Vlm::sys::SetProcessorCountOverride(0); }
};

}  // namespace

TEST_P(FingerReferenceComparison, ItemsAndValuesEqualTheReference) {
  const FingerFixtures::StFixture& fixture = FingerComparison::Fixtures()[GetParam()];
  const FingerComparison::StReferenceFinger& reference = FingerComparison::Reference(GetParam());
  FingerComparison::ExpectTheFixturesRule(fixture.name, reference.data);
  FingerComparison::Compare(FingerFixtures::LibraryFinger(fixture.window, {11}), reference);
}

INSTANTIATE_TEST_SUITE_P(Windows, FingerReferenceComparison,
                         testing::Range<size_t>(0, FingerComparison::Fixtures().size()), FingerComparison::FixtureName);
