// AddonInfo: the add-on imprint parameters of a page (the pointer record AddonParamRecord). The
// private record holds one; the record that travels with a page is a copy of it. It owns
// nothing: its bitmap belongs to whoever set it.
#pragma once

#include "driver/object/PointerRecords.h"

using AddonInfo = AddonParamRecord;

namespace km::driver {

// Every field 0, the resolutions 0/1 and the kind 2 (add-on information).
void InitializeAddonInfo(AddonInfo& info);
// Every field 0, the kind and both terms of each rational included.
void ZeroAddonInfo(AddonInfo& info);
// Every field as it is, the text as its 100 characters.
void CopyAddonInfo(AddonInfo& to, const AddonInfo& from);

}  // namespace km::driver
