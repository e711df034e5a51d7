// Kept only for code that still includes it: every code lives in ZonCodes.h.
#pragma once

#include "kit/base/ZonCodes.h"
