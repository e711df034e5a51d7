// PelmoPlaceholderC<M>: the stand-in class of a member whose setting class is a placeholder
// (TagPlaceholders.def). It has the member's true name, id, value type, public and sticky answers
// and TWAIN number, and otherwise the kit's behaviour of its value type.
#pragma once

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/TagMemberTable.h"

template <TagMember M>
class PelmoPlaceholderC : public PelmoTagC<typename TypedTagBase<TagMemberInfoOf(M).type>::type, M> {
 public:
  static constexpr bool kPlaceholder = true;
};

// True for the member class of a placeholder.
template <class Member>
concept PelmoPlaceholderMember = requires { requires Member::kPlaceholder; };
