#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "external/velmoratarnwick/ConnectedRuns.h"

namespace {

// Sets drawn as rows of '#' and '.', each set written as the first run's
// index for every run: "0 0 2" means runs 0 and 1 are one set, run 2 another.
std::string Sets(const std::vector<std::string>& rows) {
  Twk::ClConnectedRuns runs;
  runs.Clear();
  for (const std::string& row : rows) {
    runs.NextRow();
    for (size_t x = 0; x < row.size(); ++x) {
      if (row[x] != '#') continue;
      const size_t start = x;
      while (x + 1 < row.size() && row[x + 1] == '#') ++x;
      runs.Add(static_cast<int32_t>(start), static_cast<int32_t>(x));
    }
  }
  runs.Join();
  std::string text;
  for (size_t i = 0; i < runs.Runs(); ++i) text += (i == 0 ? "" : " ") + std::to_string(runs.First(i));
  return text;
}

struct StCase {
  const char* pName;
  std::vector<std::string> aRows;
  const char* pSets;
};

TEST(ConnectedRunsTest, JoinsRunsThatTouchAtAnEdgeOrACorner) {
  const StCase cases[] = {
      {"overlap", {"..###", ".##.."}, "0 0"},
      {"corner right", {"##...", "..##."}, "0 0"},
      {"corner left", {"...##", ".##.."}, "0 0"},
      {"one column apart", {"##...", "...##"}, "0 1"},
      {"empty row between", {"##", "..", "##"}, "0 1"},
      // Two arms met by a later row: both arms end in the set of the first run.
      {"u shape", {"#...#", "#...#", "#####"}, "0 0 0 0 0"},
      // The right arm starts first; the left one joins its set.
      {"v shape", {"....#", "#..#.", ".##.."}, "0 0 0 0"},
      {"comb", {"#.#.#", "#####", "#.#.#"}, "0 0 0 0 0 0 0"},
      {"apart in one row", {"#.#.#"}, "0 1 2"},
  };
  for (const StCase& c : cases) EXPECT_EQ(c.pSets, Sets(c.aRows)) << c.pName;
}

TEST(ConnectedRunsTest, ClearForgetsEarlierRuns) {
  Twk::ClConnectedRuns runs;
  runs.NextRow();
  runs.Add(0, 3);
  runs.Join();
  runs.Clear();
  EXPECT_EQ(0u, runs.Rows());
  EXPECT_EQ(0u, runs.Runs());
  runs.NextRow();
  runs.Add(2, 2);
  runs.NextRow();
  runs.Add(3, 4);
  runs.Join();
  ASSERT_EQ(2u, runs.Runs());
  EXPECT_EQ(0u, runs.First(1));
  EXPECT_EQ(3, runs.Run(1).x0);
  EXPECT_EQ(1u, runs.RowBegin(1));
  EXPECT_EQ(2u, runs.RowEnd(1));
}

}  // namespace
