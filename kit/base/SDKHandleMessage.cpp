// SDKDriverBaseC::HandleMessage: the kit's dispatch of host messages and the host result form.
#include <cstring>
#include <new>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKMessageNames.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"
#include "runtime/hostobjects.h"

namespace {

// Messages after which the time of the last batch message is taken.
bool IsBatchMessage(uint16_t wCode) {
  switch (wCode) {
    case ZON_DRV_SSTACK: case ZON_DRV_SPAGE: case ZON_DRV_SZONE:
    case ZON_DRV_ESTACK: case ZON_DRV_EPAGE: case ZON_DRV_EZONE:
    case ZON_DRV_NDATA: case ZON_DRV_DATA: case ZON_DRV_STACK: case ZON_DRV_SCANAHEADCLEAR:
      return true;
    default:
      return false;
  }
}

// Messages a restricted instance serves.
bool AllowedWhenRestricted(uint16_t wCode) {
  switch (wCode) {
    case ZON_DRV_EDRIVER: case ZON_DRV_GET_STRING: case zonmsg::kRestrictedExtra:
    case ZON_DRV_EXTRADRIVER: case ZON_DRV_EXTRASTACK: case ZON_DRV_EXTRAPAGE: case ZON_DRV_EXTRAZONE:
      return true;
    default:
      return false;
  }
}

// ServeMessage hands these codes to TagRequest before its own switch and returns the answer as it
// is. The save, flush and restore codes are left out because their answer is dropped there and the
// host gets 0.
bool IsTagRequest(uint16_t wCode) {
  switch (wCode) {
    case ZON_TAG_GET_LONG: case ZON_TAG_GET_RATIONAL: case ZON_TAG_GET_ASCII: case ZON_TAG_GET_LENGTH:
    case zonmsg::kTwainInfo:
    case ZON_TAG_GET_LONG_DEF: case ZON_TAG_GET_RATIONAL_DEF: case ZON_TAG_GET_ASCII_DEF:
    case ZON_TAG_GET_LENGTH_DEF: case ZON_TAG_GET_TYPE:
    case zonmsg::kAffectCount: case zonmsg::kAffect:
    case ZON_CHOICE_GET_COUNT: case ZON_CHOICE_GET_LONG: case ZON_CHOICE_GET_RATIONAL:
    case ZON_CHOICE_GET_ASCII: case ZON_CHOICE_GET_ASCII_LEN: case ZON_CHOICE_GET_FLAGS:
    case ZON_CHOICE_MODIFY_LONG: case ZON_CHOICE_MODIFY_RATIONAL: case ZON_CHOICE_MODIFY_ASCII:
      return true;
    default:
      return false;
  }
}

// Both ends of the range count as private. ServeMessage uses this to keep private tag settings
// from being forwarded.
bool IsPrivateTag(uint16_t wTagID) { return wTagID >= TAG_PRIVATE_FIRST && wTagID <= TAG_PRIVATE_LAST; }

// Gives trace lines and strnlen a readable text when the host passes a null address.
const char* HostText(uintptr_t lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  return text ? text : "";
}

}  // namespace

// A thrown plain code (-1 .. -65536) takes the host's error tag; a host result passes unchanged.
int32_t SDKDriverBaseC::ToHostResult(int32_t lCode) const {
  // The code moves to the high word and the tag fills the low one: -5 is 0xFFFFFFFB, and with tag
  // 0x1234 it becomes 0xFFFB1234. The tag later lets GetString tell whose error it is.
  if (lCode < 0 && (static_cast<uint32_t>(lCode) >> 16) == 0xFFFF)
    return static_cast<int32_t>((static_cast<uint32_t>(lCode) << 16) | m_wErrorTag);
  return lCode;
}

namespace {

// Keeps the low 32 bits and their sign for %ld, so 0xFFFFFFFF prints as -1 even where long is 64
// bits wide.
long AsLong(uintptr_t lParam) { return static_cast<int32_t>(static_cast<uint32_t>(lParam)); }

}  // namespace

