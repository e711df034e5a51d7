// Windows: message order on create, destroy and subclassing; window data; trees and Z order;
// coordinates; visibility, enabling and focus; painting; injected input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

using km::platform::ui::WindowCount;

namespace {

// Equality covers both the window and the message, so an expected list checks who received a
// message as well as the order. The parameters are not kept.
struct Seen {
  HWND hwnd;
  UINT msg;
  bool operator==(const Seen& o) const { return hwnd == o.hwnd && msg == o.msg; }
};

// GoogleTest finds this through the argument's namespace and uses it in failure text. The switch
// back to std::dec keeps later numbers on the same stream decimal.
void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.hwnd << ", 0x" << std::hex << s.msg << std::dec << "}"; }

// Global because a window procedure is a plain function and has no access to the fixture object.
// SetUp empties it, and Take() hands it over.
std::vector<Seen> g_log;
// Zero leaves WM_CREATE to DefWindowProc; any other value becomes the window's answer. With -1,
// creation fails.
LRESULT g_createAnswer = 0;
BOOL g_ncCreateAnswer = TRUE;

// Messages that the order tables list; others (cursor, hit tests...) are left out of the log.
bool Logged(UINT m) {
  // The tests compare whole message lists exactly, so adding or removing a case here changes what
  // many of them must expect.
  switch (m) {
    case WM_GETMINMAXINFO: case WM_NCCREATE: case WM_NCCALCSIZE: case WM_CREATE: case WM_SIZE: case WM_MOVE:
    case WM_SHOWWINDOW: case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_ACTIVATE:
    case WM_NCACTIVATE: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_DESTROY: case WM_NCDESTROY:
    case WM_PARENTNOTIFY: case WM_ENABLE: case WM_STYLECHANGING: case WM_STYLECHANGED: case WM_SETTEXT:
    case WM_PAINT: case WM_ERASEBKGND: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_MOUSEACTIVATE: case WM_CAPTURECHANGED: case WM_APP:
      return true;
  }
  return false;
}

