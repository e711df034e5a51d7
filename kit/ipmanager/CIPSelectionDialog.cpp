// The image-processing selection dialog.
//
// The rows it offers, and the class of each, belong to one showing: the bar-code row takes the
// class of the manager's bar-code version, and a row whose component cannot be created is not
// offered. Every row's component name is read when the dialog opens, offered or not, so that a
// step of the list whose row the flags hide still finds its row.
#include "kit/ipmanager/CIPSelectionDialog.h"

#include <algorithm>
#include <cstring>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKErrors.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/ZonCodes.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"

namespace ip = km::ipcomp;

namespace {

// The category decides which dialog flags offer a row; FillAvailable holds the tests.
constexpr int32_t kCategoryProcessing = 1, kCategoryFixed = 3, kCategoryDetection = 4;

struct RowDefinition {
  const char* pszDisplayName;
  // True lets UpdateButtons enable the settings button for a step of this row.
  bool bOwnSettings;
  const CLSID* pClass;  // null: the bar-code class of the showing
  int32_t iCategory;
};

// The display name is both the text given to LocaliseText and the key IsFixedStepRow compares, so
// renaming one of the three fixed rows means changing that function too.
constexpr RowDefinition kRows[] = {
    {"Border Removal", false, &ip::CLSID_BorderRemoval, kCategoryProcessing},
    {"Dilation", true, &ip::CLSID_Dilation, kCategoryProcessing},
    {"Erosion", true, &ip::CLSID_Erosion, kCategoryProcessing},
    {"Halftone Removal", false, &ip::CLSID_HalftoneRemoval, kCategoryProcessing},
    {"Hole Removal", false, &ip::CLSID_HoleRemoval, kCategoryProcessing},
    {"Invert Image", false, &ip::CLSID_InvertImage, kCategoryProcessing},
    {"Line Removal", true, &ip::CLSID_LineRemoval, kCategoryProcessing},
    {"Noise Removal", true, &ip::CLSID_NoiseRemoval, kCategoryProcessing},
    {"Skeleton", false, &ip::CLSID_Skeleton, kCategoryProcessing},
    {"Smoothing", true, &ip::CLSID_Smoothing, kCategoryProcessing},
    {"Barcode Detection", true, nullptr, kCategoryDetection},
    {"Patchcode Detection", false, &ip::CLSID_PatchcodeDetection, kCategoryDetection},
    {"Deskew", true, &ip::CLSID_Deskew, kCategoryFixed},
    {"Black Overscan Removal", false, &ip::CLSID_BlackBorderRemoval, kCategoryFixed},
    {"Crop", true, &ip::CLSID_Crop, kCategoryFixed},
};

// Compares the untranslated names, so the answer doesn't depend on the language of the dialog.
bool IsFixedStepRow(const char* pszName) {
  return std::strcmp(pszName, "Black Overscan Removal") == 0 || std::strcmp(pszName, "Deskew") == 0 ||
         std::strcmp(pszName, "Crop") == 0;
}

}  // namespace

CIPSelectionDialog::CIPSelectionDialog(SDKDriverBaseC* pDriver, ip::IIPProcessList* pList, HWND hwndOwner,
                                       int32_t nBarcodeVersion, uint32_t dwFlags, uint8_t bSettingsFlag)
    : m_pDriver(pDriver),
      m_hwndOwner(hwndOwner),
      m_dwFlags(dwFlags),
      m_nBarcodeVersion(nBarcodeVersion),
      m_bSettingsFlag(bSettingsFlag) {
  // The smart pointer releases its pointer at the end without having added a reference, so one is
  // added here on behalf of the dialog and the caller keeps its own.
  if (pList) pList->AddRef();
  m_pList = SDKComPtr<ip::IIPProcessList>(pList);
  for (const RowDefinition& row : kRows) {
    // The bar-code row starts with the V2 class; Open exchanges it when the version is 1.
    const CLSID& clsid = row.pClass ? *row.pClass : ip::CLSID_BarcodeDetectionV2;
    m_Rows.push_back({row.pszDisplayName, row.bOwnSettings, clsid, std::string(), row.iCategory});
  }
}

