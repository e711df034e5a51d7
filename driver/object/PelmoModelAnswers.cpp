// The KM-310's answers to the driver's feature questions and its dialog and panel texts: the
// detection by software, the settings dialogs' tab pages and the scan panel's texts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/object/PelmoDriverC.h"
#include "driver/settings/PanelButtonLabels.h"
#include "kit/base/SDKTexts.h"
#include "platform/ui/dialog.h"

namespace {

constexpr int32_t kAnswerImageBitonal = 0;
constexpr int32_t kAnswerImageGrey = 1;
constexpr int32_t kAnswerImageColour = 2;
constexpr int32_t kCompressionJpegPage = 6;
constexpr int32_t kReadPageJpegBit = 4;
constexpr uint64_t kSoftwareDetectionBytes = 0x2000000;

// The scan panel's window items.
constexpr int32_t kPanelStateText = 1026;
// The panel option (bit 7 of the panel flags) that shows the panel while scanning and hides it
// while waiting, and the show types it uses.
constexpr DWORD kPanelFollowsState = 0x80;
constexpr int32_t kPanelHide = 0;
constexpr int32_t kPanelShowNoActivate = 5;
constexpr struct {
  int32_t lItem;
  int32_t lButtonType;
} kPanelButtons[] = {{1025, 1}, {1024, 2}, {1023, 3}};

// A text as the runtime translates it, the text itself when there is no translation.
std::string Localised(SDKDriverBaseC& driver, const char* pszText) {
  SDKContextGuardC context(&driver);
  return SDKLocalise(pszText);
}

}  // namespace

bool PelmoDriverC::IsImageDetectBySoftware() {
  if (SettingLong(TagMember::FilterTextEnhanced) != 0) return false;
  switch (DetectionImageType()) {
    case kAnswerImageBitonal:
      return !(DitherIsCode2() || IsTextEnhancedExKind1());
    case kAnswerImageColour: {
      if (SettingResolution(TagMember::XResolution) >= 400 && SettingResolution(TagMember::YResolution) >= 400 &&
          SettingLong(TagMember::TagAutoSize) != 0)
        return false;
      // The page's bytes in 64 bits: a large colour page overflows 32.
      const uint64_t qwBytes = static_cast<uint64_t>(static_cast<uint32_t>(SettingLong(TagMember::ImageWidth))) *
                               static_cast<uint32_t>(SettingLong(TagMember::ImageLength)) *
                               static_cast<uint32_t>(SettingLong(TagMember::BitsPerSample)) *
                               static_cast<uint32_t>(SettingLong(TagMember::SamplesPerPixel)) / 8;
      if (qwBytes >= kSoftwareDetectionBytes) return false;
      break;
    }
    case kAnswerImageGrey:
      break;
    default:
      return true;
  }
  return !(pM->m_CommandData.lCompressionType == kCompressionJpegPage &&
           (SettingLong(TagMember::TagReadPage) & kReadPageJpegBit) != 0);
}

bool PelmoDriverC::IsBlankSkipByScanner() {
  return SettingLong(TagMember::TagBlankSkip) != 0 && !pM->m_CommandData.ReSamplingMode.IsOn() &&
         IsImageDetectBySoftware();
}

bool PelmoDriverC::IsPatchCodeDetected(int32_t /*lValue*/) {
  return SettingLong(TagMember::TagAutoSize) != 0 && !pM->m_CommandData.ReSamplingMode.IsOn() &&
         IsImageDetectBySoftware();
}

void DriverPrivateData::TabNames::Clear() {
  lCount = 0;
  std::memset(aszName, 0, sizeof(aszName));
}

int32_t DriverPrivateData::TabNames::Add(const char* pszName) {
  if (lCount >= kSlots) return -1;
  char* slot = aszName[lCount++];
  std::memset(slot, 0, kSlotBytes);
  const size_t n = pszName ? std::min(std::strlen(pszName), kSlotBytes - 1) : 0;
  std::memcpy(slot, pszName, n);
  return 0;
}

void PelmoDriverC::GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t* /*pdwFlags*/) {
  SDKContextGuardC context(this);
  DriverPrivateData::TabNames& tabs = pM->m_TabNameList;
  tabs.Clear();
  if (iKind == 2) {
    for (const char* tab : {"TAB_TWAIN_BASIC_SETTING", "TAB_BRIGHTNESS_SETTING", "TAB_TWAIN_IMAGEPROCESSING_SETTING",
                            "TAB_TWAIN_OTHERS_SETTING"})
      tabs.Add(tab);
  } else {
    if (iKind == 0) tabs.Add("TAB_BASIC_SETTING");
    if (iKind == 1) tabs.Add("TAB_HOSTDIRECT_BASIC_SETTING");
    for (const char* tab : {"TAB_BRIGHTNESS_SETTING", "TAB_IMAGEPROCESSING_SETTING", "TAB_OTHERS_SETTING"})
      tabs.Add(tab);
  }
  std::string text;
  for (int32_t i = 0; i < tabs.lCount; ++i) {
    if (i) text += '|';
    text += tabs.aszName[i];
  }
  text += ',';
  text += SDKLocalise("Properties for %1");
  if (pszName) {
    const size_t n = std::min(text.size(), SDK_DIALOG_NAME_SIZE - 1);
    std::memcpy(pszName, text.data(), n);
    pszName[n] = '\0';
  }
  if (pbSheet) *pbSheet = 1;
}

void PelmoDriverC::SetPanelText(km::driver::RuvPanelC& panel, HWND hWnd, int32_t lItem, const std::string& text) {
  m_PanelTexts.Set(&panel, hWnd, lItem, text, [&] { return SetDlgItemText(hWnd, lItem, text.c_str()) != FALSE; });
}

bool PelmoDriverC::CreateScanPanel(int32_t iFlag) {
  if (!SDKDriverC::CreateScanPanel(iFlag)) return false;
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  if (!panel) return true;
  // The button captions, on a panel window whose buttons take the model's texts.
  const PanelButtonLabels labels;
  if (HWND hWnd = panel->GetWindowHandle(1); hWnd && labels.IsLabelled()) {
    for (const auto& button : kPanelButtons) {
      const char* text = PanelButtonLabels::TextOfKind(labels.GetButtonTextKind(button.lButtonType));
      SetPanelText(*panel, hWnd, button.lItem, text ? Localised(*this, text) : std::string());
    }
  }
  SetPanelState(iFlag, 0);
  return true;
}

int32_t PelmoDriverC::SetPanelState(int32_t lState, int32_t lValue) {
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  if (HWND hWnd = panel ? panel->GetWindowHandle(1) : nullptr) {
    const bool bScanning = (lState & 2) != 0 && (lState & 1) == 0;
    const char* text = bScanning ? "Scanning..." : "Waiting for user operation...";
    SetPanelText(*panel, hWnd, kPanelStateText, Localised(*this, text));
    // With the panel option that follows the state (the model's defaults leave it clear), the
    // wait hides the panel and a scan shows it; a state with both bits does both, in that order.
    if (pM->m_dwPanelFlags & kPanelFollowsState) {
      if (lState & 1) ShowScanPanel(kPanelHide, 0);
      if (lState & 2) ShowScanPanel(kPanelShowNoActivate, 0);
    }
  }
  return SDKDriverC::SetPanelState(lState, lValue);
}
