// The common-controls module (found by name, its exports and version record), mouse tracking,
// the class names GetClassName answers, the shield of a push button, and the parent's
// WM_CTLCOLOR colours on static and button captions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/timeapi.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/version.h"

namespace {

using km::platform::ui::BitmapPixel;
using km::platform::ui::InjectMouseMove;

TEST(CommonControlsModule, IsFoundByNameWithItsExportsAndVersion) {
  HMODULE module = LoadLibrary("comctl32.dll");
  ASSERT_NE(module, nullptr);
  using InitProc = BOOL (*)(const INITCOMMONCONTROLSEX*);
  // GetProcAddress knows nothing of the signature, so InitProc has to match the exported function
  // exactly.
  auto init = reinterpret_cast<InitProc>(GetProcAddress(module, "InitCommonControlsEx"));
  ASSERT_NE(init, nullptr);
  const INITCOMMONCONTROLSEX good{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  // A size of 4 is too small for the structure, and that alone makes the call fail, as the class
  // flag is the same in both.
  const INITCOMMONCONTROLSEX bad{4, ICC_LISTVIEW_CLASSES};
  EXPECT_TRUE(init(&good));
  EXPECT_FALSE(init(&bad));
  // The leading underscore belongs to the exported name.
  EXPECT_NE(GetProcAddress(module, "_TrackMouseEvent"), nullptr);
  EXPECT_NE(GetProcAddress(module, "ImageList_Create"), nullptr);

  // Reads the version again on each call, so a change by SetCommonControlsVersion shows up. The
  // assertions return from the lambda only; after a failure the caller's major and minor keep
  // their former values.
  auto version = [](WORD& major, WORD& minor) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSize("comctl32.dll", &handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfo("comctl32.dll", handle, size, block.data()));
    void* fixed = nullptr;
    UINT length = 0;
    // The path "\\" asks for the root record. The pointer returned leads into block, so it is good
    // only while block lives.
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &fixed, &length));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // The major number is in the high word and the minor in the low one: 6.10 is stored as
    // 0x0006000A.
    major = static_cast<WORD>(info->dwFileVersionMS >> 16);
    minor = static_cast<WORD>(info->dwFileVersionMS & 0xFFFF);
  };
  WORD major = 0, minor = 0;
  version(major, minor);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 10);
  km::platform::ui::SetCommonControlsVersion(4, 70);
  version(major, minor);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 70);
  // The version is shared state, so it goes back to the 6.10 found at the start, for the tests
  // that run later.
  km::platform::ui::SetCommonControlsVersion(6, 10);
  EXPECT_TRUE(FreeLibrary(module));
}

// ---- mouse tracking ----

std::vector<UINT> g_tracked;

// Only the leave and hover messages are recorded, in order of arrival; everything still goes on to
// DefWindowProc.
LRESULT TrackedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_MOUSELEAVE || m == WM_MOUSEHOVER || m == WM_NCMOUSELEAVE) g_tracked.push_back(m);
  return DefWindowProc(h, m, w, l);
}

// Leave and hover messages are posted, not sent, so g_tracked shows them only after the queue has
// been emptied here.
void PumpTracked() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

// The window covers x from 100 to 179 and y from 100 to 159. So (130, 130) and (140, 140) are
// inside, while (10, 10) and (300, 300) are outside.
class MouseTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record and the input state outlive a test, so both are reset before the new window
    // exists.
    g_tracked.clear();
    km::platform::ui::ResetInput();
    WNDCLASS wc{};
    wc.lpfnWndProc = TrackedProc;
    wc.lpszClassName = "TrackedWindow";
    RegisterClass(&wc);
    m_window = CreateWindowEx(0, "TrackedWindow", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 100, 100, 80, 60, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }
  void TearDown() override {
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(m_window);
    PumpTracked();
    UnregisterClass("TrackedWindow", nullptr);
  }
  TRACKMOUSEEVENT Event(DWORD flags, DWORD hoverMs = HOVER_DEFAULT) {
    return TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), flags, m_window, hoverMs};
  }
  HWND m_window = nullptr;
};

TEST_F(MouseTracking, LeavingTheWindowPostsOneLeaveAndEndsTheTracking) {
  InjectMouseMove(130, 130);
  PumpTracked();
  TRACKMOUSEEVENT e = Event(TME_LEAVE);
  ASSERT_TRUE(_TrackMouseEvent(&e));
  InjectMouseMove(140, 140);  // still inside
  PumpTracked();
  EXPECT_TRUE(g_tracked.empty());
  // With TME_QUERY the structure is an output: the flags and the null window are overwritten with
  // the current request.
  TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.dwFlags, static_cast<DWORD>(TME_LEAVE));
  EXPECT_EQ(query.hwndTrack, m_window);

  InjectMouseMove(300, 300);
  // The second move outside must add nothing, since the first leave has already ended the
  // tracking.
  InjectMouseMove(310, 300);
  PumpTracked();
  EXPECT_EQ(g_tracked, (std::vector<UINT>{WM_MOUSELEAVE}));
  // The earlier answer overwrote dwFlags, so TME_QUERY has to be set again. An answer of 0 means
  // nothing is tracked.
  query.dwFlags = TME_QUERY;
  TrackMouseEvent(&query);
  EXPECT_EQ(query.dwFlags, 0u);
}

