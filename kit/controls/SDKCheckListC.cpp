// SDKCheckListC: the check list, an owner-drawn list view of entries with check boxes.
#include "kit/controls/SDKCheckListC.h"

#include <cstring>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/controls/SDKControlsShared.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/text.h"
#include "runtime/hostobjects.h"

namespace {

// Shows the choices of one tag as rows of an owner-drawn list view, where each row also carries
// the check state of a tag of its own. The control window wraps the child list view; ListProc
// subclasses that child and passes keys and check box clicks up to WndProc, which moves the
// selection or toggles the row's tag. Update first matches the rows to the choice through
// SyncItems, then refreshes images and selection. A new selection comes back as WM_NOTIFY and is
// written to the control's tag. Row records belong to the control, so rows must be removed through
// DeleteItem.
constexpr UINT kCheckListStyle = 0x4020C40D;  // WS_CHILD, WS_VSCROLL, LVS_REPORT, LVS_SINGLESEL,
                                              // LVS_SHOWSELALWAYS, LVS_OWNERDRAWFIXED,
                                              // LVS_NOCOLUMNHEADER, LVS_NOSORTHEADER
constexpr DWORD kCheckListExStyle = WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT;
// Serves as picture width, text offset and click zone at once: a click at x 15 toggles the box,
// one at x 16 selects the row.
constexpr int kCheckBoxWidth = 16;
// A COLORREF holds blue, green and red from the high byte down, so this is blue 128, green 128,
// red 0. Pixels of this colour become transparent in the image list.
constexpr COLORREF kCheckImageMask = 0x808000;  // teal

// A null window gives an empty string, which matches none of the class names compared here, so
// callers need no null check of their own.
std::string WindowClassOf(HWND hwnd) {
  char name[64] = "";
  if (hwnd) GetClassName(hwnd, name, sizeof(name));
  return name;
}

// Must stay in step with the cases of OnKey: ListProc forwards just these keys to the wrapper and
// leaves the others to the list view.
bool IsCheckListKey(WPARAM key) {
  switch (key) {
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
      return true;
    default:
      return false;
  }
}

// A count of 1 means the check box is fixed: ToggleItem refuses to change it and DrawItem uses the
// pictures from index 4 on.
int32_t CheckChoiceCount(SDKTagBaseC* pTag) {
  SDKChoiceHolderC holder;
  pTag->GetChoice(holder);
  return holder->GetCount();
}

}  // namespace

SDKCheckListC::SDKCheckListC() {
  // An image list keeps its own copy of the pixels, so the library can be released as soon as the
  // strip is loaded.
  if (HMODULE runtime = LoadLibrary("vn1.dll")) {
    m_hStateImages = m_CommonControls.ImageListLoadImage(runtime, "IDC_IMG_CHECKLIST", kCheckBoxWidth, 4,
                                                         kCheckImageMask);
    FreeLibrary(runtime);
  }
}

SDKCheckListC::~SDKCheckListC() {
  // The list view stores the record pointers but does not free them, so they are deleted here,
  // while the items can still be asked for them.
  for (int32_t i = 0, n = ItemCount(); i < n; ++i) delete RecordOf(i);
  if (m_hChild && m_pfnOldListProc)
    SetWindowLongPtr(m_hChild, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOldListProc));
  // Runs in the destructor body because m_CommonControls, a member, is still alive there; its own
  // destructor releases the library that this call needs.
  if (m_hStateImages) m_CommonControls.ImageListDestroy(m_hStateImages);
}

void SDKCheckListC::Register() { RegisterControlClass("SDKCheckList", WndProc, COLOR_MENU + 1); }
void SDKCheckListC::Unregister() { UnregisterControlClass("SDKCheckList"); }

