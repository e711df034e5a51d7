// SDKDriverC::HandleMessage: the model's look at every host message before the kit's handler and
// its post-processing after it; the handler cache, the tag-id renumbering, the guard around the
// kit, and the restore from "default.ini".
#include "driver/object/PreDispatch.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/object/MakerFolders.h"
#include "driver/object/SDKDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/tags/SDKReadMemoC.h"
#include "kit/base/ZonCodes.h"
#include "platform/errors.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/sync.h"
#include "platform/ui/window.h"

namespace km::driver {

// Outlives one message only through a run of messages that have handlers: HandleMessage clears it
// on a message without one.
std::atomic<bool> g_bPageSizeSet{false};
// Reloaded from the WaitFilterThread option as each ZON_DRV_NSTACK ends, so a changed option
// counts from the next new stack. Nonzero lets ZON_DRV_SETNEXT wait for the filter thread.
std::atomic<int32_t> g_iWaitFilterThread{0};

namespace {

// The cache of every driver of the process and its lock.
std::mutex g_CacheLock;
// Direct-mapped by the low bits of the message code, so the number of entries must be a power of
// two. Codes with equal low bits, or two drivers handling the same code, displace each other's
// entry.
MessageHandlerCacheEntry g_MessageHandlerCache[kMessageHandlerCacheEntries];

constexpr uint16_t kTagBrightness = TagIdOf(TagMember::Brightness);
constexpr uint16_t kTagContrast = TagIdOf(TagMember::Contrast);
constexpr uint16_t kTagTextEnhanceContrast = TagIdOf(TagMember::TextEnhanceContrast);
constexpr uint16_t kTagDataOrientation = TagIdOf(TagMember::DataOrientation);
constexpr DWORD kDispatchHostPathChars = 260;

uint16_t Low16(uintptr_t lParam) { return static_cast<uint16_t>(lParam & 0xFFFF); }
uint16_t High16(uintptr_t lParam) { return static_cast<uint16_t>((lParam >> 16) & 0xFFFF); }
// The inverse of Low16 and High16. The cast to uint16_t keeps a negative tag id from spreading its
// sign into the window: window 1 with tag -2 gives 0x1FFFE.
uintptr_t TagParam(uint16_t wWindow, int16_t iTag) {
  return (static_cast<uintptr_t>(wWindow) << 16) | static_cast<uint16_t>(iTag);
}

// The tag requests whose tag id the host may give in its own numbering. The settings-file
// requests are not among them: their first parameter is the address of a section name.
bool IsRenumberedRequest(uint16_t wCode) {
  switch (wCode) {
    case ZON_TAG_GET_LONG: case ZON_TAG_GET_RATIONAL: case ZON_TAG_GET_ASCII: case ZON_TAG_GET_LENGTH:
    case zonmsg::kTwainInfo:
    case ZON_TAG_SET_ASCII: case ZON_TAG_SET_LONG: case ZON_TAG_SET_RATIONAL: case ZON_TAG_SET_LENGTH:
    case ZON_TAG_GET_LONG_DEF: case ZON_TAG_GET_RATIONAL_DEF: case ZON_TAG_GET_ASCII_DEF: case ZON_TAG_GET_LENGTH_DEF:
    case ZON_CHOICE_GET_COUNT: case ZON_CHOICE_GET_LONG: case ZON_CHOICE_GET_FLAGS:
      return true;
    default:
      // The range test relies on the numeric order of the ZON_TAG constants; a request placed
      // between these two is renumbered as well.
      return (wCode >= ZON_TAG_SET_DEFAULT && wCode <= ZON_TAG_RESTORE_VALUE) || wCode == 0x350;
  }
}

int32_t* ValueOf(uintptr_t lParam) { return reinterpret_cast<int32_t*>(lParam); }

}  // namespace

// Looks the code up in the cache slot and walks the table only when the slot belongs to another
// code or driver. A null handler is cached too, so a code without a row costs one walk, not one
// per message. The first row of a code wins.
bool FindPreDispatchHandler(const SDKDriverC* pDriver, uint16_t wCode, PreDispatchHandler& pfnHandler) {
  std::lock_guard<std::mutex> lock(g_CacheLock);
  MessageHandlerCacheEntry& entry = g_MessageHandlerCache[wCode & (kMessageHandlerCacheEntries - 1)];
  if (entry.wCode != wCode || entry.pDriver != pDriver) {
    entry = MessageHandlerCacheEntry{wCode, pDriver, nullptr};
    for (const PreDispatchRow& row : MessagePreDispatchTable) {
      if (row.wCode != wCode) continue;
      entry.pfnHandler = row.pfnHandler;
      break;
    }
  }
  pfnHandler = entry.pfnHandler;
  return pfnHandler != nullptr;
}

// Gives a copy taken under the lock. The slot may hold another code's entry, so the caller has to
// compare wCode.
MessageHandlerCacheEntry MessageHandlerCacheEntryOf(uint16_t wCode) {
  std::lock_guard<std::mutex> lock(g_CacheLock);
  return g_MessageHandlerCache[wCode & (kMessageHandlerCacheEntries - 1)];
}

// A tag whose read throws a code counts as 0, so callers can't tell it from a tag that is really
// 0.
int32_t PreDispatchTagValue(SDKDriverC& driver, TagMember member) {
  try {
    return driver.Tags().Member(member).GetLong(0);
  } catch (int32_t) {
    return 0;
  }
}

// Packs the code into the high word and the error tag into the low one: -4709 with tag 5 becomes
// 0xED9B0005. Only the low 16 bits of the code survive, and the shift is done unsigned because the
// codes are negative.
int32_t HostErrorOf(const SDKDriverC& driver, int32_t lCode) {
  return static_cast<int32_t>((static_cast<uint32_t>(lCode) << 16) | driver.m_wErrorTag);
}

}  // namespace km::driver

