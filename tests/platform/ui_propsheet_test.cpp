// The tab control and property sheets: tabs inserted, selected by click and by message with
// their notifications, and sheets whose pages are made when first shown and told of activation,
// apply and reset, modal and modeless; a PNG snapshot of a sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"

using namespace km::platform::ui;

namespace {

// Exercises property sheets and the tab control on its own. Two pages share one dialog procedure,
// which writes what it is told into a global list as text and answers from global settings, so a
// test can make a page refuse or even destroy its sheet. Modal sheets block inside PropertySheet,
// so their steps are queued in a ModalScript before the call; modeless ones return a window that
// the test drives by messages and must destroy. The recorded list then shows which pages were
// made, asked and told, and in what order.
const HMODULE kSheetModule = reinterpret_cast<HMODULE>(0x7730000);

// The captions matter: page 1 takes its tab text from "Scan", while page 2 brings a title of its
// own that replaces "Image". The two differ in size as well, one being wider and the other higher.
constexpr char kPages[] = R"(
dialog PAGE_SCAN 0 0 180 90
  style 0x40c800c0
  caption "Scan"
  font 8 "MS Sans Serif"
  ltext "Resolution" 100 8 8 60 10
  edittext 101 70 6 60 12
  autocheckbox "Duplex" 102 8 26 80 10
end
dialog PAGE_IMAGE 0 0 160 110
  caption "Image"
  font 8 "MS Sans Serif"
  groupbox "Brightness" 200 6 6 140 40
end
)";

// What the pages heard, as "<page>:<notification>".
std::vector<std::string> g_heard;
// Given to PSN_APPLY; PSNRET_INVALID keeps the sheet open.
LRESULT g_applyAnswer = PSNRET_NOERROR;
// Given to PSN_KILLACTIVE; TRUE refuses to leave the page.
LRESULT g_killAnswer = FALSE;
// A page's notification on which it destroys its sheet (a host closing its dialog there); 0: none.
UINT g_destroyOn = 0;

// Both pages run through here and are told apart by the number in their PROPSHEETPAGE, 1 or 2.
INT_PTR PageProc(HWND page, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    auto* p = reinterpret_cast<const PROPSHEETPAGE*>(l);
    // Later messages do not carry the PROPSHEETPAGE, so the page's number is kept in its window.
    // The tests read it there too, to learn which page is current.
    SetWindowLongPtr(page, GWLP_USERDATA, p->lParam);
    g_heard.push_back(std::to_string(p->lParam) + ":init");
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  auto* n = reinterpret_cast<const NMHDR*>(l);
  // Read before anything can destroy the page, because its window data goes with it.
  const std::string who = std::to_string(GetWindowLongPtr(page, GWLP_USERDATA));
  LRESULT answer = 0;
  if (g_destroyOn && n->code == g_destroyOn) {
    g_heard.push_back(who + ":destroys");
    // This takes the page down along with its parent, so the function must return at once: storing
    // an answer in the page's window is no longer possible.
    DestroyWindow(GetParent(page));
    return TRUE;
  }
  switch (n->code) {
    case PSN_SETACTIVE: g_heard.push_back(who + ":active"); break;
    case PSN_KILLACTIVE:
      g_heard.push_back(who + ":kill");
      answer = g_killAnswer;
      break;
    case PSN_APPLY:
      g_heard.push_back(who + ":apply");
      answer = g_applyAnswer;
      break;
    case PSN_RESET: g_heard.push_back(who + ":reset"); break;
    // Other notifications are neither recorded nor claimed, so the expected lists hold only these
    // four kinds, "init" and "destroys".
    default: return FALSE;
  }
  // The sheet reads the answer from here; TRUE alone only says that the notification was handled.
  // For PSN_SETACTIVE and PSN_RESET it is 0, which accepts the activation.
  SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
  return TRUE;
}

