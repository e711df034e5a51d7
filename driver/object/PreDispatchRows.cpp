// The rows of the message pre-dispatch: what the model does with a host message before the kit.
// "Clears the mark" below means the page-size mark of a TWAIN host (g_bPageSizeSet).
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/object/PreDispatch.h"
#include "driver/object/PreDispatchTags.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogTypes.h"
#include "platform/messages.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

namespace km::driver {

// Decides, by message code, whether the model answers a host message itself or lets it go on to
// the kit. MessagePreDispatchTable pairs each code with a row function: a row that returns false
// has set lResult and, where a value is asked for, written it through lParam2, while true passes
// the message on, sometimes with lParam2 rewritten. The rows share the model state behind pM and
// the page-size mark, so one message can steer a later one: EndStackRow stamps the tick that
// StackRow measures from, and TwainInfoRow turns on the mode that many rows test.
void EnterNewStack(SDKDriverC& driver) {
  if (driver.pM->m_bTwainMode) WriteLog("EnterNewStack");
}

void LeaveNewStack(SDKDriverC& driver) {
  if (driver.pM->m_bTwainMode) WriteLog("LeaveNewStack");
}

namespace {

constexpr uint16_t kTagPageSize = TagIdOf(TagMember::PageSize);
constexpr uint16_t kTagXResolution = TagIdOf(TagMember::XResolution);
constexpr uint16_t kTagImageWidth = TagIdOf(TagMember::ImageWidth);
constexpr uint16_t kTagImageLength = TagIdOf(TagMember::ImageLength);
constexpr uint16_t kTagWindowCountBack = TagIdOf(TagMember::WindowCountBack);
constexpr uint16_t kTagWindowCountFront = TagIdOf(TagMember::WindowCountFront);
constexpr uint16_t kTagDetectPageType = TagIdOf(TagMember::DetectPageType);
constexpr uint32_t kDialogFlagsSet = 0x2002;
constexpr uint32_t kDialogFlagsCleared = 0x4200;
constexpr DWORD kSetNextPause = 500;
constexpr DWORD kPanelCloseDelay = 1000;
// PermsRow zeroes this many bytes, so m_szPermsText must be at least this large.
constexpr size_t kPermsTextChars = 260;

// Registered dialog ids the rows look at.
constexpr int32_t kDialogScanAhead = 4;
constexpr int32_t kDialogStack = 5;

// The tag id is the low half of the parameter: 0x00010100 gives 0x0100. The upper half, which the
// long-value rows read as the value index, is dropped here.
uint16_t TagOf(uintptr_t lParam1) { return static_cast<uint16_t>(lParam1 & 0xFFFF); }
void ClearMark() { g_bPageSizeSet = false; }
bool Twain(const SDKDriverC& driver) { return driver.pM->m_bTwainMode != 0; }
uint32_t Profile(const SDKDriverC& driver, AppInfo::Field field) { return driver.pM->m_AppInfo.Get(field); }
bool ColorDetectionOff(const SDKDriverC& driver) {
  return (Profile(driver, AppInfo::CapabilityFlags) & AppInfo::kNoColorDetection) != 0;
}
bool SingleWindowCount(const SDKDriverC& driver, uint16_t wTag) {
  return (wTag == kTagWindowCountBack || wTag == kTagWindowCountFront) && driver.pM->m_bSingleWindow;
}
// The two masks share no bit, so a second pass over the same flags changes nothing. For example
// 0x4200 becomes 0x6202 after the OR and 0x2002 after the AND.
uint32_t DialogFlags(uint32_t dwFlags) { return (dwFlags | kDialogFlagsSet) & ~kDialogFlagsCleared; }

// The type T fixes how many bytes land in the host's memory, two for a choice count and four for a
// long, so callers name it explicitly. A null target throws before the caller reaches its lResult
// assignment.
template <class T>
void PutHost(uintptr_t lParam, T value) {
  if (lParam == 0) throw ZON_ERR_PARAM;
  std::memcpy(reinterpret_cast<void*>(lParam), &value, sizeof value);
}

// Every row has the handler's parameters; most use a few of them.
#define ROW_ARGS                                                                                        \
  [[maybe_unused]] SDKDriverC &driver, [[maybe_unused]] uintptr_t hContext, [[maybe_unused]] uint16_t wCode, \
      [[maybe_unused]] uintptr_t &lParam1, [[maybe_unused]] uintptr_t &lParam2, [[maybe_unused]] int32_t &lResult

// Codes the kit passes down the chain: only the mark is cleared.
bool ClearMarkRow(ROW_ARGS) {
  ClearMark();
  return true;
}

// Codes whose row only keeps the mark.
bool KeepMarkRow(ROW_ARGS) {
  return true;
}

bool PermsRow(ROW_ARGS) {
  ClearMark();
  char* perms = driver.pM->m_szPermsText;
  // Clearing the whole buffer first and copying at most 259 characters keeps a terminator at the
  // end whatever the length of the host's text. A null pointer leaves the text empty.
  std::memset(perms, 0, kPermsTextChars);
  if (const char* text = reinterpret_cast<const char*>(lParam1)) std::strncpy(perms, text, kPermsTextChars - 1);
  return true;
}

// Front and back have their own table tag but share one length tag per colour.
struct GammaPair {
  uint16_t wTag;
  TagMember table;
  TagMember length;
};
constexpr GammaPair kGammaFiles[] = {
    {0x568, TagMember::GammaRedFront, TagMember::GammaRedLength},
    {0x706, TagMember::GammaRedBack, TagMember::GammaRedLength},
    {0x569, TagMember::GammaGreenFront, TagMember::GammaGreenLength},
    {0x707, TagMember::GammaGreenBack, TagMember::GammaGreenLength},
    {0x56A, TagMember::GammaBlueFront, TagMember::GammaBlueLength},
    {0x708, TagMember::GammaBlueBack, TagMember::GammaBlueLength},
    {0x56B, TagMember::GammaGrayFront, TagMember::GammaGrayLength},
    {0x709, TagMember::GammaGrayBack, TagMember::GammaGrayLength},
};

// A started driver loads the table itself and keeps the old one when the load fails.
bool ReadGammaFileRow(ROW_ARGS) {
  ClearMark();
  // Until the device is initialised and started, the message goes on to the kit unchanged.
  if (!driver.m_bDeviceInitialised || !driver.m_bStarted) return true;
  const GammaPair* pair = nullptr;
  for (const GammaPair& p : kGammaFiles)
    if (p.wTag == TagOf(lParam1)) pair = &p;
  if (!pair) {
    lResult = HostErrorOf(driver, ZON_ERR_PARAM);
    return false;
  }
  SDKTagBaseC& table = driver.Tags().Member(pair->table);
  SDKTagBaseC& length = driver.Tags().Member(pair->length);
  // The save must come before the load, because the branches below either restore this value or
  // flush it.
  table.SaveValue();
  int32_t lCode = 0;
  // LoadGammaFile can report failure by a negative return or by a throw; both end up in lCode, so
  // one test covers them.
  try {
    lCode = driver.LoadGammaFile(&table, &length, lParam2);
  } catch (int32_t lThrown) {
    lCode = lThrown;
  }
  if (lCode < 0) {
    lResult = HostErrorOf(driver, lCode);
    table.RestoreValue();
  } else {
    lResult = 0;
    table.FlushValue();
  }
  return false;
}

bool ScanAheadClearRow(ROW_ARGS) {
  ClearMark();
  driver.SendPanelEvent16(0);
  driver.SetPanelState(1, 1);
  driver.DataErase(0, 1, 1);
  try {
    driver.InitializeScanner();
  } catch (int32_t) {
    // The scanner is set up again at the next start of a batch.
  }
  if (Twain(driver)) {
    // NewStackRow sets this flag and StackRow tests it, so it has to drop once the pages scanned
    // ahead are erased.
    driver.pM->m_bTwainScanAheadStack = 0;
    // Closes the window above the scan-ahead dialog, but only one of the driver's own dialogs.
    if (HWND hDialog = driver.m_OpenDialogs.FindDialogWindow(kDialogScanAhead)) {
      HWND hAbove = GetWindow(hDialog, GW_HWNDPREV);
      if (hAbove && (driver.m_OpenDialogs.FindDialogId(hAbove) != 0 || hAbove == driver.m_OpenDialogs.hwndMainDialog))
        SendMessage(hAbove, WM_CLOSE, 0, 0);
    }
  }
  LeaveNewStack(driver);
  return true;
}

struct GammaMode {
  uint16_t wTag;
  TagMember mode;
};
constexpr GammaMode kGammaModes[] = {
    {0x56B, TagMember::GammaModeGrayFront}, {0x709, TagMember::GammaModeGrayBack},
    {0x568, TagMember::GammaModeRedFront},  {0x569, TagMember::GammaModeGreenFront},
    {0x56A, TagMember::GammaModeBlueFront}, {0x706, TagMember::GammaModeRedBack},
    {0x707, TagMember::GammaModeGreenBack}, {0x708, TagMember::GammaModeBlueBack},
};

// The gamma tables go with the next scan; until then no gamma mode is in force.
bool SendGammaRow(ROW_ARGS) {
  ClearMark();
  lResult = 0;
  const uint16_t wTag = TagOf(lParam1);
  // Tag 0 resets all the modes in the table, while 0x569 resets GammaModeGreenFront alone. An id
  // that is not listed resets nothing and still reports success.
  for (const GammaMode& g : kGammaModes)
    if (wTag == 0 || wTag == g.wTag) driver.Tags().Member(g.mode).SetLong(0, 0);
  return false;
}

// Borrows SendGammaRow for its effect and ignores its false, so the modes are reset and the
// message still reaches the kit.
bool SendGammaOnRow(ROW_ARGS) {
  ClearMark();
  SendGammaRow(driver, hContext, ZON_DRV_SENDGAMMA, lParam1, lParam2, lResult);
  return true;
}

bool SetNextRow(ROW_ARGS) {
  // Sleep holds up the calling thread for the whole half second.
  if (lParam1 == 0 && !Twain(driver)) Sleep(kSetNextPause);
  return true;
}

bool StackRow(ROW_ARGS) {
  ClearMark();
  HWND hSettings = driver.m_OpenDialogs.hwndMainDialog;
  // The page check is made only while no settings dialog is up. IsWindow covers a stored handle
  // whose window is already gone.
  if (Profile(driver, AppInfo::PageCheckMode) != 0 && !(hSettings && IsWindow(hSettings))) {
    int32_t lAnswer = ZON_DRV_STACKPAGE;
    try {
      // Any int32_t code thrown by the check means no page to the host; the code itself is not
      // passed on. The answer travels through lParam2, and lResult stays 0 in both cases.
      driver.PageStartCheck(0, 0, 1);
    } catch (int32_t) {
      lAnswer = ZON_DRV_STACKNOPAGE;
    }
    PutHost<int32_t>(lParam2, lAnswer);
    lResult = 0;
    return false;
  }
  // The panel stays open while the scan thread runs and for the first second after EndStackRow's
  // stamp. The unsigned subtraction survives the tick counter's wrap: an end at 0xFFFFFF00 and a
  // present tick of 0x400 give 0x500, or 1280 ms, so the panel closes.
  if ((Twain(driver) || Profile(driver, AppInfo::PanelCloseMode) != 0) && !driver.m_PageFlow.ScanThreadRunning() &&
      GetTickCount() - driver.pM->m_dwStackEndTick > kPanelCloseDelay)
    driver.CloseScanPanel();
  if (Twain(driver) && driver.pM->m_bTwainScanAheadStack) EnterNewStack(driver);
  return true;
}

bool NewStackRow(ROW_ARGS) {
  if (Twain(driver) && PreDispatchTagValue(driver, TagMember::ScanAhead) == 1) driver.pM->m_bTwainScanAheadStack = 1;
  // Unlike StackRow, this goes by whether the stack dialog is open, not by the scan thread or the
  // time elapsed.
  if ((Twain(driver) || Profile(driver, AppInfo::PanelCloseMode) != 0) && driver.IsDialogIdOpen(kDialogStack))
    driver.CloseScanPanel();
  EnterNewStack(driver);
  return true;
}

bool NewPageRow(ROW_ARGS) {
  driver.pM->m_bInNewPage = 1;
  return true;
}

bool EndZoneRow(ROW_ARGS) {
  EnterNewStack(driver);
  return true;
}

bool EndStackRow(ROW_ARGS) {
  ClearMark();
  driver.pM->m_dwStackEndTick = GetTickCount();
  driver.pM->m_bStackEnded = 1;
  return true;
}

bool GetStringRow(ROW_ARGS) {
  // Only the low 32 bits of lParam1 count, read as signed, so 0xFFFFFFFF asks for the text of code
  // -1. Without a buffer nothing is written and the result is still 0.
  if (char* text = reinterpret_cast<char*>(lParam2))
    driver.GetDriverErrorText(static_cast<int32_t>(static_cast<uint32_t>(lParam1)), text);
  lResult = 0;
  return false;
}

bool SwapWindowsRow(ROW_ARGS) {
  driver.SwapWindows(lParam1, lParam2);
  lResult = 0;
  return false;
}

// The host's dialog flags travel in the second parameter.
bool SetDialogRow(ROW_ARGS) {
  driver.pM->m_iDialogKind = wCode == ZON_DRV_SET_DIALOG ? kDialogRequestSettings : kDialogRequestMore;
  // lParam2 is a reference, so the kit receives the adjusted flags when the message goes on.
  lParam2 = DialogFlags(static_cast<uint32_t>(lParam2));
  return true;
}

// The extended dialog's record is one the host registered (0: none).
bool ExtendedDialogRow(ROW_ARGS) {
  // With handle 0 the option flag keeps its earlier value and only the dialog kind is set. An
  // unknown handle throws before either is touched.
  if (const uint32_t dwHandle = static_cast<uint32_t>(lParam2)) {
    auto* record = static_cast<SDKModelessHostRecord*>(
        km::runtime::ResolveHostObject(dwHandle, km::runtime::HostObjectKind::Record));
    if (!record) throw ZON_ERR_PARAM;
    // The registered record is changed in place, so the host's own copy carries the new flags
    // afterwards.
    record->dwFlags = DialogFlags(record->dwFlags);
    driver.pM->m_bExtendedDialogOption = record->dwReserved != 0 ? 1 : 0;
  }
  driver.pM->m_iDialogKind = kDialogRequestExtended;
  return true;
}

// Reading the horizontal resolution is the one rational read that leaves the mark standing.
bool GetRationalRow(ROW_ARGS) {
  if (TagOf(lParam1) != kTagXResolution) ClearMark();
  return true;
}

bool TwainInfoRow(ROW_ARGS) {
  ClearMark();
  driver.pM->m_bTwainMode = 1;
  return true;
}

bool SaveValueRow(ROW_ARGS) {
  if (TagOf(lParam1) != 0) return true;
  // Counted before the early return and the panel read, so that RestoreValueRow's decrement still
  // matches when the panel is skipped or its read fails. Saves of a single tag are not counted.
  ++driver.pM->m_nSaveValueDepth;
  if (Twain(driver) && driver.IsMultiWindow()) return true;
  try {
    driver.ScanReadPanel();
  } catch (int32_t) {
    // The panel's values are read again with the next save.
  }
  return true;
}

bool RestoreValueRow(ROW_ARGS) {
  if (TagOf(lParam1) == 0) --driver.pM->m_nSaveValueDepth;
  return true;
}

// The mark goes up only when a TWAIN host sets the page size; PreDispatchTagGetLong then leaves
// width and length to the kit. Setting another text tag takes it down, and a page size from a host
// outside TWAIN mode leaves it as it is.
bool SetAsciiRow(ROW_ARGS) {
  if (TagOf(lParam1) != kTagPageSize)
    ClearMark();
  else if (Twain(driver))
    g_bPageSizeSet = true;
  return true;
}

// Mode 1 and disabled tag files both end the message with result 0, so the host sees success
// although the kit is not asked.
bool SaveFileRow(ROW_ARGS) {
  lResult = 0;
  if (Profile(driver, AppInfo::SaveFileMode) == 1) return false;
  return driver.pM->m_bTagFilesEnabled != 0;
}

bool RestoreFileRow(ROW_ARGS) {
  lResult = 0;
  switch (Profile(driver, AppInfo::RestoreFileMode)) {
    case 1:
      return false;
    case 2:
      driver.TagSetDefault(0);
      return false;
    case 3:
      // A zero return ends the message here; any other value falls through to the tag-file test
      // below, as an unlisted mode does.
      if (driver.RestoreDefaultIni() == 0) return false;
      break;
    default:
      break;
  }
  return driver.pM->m_bTagFilesEnabled != 0;
}

// Must cover the same window-count and page-type cases as ChoiceLongRow, since a count of 1
// promises the single value that row returns.
bool ChoiceCountRow(ROW_ARGS) {
  const uint16_t wTag = TagOf(lParam1);
  if (!SingleWindowCount(driver, wTag) && !(wTag == kTagDetectPageType && ColorDetectionOff(driver))) return true;
  PutHost<uint16_t>(lParam2, 1);
  lResult = 0;
  return false;
}

bool ChoiceLongRow(ROW_ARGS) {
  const uint16_t wTag = TagOf(lParam1);
  int32_t lValue = 0;
  if (wTag == kTagImageWidth || wTag == kTagImageLength) {
    // A false return means the spread default does not apply and the kit answers. When it applies,
    // the size may be doubled: at orientation 1 a computed width of 2480 comes back as 4960, while
    // the length stays single.
    if (!PreDispatchSpreadDefault(driver, wTag, lValue)) return true;
  } else if (SingleWindowCount(driver, wTag)) {
    lValue = 1;
  } else if (wTag == kTagDetectPageType && ColorDetectionOff(driver)) {
    lValue = 0;
  } else {
    return true;
  }
  // The choice index in lParam1 is not looked at, so every index gets this same value.
  PutHost<int32_t>(lParam2, lValue);
  lResult = 0;
  return false;
}

#undef ROW_ARGS

}  // namespace

// The array size is the declared kPreDispatchRows, so the constant has to change together with the
// rows: too many entries do not compile, and too few leave empty ones at the end.
const PreDispatchRow MessagePreDispatchTable[kPreDispatchRows] = {
    {0x648, ClearMarkRow},
    {ZON_DRV_PERMS, PermsRow},
    {ZON_DRV_READGAMMAFILE, ReadGammaFileRow},
    {0x60D, ClearMarkRow},
    {0x645, ClearMarkRow},
    {ZON_DRV_SCANAHEADCLEAR, ScanAheadClearRow},
    {ZON_DRV_SENDGAMMA, SendGammaRow},
    {0x60C, SendGammaOnRow},
    {0x649, ClearMarkRow},
    {ZON_DRV_SETNEXT, SetNextRow},
    {ZON_DRV_STACK, StackRow},
    {ZON_DRV_NSTACK, NewStackRow},
    {ZON_DRV_NPAGE, NewPageRow},
    {ZON_DRV_EZONE, EndZoneRow},
    {ZON_DRV_ESTACK, EndStackRow},
    {ZON_DRV_GET_STRING, GetStringRow},
    {ZON_DRV_SWAP_WINDOWS, SwapWindowsRow},
    {ZON_DRV_SET_DIALOG, SetDialogRow},
    {ZON_DRV_SET_MORE, SetDialogRow},
    {ZON_DRV_EXTENDED_DIALOG, ExtendedDialogRow},
    {ZON_TAG_GET_LONG, PreDispatchTagGetLong},
    {ZON_TAG_GET_RATIONAL, GetRationalRow},
    {ZON_TAG_GET_ASCII, KeepMarkRow},
    {ZON_TAG_GET_LENGTH, KeepMarkRow},
    {zonmsg::kTwainInfo, TwainInfoRow},
    {ZON_TAG_SAVE_VALUE, SaveValueRow},
    {ZON_TAG_RESTORE_VALUE, RestoreValueRow},
    {ZON_TAG_SET_ASCII, SetAsciiRow},
    {ZON_TAG_SET_LONG, PreDispatchTagSetLong},
    {ZON_TAG_SET_DEFAULT, ClearMarkRow},
    {ZON_TAG_GET_LONG_DEF, PreDispatchTagGetLongDefault},
    {ZON_TAG_SAVE_FILE, SaveFileRow},
    {ZON_TAG_RESTORE_FILE, RestoreFileRow},
    {ZON_TAG_SAVE_FILEEX, SaveFileRow},
    {ZON_TAG_RESTORE_FILEEX, RestoreFileRow},
    {ZON_CHOICE_GET_COUNT, ChoiceCountRow},
    {ZON_CHOICE_GET_LONG, ChoiceLongRow},
    {ZON_CHOICE_GET_ASCII, KeepMarkRow},
    {ZON_CHOICE_GET_ASCII_LEN, KeepMarkRow},
};

}  // namespace km::driver
