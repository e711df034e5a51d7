// Automatic page size, the border, spread size and prescan:
//   - TagAutoSize (0x57B): automatic page-size detection on or off. A set re-applies the page size
//     under the new state; the panel hears of the page size when the switch changes.
//   - TagAutoSizeMedthod (0x72F) and TagAutoSizeOption (0x732): the detection's method (1, 2) and
//     option (0, 1), offered where the model lets them be chosen and detection is on; the KM-310
//     offers neither, so they read their disabled values 1 and 0.
//   - TagAutoSizeMedthodEx (by name): the dialogs' one selector over the pair: 0 no detection,
//     else detection with that method. Stores nothing.
//   - BorderModeMethod (by name): how the border of a detected page is found (1 framing,
//     2 detection, 3 detection with margin). Never available to the host.
//   - BorderMode (0x713): the border selector over TagAutoSize and BorderModeMethod: 0 the standard
//     page size, else detection with that method. Stores nothing.
//   - TagSpreadSize (0x727): scanning a sheet folded in two into one image, where the model offers
//     it. The scan thread and the prescan read it off while a side or blank-skip setting is on.
//   - PrescanMode (0x70E): how the scan panel offers prescanning (0 off, 1 auto, 2 manual, 3 all).
//   - TagPreScan (0x70F): the prescan switch, which PrescanMode can force; it needs the scan
//     panel's window.
//   - TagRotationPage (by name): whether the selected page size is the turned (landscape) form.
//     Its value lives in the page size: a read inspects the selected size, a set made while a
//     settings-file restore has raised the private record's switch selects the turned or
//     unturned form. Offered where the scanner has the option unit that turns pages (OptionUnit
//     bit 3), which the KM-310 has not.
#pragma once

#include <atomic>
#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"

class TagAutoSizeC : public PelmoTagC<SDKTagLongC, TagMember::TagAutoSize> {
 public:
  // Unless the private record withholds automatic detection.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores; a change clears the selected preset and tells the panel of PageSize. Then, always,
  // BorderMode hears of it and PageSize is set to its own text, so it applies its dimensions
  // again under the new detection state.
  void SetLong(int32_t index, int32_t lValue) override;
  // As a set, but the page size is not set again.
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class TagAutoSizeMedthodC : public PelmoTagC<SDKTagLongC, TagMember::TagAutoSizeMedthod> {
 public:
  // Where the model lets the method be chosen, while TagAutoSize is on.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  void GetDisabledValue(SDKLongC& value) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class TagAutoSizeOptionC : public PelmoTagC<SDKTagLongC, TagMember::TagAutoSizeOption> {
 public:
  // Where the model lets the option be chosen, while TagAutoSize is on.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override { SetLongAndNotify(index, lValue); }
  void RestoreValue() override { RestoreValueAndNotify(); }
  void GetDisabledValue(SDKLongC& value) override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds248); }
};

class TagAutoSizeMedthodExC : public PelmoTagC<SDKTagLongC, TagMember::TagAutoSizeMedthodEx> {
 public:
  // As TagAutoSize.
  bool IsAvailable() override;
  // {0, 1, 2} where the method can be chosen; else {0, 1} while the method shown is 1, else
  // {0, 2}. The host's choice changes do not narrow it.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 0 while detection is off, else TagAutoSizeMedthod.
  int32_t GetLong(int32_t index) override;
  // 0 switches detection off; another value switches it on and sets TagAutoSizeMedthod (dropped
  // while the method cannot be chosen).
  void SetLong(int32_t index, int32_t lValue) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

class BorderModeMethodC : public PelmoTagC<SDKTagLongC, TagMember::BorderModeMethod> {
 public:
  bool IsAvailable() override { return false; }
  // {1} while automatic detection is withheld, else {1, 2, 3}; the host's choice changes do not
  // narrow it.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores, then BorderMode hears of it.
  void SetLong(int32_t index, int32_t lValue) override;
  // Restores; BorderMode hears of a change.
  void RestoreValue() override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void GetDisabledValue(SDKLongC& value) override { value = 1; }
};

class BorderModeC : public PelmoTagC<SDKTagLongC, TagMember::BorderMode> {
 public:
  // As BorderModeMethod.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // BorderModeMethod while TagAutoSize is on, else 0.
  int32_t GetLong(int32_t index) override;
  // 0 switches detection off; another value switches it on and sets BorderModeMethod.
  void SetLong(int32_t index, int32_t lValue) override;
  // 0 "Standard Page Size"; a method BorderModeMethod offers reads that method's text; any other
  // value "unknown".
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;

