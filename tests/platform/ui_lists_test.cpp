// List boxes, combo boxes, scroll bars, edit boxes of several lines, trackbars and up-down
// controls on a dialog: what the user's mouse and keys do, what the parent hears, the messages
// that set and read them, and the dialog as PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/resources.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/snapshot.h"

using namespace km::platform::ui;

namespace {

// Serves as the key that ties the registered template to CreateDialogParam; it does not point to a
// loaded module.
const HMODULE kListsModule = reinterpret_cast<HMODULE>(0x7730000);

// The order of the controls counts: the up-down 309 finds the edit box 308, just before it, as its
// buddy without a message that sets it. The tested controls are numbered from 301, so the dialog
// procedure can tell them from OK and Cancel.
constexpr char kListsTemplate[] = R"(
dialog LISTSDIALOG 0 0 260 190
  style 0x80c800c0
  caption "Lists and sliders"
  font 8 "MS Sans Serif"
  control 301 LISTBOX "" 8 8 80 50 style 0x50a10001
  control 302 COMBOBOX "" 96 8 90 80 style 0x50210003
  control 303 COMBOBOX "" 96 28 90 80 style 0x50210002
  control 304 SCROLLBAR "" 8 66 120 10 style 0x50010000
  control 305 SCROLLBAR "" 236 8 10 70 style 0x50010001
  control 306 EDIT "" 8 82 120 40 style 0x50a11004
  control 307 msctls_trackbar32 "" 136 82 110 24 style 0x50010001
  control 308 EDIT "" 136 112 50 12 style 0x50810080
  control 309 msctls_updown32 "" 0 0 0 0 style 0x500000b4
  defpushbutton "OK" 1 140 168 50 14
  pushbutton "Cancel" 2 200 168 50 14
end
)";

// One message as the dialog heard it. Scroll messages carry the id of the control that sent them.
// For WM_NOTIFY from the up-down, code holds the proposed step and pos the position before it.
struct ListsHeard {
  UINT msg;
  int id;     // WM_COMMAND: the control id; scrolls: 0
  int code;   // the notification or scroll code
  int pos;    // scrolls: the position word
  // Lets the tests compare whole vectors, so a missing, extra or reordered message fails.
  bool operator==(const ListsHeard& o) const { return msg == o.msg && id == o.id && code == o.code && pos == o.pos; }
};
// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// ListsHeard. It makes a failed comparison readable.
void PrintTo(const ListsHeard& h, std::ostream* os) {
  *os << "{0x" << std::hex << h.msg << std::dec << " id " << h.id << " code " << h.code << " pos " << h.pos << "}";
}

// Global because the dialog procedure is a plain function without access to the fixture. SetUp
// resets it, and the tests clear it between steps to look at one action at a time.
std::vector<ListsHeard> g_listsHeard;
// What the dialog answers to UDN_DELTAPOS: nonzero refuses the step.
LRESULT g_listsDeltaAnswer = 0;
// Added to the step that the up-down proposes, which shows that the parent can alter it.
int g_listsDeltaChange = 0;

// Records what the controls tell their parent and steers the up-down through the two globals
// above. It does not close the dialog on OK or Cancel.
INT_PTR ListsDialogProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      // Ids below 300 are the two buttons, which would only clutter the expected lists.
      if (LOWORD(w) >= 300) g_listsHeard.push_back({msg, LOWORD(w), HIWORD(w), 0});
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The high word is a signed 16-bit position; without the cast to SHORT a position of -1
      // would be recorded as 65535.
      g_listsHeard.push_back({msg, GetDlgCtrlID(reinterpret_cast<HWND>(l)), LOWORD(w), static_cast<SHORT>(HIWORD(w))});
      return TRUE;
    case WM_NOTIFY: {
      // Reading the header is valid for other notifications too, as it is the first member. The
      // up-down's own fields are touched only after the code has been checked.
      auto* nm = reinterpret_cast<NMUPDOWN*>(l);
      if (nm->hdr.code != UDN_DELTAPOS) return FALSE;
      // Recorded before the change below, so the tests see the step as the control proposed it.
      g_listsHeard.push_back({msg, static_cast<int>(nm->hdr.idFrom), nm->iDelta, nm->iPos});
      nm->iDelta += g_listsDeltaChange;
      // The return value of a dialog procedure only says whether the message was handled; the
      // answer to a notification travels in DWLP_MSGRESULT.
      SetWindowLongPtr(dlg, DWLP_MSGRESULT, g_listsDeltaAnswer);
      return TRUE;
    }
  }
  return FALSE;
}

