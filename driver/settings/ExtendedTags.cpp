// The extended-tag table and its requests.
//
// A host reaches a few private settings without a public id by setting ExtendedTag (0x757) to the
// handle of a 16-byte request record (HostObjectKind::Record), little-endian:
//   0  wCode       the request code in the low 16 bits (a host tag or choice message code)
//   4  dwTagParam  low 16 bits the extended id, high 16 bits wIndex (element index, buffer
//                  length or choice entry, by code)
//   8  lValue      a value, or the handle of a host buffer (HostObjectKind::Record), by code
//   12 lResult     written here: 0, or (code << 16) | the host's error tag
// The request runs on the extended-tag table instead of the driver's tag table. Unsupported codes
// do nothing. Id 0 enumerates the table with the length and get-long requests.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/object/PreDispatch.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/ExtendedTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "runtime/hostobjects.h"

namespace {

constexpr int32_t kExtendedTagsGrowth = 10;

// The host codes an extended request understands.
enum ExtendedRequestCode : uint16_t {
  kExtGetLong = 0x310,
  kExtGetRational = 0x311,
  kExtGetAscii = 0x312,
  kExtGetLength = 0x314,
  kExtSetAscii = 0x320,
  kExtSetLong = 0x321,
  kExtSetRational = 0x322,
  kExtSetLength = 0x323,
  kExtGetLongDefault = 0x330,
  kExtGetRationalDefault = 0x331,
  kExtGetAsciiDefault = 0x332,
  kExtGetLengthDefault = 0x333,
  kExtSetDefault = 0x340,
  kExtGetType = 0x342,
  kExtSaveValue = 0x343,
  kExtFlushValue = 0x344,
  kExtRestoreValue = 0x345,
  kExtChoiceGetCount = 0x410,
  kExtChoiceGetLong = 0x411,
  kExtChoiceGetRational = 0x412,
  kExtChoiceGetAscii = 0x413,
  kExtChoiceGetAsciiLen = 0x414,
  kExtChoiceGetFlags = 0x415,
};

// The little-endian 32-bit word at a byte offset of a host record.
uint32_t ExtWordAt(const uint8_t* p, size_t offset) {
  return static_cast<uint32_t>(p[offset]) | (static_cast<uint32_t>(p[offset + 1]) << 8) |
         (static_cast<uint32_t>(p[offset + 2]) << 16) | (static_cast<uint32_t>(p[offset + 3]) << 24);
}
void ExtPutWord(uint8_t* p, size_t offset, uint32_t dwValue) {
  for (size_t i = 0; i < 4; ++i) p[offset + i] = static_cast<uint8_t>(dwValue >> (8 * i));
}
void ExtPutShort(uint8_t* p, uint16_t wValue) {
  p[0] = static_cast<uint8_t>(wValue);
  p[1] = static_cast<uint8_t>(wValue >> 8);
}

// The host buffer a request's value names; ZON_ERR_PARAM for a handle nobody registered.
uint8_t* ExtHostBuffer(uint32_t dwHandle) {
  void* p = km::runtime::ResolveHostObject(dwHandle, km::runtime::HostObjectKind::Record);
  if (!p) {
    LogPrintf("ExtendedTags(%d) : throw %d", __LINE__, ZON_ERR_PARAM);
    throw ZON_ERR_PARAM;
  }
  return static_cast<uint8_t*>(p);
}

// At most cbBuffer - 1 characters and a terminator; nothing for a size below 1.
void ExtCopyText(const char* pszText, int32_t cbBuffer, uint8_t* pBuffer) {
  if (cbBuffer < 1) return;
  const size_t cchText = pszText ? std::strlen(pszText) : 0;
  const size_t cchCopy = std::min(cchText, static_cast<size_t>(cbBuffer - 1));
  if (cchCopy) std::memcpy(pBuffer, pszText, cchCopy);
  pBuffer[cchCopy] = 0;
}

void ExtPutRational(uint8_t* pBuffer, int32_t lNumerator, int32_t lDenominator) {
  ExtPutWord(pBuffer, 0, static_cast<uint32_t>(lNumerator));
  ExtPutWord(pBuffer, 4, static_cast<uint32_t>(lDenominator));
}

}  // namespace

int32_t SDKDriverC::RegisterExtendedTag(SDKTagBaseC* pTag, uint32_t dwId) {
  const auto wId = static_cast<uint16_t>(dwId & 0xFFFF);
  if (wId == 0) return 0;
  if (!pM->m_lpExtendedTags || pM->m_nExtendedTags >= pM->m_nExtendedTagsCapacity) {
    const int32_t nNew = pM->m_nExtendedTags + kExtendedTagsGrowth;
    auto entries = std::make_unique<ExtendedTagEntry[]>(static_cast<size_t>(nNew));
    for (int32_t i = 0; i < pM->m_nExtendedTags; ++i) entries[i] = pM->m_lpExtendedTags[i];
    pM->m_lpExtendedTags = std::move(entries);
    pM->m_nExtendedTagsCapacity = nNew;
  }
  pM->m_lpExtendedTags[pM->m_nExtendedTags] = ExtendedTagEntry{pTag, wId};
  return ++pM->m_nExtendedTags;
}

