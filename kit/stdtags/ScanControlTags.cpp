// The scan control and dialog tags.
#include "kit/stdtags/ScanControlTags.h"

#include <memory>

#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/tags/SDKReadMemoC.h"
#include "ScanTagSupport.h"
#include "platform/ui/resources.h"

using namespace sdk_stdtags;

namespace {

constexpr SDKLongC kScanAheadValues[] = {0, 1};
constexpr SDKLongC kBufsizeValues[] = {8192};
constexpr int32_t kDialogNameSize = 8192;

// A single-value list of the driver's value (0 without a driver), made at each request: one list
// kept for the process would answer every driver with the value of the driver that asked first.
void DriverValueList(SDKTagLongC& tag, SDKChoiceHolderC& holder, int32_t SDKStandardValuesC::*pValue) {
  SDKDriverBaseC* driver = KitDriver(tag);
  const int32_t lValue = driver ? driver->*pValue : 0;
  SetOwnedLongList(holder, {lValue}, lValue, tag.GetChoiceManager());
}

// The text of the n-th choice value of a tag, localised into a rotating text buffer.
const char* ValueText(SDKTagLongC& tag, int32_t n, const char* (*pfnText)(int32_t)) {
  SDKChoiceHolderC holder;
  tag.GetChoice(holder);
  return Localise(tag, pfnText(holder->GetLong(n)));
}

}  // namespace

const char* ScanTypeText(int32_t lValue) {
  switch (lValue) {
    case 0: return "Automatic";
    case 1: return "Transparency";
    case 2: return "Flatbed";
    case 3: return "Feeder";
    case 4: return "Duplex";
    case 5: return "Back then Front";
    case 6: return "Back Only";
    default: return "Bad ScanType Choice";
  }
}

const char* TwainScanModeText(int32_t lValue) {
  switch (lValue) {
    case 0: return "Batch";
    case 1: return "Page";
    default: return "Bad Value";
  }
}

void ConfigurationsBaseC::GetChoice(SDKChoiceHolderC& holder) {
  // The one item is made at the first request of the process and kept until it ends: every
  // driver of the module localises the text alike.
  static const SDKAsciiChoiceItemC item(Localise(*this, "Select Device"));
  auto* list = new SDKChoiceListAsciiC(1, &item, item, nullptr);
  holder.Set(list);
  list->Build(GetChoiceManager());
}

void ScanAheadBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(2, kScanAheadValues, 0, GetChoiceManager()));
}

void ScanAheadBaseC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  SDKPrint(SDK_TRACE_SCAN_APP, "Setting TAG_SCANAHEAD to %d\n", lValue);
  if (lValue != 0) return;
  if (SDKDriverBaseC* driver = KitDriver(*this)) driver->SetScanStop();
}

void ScanAheadMaxPagesBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC* driver = KitDriver(*this);
  SetLongRange(holder, 0, driver ? driver->m_lMaxPages : 0, 0, GetChoiceManager());
}

int32_t ScanAheadPagesBaseC::GetLong(int32_t) {
  // The scan thread moves the count without a store: it is read live, never kept.
  SDKReadMemoC::NoteStateRead();
  SDKDriverBaseC* driver = KitDriver(*this);
  return driver ? driver->m_PageFlow.ScanQueue().GetPagesScannedAhead() : 0;
}

void YieldProcBaseC::SetLong(int32_t index, int32_t lValue) {
  // The handle is resolved first: an unknown one leaves the value and the yield as they were.
  if (SDKDriverBaseC* driver = KitDriver(*this)) driver->m_PageFlow.SetYieldHandle(static_cast<uint32_t>(lValue));
  SDKTagLongC::SetLong(index, lValue);
}

void NopageTimeoutBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SetLongRange(holder, 100, 32000, 250, GetChoiceManager());
}

void ExtendedDialogBaseC::Initialize() {
  SDKTagLongC::Initialize();
  SDKDriverBaseC* driver = KitDriver(*this);
  const HMODULE hModule = driver ? driver->GetModuleHandle() : SDKGetModuleInstance();
  const WORD wEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
  m_bExtendedDialog = FindResourceEx(hModule, RT_DIALOG, "EXTENDEDDIALOG", wEnglishUs) != nullptr ? 1 : 0;
}

void ExtendedDialogBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceOneLongC(m_bExtendedDialog));
}

void MoreSettingsBaseC::Initialize() {
  SDKTagLongC::Initialize();
  std::unique_ptr<char[]> name(new char[kDialogNameSize]());
  GetMoreDialogName(name.get(), kDialogNameSize);
  name[kDialogNameSize - 1] = '\0';
  m_bMoreDialog = name[0] != '\0' ? 1 : 0;
}

void MoreSettingsBaseC::GetMoreDialogName(char* pszBuffer, int32_t iSize) {
  if (iSize <= 0) return;
  pszBuffer[0] = '\0';
  if (SDKDriverBaseC* driver = KitDriver(*this)) {
    uint8_t sheet = 0;
    uint32_t flags = 0;
    driver->GetDialogName(1, pszBuffer, &sheet, &flags);
  }
}

void MoreSettingsBaseC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceOneLongC(m_bMoreDialog)); }

void BufsizeBaseC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(1, kBufsizeValues, 8192, GetChoiceManager()));
}

void FeederBaseC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC* driver = KitDriver(*this);
  const auto lMask = static_cast<int32_t>(driver ? driver->m_dwScanOptionMask : 0);
  SetOwnedLongList(holder, {lMask}, lMask, GetChoiceManager());
}

void MaxPagesBaseC::GetChoice(SDKChoiceHolderC& holder) {
  DriverValueList(*this, holder, &SDKStandardValuesC::m_lMaxPages);
}

const char* ScanTypeBaseC::GetChoiceText(int32_t n, uint32_t) { return ValueText(*this, n, ScanTypeText); }

const char* TwainScanModeBaseC::GetChoiceText(int32_t n, uint32_t) { return ValueText(*this, n, TwainScanModeText); }
