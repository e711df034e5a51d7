// The scan panel's settings: the driver's push to the panel's controls and the user's changes
// on the panel applied back to the settings.
#include "driver/ui/ScanPanelSinkC.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "classlib/CritSec.h"
#include "classlib/DriverLog.h"
#include "classlib/SliderGlyphs.h"
#include "driver/flow/IconControl.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "driver/settings/BrightnessCompositeTags.h"
#include "driver/tagcatalog/PelmoTagDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKTagLongC.h"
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

// The push flags' bit that sends a list's choices.
constexpr uint32_t kSendChoices = 0x10;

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

// The setting each group is kept under in the read memo (by the group's order), and the first of
// the memo's indices for a group's records, apart from the setting's own items.
constexpr TagMember kGroupTags[] = {TagMember::BrightnessEx, TagMember::ContrastEx, TagMember::ScanSide,
                                    TagMember::PageSizeEx,   TagMember::XResolution, TagMember::TagPreScan};
constexpr int32_t kRecordsRead = INT32_MIN + 1;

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
  // Without a panel window the library keeps no setting: there is nothing to show them on.
  HWND hPanel = GetWindowHandle(1);
  if (!hPanel) return 0;
  // The controls read many settings that rest on the same others: each is worked out once, also
  // where the push runs inside a request or a step that is not a setting's (a state change of the
  // panel, its creation). The push only reads settings and hands records to the panel library.
  // Inside a change the memo starts empty; inside a step's or a request's open memo it goes on
  // with what that memo holds.
  SDKReadMemoC::Scope memo(&m_Driver);
  SDKReadMemoC::Resume reads;

  const auto dwKind = static_cast<uint32_t>(m_Driver.GetScanPanelKind());
  const auto dwFlags = static_cast<uint32_t>(lFlags);
  // The groups in the order the controls are pushed, each by the tag id a push names it with.
  struct Named {
    int32_t lTagId;
    Group group;
  };
  static constexpr Named kPushOrder[] = {{kTagBrightness, kGroupBrightness}, {kTagContrast, kGroupContrast},
                                         {kTagScanSide, kGroupSide},         {kTagPageSize, kGroupPageSize},
                                         {kTagResolution, kGroupResolution}, {kTagPrescan, kGroupPrescan}};
  for (const Named& named : kPushOrder)
    if (Names(lTagId, named.lTagId)) PushGroup(named.group, hPanel, dwKind, dwFlags);
  return 0;
}

bool ScanPanelSinkC::MakePushKey(HWND hPanel, uint32_t dwKind, uint32_t dwFlags, PushKey& key) {
  SDKTagDriverC::SettingStores& stores = m_Driver.GetSettingStores();
  if (stores.running.load() != 0) return false;
  key.dwStores = stores.ended.load();
  key.dwChanges = stores.changes.load();
  key.hPanel = hPanel;
  key.dwKind = dwKind;
  key.dwCarried = dwFlags & (0x3 | kSendChoices);
  key.dwThread = GetCurrentThreadId();
  for (const OpenDialogRegistry::Entry& entry : m_Driver.m_OpenDialogs.entries)
    key.dwDialogs = key.dwDialogs * 31 + static_cast<DWORD>(reinterpret_cast<uintptr_t>(entry.hWnd)) * 7 +
                    static_cast<DWORD>(entry.lDialogId);
  key.lReadState = m_Driver.GetReadState();
  // The selectors' stored values, as the read memo keys its reads.
  auto raw = [](SDKTagBaseC* pTag) {
    auto* pLong = dynamic_cast<SDKTagLongC*>(pTag);
    return pLong ? pLong->SDKTagLongC::GetLong(0) : 0;
  };
  try {
    key.lWindow = raw(m_Driver.GetWindowTag());
    key.lSubWindow = raw(m_Driver.GetSubWindowTag());
  } catch (...) {
    return false;  // selectors that cannot be read: nothing is kept
  }
  RuvPanelHostC* pHost = GetDriver();
  key.lLanguage = pHost ? pHost->Language() : 0;
  const DriverPrivateData& d = *m_Driver.pM;
  // While a batch runs, its thread (or one acting as it for a while) reads the batch's own values.
  const bool bScanning = m_Driver.IsScanning();
  const bool bBatchValues = bScanning && m_Driver.IsOwnerThread();
  key.bState = static_cast<uint8_t>((bScanning ? 1 : 0) | (m_Driver.GetIgnoreAvailability() ? 2 : 0) |
                                    (d.m_bPanelPrescan.load() ? 4 : 0) | (d.m_bInPageLoaded.load() ? 8 : 0) |
                                    (m_Driver.m_bInDialog != 0 ? 16 : 0) | (bBatchValues ? 64 : 0));
  return true;
}

