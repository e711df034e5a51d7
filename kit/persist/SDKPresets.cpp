// Presets: their folder and file names, saving, loading, deleting, importing, the list of them,
// the default preset and the comparison of two preset files.
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/persist/SDKPresetFiles.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

// Characters a preset name cannot carry into its file name.
constexpr char kEscaped[] = "~`!@#$%^&*\\|\"':;?/.,<>";

// A folder name taken from the scanner: it names one folder and never leaves it.
std::string FolderComponent(const char* pszText) {
  // Replaces separators, colons and control characters one for one, so "A/B:1" becomes "A_B_1". A
  // name made only of dots would mean the current or parent folder, so ".." becomes "__".
  std::string name = pszText;
  bool onlyDots = true;
  for (char& c : name) {
    // The cast keeps characters above 0x7F from counting as negative, and so as control
    // characters, where char is signed.
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
    if (c != '.') onlyDots = false;
  }
  if (onlyDots) {
    for (char& c : name) c = '_';
  }
  return name;
}

// Copies everything or nothing: a text that does not fit leaves the buffer empty, since a
// shortened path would name a different file.
bool CopyInto(char* pszBuffer, size_t iSize, const std::string& text) {
  if (!pszBuffer || iSize == 0) return false;
  if (text.size() >= iSize) {
    pszBuffer[0] = '\0';
    return false;
  }
  std::memcpy(pszBuffer, text.c_str(), text.size() + 1);
  return true;
}

std::string PresetTextOf(SDKTagBaseC* pTag) {
  const char* text = pTag ? pTag->GetAscii() : nullptr;
  return text ? text : "";
}

// Creates every folder along a file's path (failures are left to the file's own creation).
void CreateFoldersOf(const std::string& file) {
  // Passes over the first backslash, the one behind the drive. For C:\A\B\f it creates C:\A and
  // C:\A\B but never the file name itself.
  size_t at = file.find('\\');
  while ((at = file.find('\\', at + 1)) != std::string::npos) SDKCreateFolder(file.substr(0, at).c_str());
}

// Keeps the full-access flag and puts it back on every way out.
class KeepFullAccessC {
 public:
  // Keeps the previous value instead of assuming false, so nested use leaves the outer setting in
  // force.
  explicit KeepFullAccessC(SDKDriverBaseC& driver) : m_Driver(driver), m_bKept(driver.m_bFullAccess) {
    driver.m_bFullAccess = true;
  }
  ~KeepFullAccessC() { m_Driver.m_bFullAccess = m_bKept; }
  // A copy would put the flag back a second time, possibly after someone else had changed it.
  KeepFullAccessC(const KeepFullAccessC&) = delete;
  KeepFullAccessC& operator=(const KeepFullAccessC&) = delete;

 private:
  SDKDriverBaseC& m_Driver;
  bool m_bKept;
};

}  // namespace

// Line breaks would end the value in an ini file, so each is stored as a control character. The
// replacement is one for one, so the length limit applied before it still holds afterwards.
std::string SDKEncodePresetDescription(const char* pszDescription) {
  std::string text = pszDescription ? pszDescription : "";
  if (text.size() > SDK_PRESET_DESCRIPTION_MAX) text.resize(SDK_PRESET_DESCRIPTION_MAX);
  for (char& c : text) {
    if (c == '\r') c = '\x01';
    if (c == '\n') c = '\x02';
  }
  return text;
}

// Reverses SDKEncodePresetDescription; a stored \x01 or \x02 always comes back as a line break
// character.
std::string SDKDecodePresetDescription(const char* pszStored) {
  std::string text = pszStored ? pszStored : "";
  for (char& c : text) {
    if (c == '\x01') c = '\r';
    if (c == '\x02') c = '\n';
  }
  return text;
}

// Builds base, kit folder, "Presets", module name and scanner folder, without a backslash at the
// end. The return value is always 0; a path that does not fit leaves the buffer empty, which is
// what callers test.
int32_t SDKDriverBaseC::GetPresetsFolder(char* pszBuffer, size_t iSize) {
  char base[MAX_PATH + 1] = "";
  std::string path;
  if (SHGetFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, base) == 0 && base[0]) {
    path = base;
  } else {
    GetWindowsDirectory(base, MAX_PATH);
    path = std::string(base) + "\\zonvale";
  }
  if (path.empty() || path.back() != '\\') path += '\\';
  path += SDK_INI_FOLDER_NAME;
  path += "\\Presets\\";
  char module[MAX_PATH + 1] = "";
  SDKGetModuleName(module);  // as the module's file spells it
  path += module;
  path += '\\';
  // Each scanner ID has its own folder. Without an ID all scanners of one model share a folder,
  // such as "Model 12" for m_nModel 12.
  const std::string id = PresetTextOf(PersistTag(StdTagScannerID));
  if (!id.empty()) {
    path += FolderComponent(id.c_str());
  } else {
    char model[32];
    std::snprintf(model, sizeof model, "Model %ld", static_cast<long>(m_nModel));
    path += model;
  }
  CopyInto(pszBuffer, iSize, path);
  return 0;
}

