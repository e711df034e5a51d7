// User presets in the registry, and the three settings that show them to the dialogs.
//
// A preset is a key under HKEY_CURRENT_USER
//   "Software\Tarvex Imaging Inc.\<section>\UserPreference\<name>"
// (<section> the driver's section name) holding, for every public setting of the driver's tag
// table in table order:
//   - "<name>" (or "<name>(<w>)" per window w when the driver uses several windows and the
//     setting keeps values per window; windows -back .. front of the private record, 0 included),
//     REG_SZ: a text setting's text (at most 255 characters); a long setting's values "%d"
//     separated by single spaces; a rational setting's values "%d", or "%d/%d" when the
//     denominator is not 1;
//   - "<value name>.Length", REG_DWORD, just before the data value: the number of values, only
//     for a long or rational setting holding more than one.
// Loading reads the same back (window 0 of a per-window setting is written but not read), stores
// the values without the settings' setters (PageSize excepted), then re-applies the settings
// whose side effects matter. A ".Length" outside 1 .. SDK_TAG_MAX_LENGTH skips the value.
//
// Preset names reach a key path: a name that is empty, longer than 32 characters or holds "\" is
// refused with 123 (ERROR_INVALID_NAME).
//
// UserPreference (a private text setting) names the selected preset; its choice is "" followed
// by the stored presets; setting it to a name loads that preset; every change of a setting the
// user sees empties it (ClearSelection). AddUserPreferenceEnabled and UserPreferenceEnabled only
// answer their availability: a preset may still be added, a preset is selected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "platform/registry.h"

// The dialog flag that hides the presets from a dialog.
inline constexpr uint32_t kDialogFlagNoPresets = 0x1000;
// The longest preset name.
inline constexpr size_t kPresetNameMax = 32;
// The answer to a missing or unusable preset name.
inline constexpr LONG kPresetNameRefused = 123;

class UserPreferenceC : public PelmoTagC<SDKTagAsciiC, TagMember::UserPreference> {
 public:
  UserPreferenceC() = default;
  ~UserPreferenceC() override;

  // Not while the dialog being shown hides the presets.
  bool IsAvailable() override;
  // "" and the stored presets once the key path is known (the list is built on the first ask),
  // else the kit's choice.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The entry's text; "" outside the list.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // Stores the name, then, with apply-on-select on and no load running, loads a preset of that
  // name; a failed load shows "Could not load the specified setting. (Code %d)" and clears the
  // selection.
  void SetAscii(const char* pszText) override;
  // ClearSelection.
  void SetDefaultOne() override;
  const char* GetDisabledValue() override { return ""; }

  // The root key path from the driver's section name; apply-on-select and clear-on-change on.
  virtual void InitPresetKey();
  virtual void BuildPresetList();
  virtual void SetApplyOnSelect(bool bApply);
  virtual int32_t GetMaxPresetCount();
  // Writes the current settings as the preset and builds the list again: the registry's code,
  // or 123 for a refused name.
  virtual LONG AddPreset(const char* pszName);
  // Loads a preset: the registry's code, 123 for a refused name, 0 when loaded.
  virtual LONG ApplyPreset(const char* pszName);
  // Deletes a preset and rebuilds the list: the registry's code, or 123 for a refused name.
  virtual LONG DeletePreset(const char* pszName);
  // Empties the selection through the member's checked text set, unless clear-on-change is off or
  // the selection is empty already.
  virtual void ClearSelection();
  // Whether every version holds the empty selection already, so that clearing it would store
  // nothing new (and load no preset).
  bool SelectionIsClear();
  virtual LONG WriteSettings(HKEY hRoot, const char* pszPath);
  virtual LONG ReadSettings(HKEY hRoot, const char* pszPath);

  const std::string& GetKeyPath() const { return m_szKeyPath; }
  // Entries of the list ("" included); 0 before it is built.
  int32_t GetChoiceItemCount() const { return m_nChoiceItem; }
  bool IsApplyOnSelect() const { return m_bApplyOnSelect; }
  // Holds clear-on-change off while a setting re-applies values that may end where they were;
  // the setting then decides itself whether anything changed. Answers the state to put back.
  bool HoldClearOnChange() {
    const bool bWas = m_bClearOnChange;
    m_bClearOnChange = false;
    return bWas;
  }
  void ReleaseClearOnChange(bool bWas) { m_bClearOnChange = bWas; }

  // Whether a host-given name may become a preset key.
  static bool IsUsablePresetName(const char* pszName);

 private:
  bool m_bApplyOnSelect = false;
  bool m_bClearOnChange = true;
  // Set while this instance loads a preset, so that the setters a load calls do not load again.
  // Each driver keeps its own: one shared by the process would stop a driver from loading its
  // preset while another driver loads one on another host thread, and the two would race on it.
  bool m_bLoading = false;
  std::string m_szKeyPath;
  std::unique_ptr<SDKAsciiChoiceItemC[]> m_pChoiceItem;
  int32_t m_nChoiceItem = 0;
};

class AddUserPreferenceEnabledC : public PelmoTagC<SDKTagLongC, TagMember::AddUserPreferenceEnabled> {
 public:
  // Not while the dialog hides the presets; else while fewer presets are stored than the maximum.
  bool IsAvailable() override;
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class UserPreferenceEnabledC : public PelmoTagC<SDKTagLongC, TagMember::UserPreferenceEnabled> {
 public:
  // Not while the dialog hides the presets; else while a preset is selected.
  bool IsAvailable() override;
  // {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// What a preset load and a settings-file restore do last, unless the private record's keep-flags
// say otherwise: with page-type detection off, one window a side (WindowCountFront and
// WindowCountBack 1 at every index); for a TWAIN front end, DetectJobSep 0 at every index.
void ResetLoadedWindowCounts(PelmoTagDriverC& driver);

using UserPreferenceDrvC = PelmoTagDrvC<UserPreferenceC>;
using AddUserPreferenceEnabledDrvC = PelmoTagDrvC<AddUserPreferenceEnabledC>;
using UserPreferenceEnabledDrvC = PelmoTagDrvC<UserPreferenceEnabledC>;
