// The open-dialog table and the window steps every model dialog takes when it opens.
#include "driver/ui/OpenDialogRegistry.h"

#include <algorithm>

#include "driver/helpers/AppInfo.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/ToneCurveBox.h"
#include "driver/ui/DialogWindowHelpers.h"
#include "platform/ui/menu.h"

namespace {

// The scan panel gets every setting.
constexpr int32_t kPanelSendAll = 7;

// A stored handle can outlive its window, so non-null alone is not enough.
bool IsLive(HWND hWnd) { return hWnd && IsWindow(hWnd); }

// The tone-curve box's placeholder: a square whose side is a multiple of four plus six, so that
// the box's grid falls on whole pixels.
void SquareToneCurveBox(HWND hDialog) {
  HWND box = GetDlgItem(hDialog, km::driver::kToneCurveBoxId);
  if (!box) return;
  RECT r{};
  GetClientRect(box, &r);
  // The client rectangle starts at 0,0, so right and bottom are its width and height; the smaller
  // one decides the square.
  const int b = std::min(r.right + 1, r.bottom + 1);
  // Integer division rounds down to the multiple of four: a client area of 130 by 120 gives b =
  // 121, then 116 / 4 = 29, and a side of 29 * 4 + 6 = 122.
  const int side = ((b - 5) / 4) * 4 + 6;
  SetWindowPos(box, nullptr, 0, 0, side, side, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window's system menu without its Close command and the separator before it.
void RemoveCloseCommand(HWND hWnd) {
  HMENU menu = GetSystemMenu(hWnd, FALSE);
  if (!menu) return;
  DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
  // Separators carry command id 0, so this takes out the first item found with that id.
  DeleteMenu(menu, 0, MF_BYCOMMAND);
  DrawMenuBar(hWnd);
}

}  // namespace

// ---- The table ----

int32_t OpenDialogRegistry::FindDialogId(HWND hWnd) const {
  // Free slots hold a null handle, so a null argument would otherwise match one of them. 0 means
  // not registered, and Add refuses it as an id.
  if (!hWnd) return 0;
  for (const Entry& entry : entries)
    if (entry.hWnd == hWnd) return entry.lDialogId;
  return 0;
}

bool OpenDialogRegistry::IsDialogOpen(int32_t lDialogId) const {
  return std::any_of(std::begin(entries), std::end(entries),
                     [&](const Entry& entry) { return entry.lDialogId == lDialogId && IsLive(entry.hWnd); });
}

bool OpenDialogRegistry::IsAnyDialogOpen() const {
  return std::any_of(std::begin(entries), std::end(entries), [](const Entry& entry) { return IsLive(entry.hWnd); });
}

// The first match in table order wins. Unlike IsDialogOpen, this asks only for a non-null handle,
// not for a window that still exists.
HWND OpenDialogRegistry::FindDialogWindow(int32_t lDialogId) const {
  for (const Entry& entry : entries)
    if (entry.hWnd && entry.lDialogId == lDialogId) return entry.hWnd;
  return nullptr;
}

// Each SendMessage returns only after the dialog has handled the message, and liveness is tested
// just before each send, so a dialog destroyed by an earlier handler is skipped.
void OpenDialogRegistry::BroadcastToDialogs(UINT uMsg, WPARAM wParam, LPARAM lParam) const {
  for (const Entry& entry : entries)
    if (IsLive(entry.hWnd)) SendMessage(entry.hWnd, uMsg, wParam, lParam);
}

void OpenDialogRegistry::SendToDialogsOfId(int32_t lDialogId, UINT uMsg, WPARAM wParam, LPARAM lParam) const {
  for (const Entry& entry : entries)
    if (entry.lDialogId == lDialogId && IsLive(entry.hWnd)) SendMessage(entry.hWnd, uMsg, wParam, lParam);
}

// A slot is free while its handle is null. Returns false for id 0 or when no slot is free; the
// same window is not checked for, so adding it twice takes two slots.
bool OpenDialogRegistry::Add(HWND hWnd, int32_t lDialogId) {
  if (lDialogId == 0) return false;
  for (Entry& entry : entries) {
    if (entry.hWnd) continue;
    entry = {hWnd, lDialogId};
    return true;
  }
  return false;
}

void OpenDialogRegistry::Remove(HWND hWnd, int32_t lDialogId) {
  if (lDialogId == 0) return;
  for (Entry& entry : entries) {
    // Without a window, every entry of the id is cleared, whichever window it holds.
    if (!hWnd) {
      if (entry.lDialogId == lDialogId) entry = {};
      continue;
    }
    // Besides the named entry, this sweeps out entries whose windows are already gone.
    if ((entry.lDialogId == lDialogId && entry.hWnd == hWnd) || !IsLive(entry.hWnd)) {
      // Must come before the entry is cleared, since it compares the entry's handle.
      if (entry.hWnd && entry.hWnd == hwndExtendedDialog) hwndExtendedDialog = nullptr;
      entry = {};
    }
  }
}

// ---- The driver's steps ----

void SDKDriverC::RegisterDialog(HWND hWnd, int32_t lDialogId) {
  if (hWnd) {
    km::driver::RaiseWindow(hWnd, false);
    km::driver::KeepOnScreen(hWnd);
    km::driver::FixDialogChildren(hWnd);
  }
  if (lDialogId == OpenDialogRegistry::kExtendedDialogId) m_OpenDialogs.hwndExtendedDialog = hWnd;
  if (km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr) {
    m_OpenDialogs.bExtendedDialogShowing = lDialogId == OpenDialogRegistry::kExtendedDialogId && !IsDialogFlagSet();
    HWND panelWindow = panel->GetWindowHandle(1);
    try {
      // The panel is read first only when its window is missing, hidden or minimized. If the read
      // throws an int32_t, the send below is skipped too, but registration goes on.
      if (m_bStarted && (!panelWindow || !IsWindowVisible(panelWindow) || IsIconic(panelWindow))) ScanReadPanel();
      SendSettingsToPanel(0, kPanelSendAll);
    } catch (int32_t) {
      // The dialog opens whether the panel could be read and told or not.
    }
    if (m_OpenDialogs.bPanelTakesDialogNotices) panel->NotifyDialog(panelWindow, m_OpenDialogs.bExtendedDialogShowing);
  }
  // The dialog enters the table only after the push above. ScanPanelSinkC::MakePushKey hashes
  // these entries into its key, so later pushes see the changed table.
  m_OpenDialogs.Add(hWnd, lDialogId);
  if (!hWnd) return;
  SquareToneCurveBox(hWnd);
  // Only a window with a system menu has a Close command to remove.
  if (pM && pM->m_AppInfo.Get(km::driver::AppInfo::NoCloseItem) != 0 && (GetWindowLong(hWnd, GWL_STYLE) & WS_SYSMENU))
    RemoveCloseCommand(hWnd);
  km::driver::InstallDialogSubclass(*this, hWnd);
  km::driver::CreateSliderIcons(*this, hWnd);
}

void SDKDriverC::UnregisterDialog(HWND hWnd, int32_t lDialogId) {
  // Removal comes first: if this window was the extended dialog, Remove has reset
  // hwndExtendedDialog, and the comparison below then yields false.
  m_OpenDialogs.Remove(hWnd, lDialogId);
  km::driver::RuvPanelC* panel = pM ? pM->m_pRuvPanel : nullptr;
  if (!panel) return;
  // The null test on m_hwndDialog keeps two null handles from counting as a showing extended
  // dialog.
  m_OpenDialogs.bExtendedDialogShowing = m_bInDialog != 0 && m_hwndDialog &&
                                         m_hwndDialog == m_OpenDialogs.hwndExtendedDialog && !IsDialogFlagSet();
  if (m_OpenDialogs.bPanelTakesDialogNotices) panel->NotifyDialog(hWnd, m_OpenDialogs.bExtendedDialogShowing);
}