// The replacement loses information: "a/b" and "a:b" both become "a_b" and so share one file.
// Square brackets are kept, which the "[n]" suffix of MakeUniqueProfileName relies on. Unlike a
// path, a name that is too long is cut.
void SDKDriverBaseC::EscapePresetName(const char* pszName, char* pszBuffer, size_t iSize) {
  std::string name = pszName ? pszName : "";
  for (char& c : name) {
    if (c != '\0' && std::strchr(kEscaped, c)) c = '_';
  }
  if (iSize == 0 || !pszBuffer) return;
  if (name.size() >= iSize) name.resize(iSize - 1);
  CopyInto(pszBuffer, iSize, name);
}

// Gives the number of characters that a preset name may take in its file name. A folder of 60
// characters plus the backslash makes a stem of 61 and leaves 194; 0 means that no file name can
// be formed.
size_t SDKDriverBaseC::PresetNameRoom() {
  char folder[MAX_PATH + 1] = "";
  GetPresetsFolder(folder, sizeof folder);
  const size_t stem = std::strlen(folder) + 1;
  // The text before the extension is at most 255 characters; the whole path fits 260.
  return !folder[0] || stem >= 255 ? 0 : 255 - stem;
}

// Always returns 0. An empty buffer tells that the name was empty, the folder left no room or the
// path did not fit, so callers must test the first character.
int32_t SDKDriverBaseC::GetPresetFileName(const char* pszName, char* pszBuffer, size_t iSize) {
  if (pszBuffer && iSize) pszBuffer[0] = '\0';
  if (!pszName || !*pszName) return 0;
  const size_t room = PresetNameRoom();
  if (room == 0) return 0;
  char folder[MAX_PATH + 1] = "";
  GetPresetsFolder(folder, sizeof folder);
  const std::string stem = std::string(folder) + '\\';
  char escaped[MAX_PATH + 1] = "";
  // The size includes the terminator, so room + 1 lets exactly room characters through.
  EscapePresetName(pszName, escaped, room + 1);
  CopyInto(pszBuffer, iSize, stem + escaped + SDK_PRESET_EXTENSION);
  return 0;
}

// Tests the file that the name leads to, not the name itself, so two names that escape to the same
// file both count as existing. A folder of that name does not count.
bool SDKDriverBaseC::ProfileExists(const char* pszName) {
  char file[MAX_PATH + 1];
  GetPresetFileName(pszName, file, sizeof file);
  if (!file[0]) return false;
  const DWORD attributes = GetFileAttributes(file);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Returns the name unchanged while it is free. If "Photo" exists, the result is "Photo[2]"; if
// that exists too and is passed in, its suffix is dropped and the result is "Photo[3]".
void SDKDriverBaseC::MakeUniqueProfileName(const char* pszName, char* pszBuffer, size_t iSize) {
  std::string name = pszName ? pszName : "";
  CopyInto(pszBuffer, iSize, name);
  if (!ProfileExists(name.c_str())) return;
  // An earlier counter suffix "[n]" is dropped; a blank before it stays.
  if (name.size() >= 3 && name.back() == ']') {
    const size_t open = name.rfind('[');
    // At least one digit must stand between the brackets, and nothing else: "A[]" and "A[x]" keep
    // their endings as part of the name.
    if (open != std::string::npos && open + 2 < name.size() &&
        name.find_first_not_of("0123456789", open + 1) == name.size() - 1) {
      name.resize(open);
    }
  }
  // A file name keeps at most PresetNameRoom characters of a name: a longer name is shortened
  // before its suffix, or every candidate would name the same, existing file. When not even the
  // suffix fits, no free variant exists and the buffer is left empty.
  const size_t room = PresetNameRoom();
  for (long n = 2;; ++n) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "[%ld]", n);
    const size_t suffixLength = std::strlen(suffix);
    if (suffixLength > room) break;
    // With room for 194 characters, the suffix "[2]" leaves 191 for the name, so GetPresetFileName
    // does not cut the suffix off again.
    const std::string candidate = name.substr(0, room - suffixLength) + suffix;
    if (!ProfileExists(candidate.c_str())) {
      CopyInto(pszBuffer, iSize, candidate);
      return;
    }
  }
  CopyInto(pszBuffer, iSize, std::string());
}

