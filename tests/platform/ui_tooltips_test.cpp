// The tooltip control (tools, their information, relayed mouse messages, a callback text, the
// tip's width and delay on the test clock) and the thread's "get message" hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/threads.h"
#include "platform/timeapi.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/hooks.h"
#include "platform/ui/input.h"
#include "platform/ui/window.h"

using namespace km::platform::ui;

namespace {

// Drives a tooltip control by hand: a test adds a tool, relays mouse messages to the control,
// moves the test clock and pumps messages so that the delay can run out. The tip's text is not
// stored with the tool but asked of the owner window, which logs the request and answers from a
// global. A separate test chains two message hooks on the thread and checks their order, a message
// changed on the way and their removal.
std::vector<UINT_PTR> g_asked;  // the tools whose text was asked for
std::string g_answer = "Tip text";

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(l)->code == TTN_GETDISPINFO) {
    auto* info = reinterpret_cast<NMTTDISPINFO*>(l);
    g_asked.push_back(info->hdr.idFrom);
    // Lends the control a pointer into the global string, which stays valid after this procedure
    // returns.
    info->lpszText = g_answer.data();
    return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

class ToolTipControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asked.clear();
    g_answer = "Tip text";
    km::platform::SetTestClock({0, 1000, 0});
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "TipOwner";
    RegisterClass(&wc);
    m_owner = CreateWindowEx(0, "TipOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    m_button = CreateWindowEx(0, "BUTTON", "Go", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, m_owner, nullptr, nullptr, nullptr);
    m_tip = CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, m_owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_tip);
  }
  void TearDown() override {
    // The windows go first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(m_tip);
    DestroyWindow(m_owner);
    UnregisterClass("TipOwner", nullptr);
    km::platform::ClearTestClock();
  }
  void AddTool(HWND tool) {
    TOOLINFO info{};
    info.cbSize = sizeof(info);
    // With this flag uId holds a window handle and the whole window is the tool; hwnd is the
    // window that receives the requests for text.
    info.uFlags = TTF_IDISHWND;
    info.hwnd = m_owner;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    // A marker value, not a string: it makes the control send TTN_GETDISPINFO when it needs the
    // text.
    info.lpszText = LPSTR_TEXTCALLBACK;
    info.lParam = 77;
    EXPECT_TRUE(SendMessage(m_tip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
  }
  void Relay(HWND hwnd, UINT msg) {
    MSG m{hwnd, msg, 0, MAKELPARAM(5, 5), 0, {}};
    SendMessage(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  }
  void AdvanceAndPump(uint64_t ms) {
    // Moving the clock shows nothing by itself; the control acts once the messages now due have
    // been fetched and dispatched.
    km::platform::AdvanceTestClock(ms);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  std::string TipText() {
    char text[128] = "";
    GetWindowText(m_tip, text, sizeof(text));
    return text;
  }

  HWND m_owner = nullptr;
  HWND m_button = nullptr;
  HWND m_tip = nullptr;
};

TEST_F(ToolTipControlTest, ToolsAreKeptAndDescribed) {
  AddTool(m_button);
  EXPECT_EQ(SendMessage(m_tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  TOOLINFO info{};
  info.cbSize = sizeof(info);
  info.hwnd = m_owner;
  // A tool is found by its owner window and id together, so the same owner with the id 999 fails
  // below.
  info.uId = reinterpret_cast<UINT_PTR>(m_button);
  ASSERT_TRUE(SendMessage(m_tip, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&info)));
  EXPECT_EQ(info.uFlags, static_cast<UINT>(TTF_IDISHWND));
  EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACK);
  EXPECT_EQ(info.lParam, 77);
  info.uId = 999;
  EXPECT_FALSE(SendMessage(m_tip, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&info)));
  // Setting the width returns the previous one, and -1 means that none was set.
  EXPECT_EQ(SendMessage(m_tip, TTM_SETMAXTIPWIDTH, 0, 120), -1);
  EXPECT_EQ(SendMessage(m_tip, TTM_GETMAXTIPWIDTH, 0, 0), 120);
}

TEST_F(ToolTipControlTest, ARestingMouseShowsTheTipAfterTheDelayAndAPressHidesIt) {
  AddTool(m_button);
  Relay(m_button, WM_MOUSEMOVE);
  // The delay is 500 milliseconds: still hidden at 499, shown with one more.
  AdvanceAndPump(499);
  EXPECT_FALSE(IsWindowVisible(m_tip));
  AdvanceAndPump(1);
  EXPECT_TRUE(IsWindowVisible(m_tip));
  // Exactly one entry, so the text was asked for once and for the right tool.
  EXPECT_EQ(g_asked, (std::vector<UINT_PTR>{reinterpret_cast<UINT_PTR>(m_button)}));
  EXPECT_EQ(TipText(), "Tip text");
  Relay(m_button, WM_LBUTTONDOWN);
  EXPECT_FALSE(IsWindowVisible(m_tip));
  // Over no tool, and with an empty text, nothing shows.
  Relay(m_owner, WM_MOUSEMOVE);
  // 600 is past the delay, so a hidden tip here is due to the missing tool and not to waiting too
  // little.
  AdvanceAndPump(600);
  EXPECT_FALSE(IsWindowVisible(m_tip));
  g_answer.clear();
  Relay(m_button, WM_MOUSEMOVE);
  AdvanceAndPump(600);
  EXPECT_FALSE(IsWindowVisible(m_tip));
}

std::vector<std::string> g_hooked;
// Kept as globals because each hook procedure has to pass its own handle to CallNextHookEx.
HHOOK g_first = nullptr, g_second = nullptr;
LRESULT FirstHook(int code, WPARAM w, LPARAM l) {
  g_hooked.push_back("first " + std::to_string(reinterpret_cast<const MSG*>(l)->message));
  return CallNextHookEx(g_first, code, w, l);
}
LRESULT SecondHook(int code, WPARAM w, LPARAM l) {
  auto* m = reinterpret_cast<MSG*>(l);
  g_hooked.push_back("second " + std::to_string(m->message));
  if (m->message == WM_USER + 1) m->message = WM_USER + 2;  // a hook may change the message
  // Without this call the older hook would not see the message.
  return CallNextHookEx(g_second, code, w, l);
}

TEST(GetMessageHooks, HooksSeeTheThreadsMessagesNewestFirstUntilUnhooked) {
  g_hooked.clear();
  // Later counts are compared with this one, so hooks set before the test do not matter.
  const size_t before = HookCount();
  g_first = SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId());
  // The thread id 0 is accepted as well as the calling thread's own id used above.
  g_second = SetWindowsHookEx(WH_GETMESSAGE, SecondHook, nullptr, 0);
  ASSERT_TRUE(g_first && g_second);
  EXPECT_EQ(HookCount(), before + 2);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0);
  MSG m;
  // Taking the message off the queue runs the hooks. The newer one sees WM_USER + 1, which is
  // 1025, and changes it to 1026; the older one logs 1026, and the caller receives 1026 too.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_EQ(g_hooked, (std::vector<std::string>{"second " + std::to_string(WM_USER + 1),
                                                "first " + std::to_string(WM_USER + 2)}));
  // Only the calling thread may be hooked, and only for "get message".
  EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, FirstHook, nullptr, GetCurrentThreadId() + 1), nullptr);
  EXPECT_EQ(SetWindowsHookEx(4, FirstHook, nullptr, 0), nullptr);
  EXPECT_TRUE(UnhookWindowsHookEx(g_second));
  EXPECT_TRUE(UnhookWindowsHookEx(g_first));
  // The handle is dead after its first removal, so a second one fails and leaves the count alone.
  EXPECT_FALSE(UnhookWindowsHookEx(g_first));
  EXPECT_EQ(HookCount(), before);
}

}  // namespace
