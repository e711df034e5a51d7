// CIPManager's configuration run: the processing list built from the settings, shown in the
// selection dialog (or the bar-code component's own settings dialog), and taken apart again.
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/ipmanager/CIPManager.h"
#include "kit/ipmanager/CIPSelectionDialog.h"
#include "platform/ui/resources.h"

namespace ip = km::ipcomp;

namespace {

// Turns the stored settings into a processing list, lets the user edit it and stores the result.
// Configure holds COM open around ConfigureRun, which loads the stored list text, appends the
// detection steps, puts the fixed steps in front and shows the selection dialog. TakeListApart
// then moves the steps that have settings of their own back into those settings, removing them
// from the list, and saves the remainder as the list text. That order matters: a step left in the
// text would be added a second time by the next run. The bar-code kind uses no list and shows only
// the component's own settings dialog.
constexpr char kSelectionTemplate[] = "ZONIPDIALOG";
constexpr WORD kTemplateLanguage = 0x0409;

// A list's step count (0 when it cannot be read).
LONG StepCount(ip::IIPProcessList* pList) {
  // Starts at 0 because the answer of Count is not looked at.
  LONG n = 0;
  SDKIPUse(pList, ip::IID_IIPProcessList)->Count(&n);
  return n;
}

void AppendStep(ip::IIPProcessList* pList, ip::IIPStep* pStep) {
  // Positions count from 1, so a list of three steps takes the new one at 4.
  SDKIPCheck(SDKIPUse(pList, ip::IID_IIPProcessList)->Insert(pStep, StepCount(pList) + 1), pList,
             ip::IID_IIPProcessList);
}

void RemoveStep(ip::IIPProcessList* pList, int32_t iIndex) {
  VARIANT index;
  VariantInit(&index);
  // Remove takes its position as a VARIANT; the type tag must say VT_I4 for lVal to be the member
  // that is read.
  index.vt = VT_I4;
  index.lVal = iIndex;
  SDKIPCheck(SDKIPUse(pList, ip::IID_IIPProcessList)->Remove(index), pList, ip::IID_IIPProcessList);
}

// A step's settings text as the step answers it (empty when it does not).
std::string SettingsOf(ip::IIPStep* pStep) {
  SDKBstrC text;
  if (pStep) pStep->GetSettings(text.Out());
  return text.Text();
}

template <class I>
SDKComPtr<I> Ask(ip::IIPStep* pStep, const IID& iid) {
  void* p = nullptr;
  SDKIPCheck(SDKIPUse(pStep, ip::IID_IIPStep)->QueryInterface(iid, &p), pStep, iid);
  return SDKComPtr<I>(static_cast<I*>(p));
}

// Issues Command (2) when a run ends, whichever way it ends.
class CommandEndGuard {
 public:
  explicit CommandEndGuard(CIPManager& manager) : m_manager(manager) {}
  ~CommandEndGuard() { m_manager.Command(2); }
  // A copy would issue Command (2) a second time.
  CommandEndGuard(const CommandEndGuard&) = delete;
  CommandEndGuard& operator=(const CommandEndGuard&) = delete;

 private:
  CIPManager& m_manager;
};

}  // namespace

// Searches from the end, so of several steps with one name the last is found: for A, B, A the
// index of A is 3. The index counts from 1, is 0 when nothing matches, and holds only until the
// list changes. A null name is compared as an empty one.
SDKComPtr<ip::IIPStep> CIPManager::FindStep(ip::IIPProcessList* pList, const char* pszName, int32_t* pIndex) {
  const std::string wanted = pszName ? pszName : "";
  for (LONG i = StepCount(pList); i >= 1; --i) {
    SDKComPtr<ip::IIPStep> step;
    pList->Item(i, step.Out());
    if (step && SDKIPStepName(step.Get()) == wanted) {
      if (pIndex) *pIndex = i;
      return step;
    }
  }
  if (pIndex) *pIndex = 0;
  return SDKComPtr<ip::IIPStep>();
}

SDKComPtr<ip::IIPStep> CIPManager::FindPatchcodeStep(ip::IIPProcessList* pList, int32_t* pIndex) {
  return FindStep(pList, ip::kPatchcodeName, pIndex);
}