int32_t SDKDriverBaseC::WritePresetDescription(const char* pszDescription, const char* pszFile) {
  const std::string stored = SDKEncodePresetDescription(pszDescription);
  if (!WritePrivateProfileString(SDK_PRESET_SECTION, SDK_PRESET_DESCRIPTION_KEY, stored.c_str(), pszFile)) {
    return ZON_ERR_WRITE;
  }
  return 0;
}

// Writes the preset named by the new-name tag. The low byte of the flags selects the parts: 1 the
// tag values, 2 the driver name, 4 the description; flags of 0 mean all of them. So 5 writes
// values and description but leaves the driver name alone.
int32_t SDKDriverBaseC::ProfileSave(uintptr_t lParam2) {
  // Full access stays on until the function returns, whichever return or exception ends it.
  KeepFullAccessC access(*this);
  const uint32_t dwFlags = static_cast<uint32_t>(lParam2);
  const uint8_t parts = dwFlags == 0 ? 0xFF : static_cast<uint8_t>(dwFlags & 0xFF);
  SDKTagBaseC* newName = PersistTag(StdTagProfileNewName);
  SDKTagBaseC* description = PersistTag(StdTagProfileNewDescription);
  if (!newName || !description) return ZON_ERR_NOTAG;
  const std::string name = PresetTextOf(newName);
  if (name.empty()) return SDK_ERR_PRESET_NONAME;
  char file[MAX_PATH + 1];
  GetPresetFileName(name.c_str(), file, sizeof file);
  if (!file[0]) return SDK_ERR_PRESET_NOFILE;

  CreateFoldersOf(file);
  // Only tests that the file can be written, creating it if needed. OPEN_ALWAYS keeps existing
  // content, so parts that are not selected survive. The handle is closed at once because the
  // writes below open the file by name.
  HANDLE handle = CreateFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ZON_ERR_WRITE;
  CloseHandle(handle);

  if (parts & 1) {
    try {
      TagSaveFile(reinterpret_cast<uintptr_t>(SDK_PRESET_SECTION), reinterpret_cast<uintptr_t>(file));
    } catch (int32_t code) {
      return code;
    }
  }
  if (parts & 4) {
    if (int32_t result = WritePresetDescription(PresetTextOf(description).c_str(), file)) return result;
  }
  char module[MAX_PATH + 1] = "";
  SDKGetModuleName(module);
  if ((parts & 2) && !WritePrivateProfileString(SDK_PRESET_SECTION, SDK_PRESET_DRIVER_KEY, module, file)) {
    return ZON_ERR_WRITE;
  }
  // Reached only when every selected part was written, so a failed save does not signal an update.
  if (SDKTagBaseC* update = PersistTag(StdTagProfileDialogUpdate)) update->SetLong(0, 1);
  return 0;
}

// Saves under the selected name by copying it to the new-name tag, which is where ProfileSave
// looks. The list is refreshed even when saving failed, and the result is handed on afterwards.
int32_t SDKDriverBaseC::ProfileSaveCurrent(uint32_t dwFlags) {
  SDKTagBaseC* newName = PersistTag(StdTagProfileNewName);
  SDKTagBaseC* select = PersistTag(StdTagProfileNameSelect);
  if (!newName || !select) return 0;
  const std::string selected = PresetTextOf(select);
  newName->SetAscii(selected.c_str());
  const int32_t result = ProfileSave(dwFlags);
  RefreshProfileList();
  // Set again so that the selection is the same whatever the refresh did to it.
  select->SetAscii(selected.c_str());
  return result;
}

