// List boxes of several selected entries: the extended list's clicks with Ctrl and Shift and its
// keys, the multiple-selection list's toggles, the selection messages, the selection that travels
// with an entry, and the keys a list hands its parent first (WM_VKEYTOITEM).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/resources.h"

using namespace km::platform::ui;

namespace {

const HMODULE kMultiListsModule = reinterpret_cast<HMODULE>(0x7731000);

// 311: extended selection, keys to the parent; 312: multiple selection.
constexpr char kMultiListsTemplate[] = R"(
dialog MULTILISTS 0 0 200 120
  caption "Several entries"
  font 8 "MS Sans Serif"
  control 311 LISTBOX "" 8 8 80 90 style 0x50a10c01
  control 312 LISTBOX "" 100 8 80 90 style 0x50a10009
  defpushbutton "OK" 1 140 100 50 14
end
)";

std::vector<int> g_selChanges;  // the ids of the lists that told of a selection change
std::vector<std::pair<int, int>> g_keysHeard;  // {key, focus entry}
LRESULT g_keyAnswer = 0;

INT_PTR MultiListsProc(HWND, UINT msg, WPARAM w, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(w) == LBN_SELCHANGE) g_selChanges.push_back(LOWORD(w));
      return TRUE;
    case WM_VKEYTOITEM:
      g_keysHeard.emplace_back(LOWORD(w), HIWORD(w));
      return g_keyAnswer;
  }
  return FALSE;
}

class MultiLists : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kMultiListsModule, kMultiListsTemplate, &error)) << error;
    g_selChanges.clear();
    g_keysHeard.clear();
    g_keyAnswer = 0;
    ResetInput();
    m_dlg = CreateDialogParam(kMultiListsModule, "MULTILISTS", nullptr, MultiListsProc, 0);
    ASSERT_NE(m_dlg, nullptr);
    ShowWindow(m_dlg, SW_SHOW);
    for (int id : {311, 312})
      for (const char* t : {"Deskew", "Crop", "Smoothing", "Erosion", "Dilation"})
        SendDlgItemMessage(m_dlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    Pump();
  }
  void TearDown() override {
    DestroyWindow(m_dlg);
    Pump();
    UnregisterModuleResources(kMultiListsModule);
    ResetInput();
  }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessage(m_dlg, &m)) DispatchMessage(&m);
  }
  // A click on entry i of a list, with the modifier keys held.
  void ClickEntry(int id, int i, bool shift = false, bool control = false) {
    HWND list = GetDlgItem(m_dlg, id);
    const int row = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    SetKeyDown(VK_SHIFT, shift);
    SetKeyDown(VK_CONTROL, control);
    POINT p{10, row * i + row / 2};
    ClientToScreen(list, &p);
    AdvanceInputTime(1000);  // never a double-click
    InjectClick(p.x, p.y);
    Pump();
    SetKeyDown(VK_SHIFT, false);
    SetKeyDown(VK_CONTROL, false);
  }
  void Key(int id, int vk, bool shift = false) {
    SetFocus(GetDlgItem(m_dlg, id));
    SetKeyDown(VK_SHIFT, shift);
    InjectKeyPress(vk);
    Pump();
    SetKeyDown(VK_SHIFT, false);
  }
  std::vector<int> Selected(int id) {
    HWND list = GetDlgItem(m_dlg, id);
    const int n = static_cast<int>(SendMessage(list, LB_GETSELCOUNT, 0, 0));
    std::vector<int> out(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) {
      EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(out.data())), n);
    }
    return out;
  }
  HWND m_dlg = nullptr;
};

