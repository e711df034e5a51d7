// Private: window and class records, the process-wide window table and its lock.
//
// All window state is guarded by one recursive lock (the window manager's lock). Window
// procedures are never called with it held: functions read what they need, release it, then
// send messages. Lock order: a queue's lock may be held while the window lock is taken, never
// the other way round.
#pragma once

#include <strings.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/window.h"

namespace km::platform::ui {

struct DialogState;  // dialog.cpp
struct WindowScrollBars;  // scroll_bar.cpp
struct SystemMenu;        // menu.cpp

struct WindowClass {
  std::string name;  // as registered
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  std::vector<uint8_t> extra;
  bool builtIn = false;  // the system's own classes (dialog, button, static, edit)
  int windows = 0;
};

struct Property {
  std::string name;  // "#<atom>" for atoms
  HANDLE data;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  DWORD thread = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  DWORD helpId = 0;  // the context help id
  std::string text;
  HWND parent = nullptr;  // the desktop for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // Z order, top first
  RECT rect{};                 // window rectangle in the parent's client coordinates
  RECT client{};               // client rectangle in the same coordinates
  std::vector<uint8_t> extra;
  std::vector<Property> props;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  // Painting.
  RECT update{};  // invalid part of the client area, client coordinates
  bool erase = false;
  bool ncPaint = false;
  bool redrawOff = false;
  // Life.
  bool sizeMoveSent = false;
  bool destroying = false;
  bool destroyed = false;
  std::shared_ptr<DialogState> dialog;
  std::shared_ptr<WindowScrollBars> scrollBars;  // made by the first scroll call on the window
  std::shared_ptr<SystemMenu> systemMenu;        // made by the first GetSystemMenu
};

using WindowPtr = std::shared_ptr<Window>;

struct InputState {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND foreground = nullptr;
  HCURSOR cursor = nullptr;
};

struct WindowManager {
  std::recursive_mutex lock;
  std::unordered_map<uintptr_t, WindowPtr> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  WindowPtr desktop;
  uintptr_t nextHandle = 0x10020;
  ATOM nextAtom = 0xC000;
  int screenW = 1024;
  int screenH = 768;
  RECT workArea{0, 0, 1024, 728};
  InputState input;
};

WindowManager& Manager();
using Guard = std::lock_guard<std::recursive_mutex>;

// Lookups (with the lock held by the caller, or taking it briefly).
WindowPtr Find(HWND hwnd);                 // null for an unknown or destroyed window
WindowPtr FindOrFail(HWND hwnd);           // also sets ERROR_INVALID_WINDOW_HANDLE
bool IsDesktop(HWND hwnd);
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance);
std::string ClassKey(LPCSTR name);         // "#<atom>" or the name as given

// Geometry helpers (lock held).
POINT ClientOriginOnScreen(const WindowPtr& w);
RECT WindowRectOnScreen(const WindowPtr& w);
// The client rectangle a style gives inside a window rectangle.
RECT ClientFromWindowRect(const RECT& rect, DWORD style, DWORD exStyle);
bool IsTopLevel(const WindowPtr& w);
HWND TopLevelOf(HWND hwnd);

// Copy of the current children (so messages can be sent while walking).
std::vector<HWND> ChildrenOf(HWND hwnd);

// Message helpers.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Class procedures of the built-in classes (controls.cpp, dialog.cpp).
struct WindowManager;
void RegisterBuiltInClasses(WindowManager& m);

// Painting (paint.cpp): marks an area of a window (client coordinates) invalid.
void InvalidateClient(HWND hwnd, const RECT* rect, bool erase, bool children);
// Invalidates a whole tree and paints it at once (snapshots).
void PaintNow(HWND top, bool evenHidden);

// Draws the frame, caption and scroll bar places of a window (ncpaint.cpp).
void PaintNonClient(HWND hwnd);

// Focus, activation (focus.cpp).
void ActivateWindow(HWND hwnd, int how);
void OnWindowHidden(HWND hwnd);
void OnWindowDestroyed(HWND hwnd);

inline bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

}  // namespace km::platform::ui