void CIPManager::InsertFixedSteps(ip::IIPProcessList* pList, bool /*bFlag*/) {
  // The steps go in front of whatever the list holds: deskew at 1 and border removal at 2, or
  // border removal at 1 when deskew is off.
  LONG position = 1;
  if (m_bDeskew) {
    SDKComPtr<ip::IIPDeskew> deskew = SDKIPCreateOrThrow<ip::IIPDeskew>(ip::CLSID_Deskew, ip::IID_IIPDeskew);
    SDKIPCheck(deskew->SetAutoAngle(1), deskew.Get(), ip::IID_IIPDeskew);
    // Nonzero stands for black and 0 for white; TakeListApart translates back.
    SDKIPCheck(deskew->SetFillColor(m_nDeskewFillColor != 0 ? 0x000000 : 0xFFFFFF), deskew.Get(), ip::IID_IIPDeskew);
    // The stored 0, 1, 2 become the component's 2, 1, 3. Another value gives 0 here, which leaves
    // the component's direction untouched.
    const LONG direction = m_nDeskewDirection == 0 ? 2 : m_nDeskewDirection == 1 ? 1 : m_nDeskewDirection == 2 ? 3 : 0;
    if (direction) SDKIPCheck(deskew->SetDirection(direction), deskew.Get(), ip::IID_IIPDeskew);
    SDKIPCheck(SDKIPUse(pList, ip::IID_IIPProcessList)->Insert(deskew.Get(), position++), pList,
               ip::IID_IIPProcessList);
  }
  if (m_bBlackBorder) {
    SDKComPtr<ip::IIPBlackBorderRemoval> border =
        SDKIPCreateOrThrow<ip::IIPBlackBorderRemoval>(ip::CLSID_BlackBorderRemoval, ip::IID_IIPBlackBorderRemoval);
    // The first value that fails skips those after it. The Insert stands outside the try, so its
    // own failure is passed on.
    try {
      const IID& iid = ip::IID_IIPBlackBorderRemoval;
      // The cast keeps 16 bits: 300 passes unchanged, while 40000 would arrive as -25536.
      SDKIPCheck(border->SetColorThreshold(static_cast<SHORT>(m_nBlackBorderColorThreshold)), border.Get(), iid);
      SDKIPCheck(border->SetColorContrast(static_cast<SHORT>(m_nBlackBorderColorContrast)), border.Get(), iid);
      SDKIPCheck(border->SetGreyThreshold(static_cast<SHORT>(m_nBlackBorderGreyThreshold)), border.Get(), iid);
      SDKIPCheck(border->SetGreyContrast(static_cast<SHORT>(m_nBlackBorderGreyContrast)), border.Get(), iid);
      SDKIPCheck(border->SetFillMode(0), border.Get(), iid);
    } catch (const SDKComponentErrorC&) {
      // The step goes in with the values it took.
    }
    SDKIPCheck(SDKIPUse(pList, ip::IID_IIPProcessList)->Insert(border.Get(), position), pList, ip::IID_IIPProcessList);
  }
}

int32_t CIPManager::Configure(int32_t iKind, HWND hwndOwner) {
  CoInitialize(nullptr);
  try {
    // The work sits in a function of its own so that its component pointers are gone before
    // CoUninitialize, on the normal way and when it throws. The answer is 1 after the bar-code
    // dialog and 0 after the selection dialog.
    const int32_t answer = ConfigureRun(iKind, hwndOwner);
    CoUninitialize();
    return answer;
  } catch (...) {
    CoUninitialize();
    throw;
  }
}