// Restores the tags from the selected preset's file. A number thrown as int32_t becomes the return
// value, and the description is then left as it stands.
int32_t SDKDriverBaseC::ProfileLoad() {
  SDKTagBaseC* select = PersistTag(StdTagProfileNameSelect);
  SDKTagBaseC* description = PersistTag(StdTagProfileNewDescription);
  if (!select || !description) return ZON_ERR_NOTAG;
  const std::string name = PresetTextOf(select);
  if (name.empty()) return SDK_ERR_PRESET_NONAME;
  char file[MAX_PATH + 1];
  GetPresetFileName(name.c_str(), file, sizeof file);
  if (!file[0]) return SDK_ERR_PRESET_NOFILE;
  try {
    TagRestoreFile(reinterpret_cast<uintptr_t>(SDK_PRESET_SECTION), reinterpret_cast<uintptr_t>(file));
  } catch (int32_t code) {
    return code;
  }
  char stored[SDK_PRESET_DESCRIPTION_MAX + 1] = "";
  GetPrivateProfileString(SDK_PRESET_SECTION, SDK_PRESET_DESCRIPTION_KEY, "", stored, sizeof stored, file);
  // Comes after the restore, so the description tag ends up with the text stored in the file,
  // whatever the restore wrote there.
  description->SetAscii(SDKDecodePresetDescription(stored).c_str());
  return 0;
}

// Deletes the file of the selected preset and moves the selection to the default name, so that it
// no longer points to the deleted one.
int32_t SDKDriverBaseC::ProfileDeleteSelected() {
  SDKTagBaseC* select = PersistTag(StdTagProfileNameSelect);
  if (!select) return ZON_ERR_NOTAG;
  const std::string name = PresetTextOf(select);
  if (name.empty()) return SDK_ERR_PRESET_NONAME;
  char file[MAX_PATH + 1];
  GetPresetFileName(name.c_str(), file, sizeof file);
  if (file[0]) {
    DeleteFile(file);  // a preset already gone is no error
    const std::string defaultName = LocaliseText(SDK_PRESET_DEFAULT_NAME);
    select->SetAscii(defaultName.c_str());
    if (SDKTagBaseC* update = PersistTag(StdTagProfileDialogUpdate)) update->SetLong(0, 1);
  }
  return 0;
}

// Deletes a preset by name by lending that name to the selection tag. The previous selection has
// to be put back on both ways out, because ProfileDeleteSelected changes it to the default.
int32_t SDKDriverBaseC::ProfileDelete(uintptr_t lParam2) {
  SDKTagBaseC* select = PersistTag(StdTagProfileNameSelect);
  if (!select) return ZON_ERR_NOTAG;
  const char* name = reinterpret_cast<const char*>(lParam2);
  const std::string kept = PresetTextOf(select);
  select->SetAscii(name ? name : "");
  int32_t result = 0;
  try {
    result = ProfileDeleteSelected();
  } catch (...) {
    select->SetAscii(kept.c_str());
    throw;
  }
  select->SetAscii(kept.c_str());
  return result;
}

int32_t SDKDriverBaseC::ProfileImport(uintptr_t lParam2) {
  const char* source = reinterpret_cast<const char*>(lParam2);
  if (!source) return SDK_ERR_PRESET_IMPORT;
  const char* slash = std::strrchr(source, '\\');
  // Both kinds of separator are accepted and the later one counts, so C:\in/x yields "x". A source
  // without any separator is refused.
  if (const char* other = std::strrchr(source, '/'); other && (!slash || other > slash)) slash = other;
  if (!slash) return SDK_ERR_PRESET_IMPORT;
  // The imported file keeps its name, which must stay inside the presets folder.
  const std::string name = slash + 1;
  if (name.empty() || name == "." || name == "..") return SDK_ERR_PRESET_IMPORT;
  char folder[MAX_PATH + 1] = "";
  GetPresetsFolder(folder, sizeof folder);
  if (!folder[0]) return SDK_ERR_PRESET_IMPORT;
  const std::string destination = std::string(folder) + '\\' + name;
  // TRUE makes the copy fail if the destination exists, so an import never overwrites a preset.
  if (!CopyFile(source, destination.c_str(), TRUE)) return SDK_ERR_PRESET_IMPORT;
  if (SDKTagBaseC* update = PersistTag(StdTagProfileDialogUpdate)) update->SetLong(0, 1);
  return 0;
}

// Saves the default values as a preset by setting them in the live tags for a while. With
// bPreserve the current values are kept first and restored afterwards, also after an exception;
// without it the tags stay at their defaults.
int32_t SDKDriverBaseC::WriteDefaultPreset(bool bPreserve) {
  SDKContextGuardC context(this);
  if (bPreserve) TagSaveValue(0);
  try {
    // Runs before the name and description are set, so that the defaults cannot replace them
    // before ProfileSave reads them.
    TagSetDefault(0);
    if (SDKTagBaseC* newName = PersistTag(StdTagProfileNewName)) {
      newName->SetAscii(std::string(LocaliseText(SDK_PRESET_DEFAULT_NAME)).c_str());
    }
    if (SDKTagBaseC* description = PersistTag(StdTagProfileNewDescription)) {
      description->SetAscii(std::string(LocaliseText(SDK_PRESET_DEFAULT_DESCRIPTION)).c_str());
    }
    ProfileSave(0);
  } catch (...) {
    if (bPreserve) TagRestoreValue(0);
    throw;
  }
  if (bPreserve) TagRestoreValue(0);
  return 0;
}

