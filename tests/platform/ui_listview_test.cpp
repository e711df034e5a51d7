// The list view in its report view: items and their states, the notifications around every
// change of state (and a refused one), single selection, the user's clicks and keys, hit tests,
// the selection mark, owner drawing, scrolling, the image lists it owns, and the dialog as PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/input.h"
#include "platform/ui/listview.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/snapshot.h"

using namespace km::platform::ui;

namespace {

// Runs a dialog holding two report-style list views and checks what it and they do to each other.
// The fixture builds the dialog from the text template, fills both views with the same three rows
// and empties the records before a test body starts. The tests then drive a view by messages,
// injected clicks or key presses, and the dialog procedure copies the notifications and draw
// requests it gets into global vectors. These are compared as whole sequences, so the order of
// notifications counts as much as their content. Messages posted by input or painting take effect
// only once the queue is pumped.
const HMODULE kViewModule = reinterpret_cast<HMODULE>(0x7740000);

// 501: report, single selection, selection always shown, a bar; 502: the same, owner-drawn and
// without a header.
constexpr char kViewTemplate[] = R"(
dialog VIEWDIALOG 0 0 240 150
  style 0x80c800c0
  caption "List views"
  font 8 "MS Sans Serif"
  control 501 SysListView32 "" 8 8 110 80 style 0x5021000d exstyle 0x200
  control 502 SysListView32 "" 124 8 108 80 style 0x5021440d exstyle 0x200
  defpushbutton "OK" 1 180 128 50 14
end
)";

// A copy of the fields of one WM_NOTIFY, taken because the structure behind lParam belongs to the
// sender and need not outlive the message. Equality covers all four fields, so a comparison of two
// vectors also fixes the old and new states.
struct ViewHeard {
  UINT code;
  int item;
  UINT newState;
  UINT oldState;
  bool operator==(const ViewHeard& o) const {
    return code == o.code && item == o.item && newState == o.newState && oldState == o.oldState;
  }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ViewHeard. The code is printed as int because list view notifications are negative numbers held
// in a UINT: LVN_ITEMCHANGED shows as -101.
void PrintTo(const ViewHeard& h, std::ostream* os) {
  *os << "{code " << static_cast<int>(h.code) << " item " << h.item << " new 0x" << std::hex << h.newState
      << " old 0x" << h.oldState << std::dec << "}";
}

// What one WM_DRAWITEM asked for, without its device context, which is good only during the
// message.
struct ViewDrawn {
  UINT item;
  UINT state;
  RECT rect;
  ULONG_PTR data;
};

// Globals, because the dialog procedure is a plain function with no access to the fixture. SetUp
// clears them twice: before the dialog is made and after it is filled.
std::vector<ViewHeard> g_viewHeard;
std::vector<ViewDrawn> g_viewDrawn;
// The answer to LVN_ITEMCHANGING: 0 allows the change, anything else refuses it.
LRESULT g_viewChangingAnswer = 0;

INT_PTR ViewDialogProc(HWND dlg, UINT msg, WPARAM, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(l);
      g_viewHeard.push_back({nm->hdr.code, nm->iItem, nm->uNewState, nm->uOldState});
      // A dialog procedure's return value only says that the message was handled, so the real
      // answer to a notification travels in DWLP_MSGRESULT. Writing 0 for the other codes keeps an
      // earlier refusal from being left there.
      SetWindowLongPtr(dlg, DWLP_MSGRESULT, nm->hdr.code == LVN_ITEMCHANGING ? g_viewChangingAnswer : 0);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      // Nothing is painted here, only recorded. itemData brings back the lParam the row was
      // inserted with.
      if (dis->CtlType == ODT_LISTVIEW) g_viewDrawn.push_back({dis->itemID, dis->itemState, dis->rcItem, dis->itemData});
      return TRUE;
    }
  }
  return FALSE;
}