int32_t CIPManager::ConfigureRun(int32_t iKind, HWND hwndOwner) {
  const bool bitonal = m_pDriver->CheckImageType(0);
  // The two list kinds leave detection out altogether; for the others a bitonal image is enough,
  // and otherwise the driver must allow it.
  const bool wantDetection = iKind != SDK_IP_CONFIGURE_LIST && iKind != SDK_IP_CONFIGURE_LIST_NOFIXED &&
                             (bitonal || m_pDriver->AllowsDetectionComponents());
  const bool barcodeDialog = iKind == SDK_IP_CONFIGURE_BARCODE;
  Command(1);
  // Every run closes as it opened, the bar-code dialog's too.
  CommandEndGuard end(*this);

  // Declared after the guard and so destroyed before it: the components are released before
  // Command (2) unloads the module.
  SDKComPtr<ip::IIPProcessList> list;
  if (!barcodeDialog) {
    list = SDKIPCreateFor<ip::IIPProcessList>(ip::CLSID_ProcessList, ip::IID_IIPProcessList);
    if (list && bitonal && m_pszProcessList && *m_pszProcessList) {
      SDKBstrC text(m_pszProcessList);
      list->SetText(text.Get());  // a text it cannot read leaves the list as far as it got
    }
  }

  SDKComPtr<ip::IIPBarcodeDetection> barcode;
  // GetBarcodeSettings also fetches the component's own settings when none are stored, so the step
  // can appear without the user having set anything. Failing that, a bound type tag with a nonzero
  // mask is reason enough.
  if (barcodeDialog || (wantDetection && (GetBarcodeSettings() || (m_bTypeTagBound && GetTypeMask() != 0)))) {
    try {
      barcode = SDKIPCreateOrThrow<ip::IIPBarcodeDetection>(BarcodeClass(), BarcodeInterface());
      if (const char* settings = GetBarcodeSettings()) {
        SDKBstrC text(settings);
        SDKIPCheck(barcode->SetSettings(text.Get()), barcode.Get(), BarcodeInterface());
      }
      // Comes after the settings text, so that the types of a bound tag have the last word.
      if (m_bTypeTagBound) barcode->SetCodeTypes(static_cast<LONG>(GetTypeMask()));
      if (!barcodeDialog) AppendStep(list.Get(), barcode.Get());
    } catch (const SDKComponentErrorC&) {
      // Without the component the list goes on without its step.
    }
  }

  // Unlike the bar-code step, this one needs a stored text; no default is asked for here.
  if (wantDetection && m_pszPatchcodeSettings && !barcodeDialog) {
    try {
      SDKComPtr<ip::IIPPatchcodeDetection> patch =
          SDKIPCreateOrThrow<ip::IIPPatchcodeDetection>(ip::CLSID_PatchcodeDetection, ip::IID_IIPPatchcodeDetection);
      SDKBstrC text(m_pszPatchcodeSettings);
      SDKIPCheck(patch->SetSettings(text.Get()), patch.Get(), ip::IID_IIPPatchcodeDetection);
      AppendStep(list.Get(), patch.Get());
    } catch (const SDKComponentErrorC&) {
    }
  }

  // Runs after the detection steps were appended, which therefore end up behind the fixed ones.
  if (iKind == SDK_IP_CONFIGURE_ALL && m_pDriver->AllowsProcessingComponents()) InsertFixedSteps(list.Get());

  if (barcodeDialog) {
    SDKComPtr<ip::IIPSettingsDialog> dialog =
        SDKIPCreateOrThrow<ip::IIPSettingsDialog>(ip::CLSID_SettingsDialog, ip::IID_IIPSettingsDialog);
    dialog->SetOwner(reinterpret_cast<ULONG_PTR>(hwndOwner));
    LONG shown = 0;
    SDKIPCheck(dialog->ShowSettings(SDKIPUse(barcode.Get(), BarcodeInterface()), m_bSettingsFlag, &shown),
               dialog.Get(), ip::IID_IIPSettingsDialog);
    // Starts at 0, so a mask that cannot be read counts as no types.
    LONG mask = 0;
    barcode->GetCodeTypes(&mask);
    SetTypesFromMask(static_cast<uint32_t>(mask));
    // Without any type the text is forgotten; the next GetBarcodeSettings then starts from a new
    // component's settings.
    SetBarcodeSettings(mask != 0 ? SettingsOf(barcode.Get()).c_str() : nullptr);
    return 1;
  }

  // Tested before the dialog, so a module without the template is refused before TakeListApart
  // replaces any setting.
  if (!FindResourceEx(m_pDriver->GetModuleHandle(), RT_DIALOG, kSelectionTemplate, kTemplateLanguage))
    throw ZON_ERR_PARAM;
  uint32_t flags = 0;
  if (wantDetection) flags |= SDK_IP_DLG_DETECTION;
  if (bitonal) flags |= SDK_IP_DLG_BITONAL;
  if (!bitonal && m_pDriver->AllowsProcessingComponents()) flags |= SDK_IP_DLG_PROCESSING;
  if (iKind == SDK_IP_CONFIGURE_ALL_NOFIXED || iKind == SDK_IP_CONFIGURE_LIST_NOFIXED) flags |= SDK_IP_DLG_NOFIXED;
  CIPSelectionDialog(m_pDriver, list.Get(), hwndOwner, m_nBarcodeVersion, flags, m_bSettingsFlag).Show();
  TakeListApart(list.Get(), iKind);
  return 0;
}

