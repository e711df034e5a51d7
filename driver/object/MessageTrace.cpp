// The driver log's texts of pipeline messages and queues.
#include "driver/object/MessageTrace.h"

#include <cinttypes>
#include <cstdio>
#include <variant>

#include "classlib/DriverLog.h"
#include "driver/object/PointerRecords.h"
#include "driver/object/RuvMsgPointer.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"

namespace {

// Turns pipeline messages, queues and the records they point to into readable text for the driver
// log. DescribeMessage picks a class name and details by message type and calls itself for a
// message wrapped in a pointer tag. DumpPointerRecord reads the kind at the start of a record and
// prints its fields, for two kinds through tables of member pointers that DumpField resolves by
// type. The record printers write to the log themselves, whereas HexExcerpt, QueueTraceName and
// DescribeMessage only return text.
constexpr uint32_t kWholeExcerpt = 20;
constexpr uint32_t kExcerptEnds = 10;
// Keeps a long text from crowding the log line. With a tag name of at most 255 characters, the
// whole detail stays well inside DescribeMessage's 1024.
constexpr size_t kAsciiShown = 127;
constexpr int32_t kNameSize = 256;

// One field of a record as the dump prints it.
template <class R>
struct RecordField {
  const char* pszName;
  // Lists the field types a table may name. A new type needs an entry here, and its own branch in
  // DumpField unless it converts cleanly to 32 bits.
  std::variant<int32_t R::*, uint32_t R::*, intptr_t R::*, SDKHostRational R::*, char (R::*)[AddonParamRecord::kTextSize]>
      member;
};

template <class R>
void DumpField(const char* pszRecord, const R& record, const RecordField<R>& field) {
  // The generic lambda is compiled once for each member type, and the variant's current
  // alternative selects which version runs.
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(record.*member)>;
        const auto& value = record.*member;
        if constexpr (std::is_same_v<T, SDKHostRational>) {
          // Shown as the stored pair without dividing, so a zero denominator can be logged too.
          LogPrintf("%s->%s = %d/%d", pszRecord, field.pszName, value.lNumerator, value.lDenominator);
        } else if constexpr (std::is_same_v<T, intptr_t>) {
          // Pointer-sized values need their own format, as %d would not match them in a 64-bit
          // build. They are printed as numbers and not followed.
          LogPrintf("%s->%s = %" PRIdPTR " (0x%08" PRIxPTR ")", pszRecord, field.pszName, value,
                    static_cast<uintptr_t>(value));
        } else if constexpr (std::is_array_v<T>) {
          // The precision limits the output to the array, so a text that fills it without a
          // terminator is not read past its end.
          LogPrintf("%s->%s = %.*s", pszRecord, field.pszName, static_cast<int>(sizeof(value)), value);
        } else {
          // Both 32-bit types end up here and are shown signed and in hex: 300 gives 300
          // (0x0000012c), and an unsigned 0xffffffff gives -1 (0xffffffff).
          LogPrintf("%s->%s = %d (0x%08x)", pszRecord, field.pszName, static_cast<int32_t>(value),
                    static_cast<uint32_t>(value));
        }
      },
      field.member);
}

// Takes the printed name from the member itself, so the two cannot drift apart when a field is
// renamed.
#define KM_FIELD(R, f) RecordField<R>{#f, &R::f}

