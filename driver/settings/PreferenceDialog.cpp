// The user-preset buttons' push functions and the handlers of the dialog that names a preset.
#include "driver/settings/PreferenceDialog.h"

#include <string>
#include <vector>

#include "driver/object/SDKDriverC.h"
#include "driver/object/TextHelpers.h"
#include "driver/settings/PushDialogs.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/settings/UserPreference.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace {

// Keeps the stored user presets: two button handlers start adding or deleting one, and the
// dialog's handlers take the name of a new one. The handlers work through the model driver and
// return 0 without acting when the driver they get is not one. Adding only runs the dialog; its
// exit handler checks the name, asks before replacing a preset, stores it and selects it. The
// start handler registers the dialog and either exit handler unregisters it.
SDKDriverC* PreferenceModelOf(SDKDriverBaseC* pDriver) { return dynamic_cast<SDKDriverC*>(pDriver); }

// The texts of UserPreference's choice ("" and the stored presets).
std::vector<std::string> PresetEntries(UserPreferenceDrvC& preference) {
  // Entry i here is entry i of the choice, since a null text becomes "" instead of being skipped.
  // A holder left empty gives an empty list.
  SDKChoiceHolderC holder;
  preference.GetChoice(holder);
  std::vector<std::string> entries;
  for (int32_t i = 0; holder.Get() && i < holder->GetCount(); ++i) {
    const char* text = holder->GetAscii(i);
    entries.emplace_back(text ? text : "");
  }
  return entries;
}

// The same name for a user: the user locale's comparison, case and character width ignored.
bool SamePresetName(const std::string& a, const std::string& b) {
  // "Photo" and "PHOTO" count as one name. A failed comparison returns 0, which is not CSTR_EQUAL,
  // so it counts as a different name.
  return CompareString(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_EQUAL;
}

}  // namespace