using namespace km::driver;

int32_t SDKDriverC::HandleMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  pM->m_pDriver = this;
  int32_t lResult = 0;
  const uint32_t dwContext = static_cast<uint32_t>(hHandle);
  pM->m_PanelLog.WriteHandleMessage(dwContext, wCode, lParam1, lParam2, nullptr);

  bool bContinue = ConvertTagId(wCode, lParam1, lResult);

  // The row runs outside the cache lock: it may sleep or send scanner commands.
  PreDispatchHandler pfnHandler = nullptr;
  if (FindPreDispatchHandler(this, wCode, pfnHandler)) {
    try {
      bContinue = pfnHandler(*this, hHandle, wCode, lParam1, lParam2, lResult);
    } catch (int32_t lCode) {
      // Without an error tag the code goes back bare, not shifted into the high word.
      lResult = m_wErrorTag != 0 ? HostErrorOf(*this, lCode) : lCode;
      bContinue = false;
    } catch (const std::bad_alloc&) {
      lResult = m_wErrorTag != 0 ? HostErrorOf(*this, ZON_ERR_NOMEM) : ZON_ERR_NOMEM;
      bContinue = false;
    }
  } else {
    g_bPageSizeSet = false;
  }

  // When the base is skipped, lResult keeps what the handler or ConvertTagId put there, and the
  // post-processing below still runs.
  if (bContinue) lResult = HandleMessageGuard(hHandle, wCode, lParam1, lParam2);

  // Undoes HostErrorOf; the int16_t cast brings the sign back, so 0xED9B0005 gives -4709.
  const int32_t lError = static_cast<int16_t>(static_cast<uint32_t>(lResult) >> 16);
  // Read after ConvertTagId has rewritten lParam1, so the cases below compare driver tag ids, not
  // host ones.
  const uint16_t wTag = Low16(lParam1);
  switch (wCode) {
    case ZON_DRV_SETNEXT:
      if (lParam1 == 0 && pM->m_bTwainMode && !pM->m_bScanLoopRunning && m_hFilterThread &&
          g_iWaitFilterThread.load() != 0) {
        WriteLog("Wait for filter thread...");
        // The wait is bounded; on a timeout the message is finished all the same.
        if (WaitForSingleObject(m_hFilterThread, kFilterThreadWaitMs) == WAIT_TIMEOUT)
          WriteLog("The filter thread did not end in time");
        WriteLog("Complete waiting");
      }
      break;
    case ZON_TAG_GET_LONG:
      if (int32_t* pValue = ValueOf(lParam2)) {
        // For tag 0 the value is itself a tag id, so it is turned back into the host's numbering,
        // the reverse of ConvertTagId.
        if (wTag == 0) {
          for (const TagIdPair* pair = TagIdConversionTable; pair->iHostId != 0; ++pair)
            if (*pValue == pair->iDriverId) *pValue = pair->iHostId;
        } else if (wTag == kTagDataOrientation) {
          *pValue = ConvertOrientationValue(*pValue, 0);
        }
      }
      break;
    case ZON_TAG_GET_LONG_DEF:
      if (int32_t* pValue = ValueOf(lParam2); pValue && wTag == kTagDataOrientation)
        *pValue = ConvertOrientationValue(*pValue, 0);
      break;
    case ZON_TAG_SET_DEFAULT:
      if (wTag == 0) RestoreHostIniDefaults();
      break;
    case ZON_DRV_NSTACK:
      g_iWaitFilterThread = OptionInt("WaitFilterThread", 0);
      if (lError != 0) pM->m_bTwainScanAheadStack = 0;
      LeaveNewStack(*this);
      break;
    case ZON_DRV_NPAGE:
      pM->m_bInNewPage = 0;
      break;
    case ZON_DRV_NZONE:
    case ZON_DRV_ESTACK:
      LeaveNewStack(*this);
      break;
    case ZON_DRV_DATA:
      // ZON_ERR_ENDZONE leaves scan-ahead on; other errors switch it off.
      if (lError != 0 && lError != ZON_ERR_ENDZONE) pM->m_bTwainScanAheadStack = 0;
      break;
    case ZON_DRV_SET_DIALOG:
    case ZON_DRV_SET_MORE:
      // The request's modal dialog has ended, however it ended (the close notices clear the kind
      // too, but a dialog that failed to open sends none).
      if (pM->m_iDialogKind != kDialogRequestNone) {
        pM->m_iDialogKind = kDialogRequestNone;
        SDKReadMemoC::StateChanged();  // the dialog kind the settings read
      }
      break;
    case ZON_DRV_STACK: {
      CreateScanPanel(0);
      const int32_t* pAnswer = ValueOf(lParam2);
      // A stack request can succeed and still answer that there is no page; that answer ends
      // scan-ahead just as an error does.
      const bool bNoPage = pAnswer && *pAnswer == ZON_DRV_STACKNOPAGE;
      if (lError != 0 || bNoPage) {
        pM->m_dwStackEndTick = 0;
        pM->m_bTwainScanAheadStack = 0;
      }
      if (bNoPage) LeaveNewStack(*this);
      break;
    }
    default:
      break;
  }

  // A later success does not reset LastError; it keeps the last failure.
  if (m_bDeviceInitialised && m_bStarted && lError != 0) {
    try {
      Tags().Member(TagMember::LastError).SetLong(0, lError);
    } catch (int32_t) {
      // The answer to the host stands whether the tag took the code or not.
    }
  }
  pM->m_PanelLog.WriteHandleMessage(dwContext, wCode, lParam1, lParam2, &lResult);
  return lResult;
}