SDKTagBaseC* SDKDriverC::FindExtendedTag(uint32_t dwId) {
  const auto wId = static_cast<uint16_t>(dwId & 0xFFFF);
  for (int32_t i = 0; i < pM->m_nExtendedTags; ++i) {
    if (pM->m_lpExtendedTags[i].wId == wId) return pM->m_lpExtendedTags[i].pTag;
  }
  return nullptr;
}

SDKTagBaseC& SDKDriverC::GetExtendedTag(uint32_t dwId) {
  SDKTagBaseC* pTag = FindExtendedTag(dwId);
  if (!pTag) {
    LogPrintf("GetExtendedTag(%d) : throw %d", __LINE__, ZON_ERR_NOTAG);
    throw ZON_ERR_NOTAG;
  }
  return *pTag;
}

SDKTagBaseC* SDKDriverC::FindExtendedTagByName(const char* pszName) {
  if (!pszName) return nullptr;
  for (int32_t i = 0; i < pM->m_nExtendedTags; ++i) {
    SDKTagBaseC* pTag = pM->m_lpExtendedTags[i].pTag;
    if (pTag && std::strcmp(pTag->GetName(), pszName) == 0) return pTag;
  }
  return nullptr;
}

SDKTagBaseC& SDKDriverC::GetExtendedTagByName(const char* pszName) {
  SDKTagBaseC* pTag = FindExtendedTagByName(pszName);
  if (!pTag) {
    LogPrintf("GetExtendedTagByName(%d) : throw %d", __LINE__, ZON_ERR_NOTAG);
    throw ZON_ERR_NOTAG;
  }
  return *pTag;
}

void SDKDriverC::HandleTagRequest(uint32_t dwRecord) {
  auto* pRecord = static_cast<uint8_t*>(km::runtime::ResolveHostObject(dwRecord, km::runtime::HostObjectKind::Record));
  if (!pRecord) return;
  ExtPutWord(pRecord, 12, 0);
  const auto wCode = static_cast<uint16_t>(ExtWordAt(pRecord, 0) & 0xFFFF);
  const uint32_t dwTagParam = ExtWordAt(pRecord, 4);
  const auto wId = static_cast<uint16_t>(dwTagParam & 0xFFFF);
  const auto wIndex = static_cast<uint16_t>(dwTagParam >> 16);
  const uint32_t dwValue = ExtWordAt(pRecord, 8);
  try {
    switch (wCode) {
      case kExtGetLong: {
        int32_t lValue = 0;
        if (wId == 0) {
          if (wIndex >= pM->m_nExtendedTags) {
            LogPrintf("HandleTagRequest(%d) : throw %d", __LINE__, ZON_ERR_PARAM);
            throw ZON_ERR_PARAM;
          }
          lValue = pM->m_lpExtendedTags[wIndex].wId;
        } else {
          lValue = GetExtendedTag(wId).GetLong(wIndex);
        }
        ExtPutWord(ExtHostBuffer(dwValue), 0, static_cast<uint32_t>(lValue));
        break;
      }
      case kExtGetRational: {
        const SDKRatC value = GetExtendedTag(wId).GetRational(wIndex);
        ExtPutRational(ExtHostBuffer(dwValue), value.GetNumerator(), value.GetDenominator());
        break;
      }
      case kExtGetAscii: {
        const char* pszText = GetExtendedTag(wId).GetAscii();
        ExtCopyText(pszText, wIndex, ExtHostBuffer(dwValue));
        break;
      }
      case kExtGetLength: {
        const int32_t lLength = wId == 0 ? pM->m_nExtendedTags : GetExtendedTag(wId).GetLength();
        ExtPutWord(ExtHostBuffer(dwValue), 0, static_cast<uint32_t>(lLength));
        break;
      }
      case kExtSetAscii: {
        SDKTagBaseC& tag = GetExtendedTag(wId);
        // The text is the host's, terminated within its buffer by the host.
        tag.SetAscii(reinterpret_cast<const char*>(ExtHostBuffer(dwValue)));
        break;
      }
      case kExtSetLong: GetExtendedTag(wId).SetLong(wIndex, static_cast<int32_t>(dwValue)); break;
      case kExtSetRational: {
        SDKTagBaseC& tag = GetExtendedTag(wId);
        const uint8_t* pBuffer = ExtHostBuffer(dwValue);
        tag.SetRational(wIndex, SDKRatC(static_cast<int32_t>(ExtWordAt(pBuffer, 0)),
                                        static_cast<int32_t>(ExtWordAt(pBuffer, 4))));
        break;
      }
      case kExtSetLength: GetExtendedTag(wId).SetLength(static_cast<int32_t>(dwValue)); break;
      case kExtGetLongDefault: {
        const int32_t lValue = GetExtendedTag(wId).GetLongDefault(wIndex);
        ExtPutWord(ExtHostBuffer(dwValue), 0, static_cast<uint32_t>(lValue));
        break;
      }
      case kExtGetRationalDefault: {
        const SDKHostRational value = GetExtendedTag(wId).GetRationalDefault(wIndex);
        ExtPutRational(ExtHostBuffer(dwValue), value.lNumerator, value.lDenominator);
        break;
      }
      case kExtGetAsciiDefault: {
        SDKTagBaseC& tag = GetExtendedTag(wId);
        uint8_t* pBuffer = ExtHostBuffer(dwValue);
        if (wIndex > 0) tag.GetAsciiDefault(wIndex, reinterpret_cast<char*>(pBuffer));
        break;
      }
      case kExtGetLengthDefault: {
        const int32_t lCount = GetExtendedTag(wId).GetDefaultCount();
        ExtPutWord(ExtHostBuffer(dwValue), 0, static_cast<uint32_t>(lCount));
        break;
      }
      case kExtSetDefault: GetExtendedTag(wId).SetDefault(); break;
      case kExtGetType: {
        const auto wType = static_cast<uint16_t>(GetExtendedTag(wId).GetType());
        ExtPutShort(ExtHostBuffer(dwValue), wType);
        break;
      }
      case kExtSaveValue: GetExtendedTag(wId).SaveValue(); break;
      case kExtFlushValue: GetExtendedTag(wId).FlushValue(); break;
      case kExtRestoreValue: GetExtendedTag(wId).RestoreValue(); break;
      case kExtChoiceGetCount:
      case kExtChoiceGetLong:
      case kExtChoiceGetRational:
      case kExtChoiceGetAscii:
      case kExtChoiceGetAsciiLen:
      case kExtChoiceGetFlags: HandleExtendedChoiceRequest(wCode, wId, wIndex, dwValue); break;
      default: break;
    }
  } catch (int32_t lCode) {
    ExtPutWord(pRecord, 12, static_cast<uint32_t>(km::driver::HostErrorOf(*this, lCode)));
  }
}