TEST_F(MouseTracking, StartingOutsideLeavesAtOnceAndACancelStopsIt) {
  // The pointer is already outside when the request is made, so the leave comes without another
  // move.
  InjectMouseMove(10, 10);
  TRACKMOUSEEVENT e = Event(TME_LEAVE);
  ASSERT_TRUE(TrackMouseEvent(&e));
  PumpTracked();
  EXPECT_EQ(g_tracked, (std::vector<UINT>{WM_MOUSELEAVE}));

  g_tracked.clear();
  InjectMouseMove(130, 130);
  // The request has to be made anew, as the leave above used up the first one.
  ASSERT_TRUE(TrackMouseEvent(&e));
  // A cancel names what it stops: TME_CANCEL is combined with the flag of the request.
  TRACKMOUSEEVENT cancel = Event(TME_LEAVE | TME_CANCEL);
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  InjectMouseMove(10, 10);
  PumpTracked();
  EXPECT_TRUE(g_tracked.empty());

  TRACKMOUSEEVENT wrongSize{8, TME_LEAVE, m_window, 0};
  EXPECT_FALSE(TrackMouseEvent(&wrongSize));
  TRACKMOUSEEVENT noWindow{sizeof(TRACKMOUSEEVENT), TME_LEAVE, nullptr, 0};
  EXPECT_FALSE(TrackMouseEvent(&noWindow));
}

TEST_F(MouseTracking, RestingOverTheWindowPostsOneHover) {
  InjectMouseMove(130, 130);
  TRACKMOUSEEVENT e = Event(TME_HOVER, 20);
  ASSERT_TRUE(TrackMouseEvent(&e));
  // A hover needs real time to pass, so the loop pumps every 5 ms and stops at the first message.
  // The 400 ms limit leaves ample room over the 20 ms asked for and keeps a failing test from
  // hanging.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (g_tracked.empty() && std::chrono::steady_clock::now() < end) {
    PumpTracked();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(g_tracked, (std::vector<UINT>{WM_MOUSEHOVER}));
}

// ---- a child that refuses its window ----

LRESULT RefusingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // Answering -1 to WM_CREATE makes CreateWindowEx destroy the window and return null.
  if (m == WM_CREATE) return -1;
  return DefWindowProc(h, m, w, l);
}

// TRUE for WM_INITDIALOG accepts the default focus; FALSE for the rest leaves those messages to
// the dialog manager.
INT_PTR QuietDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(DialogChildren, ARefusedChildFailsTheDialogUnlessTheTemplateSaysOtherwise) {
  // An invented handle that serves as a key: the same value registers the templates, finds them
  // and unregisters them at the end.
  const HMODULE module = reinterpret_cast<HMODULE>(0x7740000);
  std::string error;
  ASSERT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(module, R"(
dialog STRICT 0 0 100 40
  control 10 RefusingClass "" 4 4 40 10
  control 11 STATIC "kept" 4 20 40 10
end
dialog LENIENT 0 0 100 40
  style 0x80c800d0
  control 10 RefusingClass "" 4 4 40 10
  control 11 STATIC "kept" 4 20 40 10
end
)",
                                                                &error))
      << error;
  // The class must exist before the dialogs are created. Otherwise control 10 would fail for want
  // of a class and RefusingProc would never be tried.
  WNDCLASS wc{};
  wc.lpfnWndProc = RefusingProc;
  wc.lpszClassName = "RefusingClass";
  RegisterClass(&wc);
  EXPECT_EQ(CreateDialogParam(module, "STRICT", nullptr, QuietDialogProc, 0), nullptr);
  // The template's style 0x80c800d0 contains the bit 0x10, which is DS_NOFAILCREATE. STRICT has no
  // style line and so fails as a whole.
  HWND lenient = CreateDialogParam(module, "LENIENT", nullptr, QuietDialogProc, 0);  // DS_NOFAILCREATE
  ASSERT_NE(lenient, nullptr);
  // Only the refused control is missing; the one after it in the template is still created.
  EXPECT_EQ(GetDlgItem(lenient, 10), nullptr);
  EXPECT_NE(GetDlgItem(lenient, 11), nullptr);
  DestroyWindow(lenient);
  UnregisterClass("RefusingClass", nullptr);
  km::platform::ui::UnregisterModuleResources(module);
}

// ---- class names ----