// Wraps ServeMessage with timing, tracing and error conversion. Thrown int32_t codes and a failed
// allocation become host results here; other exception types pass through to the caller.
int32_t SDKDriverBaseC::HandleMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  m_dwLastMessageTime = GetTickCount();
  // Has to live until the last trace line, since name may point into it.
  SDKMessageNameBuffer nameBuffer;
  const char* name = SDKMessageName(wCode, nameBuffer);
  SDKPrint(SDK_TRACE_UNKNOWN, "in handlemessage %08x, %s, %08x, %08x", static_cast<unsigned>(hHandle), name,
           static_cast<unsigned>(lParam1), static_cast<unsigned>(lParam2));

  int32_t result = 0;
  try {
    // Without a context block the instance counts as normal, so the restriction below does not
    // apply.
    uint32_t mode = m_pContextBlock ? m_pContextBlock->dwInstanceMode : SDK_INSTANCE_NORMAL;
    // A normal instance clears the scan-ahead state through the runtime before it starts. The
    // block is tested again because mode also reads as normal when there is none.
    if (wCode == ZON_DRV_SDRIVER && m_pContextBlock && mode == SDK_INSTANCE_NORMAL)
      SendThroughRuntime(ZON_DRV_SCANAHEADCLEAR, 0, 0);
    if (mode == SDK_INSTANCE_RESTRICTED && !AllowedWhenRestricted(wCode)) throw ZON_ERR_REMOTE;
    result = ServeMessage(hHandle, wCode, lParam1, lParam2);
    // Reached when ServeMessage returns, even with a negative result; a throw leaves the old batch
    // time in place.
    if (IsBatchMessage(wCode)) m_dwLastBatchMessageTime = GetTickCount();
  } catch (int32_t code) {
    result = ToHostResult(code);
  } catch (const std::bad_alloc&) {
    result = ToHostResult(ZON_ERR_NOMEM);
  }

  if (result < 0) {
    char text[SDK_ERROR_TEXT_SIZE] = "";
    SDKFormatErrorText(this, result, text, 0);
    int16_t high = static_cast<int16_t>(static_cast<uint32_t>(result) >> 16);
    // The error number is normally in the high word: 0xFFFB1234 gives -5. A high word of -1 means
    // the number is read from the low word instead, so a plain 0xFFFFFFFB also gives -5.
    int32_t number = high == -1 ? static_cast<int16_t>(result & 0xFFFF) : high;
    SDKPrint(SDK_TRACE_OPAL_MSG, "Returning Error 0x%x (%d): \"%s\"\n", static_cast<unsigned>(result), number, text);
  } else {
    SDKPrint(SDK_TRACE_UNKNOWN, "Returning SUCCESS\n");
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "out of handlemessage %08x, %s, %08x, %08x", static_cast<unsigned>(hHandle), name,
           static_cast<unsigned>(lParam1), static_cast<unsigned>(lParam2));
  return result;
}

