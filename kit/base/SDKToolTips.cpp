// SDKToolTipsC and the driver's answer to a tooltip's request for its text.
#include "kit/base/SDKToolTipsC.h"

#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace {

using InitExProc = BOOL (*)(const INITCOMMONCONTROLSEX*);
using InitProc = void (*)();

// Gives dialogs their tooltips through a stack with one level per dialog. Initialize loads the
// common controls, Push reserves a level, Create fills it with a tooltip window and registers the
// dialog's child windows as tools, and Pop takes it down. One message hook serves all levels and
// relays mouse messages to the topmost tooltip, provided they belong to its dialog. No text is
// stored with a tool: the tooltip asks when it needs one, and GetToolTipText works out the answer.
bool IsDescendant(HWND ancestor, HWND hwnd) {
  for (HWND w = hwnd; w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

bool IsMouseMessage(UINT uMsg) {
  return uMsg == WM_MOUSEMOVE || uMsg == WM_LBUTTONDOWN || uMsg == WM_LBUTTONUP || uMsg == WM_RBUTTONDOWN ||
         uMsg == WM_RBUTTONUP;
}

}  // namespace

SDKToolTipsC& SDKToolTipsC::Instance() {
  static SDKToolTipsC manager;
  return manager;
}

SDKToolTipsC::~SDKToolTipsC() {
  // Pop returns the depth before it popped, so the loop ends once the stack is empty. The windows
  // must go before the library that holds their class code is freed.
  while (Pop() > 0) {
  }
  if (m_hCommonControls) FreeLibrary(m_hCommonControls);
}

bool SDKToolTipsC::Initialize() {
  if (m_hCommonControls) return true;
  m_hCommonControls = LoadLibrary("COMCTL32.DLL");
  if (!m_hCommonControls) return false;
  if (auto initEx = reinterpret_cast<InitExProc>(GetProcAddress(m_hCommonControls, "InitCommonControlsEx"))) {
    // The class set 8 (ICC_TAB_CLASSES: the tab control and the tooltips). The bar classes
    // (ICC_BAR_CLASSES, 4) hold the tooltips as well; either serves the manager, which needs the
    // tooltip class alone, and 8 is the set the kit has always asked for.
    const INITCOMMONCONTROLSEX record{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
    // If the newer function is absent or fails, the older one below is tried. When neither exists
    // the handle returns to null, so a later call starts afresh.
    if (initEx(&record)) return true;
  }
  if (auto init = reinterpret_cast<InitProc>(GetProcAddress(m_hCommonControls, "InitCommonControls"))) {
    init();
    return true;
  }
  FreeLibrary(m_hCommonControls);
  m_hCommonControls = nullptr;
  return false;
}

int32_t SDKToolTipsC::Push() {
  // A full stack answers 0, which callers take as failure; otherwise the new depth is returned.
  // The new level has no window until Create runs.
  if (m_nDepth >= kMaxLevels) return 0;
  m_Stack[m_nDepth] = Record{nullptr, nullptr, 1};
  return ++m_nDepth;
}

// Fills the level pushed last. On failure the level stays on the stack, and the caller has to pop
// it, as CreateDialogToolTips does.
bool SDKToolTipsC::Create(HWND hwndOwner, SDKDriverBaseC*, bool bActive) {
  if (m_nDepth == 0 || !m_hCommonControls) return false;
  Record& top = m_Stack[m_nDepth - 1];
  top.bActive = bActive ? 1 : 0;
  top.hwndOwner = hwndOwner;
  top.hwndTip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, hwndOwner, nullptr, SDKGetModuleInstance(), nullptr);
  if (!top.hwndTip) return false;
  if (!EnumChildWindows(hwndOwner, &SDKToolTipsC::AddTool, reinterpret_cast<LPARAM>(this))) return false;
  // Only the first level installs the hook, because HookProc looks up the top level afresh for
  // each message. The hook covers the current thread alone, so dialogs at deeper levels must run
  // on that same thread.
  if (m_nDepth == 1) {
    m_hHook = SetWindowsHookEx(WH_GETMESSAGE, &SDKToolTipsC::HookProc, nullptr, GetCurrentThreadId());
    return m_hHook != nullptr;
  }
  return true;
}

int32_t SDKToolTipsC::Pop() {
  if (m_nDepth == 0) return 0;
  const int32_t former = m_nDepth;
  Record& top = m_Stack[m_nDepth - 1];
  // The tooltip is owned by the dialog, and Windows destroys owned windows with their owner, so
  // the handle may already be dead here.
  if (top.hwndTip && IsWindow(top.hwndTip)) DestroyWindow(top.hwndTip);
  top = Record{};
  --m_nDepth;
  if (m_nDepth == 0 && m_hHook) {
    UnhookWindowsHookEx(m_hHook);
    m_hHook = nullptr;
  }
  return former;
}

BOOL SDKToolTipsC::AddTool(HWND hwnd, LPARAM lParam) {
  auto* self = reinterpret_cast<SDKToolTipsC*>(lParam);
  // Returning TRUE keeps the enumeration going; static labels are passed over without a tool.
  if (SDKIsWindowClass(hwnd, "STATIC", 64)) return TRUE;
  const Record* top = self->Top();
  if (!top || !top->hwndTip) return TRUE;
  TOOLINFO tool{};
  tool.cbSize = sizeof(tool);
  // With this flag uId is the control's window handle. It comes back as idFrom in the text
  // request, where GetToolTipText casts it to a window again.
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = top->hwndOwner;
  tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
  // Makes the tooltip send a text request to the owner dialog instead of holding a fixed text.
  tool.lpszText = LPSTR_TEXTCALLBACK;
  SendMessage(top->hwndTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&tool));
  return TRUE;
}

