// The backend's debug output, as SANE backends give it: on the standard error, the lines up to the
// level SANE_DEBUG_KM310 names (0, none, when it is not set). 1 names failures, 2 what the
// backend does, 3 and up every request.
#pragma once

#include <string>

namespace km::sane {

// Reads SANE_DEBUG_KM310 (at sane_init).
void ReadDebugLevel();
bool Debugging(int level);
void Debug(int level, const std::string& line);

}  // namespace km::sane
