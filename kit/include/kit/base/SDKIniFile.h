// The kit's settings file "setscan.ini".
//
// Reads look through three files in a fixed order and take the first that holds the key:
//   1. the user file:   <user application data>\OPAL Drivers\setscan.ini
//   2. the common file: <common application data>\OPAL Drivers\setscan.ini
//   3. "setscan.ini", which the profile functions resolve to the Windows folder.
// A file is taken not to hold a key when the read answers the sentinel default. Only the user
// file is written. None of these functions throws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/bounded_numbers.h"
#include "platform/types.h"

inline constexpr char SDK_INI_FILE_NAME[] = "setscan.ini";
inline constexpr char SDK_INI_FOLDER_NAME[] = "OPAL Drivers";
// Sentinel defaults: a string value equal to this text (case ignored), or an integer that reads
// as both 203 and 175, means "not in this file".
inline constexpr char SDK_INI_STRING_SENTINEL[] = "ERR5435454142677";
inline constexpr int32_t SDK_INI_INT_SENTINEL_A = 203;
inline constexpr int32_t SDK_INI_INT_SENTINEL_B = 175;

// Full paths of the user and common files; built once per process (creating the folder on the
// way) and then returned as they are.
const char* SDKIniUserPath();
const char* SDKIniCommonPath();

// Characters copied into pszBuffer (at most iSize bytes, terminated), from the first file that
// holds the key, else pszDefault.
DWORD SDKIniGetString(const char* pszSection, const char* pszKey, const char* pszDefault,
                      char* pszBuffer, DWORD iSize);
// The integer of the first file that holds the key, else iDefault. pRead, when given, receives
// the number of the file that holds the key read whole (a number past 32 bits keeps its value),
// or none when no file holds it and the answer is iDefault.
int32_t SDKIniGetInt(const char* pszSection, const char* pszKey, int32_t iDefault,
                     std::optional<km::platform::ProfileNumber>* pRead = nullptr);
// Writes into the user file.
BOOL SDKIniWriteString(const char* pszSection, const char* pszKey, const char* pszValue);

// Non-zero when the folder was created; zero when it existed or could not be made.
BOOL SDKCreateFolder(const char* pszPath);
// True from Windows major version 6 on; asked once per process.
bool SDKIsVistaOrLater();

// The path the user or common file would have, with the special folder asked through `query`
// (an SHGetFolderPath-like call: csidl, buffer of MAX_PATH; 0 on success). When the folder
// cannot be obtained, the file lies under "<Windows folder>\zonvale". Creates the folder.
using SDKFolderQuery = std::function<HRESULT(int csidl, char* pszPath)>;
std::string SDKBuildIniPath(int csidl, const SDKFolderQuery& query);