// Tries four stages in turn: tag requests, the main switch, the traced table, and finally
// ForwardMessage for codes that none of them serve. Failures leave either as a negative answer or
// as a thrown code that HandleMessage converts.
int32_t SDKDriverBaseC::ServeMessage(uintptr_t hHandle, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  const uint16_t low1 = static_cast<uint16_t>(lParam1 & 0xFFFF);
  if (IsTagRequest(wCode)) return TagRequest(wCode, lParam1, lParam2);

  switch (wCode) {
    case ZON_DRV_PERMS:
      DriverPerms(lParam1, lParam2);
      return 0;
    case ZON_DRV_SETNEXT:
      SetNext(reinterpret_cast<const SDKNextElement*>(lParam1));
      return 0;
    case zonmsg::kGetNext:
      GetNext(reinterpret_cast<SDKNextElement*>(lParam2));
      return 0;
    case ZON_DRV_SET_DIALOG: {
      int32_t answer = DialogBracket("ZON_DRV_SET_DIALOG\n",
                                     [](SDKDriverBaseC& d, uintptr_t p1, uintptr_t p2) { return d.SetDialog(p1, p2); },
                                     lParam1, lParam2);
      // The paint callback lasts for one dialog. With m_pfnPaint at 0, a later SetPaintCallback
      // finds no old callback to detach.
      m_pfnPaint = 0;
      m_pPaintData = 0;
      return answer;
    }
    case zonmsg::kAboutDialog:
      SDKPrint(SDK_TRACE_OPAL_MSG, "About Dialog\n");
      AboutDialog(lParam1);
      return 0;
    case ZON_DRV_CONFIGURE:
      ConfigureDialog(lParam1);
      // The configuration dialog may have changed the connection, so a started driver closes and
      // opens again with the stored one.
      Reconnect();
      return 0;
    case ZON_DRV_SET_MORE:
      DialogBracket("ZON_DRV_SET_MORE\n",
                    [](SDKDriverBaseC& d, uintptr_t p1, uintptr_t) { d.MoreDialog(p1); return 0; }, lParam1, lParam2);
      return 0;
    case zonmsg::kAreaDialog:
      SDKPrint(SDK_TRACE_OPAL_MSG, "Area Dialog\n");
      AreaDialog(lParam1, lParam2);
      return 0;
    case ZON_DRV_EXTENDED_DIALOG:
      return DialogBracket("ZON_DRV_EXTENDED_DIALOG\n",
                           [](SDKDriverBaseC& d, uintptr_t p1, uintptr_t p2) { return d.ExtendedDialog(p1, p2); },
                           lParam1, lParam2);
    case ZON_DRV_SET_PAINT_CALLBACK:
      SetPaintCallback(lParam1, lParam2);
      return 0;
    case ZON_DRV_WIA_DIALOG:
      return DialogBracket("ZON_DRV_WIA_DIALOG\n",
                           [](SDKDriverBaseC& d, uintptr_t p1, uintptr_t p2) { return d.WiaDialog(p1, p2); },
                           lParam1, lParam2);
    case ZON_DRV_SET_ERROR:
      SDKPrint(SDK_TRACE_OPAL_MSG, "ZON_DRV_SET_ERROR (Err=%d (0x%x)\n", static_cast<int32_t>(lParam1),
               static_cast<uint32_t>(lParam1));
      // Stored for later errors: ToHostResult stamps it on them, and GetString compares against
      // it.
      m_wErrorTag = low1;
      return 0;
    case ZON_DRV_GET_STRING:
      GetString(static_cast<uint32_t>(lParam1), reinterpret_cast<char*>(lParam2));
      return 0;
    case ZON_DRV_GET_EXTENDED_ERROR_LENGTH:
      return GetExtendedErrorLength();
    case ZON_DRV_GET_EXTENDED_ERROR:
      return GetExtendedError(lParam1, lParam2);
    case ZON_TAG_SET_ASCII:
    case ZON_TAG_SET_LONG:
    case ZON_TAG_SET_RATIONAL:
    case ZON_TAG_SET_LENGTH:
      // The driver takes the value before the rest of the chain does; if TagSetting throws,
      // nothing is forwarded.
      TagSetting(wCode, lParam1, lParam2);
      return IsPrivateTag(low1) ? 0 : ForwardMessage(wCode, lParam1, lParam2);
    case ZON_TAG_SET_DEFAULT:
      TagSetDefault(low1);
      return 0;
    case ZON_TAG_SAVE_VALUE:
    case ZON_TAG_FLUSH_VALUE:
    case ZON_TAG_RESTORE_VALUE:
      TagRequest(wCode, lParam1, lParam2);
      return 0;
    case ZON_TAG_SAVE_FILE:
      // While a scan runs, this and the three file messages below leave the tags alone and still
      // answer 0.
      if (!m_bScanning) TagSaveFile(lParam1, lParam2);
      return 0;
    case ZON_TAG_RESTORE_FILE:
      if (!m_bScanning) TagRestoreFile(lParam1, lParam2);
      return 0;
    case ZON_TAG_SAVE_FILEEX:
      if (!m_bScanning) TagSaveFileEx(lParam1, lParam2);
      return 0;
    case ZON_TAG_RESTORE_FILEEX:
      if (!m_bScanning) TagRestoreFileEx(lParam1, lParam2);
      return 0;
    case ZON_DRV_NDRIVER:
      NewDriver();
      return 0;
    case ZON_DRV_NSTACK:
      SDKPrint(SDK_TRACE_OPAL_MSG, "New Stack (lParam1=%ld)\n", AsLong(lParam1));
      return NewLevel(hHandle, wCode, lParam1, lParam2);
    case ZON_DRV_NPAGE:
      SDKPrint(SDK_TRACE_OPAL_MSG, "New Page (lParam1=%ld)\n", AsLong(lParam1));
      return NewLevel(hHandle, wCode, lParam1, lParam2);
    case ZON_DRV_NZONE:
      SDKPrint(SDK_TRACE_OPAL_MSG, "New Zone (lParam1=%ld)\n", AsLong(lParam1));
      return NewLevel(hHandle, wCode, lParam1, lParam2);
    case ZON_DRV_SDRIVER:
      StartDriver();
      FixUpTagIDs();
      return 0;
    case ZON_DRV_SSTACK:
      SDKPrint(SDK_TRACE_OPAL_MSG, "ZON_DRV_SSTACK\n");
      return 0;
    case ZON_DRV_SPAGE:
      // Clears the job separator mark of an earlier page before this one starts, except in the
      // ScanTags state. The lookup comes first because not every driver has the tag.
      if (ScanState.load() != ScanTags && FindTag(TAG_JOBSEPDETECTED)) TagSetLong(TAG_JOBSEPDETECTED, 0, 0);
      StartPage(1);
      return 0;
    case ZON_DRV_SZONE:
      SDKPrint(SDK_TRACE_OPAL_MSG, "ZON_DRV_SZONE\n");
      return 0;
    case ZON_DRV_EDRIVER:
      EndDriver();
      return 0;
    case ZON_DRV_ESTACK:
      SDKPrint(SDK_TRACE_OPAL_MSG, "End Stack\n");
      return EndLevel(hHandle, wCode, lParam1, lParam2);
    case ZON_DRV_EPAGE:
      SDKPrint(SDK_TRACE_OPAL_MSG, "End Page\n");
      return EndLevel(hHandle, wCode, lParam1, lParam2);
    case ZON_DRV_EZONE:
      SDKPrint(SDK_TRACE_OPAL_MSG, "End Zone\n");
      return EndLevel(hHandle, wCode, lParam1, lParam2);
    case ZON_DRV_NDATA:
      return NewData(hHandle, wCode, lParam1, lParam2);
    case ZON_DRV_DATA:
      // lParam1 packs two 16-bit values: 0x00021000 passes 0x1000 and then 2. The data address is
      // lParam2.
      return PutData(lParam2, low1, static_cast<uint16_t>((lParam1 >> 16) & 0xFFFF));
    case ZON_DRV_FORWARD:
      Forward(lParam1);
      // The driver acts first, then the next element gets the same message; its answer is dropped.
      SendToNext(wCode, lParam1, lParam2);
      return 0;
    case ZON_DRV_STACK:
      // The runtime gets the message first, but the host's answer comes from PageStatus.
      SendThroughRuntime(wCode, lParam1, lParam2);
      return PageStatus(lParam1, lParam2);
    case ZON_DRV_SCANAHEADCLEAR:
      SendThroughRuntime(wCode, lParam1, lParam2);
      return ScanAheadClear();
    case ZON_DRV_SENDGAMMA:
      SDKPrint(SDK_TRACE_OPAL_MSG, "SendGamma\n");
      return SendGamma(low1);
    case ZON_DRV_SENDDITHER:
      SDKPrint(SDK_TRACE_OPAL_MSG, "SendDither\n");
      return SendDither(low1);
    case ZON_DRV_READGAMMAFILE:
      SDKPrint(SDK_TRACE_OPAL_MSG, "ReadGammaFile\n");
      return ReadGammaFile(low1, lParam2);
    case ZON_DRV_READDITHERFILE:
      SDKPrint(SDK_TRACE_OPAL_MSG, "ReadDitherFile\n");
      return ReadDitherFile(low1, lParam2);
    case zonmsg::kGetCounterTags:
      SDKPrint(SDK_TRACE_OPAL_MSG, "Get Counter Tags\n");
      // The counter tag must exist and be non-zero. Otherwise the host's buffer stays untouched
      // and the answer is still 0.
      if (FindTag(TAG_COUNTERENABLE) && TagGetLongNE(TAG_COUNTERENABLE, 0, 0) != 0) {
        GetCounterTags(low1, lParam2);
        // The host's buffer holds at most low1 bytes, and a text cut to them has no terminator:
        // the line shows no more than the buffer holds.
        const char* text = HostText(lParam2);
        SDKPrint(SDK_TRACE_OPAL_MSG, "Get Counter Tags returns [%.*s]\n", static_cast<int>(strnlen(text, low1)), text);
      }
      return 0;
    case zonmsg::kSetCounterTags:
      SDKPrint(SDK_TRACE_OPAL_MSG, "Set Counter Tags gets [%s]\n", HostText(lParam2));
      if (FindTag(TAG_COUNTERENABLE) && TagGetLongNE(TAG_COUNTERENABLE, 0, 0) != 0) SetCounterTags(lParam2);
      return 0;
    case ZON_DRV_NETWORK_RESPOND: {
      SDKPrint(SDK_TRACE_OPAL_MSG, "Enter Network Respond message.\n");
      int32_t answer = NetworkRespond();
      SDKPrint(SDK_TRACE_OPAL_MSG, "Exit Network Respond message.  Returning %ld\n", static_cast<long>(answer));
      return answer;
    }
    default:
      break;
  }

  // Rows with an entry and an exit line around one operation whose answer is the result.
  struct Traced {
    uint16_t wCode;
    const char* pszWhat;
  };
  // A new row also needs a case in the switch below, or its message is traced and answered with 0.
  // Codes already returned by the main switch do not get this far.
  static constexpr Traced kTraced[] = {
      {ZON_DRV_NETWORK_OPEN, "Network Open"},
      {zonmsg::kEndorserPrintString, "Endorser Print String"},
      {ZON_DRV_NETWORK_OPENDIALOG, "Network Open Dialog"},
      {zonmsg::kShareScanner, "Network Share Scanner"},
      {zonmsg::kStopSharingScanner, "Network Stop Sharing Scanner"},
      {zonmsg::kAddNetworkConfig, "Network Add Config"},
      {zonmsg::kDeleteNetworkConfig, "Network Delete Config"},
      {zonmsg::kProfileSave, "Profile Save"},
      {zonmsg::kProfileDelete, "Profile Delete"},
      {zonmsg::kProfileImport, "Profile Import"},
  };
  for (const Traced& t : kTraced) {
    if (t.wCode != wCode) continue;
    SDKPrint(SDK_TRACE_OPAL_MSG, "Enter %s message.\n", t.pszWhat);
    int32_t answer = 0;
    switch (wCode) {
      case ZON_DRV_NETWORK_OPEN: answer = NetworkOpen(); break;
      case zonmsg::kEndorserPrintString: answer = EndorserPrintString(lParam2); break;
      case ZON_DRV_NETWORK_OPENDIALOG: answer = NetworkOpenDialog(lParam1, lParam2); break;
      case zonmsg::kShareScanner: answer = NetworkShareScanner(lParam2); break;
      case zonmsg::kStopSharingScanner: answer = NetworkStopSharingScanner(lParam1, lParam2); break;
      case zonmsg::kAddNetworkConfig: answer = NetworkAddConfig(lParam2); break;
      case zonmsg::kDeleteNetworkConfig: answer = NetworkDeleteConfig(lParam2); break;
      case zonmsg::kProfileSave: answer = ProfileSave(lParam2); break;
      case zonmsg::kProfileDelete: answer = ProfileDelete(lParam2); break;
      case zonmsg::kProfileImport: answer = ProfileImport(lParam2); break;
    }
    SDKPrint(SDK_TRACE_OPAL_MSG, "Exit %s message.\n", t.pszWhat);
    return answer;
  }
  // What this driver does not know goes on to the rest of the chain, whose answer is returned.
  return ForwardMessage(wCode, lParam1, lParam2);
}

