// The member table: one constant record per tag member of the driver object, in member order,
// built from TagMembers.def. TagMember names a member by its place in that order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class TagValueType : uint8_t { Long, Rational, Ascii };

// How a member class sets a value: straight through the kit's checking sets, or spread over the
// common values and every scan window by the driver's apply-to-windows helpers.
enum class TagFamily : uint8_t { Direct, Spread };

// What a record's fixed answers leave to the setting's own class.
enum class TagMemberFlags : uint8_t {
  None,
  CondId,      // the id holds only while a capability of the driver is present, 0 otherwise
  CondPublic,  // the public answer is this model's; a capability of the private data decides it
};

struct TagMemberInfo {
  const char* pszName;
  uint16_t wTagID;
  TagValueType type;
  bool bPublic;
  bool bSticky;
  TagFamily family;
  uint32_t dwTwainInfo;
  TagMemberFlags flags;
};

enum class TagMember : uint16_t {
#define PELMO_TAG(Name, Id, Type, Public, Sticky, Family, Twain, Flags) Name,
#include "driver/tagcatalog/TagMembers.def"
#undef PELMO_TAG
};

namespace tagcatalog_detail {
inline constexpr bool Yes = true;
inline constexpr bool No = false;
}  // namespace tagcatalog_detail

inline constexpr TagMemberInfo kTagMembers[] = {
#define PELMO_TAG(Name, Id, Type, Public, Sticky, Family, Twain, Flags)                             \
  {#Name, Id, TagValueType::Type, tagcatalog_detail::Public, tagcatalog_detail::Sticky, TagFamily::Family, \
   static_cast<uint32_t>(Twain), TagMemberFlags::Flags},
#include "driver/tagcatalog/TagMembers.def"
#undef PELMO_TAG
};

inline constexpr size_t kTagMemberCount = sizeof(kTagMembers) / sizeof(kTagMembers[0]);
static_assert(kTagMemberCount == 294, "the driver object holds 294 tag members");

// The members of the first catalogue come first in the table.
inline constexpr size_t kTagMemberCountFirstCatalogue = 101;

constexpr size_t TagMemberIndex(TagMember member) { return static_cast<size_t>(member); }
constexpr const TagMemberInfo& TagMemberInfoOf(TagMember member) { return kTagMembers[TagMemberIndex(member)]; }
// The id of a member's tag, as the host names it.
constexpr uint16_t TagIdOf(TagMember member) { return TagMemberInfoOf(member).wTagID; }

// The member of that name, compared without regard to case; null when there is none.
const TagMemberInfo* FindTagMemberInfo(std::string_view name);
// The first member in member order whose id is wTagID; null for 0 and for an unknown id. Members
// whose id depends on a capability are found by the id they have when it holds.
const TagMemberInfo* FindTagMemberInfoById(uint16_t wTagID);
// The member a record stands for.
inline TagMember TagMemberOf(const TagMemberInfo& info) { return static_cast<TagMember>(&info - kTagMembers); }