LRESULT SDKToolTipsC::HookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  SDKToolTipsC& self = Instance();
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  const Record* top = self.Top();
  if (nCode >= 0 && message && top && top->hwndTip && top->bActive && IsMouseMessage(message->message) &&
      IsDescendant(top->hwndOwner, message->hwnd)) {
    MSG copy = *message;
    SendMessage(top->hwndTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
  }
  return CallNextHookEx(self.m_hHook, nCode, wParam, lParam);
}

// ---- The driver's part ----

bool SDKDriverBaseC::CreateDialogToolTips(HWND hwndDialog) {
  if (!m_pToolTips || !m_pToolTips->IsAvailable()) return false;
  if (m_pToolTips->Push() == 0) return false;
  if (m_pToolTips->Create(hwndDialog, this, true)) return true;
  m_pToolTips->Pop();
  return false;
}

void SDKDriverBaseC::RemoveDialogToolTips() {
  if (m_pToolTips && m_pToolTips->IsAvailable()) m_pToolTips->Pop();
}

void SDKDriverBaseC::GetToolTipText(NMHDR* pNotification) {
  if (!pNotification || pNotification->code != TTN_GETDISPINFOA || !m_pToolTips) return;
  auto* info = reinterpret_cast<NMTTDISPINFO*>(pNotification);
  // The answer is emptied first, so every early return below leaves the tooltip without text.
  info->lpszText = nullptr;
  info->szText[0] = '\0';
  info->hinst = nullptr;
  const SDKToolTipsC::Record* top = m_pToolTips->Top();
  if (!top || !top->hwndTip) return;
  TOOLINFO tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = top->hwndOwner;
  tool.uId = pNotification->idFrom;
  SendMessage(top->hwndTip, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&tool));
  // The tool's rectangle is no area here: right carries the largest tip width and bottom the text
  // width that fits the control. AddTool leaves both zero, which switches off both uses.
  if (tool.rect.right > 0) SendMessage(top->hwndTip, TTM_SETMAXTIPWIDTH, 0, tool.rect.right);

  SDKContextGuardC context(this);
  HWND control = reinterpret_cast<HWND>(pNotification->idFrom);
  const HMODULE module = GetModuleHandle();
  char text[1025] = "";
  // The first source that applies wins: the choice text of a tag attached to the tool, the string
  // with the control's id, for a combo box the string with its parent's id, and last the control's
  // own window text.
  if (tool.lParam) {
    SDKCopyText(text, reinterpret_cast<SDKTagBaseC*>(tool.lParam)->GetChoiceText(0, 0), sizeof(text));
  } else if (LoadString(module, static_cast<UINT>(GetDlgCtrlID(control)), text, sizeof(text)) > 0) {
  } else if (SDKIsWindowClass(control, "ComboBox", 64) && GetParent(control) &&
             LoadString(module, static_cast<UINT>(GetDlgCtrlID(GetParent(control))), text, sizeof(text)) > 0) {
  } else {
    GetWindowText(control, text, sizeof(text));
    if (tool.rect.bottom > 0) {
      HDC dc = GetDC(control);
      SIZE extent{};
      GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &extent);
      ReleaseDC(control, dc);
      // The control shows the whole text itself.
      if (extent.cx <= tool.rect.bottom) return;
    }
  }
  // The tooltip reads the text after this function has returned, so it must not point at the local
  // array.
  char* answer = SDKNextTextBuffer();
  SDKCopyText(answer, LocaliseText(text), 1024);
  info->lpszText = answer;
  info->hinst = module;
}
