// Overlay windows: a child "STATIC" window laid over a dialog item and subclassed, so that an
// overlay object paints it. Subclassed overlays are found from their window handles through one
// process-wide registry; an overlay lives until its window is destroyed (when the dialog closes),
// which unsubclasses it and deletes the object. Overlay objects are therefore made with new.
#pragma once

#include "platform/types.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

class CSubclassWnd {
 public:
  CSubclassWnd() = default;
  virtual ~CSubclassWnd();
  CSubclassWnd(const CSubclassWnd&) = delete;
  CSubclassWnd& operator=(const CSubclassWnd&) = delete;

  // Replaces the overlay window's procedure and answers the previous one, which it keeps.
  virtual WNDPROC SubclassWindow(WNDPROC procedure);
  // Puts the previous procedure back.
  virtual void UnsubclassWindow();
  // Lays the overlay over item `itemId` of the dialog and subclasses it (callers pass 0 as
  // `reserved`, which has no use yet). When the dialog has no such item the object deletes
  // itself and the answer is false; when the window cannot be made the answer is false and the
  // object stays the caller's.
  virtual bool Create(HWND dialog, int itemId, LPARAM reserved);
  // The subclassed procedure: paints on WM_PAINT, lets go of the overlay on WM_DESTROY (the
  // object is deleted), and hands everything else to the previous procedure.
  virtual LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual void OnPaint(HWND window, WPARAM wParam, LPARAM lParam) = 0;
  // GetWindowArea of the overlay window.
  virtual void GetClientArea(RECT& area, RECT* second);
  // The window's size as (0, 0, width + 1, height + 1), also stored in `second` when given.
  virtual void GetWindowArea(RECT& area, HWND window, RECT* second);

  HWND GetOverlayWindow() const { return m_hWnd; }
  HWND GetItemWindow() const { return m_hItem; }
  HWND GetDialogWindow() const { return m_hDialog; }
  int GetItemId() const { return m_nItemId; }
  WNDPROC GetPreviousProc() const { return m_pPrevProc; }

 protected:
  HWND m_hWnd = nullptr;
  HWND m_hItem = nullptr;
  HWND m_hDialog = nullptr;
  int m_nItemId = -1;
  WNDPROC m_pPrevProc = nullptr;
};

// Shows an icon in the item itself; its own overlay window stays hidden.
class CIconWnd : public CSubclassWnd {
 public:
  // Uses the icon without owning it.
  explicit CIconWnd(HICON icon);
  // Loads the icon from the module and owns it when that succeeded.
  CIconWnd(HINSTANCE instance, LPCSTR iconName);
  ~CIconWnd() override;

  bool Create(HWND dialog, int itemId, LPARAM reserved) override;
  void OnPaint(HWND window, WPARAM wParam, LPARAM lParam) override;

  HICON GetIcon() const { return m_hIcon; }
  bool OwnsIcon() const { return m_bOwnsIcon != 0; }

 private:
  BYTE m_bOwnsIcon = 0;
  HICON m_hIcon = nullptr;
};

// The registry of subclassed overlays. AddOverlay appends (false when no room could be had);
// FindOverlay answers the first overlay of the window after skipping `skip` entries, or null;
// RemoveOverlay takes the object out and deletes it (an object not held is left alone).
bool AddOverlay(CSubclassWnd* overlay);
CSubclassWnd* FindOverlay(HWND window, DWORD skip);
void RemoveOverlay(CSubclassWnd* overlay);

// Registers the overlay and subclasses its window with OverlayWindowProc; false (nothing done)
// when the registry cannot take it.
bool SubclassOverlay(CSubclassWnd* overlay);
// Puts the window's procedure back, then removes the overlay from the registry, deleting it.
void UnsubclassOverlay(CSubclassWnd* overlay);
// The procedure of every subclassed overlay window: the overlay's WindowProc, 0 for a window
// the registry does not know.
LRESULT OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