// Turns a code thrown by the base into the return value, unshifted, after logging it and showing a
// message box that holds the call until it is dismissed. Exceptions of other types pass through.
int32_t SDKDriverC::HandleMessageGuard(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  uint32_t dwCaught = 0;
  try {
    return SDKDriverBaseC::HandleMessage(hHandle, wCode, lParam1, lParam2);
  } catch (int32_t lCode) {
    dwCaught = static_cast<uint32_t>(lCode);
  } catch (uint32_t dwCode) {
    dwCaught = dwCode;
  }
  char text[128] = "";
  std::snprintf(text, sizeof text, "HandleMessage(0x%04x) received exception 0x%08x", static_cast<unsigned>(wCode),
                static_cast<unsigned>(dwCaught));
  WriteLog(text);
  MessageBox(GetActiveWindow(), text, "HandleMessage", MB_OK);
  return static_cast<int32_t>(dwCaught);
}

// Rewrites lParam1 from the host's tag id to the driver's, keeping the window word. Returns false,
// with lResult set, when the host uses a driver id that the table gives a host number.
bool SDKDriverC::ConvertTagId(uint16_t wCode, uintptr_t& lParam1, int32_t& lResult) {
  if (!IsRenumberedRequest(wCode)) return true;
  const uint16_t wTag = Low16(lParam1);
  const uint16_t wWindow = High16(lParam1);
  if (wTag == kTagBrightness) {
    // Brightness moves to TextEnhanceBrightness only for models with a text-enhancement kind
    // that this one does not have.
    return true;
  }
  if (wTag == kTagContrast) {
    if (PreDispatchTagValue(*this, TagMember::FilterTextEnhancedEx) != 0)
      lParam1 = TagParam(wWindow, static_cast<int16_t>(kTagTextEnhanceContrast));
    return true;
  }
  for (const TagIdPair* pair = TagIdConversionTable; pair->iHostId != 0; ++pair) {
    // The table's ids are signed, so the tag is cast first: 0xFFF0 matches -16 only as int16_t.
    if (static_cast<int16_t>(wTag) == pair->iHostId) {
      lParam1 = TagParam(wWindow, pair->iDriverId);
      if (GetWriteLogMode() != 0)
        LogPrintf("Tag %#04x is converted to %#04x", static_cast<unsigned>(static_cast<uint16_t>(pair->iHostId)),
                  static_cast<unsigned>(static_cast<uint16_t>(pair->iDriverId)));
      break;
    }
    if (static_cast<int16_t>(wTag) == pair->iDriverId) {
      lResult = HostErrorOf(*this, ZON_ERR_NOTAG);
      return false;
    }
  }
  return true;
}

