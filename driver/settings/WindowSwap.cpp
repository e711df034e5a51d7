// Exchanging every per-window setting of two scan windows (ZON_DRV_SWAP_WINDOWS).
//
// Both windows' values are read first, then each window takes the other's through the settings'
// own set operations, so their follow-ups run. The availability bypass is on meanwhile, so that
// no availability rule refuses a set; it and the Window setting are put back on every exit.
#include <cstdint>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/TagValueList.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {

// Puts the Window setting and the availability bypass back when the swap ends, thrown or not.
class SwapWindowsRestore {
 public:
  // The initialisers save the bypass and the window before the body switches the bypass on, so the
  // caller's state is what gets restored.
  explicit SwapWindowsRestore(SDKDriverC& driver)
      : m_driver(driver), m_bIgnore(driver.GetIgnoreAvailability()), m_lWindow(driver.GetWindowValue()) {
    m_driver.SetIgnoreAvailability(true);
  }
  SwapWindowsRestore(const SwapWindowsRestore&) = delete;
  SwapWindowsRestore& operator=(const SwapWindowsRestore&) = delete;
  ~SwapWindowsRestore() {
    try {
      // The window goes back first, while the bypass is still on, so availability can't refuse it.
      m_driver.SelectWindowValue(m_lWindow);
    } catch (int32_t) {
      // The window was selectable when the swap began; nothing more to do here.
    }
    m_driver.SetIgnoreAvailability(m_bIgnore);
  }

 private:
  SDKDriverC& m_driver;
  bool m_bIgnore;
  int32_t m_lWindow;
};

// Same numbering as in presets: 2 back and 3 front windows allow -2 to 3, with 0 included.
bool SwapWindowInRange(const DriverPrivateData& data, int32_t lWindow) {
  return lWindow >= -data.m_nWindowCountBackMax && lWindow <= data.m_nWindowCountFrontMax;
}

}  // namespace

void SDKDriverC::SwapWindows(uintptr_t lFirst, uintptr_t lSecond) {
  // Comes before the range check, so without multiple windows even bad numbers are ignored
  // silently.
  if (!IsMultiWindow()) return;
  // The low 32 bits are read as a signed number, so 0xFFFFFFFF means back window -1.
  const int32_t lWindow1 = static_cast<int32_t>(static_cast<uint32_t>(lFirst));
  const int32_t lWindow2 = static_cast<int32_t>(static_cast<uint32_t>(lSecond));
  // Both numbers are checked before anything is selected, so a refused call changes nothing.
  if (!SwapWindowInRange(*pM, lWindow1) || !SwapWindowInRange(*pM, lWindow2)) {
    LogPrintf("SwapWindows(%d) : throw %d", __LINE__, ZON_ERR_PARAM);
    throw ZON_ERR_PARAM;
  }
  LogPrintf("SwapWindows(%d, %d)", lWindow1, lWindow2);
  {
    // Must exist before the first SelectWindowValue, or it would save one of the swapped windows
    // instead of the caller's.
    SwapWindowsRestore restore(*this);
    TagValueList values1;
    TagValueList values2;
    // CollectTagValues reads from whichever window is selected, so each selection has to precede
    // its read.
    SelectWindowValue(lWindow1);
    CollectTagValues(values1, true);
    SelectWindowValue(lWindow2);
    CollectTagValues(values2, true);
    // Both passes walk the same table, so the counts should agree; a difference is logged and the
    // swap goes on.
    if (values1.GetCount() != values2.GetCount())
      LogAssertion("TagProc", 320, "ListTagValue1.GetCount() == ListTagValue2.GetCount()");
    if (GetWriteLogMode() != 0) {
      LogPrintf("Tag values of Window %d are", lWindow1);
      DumpTagValues(values1);
      LogPrintf("Tag values of Window %d are", lWindow2);
      DumpTagValues(values2);
    }
    // Window 2 is still selected from the second read, so it takes the values of window 1 at once.
    // With 50 in window 1 and 80 in window 2, this writes 50 to window 2, and the next step 80 to
    // window 1.
    ApplyTagValues(values1, true);
    SelectWindowValue(lWindow1);
    ApplyTagValues(values2, true);
  }
  WriteLog("SwapWindows end");
}

