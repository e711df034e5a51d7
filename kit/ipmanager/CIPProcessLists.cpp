// CIPManager's side of the filter loop: the processing and detection lists of a batch, and the
// report of the codes a processing run found, sent down a chain element as tag settings and a
// bar-data-ready message per code.
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKFilterPipeEndC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "kit/ipmanager/CIPManager.h"

namespace ip = km::ipcomp;

namespace {

// The value goes through uint32_t first so that a negative number isn't sign-extended in a 64-bit
// parameter: -1 arrives as 0x00000000FFFFFFFF, not as all ones.
void SendLong(const SDKNextElement& next, uint16_t wTag, int32_t lValue) {
  SDKSendToModule(next, ZON_TAG_SET_LONG, wTag, static_cast<uintptr_t>(static_cast<uint32_t>(lValue)));
}

// Passes the bare pointer, so the caller must keep the text alive until the send returns. Both
// callers send from a local string for that reason.
void SendText(const SDKNextElement& next, uint16_t wTag, const char* pszText) {
  SDKSendToModule(next, ZON_TAG_SET_ASCII, wTag, reinterpret_cast<uintptr_t>(pszText));
}

// An item's name, or false when it cannot be read.
bool ItemName(ip::IIPResultItem* pItem, std::string& name) {
  SDKBstrC text;
  if (!pItem || pItem->GetName(text.Out()) < 0) return false;
  name = text.Text();
  return true;
}

// Appends a detection step of the class with the settings text; a failure leaves it out.
template <class I>
void AppendDetectionStep(ip::IIPProcessList* pList, const CLSID& clsid, const IID& iid, const char* pszSettings) {
  try {
    SDKComPtr<I> step = SDKIPCreateOrThrow<I>(clsid, iid);
    SDKBstrC text(pszSettings);
    // The settings go in before the step is inserted, so a step that rejects its text never
    // reaches the list.
    SDKIPCheck(step->SetSettings(text.Get()), step.Get(), iid);
    // List positions count from 1, so n + 1 is the place after the last step: an empty list takes
    // the new step at 1.
    LONG n = 0;
    SDKIPUse(pList, ip::IID_IIPProcessList)->Count(&n);
    SDKIPCheck(pList->Insert(step.Get(), n + 1), pList, ip::IID_IIPProcessList);
  } catch (const SDKComponentErrorC&) {
  }
}

}  // namespace

// With bWithoutSavedList the list holds just what InsertFixedSteps adds. BeginBatch uses that form
// for pages that aren't bitonal, and the form with the saved text for those that are.
SDKComPtr<ip::IIPProcessList> CIPManager::CreateProcessList(bool bWithoutSavedList) {
  SDKComPtr<ip::IIPProcessList> list = SDKIPCreateFor<ip::IIPProcessList>(ip::CLSID_ProcessList, ip::IID_IIPProcessList);
  if (!bWithoutSavedList && m_pszProcessList && *m_pszProcessList) {
    try {
      SDKBstrC text(m_pszProcessList);
      SDKIPCheck(SDKIPUse(list.Get(), ip::IID_IIPProcessList)->SetText(text.Get()), list.Get(),
                 ip::IID_IIPProcessList);
    } catch (const SDKComponentErrorC&) {
      // The steps the text gave before its fault stay.
    }
  }
  // Stands outside the try block, so the fixed steps are added even when the saved text was
  // refused or absent.
  InsertFixedSteps(list.Get());
  return list;
}

SDKComPtr<ip::IIPProcessList> CIPManager::CreateDetectionList() {
  SDKComPtr<ip::IIPProcessList> list = SDKIPCreateFor<ip::IIPProcessList>(ip::CLSID_ProcessList, ip::IID_IIPProcessList);
  // A null settings text means that kind of detection isn't wanted, and its step is left out. With
  // both texts null the list is returned empty, not null.
  if (const char* settings = GetBarcodeSettings())
    AppendDetectionStep<ip::IIPBarcodeDetection>(list.Get(), BarcodeClass(), BarcodeInterface(), settings);
  if (m_pszPatchcodeSettings)
    AppendDetectionStep<ip::IIPPatchcodeDetection>(list.Get(), ip::CLSID_PatchcodeDetection,
                                                   ip::IID_IIPPatchcodeDetection, m_pszPatchcodeSettings);
  return list;
}

// Builds the lists the marks ask for and tells whether there is at least one. A list that wasn't
// asked for stays null, and ProcessPage and DetectCodes read that null as nothing to do.
bool CIPManager::BeginBatch(uint32_t dwMarks) {
  // Drops the lists of an earlier batch first; otherwise a list whose mark is now clear would
  // survive and still be run.
  EndBatch();
  if (dwMarks & SDKDriverBaseC::kIPMarkComponent) m_BatchBitonal = CreateProcessList(false);
  if (dwMarks & SDKDriverBaseC::kIPMarkDeskewBorder) m_BatchOther = CreateProcessList(true);
  if (dwMarks & SDKDriverBaseC::kIPMarkCodes) m_BatchDetection = CreateDetectionList();
  return m_BatchBitonal || m_BatchOther || m_BatchDetection;
}

