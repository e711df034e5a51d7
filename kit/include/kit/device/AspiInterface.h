// The ASPI layer ("wnaspi32.dll") as the ASPI transport calls it: entry points found by name
// at run time and the request blocks they take (declared with the service that answers them).
#pragma once

#include "platform/interfaces/aspi.h"