// Handles queued messages until none is left. TranslateMessage turns key presses into characters.
// Dialog keys get no special treatment here; Key does that.
void PumpLists() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Each test gets a fresh dialog with the focus on OK and an empty record. The tests inject input,
// let the messages run and compare g_listsHeard with the expected sequence.
class Lists : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kListsModule, kListsTemplate, &error)) << error;
    g_listsHeard.clear();
    g_listsDeltaAnswer = 0;
    g_listsDeltaChange = 0;
    ResetInput();
    m_dlg = CreateDialogParam(kListsModule, "LISTSDIALOG", nullptr, ListsDialogProc, 0);
    ASSERT_NE(m_dlg, nullptr);
    ShowWindow(m_dlg, SW_SHOW);
    SetFocus(Item(IDOK));  // away from the list box, which tells of its focus
    PumpLists();
    // Cleared a second time: creating and showing the dialog and moving the focus may already have
    // told the parent something.
    g_listsHeard.clear();
  }
  void TearDown() override {
    DestroyWindow(m_dlg);
    // Runs what the destruction left in the queue before the windows are counted. None may remain,
    // a combo box's dropped list included.
    PumpLists();
    UnregisterModuleResources(kListsModule);
    EXPECT_EQ(WindowCount(), 0u);
  }
  HWND Item(int id) { return GetDlgItem(m_dlg, id); }
  // A click at a point of a window's client area.
  void ClickAt(HWND w, int x, int y) {
    // The injected mouse works in screen coordinates. The queue is emptied before returning, so a
    // test can check the result at once.
    POINT p{x, y};
    ClientToScreen(w, &p);
    InjectClick(p.x, p.y);
    PumpLists();
  }
  // Presses a key as in a dialog's own message loop: IsDialogMessage gets each message first, and
  // only what it does not take is dispatched. That is how Tab, Enter and Esc reach a control or
  // the dialog.
  void Key(int vk) {
    InjectKeyPress(vk);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessage(m_dlg, &m)) DispatchMessage(&m);
  }
  // The message to add with is a parameter because list boxes and combo boxes have different ones.
  void Fill(int id, UINT add, std::initializer_list<const char*> texts) {
    for (const char* t : texts) SendMessage(Item(id), add, 0, reinterpret_cast<LPARAM>(t));
  }
  std::string Text(HWND w) {
    // Holds 255 characters and the terminating zero; a longer text comes back cut.
    char text[256] = "";
    GetWindowText(w, text, sizeof(text));
    return text;
  }
  HWND m_dlg = nullptr;
};

constexpr UINT kListsCmd = WM_COMMAND;