// The choice requests: the tag's choice is taken into a holder and let go before the answer is
// copied. A choice text is bounded as the kit bounds its own choice requests.
void SDKDriverC::HandleExtendedChoiceRequest(uint16_t wCode, uint16_t wId, uint16_t wIndex, uint32_t dwValue) {
  SDKTagBaseC& tag = GetExtendedTag(wId);
  uint32_t dwWord = 0;
  int32_t lDenominator = 0;
  uint16_t wShort = 0;
  std::string text;
  {
    SDKChoiceHolderC holder;
    tag.GetChoice(holder);
    switch (wCode) {
      case kExtChoiceGetCount: wShort = static_cast<uint16_t>(holder->GetCount()); break;
      case kExtChoiceGetLong: dwWord = static_cast<uint32_t>(holder->GetLong(wIndex)); break;
      case kExtChoiceGetRational: {
        const SDKRatC value = holder->GetRational(wIndex);
        dwWord = static_cast<uint32_t>(value.GetNumerator());
        lDenominator = value.GetDenominator();
        break;
      }
      case kExtChoiceGetAscii:
      case kExtChoiceGetAsciiLen: {
        const char* pszText = holder->GetAscii(wIndex);
        text = pszText ? pszText : "";
        if (text.size() > static_cast<size_t>(SDK_HOST_CHOICE_TEXT_MAX - 1))
          text.resize(static_cast<size_t>(SDK_HOST_CHOICE_TEXT_MAX - 1));
        wShort = static_cast<uint16_t>(text.size() + 1);
        break;
      }
      case kExtChoiceGetFlags: dwWord = holder->GetFlags(); break;
      default: return;
    }
  }
  uint8_t* pBuffer = ExtHostBuffer(dwValue);
  switch (wCode) {
    case kExtChoiceGetCount:
    case kExtChoiceGetAsciiLen: ExtPutShort(pBuffer, wShort); break;
    case kExtChoiceGetRational: ExtPutRational(pBuffer, static_cast<int32_t>(dwWord), lDenominator); break;
    case kExtChoiceGetAscii: std::memcpy(pBuffer, text.c_str(), text.size() + 1); break;
    default: ExtPutWord(pBuffer, 0, dwWord); break;
  }
}

// ---- the ExtendedTag setting ----

void ExtendedTagC::Initialize() {
  SDKTagLongC::Initialize();
  // Only the model's driver object keeps the table.
  auto* pModel = dynamic_cast<SDKDriverC*>(&Driver().KitDriver());
  if (!pModel || !pModel->pM) return;
  // Entered once, however often the tags are initialised.
  if (!pModel->FindExtendedTag(kExtendedIdTextEnhanceContrast))
    pModel->RegisterExtendedTag(&Driver().Tags().TextEnhanceContrastExtended, kExtendedIdTextEnhanceContrast);
}

void ExtendedTagC::SetLong(int32_t /*index*/, int32_t lValue) {
  Driver().ModelDriver().HandleTagRequest(static_cast<uint32_t>(lValue));
}
