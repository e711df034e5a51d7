// The settings by which the host steers the driver itself:
//   - DisableTags (0x762): a bit mask that greys groups of settings while a kit settings dialog
//     runs (0x01 ModeEx, 0x02 the resolutions, 0x04 ColorEffect, 0x20 TagPreScan and the
//     ground-colour removal); ignored while such a dialog runs.
//   - WindowIndexedTags (0x761): the ids of the settings that keep one value per scan window,
//     filled once when the driver starts and fixed from then on.
//   - E_DocumentTag (by name): a switch {0, 1} offered only while the private record marks the
//     document tag as supported, which this model never does.
//   - TwainBatchsepDlg (0x87B): setting it opens the extended batch-separation dialog for the
//     host's request record; the value is not kept, nor the record once the dialog has ended.
//   - TwainMultistream (0x1696): whether the driver delivers more than one image a side (more
//     than one scan window on a side); offered only where the private record allows it.
//   - TwainYieldProc (0x880): the TWAIN front end's yield callback, as the handle the host
//     registered it under; the scan panel's waits call it and stop when it answers not 0.
#pragma once

#include <cstdint>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "platform/types.h"

class SDKDriverBaseC;

// The host's request of the batch-separation dialog. The host registers it with the runtime
// (HostObjectKind::Record) and sets TwainBatchsepDlg to the handle. In memory the window and the
// caption are pointer-sized; the fields keep the host record's order:
//   dwSize      u32         16, the host record's size; any other value is ignored
//   hwndOwner   window      owner of the dialog (the active window when it is no window)
//   pszCaption  text        caption of the dialog window, null for the template's
//   dwReserved  u32         not read
struct BatchSepDialogRequest {
  uint32_t dwSize;
  HWND hwndOwner;
  const char* pszCaption;
  uint32_t dwReserved;
};
inline constexpr uint32_t kBatchSepDialogRequestSize = 16;
// The longest caption the dialog takes from a request; with a longer one the dialog keeps its
// template's caption.
inline constexpr size_t kBatchSepCaptionMax = 1024;

class DisableTagsC : public PelmoTagC<SDKTagLongC, TagMember::DisableTags> {
 public:
  // DisableTags bits.
  static constexpr uint32_t kModeEx = 0x01;
  static constexpr uint32_t kResolution = 0x02;
  static constexpr uint32_t kColorEffect = 0x04;
  static constexpr uint32_t kPreScan = 0x20;

  // Any value, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Ignored while a kit settings dialog runs.
  void SetLong(int32_t index, int32_t lValue) override;
  // True without a kit dialog running; else true when none of the mask's bits is set.
  bool IsNotDisabled(uint32_t dwMask);
};

class WindowIndexedTagsC : public PelmoTagC<SDKTagLongC, TagMember::WindowIndexedTags> {
 public:
  // Ignored once built.
  void SetLong(int32_t index, int32_t lValue) override;
  void SetLength(int32_t iLength) override;
  // Fills the list once with the ids of the tag table's per-window settings that have an id,
  // in table order; {0} when there is none.
  void Build();
  bool IsBuilt() const { return m_bBuilt; }

 private:
  bool m_bBuilt = false;
};

class E_DocumentTagC : public PelmoTagC<SDKTagLongC, TagMember::E_DocumentTag> {
 public:
  bool IsAvailable() override;
  // The list {0, 1}, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class TwainBatchsepDlgC : public PelmoTagC<SDKTagLongC, TagMember::TwainBatchsepDlg> {
 public:
  // While the private record marks the dialog as supported.
  bool IsAvailable() override;
  // Any value, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The value is the handle of a registered BatchSepDialogRequest: 0, an unknown handle and a
  // record whose size is not 16 do nothing and report nothing; otherwise the dialog runs for it.
  // Nothing is stored.
  void SetLong(int32_t index, int32_t lValue) override;
  // The request of the dialog that SetLong runs; null outside that run.
  const BatchSepDialogRequest* GetRequest() const { return m_pRequest; }

 private:
  const BatchSepDialogRequest* m_pRequest = nullptr;
};

class TwainMultistreamC : public PelmoTagC<SDKTagLongC, TagMember::TwainMultistream> {
 public:
  // While the private record offers several streams (never on this model).
  bool IsAvailable() override;
  // The one value: 1 when a side may have more than one scan window, else 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

class TwainYieldProcC : public PelmoTagC<SDKTagLongC, TagMember::TwainYieldProc> {
 public:
  using Callback = int32_t (*)();

  // Any value, default 0.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // The value is the handle the host registered its callback under (HostObjectKind::
  // YieldCallback), 0 for none. Any other value is refused with ZON_ERR_PARAM and the value kept.
  void SetLong(int32_t index, int32_t lValue) override;
  // The callback of a value: null for 0 and for a handle that is not (or no longer) a
  // registered yield callback.
  static Callback Resolve(int32_t lValue);
};

using DisableTagsDrvC = PelmoTagDrvC<DisableTagsC>;
using WindowIndexedTagsDrvC = PelmoTagDrvC<WindowIndexedTagsC>;
using E_DocumentTagDrvC = PelmoTagDrvC<E_DocumentTagC>;
using TwainBatchsepDlgDrvC = PelmoTagDrvC<TwainBatchsepDlgC>;
using TwainMultistreamDrvC = PelmoTagDrvC<TwainMultistreamC>;
using TwainYieldProcDrvC = PelmoTagDrvC<TwainYieldProcC>;

// The start handler of the dialog "EXTENDEDBATCHSEPDIALOG", exported as
// "_EXTENDEDBATCHSEPDIALOG_start@8": puts the request's caption on the dialog window. Always 0.
int32_t EXTENDEDBATCHSEPDIALOG_start(SDKDriverBaseC* pDriver, HWND hwndDialog);