TEST_F(Lists, AListBoxSelectsByMouseAndKeysAndTellsOnlyTheUsersChanges) {
  HWND list = Item(301);
  Fill(301, LB_ADDSTRING, {"Letter", "A4", "Legal", "A5", "B5", "Tabloid", "Custom"});
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 2, 0), 2);
  EXPECT_TRUE(g_listsHeard.empty());  // a program's choice is not announced
  const int row = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  // The middle of the second row, index 1: one whole row down and half a row more.
  ClickAt(list, 10, row * 1 + row / 2);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  // The focus was on OK, so the click first brings the focus and then the selection.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{kListsCmd, 301, LBN_SETFOCUS, 0}, {kListsCmd, 301, LBN_SELCHANGE, 0}}));
  g_listsHeard.clear();
  ClickAt(list, 10, row / 2);
  ClickAt(list, 10, row / 2);  // the second press is a double-click
  // The first click moves the selection from row 1 to row 0. The second stays on the row and
  // reports only the double-click.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{kListsCmd, 301, LBN_SELCHANGE, 0}, {kListsCmd, 301, LBN_DBLCLK, 0}}));
  g_listsHeard.clear();
  SetFocus(list);
  Key(VK_END);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 6);
  EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);  // scrolled to show it
  Key(VK_UP);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 5);
  // One for each key. SetFocus added nothing, since the clicks had already given the list the
  // focus.
  EXPECT_EQ(g_listsHeard.size(), 2u);
  // Searches ignore case, begin after the index given and wrap.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a5")), 3);
  // An exact search does not accept a mere beginning, and no entry is just "A".
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("A")), LB_ERR);
  // Begins at 4, passes "B5", "Tabloid" and "Custom", wraps to "Letter" and finds "A4" at 1.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 3, reinterpret_cast<LPARAM>("a")), 1);
  char text[32] = "";
  // The answer is the length without the terminating zero.
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), 7);
  EXPECT_STREQ(text, "Tabloid");
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(text)), LB_ERR);
}

TEST_F(Lists, AListBoxShowsItsScrollBarOnlyWhileItsRowsDoNotFit) {
  HWND list = Item(301);
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  Fill(301, LB_ADDSTRING, {"1", "2"});
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  Fill(301, LB_ADDSTRING, {"3", "4", "5", "6", "7", "8", "9"});
  // The scroll bar shows as a bit of the window's style, which the control sets and clears as its
  // contents change.
  EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  // The range counts rows from zero: nine rows end at 8. The page is the number of rows that fit.
  EXPECT_EQ(si.nMax, 8);
  const int rows = static_cast<int>(si.nPage);
  SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
  // A page down goes on by the visible rows but stops where the last page is full. With 4 visible
  // rows the top becomes min(4, 5) = 4; with 6 it would be min(6, 3) = 3.
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), std::min(rows, 9 - rows));
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
  // Without LBS_NOINTEGRALHEIGHT the box holds whole rows.
  RECT rc;
  GetClientRect(list, &rc);
  EXPECT_EQ(rc.bottom % SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 0);
}

TEST_F(Lists, ADropDownListDropsTakesAnEntryAndTellsInOrder) {
  HWND combo = Item(302);
  Fill(302, CB_ADDSTRING, {"100", "150", "200", "300"});
  SendMessage(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(Text(combo), "150");
  RECT wr, dropped;
  GetWindowRect(combo, &wr);
  SendMessage(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_LT(wr.bottom - wr.top, 30);  // the window is the closed field
  // A vertical dialog unit is an eighth of the font's height, 13 pixels here: 80 * 13 / 8 = 130.
  EXPECT_EQ(dropped.bottom - dropped.top, 130);  // 80 dialog units: the height with the list

  ClickAt(combo, 20, 5);
  ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{kListsCmd, 302, CBN_SETFOCUS, 0}, {kListsCmd, 302, CBN_DROPDOWN, 0}}));
  g_listsHeard.clear();
  // The dropped list is a window of its own that holds the mouse capture, which is how the test
  // gets its handle.
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  const int row = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  ClickAt(list, 10, row * 3 + row / 2);
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Text(combo), "300");
  // The order matters to a parent: the choice is confirmed, the list closes, and only then is the
  // change told.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{kListsCmd, 302, CBN_SELENDOK, 0}, {kListsCmd, 302, CBN_CLOSEUP, 0},
                                         {kListsCmd, 302, CBN_SELCHANGE, 0}}));
  g_listsHeard.clear();
  // Alt+Down drops it; Esc closes it unchanged, and the dialog stays.
  SetKeyDown(VK_MENU, true);
  Key(VK_DOWN);
  SetKeyDown(VK_MENU, false);
  ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  Key(VK_DOWN);
  Key(VK_ESCAPE);
  EXPECT_TRUE(IsWindow(m_dlg));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 3);
  // The Down pressed inside the open list is not told to the parent, and the cancelled list sends
  // no CBN_SELCHANGE.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{kListsCmd, 302, CBN_DROPDOWN, 0}, {kListsCmd, 302, CBN_SELENDCANCEL, 0},
                                         {kListsCmd, 302, CBN_CLOSEUP, 0}}));
  g_listsHeard.clear();
  // A press outside the dropped list closes it unchanged too.
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // A point near the lower left of the dialog, away from the combo box and its list.
  ClickAt(m_dlg, 5, 180);
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  // With the list closed the arrow keys select.
  SetFocus(combo);
  g_listsHeard.clear();
  Key(VK_UP);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
  // Nothing was dropped, so there is no CBN_CLOSEUP between the two.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{kListsCmd, 302, CBN_SELENDOK, 0}, {kListsCmd, 302, CBN_SELCHANGE, 0}}));
  EXPECT_EQ(SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("200")), 2);
  EXPECT_EQ(SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0)), CB_ERR);  // no edit field
}

