#include "external/velmoratarnwick/ConnectedRuns.h"

namespace Twk {

void ClConnectedRuns::Clear() {
  m_aRuns.clear();
  m_aRowStarts.clear();
  m_aParent.clear();
}

void ClConnectedRuns::Join() {
  m_aParent.resize(m_aRuns.size());
  for (uint32_t i = 0; i < m_aParent.size(); ++i) m_aParent[i] = i;
  for (size_t row = 1; row < Rows(); ++row) {
    size_t i = RowBegin(row - 1), j = RowBegin(row);
    const size_t iEnd = RowEnd(row - 1), jEnd = RowEnd(row);
    while (i < iEnd && j < jEnd) {
      const StRun& a = m_aRuns[i];
      const StRun& b = m_aRuns[j];
      if (a.x0 <= b.x1 + 1 && b.x0 <= a.x1 + 1) Unite(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
      // The run that ends first can touch no later run of the other row.
      if (a.x1 < b.x1) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  // Every run's parent comes before it, so one pass in order points each
  // run straight at its first run.
  for (uint32_t i = 0; i < m_aParent.size(); ++i) m_aParent[i] = m_aParent[m_aParent[i]];
}

uint32_t ClConnectedRuns::Root(uint32_t i) {
  while (m_aParent[i] != i) {
    m_aParent[i] = m_aParent[m_aParent[i]];
    i = m_aParent[i];
  }
  return i;
}

void ClConnectedRuns::Unite(uint32_t a, uint32_t b) {
  a = Root(a);
  b = Root(b);
  if (a < b) {
    m_aParent[b] = a;
  } else if (b < a) {
    m_aParent[a] = b;
  }
}

}  // namespace Twk
