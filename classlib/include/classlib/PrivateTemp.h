// The driver's private temporary folder: "KM310-<user>" under the temporary folder, readable
// and writable by its owner only (mode 0700). The driver log and the spill files of large
// buffers live there, never under a predictable name in a folder other users can write to.
#pragma once

#include <string>

#include "platform/types.h"

// Fills folder with the folder's Windows path ending in a backslash, creating the folder when
// missing. False, with the last error set, when the temporary folder is unavailable or the
// folder cannot be made private to this user (it is a link, or another user owns it).
bool GetPrivateTempFolder(std::string& folder);