void ScanPanelSinkC::PushGroup(Group group, HWND hPanel, uint32_t dwKind, uint32_t dwFlags) {
  KeptPush& kept = m_Kept[group];
  PushKey key;
  bool bKeyed = MakePushKey(hPanel, dwKind, dwFlags, key);
  if (bKeyed && group == kGroupBrightness) {
    // The brightness in force is chosen by its availability test, at most every 200 ms: the
    // records rest on that choice.
    BrightnessExC& ex = m_Driver.Tags().BrightnessEx;
    key.bState |= ex.IsAvailable() ? 32 : 0;
    key.lBrightnessMode = ex.CurrentMode();
  }
  bool bSame = bKeyed && kept.bKept && kept.key == key;
  // Stores since the records were made (the page counters a page ends with, say) or another
  // thread: the read memo tells whether any of them reached what the records read. The records
  // are made as one memo read, whose value is their fingerprint: while the memo keeps it, the
  // records made with that fingerprint show the settings as they are.
  std::optional<Controls> made;
  if (!bSame && bKeyed) {
    // Kept apart for each state (the memo's own key holds the selected windows): the same read
    // in the same state makes the same records while the settings they read stay.
    const uint32_t dwState = static_cast<uint32_t>(Fingerprint(key, {}));
    const int32_t lRead = kRecordsRead + static_cast<int32_t>(dwState & 0x3FFFFFFF);
    const int32_t lPrint = SDKReadMemoC::Validated(m_Driver.Tags().Member(kGroupTags[group]), lRead, [&] {
      made = MakeGroup(group, dwFlags);
      return Fingerprint(key, *made);
    });
    bSame = !made && kept.bKept && kept.lFingerprint == lPrint && kept.key.SameRecords(key);
  }
  // The records go with this push's flags; what the flags add to them is part of the key.
  if (bSame)
    for (auto& control : kept.controls) control.second.dwFlags = dwFlags;
  if (!bSame || SDKReadMemoC::IsChecking()) {
    if (!made) made = MakeGroup(group, dwFlags);
    if (bSame && *made != kept.controls) {
      std::fprintf(stderr, "scan panel: the records kept for control %d no longer show its setting\n",
                   static_cast<int>(made->empty() ? 0 : made->front().first));
      std::abort();
    }
    kept.controls = std::move(*made);
    kept.lFingerprint = Fingerprint(key, kept.controls);
  }
  // Kept when no store runs or ended and no change was reported since the key was made: the
  // records rest on its values.
  SDKTagDriverC::SettingStores& stores = m_Driver.GetSettingStores();
  kept.bKept = bKeyed && stores.running.load() == 0 && stores.ended.load() == key.dwStores &&
               stores.changes.load() == key.dwChanges;
  kept.key = key;
  for (const auto& [lControlId, data] : kept.controls) SendControlData(lControlId, data);
}

int32_t ScanPanelSinkC::Fingerprint(const PushKey& key, const Controls& controls) {
  // FNV-1a over what the records show and the state they were made in (the count of stores and
  // the thread aside), so that records of another state never pass for these.
  uint32_t h = 2166136261u;
  auto mix = [&h](const void* p, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
  };
  auto word = [&mix](uint64_t v) { mix(&v, sizeof v); };
  word(reinterpret_cast<uintptr_t>(key.hPanel));
  for (uint64_t v : {uint64_t{key.dwKind}, uint64_t{key.dwCarried}, uint64_t{key.dwDialogs}, uint64_t{key.bState}})
    word(v);
  for (int32_t v : {key.lReadState, key.lWindow, key.lSubWindow, key.lLanguage, key.lBrightnessMode})
    word(static_cast<uint32_t>(v));
  for (const auto& [lControlId, data] : controls) {
    for (int32_t v : {lControlId, data.lValue, data.bEnabled, data.lData}) word(static_cast<uint32_t>(v));
    word(uint64_t{data.bText} | uint64_t{data.bValueDisables} << 1);
    word(data.text.size());
    mix(data.text.data(), data.text.size());
    word(data.sub.size());
    mix(data.sub.data(), data.sub.size());
  }
  return static_cast<int32_t>(h);
}