// Adds one record per setting for the selected window and returns how many. Only value 0 of a
// number setting is taken, and ApplyTagValues writes back just that one.
int32_t SDKDriverC::CollectTagValues(TagValueList& list, bool bPerWindowOnly) {
  int32_t nAdded = 0;
  for (int32_t i = 0; i < m_nTags; ++i) {
    SDKTagBaseC* pTag = m_pTags[i].pTag;
    if (!pTag || (bPerWindowOnly && !pTag->IsPerWindow())) continue;
    TagValueRecord record;
    record.pTag = pTag;
    // Gives the rational a valid 0/1 for the types that don't fill it.
    record.ratValue = SDKRatC(0, 1);
    switch (pTag->GetType()) {
      case ZON_TAGTYPE_ASCII: record.textValue = pTag->GetAscii(); break;
      case ZON_TAGTYPE_LONG: record.lValue = pTag->GetLong(0); break;
      case ZON_TAGTYPE_RATIONAL: record.ratValue = pTag->GetRational(0); break;
      default: LogAssertion("TagProc", 359, "!\"lpTag->GetType() is illegal!\""); break;
    }
    list.Add(record);
    ++nAdded;
  }
  return nAdded;
}

// Sets each recorded value in the window selected now, in the order collected. The list isn't
// changed, and an error thrown by a set ends the loop and reaches the caller.
int32_t SDKDriverC::ApplyTagValues(TagValueList& list, bool bPerWindowOnly) {
  int32_t nApplied = 0;
  for (TagValueNode* pNode = list.GetHead(); pNode; pNode = pNode->pNext) {
    const TagValueRecord& record = pNode->record;
    SDKTagBaseC* pTag = record.pTag;
    if (!pTag || (bPerWindowOnly && !pTag->IsPerWindow())) continue;
    switch (pTag->GetType()) {
      case ZON_TAGTYPE_ASCII: pTag->SetAscii(record.textValue.GetText()); break;
      case ZON_TAGTYPE_LONG: pTag->SetLong(0, record.lValue); break;
      case ZON_TAGTYPE_RATIONAL: pTag->SetRational(0, record.ratValue); break;
      // This continue belongs to the for loop, so a setting of unknown type is not counted as
      // applied.
      default: LogAssertion("TagProc", 381, "!\"lpTag->GetType() is illegal!\""); continue;
    }
    ++nApplied;
  }
  return nApplied;
}

int32_t SDKDriverC::DumpTagValues(const TagValueList& list) {
  // Checked here as well as in SwapWindows, so other callers also get 0 and no output while
  // logging is off.
  if (GetWriteLogMode() == 0) return 0;
  int32_t nLines = 0;
  for (TagValueNode* pNode = list.GetHead(); pNode; pNode = pNode->pNext) {
    const TagValueRecord& record = pNode->record;
    SDKTagBaseC* pTag = record.pTag;
    if (!pTag) continue;
    switch (pTag->GetType()) {
      case ZON_TAGTYPE_ASCII: LogPrintf("  %s=\"%s\"", pTag->GetName(), record.textValue.GetText()); break;
      case ZON_TAGTYPE_LONG: LogPrintf("  %s=%d", pTag->GetName(), static_cast<int>(record.lValue)); break;
      case ZON_TAGTYPE_RATIONAL:
        LogPrintf("  %s=%d/%d", pTag->GetName(), static_cast<int>(record.ratValue.GetNumerator()),
                  static_cast<int>(record.ratValue.GetDenominator()));
        break;
      default: LogAssertion("TagProc", 416, "!\"lpTag->GetType() is illegal!\""); continue;
    }
    ++nLines;
  }
  return nLines;
}
