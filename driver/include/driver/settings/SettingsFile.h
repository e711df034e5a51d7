// The host's settings file: every public setting saved through the host's write callback and read
// back through its read callback (ZON_TAG_SAVE_FILEEX, ZON_TAG_RESTORE_FILEEX), with the model's
// own steps around the kit's walk (PelmoDriverC::TagSaveFileEx and TagRestoreFileEx).
//
// Keys are the kit's: the setting's name, then "(n)" for each selector value (the window first),
// or the key followed by ".Length" for the number of values.
#pragma once

#include <cstdint>
#include <string>

namespace km::driver {

// The default settings file of a TWAIN front end, when the module's option "TwainSettingFile" is
// on: the host program's file name with the extension ".ini" (appended when it has none) in
// "Tarvex Imaging\Twain" under the local application-data folder, whose folders are made when
// missing. Empty when the option is off, the program has no path, the folder service fails or
// the path would not fit MAX_PATH.
std::string DefaultSettingsFilePath();

// A key as the restore reads it.
struct SettingsFileKey {
  std::string name;     // before the first "(", else before the first ".", else the whole key
  int32_t lWindow = 0;  // the number after the first "(" (its leading digits), 0 without one
  bool bLength = false; // the text from the first "." on is ".Length" (case ignored)
};
SettingsFileKey ParseSettingsFileKey(const char* pszKey);

}  // namespace km::driver
