// What the scan window reads of the settings and of the page flow's scan area, as a driver
// without its own settings answers it: the kit's tags by name, and the whole scan area.
#include <cstdint>

#include "classlib/DriverLog.h"
#include "driver/commands/DriverCommands.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"

// Answers the scan window's questions from two sources: kit tags found by name, and the scanner's
// inquiry data and maximum scan size. Found tag pointers are kept per member and dropped when the
// driver's tag count changes, since they may then be stale. A tag that was not found stays null
// and is looked up again at the next call.
SDKTagBaseC* DriverCommandsC::SettingTag(TagMember member) {
  const int32_t nTags = Driver().GetTagCount();
  if (m_nSettingTagsOf.load(std::memory_order_acquire) != nTags) {
    for (std::atomic<SDKTagBaseC*>& found : m_apSettingTags) found.store(nullptr, std::memory_order_relaxed);
    m_nSettingTagsOf.store(nTags, std::memory_order_release);
  }
  std::atomic<SDKTagBaseC*>& found = m_apSettingTags[TagMemberIndex(member)];
  SDKTagBaseC* pTag = found.load(std::memory_order_relaxed);
  if (!pTag) {
    pTag = Driver().FindTagByName(TagMemberInfoOf(member).pszName);
    found.store(pTag, std::memory_order_relaxed);
  }
  return pTag;
}

// A missing tag reads as 0, so callers cannot tell it from a stored 0.
int32_t DriverCommandsC::SettingLong(TagMember member) {
  SDKTagBaseC* pTag = SettingTag(member);
  return pTag ? pTag->GetLong(0) : 0;
}

void DriverCommandsC::SetSettingLong(TagMember member, int32_t lValue) {
  if (SDKTagBaseC* pTag = SettingTag(member)) pTag->SetLong(0, lValue);
}

int32_t DriverCommandsC::SettingResolution(TagMember member) {
  SDKTagBaseC* pTag = SettingTag(member);
  return pTag ? pTag->GetRational(0).ToLong() : 0;
}

bool DriverCommandsC::DitherIsCode2() { return false; }

// Both pairs get the same maximum size, so a width of 17/2 at 300 gives 2550 in slots 0 and 2.
void DriverCommandsC::GetPageSizeRangePixels(int32_t alOut[4], int32_t iResolution) {
  SDKRatC width, length;
  GetMaxScanSize(width, length);
  alOut[0] = alOut[2] = (width * SDKRatC(iResolution)).ToLong();
  alOut[1] = alOut[3] = (length * SDKRatC(iResolution)).ToLong();
}

void DriverCommandsC::ImageTerritoryPLUS_Margin(ImageTerritory& territory, const int32_t alArea[4], int32_t,
                                                int32_t, int32_t, int32_t) {
  // The four margin arguments are ignored: the territory starts at 0, 0 and takes the whole area.
  territory = {0, 0, alArea[0], alArea[1]};
}

int32_t DriverCommandsC::GetMaxWidthAtResolution(int32_t) {
  InquiryInfo info{};
  Inquiry(&info, false);
  return info.lWindowWidth;
}

int32_t DriverCommandsC::LengthToDeviceUnits(int32_t iResolution) {
  InquiryInfo info{};
  Inquiry(&info, false);
  // Resolution 0 means the one set in the YResolution tag.
  if (iResolution == 0) iResolution = SettingResolution(TagMember::YResolution);
  if (info.wBasicYResolution == 0 || info.lWindowLength == 0) throw ZON_ERR_RESOLUTION;
  // The 64-bit product keeps large lengths from overflowing: 300 * 13200 / 1200 gives 3300.
  return static_cast<int32_t>(static_cast<int64_t>(iResolution) * info.lWindowLength / info.wBasicYResolution);
}

int32_t DriverCommandsC::GetByteSync(int32_t, bool, bool, int32_t, int32_t) {
  InquiryInfo info{};
  Inquiry(&info, false);
  // Rounds the width up to a multiple of 4, so 2550 becomes 2552 and 2552 stays.
  const int64_t bytes = (static_cast<int64_t>(info.lWindowWidth) + 3) / 4 * 4;
  if (bytes <= 0 || bytes > INT32_MAX) {
    LogPrintf("ScanWindowSettings(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_SOFTWARE));
    throw ZON_ERR_SOFTWARE;
  }
  return static_cast<int32_t>(bytes);
}
