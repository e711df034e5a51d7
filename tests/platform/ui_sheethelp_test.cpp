// Property sheets as the kit's sheet engine uses them (the creation callback, pages made when
// first shown, Help and its button, a cancel the page refuses, the close box), help in windows
// (context help ids, F1, the context menu, the caption's help button, WinHelp and the HTML Help
// module) and window timers on the test clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/modules.h"
#include "platform/timeapi.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/resources.h"
#include "testsupport/TempRoot.h"

using namespace km::platform::ui;

namespace {

// Builds a two-page property sheet from inline resource text, drives it with messages and checks
// what the pages and the sheet's callback recorded. Both write to shared globals that SetUp
// resets, so a test can check the order of events as well as their content. A modal sheet blocks
// inside PropertySheet, so its steps are queued in a ModalScript beforehand; tests that need the
// handle at once make the sheet modeless and destroy it themselves. The help viewer and timer
// tests open no sheet and use the fixture for its temporary root and clock cleanup.
const HMODULE kHelpModule = reinterpret_cast<HMODULE>(0x7740000);

// Only page one has help ids: 500 on the dialog and 501 on its button, which lets a test tell the
// two apart.
constexpr char kHelpResources[] = R"(
dialog PAGE_ONE 0 0 160 80
  caption "One"
  font 8 "MS Sans Serif"
  help 500
  ltext "Speed" 100 8 8 40 10
  pushbutton "Go" 101 60 8 40 14 help 501
end
dialog PAGE_TWO 0 0 160 80
  caption "Two"
  font 8 "MS Sans Serif"
end
)";

// What the pages and the sheet's callback heard, in order.
std::vector<std::string> g_sheetHeard;
// What the pages answer to PSN_QUERYCANCEL: TRUE keeps the sheet open, FALSE lets the cancel go
// on.
LRESULT g_queryCancelAnswer = FALSE;
HELPINFO g_help{};
HWND g_contextWindow = nullptr;
POINT g_contextPoint{};

INT_PTR HelpPageProc(HWND page, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      // For a property page the lParam of WM_INITDIALOG points to its PROPSHEETPAGE. The page
      // number in there, 1 or 2, is kept in the window's user data so that later notifications can
      // be logged under it.
      auto* p = reinterpret_cast<const PROPSHEETPAGE*>(l);
      SetWindowLongPtr(page, GWLP_USERDATA, p->lParam);
      // Page two has no header title, so the null check makes its entry "2:init " with nothing
      // after the space.
      g_sheetHeard.push_back(std::to_string(p->lParam) + ":init " + (p->pszHeaderTitle ? p->pszHeaderTitle : ""));
      return TRUE;
    }
    case WM_HELP:
      // Copied whole, because the sender's structure need not outlive the message.
      g_help = *reinterpret_cast<const HELPINFO*>(l);
      return TRUE;
    case WM_CONTEXTMENU:
      g_contextWindow = reinterpret_cast<HWND>(w);
      // These macros keep the sign, so a point left of or above the main screen stays negative.
      g_contextPoint = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      return TRUE;
    case WM_NOTIFY: {
      const std::string who = std::to_string(GetWindowLongPtr(page, GWLP_USERDATA));
      LRESULT answer = 0;
      switch (reinterpret_cast<const NMHDR*>(l)->code) {
        case PSN_SETACTIVE: g_sheetHeard.push_back(who + ":active"); break;
        case PSN_HELP: g_sheetHeard.push_back(who + ":help"); break;
        case PSN_QUERYCANCEL:
          g_sheetHeard.push_back(who + ":query");
          answer = g_queryCancelAnswer;
          break;
        case PSN_RESET: g_sheetHeard.push_back(who + ":reset"); break;
        // Leaves before the result is stored, so other notifications get the default treatment.
        default: return FALSE;
      }
      // A dialog procedure's return value only says whether the message was handled; the real
      // answer, such as the refusal of a cancel, has to go through DWLP_MSGRESULT.
      SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
      return TRUE;
    }
    default:
      (void)w;
      return FALSE;
  }
}

int SheetCallback(HWND sheet, UINT msg, LPARAM) {
  // The window must already exist when PSCB_INITIALIZED arrives. Any other case is logged as
  // "other" and breaks the exact lists the tests compare.
  g_sheetHeard.push_back(msg == PSCB_INITIALIZED && IsWindow(sheet) ? "initialized" : "other");
  return 0;
}

class SheetHelpTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kHelpModule, kHelpResources, &error)) << error;
    g_sheetHeard.clear();
    g_queryCancelAnswer = FALSE;
    g_help = HELPINFO{};
    g_contextWindow = nullptr;
    ResetInput();
    SetModalStallHandler([](HWND) { ADD_FAILURE() << "a sheet was left waiting"; });
    // The last value is the page's lParam, its number in the log. This page has the help flag and
    // a header title and the second has neither, so the tests can compare the two.
    m_pages[0] = {sizeof(PROPSHEETPAGE), PSP_HASHELP | PSP_USEHEADERTITLE, kHelpModule, "PAGE_ONE", nullptr, nullptr,
                  HelpPageProc, 1};
    m_pages[0].pszHeaderTitle = "TOPIC_ONE";
    m_pages[1] = {sizeof(PROPSHEETPAGE), PSP_DEFAULT, kHelpModule, "PAGE_TWO", nullptr, nullptr, HelpPageProc, 2};
    // The values after the caption are the page count, the start page and the page array. The
    // header only points to m_pages, which is a member so that it lives as long as the sheet.
    m_header = {sizeof(PROPSHEETHEADER), PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_HASHELP | PSH_NOAPPLYNOW, nullptr,
                kHelpModule, nullptr, "Help", 2, 0, m_pages};
    m_header.pfnCallback = SheetCallback;
  }
  void TearDown() override {
    SetModalStallHandler(nullptr);
    UnregisterModuleResources(kHelpModule);
    km::platform::ClearTestClock();
    // A modeless sheet or other window that a test leaves open shows up here.
    EXPECT_EQ(WindowCount(), 0u);
  }
  PROPSHEETPAGE m_pages[2]{};
  PROPSHEETHEADER m_header{};
};

// Controls from a page's template are children of the page's dialog, not of the sheet, so
// GetDlgItem needs this handle to find them.
HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

TEST_F(SheetHelpTest, TheCallbackHearsOfTheSheetAndPagesAreMadeWhenFirstShown) {
  ModalScript script;
  script.Then([](HWND sheet) {
    // The start page is created before the callback runs and made active after it. No "2:init" is
    // present, since page two does not exist yet.
    EXPECT_EQ(g_sheetHeard, (std::vector<std::string>{"1:init TOPIC_ONE", "initialized", "1:active"}));
    SendMessage(sheet, PSM_SETCURSEL, 1, 0);
  });
  script.Command(IDOK);
  EXPECT_EQ(PropertySheet(&m_header), 1);
  // Entry 3 follows the three checked above, so page two was made by the selection in the first
  // step.
  EXPECT_EQ(g_sheetHeard[3], "2:init ");
}

TEST_F(SheetHelpTest, TheHelpButtonServesThePagesThatHaveHelp) {
  ModalScript script;
  script.Then([](HWND sheet) {
    HWND help = GetDlgItem(sheet, IDHELP);
    ASSERT_TRUE(help);
    EXPECT_TRUE(IsWindowEnabled(help));
    // Presses the button through the sheet, which passes it to the current page as PSN_HELP.
    SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_HELP, 0);
  });
  script.Then([](HWND sheet) {
    SendMessage(sheet, PSM_SETCURSEL, 1, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDHELP)));  // the second page has no help
  });
  script.Command(IDOK);
  EXPECT_EQ(PropertySheet(&m_header), 1);
  EXPECT_NE(std::find(g_sheetHeard.begin(), g_sheetHeard.end(), "1:help"), g_sheetHeard.end());
  // Without PSH_HASHELP the sheet has no Help button.
  m_header.dwFlags &= ~static_cast<DWORD>(PSH_HASHELP);
  // Starts as a value that is not null, so a null afterwards proves that the step ran and found no
  // button.
  HWND help = reinterpret_cast<HWND>(1);
  ModalScript plain;
  plain.Then([&](HWND sheet) { help = GetDlgItem(sheet, IDHELP); }).Command(IDOK);
  PropertySheet(&m_header);
  EXPECT_EQ(help, nullptr);
}