// Runs a dialog with the UseOldAffects tag switched off, and puts the tag's value back however
// the dialog ends.
int32_t SDKDriverBaseC::DialogBracket(const char* pszTrace, int32_t (*pfnRun)(SDKDriverBaseC&, uintptr_t, uintptr_t),
                                      uintptr_t lParam1, uintptr_t lParam2) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "%s", pszTrace);
  // A driver without the tag runs the dialog plain, with nothing to save or restore.
  bool bracketed = FindTag(TAG_USEOLDAFFECTS) != nullptr;
  if (bracketed) {
    TagSaveValue(TAG_USEOLDAFFECTS);
    // The value is already saved at this point, so a failed set must restore it before the error
    // travels on.
    try {
      TagSetLong(TAG_USEOLDAFFECTS, 0, 0);
    } catch (...) {
      TagRestoreValue(TAG_USEOLDAFFECTS);
      throw;
    }
  }
  int32_t answer = 0;
  try {
    answer = pfnRun(*this, lParam1, lParam2);
  } catch (...) {
    // The rethrow keeps the original code, which HandleMessage turns into the host's result.
    if (bracketed) TagRestoreValue(TAG_USEOLDAFFECTS);
    throw;
  }
  if (bracketed) TagRestoreValue(TAG_USEOLDAFFECTS);
  return answer;
}

