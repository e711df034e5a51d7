// The host's tag and choice requests and the host side of the pipeline's tag messages.
#include "kit/base/SDKHostTagRequests.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"
#include "platform/text.h"

namespace {

constexpr uint16_t kHostTagBitsPerSample = 0x102;
constexpr uint16_t kHostTagCompression = 0x103;
constexpr uint16_t kTagPhotometric = 0x106;
constexpr uint16_t kHostTagSamplesPerPixel = 0x115;
constexpr uint16_t kTagScanBitsPerPixel = 0x1524;
// The position in this list is the counter number ApplyTagLongMessage passes to SetCounterValue,
// so the order matters.
constexpr uint16_t kCounterTags[] = {0x6E3, 0x6EA, 0x6EB, 0x6EC};

// ---- the host's data at the second parameter ----------------------------------------------

template <class T>
void PutHost(uintptr_t lParam, T value) {
  // Copies bytes because the host's address need not be aligned. T fixes how many are written, so
  // Serve names it: a uint16_t answer writes two bytes.
  if (lParam == 0) throw ZON_ERR_PARAM;
  std::memcpy(reinterpret_cast<void*>(lParam), &value, sizeof value);
}

// Writes eight bytes, numerator first and denominator at offset 4, the layout GetHostRational
// reads back.
void PutHostRational(uintptr_t lParam, const SDKHostRational& value) {
  if (lParam == 0) throw ZON_ERR_PARAM;
  auto* p = reinterpret_cast<unsigned char*>(lParam);
  std::memcpy(p, &value.lNumerator, sizeof(int32_t));
  std::memcpy(p + sizeof(int32_t), &value.lDenominator, sizeof(int32_t));
}

SDKHostRational GetHostRational(uintptr_t lParam) {
  if (lParam == 0) throw ZON_ERR_PARAM;
  SDKHostRational value;
  const auto* p = reinterpret_cast<const unsigned char*>(lParam);
  std::memcpy(&value.lNumerator, p, sizeof(int32_t));
  std::memcpy(&value.lDenominator, p + sizeof(int32_t), sizeof(int32_t));
  return value;
}

// Rejects a null address before the setter runs; without this check TagSetAscii would take null as
// an empty text.
const char* HostAscii(uintptr_t lParam) {
  if (lParam == 0) throw ZON_ERR_PARAM;
  return reinterpret_cast<const char*>(lParam);
}

// Drops the upper half of a 64-bit parameter, so 0xFFFFFFFF gives -1 whether or not the host
// extended the sign.
int32_t Low32(uintptr_t lParam) { return static_cast<int32_t>(static_cast<uint32_t>(lParam)); }

// Copies a text into the host's buffer of wLength bytes: whole when it fits with its terminator,
// else cut to wLength - 1 characters and terminated; a length of 0 writes nothing.
void CopyToHost(const std::string& text, uint16_t wLength, char* pszBuffer) {
  if (wLength == 0) return;
  if (!pszBuffer) throw ZON_ERR_PARAM;
  // Length 4 and the text Color give n = 3, so the host reads Col.
  const size_t n = std::min(text.size(), static_cast<size_t>(wLength) - 1);
  std::memcpy(pszBuffer, text.data(), n);
  pszBuffer[n] = '\0';
}

// Cuts to SDK_HOST_CHOICE_TEXT_MAX bytes including the terminator; null becomes an empty text.
std::string Bounded(const char* pszText) {
  std::string text(pszText ? pszText : "");
  if (text.size() > SDK_HOST_CHOICE_TEXT_MAX - 1) text.resize(SDK_HOST_CHOICE_TEXT_MAX - 1);
  return text;
}

bool IsLongType(int32_t type) {
  return type == ZON_TAGTYPE_BYTE || type == ZON_TAGTYPE_SHORT || type == ZON_TAGTYPE_LONG;
}

// The host's modify flags 1 .. 6 on any typed tag class.
template <class Tag, class V>
void Modify(Tag& tag, uint16_t wFlag, const V& value) {
  // Flags 3 and 6 take no value; a flag outside 1 to 6 changes nothing and raises no error.
  switch (wFlag) {
    case 1: tag.ModifyChoiceAddFirst(value); break;
    case 2: tag.ModifyChoiceRemoveFirst(value); break;
    case 3: tag.ModifyChoiceClearFirst(); break;
    case 4: tag.ModifyChoiceAddSecond(value); break;
    case 5: tag.ModifyChoiceRemoveSecond(value); break;
    case 6: tag.ModifyChoiceClearSecond(); break;
    default: break;
  }
}

}  // namespace

// Serve sends its set-default request through this driver method rather than calling its own, and
// the work comes back to a short-lived request object here.
void SDKHostTagDriverC::TagSetDefault(uint16_t wTag) { SDKHostTagRequestsC(*this).TagSetDefault(wTag); }

// ---- helpers --------------------------------------------------------------------------------

void SDKHostTagRequestsC::Trace(const char* pszFormat, ...) {
  char line[1024];
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(line, sizeof line, pszFormat, args);
  va_end(args);
  m_Driver.TraceRequest(line);
}