int32_t SDKCheckListC::ItemCount() const {
  return m_hChild ? static_cast<int32_t>(SendMessage(m_hChild, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

// Returns null for a negative index, a missing child or an index past the end. Callers rely on
// this, for example when a hit test misses and yields -1.
SDKCheckListC::SDKCheckListItem* SDKCheckListC::RecordOf(int32_t i) const {
  if (i < 0 || !m_hChild) return nullptr;
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = i;
  if (!SendMessage(m_hChild, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<SDKCheckListItem*>(item.lParam);
}

// Compares with the raw entry kept in the record, not with the localised text on screen, so a tag
// value can be looked up directly. The match is exact, including case; -1 means no row.
int32_t SDKCheckListC::FindItemByText(const char* pszText) const {
  if (!pszText) return -1;
  for (int32_t i = 0, n = ItemCount(); i < n; ++i) {
    const SDKCheckListItem* record = RecordOf(i);
    if (record && record->strEntry == pszText) return i;
  }
  return -1;
}

bool SDKCheckListC::IsEntryAvailable(int32_t i) const {
  const SDKCheckListItem* record = RecordOf(i);
  return record && record->pTag && record->pTag->IsAvailable();
}

// Changes just the bits named in the mask, so a new state image leaves the selection alone. A real
// change makes the list view notify the wrapper before this call returns, so WndProc can be
// re-entered from here.
void SDKCheckListC::SetItemState(int32_t i, UINT state, UINT mask) {
  LVITEM item{};
  item.state = state;
  item.stateMask = mask;
  SendMessage(m_hChild, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
}

// Goes from entry text to a name handle, from the handle to the name, and from the name to the
// tag. The result is null when the handle does not resolve to a text or no driver is set.
SDKTagBaseC* SDKCheckListC::EntryTag(const SDKChoiceBaseC& choice, const char* pszEntry) const {
  int32_t nameHandle = 0;
  choice.FindAscii(pszEntry, &nameHandle);
  const auto* name = static_cast<const char*>(
      km::runtime::ResolveHostObject(static_cast<uint32_t>(nameHandle), km::runtime::HostObjectKind::Text));
  return name && m_pDriver ? m_pDriver->FindTagByName(name) : nullptr;
}

void SDKCheckListC::DeleteItem(int32_t i) {
  // The record must go first, because its pointer can be read only while the item exists.
  delete RecordOf(i);
  SendMessage(m_hChild, LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
}

// Works in two passes, first removing stale rows, then walking the choice. With rows A, B, C and a
// choice of C, A, B, row C is deleted at index 2 and inserted at 0; A and B then already stand at
// 1 and 2 and stay untouched.
void SDKCheckListC::SyncItems() {
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  const SDKChoiceBaseC& choice = holder.Ref();
  const int32_t count = choice.GetCount();
  // Items whose tag no entry names any more, or cannot be set, go.
  for (int32_t i = ItemCount() - 1; i >= 0; --i) {
    // Walking from the end keeps the indices still to be visited valid, since a deletion shifts
    // just the rows behind it.
    const SDKCheckListItem* record = RecordOf(i);
    if (!record || !record->pTag) continue;
    bool named = false;
    if (record->pTag->IsSettable()) {
      for (int32_t c = 0; c < count && !named; ++c) {
        const char* entry = choice.GetAscii(c);
        named = entry && *entry && EntryTag(choice, entry) == record->pTag;
      }
    }
    if (!named) DeleteItem(i);
  }
  // New entries are inserted at their place in the choice order.
  char current[256] = "";
  if (const char* value = m_pTag->GetAscii()) SDKCopyText(current, value, sizeof(current));
  // Counts rows, while c counts choice entries. Empty entries and entries without a settable tag
  // advance c alone, so the two can drift apart.
  int32_t position = 0;
  bool currentListed = false;
  for (int32_t c = 0; c < count; ++c) {
    const char* entry = choice.GetAscii(c);
    if (!entry || !*entry) continue;
    if (std::strcmp(current, entry) == 0) currentListed = true;
    SDKTagBaseC* tag = EntryTag(choice, entry);
    if (!tag || !tag->IsSettable()) continue;
    const SDKCheckListItem* there = RecordOf(position);
    if (!there || there->pTag != tag) {
      // The tag's item: one placed already (an earlier entry naming the same tag) keeps its
      // place and this entry adds none; one further down goes, and the entry's item comes here,
      // so a reordered choice never lists a tag twice.
      int32_t existing = -1;
      for (int32_t i = 0, n = ItemCount(); i < n && existing < 0; ++i) {
        const SDKCheckListItem* record = RecordOf(i);
        if (record && record->pTag == tag) existing = i;
      }
      if (existing >= 0 && existing < position) continue;
      if (existing > position) DeleteItem(existing);
      auto* record = new SDKCheckListItem{entry, tag};
      // The row shows the localised text, while the record keeps the raw entry that is later
      // written to the tag. The list view copies the text during the insert, so this string needs
      // to live no longer than that.
      const std::string shown = Localise(entry);
      LVITEM item{};
      item.mask = LVIF_TEXT | LVIF_STATE | LVIF_PARAM;
      item.iItem = position;
      item.pszText = const_cast<char*>(shown.c_str());
      // State images count from 1 and sit in bits 12 to 15, so a checked row gets 2, stored as
      // 0x2000, and an unchecked one 1, stored as 0x1000.
      item.state = INDEXTOSTATEIMAGEMASK(tag->GetLong(0) != 0 ? 2 : 1);
      item.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED;
      item.lParam = reinterpret_cast<LPARAM>(record);
      // A negative answer means that no item took the record, so nothing else would free it.
      if (SendMessage(m_hChild, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)) < 0) delete record;
    }
    ++position;
  }
  // The first selection: the item of the entry the tag holds (an entry without an item has no
  // place in the list, so the choice index is not the item index).
  if (m_iSelectedItem == -1 && currentListed) {
    // Selecting the row raises LVN_ITEMCHANGED, and OnSelectionChanged then stores its index in
    // m_iSelectedItem if the row's tag is available.
    const int32_t first = FindItemByText(current);
    if (first >= 0) SetItemState(first, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

void SDKCheckListC::Update() {
  // The busy flag is set while OnSelectionChanged puts an old selection back; a refresh in that
  // moment would work on a half-changed list.
  if (!m_pTag || m_bBusy) return;
  try {
    SyncItems();
    bool shown = true;
    if (m_pTag->IsSettable()) {
      for (int32_t i = 0, n = ItemCount(); i < n; ++i) {
        const SDKCheckListItem* record = RecordOf(i);
        if (!record || !record->pTag) continue;
        SDKTagBaseC* tag = record->pTag;
        int32_t image = 1;
        if (!tag->IsAvailable()) image += 2;
        if (CheckChoiceCount(tag) == 1) image += 2;
        if (tag->GetType() == 4) {
          if (tag->GetLong(0) != 0) image += 1;
          SetItemState(i, INDEXTOSTATEIMAGEMASK(image), LVIS_STATEIMAGEMASK);
        }
      }
      EnableBoth(IsTagEnabled());
      // A null or unlisted value gives -1 and leaves the selection as it is. Selecting a row that
      // is selected already changes nothing, so repeated updates do not keep raising selection
      // notices.
      const int32_t selected = FindItemByText(m_pTag->GetAscii());
      if (selected >= 0) SetItemState(selected, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    } else {
      if (IsWindowVisible(m_hChild)) {
        EnableBoth(false);
        ShowBoth(false);
      }
      shown = false;
    }
    ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// Saves what the user typed in another control of the kit before the selection moves. It acts on
// LVN_ITEMCHANGING, which arrives before the change, so the text reaches its tag before the new
// entry is set.
void SDKCheckListC::CommitPendingEdit(const NMHDR* pHeader) {
  std::atomic<bool>& committing = SDKControlsShared().bCheckListCommitting;
  // Moving the focus and setting a tag can raise further notifications. The shared flag makes
  // nested calls return at once, also those of another check list.
  if (!m_pDriver || committing || !pHeader || pHeader->code != LVN_ITEMCHANGING) return;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(pHeader);
  const bool losing = !(change->uNewState & LVIS_SELECTED) && (change->uOldState & LVIS_SELECTED);
  if (!losing || m_bCommitGuard) {
    // A deselection commits when the guard is 0 and sets it to 1. The next changing notification
    // clears it again without committing, whatever its kind.
    m_bCommitGuard = 0;
    return;
  }
  m_bCommitGuard = 1;
  committing = true;
  HWND focus = GetFocus();
  SetFocus(m_hChild);
  if (focus && focus != m_hChild && WindowClassOf(focus) == "Edit") {
    HWND owner = GetParent(focus);
    // The edit field of a combo box is a child of the combo box, which itself sits in the wrapper,
    // so one more step up is needed to reach the control.
    if (WindowClassOf(owner) == "ComboBox") owner = GetParent(owner);
    const std::string kind = WindowClassOf(owner);
    auto* control = reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtr(owner, GWLP_USERDATA));
    if ((kind == "SDKEdit" || kind == "SDKComboBox") && control && control->m_pTag) {
      char text[256] = "";
      GetWindowText(focus, text, sizeof(text));
      try {
        control->m_pTag->SetText(text, 0);
      } catch (...) {
        // Without this reset, an error from the tag would leave the shared flag set and block
        // later commits in each check list.
        committing = false;
        throw;
      }
    }
  }
  committing = false;
}

// Takes over a newly selected row: an available entry becomes the tag's value, an unavailable one
// is undone by selecting the previous row again.
void SDKCheckListC::OnSelectionChanged(const NMHDR* pHeader) {
  if (m_bBusy || !pHeader || pHeader->code != LVN_ITEMCHANGED) return;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(pHeader);
  // Only a selection that is new counts: a state image changing on the selected item is no
  // choice of the user's.
  if (!(change->uChanged & LVIF_STATE) || !(change->uNewState & LVIS_SELECTED) ||
      (change->uOldState & LVIS_SELECTED))
    return;
  char text[256] = "";
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = change->iItem;
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  if (!SendMessage(m_hChild, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return;
  const auto* record = reinterpret_cast<const SDKCheckListItem*>(item.lParam);
  if (!record || !record->pTag) return;
  if (record->pTag->IsAvailable()) {
    // Copied because setting the tag or updating the controls can run SyncItems, which may delete
    // this record.
    const std::string entry = record->strEntry;
    const int32_t index = change->iItem;
    m_pTag->SetAscii(entry.c_str());
    m_pDriver->UpdateControls(1);
    m_iSelectedItem = index;
  } else if (m_iSelectedItem >= 0) {
    // The flag keeps the LVN_ITEMCHANGED caused by the next call from being taken as a choice of
    // the user. As the list allows a single selection, selecting the old row also deselects the
    // refused one.
    m_bBusy = 1;
    SetItemState(m_iSelectedItem, LVIS_SELECTED, LVIS_SELECTED);
    m_bBusy = 0;
  }
}

// Returns true only if the selection moved, which tells WndProc to update the controls. The space
// bar toggles the box and leaves the row alone, so it returns false; ToggleItem does its own
// update.
bool SDKCheckListC::OnKey(WPARAM key) {
  const int32_t n = ItemCount();
  // With no row recorded yet, the selection mark is the starting point. It is -1 when there is
  // none, so the down key then starts its search at row 0.
  if (m_iSelectedItem < 0) m_iSelectedItem = static_cast<int32_t>(SendMessage(m_hChild, LVM_GETSELECTIONMARK, 0, 0));
  int32_t cur = m_iSelectedItem;
  switch (key) {
    case VK_SPACE:
      ToggleItem(static_cast<int32_t>(SendMessage(m_hChild, LVM_GETSELECTIONMARK, 0, 0)));
      break;
    case VK_PRIOR:
    case VK_HOME:
      // Page up acts like Home, and page down like End: both go to the outermost available row
      // rather than one page on.
      for (int32_t i = 0; i < n; ++i)
        if (IsEntryAvailable(i)) {
          cur = i;
          break;
        }
      break;
    case VK_NEXT:
    case VK_END:
      for (int32_t i = n - 1; i >= 0; --i)
        if (IsEntryAvailable(i)) {
          cur = i;
          break;
        }
      break;
    case VK_UP:
      for (int32_t i = cur - 1; i >= 0; --i)
        if (IsEntryAvailable(i)) {
          cur = i;
          break;
        }
      break;
    case VK_DOWN:
      // Unavailable rows are skipped. From row 1 with row 2 unavailable, the selection goes to row
      // 3; if no later row is available, cur keeps its value and nothing moves.
      for (int32_t i = cur + 1; i < n; ++i)
        if (IsEntryAvailable(i)) {
          cur = i;
          break;
        }
      break;
  }
  if (cur < 0 || cur >= n || cur == m_iSelectedItem) return false;
  if (m_iSelectedItem >= 0) SetItemState(m_iSelectedItem, 0, LVIS_SELECTED | LVIS_FOCUSED);
  // m_iSelectedItem is not set here; the notification raised by this call reaches
  // OnSelectionChanged, which writes the tag and records the index.
  SetItemState(cur, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SendMessage(m_hChild, LVM_SETSELECTIONMARK, 0, cur);
  return true;
}

void SDKCheckListC::ToggleItem(int32_t i) {
  const SDKCheckListItem* record = RecordOf(i);
  if (!record || !record->pTag) return;
  SDKTagBaseC* tag = record->pTag;
  // Only an available tag of type 4 with at least two choices can be toggled; for other rows the
  // click or key has no effect.
  if (tag->GetType() != 4 || !tag->IsAvailable() || CheckChoiceCount(tag) <= 1) return;
  // Values below 1 turn into 1 and the rest into 0. The state image is one higher than the value,
  // so 0 shows image 1 and 1 shows image 2.
  const int32_t value = tag->GetLong(0) < 1 ? 1 : 0;
  tag->SetLong(0, value);
  SetItemState(i, INDEXTOSTATEIMAGEMASK(value + 1), LVIS_STATEIMAGEMASK);
  m_pDriver->UpdateControls(1);
}

// Paints one row from the tag's present state, not from the state image stored in the item. The
// row's lParam arrives as itemData, so the record is at hand without asking the list view.
void SDKCheckListC::DrawItem(DRAWITEMSTRUCT* pItem) {
  if (!(pItem->itemAction & ODA_DRAWENTIRE)) return;
  const auto* record = reinterpret_cast<const SDKCheckListItem*>(pItem->itemData);
  SDKTagBaseC* tag = record ? record->pTag : nullptr;
  char text[128] = "";
  LVITEM item{};
  item.pszText = text;
  item.cchTextMax = sizeof(text);
  SendMessage(m_hChild, LVM_GETITEMTEXTA, pItem->itemID, reinterpret_cast<LPARAM>(&item));
  RECT client;
  GetClientRect(m_hChild, &client);
  HDC dc = pItem->hDC;
  pItem->rcItem.left += 2;
  // The text area starts 18 pixels from the row's left edge, 2 for the margin and 16 for the box,
  // and runs to the edge of the client area.
  RECT textRect{pItem->rcItem.left + kCheckBoxWidth, pItem->rcItem.top, client.right, pItem->rcItem.bottom};
  const bool available = tag && tag->IsAvailable();
  if (tag && m_hStateImages) {
    // Indices count from 0 here. An available tag with one choice and value 1 gives 4 + 1 = 5,
    // with several choices 1; an unavailable tag with a disabled value of 0 gives 2.
    int32_t image;
    if (available)
      image = CheckChoiceCount(tag) == 1 ? 4 + (tag->GetLong(0) > 0 ? 1 : 0) : (tag->GetLong(0) > 0 ? 1 : 0);
    else
      image = 2 + (tag->GetDisabledLong() > 0 ? 1 : 0);
    m_CommonControls.ImageListDraw(m_hStateImages, image, dc, pItem->rcItem.left, pItem->rcItem.top, ILD_NORMAL);
  }
  if (pItem->itemState & ODS_SELECTED) {
    FillRect(dc, &textRect, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    FillRect(dc, &textRect, GetSysColorBrush(COLOR_WINDOW));
    if (!available) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  textRect.left += 2;
  DrawText(dc, text, -1, &textRect, DT_SINGLELINE | DT_VCENTER);
  if ((pItem->itemState & ODS_FOCUS) && m_bListHasFocus) {
    RECT focus = textRect;
    focus.left -= 2;
    HDC fresh = GetDC(m_hChild);
    DrawFocusRect(fresh, &focus);
    ReleaseDC(m_hChild, fresh);
  }
  // The device context may serve the next row as well, and an available, unselected row sets no
  // colour of its own. Without this reset it would inherit grey or highlight text.
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
}

LRESULT SDKCheckListC::ListProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKCheckListC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Covers messages that arrive while WM_CREATE is installing this procedure, before the old one
  // has been stored.
  if (!control || !control->m_pfnOldListProc) return DefWindowProc(hwnd, uMsg, wParam, lParam);
  HWND wrapper = GetParent(hwnd);
  switch (uMsg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // DrawItem reads this flag and draws the focus rectangle only while the list has the focus.
      control->m_bListHasFocus = uMsg == WM_SETFOCUS;
      break;
    case WM_KEYDOWN:
      if (!IsCheckListKey(wParam)) break;
      // The list view never sees these keys, so its own navigation cannot land on an unavailable
      // row.
      SendMessage(wrapper, WM_KEYDOWN, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN: {
      LVHITTESTINFO hit{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, -1, 0};
      const int32_t index = static_cast<int32_t>(CallWindowProc(control->m_pfnOldListProc, hwnd, LVM_HITTEST, 0,
                                                                 reinterpret_cast<LPARAM>(&hit)));
      // Swallowing the click keeps an unavailable row from being selected or toggled.
      if (index >= 0 && !control->IsEntryAvailable(index)) return 0;
      if (hit.pt.x < kCheckBoxWidth) {
        // The coordinates stay relative to the list view, which is what the wrapper needs, as it
        // runs its hit test against the child.
        SendMessage(wrapper, WM_LBUTTONDOWN, wParam, lParam);
        InvalidateRect(wrapper, nullptr, FALSE);
        return 0;
      }
      break;
    }
  }
  return CallWindowProc(control->m_pfnOldListProc, hwnd, uMsg, wParam, lParam);
}

LRESULT SDKCheckListC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKCheckListC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = SDKNew<SDKCheckListC>();
        if (!control) return -1;
        control->m_hChild =
            CreateWindowEx(create->dwExStyle | kCheckListExStyle, WC_LISTVIEW, "",
                           static_cast<DWORD>(create->style) | kCheckListStyle, 0, 0, create->cx, create->cy, hwnd,
                           nullptr, create->hInstance, nullptr);
        SendMessage(control->m_hChild, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
        SendMessage(control->m_hChild, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(control->m_hStateImages));
        // Stored before the default handling, so that messages reaching WndProc from there on find
        // the control.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        if (DefWndProc(hwnd, uMsg, wParam, lParam) < 0) return -1;
        RECT client;
        GetClientRect(control->m_hChild, &client);
        // A report view shows no rows without a column, so a single one as wide as the client area
        // is added; WM_SIZE keeps its width in step.
        LVCOLUMN column{};
        column.mask = LVCF_WIDTH;
        column.cx = client.right;
        SendMessage(control->m_hChild, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        if (control->m_pTag) control->ShowCreatedValue();
        // The child needs the pointer before ListProc is installed, since ListProc looks up the
        // control through it.
        SetWindowLongPtr(control->m_hChild, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        control->m_pfnOldListProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(control->m_hChild, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListProc)));
        return 0;
      }
      case WM_NOTIFY: {
        if (!control || !control->m_pTag) return DefWndProc(hwnd, uMsg, wParam, lParam);
        // A non-zero answer to LVN_ITEMCHANGING forbids the change, so the selection cannot move
        // while the tag is unavailable.
        if (!control->m_pTag->IsAvailable()) return -1;
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The order matters: pending text is saved first, then the default handling runs, and the
        // selection is taken over only if that answered 0.
        control->CommitPendingEdit(header);
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer == 0) control->OnSelectionChanged(header);
        return answer;
      }
      case WM_KEYDOWN:
        if (control && control->m_pTag && control->OnKey(wParam)) control->m_pDriver->UpdateControls(1);
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_LBUTTONDOWN: {
        if (!control) return 0;
        LVHITTESTINFO hit{POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0, -1, 0};
        const auto index = static_cast<int32_t>(SendMessage(control->m_hChild, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        control->ToggleItem(index);
        return 0;
      }
      case WM_DRAWITEM:
        if (control) control->DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return 0;
      case WM_SIZE:
        if (control && control->m_hChild) {
          RECT client;
          GetClientRect(control->m_hChild, &client);
          SendMessage(control->m_hChild, LVM_SETCOLUMNWIDTH, 0, client.right);
        }
        return 0;
      case WM_COMMAND:
        return control && control->m_pTag ? 0 : -1;
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    // Tag errors travel as int32_t codes and are shown here, so they do not pass through the
    // window procedure into the system. The control can be null if creation failed early.
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
