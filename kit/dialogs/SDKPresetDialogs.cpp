// The preset dialogs: a new preset named in the "PROFILE_NEW" dialog (saved by its exit handler
// after the overwrite question), a preset deleted after a question, presets imported through the
// open-file dialog; the push functions and handlers the module exports for them; and the dialog
// state the kit's tag classes ask about.
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogExports.h"
#include "kit/persist/SDKPresetFiles.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/msgbox.h"
#include "platform/ui/commdlg.h"

namespace {

constexpr char kCaption[] = "OPAL Driver Presets";
constexpr char kNewTemplate[] = "PROFILE_NEW";
// One buffer takes the whole answer of a multiple choice: the folder, each chosen name and all
// their terminators.
constexpr size_t kImportBufferSize = 8192;

// A missing tag and a tag without text both come back as "", so callers compare and copy without
// null checks.
std::string TextOf(SDKTagBaseC* pTag) {
  const char* text = pTag ? pTag->GetAscii() : nullptr;
  return text ? text : "";
}

// Compares with the default name in the user's language and ignores case, so another spelling in
// capitals cannot slip past the overwrite check.
bool IsDefaultName(SDKDriverBaseC& driver, const std::string& name) {
  return strcasecmp(name.c_str(), driver.LocaliseText(SDK_PRESET_DEFAULT_NAME)) == 0;
}

int AskPresets(HWND hwnd, const char* pszText, UINT uType) {
  return MessageBox(hwnd, SDKLocalise(pszText).c_str(), SDKLocalise(kCaption).c_str(), uType);
}

// The files an open-file dialog chose: one full path, or a folder followed by names.
std::vector<std::string> ChosenFiles(const char* buffer) {
  std::vector<std::string> files;
  const std::string first = buffer;
  // Looks one character past the first terminator, so the buffer must end in two nulls.
  // "C:\P\a.QPF" followed by an empty string is one full path; "C:\P", "a.QPF", "b.QPF" and an
  // empty string give C:\P\a.QPF and C:\P\b.QPF.
  const char* next = buffer + first.size() + 1;
  if (!*next) {
    files.push_back(first);
    return files;
  }
  for (; *next; next += std::strlen(next) + 1) files.push_back(first + '\\' + next);
  return files;
}

}  // namespace

// The name travels through the new-name tag: filled here from the selection, edited in the dialog,
// read by ConfirmProfileOverwrite. A cancel also returns 0; only missing tags or a failing dialog
// throw.
int32_t SDKDriverBaseC::ProfileNewDialog(HWND hwndParent) {
  SDKContextGuardC context(this);
  SDKTagBaseC* newName = PersistTag(StdTagProfileNewName);
  SDKTagBaseC* description = PersistTag(StdTagProfileNewDescription);
  SDKTagBaseC* select = PersistTag(StdTagProfileNameSelect);
  if (!newName || !description || !select) throw ZON_ERR_NOTAG;
  // The default preset is never offered as the new name.
  const std::string selected = TextOf(select);
  newName->SetAscii(IsDefaultName(*this, selected) ? "" : selected.c_str());

  // The flags belong to the dialog this one is opened from, and the IsDialogFlag tests read them,
  // so they are put back afterwards.
  const uint32_t kept = m_dwDialogFlags;
  const int32_t result = SDKRunDialog(hwndParent, kNewTemplate, SDK_DLG_CANCEL_RESULT);
  // SDK_DLG_CANCEL_RESULT makes a cancel differ from 0, so the selection moves to the new name
  // only after an accepted dialog.
  if (result == 0) select->SetAscii(TextOf(newName).c_str());
  m_dwDialogFlags = kept;
  return 0;
}

int32_t SDKDriverBaseC::ProfileNewHook(HWND) { return 0; }