// The order of the entries is the order of the lines in the log. A field added to the record
// appears there only once it is entered here.
const RecordField<ForwardTagsRecord> kForwardTagsFields[] = {
    KM_FIELD(ForwardTagsRecord, lImageWidth),
    KM_FIELD(ForwardTagsRecord, lImageLength),
    KM_FIELD(ForwardTagsRecord, lBitsPerSample),
    KM_FIELD(ForwardTagsRecord, lSamplesPerPixel),
    KM_FIELD(ForwardTagsRecord, lDetectBarcodeInfo),
    KM_FIELD(ForwardTagsRecord, lOcrStrPointer),
    KM_FIELD(ForwardTagsRecord, lImaneNegaPosiPolarity),
    KM_FIELD(ForwardTagsRecord, lScannerState),
    KM_FIELD(ForwardTagsRecord, lScannerState2),
    KM_FIELD(ForwardTagsRecord, lBrightness),
    KM_FIELD(ForwardTagsRecord, lContrast),
    KM_FIELD(ForwardTagsRecord, lTrueImageWidth),
    KM_FIELD(ForwardTagsRecord, lTrueImageLength),
    KM_FIELD(ForwardTagsRecord, lTrueBitsPerSample),
    KM_FIELD(ForwardTagsRecord, lTrueSamplesPerPixel),
    KM_FIELD(ForwardTagsRecord, lMargin),
    KM_FIELD(ForwardTagsRecord, lFilterEdgeEmphasisIntensity),
    KM_FIELD(ForwardTagsRecord, lFilterCropDetect),
    KM_FIELD(ForwardTagsRecord, lFilterCropMethod),
    KM_FIELD(ForwardTagsRecord, lPhotometricInterpretation),
    KM_FIELD(ForwardTagsRecord, lPlanarConfiguration),
    KM_FIELD(ForwardTagsRecord, lTransferWidthSync),
    KM_FIELD(ForwardTagsRecord, lScanPageWidth),
    KM_FIELD(ForwardTagsRecord, lScanPageLength),
    KM_FIELD(ForwardTagsRecord, lXPosition),
    KM_FIELD(ForwardTagsRecord, lAbsoluteXPosition),
    KM_FIELD(ForwardTagsRecord, lYPosition),
    KM_FIELD(ForwardTagsRecord, lAbsoluteYPosition),
    KM_FIELD(ForwardTagsRecord, lDpiImageSensorValidWidth),
    KM_FIELD(ForwardTagsRecord, lUpperOffset),
    KM_FIELD(ForwardTagsRecord, lLowerOffset),
    KM_FIELD(ForwardTagsRecord, lFrontDropOut),
    KM_FIELD(ForwardTagsRecord, lBackDropOut),
    KM_FIELD(ForwardTagsRecord, lColorEnhance),
    KM_FIELD(ForwardTagsRecord, lFrontBackShadingPointer),
    KM_FIELD(ForwardTagsRecord, lGammaDataPointer),
    KM_FIELD(ForwardTagsRecord, lAEFaintAdjustment),
    KM_FIELD(ForwardTagsRecord, lCondenserLensPosition),
    KM_FIELD(ForwardTagsRecord, lBorderMode),
    KM_FIELD(ForwardTagsRecord, lTransparencyType),
    KM_FIELD(ForwardTagsRecord, lUsedBitsPerSample),
    KM_FIELD(ForwardTagsRecord, lAddScaleWidth),
    KM_FIELD(ForwardTagsRecord, lAddScaleLength),
    KM_FIELD(ForwardTagsRecord, ratImageWidthPercentage),
    KM_FIELD(ForwardTagsRecord, ratImageLengthPercentage),
    KM_FIELD(ForwardTagsRecord, lBorderMaginMM),
    KM_FIELD(ForwardTagsRecord, lTextEnhancedMode),
    KM_FIELD(ForwardTagsRecord, lTextEnhancedBrightness),
    KM_FIELD(ForwardTagsRecord, lPagePackingMode),
    KM_FIELD(ForwardTagsRecord, lCompression),
    KM_FIELD(ForwardTagsRecord, lImageRotate),
    KM_FIELD(ForwardTagsRecord, lTrueComp),
};

// Works like the table above, but for the add-on record, where a character array is printed as
// text.
const RecordField<AddonParamRecord> kAddonParamFields[] = {
    KM_FIELD(AddonParamRecord, lScannerOffsetX),
    KM_FIELD(AddonParamRecord, lScannerOffsetY),
    KM_FIELD(AddonParamRecord, lPaperOffsetX),
    KM_FIELD(AddonParamRecord, lPaperOffsetY),
    KM_FIELD(AddonParamRecord, lEndorserAddonType),
    KM_FIELD(AddonParamRecord, lDocumentOrientation),
    KM_FIELD(AddonParamRecord, lEndorserOrientation),
    KM_FIELD(AddonParamRecord, lEndorserCharacterOrder),
    KM_FIELD(AddonParamRecord, lFont),
    KM_FIELD(AddonParamRecord, bEndorserSmallFont),
    KM_FIELD(AddonParamRecord, iEndorserFontSize),
    KM_FIELD(AddonParamRecord, iEndorserFontResolution),
    KM_FIELD(AddonParamRecord, stAddString),
    KM_FIELD(AddonParamRecord, dwColor),
    KM_FIELD(AddonParamRecord, pImage),
    KM_FIELD(AddonParamRecord, lPaperBitMapOffsetX),
    KM_FIELD(AddonParamRecord, lPaperBitMapOffsetY),
};

#undef KM_FIELD

// The table's length is deduced from the array. The cast is unchecked, so R must be the type that
// the record's kind stands for.
template <class R, size_t N>
void DumpRecord(const char* pszRecord, const void* pRecord, const RecordField<R> (&fields)[N]) {
  const auto& record = *static_cast<const R*>(pRecord);
  for (const auto& field : fields) DumpField(pszRecord, record, field);
}

