// One-value choice sets.
#include "kit/tags/SDKChoiceOneC.h"

#include <cstring>

// Counts the default text's characters plus its terminator.
int32_t SDKChoiceOneAsciiC::GetDefaultCount() const { return static_cast<int32_t>(std::strlen(Text()) + 1); }