void SDKDriverBaseC::SetPaintCallback(uintptr_t lParam1, uintptr_t lParam2) {
  using km::runtime::HostObjectKind;
  SDKPrint(SDK_TRACE_OPAL_MSG, "ZON_DRV_SET_PAINT_CALLBACK\n");
  uint32_t callback = static_cast<uint32_t>(lParam1);
  auto resolve = [](uint32_t handle) {
    return km::runtime::ResolveHostFunction<int32_t(uint32_t, uint32_t, uint32_t)>(handle, HostObjectKind::PaintCallback);
  };
  // Resolved before a field changes, so a bad handle throws and leaves the current callback
  // working. Handle 0 is valid and removes the callback.
  SDKPaintCallback newProc = resolve(callback);
  if (callback != 0 && !newProc) throw ZON_ERR_PARAM;  // not a callback the host registered
  bool changed = callback != m_pfnPaint;
  if (m_pfnPaint != 0 && changed) {
    // The old callback is told with its own data, so this must run before m_pPaintData is
    // overwritten. A handle that no longer resolves is skipped.
    if (SDKPaintCallback old = resolve(m_pfnPaint)) old(SDK_PAINT_DETACH, 0, m_pPaintData);
  }
  m_pfnPaint = callback;
  m_pPaintData = static_cast<uint32_t>(lParam2);
  // Attach is sent just for a new handle; setting the same one again merely replaces its data. A
  // negative answer refuses the attachment, and the callback is dropped.
  if (newProc && changed && newProc(SDK_PAINT_ATTACH, 0, m_pPaintData) < 0) m_pfnPaint = 0;
}

