// Control records: the driver's settings as the scan panel's controls show them.
#include <cstring>
#include <string>
#include <vector>

#include "driver/helpers/RuvPanelC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceBaseC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/text.h"

namespace km::driver {

namespace {

// Turns a driver tag into the record that one scan panel control shows, and hands it to the panel
// library. Each Send method lets its matching Make method fill a PanelControlData and goes on to
// SendControlData only when that returned 0; a tag of the wrong type ends with kErrParam and
// nothing is sent. PanelControlData owns the text and the sub-record bytes, while the record built
// for the library only points into them, so the data has to outlive the call.
constexpr int32_t kFirstChoice = 0xFFFF;
// The flags of a control's record: its value's text (either of bits 0-1), its list of choices.
constexpr uint32_t kSendValueText = 0x3;
constexpr uint32_t kSendChoices = 0x10;
// Like kFirstChoice, passed in place of an entry number to read an end of the choice:
// MakeControlRange takes its two bounds this way.
constexpr int32_t kLastChoice = 0xFFFE;

// Accepts a null tag and answers false, so the Make methods ask this before they call anything on
// the tag.
bool IsSendable(SDKTagBaseC* pTag) {
  if (!pTag) return false;
  int32_t lType = pTag->GetType();
  return lType == ZON_TAGTYPE_ASCII || lType == ZON_TAGTYPE_LONG || lType == ZON_TAGTYPE_RATIONAL;
}

// Compares whole names without regard to case: "contrastex" matches "ContrastEx", but "Contrast2"
// matches nothing.
bool NameIn(const char* pszName, std::initializer_list<const char*> names) {
  for (const char* p : names)
    if (lstrcmpi(pszName, p) == 0) return true;
  return false;
}

bool IsBrightnessOrContrast(SDKTagBaseC* pTag) {
  return NameIn(pTag->GetName(), {"Brightness", "BrightnessEx", "BrightnessFront", "BrightnessBack", "Contrast",
                                  "ContrastEx", "ContrastFront", "ContrastBack"});
}

bool IsManual(SDKTagBaseC* pTag) {
  return NameIn(pTag->GetName(), {"BrightnessManual", "BrightnessManualFront", "BrightnessManualBack",
                                  "ContrastManual", "ContrastManualFront", "ContrastManualBack"});
}

// The tag's value of window 0 as an integer (rationals truncated, texts 0).
int32_t ValueOf(SDKTagBaseC* pTag) {
  switch (pTag->GetType()) {
    case ZON_TAGTYPE_LONG:
      return pTag->GetLong(0);
    case ZON_TAGTYPE_RATIONAL:
      return pTag->GetRational(0).ToLong();
    default:
      return 0;
  }
}

// Only rationals are converted; for other types the choice is read as a long, so a text tag must
// not come here.
int32_t ChoiceValue(const SDKChoiceBaseC& choice, int32_t lType, int32_t lIndex) {
  return lType == ZON_TAGTYPE_RATIONAL ? choice.GetRational(lIndex).ToLong() : static_cast<int32_t>(choice.GetLong(lIndex));
}

// The parts every record has: flags, label index, the value text when the flags ask for it, and
// whether the control is enabled.
void BaseRecord(SDKTagBaseC* pTag, uint32_t dwFlags, int32_t lData, bool bCheck, int32_t lEnabled,
                PanelControlData& data) {
  // Wipes whatever the caller's data held, so fields of its own must be set after this call.
  data = PanelControlData{};
  data.dwFlags = dwFlags;
  data.lData = lData;
  if (dwFlags & kSendValueText) {
    data.text = pTag->GetValueText(0, 0);
    data.bText = true;
  }
  // An lEnabled of 0 or 1 decides by itself. Any other value, say -1, leaves it to the tag's
  // availability when bCheck is set, and gives 0 when it is not.
  data.bEnabled = (lEnabled == 0 || lEnabled == 1) ? lEnabled : bCheck ? (pTag->IsAvailable() ? 1 : 0) : 0;
}

}  // namespace

// Makes a copy for another enabled state without reading the tag again. A value that disables its
// control wins: with bValueDisables set, even an lEnabled of 1 gives 0.
PanelControlData PanelControlData::WithEnabled(int32_t lEnabled) const {
  PanelControlData data = *this;
  data.bEnabled = bValueDisables ? 0 : lEnabled;
  return data;
}

// Serves a control that stands for one value of a tag: the record's value is 1 when the tag holds
// lValue and 0 otherwise. A tag at 2 gives 1 for lValue 2 and 0 for lValue 3.
int32_t RuvPanelC::MakeControlValue(SDKTagBaseC* pTag, uint32_t dwFlags, int32_t lData, int32_t lValue, bool bCheck,
                                    int32_t lEnabled, PanelControlData& data) {
  if (!IsSendable(pTag) || pTag->GetType() != ZON_TAGTYPE_LONG) return kErrParam;
  BaseRecord(pTag, dwFlags, lData, bCheck, lEnabled, data);
  data.lValue = pTag->GetLong(0) == lValue ? 1 : 0;
  return 0;
}

// Describes a numeric tag by its current value plus a PanelRangeRecord of its bounds, carried as
// raw bytes in data.sub. Text tags and tags without a choice are refused before data is touched.
int32_t RuvPanelC::MakeControlRange(SDKTagBaseC* pTag, uint32_t dwFlags, int32_t lData, bool bCheck, int32_t lEnabled,
                                    PanelControlData& data) {
  if (!IsSendable(pTag) || pTag->GetType() == ZON_TAGTYPE_ASCII) return kErrParam;
  SDKChoiceHolderC holder;
  pTag->GetChoice(holder);
  if (!holder.Get()) return kErrParam;
  PanelRangeRecord range{};
  range.cbSize = sizeof(range);
  range.lOne = 1;
  range.lFirst = ChoiceValue(*holder.Get(), pTag->GetType(), kFirstChoice);
  range.lLast = ChoiceValue(*holder.Get(), pTag->GetType(), kLastChoice);
  bool bBrightness = IsBrightnessOrContrast(pTag), bManual = IsManual(pTag);
  // These tags start at 1 whatever their choice says, which keeps the special values tested below,
  // -3 and 0, out of the range.
  if (bBrightness || bManual) range.lFirst = 1;

  BaseRecord(pTag, dwFlags, lData, bCheck, lEnabled, data);
  data.lValue = ValueOf(pTag);
  data.bValueDisables = (bBrightness && data.lValue == -3) || (bManual && data.lValue == 0);
  // Has to follow BaseRecord, which may just have enabled the control because lEnabled was 1 or
  // the tag is available.
  if (data.bValueDisables) data.bEnabled = 0;
  const auto* pRange = reinterpret_cast<const uint8_t*>(&range);
  // Copies the bytes, since range is a local that ends with this method.
  data.sub.assign(pRange, pRange + sizeof(range));
  return 0;
}

// Describes a tag by its value and, as the flags ask, the value's text and the list of choices.
// For a text tag the value is the number of the matching entry, so its choice texts are read even
// when no list is sent.
int32_t RuvPanelC::MakeControlState(SDKTagBaseC* pTag, uint32_t dwFlags, int32_t lData, bool bCheck, int32_t lEnabled,
                                    PanelControlData& data) {
  if (!IsSendable(pTag)) return kErrParam;
  SDKChoiceHolderC holder;
  pTag->GetChoice(holder);
  const int32_t lType = pTag->GetType();
  // A tag without a choice counts as one with no entries; a list asked for it is then just a
  // header with count 0.
  const uint32_t dwCount = holder.Get() ? static_cast<uint32_t>(holder.Get()->GetCount()) : 0;
  // The choices' texts give a text list its value (the entry's number) and go with the list when
  // it is sent; their values only go with the list. A number's record without its list needs
  // neither, nor its value's text unless the flags send it.
  const bool bAscii = lType == ZON_TAGTYPE_ASCII;
  const bool bText = (dwFlags & kSendValueText) != 0;
  const bool bList = (dwFlags & kSendChoices) != 0;
  std::vector<std::string> texts(bAscii || bList ? dwCount : 0);
  std::vector<int32_t> values(bList ? dwCount : 0);
  for (uint32_t i = 0; i < texts.size(); ++i) {
    const char* pszChoice = pTag->GetChoiceText(static_cast<int32_t>(i), 0);
    texts[i] = pszChoice ? pszChoice : "";
    if (bList)
      values[i] = bAscii ? static_cast<int32_t>(i) : ChoiceValue(*holder.Get(), lType, static_cast<int32_t>(i));
  }

  // Passes flags of 0 so that BaseRecord does not fetch the value's text; the real flags follow,
  // and the text is filled in below from szBuffer.
  BaseRecord(pTag, 0, lData, bCheck, lEnabled, data);
  data.dwFlags = dwFlags;
  data.lValue = ValueOf(pTag);
  char szBuffer[256] = "";
  // Keeps at most 255 characters and the closing zero. Both the search for the entry and the text
  // sent use this copy.
  if (bAscii || bText) lstrcpyn(szBuffer, pTag->GetValueText(0, 0), sizeof(szBuffer));
  if (bAscii) {
    // Stays -1 when no entry has the tag's text. The search runs to the end, so of equal entries
    // the last one counts.
    data.lValue = -1;
    for (uint32_t i = 0; i < dwCount; ++i)
      if (texts[i] == szBuffer) data.lValue = static_cast<int32_t>(i);
  }
  if (bText) {
    data.text = szBuffer;
    data.bText = true;
  }
  // The choices go with flags bit 0x10.
  if (bList) {
    std::vector<uint8_t>& list = data.sub;
    // Layout: the header, then dwCount text slots of fixed size, then dwCount integers. With 3
    // entries the integers begin 3 * kPanelListEntryChars bytes after the header, and entry 2 has
    // its value 8 bytes further on. The zero fill leaves the unused end of each slot clear.
    list.assign(sizeof(PanelListHeader) + dwCount * (kPanelListEntryChars + sizeof(int32_t)), 0);
    PanelListHeader header{static_cast<uint32_t>(list.size()), dwCount};
    std::memcpy(list.data(), &header, sizeof(header));
    uint8_t* pValues = list.data() + sizeof(header) + dwCount * kPanelListEntryChars;
    for (uint32_t i = 0; i < dwCount; ++i) {
      // A longer text is cut to fit its slot, closing zero included, so it cannot run into the
      // next entry.
      lstrcpyn(reinterpret_cast<char*>(list.data() + sizeof(header) + i * kPanelListEntryChars), texts[i].c_str(),
               kPanelListEntryChars);
      // Copied bytewise because the integers follow character slots and need not be aligned.
      std::memcpy(pValues + i * sizeof(int32_t), &values[i], sizeof(int32_t));
    }
  }
  return 0;
}

int32_t RuvPanelC::SendControlData(int32_t lControlId, const PanelControlData& data) {
  PanelControlRecord record{};
  record.cbSize = sizeof(record);
  record.lControlId = lControlId;
  record.dwFlags = data.dwFlags;
  record.lValue = data.lValue;
  // Null means that no text was asked for, which differs from a text that is empty.
  record.pszText = data.bText ? data.text.c_str() : nullptr;
  record.bEnabled = data.bEnabled;
  // Must come before Text, which gives an empty label until the table is made. Only the first call
  // does the work, until Free clears the table; an index outside the table gives a null label.
  if (m_pDriver) PanelLabelTable::Build(*m_pDriver);
  record.pszLabel = PanelLabelTable::Text(data.lData);
  // The library copies the sub-record and writes nothing into it.
  record.pSubRecord = data.sub.empty() ? nullptr : const_cast<uint8_t*>(data.sub.data());
  return CallDll(nullptr, 6, 0, &record);
}

int32_t RuvPanelC::SendControlValue(SDKTagBaseC* pTag, int32_t lControlId, uint32_t dwFlags, int32_t lData,
                                    int32_t lValue, bool bCheck, int32_t lEnabled) {
  PanelControlData data;
  const int32_t lResult = MakeControlValue(pTag, dwFlags, lData, lValue, bCheck, lEnabled, data);
  return lResult != 0 ? lResult : SendControlData(lControlId, data);
}

int32_t RuvPanelC::SendControlRange(SDKTagBaseC* pTag, int32_t lControlId, uint32_t dwFlags, int32_t lData,
                                    bool bCheck, int32_t lEnabled) {
  PanelControlData data;
  const int32_t lResult = MakeControlRange(pTag, dwFlags, lData, bCheck, lEnabled, data);
  return lResult != 0 ? lResult : SendControlData(lControlId, data);
}

int32_t RuvPanelC::SendControlState(SDKTagBaseC* pTag, int32_t lControlId, uint32_t dwFlags, int32_t lData,
                                    bool bCheck, int32_t lEnabled) {
  PanelControlData data;
  const int32_t lResult = MakeControlState(pTag, dwFlags, lData, bCheck, lEnabled, data);
  return lResult != 0 ? lResult : SendControlData(lControlId, data);
}

}  // namespace km::driver
