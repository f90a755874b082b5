#pragma once
// 8-connected sets of runs of set pixels, given row by row. Runs are counted
// in 32 bits: an image of fewer than 2^32 bytes holds fewer than 2^31 runs.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Twk {

struct StRun {
  int32_t x0;  // first column
  int32_t x1;  // last column
};

class ClConnectedRuns {
 public:
  // Forgets every run; rows then follow top to bottom.
  void Clear();
  // Starts the next row; its runs follow left to right, at least one column apart.
  void NextRow() { m_aRowStarts.push_back(m_aRuns.size()); }
  void Add(int32_t x0, int32_t x1) { m_aRuns.push_back(StRun{x0, x1}); }
  // Joins the runs of neighbouring rows that overlap or meet at a corner;
  // once, after the last row. Throws std::bad_alloc.
  void Join();

  size_t Rows() const { return m_aRowStarts.size(); }
  size_t Runs() const { return m_aRuns.size(); }
  // Runs of one row: RowBegin(row) up to RowEnd(row).
  size_t RowBegin(size_t row) const { return m_aRowStarts[row]; }
  size_t RowEnd(size_t row) const { return row + 1 < m_aRowStarts.size() ? m_aRowStarts[row + 1] : m_aRuns.size(); }
  const StRun& Run(size_t i) const { return m_aRuns[i]; }

  // The first run, in row order, of the set that holds run i (after Join): a
  // set's first run is its own.
  uint32_t First(size_t i) const { return m_aParent[i]; }

 private:
  uint32_t Root(uint32_t i);
  void Unite(uint32_t a, uint32_t b);

  std::vector<StRun> m_aRuns;
  std::vector<size_t> m_aRowStarts;
  std::vector<uint32_t> m_aParent;  // union-find forest, each tree rooted at its first run, each parent before its runs
};

}  // namespace Twk
