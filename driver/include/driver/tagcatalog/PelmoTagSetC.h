// PelmoTagSetC: the tag members of the driver object, one per row of the member table and in
// its order. The driver object holds it as its first member: after its bases, so that the kit's
// tag table and the PelmoTagDriverC part exist when the members register, and before anything
// else. (Holding rather than deriving keeps the members' names, such as ExtendedDialog, apart
// from the driver's operations.)
//
// Constructing the set constructs the members in member order, and each registers itself at the
// end of the driver's tag table, so the table lists them in member order. A member whose
// constructor throws leaves the set unbuilt: the members built so far are destroyed, last first.
// Destroying the set destroys the members last first; the tag table is not touched.
#pragma once

#include <cstddef>

#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/TagClasses.h"
#include "driver/tagcatalog/TagMemberTable.h"

class SDKTagBaseC;

class PelmoTagSetC {
 public:
  explicit PelmoTagSetC(PelmoTagDriverC& driver);
  PelmoTagSetC(const PelmoTagSetC&) = delete;
  PelmoTagSetC& operator=(const PelmoTagSetC&) = delete;
  ~PelmoTagSetC();

  // The member of a row of the member table.
  SDKTagBaseC& Member(TagMember member);

  // Whether a member is still a placeholder, and how many are.
  static bool IsPlaceholder(TagMember member);
  static size_t PlaceholderCount();

  // The change hook of the UserPreference setting: it forgets the preset it had selected.
  // Nothing while that setting is a placeholder.
  void ClearSelection();

 private:
  PelmoTagDriverC* const m_pOwner;

 public:
#define PELMO_TAG(Name, Id, Type, Public, Sticky, Family, Twain, Flags) Name##DrvC Name{*m_pOwner};
#include "driver/tagcatalog/TagMembers.def"
#undef PELMO_TAG
};
