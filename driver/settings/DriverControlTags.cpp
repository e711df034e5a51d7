// The settings by which the host steers the driver, and the batch-separation dialog's start.
#include "driver/settings/DriverControlTags.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

namespace {

constexpr SDKLongC kDocumentTagValues[] = {0, 1};

}  // namespace

// ---- DisableTags ----

void DisableTagsC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }

void DisableTagsC::SetLong(int32_t index, int32_t lValue) {
  if (Driver().KitBase().m_bInDialog) return;
  SDKTagLongC::SetLong(index, lValue);
}

bool DisableTagsC::IsNotDisabled(uint32_t dwMask) {
  if (!Driver().KitBase().m_bInDialog) return true;
  return (static_cast<uint32_t>(SDKTagLongC::GetLong(0)) & dwMask) == 0;
}

// ---- WindowIndexedTags ----

void WindowIndexedTagsC::SetLong(int32_t index, int32_t lValue) {
  if (!m_bBuilt) SDKTagLongC::SetLong(index, lValue);
}

void WindowIndexedTagsC::SetLength(int32_t iLength) {
  if (!m_bBuilt) SDKTagLongC::SetLength(iLength);
}

void WindowIndexedTagsC::Build() {
  if (m_bBuilt) return;
  SDKDriverBaseC& kit = Driver().KitBase();
  std::vector<int32_t> ids;
  try {
    for (int32_t i = 0; i < kit.GetTagCount(); ++i) {
      uint16_t wId = 0;
      SDKTagBaseC* pTag = kit.GetTagEntry(i, wId);
      if (pTag && wId != 0 && pTag->IsPerWindow()) ids.push_back(pTag->GetTagID());
    }
  } catch (const std::bad_alloc&) {
    ids.clear();
  }
  if (ids.empty()) {
    SDKTagLongC::SetLength(1);
    SDKTagLongC::SetLong(0, 0);
  } else {
    SDKTagLongC::SetLength(static_cast<int32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) SDKTagLongC::SetLong(static_cast<int32_t>(i), ids[i]);
  }
  m_bBuilt = true;
}

// ---- E_DocumentTag ----

bool E_DocumentTagC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_bDocumentTag != 0;
}

void E_DocumentTagC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kDocumentTagValues, 0, GetChoiceManager());
}

// ---- TwainBatchsepDlg ----

bool TwainBatchsepDlgC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_bTwainBatchsepDlg != 0;
}

void TwainBatchsepDlgC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }

void TwainBatchsepDlgC::SetLong(int32_t, int32_t lValue) {
  // 0 stands for no record (the default value): nothing to open.
  if (lValue == 0) return;
  // A record that cannot be read (a handle the host never registered) is a bad request like one of
  // the wrong size: no dialog, and nothing reported.
  auto* pRequest = static_cast<const BatchSepDialogRequest*>(
      km::runtime::ResolveHostObject(static_cast<uint32_t>(lValue), km::runtime::HostObjectKind::Record));
  if (!pRequest || pRequest->dwSize != kBatchSepDialogRequestSize) return;
  // The host may free its record once the set returns: the dialog's start handler reads it
  // during the run only.
  struct RequestScope {
    const BatchSepDialogRequest*& slot;
    ~RequestScope() { slot = nullptr; }
  } scope{m_pRequest};
  m_pRequest = pRequest;
  HWND hwndOwner = IsWindow(pRequest->hwndOwner) ? pRequest->hwndOwner : GetActiveWindow();
  Driver().KitBase().SDKRunDialog(hwndOwner, "EXTENDEDBATCHSEPDIALOG", 0);
}

// ---- TwainMultistream ----

bool TwainMultistreamC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_bTwainMultistream != 0;
}

void TwainMultistreamC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  const bool bSeveral = pRecord && (pRecord->m_nWindowCountFrontMax > 1 || pRecord->m_nWindowCountBackMax > 1);
  SetOneLong(holder, bSeveral ? 1 : 0);
}

// ---- TwainYieldProc ----

void TwainYieldProcC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }

void TwainYieldProcC::SetLong(int32_t index, int32_t lValue) {
  if (lValue != 0 && !Resolve(lValue)) throw ZON_ERR_PARAM;
  SDKTagLongC::SetLong(index, lValue);
}

TwainYieldProcC::Callback TwainYieldProcC::Resolve(int32_t lValue) {
  if (lValue == 0) return nullptr;
  return km::runtime::ResolveHostFunction<int32_t()>(static_cast<uint32_t>(lValue),
                                                     km::runtime::HostObjectKind::YieldCallback);
}

int32_t EXTENDEDBATCHSEPDIALOG_start(SDKDriverBaseC* pDriver, HWND hwndDialog) {
  try {
    auto* pOwner = dynamic_cast<PelmoTagDriverC*>(pDriver);
    if (!pOwner) return 0;
    const BatchSepDialogRequest* pRequest = pOwner->Tags().TwainBatchsepDlg.GetRequest();
    if (!pRequest || !pRequest->pszCaption) return 0;
    // A caption longer than the limit is no caption of the host's: the template's stays.
    const size_t iLength = strnlen(pRequest->pszCaption, kBatchSepCaptionMax + 1);
    if (iLength > kBatchSepCaptionMax) return 0;
    SetWindowText(hwndDialog, pRequest->pszCaption);
  } catch (...) {
    // The dialog keeps its template's caption.
  }
  return 0;
}
