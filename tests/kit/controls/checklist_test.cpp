// The check list: its entries and their boxes (grey for an unavailable tag, fixed for a single
// choice), keys and clicks that skip the unavailable, toggling, the selection written and followed,
// entries removed and inserted in choice order, the first selection when an entry has no item, a
// refresh that keeps a value set elsewhere, an edit committed before the selection moves, and the
// page as PNG.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "ControlTestDriver.h"
#include "kit/controls/SDKCheckListC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/listview.h"
#include "platform/ui/paint.h"
#include "runtime/hostobjects.h"

namespace {

using ctltest::Child;
using ctltest::ClickAt;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::PumpInput;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;
using km::runtime::HostObjectKind;

constexpr char kCheckListPages[] = R"(
dialog CHECKPAGE 0 0 200 110
  caption "Check list"
  font 8 "MS Sans Serif"
  control 700 SDKCheckList "Sides" 8 8 110 60 style 0x50010000
  control 701 SDKStatic "Sides" 126 8 66 10 style 0x50000000
  control 702 SDKEdit "Count" 126 24 40 12 style 0x50010000
  defpushbutton "OK" 1 142 88 50 14
end
)";

// The control's own tag: a text list whose entries name their tags (the second value of each
// entry is the runtime handle of the name).
class EntryListTag : public SettingTag {
 public:
  using SettingTag::SettingTag;
  ~EntryListTag() override { Release(); }

  // Entries as {text, name of its tag}.
  void SetEntries(std::vector<std::pair<std::string, std::string>> entries, std::string value) {
    Release();
    type = 2;
    text = std::move(value);
    for (auto& [entry, name] : entries) {
      m_texts.push_back(entry);
      m_names.push_back(name);
      const uint32_t handle = km::runtime::RegisterHostObject(const_cast<char*>(m_names.back().c_str()), HostObjectKind::Text);
      m_handles.push_back(handle);
      m_items.emplace_back(m_texts.back().c_str(), 0, static_cast<int32_t>(handle));
    }
  }
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceListAsciiC(static_cast<int32_t>(m_items.size()), m_items.data(),
                                       m_items.empty() ? SDKAsciiChoiceItemC() : m_items.front(), nullptr));
  }

 private:
  void Release() {
    for (uint32_t handle : m_handles) km::runtime::UnregisterHostObject(handle);
    m_handles.clear();
    m_items.clear();
    m_texts.clear();
    m_names.clear();
  }
  std::deque<std::string> m_texts, m_names;  // the addresses stay while entries are added
  std::vector<uint32_t> m_handles;
  std::vector<SDKAsciiChoiceItemC> m_items;
};

// The check-box image a row shows, told by two of its pixels: the frame's top-left corner and
// one pixel of the check mark.
int BoxImage(HWND list, int item) {
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
  HDC dc = GetDC(list);
  const COLORREF frame = GetPixel(dc, r.left + 2 + 1, r.top + 1);
  const COLORREF mark = GetPixel(dc, r.left + 2 + 4, r.top + 6);
  ReleaseDC(list, dc);
  const bool fixed = frame == RGB(0, 0, 0);
  if (mark == RGB(255, 255, 255)) return fixed ? 4 : 0;
  if (mark == RGB(0, 0, 0)) return fixed ? 5 : 1;
  if (mark == RGB(192, 192, 192)) return 2;
  if (mark == RGB(128, 128, 128)) return 3;
  return -1;
}