LRESULT RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Logging comes before any answer, so a refused WM_CREATE still shows up. It also puts messages
  // that DefWindowProc sends from within its call after the one that caused them.
  if (Logged(m)) g_log.push_back({h, m});
  if (m == WM_CREATE && g_createAnswer) return g_createAnswer;
  if (m == WM_NCCREATE && !g_ncCreateAnswer) return FALSE;
  return DefWindowProc(h, m, w, l);
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlive a test, so a refusal set by an earlier one would otherwise make every
    // window creation here fail.
    g_log.clear();
    g_createAnswer = 0;
    g_ncCreateAnswer = TRUE;
    km::platform::ui::ResetInput();
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = "Recorder";
    // Room for one 8-byte value at offset 0 and a 4-byte one at offset 8, with 4 bytes to spare;
    // the test of extra bytes depends on exactly 16.
    wc.cbWndExtra = 16;
    // Win32 takes a system colour index plus one in place of a brush handle; the added one keeps
    // index 0 distinct from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    // Registered classes outlive the test that made them, so a later SetUp in the same process may
    // find the name taken, which is accepted.
    ASSERT_TRUE(RegisterClass(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    wc.lpszClassName = "RecorderDbl";
    // The structure is reused, so this class differs from "Recorder" only in its name and in
    // asking for double clicks.
    wc.style = CS_DBLCLKS;
    ASSERT_TRUE(RegisterClass(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    m_windowsBefore = WindowCount();
  }
  // Destroys what the test left behind, then checks that no window leaked. The IsWindow test skips
  // windows that the test destroyed itself or that went along with their owner.
  void TearDown() override {
    for (HWND h : m_owned)
      if (IsWindow(h)) DestroyWindow(h);
    EXPECT_EQ(WindowCount(), m_windowsBefore);
    MSG m;
    // Messages still queued are removed without being dispatched, so that they can't turn up in
    // the next test.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Creates a window and records it for TearDown only if it has no parent, as children are
  // destroyed with theirs. A failed creation returns null and is not recorded. For a child, Win32
  // reads the menu argument as the control id, which is why the id travels there.
  HWND Make(DWORD style, HWND parent = nullptr, int x = 10, int y = 20, int cx = 100, int cy = 50, int id = 0,
            DWORD ex = 0, const char* cls = "Recorder") {
    HWND h = CreateWindowEx(ex, cls, "w", style, x, y, cx, cy, parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                            nullptr, nullptr);
    if (h && !parent) m_owned.push_back(h);
    return h;
  }
  // Returns what was logged since the last call and empties the log. Tests also call it for the
  // emptying alone, to drop setup messages before the step they check.
  std::vector<Seen> Take() {
    auto v = g_log;
    g_log.clear();
    return v;
  }
  // Runs until the queue is empty, so messages posted by handlers during the loop are dispatched
  // too. PeekMessage returns at once when nothing is left, where GetMessage would wait.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // TearDown destroys in this order, so an owned window has to stand before its owner.
  std::vector<HWND> m_owned;
  size_t m_windowsBefore = 0;
};

}  // namespace

TEST_F(Windows, CreationMessagesFollowWin32Order) {
  struct Case {
    const char* what;
    DWORD style;
    bool child;
    std::vector<UINT> expected;
  };
  // Children get WM_SIZE and WM_MOVE during creation even when hidden. Top-level windows get them
  // only once shown, after WM_WINDOWPOSCHANGED. Only the overlapped row begins with
  // WM_GETMINMAXINFO.
  const std::vector<Case> cases = {
      {"hidden child", WS_CHILD, true,
       {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}},
      {"visible child", WS_CHILD | WS_VISIBLE, true,
       {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
        WM_WINDOWPOSCHANGED}},
      {"hidden popup", WS_POPUP | WS_CAPTION, false, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}},
      {"hidden overlapped", WS_OVERLAPPEDWINDOW, false,
       {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}},
      {"visible popup", WS_POPUP | WS_VISIBLE, false,
       {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE,
        WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}},
  };
  HWND parent = Make(WS_POPUP);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the parent's creation messages in the first round and the previous window's
    // destruction messages in later ones.
    Take();
    HWND h = Make(c.style, c.child ? parent : nullptr);
    ASSERT_TRUE(h);
    std::vector<UINT> mine;
    bool parentNotified = false;
    for (auto& e : Take()) {
      // Only the new window's own messages count for the order; the parent's are looked at just
      // for the notification.
      if (e.hwnd == h) mine.push_back(e.msg);
      if (e.hwnd == parent && e.msg == WM_PARENTNOTIFY) parentNotified = true;
    }
    EXPECT_EQ(mine, c.expected);
    // The windows are made without extended styles, so nothing suppresses WM_PARENTNOTIFY:
    // children cause it and top-level windows don't.
    EXPECT_EQ(parentNotified, c.child);
    DestroyWindow(h);
  }
}

