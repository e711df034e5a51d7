// Lookups in the member table.
#include "driver/tagcatalog/TagMemberTable.h"

#include <cctype>

namespace {

// Finds a row of kTagMembers by scanning from the start, by name without regard to case or by id;
// the first match is returned as a pointer into the table, null if there is none.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

const TagMemberInfo* FindTagMemberInfo(std::string_view name) {
  for (const TagMemberInfo& info : kTagMembers) {
    if (SameNameIgnoringCase(info.pszName, name)) return &info;
  }
  return nullptr;
}

const TagMemberInfo* FindTagMemberInfoById(uint16_t wTagID) {
  // Id 0 finds nothing, even where a row holds 0.
  if (wTagID == 0) return nullptr;
  for (const TagMemberInfo& info : kTagMembers) {
    if (info.wTagID == wTagID) return &info;
  }
  return nullptr;
}
