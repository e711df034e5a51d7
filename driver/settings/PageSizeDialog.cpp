// The page-size buttons' push functions and the page-size dialog's handlers.
#include "driver/settings/PageSizeDialog.h"

#include <string>

#include "driver/object/SDKDriverC.h"
#include "driver/settings/PageSizeCustomTags.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/settings/PushDialogs.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace {

// The longest page-size name read from PageSize.
constexpr size_t kPageSizeNameMax = 255;

// Gives null for a null pointer as well as for a driver of another type; the callers test for it
// before using the model.
SDKDriverC* PageSizeModelOf(SDKDriverBaseC* pDriver) { return dynamic_cast<SDKDriverC*>(pDriver); }

// The top bit tells that the key is down now; the mask drops the low bit, which concerns earlier
// presses.
bool ShiftHeld() { return (static_cast<uint16_t>(GetAsyncKeyState(VK_SHIFT)) & 0x8000) != 0; }

// A warning box of a code ("... (Code %d)").
void ShowCodeBox(SDKDriverC& driver, HWND hOwner, const char* pszLiteral, LONG lCode, const char* pszCaption) {
  const std::string text = km::driver::FormatLocalisedNumber(driver.KitDriver(), pszLiteral, lCode);
  MessageBox(hOwner, text.c_str(), pszCaption, MB_ICONWARNING);
}

// The settings as the dialog found them, and the page size in the orientation TagRotationPage
// holds.
void PutSettingsBack(SDKDriverC& driver) {
  driver.TagRestoreValue(0);
  PelmoTagSetC& tags = driver.Tags();
  tags.PageSize.SelectRotatedVariant(tags.TagRotationPage.GetLong(0) != 0);
}

}  // namespace