TEST_F(Windows, ShowingATopLevelWindowLaterSendsSizeAndMoveOnce) {
  HWND h = Make(WS_POPUP);
  Take();
  ShowWindow(h, SW_SHOW);
  auto first = Take();
  // Stops the test on a short log; otherwise size() - 2 would wrap around and index far outside
  // the vector.
  ASSERT_GE(first.size(), 2u);
  EXPECT_EQ(first[first.size() - 2].msg, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(first.back().msg, static_cast<UINT>(WM_MOVE));
  ShowWindow(h, SW_HIDE);
  Take();
  ShowWindow(h, SW_SHOW);
  // The size and position were already reported at the first showing, so showing the window again
  // must not repeat them.
  for (auto& e : Take()) EXPECT_TRUE(e.msg != WM_SIZE && e.msg != WM_MOVE) << e.msg;
}

TEST_F(Windows, RefusedCreationsCleanUp) {
  // An answer of -1 to WM_CREATE comes after the window exists, so it is taken down with both
  // destruction messages. TearDown's window count confirms that nothing stays behind.
  g_createAnswer = -1;
  EXPECT_EQ(Make(WS_POPUP), nullptr);
  std::vector<UINT> got;
  for (auto& e : Take()) got.push_back(e.msg);
  EXPECT_EQ(got, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  g_createAnswer = 0;
  // A refusal at WM_NCCREATE comes earlier: WM_CREATE is never sent, and so neither is WM_DESTROY,
  // only WM_NCDESTROY.
  g_ncCreateAnswer = FALSE;
  EXPECT_EQ(Make(WS_POPUP), nullptr);
  got.clear();
  for (auto& e : Take()) got.push_back(e.msg);
  EXPECT_EQ(got, (std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}));
}

TEST_F(Windows, CreationErrors) {
  EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // WS_CHILD without a parent has its own error code, separate from the unknown class above.
  EXPECT_EQ(CreateWindowEx(0, "Recorder", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "recorder";  // the same name in another case
  EXPECT_FALSE(RegisterClass(&wc));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(Windows, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  // The tree is top with children a and b, and a1 inside a. WM_DESTROY visits a parent before its
  // children (top, a, a1, b); WM_NCDESTROY visits children before their parent (a1, a, b, top).
  HWND top = Make(WS_POPUP);
  HWND a = Make(WS_CHILD, top, 0, 0, 10, 10, 1);
  HWND a1 = Make(WS_CHILD, a, 0, 0, 5, 5, 2);
  HWND b = Make(WS_CHILD, top, 0, 0, 10, 10, 3);
  Take();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<Seen> expected = {{top, WM_DESTROY},    {a, WM_DESTROY},    {a1, WM_DESTROY}, {b, WM_DESTROY},
                                {a1, WM_NCDESTROY}, {a, WM_NCDESTROY}, {b, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(Take(), expected);
  for (HWND h : {top, a, a1, b}) EXPECT_FALSE(IsWindow(h));
  // A stale handle is refused with an error, not ignored.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Windows, DestroyingAChildNotifiesItsParentFirst) {
  HWND top = Make(WS_POPUP);
  // The child is visible, so destroying it first hides it, which gives the pair of position
  // messages. The hidden children in the test above got none, and dying with their parent they
  // caused no WM_PARENTNOTIFY either.
  HWND c = Make(WS_CHILD | WS_VISIBLE, top, 0, 0, 10, 10, 7);
  Take();
  DestroyWindow(c);
  std::vector<Seen> expected = {{top, WM_PARENTNOTIFY}, {c, WM_WINDOWPOSCHANGING}, {c, WM_WINDOWPOSCHANGED},
                                {c, WM_DESTROY},        {c, WM_NCDESTROY}};
  EXPECT_EQ(Take(), expected);
}

namespace subclass {
// Sub forwards every message through this pointer, so it has to be set before the next message
// reaches the subclassed window.
WNDPROC g_prev = nullptr;
std::vector<std::string> g_trail;
// Notes the text it was given, then passes on a different one. The stored title therefore shows
// whether the old procedure received the subclass's version or the caller's.
LRESULT Sub(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SETTEXT) {
    g_trail.push_back(std::string("sub:") + reinterpret_cast<const char*>(l));
    return CallWindowProc(g_prev, h, m, w, reinterpret_cast<LPARAM>("changed"));
  }
  return CallWindowProc(g_prev, h, m, w, l);
}
}  // namespace subclass

TEST_F(Windows, SubclassingSeesMessagesFirstAndPassesThemOn) {
  HWND h = Make(WS_POPUP);
  subclass::g_trail.clear();
  // SetWindowLongPtr returns the value it replaces, here the old procedure, which Sub needs for
  // forwarding.
  subclass::g_prev = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass::Sub)));
  EXPECT_EQ(subclass::g_prev, &RecordProc);
  Take();
  SetWindowText(h, "typed");
  EXPECT_EQ(subclass::g_trail, (std::vector<std::string>{"sub:typed"}));
  // RecordProc logs the message once, which proves that Sub passed it on.
  EXPECT_EQ(Take(), (std::vector<Seen>{{h, WM_SETTEXT}}));
  char buf[32];
  // The count leaves out the terminator: "changed" has 7 characters.
  EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "changed");
  EXPECT_EQ(GetWindowTextLength(h), 7);
  // Putting the old procedure back ends the subclass.
  SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass::g_prev));
  SetWindowText(h, "plain");
  EXPECT_EQ(subclass::g_trail.size(), 1u);
  // A buffer of 4 holds 3 characters and the terminator, so "plain" is cut to "pla" and the
  // returned length is 3.
  EXPECT_EQ(GetWindowText(h, buf, 4), 3);
  EXPECT_STREQ(buf, "pla");
}