TEST_F(Lists, ADropDownComboHasAnEditField) {
  HWND combo = Item(303);
  Fill(303, CB_ADDSTRING, {"75", "100"});
  HWND edit = GetDlgItem(combo, IDC_COMBO_EDIT);
  ASSERT_NE(edit, nullptr);
  char name[32];
  GetClassName(edit, name, sizeof(name));
  EXPECT_STREQ(name, "Edit");
  SetFocus(combo);
  // The combo box passes the focus on to its edit field, so the text injected next arrives there.
  EXPECT_EQ(GetFocus(), edit);
  g_listsHeard.clear();
  InjectText("250");
  PumpLists();
  EXPECT_EQ(Text(combo), "250");
  // Only the last message is compared, so the number of changes told while typing is left open.
  EXPECT_EQ(g_listsHeard.back(), (ListsHeard{kListsCmd, 303, CBN_EDITCHANGE, 0}));
  // The low word is the start and the high word the end; an end of -1 means the end of the text,
  // so "250" is selected from 0 to 3.
  SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  // Preset to 9, beyond the three characters, so that values the message failed to write would
  // show.
  DWORD from = 9, to = 9;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 3u);
  // A start of -1 removes the selection, whatever the end is.
  SendMessage(combo, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, to);  // no selection left
  g_listsHeard.clear();
  SendMessage(combo, CB_SETCURSEL, 1, 0);  // the program's change is not the user's edit
  EXPECT_EQ(Text(combo), "100");
  EXPECT_TRUE(g_listsHeard.empty());
  SetFocus(Item(IDOK));
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{kListsCmd, 303, CBN_KILLFOCUS, 0}}));
}