// Fills the caller's array with at most iMaximum names and sets iCount to the number written. The
// default preset always stands first, whether or not its file exists.
int32_t SDKDriverBaseC::BuildProfileList(SDKAsciiChoiceItemC* pItems, int32_t& iCount, int32_t iMaximum) {
  SDKContextGuardC context(this);
  SDKPrint(SDK_TRACE_OPAL_MSG, "Building Profile List\n");
  iCount = 0;
  if (!pItems || iMaximum <= 0) return 0;
  const std::string defaultName = LocaliseText(SDK_PRESET_DEFAULT_NAME);
  pItems[iCount++] = SDKAsciiChoiceItemC(defaultName.c_str());
  if (iCount >= iMaximum) return 0;  // the array holds "[Default]" alone

  char folder[MAX_PATH + 1] = "";
  GetPresetsFolder(folder, sizeof folder);
  if (!folder[0]) return 0;
  const std::string pattern = std::string(folder) + "\\*" + SDK_PRESET_EXTENSION;
  WIN32_FIND_DATA found;
  HANDLE search = FindFirstFile(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    std::string name = found.cFileName;
    // In a do loop, continue goes to the condition at the end, so a skipped file still moves the
    // search on.
    if (name == "." || name == "..") continue;
    // Cuts at the last dot only, so an imported "a.b" keeps its inner dot when the extension goes.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    // The default name is already the first item; its file would list it twice.
    if (strcasecmp(name.c_str(), defaultName.c_str()) == 0) continue;
    pItems[iCount++] = SDKAsciiChoiceItemC(name.c_str());
    SDKPrint(SDK_TRACE_OPAL_MSG, "Adding profile - %s\n", name.c_str());
  } while (iCount < iMaximum && FindNextFile(search, &found));
  FindClose(search);
  return 0;
}

// Returns 1 at the first difference and 0 otherwise. Only the keys of the first file are looked up
// in the second, so the order of the arguments matters and a key found only in the second does not
// count.
int32_t SDKDriverBaseC::CompareProfileINIFiles(const char* pszFirst, const char* pszSecond) {
  SDKContextGuardC context(this);
  const std::string defaultName = LocaliseText(SDK_PRESET_DEFAULT_NAME);
  if (pszSecond && strcasecmp(pszSecond, defaultName.c_str()) == 0) {
    HANDLE probe = CreateFile(pszSecond, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      WriteDefaultPreset(true);
    } else {
      CloseHandle(probe);
    }
  }
  SDKPrint(SDK_TRACE_OPAL_MSG, "CompareProfileINIFiles Enter\n");
  SDKProfileSectionReaderC first;
  SDKProfileSectionReaderC second;
  first.Load(SDK_PRESET_SECTION, pszFirst);
  second.Load(SDK_PRESET_SECTION, pszSecond);

  // These keys are skipped whatever their values, so presets that differ only in description or
  // driver name, for instance, compare as equal.
  static constexpr const char* kNotCompared[] = {
      "ProfileNameSelect",       "ProfileUseAdvancedConfig", "ProfileNewDescription", "ProfileSetupDescription",
      SDK_PRESET_DESCRIPTION_KEY, SDK_PRESET_SECTION,         "Preset Protection",      SDK_PRESET_DRIVER_KEY,
  };
  const char* key = nullptr;
  const char* value = nullptr;
  first.Rewind();
  while (first.Next(key, value)) {
    bool skipped = false;
    for (const char* name : kNotCompared) skipped = skipped || strcasecmp(key, name) == 0;
    if (skipped) continue;
    const char* other = second.Find(key);
    // A key missing from the second file is a difference. Values are compared without regard to
    // case, so "Yes" equals "YES".
    if (!other || strcasecmp(other, value) != 0) {
      SDKPrint(SDK_TRACE_OPAL_MSG, "CompareProfileINIFiles Profiles Different\n");
      return 1;
    }
  }
  SDKPrint(SDK_TRACE_OPAL_MSG, "CompareProfileINIFiles Profiles Same or No Check\n");
  return 0;
}