int32_t CIPSelectionDialog::Show() {
  // The object being shown travels with its window (the dialog's user data, set by WM_INITDIALOG)
  // rather than in one pointer of the process: two drivers may each show the dialog at once, and
  // each window must reach its own object.
  const INT_PTR end = DialogBoxParam(m_pDriver->GetModuleHandle(), "ZONIPDIALOG", m_hwndOwner, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
  m_hwnd = nullptr;
  // Only an end value of 0, which IDOK gives, counts as accepted. The -1 of a dialog that couldn't
  // be created is reported as a cancel too.
  return end == 0 ? 0 : ZON_ERR_CANCEL;
}

// Finds the object of the window, passes the message to Handle and turns exceptions into an error
// box and a cancelled dialog. They must be caught here, because an exception may not travel
// through the system's window code back to Show.
INT_PTR CIPSelectionDialog::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_INITDIALOG) SetWindowLongPtr(hwnd, DWLP_USER, lParam);
  auto* self = reinterpret_cast<CIPSelectionDialog*>(GetWindowLongPtr(hwnd, DWLP_USER));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
  if (!self) return FALSE;
  // Set before Handle runs, because Open reaches its controls through m_hwnd.
  if (uMsg == WM_INITDIALOG) self->m_hwnd = hwnd;
  try {
    return self->Handle(uMsg, wParam, lParam);
  } catch (int32_t code) {
    SDKShowErrorBox(self->m_pDriver, code);
  } catch (const SDKComponentErrorC& error) {
    SDKShowErrorBox(self->m_pDriver, SDKIPErrorCode(error));
  }
  EndDialog(hwnd, ZON_ERR_CANCEL);
  return TRUE;
}

HWND CIPSelectionDialog::Item(int id) const { return GetDlgItem(m_hwnd, id); }

INT_PTR CIPSelectionDialog::Handle(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_INITDIALOG:
      Open();
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if ((id == IDC_IP_ADD && code == BN_CLICKED) || (id == IDC_IP_AVAILABLE && code == LBN_DBLCLK)) {
        AddSelected();
      } else if (id == IDC_IP_REMOVE && code == BN_CLICKED) {
        // A double click arrives whatever the state of the button, so that state is asked for
        // here. It keeps ShowStepSettings to a single selected step that has settings of its own.
        RemoveSelected();
      } else if ((id == IDC_IP_SETTINGS && code == BN_CLICKED) ||
                 (id == IDC_IP_SELECTED && code == LBN_DBLCLK && IsWindowEnabled(Item(IDC_IP_SETTINGS)))) {
        ShowStepSettings();
      } else if ((id == IDC_IP_AVAILABLE || id == IDC_IP_SELECTED) && code == LBN_SELCHANGE) {
        UpdateButtons();
      } else if (id == IDOK) {
        // Runs before EndDialog: if writing the list fails, the exception skips the 0 result and
        // DialogProc closes the dialog as cancelled.
        Accept();
        EndDialog(m_hwnd, 0);
      } else if (id == IDCANCEL) {
        EndDialog(m_hwnd, ZON_ERR_CANCEL);
      } else {
        return FALSE;
      }
      return TRUE;
    }
    case WM_VKEYTOITEM:
      if (reinterpret_cast<HWND>(lParam) == Item(IDC_IP_SELECTED) && LOWORD(wParam) == VK_DELETE) {
        RemoveSelected();
        return 0;
      }
      // Asks the list box for its usual handling of the key. WM_VKEYTOITEM is one of the messages
      // whose result a dialog procedure returns directly, unlike the notification below, which
      // needs DWLP_MSGRESULT.
      return -1;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
      // Just the common header is read until the id and code match, since other notifications
      // carry other structures.
      if (!nm || nm->hdr.idFrom != IDC_IP_MOVE || nm->hdr.code != UDN_DELTAPOS) return FALSE;
      MoveSelected(nm->iDelta);
      // A result of 0 lets the up-down control go on with its change.
      SetWindowLongPtr(m_hwnd, DWLP_MSGRESULT, 0);
      return TRUE;
    }
    // The entries hold step references that a list box knows nothing about. They are released
    // here, while the child windows still exist, whether the dialog was accepted or cancelled.
    case WM_DESTROY:
      ReleaseItems(IDC_IP_AVAILABLE);
      ReleaseItems(IDC_IP_SELECTED);
      return FALSE;
  }
  return FALSE;
}

