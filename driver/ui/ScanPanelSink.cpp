// The scan panel's settings: the driver's push to the panel's controls and the user's changes
// on the panel applied back to the settings.
#include "driver/ui/ScanPanelSinkC.h"

#include "classlib/CritSec.h"
#include "classlib/DriverLog.h"
#include "classlib/SliderGlyphs.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/TagPanelRule.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/threads.h"
#include "platform/ui/window.h"

namespace km::driver {

namespace {

// The tag ids a push can name; 0 pushes every control.
constexpr int32_t kTagContrast = 0x501;
constexpr int32_t kTagBrightness = 0x502;
constexpr int32_t kTagPageSize = 0x50E;
constexpr int32_t kTagResolution = 0x11A;
constexpr int32_t kTagPrescan = 0x70F;
constexpr int32_t kTagScanSide = 0x84A;

// Panel flags: 0x2 and 0x8, the panel's values are taken at Start unless a prescan runs.
constexpr uint32_t kTakeAtStart = 0x2 | 0x8;

// The panel's Start button as its command event reports it, and the library's answer whether
// that Start closes the settings dialog.
constexpr int32_t kEventCommand = 32;
constexpr int32_t kStartButton = 1000;
constexpr int32_t kEventStartClosesDialog = 25;

// Help contexts of the panel and of its prescan view, by the driver's dialog ids.
constexpr int32_t kPanelHelpDialog = 12;
constexpr int32_t kPrescanHelpDialog = 13;

// The brightness and contrast icons of the panel: item and kind, in the order they are made.
struct PanelIcon {
  int32_t lItem;
  int32_t lKind;
};
constexpr PanelIcon kPanelIcons[] = {
    {1017, kGlyphBrightSun}, {1016, kGlyphDarkSun}, {1019, kGlyphHighContrast}, {1018, kGlyphLowContrast}};

bool Names(int32_t lTagId, int32_t lId) { return lTagId == 0 || lTagId == lId; }

}  // namespace

ScanPanelSinkC::ScanPanelSinkC(SDKDriverC& driver, RuvPanelHostC* pHost, const char* pszPanelName)
    : RuvPanelC(pHost, pszPanelName), m_Driver(driver) {}

bool ScanPanelSinkC::IsReady() {
  RuvPanelHostC* pHost = GetDriver();
  return pHost && pHost->IsDeviceReady() && pHost->IsDriverStarted();
}

int32_t ScanPanelSinkC::SendSettings(int32_t lTagId, int32_t lFlags) {
  if (!m_Driver.pM) return 0;
  CCritSecLock hold(m_Driver.pM->m_csPanelSend);
  if (IsReading()) return kErrDriverBusy;
  if (!IsReady()) return kErrNotReady;
  // The controls read many settings that rest on the same others: each is worked out once, also
  // where the push runs inside a request or a step that is not a setting's (a state change of the
  // panel, its creation). The push only reads settings and hands records to the panel library.
  // Inside a change the memo starts empty; inside a step's or a request's open memo it goes on
  // with what that memo holds.
  SDKReadMemoC::Scope memo(&m_Driver);
  SDKReadMemoC::Resume reads;

  PelmoTagSetC& tags = m_Driver.Tags();
  const int32_t lKind = m_Driver.GetScanPanelKind();
  // A setting's availability on the panel: brightness, contrast, side and prescan stay on a
  // panel of kind 4, page size and resolution do not.
  auto shown = [&](bool bAvailable, TagPanelRule rule = TagPanelRule::HideOnKinds28) {
    return PanelAvailability(rule, bAvailable, lKind) ? 1 : 0;
  };
  auto onPanel = [&](SDKTagBaseC& tag, TagPanelRule rule = TagPanelRule::HideOnKinds28) {
    return shown(tag.IsAvailable(), rule);
  };
  const auto dwFlags = static_cast<uint32_t>(lFlags);

  // Each setting's availability is asked once for all the controls that show it.
  if (Names(lTagId, kTagBrightness)) {
    SDKTagBaseC& ex = tags.Member(TagMember::BrightnessEx);
    SDKTagBaseC& brightness = tags.Member(TagMember::Brightness);
    SDKTagBaseC& autoFront = tags.Member(TagMember::BrightnessAutoFront);
    const bool bEx = ex.IsAvailable();
    const int32_t lAuto = onPanel(autoFront);
    SendControlRange(&ex, kBrightnessSlider, dwFlags, kLabelBrightness, true, shown(bEx));
    SendControlRange(&ex, kBrightnessValue, dwFlags, kLabelBrightness, true, bEx && onPanel(brightness) ? 1 : 0);
    SendControlValue(&autoFront, kBrightnessManual, dwFlags, kLabelManual, 0, true, lAuto);
    SendControlValue(&autoFront, kBrightnessAutomatic, dwFlags, kLabelAutomatic, 1, true, lAuto);
  }
  if (Names(lTagId, kTagContrast)) {
    SDKTagBaseC& ex = tags.Member(TagMember::ContrastEx);
    SDKTagBaseC& automatic = tags.Member(TagMember::ContrastAuto);
    // Shown only where available on every kind of panel: the slider and the value alike.
    const int32_t lEx = onPanel(ex);
    const int32_t lAuto = onPanel(automatic);
    SendControlRange(&ex, kContrastSlider, dwFlags, kLabelContrast, true, lEx);
    SendControlRange(&ex, kContrastValue, dwFlags, kLabelContrast, true, lEx);
    SendControlValue(&automatic, kContrastManual, dwFlags, kLabelManual, 0, true, lAuto);
    SendControlValue(&automatic, kContrastAutomatic, dwFlags, kLabelAutomatic, 1, true, lAuto);
  }
  if (Names(lTagId, kTagScanSide)) {
    SDKTagBaseC& side = tags.Member(TagMember::ScanSide);
    SendControlState(&side, kScanningSide, dwFlags, kLabelPaperSource, true, onPanel(side));
  }
  if (Names(lTagId, kTagPageSize)) {
    SDKTagBaseC& size = tags.Member(TagMember::PageSizeEx);
    SendControlState(&size, kPageSize, dwFlags, kLabelPageSize, true, onPanel(size, TagPanelRule::HideOnKinds248));
  }
  if (Names(lTagId, kTagResolution)) {
    SDKTagBaseC& resolution = tags.Member(TagMember::XResolution);
    SendControlState(&resolution, kResolution, dwFlags, kLabelResolution, true,
                     onPanel(resolution, TagPanelRule::HideOnKinds248));
  }
  if (Names(lTagId, kTagPrescan)) {
    SDKTagBaseC& prescan = tags.Member(TagMember::TagPreScan);
    SendControlValue(&prescan, kPrescan, dwFlags, kLabelPrescan, 1, true, onPanel(prescan));
  }
  return 0;
}

int32_t ScanPanelSinkC::ReceiveSettings(PanelControlRecord* pRecord) {
  if (!pRecord || pRecord->cbSize < sizeof(PanelControlRecord)) return kErrParam;
  if (!m_Driver.pM) return 0;
  DriverPrivateData& d = *m_Driver.pM;
  // A push from another thread holds the lock while it waits for the panel's thread to show its
  // settings: a change raised on that thread does not wait for the lock but answers busy, and the
  // panel raises it again once the push's messages are handled. Any other thread waits its turn.
  HWND hPanel = GetWindowHandle(1);
  if (hPanel && GetWindowThreadProcessId(hPanel, nullptr) == GetCurrentThreadId()) {
    if (!d.m_csPanelSend.TryEnter()) return kErrDriverBusy;
  } else {
    d.m_csPanelSend.Enter();
  }
  struct Release {
    CCritSec& section;
    ~Release() { section.Leave(); }
  } hold{d.m_csPanelSend};
  if (!GetWindowHandle(1)) return 0;
  if (!IsReady()) return kErrNotReady;
  const bool bPrescan = d.m_bPanelPrescan.load();
  if (!bPrescan && (GetCreationFlags() & kTakeAtStart)) return 0;
  // The panel echoing the driver's own push.
  if (m_Driver.m_bSendingToPanel) return 0;

  CCritSecLock settings(d.m_csPanelSettings);
  if (m_bReceiving) return 0;
  m_bReceiving = true;
  WriteLog("_ReceiveSettings start");
  int32_t lResult = 0;
  try {
    lResult = ApplyPanelSetting(*pRecord);
  } catch (...) {
    d.m_bPanelSettingsPending.store(true);
    m_bReceiving = false;
    WriteLog("_ReceiveSettings end");
    throw;
  }
  d.m_bPanelSettingsPending.store(true);
  m_bReceiving = false;
  WriteLog("_ReceiveSettings end");
  return lResult;
}

void ScanPanelSinkC::SetInEveryWindow(SDKTagBaseC& tag, int32_t lValue) {
  m_Driver.TagApplyToWindowsUserLong(tag, 0, lValue, PELMO_SIDE_ALL);
  WindowGuard guard(m_Driver);
  const int32_t lBack = m_Driver.Tags().Member(TagMember::WindowCountBack).GetLong(0);
  const int32_t lFront = m_Driver.Tags().Member(TagMember::WindowCountFront).GetLong(0);
  for (int32_t w = -lBack; w <= lFront; ++w) {
    guard.Select(w);
    tag.UserSetLong(0, lValue);
  }
}

int32_t ScanPanelSinkC::ApplyPanelSetting(const PanelControlRecord& record) {
  // While a prescan runs the panel's settings are the prescanned window's.
  WindowGuard guard(m_Driver, m_Driver.pM->m_bPanelPrescan.load() ? 1 : 0);
  PelmoTagSetC& tags = m_Driver.Tags();
  const int32_t lValue = record.lValue;
  auto setAll = [&](TagMember member, int32_t lLong) {
    SDKTagBaseC& tag = tags.Member(member);
    m_Driver.TagApplyToWindowsLong(tag, 0, lLong, PELMO_SIDE_ALL);
  };
  // A Manual or Automatic button the setting refuses (the scanner offers only the other one
  // now): the panel is shown the setting as it stands instead of the button the user pressed.
  auto setButton = [&](TagMember member, int32_t lLong, int32_t lTagId) {
    setAll(member, lLong);
    if (tags.Member(member).GetLong(0) != lLong) SendSettings(lTagId, 0);
  };
  switch (record.lControlId) {
    case kBrightnessSlider:
    case kBrightnessValue:
      SetInEveryWindow(tags.Member(TagMember::BrightnessEx), lValue);
      break;
    case kContrastSlider:
    case kContrastValue:
      SetInEveryWindow(tags.Member(TagMember::ContrastEx), lValue);
      break;
    case kBrightnessManual: setButton(TagMember::BrightnessAuto, lValue == 0 ? 1 : 0, kTagBrightness); break;
    case kBrightnessAutomatic: setButton(TagMember::BrightnessAuto, lValue != 0 ? 1 : 0, kTagBrightness); break;
    case kContrastManual: setButton(TagMember::ContrastAuto, lValue == 0 ? 1 : 0, kTagContrast); break;
    case kContrastAutomatic: setButton(TagMember::ContrastAuto, lValue != 0 ? 1 : 0, kTagContrast); break;
    case kScanningSide: setAll(TagMember::ScanSide, lValue); break;
    case kPrescan: setAll(TagMember::TagPreScan, lValue != 0 ? 1 : 0); break;
    case kPageSize: {
      SDKTagBaseC& tag = tags.Member(TagMember::PageSizeEx);
      m_Driver.TagApplyToWindowsAscii(tag, record.pszText ? record.pszText : "", PELMO_SIDE_ALL);
      break;
    }
    case kResolution: {
      SDKTagBaseC& tag = tags.Member(TagMember::XResolution);
      m_Driver.TagApplyToWindowsRational(tag, 0, SDKRatC(lValue, 1), PELMO_SIDE_ALL);
      break;
    }
    default:
      return kErrParam;
  }
  return 0;
}

void ScanPanelSinkC::PutSettingToNextPage() { m_Driver.PutSettingToNextPage(); }

void ScanPanelSinkC::OnPanelCommand(intptr_t /*lWindow*/, int32_t lEvent, intptr_t wParam, void*) {
  if (!m_Driver.pM || !m_Driver.pM->m_bPanelFollowsDialog) return;
  if (lEvent != kEventCommand || HIWORD(wParam) != 0 || LOWORD(wParam) != kStartButton) return;
  // The settings dialog: the sheet around the settings' tab control, or the settings dialog.
  HWND hMain = m_Driver.m_OpenDialogs.hwndMainDialog;
  if (!m_Driver.IsDialogOpen() || !hMain || !IsWindow(hMain)) return;
  HWND hDialog = GetAncestor(hMain, GA_ROOT);
  if (!hDialog) return;
  // The library's notice names no window: its first argument is a text.
  if (CallDll(nullptr, kEventStartClosesDialog, 0, nullptr) != 0) PostMessage(hDialog, WM_COMMAND, IDOK, 0);
}

int32_t ScanPanelSinkC::ShowHelp(intptr_t lWindow, intptr_t lKind) {
  const int32_t lDialogId = lKind == 1 ? kPanelHelpDialog : lKind == 2 ? kPrescanHelpDialog : 0;
  ShowHelpTopic(reinterpret_cast<HWND>(lWindow), {&m_Driver, lDialogId});
  return 0;
}

int32_t ScanPanelSinkC::AttachControls(void* pData) {
  HWND hDialog = static_cast<HWND>(pData);
  if (!hDialog) return 0;
  for (const PanelIcon& icon : kPanelIcons) {
    if (!GetDlgItem(hDialog, icon.lItem)) continue;
    CSubclassWnd* overlay = NewSliderGlyph(icon.lKind);
    // An overlay laid over its item belongs to its window from then on.
    if (overlay && !overlay->Create(hDialog, icon.lItem, 0)) delete overlay;
  }
  return 0;
}

}  // namespace km::driver