// Both early returns come before any tag is touched, so a missing folder or section leaves the
// current settings as they are.
int32_t SDKDriverC::RestoreDefaultIni() {
  std::string folder;
  if (GetMakerFolder(static_cast<int32_t>(MakerFolder::Maker), folder) != ERROR_SUCCESS || folder.size() >= MAX_PATH)
    return kErrNoDefaultSection;
  const std::string path = folder + "default.ini";

  char hostPath[kDispatchHostPathChars] = "";
  std::strncpy(hostPath, pM->m_AppInfo.HostPath(), sizeof hostPath - 1);
  const char* hostName = std::strrchr(hostPath, '\\');
  hostName = hostName ? hostName + 1 : hostPath;
  // Module "M" in the host "C:\App\Scan.exe" reads the section "M-Scan.exe".
  const std::string section = std::string(m_szModuleName) + "-" + hostName;

  // Only whether the section has content matters, so a buffer too small for all of it is enough.
  char probe[16] = "";
  if (GetPrivateProfileSection(section.c_str(), probe, sizeof probe, path.c_str()) == 0) return kErrNoDefaultSection;
  // Defaults go first: the other way round they would overwrite the values just restored from the
  // file.
  TagSetDefault(0);
  TagRestoreFile(reinterpret_cast<uintptr_t>(section.c_str()), reinterpret_cast<uintptr_t>(path.c_str()));
  return 0;
}

// The first call needs a panel and both tags nonzero; the remaining steps run even without a
// panel. Dialogs of id 1 get WM_DESTROY before the panel is hidden and destroyed.
void SDKDriverC::CloseScanPanel() {
  if (pM->m_pRuvPanel && PreDispatchTagValue(*this, TagMember::ManualFeedEx) != 0 &&
      PreDispatchTagValue(*this, TagMember::PanelMode) != 0)
    ShowScanPanel(8, 1);
  m_OpenDialogs.SendToDialogsOfId(1, WM_DESTROY, 0, 0);
  ShowScanPanel(0, 0);
  DestroyScanPanel();
}

bool SDKDriverC::IsDialogIdOpen(int32_t lDialogId) const { return m_OpenDialogs.IsDialogOpen(lDialogId); }