void CIPManager::EndBatch() {
  m_BatchBitonal = SDKComPtr<ip::IIPProcessList>();
  m_BatchOther = SDKComPtr<ip::IIPProcessList>();
  m_BatchDetection = SDKComPtr<ip::IIPProcessList>();
}

namespace {

// The result of a list's run on the page of a page tag set.
SDKComPtr<ip::IIPResult> RunList(ip::IIPProcessList* pList, void* pPageTags) {
  SDKComPtr<ip::IIPImage> image = SDKIPCreateOrThrow<ip::IIPImage>(ip::CLSID_Image, ip::IID_IIPImage);
  SDKIPCheck(image->SetSource(reinterpret_cast<ULONG_PTR>(pPageTags)), image.Get(), ip::IID_IIPImage);
  SDKComPtr<ip::IIPResult> result;
  SDKIPCheck(SDKIPUse(pList, ip::IID_IIPProcessList)->Process(image.Get(), result.Out()), pList,
             ip::IID_IIPProcessList);
  SDKIPUse(result.Get(), ip::IID_IIPResult);
  return result;
}

// Used both as the size of the work buffer and as the length told to SDKRtRunModule, which must
// agree.
constexpr int32_t kReaderWorkBuffer = 8192;

}  // namespace

// Runs the page through the list for its kind and pushes the outcome into pipeEnd. False means the
// batch has no list for this kind of page and nothing was sent; a failing run leaves as a thrown
// int32_t code.
bool CIPManager::ProcessPage(void* pPageTags, const SDKNextElement& pipeEnd) {
  // Both start at 1, so a page whose lookups leave them untouched counts as bitonal. A page with
  // spp 3 and bps 8 takes m_BatchOther.
  int32_t spp = 1, bps = 1;
  SDKRtGetImageTag(pPageTags, 277, &spp);
  SDKRtGetImageTag(pPageTags, 258, &bps);
  ip::IIPProcessList* list = spp == 1 && bps == 1 ? m_BatchBitonal.Get() : m_BatchOther.Get();
  if (!list) return false;
  SDKComPtr<ip::IIPResult> result = RunList(list, pPageTags);
  SDKNextElement reader{};
  SDKIPCheck(result->OpenReader(&reader), result.Get(), ip::IID_IIPResult);
  // The reader must know its next element before it runs, because the run delivers into that
  // element.
  SDKSendToModule(reader, ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(&pipeEnd), 0);
  std::vector<uint8_t> work(kReaderWorkBuffer);
  const int32_t ran = SDKRtRunModule(&reader, work.data(), kReaderWorkBuffer);
  // Unlinks pipeEnd before the reader is closed, so that closing can't reach an element that
  // belongs to the caller.
  SDKSendToModule(reader, ZON_DRV_SETNEXT, 0, 0);
  SDKRtCloseModuleElement(&reader);
  // The code is looked at only after the reader is unlinked and closed, so a failed run doesn't
  // leave it open.
  if (ran < 0) throw ran;
  return true;
}

void CIPManager::DetectCodes(void* pPageTags, const SDKNextElement& pipeEnd) {
  if (!m_BatchDetection) return;
  SDKComPtr<ip::IIPResult> result = RunList(m_BatchDetection.Get(), pPageTags);
  ReportResults(result.Get(), pipeEnd);
}