// Prepares two pages and a header but opens no sheet, so a test can still change flags or the
// start page. The header points into the fixture's own array, which outlives any sheet opened in
// the test.
class PropertySheets : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kSheetModule, kPages, &error)) << error;
    g_heard.clear();
    g_applyAnswer = PSNRET_NOERROR;
    g_killAnswer = FALSE;
    g_destroyOn = 0;
    ResetInput();
    // Turns a modal sheet that is left waiting into a test failure. The handler is global, so
    // TearDown removes it again.
    SetModalStallHandler([](HWND) { ADD_FAILURE() << "a sheet was left waiting"; });
    m_pages[0] = {sizeof(PROPSHEETPAGE), PSP_DEFAULT, kSheetModule, "PAGE_SCAN", nullptr, nullptr, PageProc, 1};
    // PSP_USETITLE makes "Picture" the tab's text; without that flag page 1 leaves its title null.
    m_pages[1] = {sizeof(PROPSHEETPAGE), PSP_USETITLE, kSheetModule, "PAGE_IMAGE", nullptr, "Picture", PageProc, 2};
    m_header = {sizeof(PROPSHEETHEADER), PSH_PROPSHEETPAGE, nullptr, kSheetModule, nullptr, "Scanner settings", 2, 0,
                m_pages};
  }
  void TearDown() override {
    SetModalStallHandler(nullptr);
    UnregisterModuleResources(kSheetModule);
    // Modeless sheets and windows a test creates must be destroyed by the test itself, or this
    // fails.
    EXPECT_EQ(WindowCount(), 0u);
  }
  PROPSHEETPAGE m_pages[2]{};
  PROPSHEETHEADER m_header{};
};

HWND Tab(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0)); }
HWND Current(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// The tab's rectangle is in client coordinates and is mapped to the screen for the click. The
// click is only injected here; it takes effect when messages are next handled, so the scripts wait
// before they look at the result.
void ClickTab(HWND tab, int index) {
  RECT r;
  ASSERT_TRUE(SendMessage(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
  MapWindowPoints(tab, nullptr, reinterpret_cast<POINT*>(&r), 2);
  InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

}  // namespace

TEST_F(PropertySheets, AnAcceptedModalSheetAppliesEveryPage) {
  ModalScript script;
  // Runs while PropertySheet below is waiting in its own message loop, which is why the script is
  // filled first.
  script.Then([](HWND sheet) {
    HWND tab = Tab(sheet);
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 2);
    char text[32] = "";
    TCITEM item{TCIF_TEXT, 0, 0, text, sizeof(text), 0, 0};
    SendMessage(tab, TCM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, "Scan");  // the template's caption
    SendMessage(tab, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(text, "Picture");  // the page's own title
    char caption[64] = "";
    GetWindowText(sheet, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Scanner settings");
    EXPECT_TRUE(IsWindowVisible(Current(sheet)));
    EXPECT_EQ(GetParent(Current(sheet)), sheet);
  });
  script.Click(IDOK);
  // 1 means that the settings were applied, 0 that the sheet was cancelled without that.
  EXPECT_EQ(PropertySheet(&m_header), 1);
  // The second page was never shown, so it was never made.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"1:init", "1:active", "1:kill", "1:apply"}));
}

TEST_F(PropertySheets, ACancelledSheetResetsEveryPageAndAnswersWhetherItApplied) {
  {
    // The block ends this script's life before the second one is made, so the two runs do not mix.
    ModalScript script;
    script.Command(IDCANCEL);
    EXPECT_EQ(PropertySheet(&m_header), 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"1:init", "1:active", "1:reset"}));
  }
  g_heard.clear();
  ModalScript script;
  script.Then([](HWND sheet) {
    HWND apply = GetDlgItem(sheet, ID_APPLY_NOW);
    EXPECT_FALSE(IsWindowEnabled(apply));
    // Apply starts disabled and becomes available once a page reports a change.
    SendMessage(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(Current(sheet)), 0);
    EXPECT_TRUE(IsWindowEnabled(apply));
  });
  script.Click(ID_APPLY_NOW).Command(IDCANCEL);
  // Cancelled in the end, but the answer is still 1 because Apply had already succeeded. The page
  // hears both the apply and the later reset.
  EXPECT_EQ(PropertySheet(&m_header), 1);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"1:init", "1:active", "1:kill", "1:apply", "1:reset"}));
}

