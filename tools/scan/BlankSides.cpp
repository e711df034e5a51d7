#include "scan/BlankSides.h"

#include <algorithm>
#include <cstdio>

namespace km::tools {

std::vector<SideRead> DroppedSides(const std::vector<SideRead>& read, const std::vector<bool>& pagesBack,
                                   bool wholeBatch) {
  const size_t n = read.size(), m = pagesBack.size();
  if (m > n) return {};
  // best[i][j]: the most marks of the first i sides read that the first j pages can have come
  // from, in order; -1 where they cannot.
  constexpr double kNone = -1;
  std::vector<std::vector<double>> best(n + 1, std::vector<double>(m + 1, kNone));
  for (size_t i = 0; i <= n; ++i) best[i][0] = 0;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m && j <= i; ++j) {
      best[i][j] = best[i - 1][j];
      if (read[i - 1].back == pagesBack[j - 1] && best[i - 1][j - 1] != kNone)
        best[i][j] = std::max(best[i][j], best[i - 1][j - 1] + read[i - 1].marks);
    }
  }
  if (best[n][m] == kNone) return {};
  // Back from the end: a side a page came from, where taking it keeps the most marks.
  std::vector<bool> taken(n, false);
  size_t lastTaken = 0;
  for (size_t i = n, j = m; j > 0; --i) {
    const bool fits = read[i - 1].back == pagesBack[j - 1] && best[i - 1][j - 1] != kNone &&
                      best[i - 1][j - 1] + read[i - 1].marks >= best[i][j];
    if (fits) {
      taken[i - 1] = true;
      if (lastTaken == 0) lastTaken = i;
      --j;
    }
  }
  std::vector<SideRead> dropped;
  const size_t end = wholeBatch ? n : lastTaken;
  for (size_t i = 0; i < end; ++i)
    if (!taken[i]) dropped.push_back(read[i]);
  return dropped;
}

std::string DescribeDroppedSide(const SideRead& side) {
  char text[96];
  std::snprintf(text, sizeof text, "sheet %u's %s, %.3f %% marked", static_cast<unsigned>(side.sheet),
                side.back ? "back" : "front", 100.0 * side.marks);
  return text;
}

std::string PagesWritten(int pages, size_t dropped) {
  std::string text = std::to_string(pages) + (pages == 1 ? " page written" : " pages written");
  if (dropped > 0) text += ", " + std::to_string(dropped) + (dropped == 1 ? " blank side dropped" : " blank sides dropped");
  return text;
}

}  // namespace km::tools
