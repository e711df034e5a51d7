// PNG snapshots of windows for a person to look at: saved under KM310_SNAPSHOT_DIR, else the
// "snapshots" folder beside the test program.
#pragma once

#include <string>

#include "platform/types.h"

namespace km::test {

// Saves the window (its whole tree) as "<name>.png" and answers the file's path; a failure to
// save is a test failure.
std::string SaveSnapshot(HWND hwnd, const std::string& name);

}  // namespace km::test
