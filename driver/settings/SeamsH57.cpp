// Plain bodies of what the drop-out and colour-effect settings need of others' work in progress.
#include "driver/tagcatalog/PelmoTagDriverC.h"

bool PelmoTagDriverC::IsSetMoreDialogActive() { return false; }