TEST_F(PropertySheets, APageThatRefusesKeepsTheSheetOnIt) {
  ModalScript script;
  script.Then([](HWND) { g_applyAnswer = PSNRET_INVALID; })
      .Command(IDOK)
      .Then([](HWND sheet) {
        EXPECT_TRUE(IsWindow(sheet));
        // The refused OK left the sheet open. From here on applying would work, but leaving the
        // page is refused.
        g_applyAnswer = PSNRET_NOERROR;
        g_killAnswer = TRUE;
      })
      .Then([](HWND sheet) { ClickTab(Tab(sheet), 1); })
      .Wait(5)
      .Then([](HWND sheet) {
        EXPECT_EQ(SendMessage(Tab(sheet), TCM_GETCURSEL, 0, 0), 0);  // the page kept the focus of the sheet
        g_killAnswer = FALSE;
      })
      .Then([](HWND sheet) { ClickTab(Tab(sheet), 1); })
      .Wait(5)
      .Then([](HWND sheet) {
        EXPECT_EQ(SendMessage(Tab(sheet), TCM_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(GetWindowLongPtr(Current(sheet), GWLP_USERDATA), 2);
      })
      .Command(IDCANCEL);
  // The only attempt to apply was refused, so cancelling answers 0.
  EXPECT_EQ(PropertySheet(&m_header), 0);
  // The order that matters: the refused apply, the refused and the accepted change of page.
  const std::vector<std::string> expected{"1:init", "1:active", "1:kill", "1:apply", "1:kill",
                                          "1:kill", "2:init",   "2:active", "1:reset", "2:reset"};
  // The first kill and apply come from the refused OK, the second kill from the refused click. The
  // third kill is accepted, and only then is page 2 made and activated. Cancel resets both, since
  // both exist by now.
  EXPECT_EQ(g_heard, expected);
}

TEST_F(PropertySheets, AModelessSheetReturnsItsWindowAndEndsOnOkForItsOwnerToDestroy) {
  m_header.dwFlags |= PSH_MODELESS;
  // Starting on the second page means that page 1 is not made until PSM_SETCURSEL asks for it.
  m_header.nStartPage = 1;
  HWND sheet = reinterpret_cast<HWND>(PropertySheet(&m_header));
  ASSERT_TRUE(IsWindow(sheet));
  EXPECT_TRUE(IsWindowVisible(sheet));
  EXPECT_EQ(GetWindowLongPtr(Current(sheet), GWLP_USERDATA), 2);
  SendMessage(sheet, PSM_SETCURSEL, 0, 0);
  EXPECT_EQ(GetWindowLongPtr(Current(sheet), GWLP_USERDATA), 1);
  SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  Pump();
  ASSERT_TRUE(IsWindow(sheet));
  // A null current page is the sign that a modeless sheet has ended. Its window stays until the
  // owner destroys it.
  EXPECT_EQ(Current(sheet), nullptr);
  DestroyWindow(sheet);
  // The apply goes in page order, 1 before 2, although page 2 was made first. Only the page shown
  // at that moment is asked to be left beforehand.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"2:init", "2:active", "2:kill", "1:init", "1:active", "1:kill",
                                               "1:apply", "2:apply"}));
}