void SDKHostTagRequestsC::TraceScan(const char* pszFormat, ...) {
  char line[1024];
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(line, sizeof line, pszFormat, args);
  va_end(args);
  m_Driver.TracePageHandOver(line);
}

// Turns a missing tag into ZON_ERR_NOTAG for the getters and choice requests; the TagSet methods
// call FindTag and ignore an unknown tag after tracing it.
SDKTagBaseC& SDKHostTagRequestsC::GetTag(uint16_t wTag) {
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (!tag) throw ZON_ERR_NOTAG;
  return *tag;
}

// Sets the value; when the first front window is selected and the tag keeps a value for the
// first back window, sets it there too and selects the first front window again.
template <class Set>
void SDKHostTagRequestsC::SetWithFollowUp(SDKTagBaseC& tag, Set set) {
  set();
  // Reached only if the first set succeeded, so an error there leaves the window selection
  // untouched. In the window tag 1 is the first front window and -1 the first back window.
  SDKTagBaseC* window = m_Driver.GetWindowTag();
  if (!window || window->GetLong(0) != 1) return;
  bool bBack = false;
  for (int32_t i = 0; i < tag.GetSelectorCount() && !bBack; ++i) {
    const SDKSelectorRecord& selector = tag.GetSelector(i);
    // The tag must be selected by the window tag itself and its range must reach down to -1; a
    // minimum of 0 or 1 means there is no back value to set.
    bBack = selector.pTag == window && selector.iMinimum <= -1;
  }
  if (!bBack) return;
  window->SetLong(0, -1);
  try {
    set();
  } catch (...) {
    try {
      // Puts the front window back before the error leaves; a second failure is swallowed so that
      // the caller sees the first one.
      window->SetLong(0, 1);
    } catch (...) {
    }
    throw;
  }
  window->SetLong(0, 1);
}

// ---- the message group ----------------------------------------------------------------------

bool SDKHostTagRequestsC::IsForwardedSetting(uint16_t wCode, uintptr_t lParam1) {
  // Picks the four set requests whose tag lies outside 0x700 to 0x76A: 0x6FF and 0x76B qualify,
  // both ends of the range do not. It looks at the tag number alone and does not check that the
  // tag exists.
  if (wCode != ZON_TAG_SET_ASCII && wCode != ZON_TAG_SET_LONG && wCode != ZON_TAG_SET_RATIONAL &&
      wCode != ZON_TAG_SET_LENGTH) {
    return false;
  }
  const uint16_t wTag = static_cast<uint16_t>(lParam1 & 0xFFFF);
  return wTag < 0x700 || wTag > 0x76A;
}