TEST_F(Lists, AScrollBarAsksAndTheThumbTracks) {
  HWND bar = Item(304);
  SetScrollRange(bar, SB_CTL, 0, 9, FALSE);
  SetScrollPos(bar, SB_CTL, 4, TRUE);
  int low = -1, high = -1;
  GetScrollRange(bar, SB_CTL, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 9);
  RECT rc;
  GetClientRect(bar, &rc);
  ClickAt(bar, rc.right - 3, rc.bottom / 2);  // the right arrow
  // The arrow buttons are as long as the bar is high, so two pixels beyond rc.bottom is already
  // the track.
  ClickAt(bar, rc.bottom + 2, rc.bottom / 2);  // the track left of the thumb
  // Each click gives two messages: the action on the press and SB_ENDSCROLL at the end.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{WM_HSCROLL, 304, SB_LINEDOWN, 0},
                                         {WM_HSCROLL, 304, SB_ENDSCROLL, 0},
                                         {WM_HSCROLL, 304, SB_PAGEUP, 0},
                                         {WM_HSCROLL, 304, SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4);  // the bar does not move itself
  g_listsHeard.clear();
  // Drag the thumb to the right end.
  const int thumbX = rc.bottom + (rc.right - 2 * rc.bottom) * 4 / 9;
  POINT p{thumbX + 4, rc.bottom / 2};
  ClientToScreen(bar, &p);
  InjectMouseButton(MouseButton::Left, true, p.x, p.y);
  PumpLists();
  // Far beyond the right end, so the tracked position must stop at the maximum of 9.
  InjectMouseMove(p.x + 200, p.y);
  PumpLists();
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
  // Read while the button is still down: the track position follows the mouse, but the real
  // position stays at 4 because the dialog never sets it.
  GetScrollInfo(bar, SB_CTL, &si);
  EXPECT_EQ(si.nTrackPos, 9);
  EXPECT_EQ(si.nPos, 4);
  InjectMouseButton(MouseButton::Left, false, p.x + 200, p.y);
  PumpLists();
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{WM_HSCROLL, 304, SB_THUMBTRACK, 9},
                                         {WM_HSCROLL, 304, SB_THUMBPOSITION, 9},
                                         {WM_HSCROLL, 304, SB_ENDSCROLL, 0}}));
  g_listsHeard.clear();
  // Disabled arrows refuse.
  EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
  // The call answers whether something changed, so disabling the arrows again gives FALSE.
  EXPECT_FALSE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
  ClickAt(bar, rc.right - 3, rc.bottom / 2);
  EXPECT_TRUE(g_listsHeard.empty());
  // Keys of the vertical bar.
  HWND vertical = Item(305);
  SetFocus(vertical);
  Key(VK_HOME);
  Key(VK_NEXT);
  // Keys end with SB_ENDSCROLL just as clicks do.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{WM_VSCROLL, 305, SB_TOP, 0},
                                         {WM_VSCROLL, 305, SB_ENDSCROLL, 0},
                                         {WM_VSCROLL, 305, SB_PAGEDOWN, 0},
                                         {WM_VSCROLL, 305, SB_ENDSCROLL, 0}}));
}

TEST_F(Lists, AnEditBoxOfSeveralLinesWrapsScrollsAndTakesTabAndEnter) {
  HWND edit = Item(306);
  SetWindowText(edit, "The KM-310 scans both sides of a sheet in one pass.\r\nSecond paragraph.\r\nThird.\r\n"
                     "Fourth.\r\nFifth.\r\nSixth.\r\nSeventh.");
  const LRESULT lines = SendMessage(edit, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(lines, 2);  // the first paragraph wraps
  const LRESULT second = SendMessage(edit, EM_LINEINDEX, 1, 0);
  EXPECT_GT(second, 0);
  EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(second), 0), 1);
  // Typing: Tab goes into the text; Enter too, with ES_WANTRETURN.
  SetFocus(edit);
  // Puts the caret at the very start, so the typed characters are the first ones of the text.
  SendMessage(edit, EM_SETSEL, 0, 0);
  Key(VK_TAB);
  Key(VK_RETURN);
  // Enter puts in two characters, so three are compared.
  EXPECT_EQ(Text(edit).substr(0, 3), "\t\r\n");
  EXPECT_TRUE(IsWindow(m_dlg));
  Key(VK_DOWN);
  DWORD from = 0, to = 0;
  SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, to, 0), 2);
  SendMessage(edit, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
  // The scroll bar counts in lines, so it agrees with the first visible line.
  EXPECT_EQ(si.nPos, 1);
}

