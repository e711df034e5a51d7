// The page filter parameters: the detection entries of one pass of the page-scan loop, each the
// image a detection wants of the page. The loop makes the list empty for each pass and hands it
// to the steps by address; a step that keeps it sets the caller's pointer to null, and whoever
// holds the pointer last deletes it.
#pragma once

#include <cstdint>
#include <vector>

struct PageFilterParams {
  struct Entry {
    uint16_t wTag = 0;  // the setting the entry belongs to
    bool bDone = false;
  };
  std::vector<Entry> entries;

  int32_t Count() const { return static_cast<int32_t>(entries.size()); }
};
