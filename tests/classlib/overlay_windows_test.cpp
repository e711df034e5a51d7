// Overlay windows: creation over a dialog item, the subclassed procedure, the registry, the
// end of an overlay with its window, and the icon overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classlib/OverlayWindow.h"
#include "platform/errors.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"

using namespace km::platform::ui;

namespace {

// A made-up module handle under which the test resources are registered and later looked up; no
// module is loaded for it.
const HMODULE kWindowsModule = reinterpret_cast<HMODULE>(0x7731000);

// The tests use item 205 for text, geometry and clicks, 206 for icons, and 207 as a second,
// independent item. Adding an item here changes the window count that the missing-item test
// expects.
const char* const kResources = R"(
dialog OVERLAYS 0 0 120 60
  style 0x90c800c0
  caption "Overlays"
  font 8 "MS Sans Serif"
  ctext "Label" 205 10 10 40 10 style 0x50000101
  control 206 STATIC "" 60 10 10 10 style 0x50000003
  control 207 STATIC "Second" 80 10 10 10
end

icon MAINICON 8 8
  palette "." none
  palette "b" 0000ff
  row "..bbbb.."
  row ".bbbbbb."
  row "bbbbbbbb"
  row "bbbbbbbb"
  row "bbbbbbbb"
  row "bbbbbbbb"
  row ".bbbbbb."
  row "..bbbb.."
end
)";

// What happened to the probe overlays of a test.
struct Trail {
  int alive = 0;
  int deleted = 0;
  int paints = 0;
};

// Records its life in a Trail owned by the test, because the object itself is deleted by the code
// under test and can't be asked afterwards. The Trail must therefore outlive the overlay.
class ProbeOverlay : public CSubclassWnd {
 public:
  explicit ProbeOverlay(Trail* trail) : m_trail(trail) { ++m_trail->alive; }
  ~ProbeOverlay() override {
    --m_trail->alive;
    ++m_trail->deleted;
  }
  void OnPaint(HWND window, WPARAM, LPARAM) override {
    ++m_trail->paints;
    // A window keeps receiving WM_PAINT until its update region is validated, so without this call
    // Pump would not run out of messages.
    ValidateRect(window, nullptr);
  }
  // Gives the object a handle without Create, so the registry can be tested with no window behind
  // it.
  void SetWindowForTest(HWND window) { m_hWnd = window; }

 private:
  Trail* m_trail;
};

// A global, since the dialog procedure is a plain function with no way to reach the fixture. SetUp
// empties it for each test.
std::vector<std::pair<int, int>> g_commands;  // (id, code) of WM_COMMAND at the dialog

INT_PTR OverlayDialogProc(HWND, UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_COMMAND) {
    g_commands.emplace_back(LOWORD(w), HIWORD(w));
    return TRUE;
  }
  // TRUE for WM_INITDIALOG lets the system set the default focus; FALSE for the rest leaves them
  // to default dialog handling.
  return msg == WM_INITDIALOG;
}

// Dispatches what is queued and returns without waiting once the queue is empty.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

class Overlays : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kWindowsModule, kResources, &error)) << error;
    ResetInput();
    g_commands.clear();
    // Counted before the dialog exists, so TearDown can demand the same number and catch a window
    // left behind by a test.
    m_windows = WindowCount();
    m_dlg = CreateDialogParam(kWindowsModule, "OVERLAYS", nullptr, OverlayDialogProc, 0);
    ASSERT_TRUE(m_dlg);
    Pump();
  }
  void TearDown() override {
    // Some tests destroy the dialog themselves to watch the overlays end with it.
    if (IsWindow(m_dlg)) DestroyWindow(m_dlg);
    Pump();
    EXPECT_EQ(WindowCount(), m_windows);
    UnregisterModuleResources(kWindowsModule);
  }

  HWND Item(int id) const { return GetDlgItem(m_dlg, id); }

  HWND m_dlg = nullptr;
  size_t m_windows = 0;
  Trail m_trail;
};

}  // namespace

TEST_F(Overlays, CreateWithAMissingItemDeletesTheObject) {
  // Create takes over the object even when it fails: it is deleted before Create returns, so the
  // pointer must not be used after the check below.
  auto* overlay = new ProbeOverlay(&m_trail);
  EXPECT_FALSE(overlay->Create(m_dlg, 999, 0));
  EXPECT_EQ(m_trail.deleted, 1);
  EXPECT_EQ(m_trail.alive, 0);
  EXPECT_EQ(WindowCount(), m_windows + 4);  // the dialog and its three items, nothing more
}