ScanPanelSinkC::Controls ScanPanelSinkC::MakeGroup(Group group, uint32_t dwFlags) {
  PelmoTagSetC& tags = m_Driver.Tags();
  // Each setting answers whether the panel may enable its controls: its availability under its
  // own rule for the panel's kind (which of them a kind hides is the setting's).
  auto onPanel = [](auto& tag) { return tag.IsAvailableOnPanel() ? 1 : 0; };
  Controls controls;
  auto add = [&](int32_t lControlId, int32_t lResult, PanelControlData& data) {
    if (lResult == 0) controls.emplace_back(lControlId, std::move(data));
  };
  PanelControlData data;
  // Each setting's availability is asked once for all the controls that show it, and a slider's
  // record is the one its value beside it shows.
  switch (group) {
    case kGroupBrightness: {
      BrightnessExDrvC& ex = tags.BrightnessEx;
      SDKTagBaseC& autoFront = tags.BrightnessAutoFront;
      // Its availability test chooses the brightness in force, which the records show: asked on
      // every kind of panel.
      const bool bEx = ex.IsAvailable();
      const int32_t lEx = bEx && onPanel(ex) ? 1 : 0;
      const int32_t lAuto = onPanel(tags.BrightnessAutoFront);
      if (MakeControlRange(&ex, dwFlags, kLabelBrightness, true, lEx, data) == 0) {
        // The value beside the slider also needs the host's Brightness.
        PanelControlData value = data.WithEnabled(lEx && onPanel(tags.Brightness) ? 1 : 0);
        controls.emplace_back(kBrightnessSlider, std::move(data));
        controls.emplace_back(kBrightnessValue, std::move(value));
      }
      add(kBrightnessManual, MakeControlValue(&autoFront, dwFlags, kLabelManual, 0, true, lAuto, data), data);
      add(kBrightnessAutomatic, MakeControlValue(&autoFront, dwFlags, kLabelAutomatic, 1, true, lAuto, data), data);
      break;
    }
    case kGroupContrast: {
      SDKTagBaseC& ex = tags.ContrastEx;
      SDKTagBaseC& automatic = tags.ContrastAuto;
      // The slider and the value alike.
      const int32_t lEx = onPanel(tags.ContrastEx);
      const int32_t lAuto = onPanel(tags.ContrastAuto);
      if (MakeControlRange(&ex, dwFlags, kLabelContrast, true, lEx, data) == 0) {
        controls.emplace_back(kContrastSlider, data);
        controls.emplace_back(kContrastValue, std::move(data));
      }
      add(kContrastManual, MakeControlValue(&automatic, dwFlags, kLabelManual, 0, true, lAuto, data), data);
      add(kContrastAutomatic, MakeControlValue(&automatic, dwFlags, kLabelAutomatic, 1, true, lAuto, data), data);
      break;
    }
    case kGroupSide:
      add(kScanningSide,
          MakeControlState(&tags.ScanSide, dwFlags, kLabelPaperSource, true, onPanel(tags.ScanSide), data), data);
      break;
    case kGroupPageSize:
      add(kPageSize,
          MakeControlState(&tags.PageSizeEx, dwFlags, kLabelPageSize, true, onPanel(tags.PageSizeEx), data), data);
      break;
    case kGroupResolution:
      add(kResolution,
          MakeControlState(&tags.XResolution, dwFlags, kLabelResolution, true, onPanel(tags.XResolution), data),
          data);
      break;
    case kGroupPrescan:
      add(kPrescan,
          MakeControlValue(&tags.TagPreScan, dwFlags, kLabelPrescan, 1, true, onPanel(tags.TagPreScan), data), data);
      break;
    case kGroups:
      break;
  }
  return controls;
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

void ScanPanelSinkC::OnPanelCommand(intptr_t lWindow, int32_t lEvent, intptr_t wParam, void*) {
  if (!m_Driver.pM || !m_Driver.pM->m_bPanelFollowsDialog) return;
  if (lEvent != kEventCommand || HIWORD(wParam) != 0 || LOWORD(wParam) != kStartButton) return;
  // The settings dialog: the sheet around the settings' tab control, or the settings dialog.
  HWND hMain = m_Driver.m_OpenDialogs.hwndMainDialog;
  if (!m_Driver.IsDialogOpen() || !hMain || !IsWindow(hMain)) return;
  HWND hDialog = GetAncestor(hMain, GA_ROOT);
  if (!hDialog) return;
  // The notice names the panel's window as the dialog notice does, in its text argument.
  if (CallDll(reinterpret_cast<const char*>(lWindow), kEventStartClosesDialog, 0, nullptr) != 0)
    PostMessage(hDialog, WM_COMMAND, IDOK, 0);
}

int32_t ScanPanelSinkC::ShowHelp(intptr_t lWindow, intptr_t lKind) {
  const int32_t lDialogId = lKind == 1 ? kPanelHelpDialog : lKind == 2 ? kPrescanHelpDialog : 0;
  ShowHelpTopic(reinterpret_cast<HWND>(lWindow), {&m_Driver, lDialogId});
  return 0;
}

int32_t ScanPanelSinkC::AttachControls(void* pData) {
  HWND hDialog = static_cast<HWND>(pData);
  if (!hDialog) return 0;
  // Each overlay belongs to its window; an absent item has none.
  for (const PanelIcon& icon : kPanelIcons) CreateIconControl(hDialog, icon.lItem, icon.lKind);
  return 0;
}

}  // namespace km::driver