TEST_F(Windows, WindowDataExtraBytesAndProperties) {
  HWND h = Make(WS_POPUP, nullptr, 0, 0, 10, 10);
  // The setter returns the previous value, and extra bytes start as zero. The number needs more
  // than 32 bits, so a store that cut it to a LONG would fail the next check.
  EXPECT_EQ(SetWindowLongPtr(h, 0, 0x1234567890LL), 0);
  EXPECT_EQ(GetWindowLongPtr(h, 0), 0x1234567890LL);
  EXPECT_EQ(SetWindowLong(h, 8, 77), 0);
  EXPECT_EQ(GetWindowLong(h, 8), 77);
  // Zero is also a valid stored value, so only the last error tells a failure apart; it is cleared
  // first for that reason.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtr(h, 12), 0);  // 12 + 8 bytes passes the 16 extra bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // The same offset works for 4 bytes, since 12 + 4 = 16 just fits; nothing was written there, so
  // it reads zero.
  EXPECT_EQ(GetWindowLong(h, 12), 0);
  EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 99), 0);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 99);
  Take();
  SetWindowLong(h, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  EXPECT_EQ(Take(), (std::vector<Seen>{{h, WM_STYLECHANGING}, {h, WM_STYLECHANGED}}));
  EXPECT_EQ(GetWindowLong(h, GWL_EXSTYLE), WS_EX_TOOLWINDOW);

  int a = 1, b = 2;
  EXPECT_TRUE(SetProp(h, "RuvPrevWndProc", &a));
  EXPECT_TRUE(SetProp(h, "Other", &b));
  // Property names ignore case, as the lookup in lower case finds the entry.
  EXPECT_EQ(GetProp(h, "ruvprevwndproc"), &a);
  EXPECT_TRUE(SetProp(h, "RUVPREVWNDPROC", &b));  // same name: replaced
  EXPECT_EQ(GetProp(h, "RuvPrevWndProc"), &b);
  EXPECT_EQ(RemoveProp(h, "RuvPrevWndProc"), &b);
  EXPECT_EQ(GetProp(h, "RuvPrevWndProc"), nullptr);
  // Integer atoms are keys of their own and don't match any of the string names used above.
  EXPECT_EQ(GetProp(h, MAKEINTATOM(5)), nullptr);
  EXPECT_TRUE(SetProp(h, MAKEINTATOM(5), &a));
  EXPECT_EQ(GetProp(h, MAKEINTATOM(5)), &a);
}