// Unpacks a host message and calls the matching method. The low word of lParam1 is the tag, the
// high word an index, text length or modify flag: 0x00020102 means tag 0x102 with index 2. lParam2
// is a value or the address of one. Errors leave as exceptions, and false means the code is not
// one of these.
bool SDKHostTagRequestsC::Serve(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2, int32_t& lResult) {
  const auto wTag = static_cast<uint16_t>(lParam1 & 0xFFFF);
  const auto wHigh = static_cast<uint16_t>((lParam1 >> 16) & 0xFFFF);
  auto* buffer = reinterpret_cast<char*>(lParam2);
  lResult = 0;
  switch (wCode) {
    // The getter runs before PutHost checks the address, so an unknown tag is reported ahead of a
    // null address.
    case ZON_TAG_GET_LONG: PutHost<int32_t>(lParam2, TagGetLong(wTag, wHigh)); break;
    case ZON_TAG_SET_LONG: TagSetLong(wTag, wHigh, Low32(lParam2)); break;
    case ZON_TAG_GET_RATIONAL: PutHostRational(lParam2, TagGetRational(wTag, wHigh)); break;
    case ZON_TAG_SET_RATIONAL: TagSetRational(wTag, wHigh, GetHostRational(lParam2)); break;
    // Here the high word is the size of the host's buffer in bytes, not an index.
    case ZON_TAG_GET_ASCII: TagGetAscii(wTag, wHigh, buffer); break;
    case ZON_TAG_SET_ASCII: TagSetAscii(wTag, HostAscii(lParam2)); break;
    case ZON_TAG_GET_LENGTH: PutHost<int32_t>(lParam2, TagGetLength(wTag)); break;
    case ZON_TAG_SET_LENGTH: TagSetLength(wTag, Low32(lParam2)); break;
    case ZON_TAG_GET_LONG_DEF: PutHost<int32_t>(lParam2, TagGetLongDefault(wTag, wHigh)); break;
    case ZON_TAG_GET_RATIONAL_DEF: PutHostRational(lParam2, TagGetRationalDefault(wTag, wHigh)); break;
    case ZON_TAG_GET_ASCII_DEF: TagGetAsciiDefault(wTag, wHigh, buffer); break;
    case ZON_TAG_GET_LENGTH_DEF: PutHost<int32_t>(lParam2, TagGetLengthDefault(wTag)); break;
    case ZON_TAG_SET_DEFAULT: m_Driver.TagSetDefault(wTag); break;
    case ZON_TAG_GET_TYPE: PutHost<uint16_t>(lParam2, GetType(wTag)); break;
    case ZON_TAG_SAVE_VALUE: TagSaveValue(wTag); break;
    case ZON_TAG_FLUSH_VALUE: TagFlushValue(wTag); break;
    case ZON_TAG_RESTORE_VALUE: TagRestoreValue(wTag); break;
    case zonmsg::kTwainInfo: PutHost<int32_t>(lParam2, TagGetTwainInfo(wTag)); break;
    case zonmsg::kAffectCount:
      // Traced here because the affect methods work from fixed lists and do no tracing of their
      // own.
      Trace("TagGetAffectCount (wTagID=0x%x)\n", wTag);
      PutHost<uint16_t>(lParam2, TagGetAffectCount(wTag));
      break;
    case zonmsg::kAffect:
      Trace("TagGetAffect (wTagID=0x%x  wIndex=%d)\n", wTag, wHigh);
      PutHost<uint16_t>(lParam2, TagGetAffect(wTag, wHigh));
      break;
    case ZON_CHOICE_GET_COUNT: PutHost<uint16_t>(lParam2, GetChoiceCount(wTag)); break;
    case ZON_CHOICE_GET_FLAGS: PutHost<uint32_t>(lParam2, GetChoiceFlags(wTag)); break;
    case ZON_CHOICE_GET_LONG: PutHost<int32_t>(lParam2, GetChoiceLong(wTag, wHigh)); break;
    case ZON_CHOICE_GET_RATIONAL: PutHostRational(lParam2, GetChoiceRational(wTag, wHigh)); break;
    case ZON_CHOICE_GET_ASCII: {
      if (!buffer) throw ZON_ERR_PARAM;
      const std::string text = GetChoiceAscii(wTag, wHigh);
      // No buffer size comes with this request, so the host must provide the bytes
      // GetChoiceAsciiLen reports, at most SDK_HOST_CHOICE_TEXT_MAX.
      std::memcpy(buffer, text.c_str(), text.size() + 1);
      break;
    }
    case ZON_CHOICE_GET_ASCII_LEN: PutHost<uint16_t>(lParam2, GetChoiceAsciiLen(wTag, wHigh)); break;
    // The high word is the modify flag. lResult stays 0, as the three modify methods return
    // nothing else.
    case ZON_CHOICE_MODIFY_LONG: lResult = ModifyChoiceLong(wTag, wHigh, Low32(lParam2)); break;
    case ZON_CHOICE_MODIFY_RATIONAL:
      lResult = ModifyChoiceRational(wTag, wHigh, GetHostRational(lParam2));
      break;
    case ZON_CHOICE_MODIFY_ASCII: lResult = ModifyChoiceAscii(wTag, wHigh, HostAscii(lParam2)); break;
    default: return false;
  }
  return true;
}

// ---- values -----------------------------------------------------------------------------------

int32_t SDKHostTagRequestsC::TagGetLong(uint16_t wTag, uint16_t wIndex) {
  Trace("TagGetLong(wTagID=%d, wIndex=%d)\n", wTag, wIndex);
  // Tag 0 asks for the id at position wIndex in the driver's list. Entries with id 0 are not
  // counted: with ids 0x100, 0 and 0x102, index 1 gives 0x102.
  if (wTag == 0) {
    int32_t position = 0;
    const int32_t n = m_Driver.GetTagCount();
    for (int32_t i = 0; i < n; ++i) {
      uint16_t wId = 0;
      m_Driver.GetTagEntry(i, wId);
      if (wId == 0) continue;
      if (position++ == wIndex) return wId;
    }
    throw ZON_ERR_PARAM;
  }
  SDKTagBaseC& tag = GetTag(wTag);
  const int32_t lValue = tag.GetLong(wIndex);
  Trace("TagGetLong(   %s Return=%ld (0x%08lx)\n", tag.GetName(), static_cast<long>(lValue),
        static_cast<unsigned long>(static_cast<uint32_t>(lValue)));
  return lValue;
}

// An unknown tag is traced and otherwise ignored, so the host gets no error, unlike with
// TagGetLong.
void SDKHostTagRequestsC::TagSetLong(uint16_t wTag, uint16_t wIndex, int32_t lValue) {
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (!tag) {
    Trace("TagSetLong(Can't find tag wTagID=0x%0x)\n", wTag);
    return;
  }
  Trace("TagSetLong(%s wTagID=0x%0x, wIndex=%d, lValue=%ld (0x%x))\n", tag->GetName(), wTag, wIndex,
        static_cast<long>(lValue), static_cast<unsigned>(lValue));
  // May run the set twice, once for the front window and once for the back one, so the lambda must
  // give the same result when repeated.
  SetWithFollowUp(*tag, [&] { tag->SetLong(wIndex, lValue); });
}

SDKHostRational SDKHostTagRequestsC::TagGetRational(uint16_t wTag, uint16_t wIndex) {
  Trace("TagGetRational(wTagID=0x%0x, wIndex=%d)\n", wTag, wIndex);
  SDKTagBaseC& tag = GetTag(wTag);
  const SDKHostRational value = tag.GetRational(wIndex).ToRecord();
  Trace("TagGetRational(   %s Return=%ld/%ld)\n", tag.GetName(), static_cast<long>(value.lNumerator),
        static_cast<long>(value.lDenominator));
  return value;
}