TEST(ClassNames, AnswerTheSystemsSpellingAndMatchInAnyCase) {
  struct Case {
    const char* asked;
    const char* answered;
  };
  for (const Case& c : {Case{"BUTTON", "Button"}, Case{"static", "Static"}, Case{"Edit", "Edit"}}) {
    SCOPED_TRACE(c.asked);
    HWND w = CreateWindowEx(0, c.asked, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    char name[32] = "";
    // The length returned leaves out the terminating zero, so "Button" gives 6.
    EXPECT_EQ(GetClassName(w, name, sizeof(name)), static_cast<int>(std::strlen(c.answered)));
    EXPECT_STREQ(name, c.answered);
    DestroyWindow(w);
  }
}

// ---- shield and colours ----

bool HasColour(HBITMAP shot, COLORREF colour) {
  // Looks for an exact match and stops at the first, so blended pixels at the edges of letters do
  // not count.
  BITMAP bm;
  GetObject(shot, sizeof(bm), &bm);
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x)
      if (BitmapPixel(shot, x, y) == colour) return true;
  return false;
}

// The window procedure sets these two colours and the test searches the picture for them, so both
// sides must use the same variables.
COLORREF g_text = RGB(200, 0, 0);
COLORREF g_back = RGB(255, 255, 0);

LRESULT ColouringParent(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CTLCOLORSTATIC || m == WM_CTLCOLORBTN) {
    // DefWindowProc supplies the brush and has to run first, so that any colours it sets in the DC
    // are replaced by the two below. The DC arrives in wParam.
    const LRESULT brush = DefWindowProc(h, m, w, l);
    SetTextColor(reinterpret_cast<HDC>(w), g_text);
    SetBkColor(reinterpret_cast<HDC>(w), g_back);
    return brush;
  }
  return DefWindowProc(h, m, w, l);
}

class ControlColours : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = ColouringParent;
    wc.lpszClassName = "ColouringParent";
    // A system colour used as a class brush is given as its index plus one, which keeps index 0
    // apart from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    RegisterClass(&wc);
    m_parent = CreateWindowEx(0, "ColouringParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 40, nullptr, nullptr,
                              nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(m_parent);
    UnregisterClass("ColouringParent", nullptr);
  }
  // The child lives only for the picture. The bitmap outlasts it and belongs to the caller, who
  // must delete it.
  HBITMAP Shot(const char* cls, DWORD style, const char* text) {
    HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 40, m_parent, nullptr, nullptr,
                            nullptr);
    HBITMAP shot = km::platform::ui::RenderWindow(c);
    DestroyWindow(c);
    return shot;
  }
  HWND m_parent = nullptr;
};

TEST_F(ControlColours, CaptionsTakeTheParentsColours) {
  for (auto [cls, style] : {std::pair{"STATIC", 0u}, std::pair{"BUTTON", static_cast<unsigned>(BS_AUTOCHECKBOX)},
                            std::pair{"BUTTON", static_cast<unsigned>(BS_RADIOBUTTON)}}) {
    SCOPED_TRACE(testing::Message() << cls << " " << style);
    HBITMAP shot = Shot(cls, style, "Caption");
    EXPECT_TRUE(HasColour(shot, g_text));
    EXPECT_TRUE(HasColour(shot, g_back));  // behind the caption, as the DC's mode is opaque
    DeleteObject(shot);
  }
}

TEST_F(ControlColours, APushButtonShowsItsShield) {
  HWND button = CreateWindowEx(0, "BUTTON", "Install", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 120, 30, m_parent,
                               nullptr, nullptr, nullptr);
  const COLORREF shieldBlue = RGB(0x20, 0x50, 0xC0);
  HBITMAP plain = km::platform::ui::RenderWindow(button);
  // The blue must be absent from the plain button, or finding it later would prove nothing about
  // the shield.
  EXPECT_FALSE(HasColour(plain, shieldBlue));
  EXPECT_EQ(SendMessage(button, BCM_SETSHIELD, 0, TRUE), 1);
  // The shield is no part of the button's state: it is neither pushed, checked nor focused.
  EXPECT_EQ(SendMessage(button, BM_GETSTATE, 0, 0), 0);
  HBITMAP shielded = km::platform::ui::RenderWindow(button);
  EXPECT_TRUE(HasColour(shielded, shieldBlue));
  EXPECT_TRUE(km::platform::ui::SaveBitmapPng(shielded, ::testing::TempDir() + "shield_button.png"));
  SendMessage(button, BCM_SETSHIELD, 0, FALSE);
  HBITMAP again = km::platform::ui::RenderWindow(button);
  EXPECT_FALSE(HasColour(again, shieldBlue));
  // All three bitmaps are kept until here and freed together.
  for (HBITMAP b : {plain, shielded, again}) DeleteObject(b);
  HWND box = CreateWindowEx(0, "BUTTON", "Box", WS_CHILD | BS_CHECKBOX, 0, 0, 60, 20, m_parent, nullptr, nullptr, nullptr);
  EXPECT_EQ(SendMessage(box, BCM_SETSHIELD, 0, TRUE), 0);  // only push buttons carry one
  DestroyWindow(box);
  DestroyWindow(button);
}

}  // namespace