void CIPSelectionDialog::Open() {
  // Bar-code version 1 takes the first-generation bar-code class.
  if (m_nBarcodeVersion == 1) {
    for (Row& row : m_Rows) {
      if (row.clsid == ip::CLSID_BarcodeDetectionV2) row.clsid = ip::CLSID_BarcodeDetection;
    }
  }
  m_LabelCounts.clear();
  SDKRtRegisterDialog(m_hwnd);
  // Must come before FillSelected: it records the component names by which RowOfStep matches the
  // steps of the list, and without them each lookup would throw.
  FillAvailable();
  FillSelected();
  UpdateButtons();
}

// Offers the rows the flags allow and stores a live prototype step behind each entry. With
// SDK_IP_DLG_PROCESSING alone, for example, Deskew, Black Overscan Removal and Crop are offered;
// adding SDK_IP_DLG_NOFIXED takes those three away again.
void CIPSelectionDialog::FillAvailable() {
  HWND available = Item(IDC_IP_AVAILABLE);
  for (Row& row : m_Rows) {
    bool offered = true;
    if (row.iCategory == kCategoryProcessing && !(m_dwFlags & SDK_IP_DLG_BITONAL)) offered = false;
    if (row.iCategory == kCategoryFixed && !(m_dwFlags & (SDK_IP_DLG_BITONAL | SDK_IP_DLG_PROCESSING))) offered = false;
    if (row.iCategory == kCategoryDetection && !(m_dwFlags & SDK_IP_DLG_DETECTION)) offered = false;
    if ((m_dwFlags & SDK_IP_DLG_NOFIXED) && IsFixedStepRow(row.pszDisplayName)) offered = false;
    SDKComPtr<ip::IIPStep> prototype = SDKIPCreateFor<ip::IIPStep>(row.clsid, ip::IID_IIPStep);
    if (!prototype) continue;  // not installed: not offered
    row.strComponentName = SDKIPStepName(prototype.Get());
    if (!offered) continue;
    const LRESULT at = SendMessage(available, LB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(m_pDriver->LocaliseText(row.pszDisplayName)));
    if (at < 0) continue;
    // Detach moves the reference into the entry, which ReleaseItems gives back later. When the
    // entry couldn't be added, the smart pointer still holds the prototype and releases it.
    SendMessage(available, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(prototype.Detach()));
  }
}