void SDKHostTagRequestsC::TagSetRational(uint16_t wTag, uint16_t wIndex, const SDKHostRational& value) {
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (!tag) {
    Trace("TagSetRational(Can't find tag wTagID=0x%0x)\n", wTag);
    return;
  }
  Trace("TagSetRational(wTagID=0x%0x, wIndex=%d, Value=%ld/%ld)\n", wTag, wIndex,
        static_cast<long>(value.lNumerator), static_cast<long>(value.lDenominator));
  const SDKRatC rational(value.lNumerator, value.lDenominator);
  SetWithFollowUp(*tag, [&] { tag->SetRational(wIndex, rational); });
}

void SDKHostTagRequestsC::TagGetAscii(uint16_t wTag, uint16_t wLength, char* pszBuffer) {
  m_Driver.ClearConnectionAnyText();
  Trace("TagGetAscii(wTagID=0x%0x, wLength=%d)\n", wTag, wLength);
  SDKTagBaseC& tag = GetTag(wTag);
  const std::string text = tag.GetValueText(0, 0);
  CopyToHost(text, wLength, pszBuffer);
  Trace("TagGetAscii(   %s Return=\"%s\")\n", tag.GetName(), text.c_str());
}

void SDKHostTagRequestsC::TagSetAscii(uint16_t wTag, const char* pszText) {
  m_Driver.ClearConnectionAnyText();
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (!tag) {
    Trace("TagSetAscii(Can't find tag wTagID=0x%0x)\n", wTag);
    return;
  }
  // A copy of its own keeps the text unchanged for a second pass by SetWithFollowUp.
  const std::string text(pszText ? pszText : "");
  Trace("TagSetAscii(%s wTagID=0x%0x, lpszValue=\"%s\")\n", tag->GetName(), wTag, text.c_str());
  SetWithFollowUp(*tag, [&] { tag->SetText(text.c_str(), 0); });
}

// For tag 0 gives the number of ids TagGetLong can list, counted by the same rule. For a text tag
// it includes the terminator, so abc gives 4, the smallest length with which TagGetAscii returns
// it whole.
int32_t SDKHostTagRequestsC::TagGetLength(uint16_t wTag) {
  m_Driver.ClearConnectionAnyText();
  Trace("TagGetLength (wTagID=0x%x)\n", wTag);
  int32_t iLength = 0;
  const char* pszName = "";
  if (wTag == 0) {
    const int32_t n = m_Driver.GetTagCount();
    for (int32_t i = 0; i < n; ++i) {
      uint16_t wId = 0;
      m_Driver.GetTagEntry(i, wId);
      if (wId != 0) ++iLength;
    }
  } else {
    SDKTagBaseC& tag = GetTag(wTag);
    pszName = tag.GetName();
    iLength = tag.GetType() == ZON_TAGTYPE_ASCII ? static_cast<int32_t>(std::strlen(tag.GetValueText(0, 0)) + 1)
                                                 : tag.GetLength();
  }
  Trace("TagGetLength (   %s Return=%d)\n", pszName, iLength);
  return iLength;
}

void SDKHostTagRequestsC::TagSetLength(uint16_t wTag, int32_t iLength) {
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (!tag) {
    Trace("TagSetLength (Can't find tag wTagID=0x%x)\n", wTag);
    return;
  }
  Trace("TagSetLength (%s wTagID=0x%x leng=%d)\n", tag->GetName(), wTag, iLength);
  tag->SetLength(iLength);
}

// ---- defaults ---------------------------------------------------------------------------------

