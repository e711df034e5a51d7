// The default change hook of the driver object.
#include "driver/tagcatalog/PelmoTagDriverC.h"

#include "driver/tagcatalog/PelmoTagSetC.h"

void PelmoTagDriverC::SettingChanged() { Tags().ClearSelection(); }