TEST_F(Lists, ATrackbarMovesItselfThenTellsAndKeepsItsTicks) {
  HWND track = Item(307);
  SendMessage(track, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
  SendMessage(track, TBM_SETTICFREQ, 25, 0);
  // A tick every 25 from 0 to 100 gives 0, 25, 50, 75 and 100, both ends counted.
  EXPECT_EQ(SendMessage(track, TBM_GETNUMTICS, 0, 0), 5);
  // The array holds only the ticks between the ends: 25, 50 and 75. It belongs to the control, so
  // the test does not free it.
  const auto* ticks = reinterpret_cast<const DWORD*>(SendMessage(track, TBM_GETPTICS, 0, 0));
  ASSERT_NE(ticks, nullptr);
  EXPECT_EQ(ticks[0], 25u);
  EXPECT_EQ(ticks[2], 75u);
  RECT channel;
  SendMessage(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  // Tick 1 is the one at 50, halfway through the range. The test allows two pixels of difference.
  const LRESULT middle = SendMessage(track, TBM_GETTICPOS, 1, 0);
  EXPECT_NEAR(middle, (channel.left + channel.right) / 2, 2);
  // There are three inner ticks, 0 to 2, so 3 has no place.
  EXPECT_EQ(SendMessage(track, TBM_GETTICPOS, 3, 0), -1);
  SendMessage(track, TBM_SETPOS, TRUE, 50);
  SendMessage(track, TBM_SETPAGESIZE, 0, 10);
  SetFocus(track);
  // From 50, Right goes to 51, Page Up back by the page size to 41, and End to 100.
  Key(VK_RIGHT);
  Key(VK_PRIOR);
  Key(VK_END);
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 100);
  // The position word is 0 for the keys; a parent that needs the position asks with TBM_GETPOS.
  // Only the thumb codes carry it.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{WM_HSCROLL, 307, TB_LINEDOWN, 0},
                                         {WM_HSCROLL, 307, TB_ENDTRACK, 0},
                                         {WM_HSCROLL, 307, TB_PAGEUP, 0},
                                         {WM_HSCROLL, 307, TB_ENDTRACK, 0},
                                         {WM_HSCROLL, 307, TB_BOTTOM, 0},
                                         {WM_HSCROLL, 307, TB_ENDTRACK, 0}}));
  g_listsHeard.clear();
  // Dragging the thumb to the left end.
  RECT thumb;
  SendMessage(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  POINT p{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  ClientToScreen(track, &p);
  InjectMouseButton(MouseButton::Left, true, p.x, p.y);
  PumpLists();
  // Well past the left end of the control, so the position stops at 0, the minimum.
  InjectMouseMove(p.x - 400, p.y);
  InjectMouseButton(MouseButton::Left, false, p.x - 400, p.y);
  PumpLists();
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{WM_HSCROLL, 307, TB_THUMBTRACK, 0},
                                         {WM_HSCROLL, 307, TB_THUMBPOSITION, 0},
                                         {WM_HSCROLL, 307, TB_ENDTRACK, 0}}));
  SendMessage(track, TBM_SETTHUMBLENGTH, 12, 0);
  EXPECT_EQ(SendMessage(track, TBM_GETTHUMBLENGTH, 0, 0), 12);
}

