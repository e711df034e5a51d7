// The window system's system menus, the rich-edit box of "riched32.dll" and the maker's plain
// child classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

namespace {

// Checks system menus, the rich-edit box and the maker's child classes by sending messages
// straight to windows and looking at what comes back. The tests share two global vectors:
// RecordingProc appends to them, and SetUp empties them and registers the window class before Top
// makes a window. Top keeps each handle, so TearDown can destroy the windows still alive before it
// unregisters their class.
std::vector<UINT> g_messages;  // WM_CLOSE and WM_COMMAND notices seen by the recording parent
std::vector<WORD> g_notices;

// Returning 0 for WM_CLOSE keeps it from DefWindowProc, which would destroy the window. One window
// can therefore be closed repeatedly, and the length of g_messages is the number of closes that
// got through.
LRESULT RecordingProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CLOSE) {
    g_messages.push_back(msg);
    return 0;  // the window stays
  }
  if (msg == WM_COMMAND) g_notices.push_back(HIWORD(w));
  return DefWindowProc(h, msg, w, l);
}

class WindowExtrasTest : public testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    g_notices.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "ExtrasRecorder";
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    // A test may have destroyed its window itself, hence the IsWindow check. Windows go before the
    // class, because a class with living windows cannot be unregistered.
    for (HWND w : m_windows)
      if (IsWindow(w)) DestroyWindow(w);
    UnregisterClass("ExtrasRecorder", nullptr);
  }
  HWND Top(DWORD style) {
    HWND w = CreateWindowEx(0, "ExtrasRecorder", "top", style | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                            nullptr);
    m_windows.push_back(w);
    return w;
  }
  std::vector<HWND> m_windows;
};

TEST_F(WindowExtrasTest, ASystemMenuWithoutCloseNoLongerClosesTheWindow) {
  HWND plain = Top(WS_CAPTION);
  // Without WS_SYSMENU there is no system menu to hand out.
  EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);

  HWND window = Top(WS_CAPTION | WS_SYSMENU);
  HMENU menu = GetSystemMenu(window, FALSE);
  ASSERT_NE(menu, nullptr);
  // The same handle comes back on a second call, so edits made through it stay with the window.
  EXPECT_EQ(GetSystemMenu(window, FALSE), menu);
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<UINT>(SC_CLOSE)), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0u), ids.end());  // the separator before Close

  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(g_messages, std::vector<UINT>{WM_CLOSE});

  // Greyed, and then deleted with its separator: the command is ignored.
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(g_messages.size(), 1u);
  // EnableMenuItem returns the previous state, so each call also confirms what the one before it
  // set.
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  // Taken before the deletions, as the reference for both the shortened menu and the reverted one.
  const int count = GetMenuItemCount(menu);
  EXPECT_TRUE(DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND));
  EXPECT_TRUE(DeleteMenu(menu, 0, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(menu), count - 2);
  // The item is already gone, so a second deletion finds nothing.
  EXPECT_FALSE(DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND));
  EXPECT_TRUE(DrawMenuBar(window));
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(g_messages.size(), 1u);

  // Reverting gives the system's own items back.
  EXPECT_EQ(GetSystemMenu(window, TRUE), nullptr);
  // The handle is fetched again, since the reverting call returns null and the earlier menu has
  // been replaced.
  menu = GetSystemMenu(window, FALSE);
  EXPECT_EQ(GetMenuItemCount(menu), count);
  SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(g_messages.size(), 2u);

  DestroyWindow(window);
  // The menu dies with its window; -1 is the answer for a handle that is no longer a menu.
  EXPECT_EQ(GetMenuItemCount(menu), -1);
}

TEST_F(WindowExtrasTest, TheRichEditBoxIsReadOnlyWithSeveralLinesWhateverItIsAsked) {
  HMODULE library = LoadLibrary("riched32.dll");
  EXPECT_NE(library, nullptr);
  HWND parent = Top(WS_CAPTION);
  // No ES_ style is passed here, so the multiline and read-only bits found below come from the
  // class itself.
  HWND box = CreateWindowEx(0, "RICHEDIT", "first line\r\nsecond line", WS_CHILD | WS_VISIBLE, 5, 5, 200, 80, parent,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  const auto style = static_cast<DWORD>(GetWindowLong(box, GWL_STYLE));
  EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY), static_cast<DWORD>(ES_MULTILINE | ES_READONLY));
  SendMessage(box, EM_SETREADONLY, FALSE, 0);
  // The second way to lift the protection, after EM_SETREADONLY: writing the style without the
  // bit. The bit must still be there when read back.
  SetWindowLong(box, GWL_STYLE, static_cast<LONG>(style & ~static_cast<DWORD>(ES_READONLY)));
  EXPECT_NE(GetWindowLong(box, GWL_STYLE) & ES_READONLY, 0);
  SetFocus(box);
  for (char ch : std::string("typed")) SendMessage(box, WM_CHAR, static_cast<WPARAM>(ch), 0);
  char text[64] = "";
  GetWindowText(box, text, sizeof text);
  EXPECT_STREQ(text, "first line\r\nsecond line");
  if (library) FreeLibrary(library);
}

TEST_F(WindowExtrasTest, ThePictureButtonReportsAClickAndTheOtherClassesExist) {
  HWND parent = Top(WS_CAPTION);
  for (const char* name : {"RuvImprinterSettingClass", "RuvImprinterStatusClass", "RuvProgressAnimationClass"}) {
    HWND child = CreateWindowEx(0, name, "", WS_CHILD | WS_VISIBLE, 5, 5, 100, 30, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(child, nullptr) << name;
  }
  HWND button = CreateWindowEx(0, "RuvBitmapButtonClass", "", WS_CHILD | WS_VISIBLE, 10, 60, 40, 30, parent,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(1265)), nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  // Coordinates are relative to the 40 x 30 button, so (5, 5) is inside and x = 200 further down
  // is outside.
  SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // Released outside the button: no click.
  SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  // Two presses but one notice: only the press released inside counts, and the three other
  // children have sent none.
  EXPECT_EQ(g_notices, std::vector<WORD>{BN_CLICKED});
}

}  // namespace