void CIPManager::TakeListApart(ip::IIPProcessList* pList, int32_t iKind) {
  // Under the list kinds ConfigureRun adds no detection steps, so their absence says nothing and
  // the stored settings stay. Under these two kinds a missing step means it is no longer wanted.
  const bool forgetMissing = iKind == SDK_IP_CONFIGURE_ALL || iKind == SDK_IP_CONFIGURE_ALL_NOFIXED;
  int32_t index = 0;

  // The bar-code step: its settings and types through a fresh component of the version.
  if (SDKComPtr<ip::IIPStep> found =
          FindStep(pList, m_nBarcodeVersion == 2 ? ip::kBarcodeV2Name : ip::kBarcodeName, &index)) {
    SDKComPtr<ip::IIPBarcodeDetection> fresh =
        SDKIPCreateOrThrow<ip::IIPBarcodeDetection>(BarcodeClass(), BarcodeInterface());
    SDKBstrC settings(SettingsOf(found.Get()).c_str());
    SDKIPCheck(fresh->SetSettings(settings.Get()), fresh.Get(), BarcodeInterface());
    LONG mask = 0;
    fresh->GetCodeTypes(&mask);
    SetTypesFromMask(static_cast<uint32_t>(mask));
    SetBarcodeSettings(mask != 0 ? SettingsOf(fresh.Get()).c_str() : nullptr);
    // Removal moves the later steps down by one, so an index is used at once and the next step is
    // searched for afresh.
    RemoveStep(pList, index);
  } else if (forgetMissing) {
    SetBarcodeSettings(nullptr);
  }

  if (SDKComPtr<ip::IIPStep> found = FindPatchcodeStep(pList, &index)) {
    // With true, a step found without a settings text gets the component's default one and so
    // stays switched on.
    SetPatchcodeSettings(true, SettingsOf(found.Get()).c_str());
    RemoveStep(pList, index);
  } else if (forgetMissing) {
    SetPatchcodeSettings(false, nullptr);
  }

  // Cleared first, so a step no longer in the list ends up off. The thresholds and contrasts are
  // left alone and keep their last values for when border removal is switched on again.
  m_bDeskew = m_nDeskewFillColor = m_nDeskewDirection = m_bBlackBorder = 0;

  if (SDKComPtr<ip::IIPStep> found = FindStep(pList, ip::kBlackBorderName, &index)) {
    m_bBlackBorder = 1;
    // A component error here keeps the earlier values; the step still counts as on and is still
    // removed below.
    try {
      SDKComPtr<ip::IIPBlackBorderRemoval> border =
          Ask<ip::IIPBlackBorderRemoval>(found.Get(), ip::IID_IIPBlackBorderRemoval);
      SHORT value = 0;
      // Each value that reads is taken, sign-extended.
      if (border->GetColorThreshold(&value) >= 0) m_nBlackBorderColorThreshold = value;
      value = 0;
      if (border->GetGreyThreshold(&value) >= 0) m_nBlackBorderGreyThreshold = value;
      value = 0;
      if (border->GetColorContrast(&value) >= 0) m_nBlackBorderColorContrast = value;
      value = 0;
      if (border->GetGreyContrast(&value) >= 0) m_nBlackBorderGreyContrast = value;
    } catch (const SDKComponentErrorC&) {
    }
    RemoveStep(pList, index);
  }

  if (SDKComPtr<ip::IIPStep> found = FindStep(pList, ip::kDeskewName, &index)) {
    m_bDeskew = 1;
    SDKComPtr<ip::IIPDeskew> deskew = Ask<ip::IIPDeskew>(found.Get(), ip::IID_IIPDeskew);
    COLORREF fill = 0;
    deskew->GetFillColor(&fill);
    // The reverse of InsertFixedSteps: black gives 1, every other colour 0.
    m_nDeskewFillColor = fill == 0 ? 1 : 0;
    LONG direction = 0;
    deskew->GetDirection(&direction);
    // Also the reverse: a stored 2 went out as 3 and comes back as 2. The component's 2, or a
    // value not known here, gives 0.
    m_nDeskewDirection = direction == 1 ? 1 : direction == 3 ? 2 : 0;
    RemoveStep(pList, index);
  }

  // Only steps without settings of their own remain now. An empty list clears the stored text, so
  // the next run starts without one.
  if (StepCount(pList) > 0) {
    SDKBstrC text;
    SDKIPCheck(pList->GetText(text.Out()), pList, ip::IID_IIPProcessList);
    SetProcessListText(text.Text().c_str());
  } else {
    SetProcessListText(nullptr);
  }
}