void DumpDeskew(const DeskewParamRecord& record) {
  // The entries refer to points inside the record and copy nothing, which is fine as they are used
  // only within this call.
  const struct {
    const char* pszName;
    const DeskewPoint& point;
  } points[] = {{"leftTop", record.leftTop},
                {"rightTop", record.rightTop},
                {"leftBottom", record.leftBottom},
                {"rightBottom", record.rightBottom},
                {"slantVector", record.slantVector}};
  // Each point gives two lines. A negative coordinate shows its two's complement in hex, such as
  // -1 (0xffffffff).
  for (const auto& p : points) {
    LogPrintf("lpDeskewParam->%s.x = %d (0x%08x)", p.pszName, p.point.x, static_cast<uint32_t>(p.point.x));
    LogPrintf("lpDeskewParam->%s.y = %d (0x%08x)", p.pszName, p.point.y, static_cast<uint32_t>(p.point.y));
  }
}

}  // namespace

std::string HexExcerpt(const uint8_t* pData, uint32_t dwSize) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Writes the bytes of a half-open range, so put(0, 10) covers bytes 0 to 9. Each byte becomes
  // two digits, high half first, and a blank: 0x4F gives "4F ".
  auto put = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
      text += kDigits[pData[i] >> 4];
      text += kDigits[pData[i] & 0xF];
      text += ' ';
    }
  };
  // Null data gives an empty text whatever size is passed.
  if (!pData) return text;
  // Up to 20 bytes are shown whole. With 21, bytes 0 to 9 and 11 to 20 appear around the dots and
  // only byte 10 is left out. Longer data loses more of its middle, and the two ends never
  // overlap.
  if (dwSize <= kWholeExcerpt) {
    put(0, dwSize);
  } else {
    put(0, kExcerptEnds);
    text += "... ";
    put(dwSize - kExcerptEnds, dwSize);
  }
  return text;
}

void DumpPointerRecord(const void* pRecord) {
  if (!pRecord) return;
  // Every record passed in must begin with its kind as a 32-bit integer, because that number alone
  // decides which type the memory is read as.
  const int32_t lKind = *static_cast<const int32_t*>(pRecord);
  switch (lKind) {
    case kPointerRecordForwardTags:
      DumpRecord("lpForwardTags", pRecord, kForwardTagsFields);
      break;
    case kPointerRecordAddonParam:
      DumpRecord("lpAddonParam", pRecord, kAddonParamFields);
      break;
    case kPointerRecordDeskewParam:
      DumpDeskew(*static_cast<const DeskewParamRecord*>(pRecord));
      break;
    default:
      // The layout of an unknown kind is not known either, so nothing beyond the number is read.
      LogPrintf("Pointer record of unknown kind %d", lKind);
      break;
  }
}

// ---- The driver's part: names of tags, errors and queues ----

// GetTagName: driver/settings/TagNames.cpp, beside the private names.

const char* SDKDriverC::QueueTraceName(const SDKQueueC* pQueue) {
  // The queue is identified by its address alone and never followed. The answers are string
  // literals, so the caller may keep them and must not free them.
  if (!pQueue) return "(null)";
  if (pQueue == &QueueScan()) return "pM->m_qScan.";
  if (pQueue == &QueueDriver()) return "pM->m_qDriver.";
  if (pQueue == &QueueExtra()) return "pM->m_qExtra.";
  if (pQueue == &m_PageFlow.NextPageQueue()) return "pM->m_qNextPage.";
  if (pQueue == &m_qExtInfo) return "pM->m_qExtInfo.";
  return "Unknown.";
}