// Returns 0 only once ProfileSave has succeeded. The default name, a declined question and a
// failed save all give ZON_ERR_CANCEL.
int32_t SDKDriverBaseC::ConfirmProfileOverwrite(HWND hwnd) {
  SDKContextGuardC context(this);
  SDKTagBaseC* newName = PersistTag(StdTagProfileNewName);
  if (!newName) throw ZON_ERR_NOTAG;
  const std::string name = TextOf(newName);
  if (IsDefaultName(*this, name)) {
    AskPresets(hwnd, "The [Default] preset cannot be overwritten.", MB_OK | MB_ICONINFORMATION);
    return ZON_ERR_CANCEL;
  }
  // A name not yet in use skips the question and goes straight to the save.
  if (ProfileExists(name.c_str()) &&
      AskPresets(hwnd, "Do you want to overwrite this preset with the current settings?",
                 MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return ZON_ERR_CANCEL;
  }
  const int32_t result = ProfileSave(static_cast<uint32_t>(-1));
  if (result == 0) return 0;
  // The caller learns only ZON_ERR_CANCEL, so the real error code has to be shown here.
  SDKShowErrorBox(this, result);
  return ZON_ERR_CANCEL;
}

int32_t SDKDriverBaseC::ConfirmProfileDelete(HWND hwnd) {
  SDKContextGuardC context(this);
  if (AskPresets(hwnd, "Do you want to delete this preset?", MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  const int32_t result = ProfileDeleteSelected();
  // The focus moves on before the result is looked at, so it happens for a failed delete too.
  if (HWND next = hwnd ? GetWindow(hwnd, GW_HWNDNEXT) : nullptr) SetFocus(next);
  if (result != 0) throw result;
  return 0;
}

int32_t SDKDriverBaseC::ProfileImportDialog(HWND hwnd) {
  SDKContextGuardC context(this);
  // Pairs of description and pattern, each ended by a null; the literal's own terminator supplies
  // the second null that closes the list.
  static constexpr char kFilter[] = "OPAL Driver Presets (*.QPF)\0*.QPF\0";
  std::vector<char> buffer(kImportBufferSize, '\0');
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd;
  ofn.lpstrFilter = kFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileName(&ofn)) return 0;

  bool failed = false;
  // A file that fails is only remembered, so the files after it are still imported; one error then
  // stands for all failures.
  for (const std::string& file : ChosenFiles(buffer.data())) {
    if (ProfileImport(reinterpret_cast<uintptr_t>(file.c_str())) != 0) failed = true;
  }
  if (failed) throw SDK_ERR_PRESET_IMPORT;
  return 0;
}

// m_dwDialogFlags keeps its value after a dialog has ended, so the flag counts only while
// m_bInDialog is set.
bool SDKDriverBaseC::IsDialogFlag1() { return m_bInDialog && (m_dwDialogFlags & 0x1); }

bool SDKDriverBaseC::IsDialogFlag10() { return m_bInDialog && (m_dwDialogFlags & 0x10); }

// True when the full choice of image modes is open: ModeLimit (when there is one) takes none of
// the model's formats away, and no settings dialog narrows the choice.
bool SDKDriverBaseC::IsDialogFlag40() {
  // One shared bit is enough to refuse: a limit of 0x6 against a mask of 0x3 shares 0x2 and gives
  // false, while 0x4 against 0x3 goes on to the dialog test.
  if (SDKTagBaseC* limit = StdTag(StdTagModeLimit)) {
    if (static_cast<uint32_t>(limit->GetLong(0)) & m_dwImageFormatMask) return false;
  }
  return !m_bInDialog || (m_dwDialogFlags & 0x40);
}

// The exported functions take the driver as a plain argument and use it unchecked, so it must not
// be null.
int32_t SDKProfileNewFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return pDriver->ProfileNewDialog(hwnd); }
int32_t SDKProfileDeleteFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return pDriver->ConfirmProfileDelete(hwnd); }
int32_t SDKProfileImportFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return pDriver->ProfileImportDialog(hwnd); }
int32_t PROFILE_NEW_start(SDKDriverBaseC* pDriver, HWND hwnd) { return pDriver->ProfileNewHook(hwnd); }
int32_t PROFILE_NEW_exit(SDKDriverBaseC* pDriver, HWND hwnd) { return pDriver->ConfirmProfileOverwrite(hwnd); }

std::span<const km::platform::ExportEntry> SDKPresetDialogExports() {
  using km::platform::Export;
  // Static, because the returned span only points at the entries. The names carry the decoration
  // that SDKCallDialogHandler also tries: a leading underscore and "@8".
  static const km::platform::ExportEntry entries[] = {
      Export("_SDKProfileNewFunc@8", &SDKProfileNewFunc),
      Export("_SDKProfileDeleteFunc@8", &SDKProfileDeleteFunc),
      Export("_SDKProfileImportFunc@8", &SDKProfileImportFunc),
      Export("_PROFILE_NEW_start@8", &PROFILE_NEW_start),
      Export("_PROFILE_NEW_exit@8", &PROFILE_NEW_exit),
  };
  return entries;
}