namespace km::driver {

// ---- The push functions ----

int32_t SDKAddPreference(SDKDriverBaseC* pDriver, HWND hButton) {
  SDKDriverC* pModel = PreferenceModelOf(pDriver);
  if (!pModel) return 0;
  RunAddDialog(*pModel, "PREFERENCEDIALOG", pModel->Tags().AddUserPreferenceEnabled, hButton);
  return 0;
}

int32_t SDKDeletePreference(SDKDriverBaseC* pDriver, HWND hButton) {
  SDKDriverC* pModel = PreferenceModelOf(pDriver);
  if (!pModel) return 0;
  UserPreferenceDrvC& preference = pModel->Tags().UserPreference;
  // The empty text is one of the entries, so a list of one holds no preset to delete.
  if (PresetEntries(preference).size() <= 1) return 0;
  {
    // The inner block ends this guard before the controls are refreshed and the focus moves.
    SDKContextGuardC context(pModel);
    const char* selected = preference.GetAscii();
    // The copy keeps the question and the deletion independent of the pointer the setting
    // returned.
    const std::string name = selected ? selected : "";
    if (name.empty()) return 0;
    const std::string question =
        FormatLocalisedText(pModel->KitDriver(), "Are you sure you want to delete '%s'?", name.c_str());
    const std::string caption = SDKLocalise("Confirm User Preference Deletion");
    if (MessageBox(hButton ? GetParent(hButton) : nullptr, question.c_str(), caption.c_str(),
                   MB_ICONWARNING | MB_YESNO) == IDYES) {
      // A non-zero result is a failure code and is only reported; the selection is cleared either
      // way.
      if (const LONG r = preference.DeletePreset(name.c_str())) {
        const std::string text =
            FormatLocalisedNumber(pModel->KitDriver(), "Could not delete the specified setting. (Code %d)", r);
        MessageBox(hButton, text.c_str(), nullptr, MB_ICONWARNING);
      }
      preference.ClearSelection();
    }
  }
  // This is reached after a No as well, but not when nothing was selected.
  UpdateAndFocusBeside(*pModel, hButton, GW_HWNDPREV);
  return 0;
}

// ---- The dialog ----

int32_t PREFERENCEDIALOG_start(SDKDriverBaseC* pDriver, HWND hDialog) {
  SDKDriverC* pModel = PreferenceModelOf(pDriver);
  if (!pModel) return 0;
  pModel->RegisterDialog(hDialog, 0);
  // The limit matches the buffer of the exit handler, which has one more byte for the terminator.
  SendDlgItemMessage(hDialog, kPreferenceNameItem, EM_LIMITTEXT, kPresetNameMax, 0);
  SetDlgItemText(hDialog, kPreferenceNameItem, "");
  return 0;
}

int32_t PREFERENCEDIALOG_exit(SDKDriverBaseC* pDriver, HWND hDialog) {
  SDKDriverC* pModel = PreferenceModelOf(pDriver);
  if (!pModel) return 0;
  pModel->UnregisterDialog(hDialog, 0);
  char typed[kPresetNameMax + 1] = "";
  GetDlgItemText(hDialog, kPreferenceNameItem, typed, sizeof(typed));
  // Stripping comes before the check, so a name of blanks alone becomes empty and is refused, and
  // "  Photo " is stored as "Photo".
  StripLeadingBlanks(typed);
  StripTrailingBlanks(typed);
  const std::string name = typed;

  SDKContextGuardC context(pModel);
  const std::string caption = SDKLocalise("Save User Preference");
  if (name.empty() || HasBackslash(name.c_str())) {
    const std::string text = SDKLocalise("Invalid name.");
    MessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), MB_ICONWARNING);
    return ZON_ERR_CANCEL;
  }
  UserPreferenceDrvC& preference = pModel->Tags().UserPreference;
  for (const std::string& entry : PresetEntries(preference)) {
    if (!SamePresetName(name, entry)) continue;
    const std::string question = FormatLocalisedText(
        pModel->KitDriver(), "The '%s' setting already exists.\n\nDo you want to overwrite it?", name.c_str());
    if (MessageBox(GetActiveWindow(), question.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO) != IDYES)
      return ZON_ERR_CANCEL;
    // The stored spelling is deleted, not the typed one: typing "photo" over "Photo" removes
    // "Photo", and AddPreset then stores "photo".
    preference.DeletePreset(entry.c_str());
    break;
  }
  if (const LONG r = preference.AddPreset(name.c_str())) {
    const std::string text =
        FormatLocalisedNumber(pModel->KitDriver(), "Could not save user preference. (Code %d)", r);
    MessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), MB_ICONWARNING);
    return 0;
  }
  // The new preset shows as the selected one; the settings are already its own.
  const std::vector<std::string> entries = PresetEntries(preference);
  // The list is read again after the save, and index 0, the empty text, is passed over. The
  // comparison is exact because the preset was just stored under this very spelling.
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i] != name) continue;
    // Applying is off for this one selection only and must be on again for later ones.
    preference.SetApplyOnSelect(false);
    preference.SetAscii(entries[i].c_str());
    preference.SetApplyOnSelect(true);
    break;
  }
  return 0;
}

int32_t PREFERENCEDIALOG_exitcancel(SDKDriverBaseC* pDriver, HWND /*hDialog*/) {
  if (SDKDriverC* pModel = PreferenceModelOf(pDriver)) pModel->UnregisterDialog(nullptr, 0);
  return 0;
}

std::span<const km::platform::ExportEntry> PreferenceDialogExports() {
  using km::platform::Export;
  // The array is static because the returned span only points at it.
  static const km::platform::ExportEntry entries[] = {
      Export("SDKAddPreference", &SDKAddPreference),
      Export("SDKDeletePreference", &SDKDeletePreference),
      Export("_PREFERENCEDIALOG_start@8", &PREFERENCEDIALOG_start),
      Export("_PREFERENCEDIALOG_exit@8", &PREFERENCEDIALOG_exit),
      Export("_PREFERENCEDIALOG_exitcancel@8", &PREFERENCEDIALOG_exitcancel),
  };
  return entries;
}

}  // namespace km::driver