class CheckListControl : public ctltest::ControlPageTest {
 protected:
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    front.LongList({0, 1}, 0);
    back.LongList({0, 1}, 0);
    back.available = false;
    both.LongList({0, 1}, 1);
    fixed.LongList({1}, 1);
    left.LongList({0, 1}, 0);
    count.AnyLong(5);
    sides.SetEntries({{"Front", "Front"}, {"Back", "Back"}, {"Both", "Both"}, {"Fixed", "Fixed"}}, "Front");
  }

  static HWND List(HWND dialog) { return Child(dialog, 700); }
  static int Count(HWND dialog) { return static_cast<int>(SendMessage(List(dialog), LVM_GETITEMCOUNT, 0, 0)); }
  static std::vector<std::string> Items(HWND dialog) {
    std::vector<std::string> out;
    for (int i = 0; i < Count(dialog); ++i) {
      char text[64] = "";
      LVITEM item{};
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessage(List(dialog), LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      out.emplace_back(text);
    }
    return out;
  }
  static int Selected(HWND dialog) {
    return static_cast<int>(SendMessage(List(dialog), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  static void Repaint(HWND dialog) {
    InvalidateRect(List(dialog), nullptr, TRUE);
    UpdateWindow(List(dialog));
  }
  // A click on a row: on its check box, or on its text.
  static void ClickRow(HWND dialog, int item, bool onBox) {
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(List(dialog), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
    ClickAt(dialog, List(dialog), onBox ? 6 : 60, (r.top + r.bottom) / 2);
  }
  static void Press(HWND dialog, int key) {
    km::platform::ui::InjectKeyPress(key);
    PumpInput(dialog);
  }

  ControlModule module{"CTLCHECKLIST.DLL", kCheckListPages};
  ControlDriverC driver{module.Handle()};
  SettingTag front{driver, "Front"};
  SettingTag back{driver, "Back"};
  SettingTag both{driver, "Both"};
  SettingTag fixed{driver, "Fixed"};
  SettingTag left{driver, "Left"};
  SettingTag count{driver, "Count"};
  EntryListTag sides{driver, "Sides"};
};

using Texts = std::vector<std::string>;

TEST_F(CheckListControl, EntriesShowTheirBoxesGreyWhenUnavailableAndFixedForOneChoice) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    EXPECT_EQ(Items(dialog), (Texts{"Front", "Back", "Both", "Fixed"}));
    EXPECT_EQ(Selected(dialog), 0);
    SetFocus(List(dialog));
    PumpInput(dialog);
    Repaint(dialog);
    EXPECT_EQ(BoxImage(List(dialog), 0), 0);
    EXPECT_EQ(BoxImage(List(dialog), 1), 2);
    EXPECT_EQ(BoxImage(List(dialog), 2), 1);
    EXPECT_EQ(BoxImage(List(dialog), 3), 5);
    ctltest::SaveSnapshot(dialog, "kit_checklist");
    // The unavailable entry's text is grey.
    RECT r{LVIR_BOUNDS, 0, 0, 0};
    SendMessage(List(dialog), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    HDC dc = GetDC(List(dialog));
    bool grey = false;
    for (int x = 22; x < 60 && !grey; ++x)
      for (int y = r.top; y < r.bottom && !grey; ++y) grey = GetPixel(dc, x, y) == GetSysColor(COLOR_GRAYTEXT);
    ReleaseDC(List(dialog), dc);
    EXPECT_TRUE(grey);
    // While a scan runs the list is disabled; a tag that cannot be set hides it.
    driver.m_bScanning = true;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowEnabled(List(dialog)));
    driver.m_bScanning = false;
    sides.settable = false;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowVisible(List(dialog)));
  });
}

TEST_F(CheckListControl, KeysAndClicksPassOverAnUnavailableEntry) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    ClickRow(dialog, 1, false);
    ClickRow(dialog, 1, true);
    EXPECT_EQ(Selected(dialog), 0);
    EXPECT_EQ(sides.text, "Front");
    EXPECT_EQ(back.writes, 0);
    SetFocus(List(dialog));
    struct Step {
      int key;
      const char* value;
    } steps[] = {{VK_DOWN, "Both"}, {VK_UP, "Front"}, {VK_END, "Fixed"}, {VK_HOME, "Front"},
                 {VK_NEXT, "Fixed"}, {VK_PRIOR, "Front"}, {VK_UP, "Front"}, {VK_RIGHT, "Front"}};
    for (const Step& s : steps) {
      Press(dialog, s.key);
      EXPECT_EQ(sides.text, s.value) << s.key;
      EXPECT_EQ(Items(dialog)[static_cast<size_t>(Selected(dialog))], s.value) << s.key;
      EXPECT_EQ(TextOf(Child(dialog, 701)), s.value) << s.key;  // the other controls follow
    }
  });
}

TEST_F(CheckListControl, SpaceAndTheBoxToggleAndAFixedBoxStays) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    SetFocus(List(dialog));
    Press(dialog, VK_HOME);
    Press(dialog, VK_SPACE);
    EXPECT_EQ(front.value, 1);
    Repaint(dialog);
    EXPECT_EQ(BoxImage(List(dialog), 0), 1);
    Press(dialog, VK_SPACE);
    EXPECT_EQ(front.value, 0);
    Repaint(dialog);
    EXPECT_EQ(BoxImage(List(dialog), 0), 0);
    // A click on a box toggles its entry and leaves the selection.
    ClickRow(dialog, 2, true);
    EXPECT_EQ(both.value, 0);
    EXPECT_EQ(sides.text, "Front");
    Repaint(dialog);
    EXPECT_EQ(BoxImage(List(dialog), 2), 0);
    // A single choice neither by the box nor by Space.
    ClickRow(dialog, 3, true);
    SetFocus(List(dialog));
    Press(dialog, VK_END);
    Press(dialog, VK_SPACE);
    EXPECT_EQ(fixed.value, 1);
    EXPECT_EQ(fixed.writes, 0);
    Repaint(dialog);
    EXPECT_EQ(BoxImage(List(dialog), 3), 5);
  });
}

