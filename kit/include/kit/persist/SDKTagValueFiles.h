// The host's callbacks of the tag value files (ZON_TAG_SAVE_FILEEX, ZON_TAG_RESTORE_FILEEX).
//
// They take the arguments of the profile functions with the file name replaced by the host's
// data, so those functions themselves can serve (with the data a file name). The host registers
// its callback with the runtime as HostObjectKind::Other and passes the handle. The section is
// the driver's own section (GetSectionName).
#pragma once

#include <cstdint>

// Answers a negative error code to stop the save; anything else goes on.
using SDKHostProfileWrite = int32_t (*)(const char* pszSection, const char* pszKey, const char* pszValue,
                                        const char* pszData);
// Answers the number of characters placed in the buffer (at most iSize - 1, terminated); a
// negative error code stops the restore. The default text is always empty.
using SDKHostProfileRead = int32_t (*)(const char* pszSection, const char* pszKey, const char* pszDefault,
                                       char* pszBuffer, int32_t iSize, const char* pszData);