// Handles what is waiting and returns when the queue is empty, where GetMessage would block. It
// does not call IsDialogMessage, so arrow keys reach the focused view instead of moving the focus
// through the dialog.
void PumpView() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Three images of 16 x 16 in plain colours: red, green, blue.
HIMAGELIST ColourImages() {
  // The list has no mask (no ILC_MASK), which is why ImageList_Add gets a null mask below.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 3, 1);
  // One strip for all three: ImageList_Add cuts it by the image width, 48 / 16 = 3.
  HBITMAP strip = CreateBitmap(48, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 160, 0), RGB(0, 0, 255)};
  for (int i = 0; i < 3; ++i) {
    HBRUSH brush = CreateSolidBrush(colours[i]);
    // A margin of 2 pixels stays unfilled around each colour: image 1 is filled from x = 18 up to,
    // but not including, 30.
    RECT r{i * 16 + 2, 2, i * 16 + 14, 14};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  // The strip must leave the device context before it is added to the list and deleted, since a
  // bitmap still selected cannot be used freely.
  SelectObject(dc, old);
  DeleteDC(dc);
  ImageList_Add(list, strip, nullptr);
  // The image list holds its own copy of the pixels, so the strip can go. The list itself passes
  // to the caller, who destroys it or hands it to a view that will.
  DeleteObject(strip);
  return list;
}