TEST_F(SheetHelpTest, APageMayRefuseTheCancelAndTheCloseBoxCancels) {
  ModalScript script;
  // The first cancel is queried and refused, so the sheet must still be visible in the next step.
  // That step changes the answer and uses the close box, which asks again and then ends the sheet.
  // The log therefore holds two queries but a single reset, and PropertySheet returns 0.
  script.Then([](HWND) { g_queryCancelAnswer = TRUE; })
      .Command(IDCANCEL)
      .Then([](HWND sheet) {
        EXPECT_TRUE(IsWindowVisible(sheet));
        g_queryCancelAnswer = FALSE;
        SendMessage(sheet, WM_SYSCOMMAND, SC_CLOSE, 0);
      })
      .Wait(5);
  EXPECT_EQ(PropertySheet(&m_header), 0);
  EXPECT_EQ(g_sheetHeard, (std::vector<std::string>{"1:init TOPIC_ONE", "initialized", "1:active", "1:query",
                                                    "1:query", "1:reset"}));
}

TEST_F(SheetHelpTest, F1AndTheRightButtonAskTheDialogForHelp) {
  // The lambda sets the modeless flag before the call. PropertySheet then returns at once with the
  // sheet's window handle instead of a result code.
  HWND sheet = reinterpret_cast<HWND>(PropertySheet([&] {
    m_header.dwFlags |= PSH_MODELESS;
    return &m_header;
  }()));
  ASSERT_TRUE(sheet);
  HWND page = CurrentPage(sheet);
  HWND go = GetDlgItem(page, 101);
  EXPECT_EQ(GetWindowContextHelpId(go), 501u);   // from the template
  EXPECT_EQ(GetWindowContextHelpId(page), 500u);
  // Replaces the template's 501, so the 502 expected below shows that help reads the id the window
  // has now.
  EXPECT_TRUE(SetWindowContextHelpId(go, 502));
  SetFocus(go);
  // The key message is made by hand and given straight to IsDialogMessage, so no message loop is
  // needed for F1 to reach the page as WM_HELP.
  MSG key{go, WM_KEYDOWN, VK_F1, 0, 0, {}};
  EXPECT_TRUE(IsDialogMessage(sheet, &key));
  EXPECT_EQ(g_help.cbSize, sizeof(HELPINFO));
  EXPECT_EQ(g_help.iContextType, HELPINFO_WINDOW);
  EXPECT_EQ(g_help.hItemHandle, reinterpret_cast<HANDLE>(go));
  EXPECT_EQ(g_help.iCtrlId, 101);
  EXPECT_EQ(g_help.dwContextId, 502u);

  RECT r;
  GetWindowRect(go, &r);
  // The button message carries client coordinates and WM_CONTEXTMENU carries screen ones, so (3,
  // 4) must arrive as the button's corner plus 3 and 4.
  SendMessage(go, WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
  EXPECT_EQ(g_contextWindow, go);
  EXPECT_EQ(g_contextPoint.x, r.left + 3);
  EXPECT_EQ(g_contextPoint.y, r.top + 4);
  DestroyWindow(sheet);
}

TEST_F(SheetHelpTest, TheCaptionsHelpButtonTurnsTheNextClickIntoHelp) {
  HWND sheet = reinterpret_cast<HWND>(PropertySheet([&] {
    m_header.dwFlags |= PSH_MODELESS;
    return &m_header;
  }()));
  ASSERT_TRUE(sheet);
  SetWindowLong(sheet, GWL_EXSTYLE, GetWindowLong(sheet, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
  RECT sr, cr;
  GetWindowRect(sheet, &sr);
  POINT origin{0, 0};
  ClientToScreen(sheet, &origin);
  // The "?" left of the close box.
  const POINT button{origin.x + [&] {
                       // Starts at the right edge of the client area, steps left over the close
                       // box by one caption button width and then 4 pixels more to land inside the
                       // "?". The height is halfway between the window's top and the client area's
                       // top, which is within the caption.
                       GetClientRect(sheet, &cr);
                       return cr.right;
                     }() - GetSystemMetrics(SM_CXSIZE) - 4,
                     sr.top + (origin.y - sr.top) / 2};
  EXPECT_EQ(SendMessage(sheet, WM_NCHITTEST, 0, MAKELPARAM(button.x, button.y)), HTHELP);
  SendMessage(sheet, WM_NCLBUTTONDOWN, HTHELP, MAKELPARAM(button.x, button.y));
  EXPECT_TRUE(InContextHelpMode());
  HWND go = GetDlgItem(CurrentPage(sheet), 101);
  RECT r;
  GetWindowRect(go, &r);
  // The click is queued as input and takes effect in the loop below. It goes to help instead of
  // the button, and one click ends the mode.
  InjectClick(r.left + 2, r.top + 2);
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_FALSE(InContextHelpMode());
  EXPECT_EQ(g_help.hItemHandle, reinterpret_cast<HANDLE>(go));
  EXPECT_EQ(g_help.MousePos.x, r.left + 2);
  EXPECT_EQ(g_help.MousePos.y, r.top + 2);
  DestroyWindow(sheet);
}

TEST_F(SheetHelpTest, HelpViewersRecordTheRequestsForFilesThatExist) {
  CreateDirectory("C:\\Help", nullptr);
  // The viewer calls need the files only to exist; the content is a filler.
  km::test::WriteHostFile(m_root.Host("C:\\Help\\scan.hlp"), "help");
  km::test::WriteHostFile(m_root.Host("C:\\Help\\scan.chm"), "help");
  // HELP_WM_HELP takes pairs of control id and context id that end with a zero pair. Here control
  // 101 maps to 0x123.
  const DWORD pairs[] = {101, 0x123, 0, 0};
  EXPECT_TRUE(WinHelp(nullptr, "C:\\Help\\scan.hlp", HELP_CONTEXT, 7));
  EXPECT_TRUE(WinHelp(nullptr, "C:\\Help\\scan.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs)));
  EXPECT_FALSE(WinHelp(nullptr, "C:\\Help\\none.hlp", HELP_CONTEXT, 7));
  EXPECT_TRUE(WinHelp(nullptr, nullptr, HELP_QUIT, 0));
  const auto requests = RecordedHelpRequests("winhelp.log");
  // Four calls were made, but the one for the absent file leaves no record.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].command, HELP_CONTEXT);
  EXPECT_EQ(requests[0].data, 7u);
  EXPECT_EQ(requests[0].file, "C:\\Help\\scan.hlp");
  EXPECT_EQ(requests[1].data, 0x123u);  // the first pair's context
  EXPECT_EQ(requests[2].command, HELP_QUIT);

  HMODULE hh = LoadLibrary("hhctrl.ocx");
  ASSERT_TRUE(hh);
  using HtmlHelpProc = HWND (*)(HWND, LPCSTR, UINT, DWORD_PTR);
  // The function is exported by ordinal 14, so the number is passed in place of a name.
  auto htmlHelp = reinterpret_cast<HtmlHelpProc>(GetProcAddress(hh, MAKEINTRESOURCE(14)));
  ASSERT_TRUE(htmlHelp);
  // The part after "::" names a topic inside the file, so only the part before it has to exist on
  // disk. The log keeps the whole string.
  EXPECT_TRUE(htmlHelp(nullptr, "C:\\Help\\scan.chm::/PAGE.htm", HH_DISPLAY_TOPIC, 0));
  EXPECT_FALSE(htmlHelp(nullptr, "C:\\Help\\none.chm::/PAGE.htm", HH_DISPLAY_TOPIC, 0));
  const auto html = RecordedHelpRequests("hhctrl.log");
  ASSERT_EQ(html.size(), 1u);
  EXPECT_EQ(html[0].file, "C:\\Help\\scan.chm::/PAGE.htm");
  FreeLibrary(hh);
}

TEST_F(SheetHelpTest, WindowTimersFollowTheTestClock) {
  // A fixed clock makes the edge of the period exact: nothing after 0 or 999 milliseconds, one
  // message at 1000.
  km::platform::SetTestClock({0, 5000, 0});
  HWND window = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(SetTimer(window, 7, 1000, nullptr), 7u);
  MSG m;
  EXPECT_FALSE(PeekMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  km::platform::AdvanceTestClock(999);
  EXPECT_FALSE(PeekMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  km::platform::AdvanceTestClock(1);
  ASSERT_TRUE(PeekMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessage(&m, window, WM_TIMER, WM_TIMER, PM_REMOVE));  // the next one a period on
  KillTimer(window, 7);
  DestroyWindow(window);
}

}  // namespace
