// Choice builders for the settings' GetChoice: each call makes a new choice set for the caller's
// holder. Fixed lists stay in constant tables of the setting (constexpr SDKLongC arrays), which
// the set refers to; lists worked out from the driver's state are copied into the set, which owns
// them. Nothing is shared and written between calls or driver objects.
//
// A manager, when given, is the tag's record of the host's choice modifications; the set applies
// it as it is built. Null applies none.
#pragma once

#include <cstdint>
#include <span>

#include "kit/tags/CNodeListManager.h"
#include "kit/tags/SDKChoiceBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKLongC.h"

// A list over a constant table; the table must outlive the set (a constexpr array does). The
// default is lDefault, or the first value when lDefault is left out.
void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, CBaseChoiceManager* pManager);
void SetConstantList(SDKChoiceHolderC& holder, std::span<const SDKLongC> values, int32_t lDefault,
                     CBaseChoiceManager* pManager);

// A list of values worked out for this request, copied into the set. An empty list is refused
// with ZON_ERR_PARAM, as the kit refuses a list without items.
void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, CBaseChoiceManager* pManager);
void SetBuiltList(SDKChoiceHolderC& holder, std::span<const int32_t> values, int32_t lDefault,
                  CBaseChoiceManager* pManager);

// A range of whole numbers from lMinimum to lMaximum in steps of lStep with one default
// (iDefaultCount values of it).
void SetLongRange(SDKChoiceHolderC& holder, int32_t lMinimum, int32_t lMaximum, int32_t lStep, int32_t lDefault,
                  int32_t iDefaultCount, CBaseChoiceManager* pManager);

// Exactly one value, which is also the default.
void SetOneLong(SDKChoiceHolderC& holder, int32_t lValue);