// Handles the "Patchcode" items itself and hands the rest to ReportBarcodeResult, which drops
// items not named "Barcode". Items count from 1, and one that can't be fetched is skipped without
// ending the report.
void CIPManager::ReportResults(ip::IIPResult* pResult, const SDKNextElement& next) {
  SDKComPtr<ip::IIPResults> results;
  SDKIPCheck(SDKIPUse(pResult, ip::IID_IIPResult)->GetResults(results.Out()), pResult, ip::IID_IIPResult);
  LONG n = 0;
  SDKIPCheck(SDKIPUse(results.Get(), ip::IID_IIPResults)->Count(&n), results.Get(), ip::IID_IIPResults);
  for (LONG i = 1; i <= n; ++i) {
    SDKComPtr<ip::IIPResultItem> item;
    if (results->Item(i, item.Out()) < 0 || !item) continue;
    std::string name;
    if (!ItemName(item.Get(), name) || name != "Patchcode") {
      ReportBarcodeResult(item.Get(), next);
      continue;
    }
    VARIANT value, text;
    VariantInit(&value);
    VariantInit(&text);
    if (item->GetValue(&value) < 0 || VariantChangeType(&text, &value, 0, VT_BSTR) < 0) {
      VariantClear(&value);
      ReportBarcodeResult(item.Get(), next);
      continue;
    }
    VariantClear(&value);
    // The text is copied, and its null state noted, before VariantClear frees the BSTR it comes
    // from.
    const std::string code = text.bstrVal ? km::platform::TextFromBstr(text.bstrVal) : std::string();
    const bool none = text.bstrVal == nullptr;
    VariantClear(&text);
    if (none) continue;
    // A patch code is reported without a place on the page, so zeros are sent in place of the
    // position and size a bar code would give.
    for (uint16_t tag : {TAG_BARCODE_LEFT, TAG_BARCODE_TOP, TAG_BARCODE_HEIGHT, TAG_BARCODE_WIDTH}) SendLong(next, tag, 0);
    const char first = code.empty() ? '\0' : code[0];
    // Only the first character decides: "2" gives kPatchcodeType2 and the text "PATCH2", while a
    // text starting with 'T' gives "PATCHT". An empty text or another first character gives 0 and
    // no patch-code message.
    const int32_t type = first == '2' ? kPatchcodeType2 : first == '3' ? kPatchcodeType3 : first == 'T' ? kPatchcodeTypeT : 0;
    if (!type) {
      ReportBarcodeResult(item.Get(), next);
      continue;
    }
    SendLong(next, TAG_BARCODE_TYPE, type);
    const std::string patch = std::string("PATCH") + first;
    SendText(next, TAG_BARCODE_TEXT, patch.c_str());
    // Sent last, once the tags that describe the code are set, since the message itself carries no
    // data.
    SDKSendToModule(next, ZON_DRV_BARDATAREADY, 0, 0);
  }
}

// Unpacks the bar-code object held in the item's value, then sends its type, text and rectangle
// before the ready message. An item with another name or an unreadable value is passed over
// quietly, but a failing call on the bar-code object itself is raised through SDKIPCheck.
void CIPManager::ReportBarcodeResult(ip::IIPResultItem* pItem, const SDKNextElement& next) {
  std::string name;
  if (!ItemName(pItem, name) || name != "Barcode") return;
  VARIANT value, object;
  VariantInit(&value);
  VariantInit(&object);
  const bool read = pItem->GetValue(&value) >= 0 && VariantChangeType(&object, &value, 0, VT_UNKNOWN) >= 0;
  VariantClear(&value);
  if (!read) return;
  void* found = nullptr;
  const HRESULT hr =
      object.punkVal ? object.punkVal->QueryInterface(ip::IID_IIPBarcodeResult, &found) : static_cast<HRESULT>(E_POINTER);
  // Clearing the variant drops its own reference. The object stays alive through the one
  // QueryInterface added, which the smart pointer takes over below.
  VariantClear(&object);
  SDKIPCheck(hr, nullptr, ip::IID_IIPBarcodeResult);
  SDKComPtr<ip::IIPBarcodeResult> code(static_cast<ip::IIPBarcodeResult*>(found));
  const IID& iid = ip::IID_IIPBarcodeResult;

  LONG mask = 0;
  SDKIPCheck(code->GetCodeType(&mask), code.Get(), iid);
  // The first row with a non-zero type id and a bit in the mask wins, so the order of the table
  // decides when several bits are set.
  for (const SDKBarcodeTypeEntry& row : kBarcodeTypeTable) {
    if (row.lTypeId != 0 && (row.dwBit & static_cast<uint32_t>(mask))) {
      SendLong(next, TAG_BARCODE_TYPE, row.lTypeId);
      break;
    }
  }
  SDKBstrC text;
  SDKIPCheck(code->GetText(text.Out()), code.Get(), iid);
  const std::string ansi = text.Text();
  // A null text is sent as a null pointer, which keeps it distinct from a code whose text is
  // empty.
  SendText(next, TAG_BARCODE_TEXT, text.IsNull() ? nullptr : ansi.c_str());
  LONG values[4] = {};
  SDKIPCheck(code->GetLeft(&values[0]), code.Get(), iid);
  SDKIPCheck(code->GetTop(&values[1]), code.Get(), iid);
  SDKIPCheck(code->GetWidth(&values[2]), code.Get(), iid);
  SDKIPCheck(code->GetHeight(&values[3]), code.Get(), iid);
  // Must keep the order in which values was filled: left, top, width, height.
  const uint16_t tags[4] = {TAG_BARCODE_LEFT, TAG_BARCODE_TOP, TAG_BARCODE_WIDTH, TAG_BARCODE_HEIGHT};
  for (int k = 0; k < 4; ++k) SendLong(next, tags[k], values[k]);
  SDKSendToModule(next, ZON_DRV_BARDATAREADY, 0, 0);
}