TEST_F(Windows, TreesZOrderAndLookups) {
  HWND owner = Make(WS_POPUP);
  HWND top = CreateWindowEx(0, "Recorder", "top", WS_POPUP, 0, 0, 200, 200, owner, nullptr, nullptr, nullptr);
  // Goes to the front so that, if the test stops early, TearDown destroys the owned window before
  // its owner.
  m_owned.insert(m_owned.begin(), top);
  HWND c1 = Make(WS_CHILD, top, 0, 0, 10, 10, 101);
  HWND c2 = Make(WS_CHILD, top, 0, 0, 10, 10, 102);
  HWND c3 = Make(WS_CHILD, top, 0, 0, 10, 10, 103);
  HWND g1 = Make(WS_CHILD, c2, 0, 0, 5, 5, 201);
  EXPECT_EQ(GetParent(top), owner);  // a popup's parent is its owner
  EXPECT_EQ(GetWindow(top, GW_OWNER), owner);
  EXPECT_EQ(GetParent(c1), top);
  EXPECT_EQ(GetAncestor(g1, GA_ROOT), top);
  // GA_ROOTOWNER follows owner links as well as parents, while GA_PARENT ignores owners and gives
  // the desktop for a top-level window.
  EXPECT_EQ(GetAncestor(top, GA_ROOTOWNER), owner);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  // Children keep creation order: the first created comes first.
  EXPECT_EQ(GetWindow(top, GW_CHILD), c1);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
  EXPECT_EQ(GetWindow(c3, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetWindow(c3, GW_HWNDPREV), c2);
  EXPECT_EQ(GetWindow(c2, GW_HWNDLAST), c3);
  // The flags make the zero position and size ignored, so only the Z order changes: c1, c2, c3
  // becomes c3, c1, c2.
  SetWindowPos(c3, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(top, GW_CHILD), c3);
  // The second argument names the window to be placed behind: c3 goes after c1, giving c1, c3, c2.
  SetWindowPos(c3, c1, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c3);
  // Moving c1 to the bottom leaves c3, c2, c1, the order that the enumeration below relies on.
  SetWindowPos(c1, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(GetWindow(c2, GW_HWNDLAST), c1);

  std::vector<HWND> seen;
  // The lambda captures nothing, so it converts to a plain callback; the vector reaches it through
  // the LPARAM. Returning TRUE keeps the enumeration going.
  EnumChildWindows(top, [](HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{c3, c2, g1, c1}));  // Z order, depth first
  EXPECT_EQ(GetDlgItem(top, 102), c2);
  EXPECT_EQ(GetDlgItem(top, 201), nullptr);  // only direct children
  EXPECT_EQ(GetDlgCtrlID(g1), 201);
  EXPECT_TRUE(IsChild(top, g1));
  EXPECT_FALSE(IsChild(c1, g1));
  // With no window to start after, the search begins at the first child in Z order, and the class
  // name matches in any case.
  EXPECT_EQ(FindWindowEx(top, nullptr, "recorder", nullptr), c3);
  // Destroying the owner takes its owned window along.
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(top));
}

TEST_F(Windows, RectanglesAndCoordinateMapping) {
  HWND top = Make(WS_POPUP | WS_CAPTION, nullptr, 100, 50, 200, 150);
  RECT wr, cr;
  GetWindowRect(top, &wr);
  EXPECT_EQ(wr.left, 100);
  EXPECT_EQ(wr.bottom, 200);
  GetClientRect(top, &cr);
  // A caption bar of 19 pixels and a fixed frame of 3.
  EXPECT_EQ(cr.right, 200 - 6);
  EXPECT_EQ(cr.bottom, 150 - 6 - 19);
  // The reverse way: growing the 194 by 125 client area by frame and caption must give the 200 by
  // 150 window again.
  RECT adj = cr;
  AdjustWindowRectEx(&adj, WS_POPUP | WS_CAPTION, FALSE, 0);
  EXPECT_EQ(adj.right - adj.left, 200);
  EXPECT_EQ(adj.bottom - adj.top, 150);

  HWND child = Make(WS_CHILD | WS_BORDER, top, 10, 20, 50, 40);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // Window left 100, frame 3, child offset 10 and child border 1 make 114. Downwards the caption's
  // 19 is added, giving 93.
  EXPECT_EQ(p.x, 100 + 3 + 10 + 1);
  EXPECT_EQ(p.y, 50 + 3 + 19 + 20 + 1);
  // The client area of top starts at (103, 72) on the screen, so (114, 93) becomes (11, 21).
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 21);
  POINT q{5, 5};
  // Child offset and border are added to the point: 5 + 10 + 1 and 5 + 20 + 1.
  MapWindowPoints(child, top, &q, 1);
  EXPECT_EQ(q.x, 16);
  EXPECT_EQ(q.y, 26);
  GetWindowRect(child, &wr);
  // The window rectangle includes the border, so it starts one pixel before the client origin of
  // 114.
  EXPECT_EQ(wr.left, 113);
  EXPECT_EQ(wr.right - wr.left, 50);
  MoveWindow(child, 0, 0, 30, 30, TRUE);
  GetClientRect(child, &cr);
  // 30 pixels less one of border on each side.
  EXPECT_EQ(cr.right, 28);

  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LT(work.bottom, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(Windows, MovingSendsPositionMessagesThroughTheDefaultProcedure) {
  HWND top = Make(WS_POPUP);
  HWND c = Make(WS_CHILD, top, 0, 0, 10, 10);
  Take();
  // Position and size both change, so both messages follow. Here WM_MOVE comes before WM_SIZE, the
  // reverse of the order at creation.
  SetWindowPos(c, nullptr, 5, 5, 20, 20, SWP_NOZORDER);
  std::vector<UINT> got;
  for (auto& e : Take()) got.push_back(e.msg);
  EXPECT_EQ(got, (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  SetWindowPos(c, nullptr, 5, 5, 20, 20, SWP_NOZORDER);  // no change: only the asking message
  got.clear();
  for (auto& e : Take()) got.push_back(e.msg);
  EXPECT_EQ(got, (std::vector<UINT>{WM_WINDOWPOSCHANGING}));
}

TEST_F(Windows, VisibilityEnablingAndFocus) {
  HWND top = Make(WS_POPUP);
  HWND a = Make(WS_CHILD | WS_VISIBLE, top, 0, 0, 10, 10, 1);
  HWND b = Make(WS_CHILD | WS_VISIBLE, top, 20, 0, 10, 10, 2);
  EXPECT_FALSE(IsWindowVisible(a));  // the parent is hidden
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(a));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  Take();
  // SetFocus returns the window that had the focus before, and the loser hears of it before the
  // winner does.
  EXPECT_EQ(SetFocus(a), top);
  EXPECT_EQ(Take(), (std::vector<Seen>{{top, WM_KILLFOCUS}, {a, WM_SETFOCUS}}));
  SetFocus(b);
  EXPECT_EQ(Take(), (std::vector<Seen>{{a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
  // The result tells whether the window was disabled before the call, not whether the call
  // succeeded, hence FALSE here and TRUE on the repeat.
  EXPECT_FALSE(EnableWindow(b, FALSE));  // was enabled
  EXPECT_EQ(GetFocus(), nullptr);        // a disabled window loses the focus
  EXPECT_EQ(Take(), (std::vector<Seen>{{b, WM_KILLFOCUS}, {b, WM_ENABLE}}));
  EXPECT_TRUE(EnableWindow(b, FALSE));  // already disabled: no message
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(IsWindowEnabled(b));
  // The focus has to be on a again, or hiding it would move nothing.
  SetFocus(a);
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(GetFocus(), top);  // hiding the focus moves it to the parent
  DestroyWindow(top);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Windows, InvalidAreasArriveAsPaintWithEraseFirst) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 50, 50);
  // Showing the window may queue painting of its own; it is dealt with first so that the checks
  // start with nothing invalid.
  Pump();
  Take();
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  RECT r{5, 5, 10, 10};
  InvalidateRect(top, &r, TRUE);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(m.hwnd, top);
  RECT u;
  // Taking WM_PAINT off the queue doesn't clear the invalid area; only painting or validating
  // does. The rectangle is therefore still there to read.
  EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
  EXPECT_TRUE(EqualRect(&u, &r));
  DispatchMessage(&m);  // the default procedure paints: erase, then validate
  EXPECT_EQ(Take(), (std::vector<Seen>{{top, WM_PAINT}, {top, WM_ERASEBKGND}}));
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // A null rectangle means the whole client area; validating it again withdraws the paint message
  // before it is ever fetched.
  InvalidateRect(top, nullptr, FALSE);
  ValidateRect(top, nullptr);
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  // The background brush of the class filled the erased part.
  HDC dc = GetDC(top);
  // The point (6, 6) lies inside the erased rectangle from 5 to 10.
  EXPECT_EQ(GetPixel(dc, 6, 6), GetSysColor(COLOR_WINDOW));
  ReleaseDC(top, dc);
}

namespace input {
int g_hit = HTCLIENT;
// Only the hit test is answered here; everything else goes through RecordProc, so this window is
// logged like the others.
LRESULT TransparentProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCHITTEST) return g_hit;
  return RecordProc(h, m, w, l);
}
}  // namespace input

TEST_F(Windows, MouseInputIsRoutedByHitTestingAndCapture) {
  WNDCLASS wc{};
  wc.lpfnWndProc = input::TransparentProc;
  wc.lpszClassName = "Glass";
  ASSERT_TRUE(RegisterClass(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, 100, 100, 200, 200);
  HWND under = Make(WS_CHILD | WS_VISIBLE, top, 10, 10, 50, 50, 1);
  HWND glass = CreateWindowEx(0, "Glass", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, nullptr, nullptr, nullptr);
  // Children keep creation order, so glass starts below under and has to be raised to cover it.
  SetWindowPos(glass, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Pump();
  Take();
  input::g_hit = HTTRANSPARENT;  // the glass above lets the click through
  // The point (120, 125) is (20, 25) inside top, covered by both children. Less the offset of
  // under, 10 each way, it arrives there as (10, 15).
  km::platform::ui::InjectClick(120, 125);
  MSG m;
  // The filter takes just the button press; the rest of the click stays queued until Pump().
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(m.hwnd, under);
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), 15);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>(MK_LBUTTON));
  Pump();
  input::g_hit = HTCLIENT;
  km::platform::ui::InjectClick(120, 125);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(m.hwnd, glass);
  Pump();
  // With the capture, input goes to the capturing window wherever the point is.
  SetCapture(under);
  // The point lies outside under, which spans 110 to 160 on the screen. Client coordinates still
  // count from its own origin, so x is 140.
  km::platform::ui::InjectMouseButton(km::platform::ui::MouseButton::Left, true, 250, 250);
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(m.hwnd, under);
  EXPECT_EQ(GET_X_LPARAM(m.lParam), 250 - 110);
  km::platform::ui::InjectMouseButton(km::platform::ui::MouseButton::Left, false, 250, 250);
  // Empties the log so that the message caused by ReleaseCapture stands alone.
  Take();
  ReleaseCapture();
  EXPECT_EQ(Take(), (std::vector<Seen>{{under, WM_CAPTURECHANGED}}));
  Pump();
  DestroyWindow(glass);
}

TEST_F(Windows, DoubleClicksNeedTheClassStyleTimeAndPlace) {
  HWND plain = Make(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 50, 50);
  HWND dbl = Make(WS_POPUP | WS_VISIBLE, nullptr, 100, 0, 50, 50, 0, 0, "RecorderDbl");
  // Clicks twice at one place with the given gap on the input clock and returns only the press
  // messages. Moving the clock on by 1000 at the end keeps the next run's first click from pairing
  // with this run's last.
  auto clicks = [&](int x, DWORD gap) {
    Pump();
    Take();
    km::platform::ui::InjectClick(x, 10);
    km::platform::ui::AdvanceInputTime(gap);
    km::platform::ui::InjectClick(x, 10);
    Pump();
    std::vector<UINT> downs;
    for (auto& e : Take())
      if (e.msg == WM_LBUTTONDOWN || e.msg == WM_LBUTTONDBLCLK) downs.push_back(e.msg);
    km::platform::ui::AdvanceInputTime(1000);
    return downs;
  };
  // An x of 110 falls in the window whose class asks for double clicks, an x of 10 in the plain
  // one.
  EXPECT_EQ(clicks(110, 100), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
  EXPECT_EQ(clicks(110, 600), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));  // too slow
  EXPECT_EQ(clicks(10, 100), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN}));   // no CS_DBLCLKS
  (void)plain;
  (void)dbl;
}