// Does nothing before the driver is started. Otherwise it closes, reads the Connection entry from
// the ini section named after the module, and opens with it.
void SDKDriverBaseC::Reconnect() {
  if (!m_bStarted) return;
  Close();
  char section[MAX_PATH + 1] = "";
  SDKGetModuleName(section);
  char connection[64] = "";
  SDKIniGetString(section, "Connection", "", connection, sizeof(connection));
  try {
    Open(connection);
  } catch (int32_t code) {
    // A connection rejected with ZON_ERR_PARAM does not fail the configure message; other codes go
    // up to HandleMessage.
    if (code != ZON_ERR_PARAM) throw;
  }
}

int32_t SDKDriverBaseC::PageStatus(uintptr_t lParam1, uintptr_t lParam2) {
  SDKPrint(SDK_TRACE_OPAL_MSG, "ZON_DRV_STACK\n");
  // Cleared before PageLoaded runs, so a mark found set afterwards does not come from an earlier
  // page.
  if (FindTag(TAG_JOBSEPDETECTED)) TagSetLong(TAG_JOBSEPDETECTED, 0, 0);
  int32_t answer = PageLoaded(lParam1);
  // The host gets the unpacked answer here, if it gave an address, because the return value below
  // folds three different answers into 0.
  if (int32_t* out = reinterpret_cast<int32_t*>(lParam2)) *out = answer;
  if (answer == 0 || answer == ZON_DRV_STACKNOPAGE || answer == ZON_DRV_STACKPAGE) return 0;
  uint16_t status = m_pContextBlock ? m_pContextBlock->wHostStatus : 0;
  // Other answers go in the high word with the host status in the low one: -5 with status 7
  // becomes 0xFFFB0007.
  return static_cast<int32_t>((static_cast<uint32_t>(answer) << 16) | status);
}

