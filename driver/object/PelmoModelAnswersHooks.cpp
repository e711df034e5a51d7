// The driver's small feature answers and hooks, the driver class's and the KM-310's: the KM-310's
// settings sheet buttons, the add-on imprinter's dialogs, the side's size record, the custom page-size
// limits, the longest page and the batch-start check.
#include <cstdint>

#include "driver/object/PelmoDriverC.h"
#include "kit/dialogs/SDKPropertySheet.h"

namespace {

// The KM-310's settings sheet: every button against the right edge.
constexpr int32_t kHookPelmoSheetButtons[] = {SDK_SHEET_SEPARATOR, IDOK, IDCANCEL, SDK_SHEET_DEFAULT, SDK_SHEET_HELP, 0};

constexpr int32_t kHookManualFeedAutomatic = 3;
constexpr int32_t kHookPreDetectMargin = 2000;

}  // namespace

// ---- The driver class ----

const char* SDKDriverC::GetAddonDialogName() { return "ADDONDIALOG"; }
const char* SDKDriverC::GetAddonPreviewDialogName() { return "ADDONPREVIEWDIALOG"; }
const char* SDKDriverC::GetAddonCounterDialogName() { return "ADDONTEXT_COUNTERDIALOG"; }

void SDKDriverC::SetWindowSides(ScanArea* pSides) {
  if (pSides) *pSides = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];
}

bool SDKDriverC::IsManualFeedExMode3() { return SettingLong(TagMember::ManualFeedEx) == kHookManualFeedAutomatic; }

int32_t SDKDriverC::GetPreDetectMargins(int32_t* plX, int32_t* plY) {
  if (plX) *plX = kHookPreDetectMargin;
  if (plY) *plY = kHookPreDetectMargin;
  return kHookPreDetectMargin;
}

int32_t SDKDriverC::PageSizeDialogHook(PageExtentRecord* pWidth, PageExtentRecord* pLength) {
  if (pWidth) {
    pWidth->ratMinimum = m_MinWidth;
    pWidth->ratMaximum = m_MaxWidth;
  }
  if (pLength) {
    pLength->ratMinimum = m_MinLength;
    pLength->ratMaximum = m_MaxLength;
  }
  return 0;
}

// ---- The KM-310 ----

const int32_t* PelmoDriverC::GetSheetButtonIds() { return kHookPelmoSheetButtons; }

const char* PelmoDriverC::GetAddonDialogName() {
  return IsAddonOnlyModel() ? "ADDONONLYDIALOG" : SDKDriverC::GetAddonDialogName();
}

const char* PelmoDriverC::GetAddonPreviewDialogName() {
  return IsAddonOnlyModel() ? "ADDONONLYPREVIEWDIALOG" : SDKDriverC::GetAddonPreviewDialogName();
}

const char* PelmoDriverC::GetAddonCounterDialogName() {
  return IsAddonOnlyModel() ? "ADDONONLYTEXT_COUNTERDIALOG" : SDKDriverC::GetAddonCounterDialogName();
}

void PelmoDriverC::SetWindowSides(ScanArea* pSides) {
  if (!pSides) return;
  *pSides = pM->m_ScanArea[pM->m_bFrontSide ? 0 : 1];
  pSides->lXPosition = 0;
  pSides->lYPosition = 0;
}

bool PelmoDriverC::CheckBatchStart(int32_t /*lUnused*/) {
  pM->m_bOneSide = 0;
  return pM->m_bOneSide != 0;
}

int32_t PelmoDriverC::PageSizeDialogHook(PageExtentRecord* pWidth, PageExtentRecord* pLength) {
  if (pWidth) {
    pWidth->ratMinimum = SDKRatC(500, 254);
    pWidth->ratMaximum = m_MaxWidth;
  }
  if (pLength) {
    pLength->ratMinimum = SDKRatC(539, 254);
    pLength->ratMaximum = m_MaxLength;
  }
  return 0;
}

void PelmoDriverC::GetMaxLengthRational(SDKRatC& length) {
  SDKDriverC::GetMaxLengthRational(length);
  length = length + SDKRatC(2 * pM->m_lAreaMarginMm * 10, 254);
}