TEST_F(Windows, KeysGoToTheFocusAndTranslateIntoCharacters) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, 0, 0, 50, 50);
  Pump();
  km::platform::ui::InjectText("aB");
  std::string typed;
  MSG m;
  // Nothing is dispatched here. TranslateMessage posts WM_CHAR to the same queue, so each
  // character comes out in a later round of the loop.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(m.hwnd, top);
    TranslateMessage(&m);
    if (m.message == WM_CHAR) typed += static_cast<char>(m.wParam);
  }
  EXPECT_EQ(typed, "aB");
  // Typing the capital B must not leave Shift held down.
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  km::platform::ui::SetKeyDown(VK_SHIFT, true);
  km::platform::ui::SetKeyDown(VK_CONTROL, true);
  // The result is a signed 16-bit value, and the cast keeps the high bit from being sign-extended
  // in the comparison. 0x8000 means held down, 1 means pressed since the last call.
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_SHIFT)), 0x8001u);
  EXPECT_EQ(static_cast<uint16_t>(GetAsyncKeyState(VK_SHIFT)), 0x8000u);  // pressed bit read once
  // Key state is shared between tests, so both keys are let go again.
  km::platform::ui::SetKeyDown(VK_SHIFT, false);
  km::platform::ui::SetKeyDown(VK_CONTROL, false);
}

TEST_F(Windows, TheVirtualScreenAndWorkAreaAreSettable) {
  km::platform::ui::SetScreenSize(800, 600);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  RECT work;
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  // The work area follows the new screen size, ending 40 pixels above its bottom edge.
  EXPECT_EQ(work.bottom, 560);
  km::platform::ui::SetWorkArea(RECT{0, 30, 800, 600});
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.top, 30);
  // WindowFromPoint finds the top-level window at a point, and its child under it.
  HWND top = Make(WS_POPUP | WS_VISIBLE, nullptr, 700, 500, 100, 100);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 10, 10, 20, 20);
  // The child covers 710 to 730 both ways on the screen, so (715, 515) hits it while (750, 550)
  // hits only its parent.
  EXPECT_EQ(WindowFromPoint(POINT{715, 515}), child);
  EXPECT_EQ(WindowFromPoint(POINT{750, 550}), top);
  // This call takes client coordinates of the given parent, unlike WindowFromPoint.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{15, 15}), child);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);
  // The screen size outlives the test, so it is set again for the tests that follow.
  km::platform::ui::SetScreenSize(1024, 768);
}