TEST_F(Lists, AnUpDownTakesItsBuddyAndAsksBeforeEachStep) {
  HWND spin = Item(309), edit = Item(308);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), edit);
  RECT er, sr;
  GetWindowRect(edit, &er);
  GetWindowRect(spin, &sr);
  EXPECT_EQ(sr.left, er.right);  // aligned at the buddy's right edge, the buddy narrowed
  EXPECT_EQ(sr.top, er.top);
  EXPECT_EQ(sr.right - sr.left, GetSystemMetrics(SM_CXVSCROLL));
  // The low word is the upper limit and the high word the lower one, so the first range has 0 at
  // the top and 100 at the bottom.
  EXPECT_EQ(SendMessage(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));  // 100 down to 0 at first
  // Here the lower limit comes first, in wParam, and the upper in lParam.
  SendMessage(spin, UDM_SETRANGE32, 0, 4);
  SendMessage(spin, UDM_SETPOS32, 0, 3);
  ClickAt(spin, 2, 2);  // the up arrow
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 4);
  ClickAt(spin, 2, 2);  // at the end: asked all the same, the position stays
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 4);
  // A click gives three messages: the question with the step and the old position, the position
  // after the step, and the end. The second question reports 4, and the position told after it is
  // still 4.
  EXPECT_EQ(g_listsHeard, (std::vector<ListsHeard>{{WM_NOTIFY, 309, 1, 3}, {WM_VSCROLL, 309, SB_THUMBPOSITION, 4},
                                         {WM_VSCROLL, 309, SB_ENDSCROLL, 0}, {WM_NOTIFY, 309, 1, 4},
                                         {WM_VSCROLL, 309, SB_THUMBPOSITION, 4}, {WM_VSCROLL, 309, SB_ENDSCROLL, 0}}));
  g_listsHeard.clear();
  // A refused step, and the buddy's arrow keys.
  g_listsDeltaAnswer = 1;
  SetFocus(edit);
  Key(VK_DOWN);
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 4);
  g_listsDeltaAnswer = 0;
  g_listsDeltaChange = -1;  // the parent makes the step two
  // Down proposes -1 and the dialog adds another -1, so the position goes from 4 to 2.
  Key(VK_DOWN);
  EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 2);
  // The 16-bit range and position.
  SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(500, 10));
  int low = 0, high = 0;
  SendMessage(spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 500);
  SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(300, 0));
  // Only the low word is the position; the high word of this answer is an error flag.
  EXPECT_EQ(LOWORD(SendMessage(spin, UDM_GETPOS, 0, 0)), 300);
}

// Fills each control with something to see and saves two pictures. The test checks that they can
// be written; it does not compare them with earlier ones.
TEST_F(Lists, SnapshotOfTheDialog) {
  Fill(301, LB_ADDSTRING, {"Letter", "A4", "Legal", "A5", "B5", "Tabloid"});
  SendMessage(Item(301), LB_SETCURSEL, 1, 0);
  Fill(302, CB_ADDSTRING, {"100", "150", "200", "300"});
  SendMessage(Item(302), CB_SETCURSEL, 2, 0);
  Fill(303, CB_ADDSTRING, {"75", "100"});
  // A text that is not in the list, which only the combo box with an edit field can show.
  SetWindowText(Item(303), "250");
  SetScrollRange(Item(304), SB_CTL, 0, 9, FALSE);
  SetScrollPos(Item(304), SB_CTL, 3, TRUE);
  SetScrollRange(Item(305), SB_CTL, 0, 4, FALSE);
  SetWindowText(Item(306), "The KM-310 scans both sides of a sheet in one pass.\r\nSecond paragraph.\r\nThird.\r\nFourth.");
  SendMessage(Item(307), TBM_SETTICFREQ, 10, 0);
  SendMessage(Item(307), TBM_SETPOS, TRUE, 30);
  SendMessage(Item(309), UDM_SETRANGE32, 0, 10);
  SendMessage(Item(309), UDM_SETPOS32, 0, 5);
  SetWindowText(Item(308), "5");
  const char* dir = getenv("KM310_SNAPSHOT_DIR");
  // Without the variable the pictures go into a folder beside the test program, found through
  // /proc and so independent of the working directory.
  std::filesystem::path out = dir ? std::filesystem::path(dir)
                                  : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  ASSERT_TRUE(SaveWindowPng(m_dlg, (out / "lists_dialog.png").string()));
  SendMessage(Item(302), CB_SHOWDROPDOWN, TRUE, 0);
  // The dropped list is a separate window, so it is reached through the capture and saved as a
  // picture of its own.
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(SaveWindowPng(list, (out / "lists_dropped.png").string()));
  SendMessage(Item(302), CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