TEST_F(Overlays, CreateLaysAChildStaticOverTheItem) {
  auto* overlay = new ProbeOverlay(&m_trail);
  ASSERT_TRUE(overlay->Create(m_dlg, 205, 0));
  HWND wnd = overlay->GetOverlayWindow();
  HWND item = Item(205);
  ASSERT_TRUE(wnd);
  EXPECT_EQ(overlay->GetItemWindow(), item);
  EXPECT_EQ(overlay->GetDialogWindow(), m_dlg);
  EXPECT_EQ(overlay->GetItemId(), 205);
  // The overlay is a child of the item and not of the dialog, which is why it also goes away when
  // the item is destroyed.
  EXPECT_EQ(GetParent(wnd), item);

  char name[32] = {};
  GetClassName(wnd, name, sizeof name);
  EXPECT_EQ(strcasecmp(name, "STATIC"), 0) << name;
  char text[32] = {};
  GetWindowText(wnd, text, sizeof text);
  EXPECT_STREQ(text, "Label");
  // The comparison is exact: the item's further style bits (0x101 for item 205) are not carried
  // over to the overlay.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(wnd, GWL_STYLE)), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
  EXPECT_EQ(GetWindowLong(wnd, GWL_EXSTYLE), 0);
  EXPECT_EQ(GetWindowLongPtr(wnd, GWLP_HINSTANCE), GetWindowLongPtr(m_dlg, GWLP_HINSTANCE));

  // It covers the item's client area exactly.
  RECT itemClient, overlayRect, itemRect;
  GetClientRect(item, &itemClient);
  GetWindowRect(wnd, &overlayRect);
  GetWindowRect(item, &itemRect);
  EXPECT_EQ(overlayRect.left, itemRect.left);
  EXPECT_EQ(overlayRect.top, itemRect.top);
  // A client rectangle starts at 0,0, so its right and bottom are the width and height to compare
  // with.
  EXPECT_EQ(overlayRect.right - overlayRect.left, itemClient.right);
  EXPECT_EQ(overlayRect.bottom - overlayRect.top, itemClient.bottom);

  // Subclassed and registered.
  EXPECT_EQ(GetWindowLongPtr(wnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OverlayWindowProc));
  EXPECT_TRUE(overlay->GetPreviousProc());
  EXPECT_EQ(FindOverlay(wnd, 0), overlay);
  // The second argument is the number of registry nodes to skip; past the single entry nothing is
  // left to find.
  EXPECT_EQ(FindOverlay(wnd, 1), nullptr);
}

