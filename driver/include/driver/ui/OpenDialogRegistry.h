// The driver's table of its open dialogs: {window, dialog id} per open dialog, filled by the
// dialogs' start handlers (SDKDriverC::RegisterDialog) and emptied by their exit handlers
// (SDKDriverC::UnregisterDialog). Other parts of the driver ask it whether a dialog of an id is
// open, which dialog a window is, or send a message to the open dialogs.
//
// Dialog ids: 2 the scan-area dialogs, 3 configure, 4 the extended dialog, 5 its area dialog,
// 6 its advanced dialog, 7 the More dialog, 8 the other advanced dialog, 10 the settings dialog,
// 16 orientation, 20 and 22 the filter dialogs, 23 OCR, 30 to 36 the settings sheet's pages
// (30 basic, 31 brightness, 32 image processing, 33 others, 34 direct-host basic, 35 and 36 the
// TWAIN basic and image-processing pages). Id 0 stands for a dialog that gets the common window
// steps but no entry.
//
// The table and its windows belong to the thread that shows the dialogs; nothing here locks.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/ui/window.h"

class SDKDriverC;

struct OpenDialogRegistry {
  static constexpr int32_t kEntries = 39;
  static constexpr int32_t kExtendedDialogId = 4;
  struct Entry {
    HWND hWnd = nullptr;  // null: a free entry
    int32_t lDialogId = 0;
  };
  SDKDriverC* pDriver = nullptr;
  Entry entries[kEntries];
  // The current settings window: the tab control of the open settings sheet, or the window of
  // the settings, More or extended dialog that opened last. Never cleared here.
  HWND hwndMainDialog = nullptr;
  // The window last registered as the extended dialog (id 4), until its entry goes. Per driver,
  // not once for the process: another driver's extended dialog would otherwise tell this
  // driver's panel whether its own is showing.
  HWND hwndExtendedDialog = nullptr;
  // The scan panel is told whether the extended dialog shows (notice 24) while the panel
  // library takes dialog notices.
  uint8_t bExtendedDialogShowing = 0;
  uint8_t bPanelTakesDialogNotices = 0;
  // The default page size as the configure dialog found it, put back when it is cancelled. Per
  // driver, not once for the process: another driver's configure dialog would otherwise put its
  // own default into this driver's setting.
  char szSavedDefaultPageSize[260] = "";

  // The id of the first entry of the window; 0 for a null or unknown window.
  int32_t FindDialogId(HWND hWnd) const;
  // An entry of the id whose window still exists.
  bool IsDialogOpen(int32_t lDialogId) const;
  // Any entry whose window still exists.
  bool IsAnyDialogOpen() const;
  // The window of the first entry of the id, whether or not it still exists; null when none.
  HWND FindDialogWindow(int32_t lDialogId) const;
  // Sends the message to every entry's window that still exists, in table order (those of one id).
  void BroadcastToDialogs(UINT uMsg, WPARAM wParam, LPARAM lParam) const;
  void SendToDialogsOfId(int32_t lDialogId, UINT uMsg, WPARAM wParam, LPARAM lParam) const;
  // The window enters the first free entry under its id; false (nothing entered) for id 0 or a
  // full table.
  bool Add(HWND hWnd, int32_t lDialogId);
  // Nothing for id 0. With a window: the entries of the id and the window, and those whose window
  // is gone (the extended dialog window forgotten with its entry); without: every entry of the id.
  void Remove(HWND hWnd, int32_t lDialogId);
};