std::string SDKDriverC::DescribeMessage(const SDKMsgC* pMsg) {
  if (!pMsg) return "(null)";
  char szName[kNameSize] = "";
  // Writes into szName and returns it, so the result lasts only until the next use of that buffer.
  // A tag without a name comes out as bare hex digits, for example 1A2.
  auto tagName = [&](uint16_t wTag) -> const char* {
    if (GetTagName(wTag, szName, kNameSize, 0) < 0) std::snprintf(szName, sizeof(szName), "%X", wTag);
    return szName;
  };
  char szDetail[1024] = "";
  const char* pszClass = "Unknown";
  // The type decides which class the message is cast to below, so it must match the object's real
  // class.
  switch (pMsg->GetType()) {
    case SDK_MSG_WINDOW_START:
      pszClass = "SDKMsgWindowStartC";
      // Any nonzero window value is logged as TRUE; the number itself is not shown.
      std::snprintf(szDetail, sizeof(szDetail), "bStarted = %s",
                    static_cast<const SDKMsgWindowStartC*>(pMsg)->GetWindow() != 0 ? "TRUE" : "FALSE");
      break;
    case SDK_MSG_WINDOW_DONE:
      pszClass = "SDKMsgWindowDoneC";
      break;
    case SDK_MSG_TAG_LONG: {
      const auto* pTag = static_cast<const SDKMsgTagLongC*>(pMsg);
      // This tag's value is a pointer to another message, so the wrapped message is described
      // instead of the number. A null pointer inside gives RuvMsgPointerC((null)).
      if (pTag->GetTag() == TAG_RV_DRIVER_MSGPTR) {
        return "RuvMsgPointerC(" + DescribeMessage(static_cast<const SDKMsgC*>(pTag->GetPointer())) + ")";
      }
      pszClass = "SDKMsgTagLongC";
      std::snprintf(szDetail, sizeof(szDetail), "%s(%#x), %d", tagName(pTag->GetTag()), pTag->GetTag(),
                    pTag->GetValue());
      break;
    }
    case SDK_MSG_DATA:
      pszClass = "SDKMsgDataC";
      // Only the size is logged, not the data.
      std::snprintf(szDetail, sizeof(szDetail), "Size = %d",
                    static_cast<int32_t>(static_cast<const SDKMsgDataBaseC*>(pMsg)->GetSize()));
      break;
    case SDK_MSG_ERROR: {
      pszClass = "SDKMsgErrorC";
      const int32_t lCode = static_cast<const SDKMsgErrorC*>(pMsg)->GetCode();
      // Without driver data, or when the code has no known name, the number stands in for the
      // name, so that code 5 reads 5(5).
      if (!pM || pM->m_PanelLog.GetConstantString(lCode, szName, kNameSize, 4, 0) < 0) {
        std::snprintf(szName, sizeof(szName), "%d", lCode);
      }
      std::snprintf(szDetail, sizeof(szDetail), "%s(%d)", szName, lCode);
      break;
    }
    case SDK_MSG_SCAN_DONE:
      pszClass = "SDKMsgScanDoneC";
      break;
    case SDK_MSG_TAG_ASCII: {
      pszClass = "SDKMsgTagAsciiC";
      const auto* pTag = static_cast<const SDKMsgTagAsciiC*>(pMsg);
      // A null text is logged as an empty one, since building a string from null is not allowed.
      std::string text = pTag->GetText() ? pTag->GetText() : "";
      if (text.size() > kAsciiShown) text.resize(kAsciiShown);
      std::snprintf(szDetail, sizeof(szDetail), "%s(%#x), \"%s\"", tagName(pTag->GetTag()), pTag->GetTag(),
                    text.c_str());
      break;
    }
    case SDK_MSG_TAG_RAT: {
      pszClass = "SDKMsgTagRatC";
      const auto* pTag = static_cast<const SDKMsgTagRatC*>(pMsg);
      // The two parts are printed undivided, so a zero denominator does no harm here.
      std::snprintf(szDetail, sizeof(szDetail), "%s(%#x), %d/%d", tagName(pTag->GetTag()), pTag->GetTag(),
                    pTag->GetNumerator(), pTag->GetDenominator());
      break;
    }
    case SDK_MSG_BARDATAREADY:
      pszClass = "SDKMsgBardataReadyC";
      break;
    case SDK_MSG_NEXTPAGE:
      pszClass = "SDKMsgNextPageC";
      break;
    default:
      break;
  }
  // Types that set no detail give the bare class name without brackets, and an unlisted type gives
  // Unknown.
  if (!szDetail[0]) return pszClass;
  return std::string(pszClass) + "(" + szDetail + ")";
}

void SDKDriverC::TraceImageGeometry(const char* pszLabel) {
  // Leaves before the four settings are read, so a call costs next to nothing while the log is
  // off.
  if (GetWriteLogMode() == 0) return;
  LogPrintf("%s -> ImageWidth = %d : ImageLength = %d : XPosition = %d : YPosition = %d", pszLabel ? pszLabel : "",
            SettingLong(TagMember::ImageWidth), SettingLong(TagMember::ImageLength), SettingLong(TagMember::XPosition),
            SettingLong(TagMember::YPosition));
}

int32_t SDKDriverC::VMMapLineCallback(const char* pszText) {
  // A null text is written as an empty line, and the answer is 0 in every case.
  WriteLog(pszText ? pszText : "");
  return 0;
}