// Fills the list with clones, so that changes to settings, order or content touch m_pList only
// when Accept writes them back.
void CIPSelectionDialog::FillSelected() {
  HWND selected = Item(IDC_IP_SELECTED);
  LONG n = 0;
  if (m_pList) m_pList->Count(&n);
  for (LONG i = 1; i <= n; ++i) {
    SDKComPtr<ip::IIPStep> step;
    SDKComPtr<ip::IIPStep> clone;
    m_pList->Item(i, step.Out());
    if (step) step->Clone(clone.Out());
    if (!clone) break;
    // Throws when no row has the component name of the step, which ends the dialog with an error
    // box.
    const Row& row = RowOfStep(clone.Get());
    const std::string label = UniqueLabel(m_pDriver->LocaliseText(row.pszDisplayName));
    const LRESULT at = SendMessage(selected, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    if (at >= 0) SendMessage(selected, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(clone.Detach()));
  }
}

// Numbers the labels per text, giving "Deskew 1" and then "Deskew 2". The count isn't lowered on
// removal, so the next one after removing the first is "Deskew 3" and no label is given twice in a
// showing.
std::string CIPSelectionDialog::UniqueLabel(const std::string& text) {
  const int32_t count = ++m_LabelCounts[text];
  return text + " " + std::to_string(count);
}

const CIPSelectionDialog::Row& CIPSelectionDialog::RowOfStep(ip::IIPStep* pStep) {
  const std::string name = SDKIPStepName(pStep);
  for (const Row& row : m_Rows)
    if (!row.strComponentName.empty() && row.strComponentName == name) return row;
  throw ZON_ERR_SOFTWARE;
}

// The pointer is borrowed from the entry: callers that remove the entry must release it, and
// others must not. Null covers both a bad index and an entry without a step.
ip::IIPStep* CIPSelectionDialog::StepAt(int iList, int iIndex) {
  const LRESULT data = SendMessage(Item(iList), LB_GETITEMDATA, static_cast<WPARAM>(iIndex), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<ip::IIPStep*>(data);
}

std::vector<int> CIPSelectionDialog::SelectedIndexes(int iList) {
  HWND list = Item(iList);
  const LRESULT n = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  // LB_GETSELCOUNT answers with a negative error for a single-selection list, hence the floor of
  // 0, which yields an empty result.
  std::vector<int> indexes(static_cast<size_t>(std::max<LRESULT>(0, n)));
  if (n > 0) SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(indexes.data()));
  return indexes;
}

void CIPSelectionDialog::UpdateButtons() {
  EnableWindow(Item(IDC_IP_ADD), !SelectedIndexes(IDC_IP_AVAILABLE).empty());
  const std::vector<int> chosen = SelectedIndexes(IDC_IP_SELECTED);
  EnableWindow(Item(IDC_IP_REMOVE), !chosen.empty());
  EnableWindow(Item(IDC_IP_SETTINGS),
               chosen.size() == 1 && RowOfStep(StepAt(IDC_IP_SELECTED, chosen[0])).bOwnSettings);
}

void CIPSelectionDialog::AddSelected() {
  HWND available = Item(IDC_IP_AVAILABLE);
  HWND selected = Item(IDC_IP_SELECTED);
  for (int index : SelectedIndexes(IDC_IP_AVAILABLE)) {
    ip::IIPStep* prototype = StepAt(IDC_IP_AVAILABLE, index);
    SDKComPtr<ip::IIPStep> clone;
    // The entry keeps its prototype and the new step is a clone, so the same row can be added
    // repeatedly with separate settings.
    if (prototype) prototype->Clone(clone.Out());
    if (!clone) continue;
    std::string text(static_cast<size_t>(std::max<LRESULT>(0, SendMessage(available, LB_GETTEXTLEN, index, 0))), '\0');
    SendMessage(available, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    // LB_GETTEXTLEN may report more than the real length. Passing c_str() cuts the text at its
    // terminator, so the label count isn't keyed by a text with trailing nulls.
    const std::string label = UniqueLabel(text.c_str());
    const LRESULT at = SendMessage(selected, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    if (at >= 0) SendMessage(selected, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(clone.Detach()));
  }
  UpdateButtons();
}

void CIPSelectionDialog::RemoveSelected() {
  HWND selected = Item(IDC_IP_SELECTED);
  const LRESULT n = SendMessage(selected, LB_GETCOUNT, 0, 0);
  // Goes from the bottom up, because deleting an entry shifts those below it: with 1 and 3
  // selected, removing 1 first would turn 3 into 2.
  for (LRESULT i = n - 1; i >= 0; --i) {
    if (SendMessage(selected, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
    // The step is released before its entry goes, as deleting the string also discards the only
    // pointer to it.
    if (ip::IIPStep* step = StepAt(IDC_IP_SELECTED, static_cast<int>(i))) step->Release();
    SendMessage(selected, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
  }
  // UpdateButtons is about to disable the remove button, and a disabled control that had the focus
  // would leave the keyboard without a target.
  SetFocus(selected);
  UpdateButtons();
}

void CIPSelectionDialog::ShowStepSettings() {
  const std::vector<int> chosen = SelectedIndexes(IDC_IP_SELECTED);
  if (chosen.size() != 1) return;
  ip::IIPStep* step = StepAt(IDC_IP_SELECTED, chosen[0]);
  SDKComPtr<ip::IIPSettingsDialog> dialog =
      SDKIPCreateOrThrow<ip::IIPSettingsDialog>(ip::CLSID_SettingsDialog, ip::IID_IIPSettingsDialog);
  // Makes the settings window a child of this dialog's window. The step it edits is the clone in
  // the list, so the caller's list is unaffected until Accept.
  dialog->SetOwner(reinterpret_cast<ULONG_PTR>(m_hwnd));
  LONG answer = 0;
  SDKIPCheck(dialog->ShowSettings(SDKIPUse(step, ip::IID_IIPStep), m_bSettingsFlag, &answer), dialog.Get(),
             ip::IID_IIPSettingsDialog);
}

// Moving up with 2 and 4 selected puts them at 1 and 2; moving down in a list of five with 0 and 2
// selected puts them at 2 and 3. The scan starts at the end the entries move towards, so it
// doesn't meet an entry it has already moved.
void CIPSelectionDialog::MoveSelected(int iDelta) {
  if (iDelta == 0) return;
  HWND selected = Item(IDC_IP_SELECTED);
  const int n = static_cast<int>(SendMessage(selected, LB_GETCOUNT, 0, 0));
  auto move = [selected](int from, int to) {
    // Happens when an entry is already at the edge or already next to the one before it; nothing
    // needs to be rebuilt.
    if (from == to) {
      SendMessage(selected, LB_SETSEL, TRUE, from);
      return;
    }
    std::string text(static_cast<size_t>(std::max<LRESULT>(0, SendMessage(selected, LB_GETTEXTLEN, from, 0))), '\0');
    SendMessage(selected, LB_GETTEXT, static_cast<WPARAM>(from), reinterpret_cast<LPARAM>(text.data()));
    // The step pointer is carried over by hand, because deleting the string loses the item data.
    // Its reference moves along, so the count stays unchanged.
    const LRESULT data = SendMessage(selected, LB_GETITEMDATA, static_cast<WPARAM>(from), 0);
    SendMessage(selected, LB_DELETESTRING, static_cast<WPARAM>(from), 0);
    SendMessage(selected, LB_INSERTSTRING, static_cast<WPARAM>(to), reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(selected, LB_SETITEMDATA, static_cast<WPARAM>(to), data);
    SendMessage(selected, LB_SETSEL, TRUE, to);
  };
  // The first selected entry found moves one place; each further one joins right after the one
  // moved before it, as seen from the direction of the scan.
  int last = -1;
  if (iDelta < 0) {
    for (int i = 0; i < n; ++i) {
      if (SendMessage(selected, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
      const int target = last < 0 ? std::max(0, i - 1) : last + 1;
      move(i, target);
      last = target;
    }
  } else {
    for (int i = n - 1; i >= 0; --i) {
      if (SendMessage(selected, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
      const int target = last < 0 ? std::min(n - 1, i + 1) : last - 1;
      move(i, target);
      last = target;
    }
  }
}

// Rewrites the caller's list from the entries in their shown order, with positions from 1. Its
// text is taken before Clear, as that is what the list is restored from if a later insertion
// fails.
void CIPSelectionDialog::Accept() {
  ip::IIPProcessList* list = SDKIPUse(m_pList.Get(), ip::IID_IIPProcessList);
  const int n = static_cast<int>(SendMessage(Item(IDC_IP_SELECTED), LB_GETCOUNT, 0, 0));
  SDKBstrC before;
  SDKIPCheck(list->GetText(before.Out()), list, ip::IID_IIPProcessList);
  try {
    SDKIPCheck(list->Clear(), list, ip::IID_IIPProcessList);
    for (int i = 0; i < n; ++i)
      SDKIPCheck(list->Insert(SDKIPUse(StepAt(IDC_IP_SELECTED, i), ip::IID_IIPStep), i + 1), list,
                 ip::IID_IIPProcessList);
  } catch (const SDKComponentErrorC&) {
    // The result isn't checked, so the error passed on is the one that broke the insertion.
    list->SetText(before.Get());  // the list as it was
    throw;
  }
}

void CIPSelectionDialog::ReleaseItems(int iList) {
  HWND list = Item(iList);
  const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    if (ip::IIPStep* step = StepAt(iList, static_cast<int>(i))) step->Release();
    // Clears the pointer just released, so a second pass over the entries finds null and doesn't
    // release the step again.
    SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
  }
}