// Finds the text of an error, from the chain or from the driver itself, and writes it to pszText.
// It returns 1 whether or not a text was found.
int32_t SDKDriverBaseC::GetString(uint32_t dwValue, char* pszText) {
  // A plain code is moved into host form with an empty tag: 0xFFFFFFFB becomes 0xFFFB0000, which
  // is then handled as the driver's own error.
  if ((dwValue >> 16) == 0xFFFF) dwValue = (dwValue & 0xFFFF) << 16;
  uint16_t tag = static_cast<uint16_t>(dwValue & 0xFFFF);
  if (tag != 0 && tag != m_wErrorTag) {
    // The text belongs to another element of the chain.
    if (m_Next[m_nLevel].dwHandle != 0 &&
        SendToNext(ZON_DRV_GET_STRING, dwValue, reinterpret_cast<uintptr_t>(pszText)) >= 0) {
      SDKPrint(SDK_TRACE_OPAL_MSG, "GetString (0x%x string=\"%s\")\n", dwValue, pszText ? pszText : "");
      // pszText itself was passed along the chain, so nothing is copied here.
      return 1;
    }
    // No element answered: give the driver's own text of the error number.
    dwValue &= 0xFFFF0000u;
  }
  // Text ids are the positive error numbers: a high word of 0xFFFB is -5 as a signed value, giving
  // id 5.
  uint32_t id = static_cast<uint16_t>(-static_cast<int16_t>(dwValue >> 16));
  char loaded[128] = "";
  if (const char* text = SDKLoadString(id)) {
    // The driver's own string wins, and the runtime's text is the fallback. If both are missing,
    // pszText is left as the host passed it.
    SDKCopyText(loaded, text, sizeof(loaded));
  } else if (SDKRtErrorText(OwnHandle(), static_cast<int32_t>(dwValue & 0xFFFF0000u), loaded, 128) < 0) {
    return 1;
  }
  SDKContextGuardC guard(this);
  std::string localised = SDKLocalise(loaded);
  // The host's buffer has no stated size; the texts are at most 127 characters before
  // localisation, so a localised form is cut there too.
  if (pszText) SDKCopyText(pszText, localised.c_str(), sizeof(loaded));
  SDKPrint(SDK_TRACE_OPAL_MSG, "GetString (0x%x string=\"%s\")\n", dwValue, localised.c_str());
  return 1;
}