int32_t SDKHostTagRequestsC::TagGetLongDefault(uint16_t wTag, uint16_t wIndex) {
  Trace("TagGetLongDefault (wTagID=0x%x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  const int32_t lValue = tag.GetLongDefault(wIndex);
  Trace("TagGetLongDefault (   %s Return=%ld)\n", tag.GetName(), static_cast<long>(lValue));
  return lValue;
}

SDKHostRational SDKHostTagRequestsC::TagGetRationalDefault(uint16_t wTag, uint16_t wIndex) {
  Trace("TagGetRationalDefault (wTagID=0x%x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  const SDKHostRational value = tag.GetRationalDefault(wIndex);
  Trace("TagGetRationalDefault (   %s Return=%ld/%ld)\n", tag.GetName(), static_cast<long>(value.lNumerator),
        static_cast<long>(value.lDenominator));
  return value;
}

// The choice's default text, shown as the list entry of that text when the choice is a list.
std::string SDKHostTagRequestsC::DefaultText(SDKTagBaseC& tag, bool bIgnoreCase) {
  // Stays -1 when the choice is no list or holds no matching entry; the plain default text is then
  // returned.
  int32_t found = -1;
  std::string text;
  {
    // This block ends the holder's life before GetChoiceText is called, so the text is copied out
    // of the choice rather than pointed to.
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    SDKChoiceBaseC& choice = holder.Ref();
    const char* def = choice.GetAsciiDefault();
    text = def ? def : "";
    if (choice.GetFlags() & ZONCHOICEFLAG_LIST) {
      const int32_t n = choice.GetCount();
      for (int32_t i = 0; i < n && found < 0; ++i) {
        const char* entry = choice.GetAscii(i);
        const bool bSame = bIgnoreCase ? lstrcmpi(entry, text.c_str()) == 0 : std::strcmp(entry, text.c_str()) == 0;
        if (bSame) found = i;
      }
    }
  }
  // Swaps the raw default for the text the tag shows for that entry, which is also what
  // GetChoiceAscii reads, so a host can match the two.
  if (found >= 0) text = tag.GetChoiceText(found, 0);
  return text;
}

void SDKHostTagRequestsC::TagGetAsciiDefault(uint16_t wTag, uint16_t wLength, char* pszBuffer) {
  m_Driver.ClearConnectionAnyText();
  Trace("TagGetAsciiDefault (wTagID=0x%x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  const std::string text = DefaultText(tag, false);
  CopyToHost(text, wLength, pszBuffer);
  Trace("TagGetAsciiDefault (   %s Return=\"%s\")\n", tag.GetName(), text.c_str());
}

int32_t SDKHostTagRequestsC::TagGetLengthDefault(uint16_t wTag) {
  m_Driver.ClearConnectionAnyText();
  Trace("TagGetLengthDefault (wTagID=0x%x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  // A text default counts its terminator; other types give the number of default values.
  const int32_t iLength = tag.GetType() == ZON_TAGTYPE_ASCII ? static_cast<int32_t>(DefaultText(tag, true).size() + 1)
                                                             : tag.GetDefaultCount();
  Trace("TagGetLengthDefault (   %s Return=%d)\n", tag.GetName(), iLength);
  return iLength;
}

// Tag 0 resets the whole list. An exception from one tag ends that loop, so later tags keep their
// values, whereas the save, restore and flush requests carry on after an int32_t error.
void SDKHostTagRequestsC::TagSetDefault(uint16_t wTag) {
  m_Driver.ClearConnectionAnyText();
  if (wTag == 0) {
    Trace("TagSetDefault (wTagID=0)\n");
    const int32_t n = m_Driver.GetTagCount();
    for (int32_t i = 0; i < n; ++i) {
      uint16_t wId = 0;
      if (SDKTagBaseC* tag = m_Driver.GetTagEntry(i, wId)) tag->SetDefault();
    }
    return;
  }
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (!tag) {
    Trace("TagSetDefault (Can't find tag wTagID=0x%x)\n", wTag);
    return;
  }
  Trace("TagSetDefault (%s wTagID=0x%x)\n", tag->GetName(), wTag);
  tag->SetDefault();
}

// ---- type, save stacks, TWAIN and affects -------------------------------------------------------

uint16_t SDKHostTagRequestsC::GetType(uint16_t wTag) {
  Trace("GetType (wTagID=0x%x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  const auto wType = static_cast<uint16_t>(tag.GetType());
  Trace("GetType (   %s Return=%d)\n", tag.GetName(), wType);
  return wType;
}

// Runs op on one tag, or on the whole list when wTag is 0; the save, restore and flush requests
// share it. For a single tag an unknown id or a failing op reaches the caller.
template <class Op>
void SDKHostTagRequestsC::EveryTagOrOne(uint16_t wTag, const char* pszName, Op op) {
  Trace("%s (wTagID=0x%x)\n", pszName, wTag);
  if (wTag == 0) {
    Trace("%s (ALL)\n", pszName);
    const int32_t n = m_Driver.GetTagCount();
    for (int32_t i = 0; i < n; ++i) {
      uint16_t wId = 0;
      SDKTagBaseC* tag = m_Driver.GetTagEntry(i, wId);
      if (!tag) continue;
      // Catches int32_t alone; another kind of exception still ends the loop.
      try {
        op(*tag);
      } catch (int32_t) {
        // one tag's failure does not stop the others
      }
    }
    return;
  }
  SDKTagBaseC& tag = GetTag(wTag);
  op(tag);
  // These four tags leave out the closing trace line; op has already run for them.
  if (wTag != 0x11E && wTag != 0x11F && wTag != TAG_WINDOW && wTag != TAG_SUBWINDOW) {
    Trace("%s (   %s)\n", pszName, tag.GetName());
  }
}

void SDKHostTagRequestsC::TagSaveValue(uint16_t wTag) {
  EveryTagOrOne(wTag, "TagSaveValue", [](SDKTagBaseC& tag) { tag.SaveValue(); });
}

void SDKHostTagRequestsC::TagRestoreValue(uint16_t wTag) {
  EveryTagOrOne(wTag, "TagRestoreValue", [](SDKTagBaseC& tag) { tag.RestoreValue(); });
}

void SDKHostTagRequestsC::TagFlushValue(uint16_t wTag) {
  EveryTagOrOne(wTag, "TagFlushValue", [](SDKTagBaseC& tag) { tag.FlushValue(); });
}

int32_t SDKHostTagRequestsC::TagGetTwainInfo(uint16_t wTag) {
  Trace("TagGetTwainInfo(wTagID=0x%0x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  const int32_t lInfo = tag.GetTwainInfo();
  Trace("TagGetTwainInfo(   %s Return=%ld)\n", tag.GetName(), static_cast<long>(lInfo));
  return lInfo;
}

// Gives the number of valid indexes for TagGetAffect and must change together with it. The answer
// comes from this fixed list, without asking whether the driver has the tag.
uint16_t SDKHostTagRequestsC::TagGetAffectCount(uint16_t wTag) {
  switch (wTag) {
    case kHostTagBitsPerSample: return 2;
    case kHostTagCompression: return 1;
    case kHostTagSamplesPerPixel: return 3;
    default: return 0;
  }
}

// For 0x115 indexes 0, 1 and 2 give 0x102, 0x103 and 0x106. An index past the count falls back to
// the first entry, and a tag without affects gives 0.
uint16_t SDKHostTagRequestsC::TagGetAffect(uint16_t wTag, uint16_t wIndex) {
  switch (wTag) {
    case kHostTagBitsPerSample: return wIndex == 1 ? kTagPhotometric : kHostTagCompression;
    case kHostTagCompression: return kTagPhotometric;
    case kHostTagSamplesPerPixel:
      return wIndex == 1 ? kHostTagCompression : wIndex == 2 ? kTagPhotometric : kHostTagBitsPerSample;
    default: return 0;
  }
}

// ---- choices --------------------------------------------------------------------------------------

uint16_t SDKHostTagRequestsC::GetChoiceCount(uint16_t wTag) {
  m_Driver.ClearConnectionAnyText();
  Trace("GetChoiceCount (wTagID=0x%x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  const auto wCount = static_cast<uint16_t>(holder->GetCount());
  Trace("GetChoiceCount (   %s Return=%d)\n", tag.GetName(), wCount);
  return wCount;
}

uint32_t SDKHostTagRequestsC::GetChoiceFlags(uint16_t wTag) {
  Trace("GetChoiceFlags (wTagID=0x%x)\n", wTag);
  SDKTagBaseC& tag = GetTag(wTag);
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  const uint32_t dwFlags = holder->GetFlags();
  Trace("GetChoiceFlags (   %s Return=0x%x)\n", tag.GetName(), dwFlags);
  return dwFlags;
}

int32_t SDKHostTagRequestsC::GetChoiceLong(uint16_t wTag, uint16_t wIndex) {
  Trace("GetChoiceLong (wTagID=0x%x) wIndex=%d)\n", wTag, wIndex);
  SDKTagBaseC& tag = GetTag(wTag);
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  const int32_t lValue = holder->GetLong(wIndex);
  Trace("GetChoiceLong (   %s Return=%ld)\n", tag.GetName(), static_cast<long>(lValue));
  return lValue;
}

SDKHostRational SDKHostTagRequestsC::GetChoiceRational(uint16_t wTag, uint16_t wIndex) {
  Trace("GetChoiceRational (wTagID=0x%x wIndex=%d)\n", wTag, wIndex);
  SDKTagBaseC& tag = GetTag(wTag);
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  const SDKHostRational value = holder->GetRational(wIndex).ToRecord();
  Trace("GetChoiceRational (   %s Return=%ld/%ld)\n", tag.GetName(), static_cast<long>(value.lNumerator),
        static_cast<long>(value.lDenominator));
  return value;
}

// Shared by GetChoiceAscii and GetChoiceAsciiLen so that the length reported and the text copied
// follow the same cut.
std::string SDKHostTagRequestsC::ChoiceText(SDKTagBaseC& tag, uint16_t wIndex) {
  return Bounded(tag.GetChoiceText(wIndex, 0));
}

std::string SDKHostTagRequestsC::GetChoiceAscii(uint16_t wTag, uint16_t wIndex) {
  m_Driver.ClearConnectionAnyText();
  Trace("GetChoiceAscii (wTagID=0x%x wIndex=%d)\n", wTag, wIndex);
  SDKTagBaseC& tag = GetTag(wTag);
  std::string text = ChoiceText(tag, wIndex);
  Trace("GetChoiceAscii (   %s Return=\"%s\")\n", tag.GetName(), text.c_str());
  return text;
}

uint16_t SDKHostTagRequestsC::GetChoiceAsciiLen(uint16_t wTag, uint16_t wIndex) {
  m_Driver.ClearConnectionAnyText();
  Trace("GetChoiceAsciiLen (wTagID=0x%x) wIndex=%d)\n", wTag, wIndex);
  SDKTagBaseC& tag = GetTag(wTag);
  // Counts the terminator: the text A4 gives 3.
  const auto wLength = static_cast<uint16_t>(ChoiceText(tag, wIndex).size() + 1);
  Trace("GetChoiceAsciiLen (   %s Return=%d)\n", tag.GetName(), wLength);
  return wLength;
}

int32_t SDKHostTagRequestsC::ModifyChoiceLong(uint16_t wTag, uint16_t wFlag, int32_t lValue) {
  Trace("ModifyChoiceLong (wTagID=0x%x) wFlag=0x%x lValue=%ld)\n", wTag, wFlag, static_cast<long>(lValue));
  SDKTagBaseC& tag = GetTag(wTag);
  SDKTagLongC* longTag = tag.StoredLongs();
  // Both conditions must hold; a tag of another type is left alone and 0 is returned just the
  // same.
  if (longTag && IsLongType(tag.GetType())) Modify(*longTag, wFlag, lValue);
  return 0;
}

int32_t SDKHostTagRequestsC::ModifyChoiceRational(uint16_t wTag, uint16_t wFlag, const SDKHostRational& value) {
  Trace("ModifyChoiceRational (wTagID=0x%x) wFlag=0x%x lValue=%ld/%ld)\n", wTag, wFlag,
        static_cast<long>(value.lNumerator), static_cast<long>(value.lDenominator));
  SDKTagBaseC& tag = GetTag(wTag);
  SDKTagRatC* ratTag = tag.StoredRationals();
  if (ratTag && tag.GetType() == ZON_TAGTYPE_RATIONAL) Modify(*ratTag, wFlag, SDKRatC(value));
  return 0;
}

int32_t SDKHostTagRequestsC::ModifyChoiceAscii(uint16_t wTag, uint16_t wFlag, const char* pszText) {
  const char* text = pszText ? pszText : "";
  Trace("ModifyChoiceAscii (wTagID=0x%x) wFlag=0x%x lValue=\"%s\")\n", wTag, wFlag, text);
  SDKTagBaseC& tag = GetTag(wTag);
  SDKTagAsciiC* textTag = tag.StoredTexts();
  if (textTag && tag.GetType() == ZON_TAGTYPE_ASCII) Modify(*textTag, wFlag, text);
  return 0;
}

// ---- the kit's own callers ------------------------------------------------------------------------

int32_t SDKHostTagRequestsC::TagGetLongNE(uint16_t wTag, uint16_t wIndex, int32_t lFallback) {
  // A missing tag gives lFallback in place of the ZON_ERR_NOTAG that TagGetLong raises; an error
  // while reading the value still reaches the caller.
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (!tag) {
    Trace("TagGetLongNE(Can't find tag wTagID=0x%0x)\n", wTag);
    return lFallback;
  }
  const int32_t lValue = tag->GetLong(wIndex);
  Trace("TagGetLongNE(%s wTagID=0x%0x, wIndex=%d, Return=%ld (0x%08lx))\n", tag->GetName(), wTag, wIndex,
        static_cast<long>(lValue), static_cast<unsigned long>(static_cast<uint32_t>(lValue)));
  return lValue;
}

// Takes a tag value sent through the pipeline: updates a matching counter, passes the message on
// if asked, then stores it in the driver's own tag. The colour map tag is a special case that ends
// early.
void SDKHostTagRequestsC::ApplyTagLongMessage(uint16_t wTag, int32_t lValue, bool bForward) {
  TraceScan("Got SDK_MSG_TAG_LONG (wTag=%d, lValue=%ld)", wTag, static_cast<long>(lValue));
  for (int32_t i = 0; i < 4; ++i) {
    // A counter tag is not finished here; it goes on to be forwarded and stored like other tags.
    if (wTag == kCounterTags[i]) m_Driver.SetCounterValue(i, lValue);
  }
  // The value and bForward play no part for this tag; SendColorMap builds the map from the current
  // bits per sample and sends it on.
  if (wTag == TAG_COLORMAP) {
    SendColorMap();
    return;
  }
  int32_t lAnswer = 0;
  if (bForward) {
    // The cast keeps a negative value to 32 bits, so -1 travels as 0xFFFFFFFF, which Low32 turns
    // back into -1.
    m_Driver.SendToNextElement(ZON_TAG_SET_LONG, wTag, static_cast<uint32_t>(lValue), lAnswer);
  }
  if (SDKTagBaseC* tag = m_Driver.FindTag(wTag)) {
    const bool bSticky = tag->IsSticky();
    TraceScan("In SDK_MSG_TAG_LONG (wTag=%d, Name=%s, Sticky=%d, lValue=%ld)", wTag, tag->GetName(), bSticky ? 1 : 0,
              static_cast<long>(lValue));
    // A tag that is not sticky keeps its own value, even if the message was passed on.
    if (bSticky) tag->SetLong(0, lValue);
  } else {
    TraceScan("In SDK_MSG_TAG_LONG (wTag=%d, lValue=%ld).  tag forwards only, not created in driver", wTag,
              static_cast<long>(lValue));
  }
  // The next element's error waits until the local tag has been dealt with, so both sides have had
  // the value before the caller hears of it.
  if (lAnswer != 0) throw lAnswer;
}

void SDKHostTagRequestsC::ApplyTagRatMessage(uint16_t wTag, const SDKHostRational& value, bool bForward) {
  TraceScan("Got SDK_MSG_TAG_RAT with wTag=%d, ratValue=%ld/%d", wTag, static_cast<long>(value.lNumerator),
            static_cast<int>(value.lDenominator));
  int32_t lAnswer = 0;
  if (bForward) {
    // The address of this record goes into the message, so it must live until the send returns.
    SDKHostRational record = value;
    m_Driver.SendToNextElement(ZON_TAG_SET_RATIONAL, wTag, reinterpret_cast<uintptr_t>(&record), lAnswer);
  }
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (tag && tag->IsSticky()) tag->SetRational(0, SDKRatC(value.lNumerator, value.lDenominator));
  if (lAnswer != 0) throw lAnswer;
}

void SDKHostTagRequestsC::ApplyTagAsciiMessage(uint16_t wTag, const char* pszText, bool bForward) {
  const std::string text(pszText ? pszText : "");
  TraceScan("Got SDK_MSG_TAG_ASCII (wTag=%d, lpszValue=\"%s\")", wTag, text.c_str());
  int32_t lAnswer = 0;
  if (bForward) {
    m_Driver.SendToNextElement(ZON_TAG_SET_ASCII, wTag, reinterpret_cast<uintptr_t>(text.c_str()), lAnswer);
  }
  SDKTagBaseC* tag = m_Driver.FindTag(wTag);
  if (tag && tag->IsSticky()) tag->SetAscii(text.c_str());
  if (lAnswer != 0) throw lAnswer;
}

// The colour map for the current bits per sample: the red, green and blue tables of 16-bit
// values one after the other, sent down the chain as the ColorMap tag's length and values.
void SDKHostTagRequestsC::SendColorMap() {
  // Bits per sample must exist, or ZON_ERR_NOTAG ends the request before a block is allocated; the
  // second tag may be missing and then counts as 0.
  const int32_t lBits = GetTag(kHostTagBitsPerSample).GetLong(0);
  SDKTagBaseC* scanBits = m_Driver.FindTag(kTagScanBitsPerPixel);
  const int32_t lScanBits = scanBits ? scanBits->GetLong(0) : 0;

  // 8 bits give 256 entries and 3 * 256 = 768 values, or 1536 bytes; other depths give 16 entries,
  // 48 values and 96 bytes.
  const int32_t entries = lBits == 8 ? 256 : 16;
  const int32_t count = 3 * entries;
  void* block = m_Driver.AllocRuntimeBlock(static_cast<uint32_t>(count) * sizeof(uint16_t));
  if (!block) throw ZON_ERR_NOMEM;
  // Frees the block on leaving the method, also when a send throws.
  struct Release {
    SDKHostTagDriverC& driver;
    void* block;
    ~Release() { driver.FreeRuntimeBlock(block); }
  } release{m_Driver, block};

  auto* map = static_cast<uint16_t*>(block);
  // Entry 5 of 256 goes to map[5], map[261] and map[517].
  auto put = [&](int32_t i, uint16_t r, uint16_t g, uint16_t b) {
    map[i] = r;
    map[entries + i] = g;
    map[2 * entries + i] = b;
  };
  // The cases below fill fewer entries than there are: 64 or 216 of 256, or 8 of 16. The rest stay
  // black.
  for (int32_t i = 0; i < count; ++i) map[i] = 0;
  if (lBits == 8 && lScanBits == 6) {
    // Four levels in steps of 65535 / 3 = 21845, two bits per colour with red highest: entry 27
    // has the digits 1, 2, 3 and gives 21845, 43690, 65535.
    constexpr uint16_t kLevels[4] = {0, 21845, 43690, 65535};
    for (int32_t i = 0; i < 64; ++i) put(i, kLevels[i / 16], kLevels[(i % 16) / 4], kLevels[i % 4]);
  } else if (lBits == 8) {
    // Six levels in steps of 65535 / 5 = 13107, so 6 * 6 * 6 = 216 colours: entry 100 = 2 * 36 + 4
    // * 6 + 4 gives 26214, 52428, 52428.
    constexpr uint16_t kLevels[6] = {0, 13107, 26214, 39321, 52428, 65535};
    for (int32_t i = 0; i < 216; ++i) put(i, kLevels[i / 36], kLevels[(i % 36) / 6], kLevels[i % 6]);
  } else {
    // The three bits switch red, green and blue fully on or off: entry 5 is red and blue without
    // green.
    for (int32_t i = 0; i < 8; ++i) {
      put(i, (i & 4) ? 65535 : 0, (i & 2) ? 65535 : 0, (i & 1) ? 65535 : 0);
    }
  }

  int32_t lAnswer = 0;
  // The length goes first so that the receiver knows the count; the values follow only if this
  // send returns true.
  if (m_Driver.SendToNextElement(ZON_TAG_SET_LENGTH, TAG_COLORMAP, static_cast<uint32_t>(count), lAnswer)) {
    // Packed as Serve unpacks it, tag low and count high; 768 fits the 16 bits.
    const uintptr_t lParam1 = TAG_COLORMAP | (static_cast<uintptr_t>(count) << 16);
    // The block is freed when this method returns, so the receiver has to read it during the call.
    m_Driver.SendToNextElement(zonmsg::kSetColorMap, lParam1, reinterpret_cast<uintptr_t>(block), lAnswer);
  }
}
