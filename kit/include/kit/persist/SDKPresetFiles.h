// Presets: one profile file per preset (extension ".QPF", section "Preset") in a presets folder
// shared by every user of the machine. The driver's preset operations are in SDKDriverBaseC.
#pragma once

#include <string>
#include <vector>

inline constexpr char SDK_PRESET_SECTION[] = "Preset";
inline constexpr char SDK_PRESET_EXTENSION[] = ".QPF";
inline constexpr char SDK_PRESET_DESCRIPTION_KEY[] = "Preset Description";
inline constexpr char SDK_PRESET_DRIVER_KEY[] = "Preset Driver";
inline constexpr char SDK_PRESET_DEFAULT_NAME[] = "[Default]";
inline constexpr char SDK_PRESET_DEFAULT_DESCRIPTION[] = "Default settings.";
// Backup folders: the temporary folder, this prefix and four digits.
inline constexpr char SDK_PRESET_BACKUP_PREFIX[] = "ZONPRETMP";
// The longest description stored (without its terminator).
inline constexpr size_t SDK_PRESET_DESCRIPTION_MAX = 1023;

// Preset errors besides the common ones.
inline constexpr int32_t SDK_ERR_PRESET_NONAME = -4680;
inline constexpr int32_t SDK_ERR_PRESET_NOFILE = -4681;
inline constexpr int32_t SDK_ERR_PRESET_IMPORT = -4683;

// A description as one profile line: carriage returns become 0x01, line feeds 0x02; and back.
std::string SDKEncodePresetDescription(const char* pszDescription);
std::string SDKDecodePresetDescription(const char* pszStored);

// Deletes every file of a folder whose name does not begin with "."; subfolders stay. Does
// nothing for an empty path, one that begins or ends with a backslash, or one shorter than 11
// characters.
void SDKDeleteFolderFiles(const char* pszFolder);
// The names of the files of a folder that do not begin with "." (sorted, case ignored).
std::vector<std::string> SDKListFolderFiles(const std::string& folder);