TEST_F(CheckListControl, ASelectionWritesTheTagAndARefreshFollowsIt) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    ClickRow(dialog, 2, false);
    EXPECT_EQ(sides.text, "Both");
    EXPECT_EQ(TextOf(Child(dialog, 701)), "Both");
    sides.text = "Fixed";
    driver.UpdateControls(1);
    EXPECT_EQ(Selected(dialog), 3);
    // While the tag is not available a selection is refused.
    sides.available = false;
    LVITEM state{};
    state.state = state.stateMask = LVIS_SELECTED;
    EXPECT_FALSE(SendMessage(List(dialog), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state)));
    EXPECT_EQ(Selected(dialog), 3);
    EXPECT_EQ(sides.text, "Fixed");
  });
}

TEST_F(CheckListControl, EntriesGoAndComeInChoiceOrder) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    back.settable = false;
    driver.UpdateControls(1);
    EXPECT_EQ(Items(dialog), (Texts{"Front", "Both", "Fixed"}));
    back.settable = true;
    sides.SetEntries({{"Front", "Front"}, {"Left", "Left"}, {"Back", "Back"}, {"Both", "Both"}}, "Front");
    driver.UpdateControls(1);
    EXPECT_EQ(Items(dialog), (Texts{"Front", "Left", "Back", "Both"}));
    sides.SetEntries({{"Left", "Left"}, {"Both", "Both"}, {"Nowhere", "NoSuchTag"}}, "Left");
    driver.UpdateControls(1);
    EXPECT_EQ(Items(dialog), (Texts{"Left", "Both"}));
    EXPECT_EQ(Selected(dialog), 0);
  });
}

// A reordered choice moves the items: each tag keeps one item, whose box still sets that tag.
TEST_F(CheckListControl, AReorderedChoiceListsEachEntryOnce) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    ASSERT_EQ(Items(dialog), (Texts{"Front", "Back", "Both", "Fixed"}));
    const struct {
      std::vector<std::pair<std::string, std::string>> entries;
      Texts items;
    } cases[] = {
        {{{"Back", "Back"}, {"Front", "Front"}, {"Both", "Both"}, {"Fixed", "Fixed"}}, {"Back", "Front", "Both", "Fixed"}},
        {{{"Fixed", "Fixed"}, {"Both", "Both"}, {"Back", "Back"}, {"Front", "Front"}}, {"Fixed", "Both", "Back", "Front"}},
        {{{"Both", "Both"}, {"Front", "Front"}, {"Again", "Both"}}, {"Both", "Front"}},
    };
    for (const auto& c : cases) {
      sides.SetEntries(c.entries, "Front");
      driver.UpdateControls(1);
      EXPECT_EQ(Items(dialog), c.items);
    }
    // The box of the first item toggles Both, and only it.
    ClickRow(dialog, 0, true);
    EXPECT_EQ(both.value, 0);
    EXPECT_EQ(front.value, 0);
    ClickRow(dialog, 1, true);
    EXPECT_EQ(front.value, 1);
    EXPECT_EQ(both.value, 0);
  });
}

TEST_F(CheckListControl, TheFirstSelectionIsTheItemOfTheTagsEntry) {
  // The first entry has no item, so the tag's entry is third in the choice but second in the list.
  back.available = true;
  sides.SetEntries({{"Ghost", "NoSuchTag"}, {"Front", "Front"}, {"Back", "Back"}, {"Both", "Both"}}, "Back");
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    EXPECT_EQ(Items(dialog), (Texts{"Front", "Back", "Both"}));
    EXPECT_EQ(Selected(dialog), 1);
    EXPECT_EQ(sides.text, "Back");
  });
}

TEST_F(CheckListControl, ARefreshKeepsAValueSetElsewhere) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    // The selected entry's box changes in the same refresh that brings the new value.
    front.value = 1;
    sides.text = "Both";
    driver.UpdateControls(1);
    EXPECT_EQ(sides.text, "Both");
    EXPECT_EQ(Selected(dialog), 2);
  });
}

TEST_F(CheckListControl, ATypedValueIsCommittedBeforeTheSelectionMoves) {
  RunPage(driver, "CHECKPAGE", [&](HWND dialog) {
    HWND edit = Child(dialog, 702);
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, -1);
    km::platform::ui::InjectText("42");
    PumpInput(dialog);
    EXPECT_EQ(count.value, 5);
    sides.text = "Both";
    driver.UpdateControls(0);
    EXPECT_EQ(count.value, 42);
    EXPECT_EQ(GetFocus(), List(dialog));
    EXPECT_EQ(Selected(dialog), 2);
  });
}

}  // namespace