// A page that destroys its modeless sheet while the sheet asks its pages to apply: the sheet
// asks no other page and ends nothing once it has gone.
TEST_F(PropertySheets, APageThatDestroysItsSheetEndsTheSheetsWork) {
  // In the first two cases the page agrees to be left and destroys the sheet on the apply that
  // follows; in the third it does so on the question before, so no apply is reached.
  const struct {
    const char* pszCase;
    int iButton;
    UINT uDestroyOn;
    std::vector<std::string> heard;
  } kCases[] = {
      {"OK, destroyed on apply", IDOK, static_cast<UINT>(PSN_APPLY), {"1:kill", "1:destroys"}},
      {"Apply, destroyed on apply", ID_APPLY_NOW, static_cast<UINT>(PSN_APPLY), {"1:kill", "1:destroys"}},
      {"OK, destroyed on leaving the page", IDOK, static_cast<UINT>(PSN_KILLACTIVE), {"1:destroys"}},
  };
  m_header.dwFlags |= PSH_MODELESS;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    // Must be off while the sheet is set up: switching pages sends PSN_KILLACTIVE, which would
    // destroy the sheet too early with the value of the last case.
    g_destroyOn = 0;
    HWND sheet = reinterpret_cast<HWND>(PropertySheet(&m_header));
    ASSERT_TRUE(IsWindow(sheet));
    // With both pages made, a missing "2:apply" proves that the sheet stopped asking, not that
    // there was no second page to ask.
    SendMessage(sheet, PSM_SETCURSEL, 1, 0);  // both pages made
    SendMessage(sheet, PSM_SETCURSEL, 0, 0);
    g_heard.clear();
    g_destroyOn = c.uDestroyOn;
    SendMessage(sheet, WM_COMMAND, MAKEWPARAM(c.iButton, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(g_heard, c.heard);
  }
}

TEST_F(PropertySheets, BadSheetsAreRefused) {
  PROPSHEETPAGE missing = m_pages[0];
  missing.pszTemplate = "PAGE_NONE";
  PROPSHEETHEADER header = m_header;
  header.ppsp = &missing;
  header.nPages = 1;
  EXPECT_EQ(PropertySheet(&header), -1);
  header.dwFlags |= PSH_MODELESS;
  // A modeless call fails with -1 too, not with a null handle, so a caller has to compare with -1
  // before using the result as a window.
  EXPECT_EQ(PropertySheet(&header), -1);
  header = m_header;
  header.nPages = 0;
  EXPECT_EQ(PropertySheet(&header), -1);
  EXPECT_EQ(PropertySheet(nullptr), -1);
}

TEST_F(PropertySheets, TabsInsertDeleteAndSelectWithoutNotifyingByMessage) {
  HWND parent = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, parent, nullptr, nullptr,
                            nullptr);
  ASSERT_TRUE(tab);
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
  char a[] = "Alpha", b[] = "Beta", c[] = "Gamma";
  TCITEM item{TCIF_TEXT | TCIF_PARAM, 0, 0, a, 0, 0, 11};
  EXPECT_EQ(SendMessage(tab, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), 0);
  item.pszText = c;
  item.lParam = 33;
  // Index 5 is past the end, so Gamma lands at 1. Beta, inserted at 1 next, pushes it to 2.
  EXPECT_EQ(SendMessage(tab, TCM_INSERTITEM, 5, reinterpret_cast<LPARAM>(&item)), 1);  // appended
  item.pszText = b;
  item.lParam = 22;
  EXPECT_EQ(SendMessage(tab, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), 3);
  // The first tab inserted became the selection by itself, and the later insertions behind it did
  // not move it.
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 0);
  // The answer is the previous selection, 0. The index 7 on the next line names no tab and gives
  // -1, leaving tab 2 selected.
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 2, 0), 0);
  EXPECT_EQ(SendMessage(tab, TCM_SETCURSEL, 7, 0), -1);
  TCITEM got{TCIF_PARAM, 0, 0, nullptr, 0, 0, 0};
  SendMessage(tab, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.lParam, 22);
  // Deleting a tab before the selection keeps the same tab selected.
  EXPECT_TRUE(SendMessage(tab, TCM_DELETEITEM, 0, 0));
  // Gamma was selected at 2 and is now at 1, so the index follows the tab.
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), 1);
  // Tabs run left to right above the display area.
  RECT first, second, area{0, 0, 300, 200};
  SendMessage(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  SendMessage(tab, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(first.right, second.left);
  // FALSE turns the rectangle of the whole control into the display area that remains below the
  // tabs.
  SendMessage(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, first.bottom);
  EXPECT_TRUE(SendMessage(tab, TCM_DELETEALLITEMS, 0, 0));
  EXPECT_EQ(SendMessage(tab, TCM_GETCURSEL, 0, 0), -1);
  DestroyWindow(parent);
}

TEST_F(PropertySheets, SnapshotOfASheet) {
  // Modeless, so that the call returns and the picture can be taken while the sheet is open.
  m_header.dwFlags |= PSH_MODELESS;
  HWND sheet = reinterpret_cast<HWND>(PropertySheet(&m_header));
  ASSERT_TRUE(sheet);
  const char* dir = getenv("KM310_SNAPSHOT_DIR");
  std::filesystem::path out = dir ? std::filesystem::path(dir)
                                  : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  const std::string path = (out / "property_sheet.png").string();
  ASSERT_TRUE(SaveWindowPng(sheet, path));
  HBITMAP shot = LoadBitmapPng(path);
  ASSERT_TRUE(shot);
  // The display area under the tabs has the face colour of the dialog.
  HWND page = Current(sheet);
  RECT r;
  GetWindowRect(page, &r);
  RECT sr;
  GetWindowRect(sheet, &sr);
  // The picture starts at the sheet's top left corner, so screen positions are made relative to
  // it. The pixel lies 3 in from the page's lower right corner, away from the controls of page 1.
  EXPECT_EQ(BitmapPixel(shot, r.right - sr.left - 3, r.bottom - sr.top - 3), GetSysColor(COLOR_3DFACE));
  DeleteObject(shot);
  DestroyWindow(sheet);
}