// Gives a test both views with the rows Front, Back and Both at 0, 1 and 2, nothing selected, the
// focus on OK and empty records. TearDown also demands that no window is left, so a test may leave
// behind only children of the dialog.
class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kViewModule, kViewTemplate, &error)) << error;
    g_viewHeard.clear();
    g_viewDrawn.clear();
    g_viewChangingAnswer = 0;
    ResetInput();
    m_dlg = CreateDialogParam(kViewModule, "VIEWDIALOG", nullptr, ViewDialogProc, 0);
    ASSERT_NE(m_dlg, nullptr);
    ShowWindow(m_dlg, SW_SHOW);
    // The focus starts outside both views, so a test can see a click or SetFocus bring it there.
    SetFocus(GetDlgItem(m_dlg, IDOK));
    for (int id : {501, 502}) {
      // The width of 120 is relied on further down: as the right edge of owner-drawn rows, and for
      // the pixel read at x = 118.
      LVCOLUMN column{LVCF_WIDTH | LVCF_TEXT, 0, 120, const_cast<char*>("Setting"), 0, 0};
      SendMessage(View(id), LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
      // An index past the end appends, so 1000 keeps the rows in the order of this list.
      for (const char* text : {"Front", "Back", "Both"}) Insert(id, 1000, text, 0);
    }
    PumpView();
    // Filling the views sends LVN_INSERTITEM and showing 502 asks for drawing. Both are dropped
    // here, after the pump, so that a test sees only what it causes itself.
    g_viewHeard.clear();
    g_viewDrawn.clear();
  }
  void TearDown() override {
    DestroyWindow(m_dlg);
    PumpView();
    UnregisterModuleResources(kViewModule);
    EXPECT_EQ(WindowCount(), 0u);
  }

  HWND View(int id) { return GetDlgItem(m_dlg, id); }
  // Returns the index the row really got, which differs from the one asked for when that lies past
  // the end. The length of the text serves as the row's lParam, so a test can work out the
  // expected value from the text alone.
  int Insert(int id, int at, const char* text, UINT state) {
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = at;
    item.pszText = const_cast<char*>(text);
    item.state = state;
    item.stateMask = LVIS_STATEIMAGEMASK | LVIS_SELECTED;
    item.lParam = static_cast<LPARAM>(std::string(text).size());
    return static_cast<int>(SendMessage(View(id), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  }
  // The row goes in wParam, so iItem stays 0. Only bits in mask change: a state of 0 with
  // LVIS_SELECTED in the mask takes the selection away.
  BOOL SetState(int id, int i, UINT state, UINT mask) {
    LVITEM item{};
    item.state = state;
    item.stateMask = mask;
    return static_cast<BOOL>(SendMessage(View(id), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)));
  }
  UINT State(int id, int i) { return static_cast<UINT>(SendMessage(View(id), LVM_GETITEMSTATE, static_cast<WPARAM>(i), 0xFFFF)); }
  // The zeroed item asks for column 0. Texts longer than 63 characters would come back cut.
  std::string Text(int id, int i) {
    char text[64] = "";
    LVITEM item{};
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessage(View(id), LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  std::vector<std::string> Texts(int id) {
    std::vector<std::string> out;
    for (int i = 0; i < SendMessage(View(id), LVM_GETITEMCOUNT, 0, 0); ++i) out.push_back(Text(id, i));
    return out;
  }
  RECT ItemRect(int id, int i) {
    // LVM_GETITEMRECT reads the wanted part of the row from the left field before it overwrites
    // the rectangle with the answer.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(View(id), LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Takes client coordinates of w. InjectClick wants screen coordinates, and the pump delivers the
  // click before this returns.
  void ClickAt(HWND w, int x, int y) {
    POINT p{x, y};
    ClientToScreen(w, &p);
    InjectClick(p.x, p.y);
    PumpView();
  }
  int Mark(int id) { return static_cast<int>(SendMessage(View(id), LVM_GETSELECTIONMARK, 0, 0)); }

  HWND m_dlg = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(ListView, ItemsKeepTheirTextValueAndStateWhereTheyAreInserted) {
  EXPECT_EQ(Insert(501, 1, "Duplex", INDEXTOSTATEIMAGEMASK(2)), 1);
  EXPECT_EQ(Texts(501), (Strings{"Front", "Duplex", "Back", "Both"}));
  // An insertion tells only the index; the state image given with the row does not appear in the
  // states.
  EXPECT_EQ(g_viewHeard, (std::vector<ViewHeard>{{LVN_INSERTITEM, 1, 0, 0}}));
  char text[64];
  // The size of 4 leaves room for three characters and the closing null, so "Duplex" arrives as
  // "Dup".
  LVITEM item{LVIF_TEXT | LVIF_PARAM | LVIF_STATE, 1, 0, 0, 0xFFFF, text, 4, 0, 0, 0};
  ASSERT_TRUE(SendMessage(View(501), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_STREQ(text, "Dup");  // cut to the buffer
  // The length of "Duplex" as Insert stored it, untouched by the shorter buffer.
  EXPECT_EQ(item.lParam, 6);
  EXPECT_EQ(item.state, INDEXTOSTATEIMAGEMASK(2));
  // A text of another column has nothing; the first column's can be set.
  LVITEM rename{};
  rename.pszText = const_cast<char*>("Two sides");
  EXPECT_TRUE(SendMessage(View(501), LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&rename)));
  EXPECT_EQ(Text(501, 1), "Two sides");
  g_viewHeard.clear();
  EXPECT_TRUE(SendMessage(View(501), LVM_DELETEITEM, 0, 0));
  EXPECT_EQ(Texts(501), (Strings{"Two sides", "Back", "Both"}));
  EXPECT_EQ(g_viewHeard, (std::vector<ViewHeard>{{LVN_DELETEITEM, 0, 0, 0}}));
  // Three rows are left, so 7 names none; the next line passes no item structure at all. Both are
  // answered with FALSE.
  EXPECT_FALSE(SendMessage(View(501), LVM_DELETEITEM, 7, 0));
  EXPECT_FALSE(SendMessage(View(501), LVM_GETITEMA, 0, 0));
}

TEST_F(ListView, EveryChangeOfStateIsAskedForAndToldWithTheWholeState) {
  const UINT on = LVIS_SELECTED | LVIS_FOCUSED;
  ASSERT_TRUE(SetState(501, 0, on, on));
  ASSERT_TRUE(SetState(501, 2, on, on));
  // Single selection: the first item loses both before the third gains them.
  EXPECT_EQ(g_viewHeard, (std::vector<ViewHeard>{{LVN_ITEMCHANGING, 0, on, 0},
                                                 {LVN_ITEMCHANGED, 0, on, 0},
                                                 {LVN_ITEMCHANGING, 0, 0, on},
                                                 {LVN_ITEMCHANGED, 0, 0, on},
                                                 {LVN_ITEMCHANGING, 2, on, 0},
                                                 {LVN_ITEMCHANGED, 2, on, 0}}));
  // A start of -1 makes the search begin with row 0 itself; any other start is left out of its own
  // search.
  EXPECT_EQ(SendMessage(View(501), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessage(View(501), LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // The state image changes with the selection in the state told; nothing is told when nothing
  // changes.
  g_viewHeard.clear();
  ASSERT_TRUE(SetState(501, 2, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK));
  // The same request again still succeeds, yet adds nothing to the record, which holds only the
  // pair from the first call.
  ASSERT_TRUE(SetState(501, 2, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK));
  // The state image index sits in bits 12 to 15, so index 1 is 0x1000. Focused (1) and selected
  // (2) stay in the state, which goes from 0x3 to 0x1003.
  EXPECT_EQ(g_viewHeard, (std::vector<ViewHeard>{{LVN_ITEMCHANGING, 2, on | 0x1000, on},
                                                 {LVN_ITEMCHANGED, 2, on | 0x1000, on}}));
  // A refusal keeps the state and tells no change.
  g_viewHeard.clear();
  g_viewChangingAnswer = 1;
  EXPECT_FALSE(SetState(501, 1, LVIS_SELECTED, LVIS_SELECTED));
  EXPECT_EQ(State(501, 1), 0u);
  ASSERT_FALSE(g_viewHeard.empty());
  // Only the last entry is checked, so the number of questions asked before the refusal is left
  // open. What matters is that no LVN_ITEMCHANGED follows.
  EXPECT_EQ(g_viewHeard.back().code, LVN_ITEMCHANGING);
  EXPECT_FALSE(SetState(501, 5, LVIS_SELECTED, LVIS_SELECTED));
}

TEST_F(ListView, ClicksAndKeysSelectAndMoveTheMark) {
  HWND view = View(501);
  EXPECT_EQ(Mark(501), -1);
  // The first selection made by a program marks its item; a later one does not move the mark.
  SetState(501, 1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Mark(501), 1);
  SetState(501, 2, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(Mark(501), 1);
  const RECT first = ItemRect(501, 0);
  ClickAt(view, 40, (first.top + first.bottom) / 2);
  EXPECT_EQ(GetFocus(), view);
  EXPECT_EQ(State(501, 0), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
  EXPECT_EQ(State(501, 2), 0u);
  EXPECT_EQ(Mark(501), 0);
  // The steps build on each other, starting from row 0 that was just clicked. Down at the last row
  // and Up at the first stay where they are.
  struct Step {
    int key;
    int selected;
  } steps[] = {{VK_DOWN, 1}, {VK_END, 2}, {VK_DOWN, 2}, {VK_HOME, 0}, {VK_UP, 0}};
  for (const Step& s : steps) {
    InjectKeyPress(s.key);
    PumpView();
    // Selection, focus and mark must agree after a key, unlike after a selection by message above,
    // where the mark stayed behind.
    EXPECT_EQ(SendMessage(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), s.selected) << s.key;
    EXPECT_EQ(SendMessage(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), s.selected) << s.key;
    EXPECT_EQ(Mark(501), s.selected) << s.key;
  }
  // Below the items: the selection goes.
  const RECT last = ItemRect(501, 2);
  ClickAt(view, 40, last.bottom + 5);
  EXPECT_EQ(SendMessage(view, LVM_GETSELECTEDCOUNT, 0, 0), 0);
  // The answer is the previous mark. It is still 0 from the last key step, so the click below the
  // rows cleared the selection but left the mark alone.
  EXPECT_EQ(SendMessage(view, LVM_SETSELECTIONMARK, 0, 2), 0);
  EXPECT_EQ(Mark(501), 2);
}

TEST_F(ListView, HitTestsTellTheStateImageTheLabelAndNowhere) {
  HIMAGELIST states = ColourImages();
  // The view now owns the list, since its style lacks LVS_SHAREIMAGELISTS, so the test must not
  // destroy it.
  SendMessage(View(501), LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(states));
  SetState(501, 1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
  const RECT second = ItemRect(501, 1);
  const int y = (second.top + second.bottom) / 2;
  struct Case {
    POINT pt;
    int item;
    UINT flags;
  } cases[] = {
      {{4, y}, 1, LVHT_ONITEMSTATEICON},
      {{40, y}, 1, LVHT_ONITEMLABEL},
      {{4, (ItemRect(501, 0).top + ItemRect(501, 0).bottom) / 2}, 0, LVHT_ONITEMICON},  // no state image
      {{40, ItemRect(501, 2).bottom + 4}, -1, LVHT_NOWHERE},
      {{500, y}, -1, LVHT_NOWHERE},
  };
  for (const Case& c : cases) {
    // iItem starts as 99, a value no case expects, so a view that failed to write it would be
    // noticed.
    LVHITTESTINFO info{c.pt, 0, 99, 0};
    EXPECT_EQ(SendMessage(View(501), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.item) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(info.iItem, c.item);
    EXPECT_EQ(info.flags, c.flags) << c.pt.x << "," << c.pt.y;
  }
  // Rows are as high as the state images.
  EXPECT_GE(second.bottom - second.top, 16);
}

TEST_F(ListView, AnOwnerDrawnViewLeavesEveryRowToItsParent) {
  HWND view = View(502);
  const UINT on = LVIS_SELECTED | LVIS_FOCUSED;
  SetState(502, 1, on, on);
  SetFocus(view);
  PumpView();
  // Emptied after the pump, so that drawing caused by the selection and the focus is not counted
  // with the full repaint below.
  g_viewDrawn.clear();
  InvalidateRect(view, nullptr, TRUE);
  // UpdateWindow paints before it returns, so the records are complete without another pump.
  UpdateWindow(view);
  ASSERT_EQ(g_viewDrawn.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    const ViewDrawn& d = g_viewDrawn[i];
    EXPECT_EQ(d.item, i);
    EXPECT_EQ(d.rect.left, 0);
    EXPECT_EQ(d.rect.right, 120);  // as wide as the column
    // The lParam set by Insert: 5, 4 and 4.
    EXPECT_EQ(d.data, std::string(i == 0 ? "Front" : i == 1 ? "Back" : "Both").size());
    EXPECT_EQ(d.state, i == 1 ? static_cast<UINT>(ODS_SELECTED | ODS_FOCUS) : 0u);
  }
  EXPECT_EQ(g_viewDrawn[0].rect.top, 0);  // no header
  EXPECT_EQ(g_viewDrawn[1].rect.top, g_viewDrawn[0].rect.bottom);
  // Without the focus the selected row is drawn without ODS_FOCUS.
  SetFocus(GetDlgItem(m_dlg, IDOK));
  g_viewDrawn.clear();
  InvalidateRect(view, nullptr, TRUE);
  UpdateWindow(view);
  ASSERT_EQ(g_viewDrawn.size(), 3u);
  // The selection is still reported without the focus because the style contains LVS_SHOWSELALWAYS
  // (0x8).
  EXPECT_EQ(g_viewDrawn[1].state, static_cast<UINT>(ODS_SELECTED));
}

TEST_F(ListView, ABarAppearsWhileTheRowsDoNotFit) {
  HWND view = View(501);
  // The template asks for WS_VSCROLL, but the view drops the bit while all rows fit, so the style
  // tells whether a bar is shown.
  EXPECT_FALSE(GetWindowLong(view, GWL_STYLE) & WS_VSCROLL);
  const int perPage = static_cast<int>(SendMessage(view, LVM_GETCOUNTPERPAGE, 0, 0));
  // With the three rows already there this makes perPage + 6, enough to need scrolling.
  for (int i = 0; i < perPage + 3; ++i) Insert(501, 1000, ("Row " + std::to_string(i)).c_str(), 0);
  EXPECT_TRUE(GetWindowLong(view, GWL_STYLE) & WS_VSCROLL);
  const int last = static_cast<int>(SendMessage(view, LVM_GETITEMCOUNT, 0, 0)) - 1;
  SendMessage(view, LVM_ENSUREVISIBLE, static_cast<WPARAM>(last), FALSE);
  const int top = static_cast<int>(SendMessage(view, LVM_GETTOPINDEX, 0, 0));
  // The last row ends up at the bottom of the page. With 5 rows to a page there would be 11 rows,
  // last = 10 and top = 10 - 5 + 1 = 6.
  EXPECT_EQ(top, last - static_cast<int>(SendMessage(view, LVM_GETCOUNTPERPAGE, 0, 0)) + 1);
  EXPECT_EQ(GetScrollPos(view, SB_VERT), top);
  SendMessage(view, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessage(view, LVM_GETTOPINDEX, 0, 0), 0);
  // The column fills what the others leave.
  RECT client;
  GetClientRect(view, &client);
  // -2 is LVSCW_AUTOSIZE_USEHEADER, which stretches the last column over the remaining width. This
  // view has one column, so it gets the whole client width, already reduced by the bar.
  SendMessage(view, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(static_cast<WORD>(-2), 0));
  EXPECT_EQ(SendMessage(view, LVM_GETCOLUMNWIDTH, 0, 0), client.right);
}

TEST_F(ListView, ItsImageListsGoWithItUnlessShared) {
  const size_t before = ImageListCount();
  HWND owned = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | LVS_REPORT, 0, 0, 50, 50, m_dlg, nullptr, nullptr, nullptr);
  HWND shared = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | LVS_REPORT | LVS_SHAREIMAGELISTS, 0, 0, 50, 50, m_dlg,
                               nullptr, nullptr, nullptr);
  HIMAGELIST kept = ColourImages();
  SendMessage(owned, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(ColourImages()));
  EXPECT_EQ(SendMessage(shared, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(kept)), 0);
  EXPECT_EQ(SendMessage(shared, LVM_GETIMAGELIST, LVSIL_SMALL, 0), reinterpret_cast<LRESULT>(kept));
  // One list in each view. After both are destroyed only the shared one still counts, and the test
  // has to destroy it itself.
  EXPECT_EQ(ImageListCount(), before + 2);
  DestroyWindow(owned);
  DestroyWindow(shared);
  EXPECT_EQ(ImageListCount(), before + 1);
  EXPECT_TRUE(ImageList_Destroy(kept));
}

TEST_F(ListView, LooksLikeAReportView) {
  HWND view = View(501);
  SendMessage(view, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(ColourImages()));
  SendMessage(view, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  // State image indices count from 1, with 0 meaning none: row 0 shows red, row 1 green and row 2
  // blue.
  for (int i = 0; i < 3; ++i) SetState(501, i, INDEXTOSTATEIMAGEMASK(i + 1), LVIS_STATEIMAGEMASK);
  SetState(501, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  SetFocus(view);
  PumpView();
  const char* dir = getenv("KM310_SNAPSHOT_DIR");
  std::filesystem::path out = dir ? std::filesystem::path(dir)
                                  : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  ASSERT_TRUE(SaveWindowPng(m_dlg, (out / "list_view.png").string()));
  // The selected row is highlighted to the column's end (full-row selection), its state image over it.
  HDC dc = GetDC(view);
  const RECT row = ItemRect(501, 1);
  // x = 17 lies just right of the 16-pixel state image; x = 8 on the next line is its middle,
  // where the second image is green. x = 118 is still inside the column of 120.
  EXPECT_EQ(GetPixel(dc, 17, row.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetPixel(dc, 8, (row.top + row.bottom) / 2), RGB(0, 160, 0));
  EXPECT_EQ(GetPixel(dc, 118, row.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(view, dc);
}

}  // namespace
