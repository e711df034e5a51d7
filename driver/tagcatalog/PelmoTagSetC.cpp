// The tag members: construction in member order, access by row, the placeholder list.
#include "driver/tagcatalog/PelmoTagSetC.h"

#include <array>

#include "kit/base/ZonCodes.h"

// Every member has the class of its own row.
#define PELMO_TAG(Name, Id, Type, Public, Sticky, Family, Twain, Flags) \
  static_assert(Name##DrvC::kMember == TagMember::Name, "the class of " #Name " belongs to another member");
#include "driver/tagcatalog/TagMembers.def"
#undef PELMO_TAG

namespace {

// One flag for each row of TagMembers.def, in row order. IsPlaceholder indexes it with
// TagMemberIndex, so both have to follow that order.
constexpr std::array<bool, kTagMemberCount> kPlaceholders = {
#define PELMO_TAG(Name, Id, Type, Public, Sticky, Family, Twain, Flags) PelmoPlaceholderMember<Name##DrvC>,
#include "driver/tagcatalog/TagMembers.def"
#undef PELMO_TAG
};

template <class Member>
void ClearSelectionOf(Member& member) {
  // The discarded branch is not instantiated, so a placeholder class needs no ClearSelection of
  // its own.
  if constexpr (!PelmoPlaceholderMember<Member>) member.ClearSelection();
}

}  // namespace

PelmoTagSetC::PelmoTagSetC(PelmoTagDriverC& driver) : m_pOwner(&driver) {}

PelmoTagSetC::~PelmoTagSetC() = default;

// The switch gets one case from each table row; a value outside the table falls past it to the
// throw.
SDKTagBaseC& PelmoTagSetC::Member(TagMember member) {
  switch (member) {
#define PELMO_TAG(Name, Id, Type, Public, Sticky, Family, Twain, Flags) \
  case TagMember::Name:                                                 \
    return Name;
#include "driver/tagcatalog/TagMembers.def"
#undef PELMO_TAG
  }
  throw ZON_ERR_PARAM;
}

bool PelmoTagSetC::IsPlaceholder(TagMember member) {
  const size_t i = TagMemberIndex(member);
  // The range test comes first and keeps an unknown member from indexing past the flags; it
  // answers false.
  return i < kTagMemberCount && kPlaceholders[i];
}

size_t PelmoTagSetC::PlaceholderCount() {
  size_t n = 0;
  for (bool b : kPlaceholders) n += b ? 1 : 0;
  return n;
}

void PelmoTagSetC::ClearSelection() { ClearSelectionOf(UserPreference); }