TEST_F(Overlays, MessagesGoToTheOverlayOrTheStaticProcedure) {
  auto* overlay = new ProbeOverlay(&m_trail);
  ASSERT_TRUE(overlay->Create(m_dlg, 205, 0));
  HWND wnd = overlay->GetOverlayWindow();

  // Sent directly, without an update region: the subclassed procedure still hands it to OnPaint
  // and returns 0.
  EXPECT_EQ(SendMessage(wnd, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(m_trail.paints, 1);
  // Painting the dialog paints the overlay through the window system's own WM_PAINT.
  InvalidateRect(wnd, nullptr, TRUE);
  UpdateWindow(m_dlg);
  EXPECT_EQ(m_trail.paints, 2);

  // Everything else is the "STATIC" procedure's: text, hit testing, dialog codes.
  EXPECT_TRUE(SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Changed")));
  char text[32] = {};
  SendMessage(wnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Changed");
  // HTTRANSPARENT makes the system pass mouse input to the window underneath, which the click test
  // below depends on.
  EXPECT_EQ(SendMessage(wnd, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessage(wnd, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

TEST_F(Overlays, AClickOnTheOverlayReachesTheItemBelow) {
  ShowWindow(m_dlg, SW_SHOW);
  auto* overlay = new ProbeOverlay(&m_trail);
  ASSERT_TRUE(overlay->Create(m_dlg, 205, 0));
  RECT r;
  GetWindowRect(overlay->GetOverlayWindow(), &r);
  Pump();
  // Emptied after pumping, so commands caused by showing the dialog can't be mistaken for the
  // click.
  g_commands.clear();
  // Two pixels inside the corner, a point that both the overlay and the label cover.
  InjectClick(r.left + 2, r.top + 2);
  Pump();
  // The label has SS_NOTIFY: the click passes the overlay and the label tells the dialog.
  EXPECT_EQ(g_commands, (std::vector<std::pair<int, int>>{{205, STN_CLICKED}}));
}

TEST_F(Overlays, TheOverlayEndsWithItsWindow) {
  auto* overlay = new ProbeOverlay(&m_trail);
  ASSERT_TRUE(overlay->Create(m_dlg, 205, 0));
  HWND wnd = overlay->GetOverlayWindow();
  HWND item = Item(205);
  // Taken while the overlay exists and compared after its end, to show that destroying the overlay
  // leaves the item's procedure alone.
  LONG_PTR itemProc = GetWindowLongPtr(item, GWLP_WNDPROC);

  EXPECT_TRUE(DestroyWindow(wnd));
  // The object is deleted along with its window, so overlay is dangling from here on; wnd was
  // saved beforehand for the remaining checks.
  EXPECT_EQ(m_trail.deleted, 1);
  EXPECT_EQ(FindOverlay(wnd, 0), nullptr);
  EXPECT_FALSE(IsWindow(wnd));
  // The item keeps working with its own procedure.
  EXPECT_EQ(GetWindowLongPtr(item, GWLP_WNDPROC), itemProc);
  EXPECT_TRUE(SetWindowText(item, "Still here"));
  char text[32] = {};
  GetWindowText(item, text, sizeof text);
  EXPECT_STREQ(text, "Still here");
  // With no overlay registered for the handle, the procedure returns 0 and has no previous
  // procedure to forward to.
  EXPECT_EQ(OverlayWindowProc(wnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 0);
}

TEST_F(Overlays, ClosingTheDialogEndsEveryOverlay) {
  HWND windows[2];
  int ids[2] = {205, 207};
  for (int i = 0; i < 2; ++i) {
    auto* overlay = new ProbeOverlay(&m_trail);
    ASSERT_TRUE(overlay->Create(m_dlg, ids[i], 0));
    windows[i] = overlay->GetOverlayWindow();
  }
  EXPECT_EQ(m_trail.alive, 2);
  // Destroying the dialog destroys its items and, through them, their overlay children, so one
  // call must end both objects.
  DestroyWindow(m_dlg);
  EXPECT_EQ(m_trail.alive, 0);
  EXPECT_EQ(m_trail.deleted, 2);
  for (HWND w : windows) EXPECT_EQ(FindOverlay(w, 0), nullptr);
  EXPECT_EQ(WindowCount(), m_windows);
}

TEST_F(Overlays, WindowAreaIsTheSizePlusOne) {
  auto* overlay = new ProbeOverlay(&m_trail);
  ASSERT_TRUE(overlay->Create(m_dlg, 205, 0));
  RECT r;
  GetWindowRect(overlay->GetOverlayWindow(), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Filled with -1 so that the zeros checked below prove that left and top were really written.
  RECT area{-1, -1, -1, -1}, second{-1, -1, -1, -1};
  overlay->GetClientArea(area, &second);
  EXPECT_EQ(area.left, 0);
  EXPECT_EQ(area.top, 0);
  // Right and bottom are one more than the size: a window 60 wide gives 61. Callers must not take
  // them for the plain width and height.
  EXPECT_EQ(area.right, w + 1);
  EXPECT_EQ(area.bottom, h + 1);
  EXPECT_TRUE(EqualRect(&area, &second));
  // Any window: the dialog item beside it, without a second rectangle.
  overlay->GetWindowArea(area, Item(207), nullptr);
  GetWindowRect(Item(207), &r);
  EXPECT_EQ(area.right, r.right - r.left + 1);
}

TEST_F(Overlays, SubclassingCanBeUndoneByHand) {
  auto* overlay = new ProbeOverlay(&m_trail);
  ASSERT_TRUE(overlay->Create(m_dlg, 207, 0));
  HWND wnd = overlay->GetOverlayWindow();
  // Read before the subclassing is undone, so the checks don't depend on what UnsubclassWindow
  // leaves in the object.
  WNDPROC staticProc = overlay->GetPreviousProc();
  overlay->UnsubclassWindow();
  EXPECT_EQ(GetWindowLongPtr(wnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(staticProc));
  // SubclassWindow returns the procedure it replaced, which must be the static control's own
  // again.
  EXPECT_EQ(overlay->SubclassWindow(OverlayWindowProc), staticProc);
  EXPECT_EQ(GetWindowLongPtr(wnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&OverlayWindowProc));
}

TEST(OverlayRegistry, FindsWithSkipsAndRemovesWhatItHolds) {
  Trail trail;
  // Two of the three objects share this handle, so a lookup has to choose between them by its skip
  // count.
  HWND shared = reinterpret_cast<HWND>(0x5150);
  auto* a = new ProbeOverlay(&trail);
  auto* b = new ProbeOverlay(&trail);
  auto* c = new ProbeOverlay(&trail);
  a->SetWindowForTest(shared);
  b->SetWindowForTest(reinterpret_cast<HWND>(0x5151));
  c->SetWindowForTest(shared);
  ASSERT_TRUE(AddOverlay(a));
  ASSERT_TRUE(AddOverlay(b));
  ASSERT_TRUE(AddOverlay(c));
  EXPECT_FALSE(AddOverlay(nullptr));

  EXPECT_EQ(FindOverlay(shared, 0), a);
  EXPECT_EQ(FindOverlay(shared, 1), c);  // skipping the first node passes a
  // The registry holds a, b and c; skipping three nodes passes the last one.
  EXPECT_EQ(FindOverlay(shared, 3), nullptr);
  EXPECT_EQ(FindOverlay(reinterpret_cast<HWND>(0x5151), 0), b);
  EXPECT_EQ(FindOverlay(reinterpret_cast<HWND>(0x5152), 0), nullptr);
  EXPECT_EQ(OverlayWindowProc(reinterpret_cast<HWND>(0x5152), WM_GETDLGCODE, 0, 0), 0);

  RemoveOverlay(a);
  EXPECT_EQ(trail.deleted, 1);
  // With a gone, c is the first entry for the shared handle and is found without a skip.
  EXPECT_EQ(FindOverlay(shared, 0), c);
  RemoveOverlay(c);
  RemoveOverlay(b);
  EXPECT_EQ(trail.deleted, 3);

  // An object the registry does not hold is left to its owner.
  ProbeOverlay loose(&trail);
  // This object lives on the stack, so deleting it here would be an error. The count must stay at
  // 3 until the scope ends.
  RemoveOverlay(&loose);
  RemoveOverlay(nullptr);
  EXPECT_EQ(trail.deleted, 3);
}

TEST_F(Overlays, AnIconOverlayShowsTheIconInTheItem) {
  HICON icon = LoadIcon(kWindowsModule, "MAINICON");
  ASSERT_TRUE(icon);
  auto* overlay = new CIconWnd(icon);
  // An icon passed in as a handle stays the caller's; one loaded by name belongs to the overlay,
  // as the next test shows.
  EXPECT_FALSE(overlay->OwnsIcon());
  ASSERT_TRUE(overlay->Create(m_dlg, 206, 0));
  // The overlay window stays hidden: the item itself displays the icon, which it returns for
  // STM_GETICON.
  EXPECT_FALSE(IsWindowVisible(overlay->GetOverlayWindow()));
  EXPECT_EQ(SendMessage(Item(206), STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(FindOverlay(overlay->GetOverlayWindow(), 0), overlay);
  // The overlay has to end before the icon is queried, or the check would not show that the icon
  // survives it.
  DestroyWindow(m_dlg);
  ICONINFO info{};
  EXPECT_TRUE(GetIconInfo(icon, &info));  // not the overlay's to destroy
  // GetIconInfo creates both bitmaps for the caller, who has to delete them.
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  DestroyIcon(icon);
}

TEST_F(Overlays, AnIconOverlayLoadsItsIconByName) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"MAINICON", true}, {"NOSUCHICON", false}};
  // A name that can't be loaded leaves a null icon that is not owned, yet Create still succeeds
  // and the item shows no icon.
  for (const auto& c : cases) {
    auto* overlay = new CIconWnd(kWindowsModule, c.name);
    EXPECT_EQ(overlay->OwnsIcon(), c.found) << c.name;
    EXPECT_EQ(overlay->GetIcon() != nullptr, c.found) << c.name;
    HICON icon = overlay->GetIcon();
    // Clears the item first, so the null expected for the missing name can't be confused with an
    // icon set earlier.
    SendMessage(Item(206), STM_SETICON, 0, 0);
    ASSERT_TRUE(overlay->Create(m_dlg, 206, 0)) << c.name;
    EXPECT_EQ(SendMessage(Item(206), STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon)) << c.name;
    DestroyWindow(overlay->GetOverlayWindow());  // ends the overlay and its own icon
    // The item may still hold the handle of the icon that ended with the overlay, so it is cleared
    // before the next round.
    SendMessage(Item(206), STM_SETICON, 0, 0);
  }
}

TEST_F(Overlays, AnIconOverlayWithoutItsItemIsGone) {
  auto* overlay = new CIconWnd(kWindowsModule, "MAINICON");
  EXPECT_FALSE(overlay->Create(m_dlg, 998, 0));  // deleted, with the icon it owned
}