TEST_F(MultiLists, AnExtendedListSelectsOneARunOrSeveralAndTellsEachChange) {
  struct Step {
    const char* name;
    int entry;
    bool shift, control;
    std::vector<int> selected;
  } steps[] = {
      {"a click selects one", 1, false, false, {1}},
      {"Shift+click selects the run from it", 3, true, false, {1, 2, 3}},
      {"Ctrl+click adds one", 0, false, true, {0, 1, 2, 3}},
      {"Ctrl+click takes one away", 2, false, true, {0, 1, 3}},
      {"a plain click starts again", 4, false, false, {4}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    g_selChanges.clear();
    ClickEntry(311, s.entry, s.shift, s.control);
    EXPECT_EQ(Selected(311), s.selected);
    EXPECT_EQ(g_selChanges, std::vector<int>{311});
    EXPECT_EQ(SendDlgItemMessage(m_dlg, 311, LB_GETCURSEL, 0, 0), s.entry);  // the focus entry
  }
  Key(311, VK_UP, true);
  EXPECT_EQ(Selected(311), (std::vector<int>{3, 4}));
  Key(311, VK_HOME);
  EXPECT_EQ(Selected(311), std::vector<int>{0});
}

TEST_F(MultiLists, AMultipleSelectionListTurnsEntriesOnAndOff) {
  ClickEntry(312, 1);
  ClickEntry(312, 3);
  EXPECT_EQ(Selected(312), (std::vector<int>{1, 3}));
  ClickEntry(312, 1);
  EXPECT_EQ(Selected(312), std::vector<int>{3});
  Key(312, VK_DOWN);  // the focus moves on from the last click without selecting
  EXPECT_EQ(Selected(312), std::vector<int>{3});
  Key(312, VK_SPACE);
  EXPECT_EQ(Selected(312), (std::vector<int>{2, 3}));
  EXPECT_EQ(g_selChanges, (std::vector<int>{312, 312, 312, 312}));
}

TEST_F(MultiLists, SelectionMessagesAndTheSelectionTravelsWithItsEntry) {
  HWND list = GetDlgItem(m_dlg, 311);
  EXPECT_EQ(SendMessage(list, LB_SETSEL, TRUE, 1), 0);
  EXPECT_EQ(SendMessage(list, LB_SETSEL, TRUE, 3), 0);
  EXPECT_TRUE(g_selChanges.empty());  // a program's choice is not announced
  EXPECT_GT(SendMessage(list, LB_GETSEL, 3, 0), 0);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 2, 0), 0);
  // Taking an entry out and putting it back elsewhere: the others keep theirs.
  SendMessage(list, LB_DELETESTRING, 1, 0);
  EXPECT_EQ(Selected(311), std::vector<int>{2});
  SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Crop"));
  SendMessage(list, LB_SETSEL, TRUE, 0);
  EXPECT_EQ(Selected(311), (std::vector<int>{0, 3}));
  int two[2] = {-1, -1};
  EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(two)), 1);  // as many as room
  EXPECT_EQ(two[1], -1);
  EXPECT_EQ(SendMessage(list, LB_SETSEL, FALSE, static_cast<LPARAM>(-1)), 0);
  EXPECT_TRUE(Selected(311).empty());
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1, 0), LB_ERR);  // one selection is not this list's
  EXPECT_EQ(SendMessage(list, LB_SETSEL, TRUE, 9), LB_ERR);
  // An emptied list has nothing selected.
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(MultiLists, AListHandsItsKeysToItsParentFirst) {
  ClickEntry(311, 2);
  g_keyAnswer = -2;  // the parent handled it
  Key(311, VK_DOWN);
  EXPECT_EQ(g_keysHeard, (std::vector<std::pair<int, int>>{{VK_DOWN, 2}}));
  EXPECT_EQ(Selected(311), std::vector<int>{2});
  g_keyAnswer = 0;  // not handled: the list acts on it
  Key(311, VK_DOWN);
  EXPECT_EQ(Selected(311), std::vector<int>{3});
  g_keyAnswer = 0;
  Key(311, VK_DELETE);  // a key the list has no use for
  EXPECT_EQ(Selected(311), std::vector<int>{3});
  EXPECT_EQ(g_keysHeard.back(), (std::pair<int, int>{VK_DELETE, 3}));
  // The multiple-selection list does not ask.
  g_keysHeard.clear();
  Key(312, VK_DOWN);
  EXPECT_TRUE(g_keysHeard.empty());
}

}  // namespace