  // TagAutoSize or BorderModeMethod changed. Nothing in this model.
  virtual void RefreshBorderMode() {}
};

class TagSpreadSizeC : public PelmoTagC<SDKTagLongC, TagMember::TagSpreadSize> {
 public:
  // Where the model offers the spread size.
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 0 where the model does not use the spread size. The scan thread during a scan, and the
  // prescan, read 0 while ScanningSide or TagBlankSkip is on (their own values).
  int32_t GetLong(int32_t index) override;
  // Switching on re-applies the page size and turns TagBlankSkip off first; a change clears the
  // selected preset.
  void SetLong(int32_t index, int32_t lValue) override;
};

class PrescanModeC : public PelmoTagC<SDKTagLongC, TagMember::PrescanMode> {
 public:
  // Unless the scan panel was made without prescan (creation flag 4).
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  // Stores; the panel hears of TagPreScan every time, changed or not.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
};

class TagPreScanC : public PelmoTagC<SDKTagLongC, TagMember::TagPreScan> {
 public:
  // Not while a scan or the page-loaded step runs with front and back set apart; else not while
  // DisableTags withholds it (0x20) or DetectPageType is on; else whether the scan panel has its
  // window.
  bool IsAvailable() override;
  // By PrescanMode: 1 or 2 {0, 1}, 3 {1}, otherwise {0}; the host's choice changes do not
  // narrow it.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 0 without the scan panel's window; else by PrescanMode: 0 reads 0, 3 reads 1, the others
  // the remembered switch.
  int32_t GetLong(int32_t index) override;
  // PrescanMode 0 forces 0 and 3 forces 1; stores and remembers the switch; a change clears the
  // selected preset and tells the panel.
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  std::atomic<bool> m_bPreScanOn{false};
};

class TagRotationPageC : public PelmoTagC<SDKTagLongC, TagMember::TagRotationPage> {
 public:
  // Where OptionUnit reports the unit that turns pages (bit 3).
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  // 0 unless the page-size list offers turned sizes or OptionUnit has bit 3; then 1 while the
  // selected page size is a turned one.
  int32_t GetLong(int32_t index) override;
  // While the private record's switch is raised, selects the turned (value not 0) or unturned
  // form of the selected page size. Stores nothing. A set made while another one runs (from the
  // page size's own reactions) returns at once.
  void SetLong(int32_t index, int32_t lValue) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }

 private:
  // Set while a set runs. Each driver keeps its own: shared by the process, one driver's set
  // would turn away another's running at the same time on another host thread, and the two
  // would race on the flag.
  bool m_bSetting = false;
};

using TagAutoSizeDrvC = PelmoTagDrvC<TagAutoSizeC>;
using TagAutoSizeMedthodDrvC = PelmoTagDrvC<TagAutoSizeMedthodC>;
using TagAutoSizeMedthodExDrvC = PelmoTagDrvC<TagAutoSizeMedthodExC>;
using TagAutoSizeOptionDrvC = PelmoTagDrvC<TagAutoSizeOptionC>;
using BorderModeMethodDrvC = PelmoTagDrvC<BorderModeMethodC>;
using BorderModeDrvC = PelmoTagDrvC<BorderModeC>;
using TagSpreadSizeDrvC = PelmoTagDrvC<TagSpreadSizeC>;
using PrescanModeDrvC = PelmoTagDrvC<PrescanModeC>;
using TagPreScanDrvC = PelmoTagDrvC<TagPreScanC>;
using TagRotationPageDrvC = PelmoTagDrvC<TagRotationPageC>;