namespace km::driver {

// ---- The push functions ----

int32_t SDKAddPageSize(SDKDriverBaseC* pDriver, HWND hButton) {
  SDKDriverC* pModel = PageSizeModelOf(pDriver);
  if (!pModel) return 0;
  RunAddDialog(*pModel, "PAGESIZEDIALOG", pModel->Tags().AddPageSizeEnabled, hButton);
  return 0;
}

int32_t SDKDeletePageSize(SDKDriverBaseC* pDriver, HWND hButton) {
  SDKDriverC* pModel = PageSizeModelOf(pDriver);
  if (!pModel) return 0;
  PelmoTagSetC& tags = pModel->Tags();
  // This also guards the reset of all sizes: holding Shift does nothing while the selected size
  // cannot be deleted.
  if (!tags.DeletePageSizeEnabled.IsAvailable()) return 0;
  {
    SDKContextGuardC context(pModel);
    const std::string caption = SDKLocalise("Confirm Page Size Deletion");
    if (ShiftHeld()) {
      const std::string question = SDKLocalise("Are you sure you want to reset all page sizes?");
      if (MessageBox(hButton, question.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO) == IDYES) {
        // A nonzero result is the error code to show. The list is rebuilt either way, so it
        // follows whatever the store holds afterwards.
        if (const LONG r = tags.PageSize.ResetAll()) {
          ShowCodeBox(*pModel, hButton, "Could not reset page sizes. (Code %d)", r, nullptr);
        }
        tags.PageSizeEx.BuildList();
      }
    } else {
      const char* current = tags.PageSize.GetAscii();
      std::string name = std::string(current ? current : "").substr(0, kPageSizeNameMax);
      // A name of blanks alone ends up empty: the first erase removes everything, and in the
      // second npos + 1 wraps to 0, which is valid on an empty string.
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      const std::string question =
          FormatLocalisedText(pModel->KitDriver(), "Are you sure you want to delete '%s'?", name.c_str());
      if (MessageBox(hButton, question.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNO) == IDYES) {
        if (const LONG r = tags.PageSize.DeleteEntry(name.c_str())) {
          ShowCodeBox(*pModel, hButton, "Could not delete the specified page size. (Code %d)", r, nullptr);
        }
        tags.PageSizeEx.BuildList();
      }
    }
  }
  // Once the selected size can no longer be deleted, the button loses its purpose, so the focus is
  // moved to a neighbouring window.
  if (!tags.DeletePageSizeEnabled.IsAvailable()) UpdateAndFocusBeside(*pModel, hButton, GW_HWNDPREV);
  return 0;
}

// ---- Overwriting a page size ----

int32_t ConfirmPageSizeOverwrite(SDKDriverBaseC* pDriver, const char* pszName, const char* pszCaption) {
  SDKDriverC* pModel = PageSizeModelOf(pDriver);
  // The -1 is no button's answer, and PreparePageSizeOverwrite takes anything but IDYES as a
  // refusal.
  if (!pModel || !pszName) return -1;
  SDKContextGuardC context(pModel);
  const std::string question = FormatLocalisedText(
      pModel->KitDriver(), "The '%s' page size already exists.\n\nDo you want to overwrite it?", pszName);
  return MessageBox(GetActiveWindow(), question.c_str(), pszCaption, MB_ICONWARNING | MB_YESNO);
}

// Clears the way for a size about to be written under this name. Returns 0 when the name is free
// or the user agreed, and ZON_ERR_CANCEL on a refusal, before anything is deleted.
int32_t PreparePageSizeOverwrite(SDKDriverBaseC* pDriver, const char* pszName, const char* pszCaption) {
  SDKDriverC* pModel = PageSizeModelOf(pDriver);
  if (!pModel || !pszName) return ZON_ERR_PARAM;
  PageSizeDrvC& pageSize = pModel->Tags().PageSize;
  std::string rotated;
  pageSize.MakeRotatedName(pszName, &rotated);
  bool bAsked = false;
  if (pageSize.ReadEntryInfo(pszName, nullptr, nullptr, 0)) {
    if (ConfirmPageSizeOverwrite(pDriver, pszName, pszCaption) != IDYES) return ZON_ERR_CANCEL;
    // The turned name is looked up only if the plain one is free, so the user is asked at most
    // once.
    bAsked = true;
  } else if (pageSize.ReadEntryInfo(rotated.c_str(), nullptr, nullptr, 0)) {
    if (ConfirmPageSizeOverwrite(pDriver, rotated.c_str(), pszCaption) != IDYES) return ZON_ERR_CANCEL;
    bAsked = true;
  }
  // Consent covers both orientations, whichever was asked about, so no old turned entry stays
  // beside the new size. One of the two may not exist, and the results are not used.
  if (bAsked) {
    pageSize.DeleteEntry(pszName);
    pageSize.DeleteEntry(rotated.c_str());
  }
  return 0;
}

// ---- The page-size dialog ----

int32_t PAGESIZEDIALOG_start(SDKDriverBaseC* pDriver, HWND hDialog) {
  SDKDriverC* pModel = PageSizeModelOf(pDriver);
  if (!pModel) return 0;
  pModel->RegisterDialog(hDialog, 0);
  // Saved before the lines below change the orientation and the custom dimensions; PutSettingsBack
  // returns to this state.
  pModel->TagSaveValue(0);
  PelmoTagSetC& tags = pModel->Tags();
  tags.TagRotationPage = 0;
  // Setting TagRotationPage turns the size only while the record's m_bRotatedPageSizeSwitch is on,
  // so the unturned variant is also selected directly.
  tags.PageSize.SelectRotatedVariant(false);
  SDKDriverC::PageExtentRecord width, length;
  pModel->PageSizeDialogHook(&width, &length);
  // The limits go in before the dimensions, which are clamped to them when set.
  tags.CustomPageWidthInch.SetLimits(width.ratMinimum, width.ratMaximum);
  tags.CustomPageLengthInch.SetLimits(length.ratMinimum, length.ratMaximum);
  // Read back because the size may still be turned after the request above. Width and length are
  // then swapped: an area of 14 x 8.5 inches starts the dialog at 8.5 x 14.
  const bool bTurned = tags.TagRotationPage.GetLong(0) != 0;
  const SDKRatC areaWidth = tags.ImageWidthInch.GetRational(0);
  const SDKRatC areaLength = tags.ImageLengthInch.GetRational(0);
  tags.CustomPageWidthInch = bTurned ? areaLength : areaWidth;
  tags.CustomPageLengthInch = bTurned ? areaWidth : areaLength;
  return 0;
}

int32_t PAGESIZEDIALOG_exit(SDKDriverBaseC* pDriver, HWND hDialog) {
  SDKDriverC* pModel = PageSizeModelOf(pDriver);
  if (!pModel) return 0;
  pModel->UnregisterDialog(hDialog, 0);
  SDKContextGuardC context(pModel);
  const std::string caption = SDKLocalise("Custom Page Size");
  const std::string name = CustomPageSizeName(*pModel);
  if (!IsCustomPageSizeNameAccepted(*pModel, name)) {
    const std::string text = SDKLocalise("Invalid name.");
    MessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), MB_ICONWARNING);
    return ZON_ERR_CANCEL;
  }
  if (PreparePageSizeOverwrite(pModel, name.c_str(), caption.c_str()) != 0) return ZON_ERR_CANCEL;
  PelmoTagSetC& tags = pModel->Tags();
  pModel->PageSizeDialogExitHook(tags.CustomPageWidthInch.GetRational(0), tags.CustomPageLengthInch.GetRational(0));
  // The order of the next steps matters. The size is written while the custom dimensions still
  // hold the user's input, since restoring the settings may replace them.
  const LONG r = AddCustomPageSize(*pModel, name);
  PutSettingsBack(*pModel);
  // Tested after the restore, so a failed save leaves the settings put back as well.
  if (r != 0) {
    ShowCodeBox(*pModel, GetActiveWindow(), "Could not save custom page size. (Code %d)", r, caption.c_str());
    return 0;
  }
  // Selected last, because restoring the settings afterwards would bring back the earlier page
  // size.
  SelectCustomPageSize(*pModel, name);
  return 0;
}

int32_t PAGESIZEDIALOG_exitcancel(SDKDriverBaseC* pDriver, HWND /*hDialog*/) {
  SDKDriverC* pModel = PageSizeModelOf(pDriver);
  if (!pModel) return 0;
  pModel->UnregisterDialog(nullptr, 0);
  // Undoes the start handler's changes too, such as the unturned page size.
  PutSettingsBack(*pModel);
  return 0;
}

std::span<const km::platform::ExportEntry> PageSizeDialogExports() {
  using km::platform::Export;
  // Static, as the returned span only refers to the entries. The dialog handlers carry the
  // decorated stdcall form, where @8 is the bytes of two 32-bit arguments; callers look names up
  // by exact spelling, so these strings must stay as they are.
  static const km::platform::ExportEntry entries[] = {
      Export("SDKAddPageSize", &SDKAddPageSize),
      Export("SDKDeletePageSize", &SDKDeletePageSize),
      Export("SDKCustomAutoSize", &SDKCustomAutoSize),
      Export("_PAGESIZEDIALOG_start@8", &PAGESIZEDIALOG_start),
      Export("_PAGESIZEDIALOG_exit@8", &PAGESIZEDIALOG_exit),
      Export("_PAGESIZEDIALOG_exitcancel@8", &PAGESIZEDIALOG_exitcancel),
  };
  return entries;
}

}  // namespace km::driver
