// SDKToolTipsC: the tooltips of the kit's dialogs. One manager for the module keeps a tooltip
// window per open dialog level (a dialog opened from a dialog stacks a level, at most 16), adds
// the dialog's controls as tools (statics excepted), relays the mouse messages of the top level's
// dialog to its tooltip through a thread message hook (installed while a level is open) and lets
// the driver answer each tooltip's request for its text (SDKDriverBaseC::GetToolTipText).
//
// The manager works once Initialize has loaded the common controls; until then every use is
// skipped and the dialogs run without tooltips. It serves the dialogs of one thread.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/ui/hooks.h"
#include "platform/ui/window.h"

class SDKDriverBaseC;

class SDKToolTipsC {
 public:
  static constexpr int32_t kMaxLevels = 16;
  struct Record {
    HWND hwndTip = nullptr;
    HWND hwndOwner = nullptr;
    int32_t bActive = 0;
  };

  // The module's manager.
  static SDKToolTipsC& Instance();
  ~SDKToolTipsC();
  SDKToolTipsC(const SDKToolTipsC&) = delete;
  SDKToolTipsC& operator=(const SDKToolTipsC&) = delete;

  // Loads "COMCTL32.DLL" and initialises the common controls (the bar classes); false when
  // neither of its initialisations is there (the library is released again).
  bool Initialize();
  bool IsAvailable() const { return m_hCommonControls != nullptr; }
  // A new level: its depth, or 0 when 16 are in use.
  int32_t Push();
  // The top level's tooltip for the owner's controls; false without a level or the library, when
  // the window cannot be made, or (for the first level) when the hook cannot be installed.
  bool Create(HWND hwndOwner, SDKDriverBaseC* pDriver, bool bActive);
  // Destroys the top level (the hook goes with the last one): its former depth, 0 when empty.
  int32_t Pop();
  int32_t GetDepth() const { return m_nDepth; }
  // The top level, or null when there is none.
  const Record* Top() const { return m_nDepth > 0 ? &m_Stack[m_nDepth - 1] : nullptr; }
  bool HasHook() const { return m_hHook != nullptr; }

 private:
  SDKToolTipsC() = default;
  static LRESULT HookProc(int nCode, WPARAM wParam, LPARAM lParam);
  static BOOL AddTool(HWND hwnd, LPARAM lParam);

  Record m_Stack[kMaxLevels];
  int32_t m_nDepth = 0;
  HMODULE m_hCommonControls = nullptr;
  HHOOK m_hHook = nullptr;
};
