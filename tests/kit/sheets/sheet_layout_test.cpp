// Sheet items and the layout of a sheet: the queue and its identifiers, the panels' templates,
// panels docked on four sides, a panel that hides with its setting, the button row and a sheet
// held inside the work area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SheetTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/msgbox.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "testsupport/Snapshot.h"

namespace {

using namespace sheettest;
using km::platform::ui::ModalScript;

// Checks how sheet items are queued, built and laid out around the tab control. Specs such as
// "ShowTop,top,PANEL_TOP" give tag, side, template and an optional label; they are queued on a
// started driver before RunPropertySheet, which turns them into child windows of the sheet and
// empties the queue. The tests then measure those windows from a scripted step while the sheet is
// open, with rectangles in the sheet's own coordinates. The settings named by the tags decide
// which panels are visible, and UpdateControls applies a changed setting to an open sheet.
constexpr char kLayoutResources[] = R"(
dialog PAGE_SCAN 0 0 212 120
  caption "Scan"
  font 8 "MS Sans Serif"
  groupbox "Paper" 100 6 6 200 50
  ltext "Resolution:" 101 14 20 60 10
  autocheckbox "Duplex" 102 14 36 80 10
  ltext "The scanner takes letter and A4 sheets." 103 6 64 200 10
end
dialog PAGE_IMAGE 0 0 212 120
  caption "Image"
  font 8 "MS Sans Serif"
  groupbox "Brightness" 200 6 6 200 40
end
dialog PANEL_TOP 0 0 200 24
  style 0x40000040
  font 8 "MS Sans Serif"
  ltext "Profile: Office documents" 300 6 6 120 10
end
dialog PANEL_LEFT 0 0 60 100
  style 0x40000040
  font 8 "MS Sans Serif"
  pushbutton "Front" 311 8 14 44 14
  pushbutton "Back" 312 8 32 44 14
end
dialog PANEL_RIGHT 0 0 60 100
  style 0x40000040
  font 8 "MS Sans Serif"
  ltext "Counter" 320 6 4 40 10
  ltext "0001" 321 6 18 40 10 help 77
end
dialog PANEL_BOTTOM 0 0 200 20
  style 0x40000040
  font 8 "MS Sans Serif"
  ltext "Ready" 330 6 6 60 10
  ltext "SDK_RIGHTALIGN" 331 70 6 10 10
  pushbutton "Reset" 332 100 4 40 14
  pushbutton "Test" 333 146 4 40 14
end
dialog PANEL_CAPTIONED 0 0 60 20
  style 0x40c00040
  caption "Not a panel"
  font 8 "MS Sans Serif"
end
)";

class SheetLayoutTest : public SheetTest {
 protected:
  // The settings take m_driver, so they are declared after it and exist before FixUpTagIDs runs.
  // The last argument goes with the member a test fills in: value for 4, rational for 5 and text
  // for 2. All four panel settings start out in the state that shows their panel, ShowRight by
  // staying zero. m_bStarted comes last because nothing can be queued until it is set.
  SheetLayoutTest()
      : m_module("LAYOUT.DLL", {}, kLayoutResources),
        m_top(m_driver, "ShowTop", 0, 4),
        m_left(m_driver, "ShowLeft", 0, 4),
        m_right(m_driver, "ShowRight", 0, 5),
        m_bottom(m_driver, "ShowBottom", 0, 2),
        m_scanner(m_driver, "ScannerID", TAG_SCANNERID, 2) {
    m_driver.FixUpTagIDs();
    m_scanner.text = "KM-310";
    m_top.value = m_left.value = 1;
    m_bottom.text = "on";
    m_driver.m_bStarted = true;
  }
  // Expects an empty queue: each side numbers its own items from 1, so the first ones get 11, 21,
  // 31 and 41. Call it before Run, which uses the queue up.
  void QueueFourSides() {
    EXPECT_EQ(m_driver.AddSheetItemSpec("ShowTop,top,PANEL_TOP"), 11);
    EXPECT_EQ(m_driver.AddSheetItemSpec("ShowLeft,left,PANEL_LEFT,Pages"), 21);
    EXPECT_EQ(m_driver.AddSheetItemSpec("ShowRight,right,PANEL_RIGHT"), 31);
    EXPECT_EQ(m_driver.AddSheetItemSpec("ShowBottom,bottom,PANEL_BOTTOM"), 41);
  }
  // The script must exist before the modal call, which returns only after the scripted OK. A
  // result of 0 stands for that OK.
  int32_t Run(uint32_t flags, std::function<void(HWND)> steps) {
    ModalScript script;
    script.Then(std::move(steps)).Command(IDOK);
    return m_driver.RunPropertySheet(nullptr, "Properties for %s", "PAGE_SCAN|PAGE_IMAGE", flags, 0, nullptr);
  }
  static HWND Tab(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0)); }

  SheetModule m_module;
  SheetDriverC m_driver;
  Setting m_top, m_left, m_right, m_bottom, m_scanner;
};

TEST_F(SheetLayoutTest, ItemsAreQueuedWithTheIdentifiersOfTheirSides) {
  struct Case {
    const char* text;
    int32_t id;  // 0: refused with ZON_ERR_SOFTWARE
  };
  // The order of the rows matters, because a side's identifiers count up: "middle" gets 12 only
  // because the row before it took 11.
  const Case cases[] = {
      {"ShowLeft,left,PANEL_LEFT", 21},
      {"ShowLeft,LEFT,PANEL_LEFT,Label", 22},  // the side in any case
      {"ShowTop,top,PANEL_TOP", 11},
      {"ShowTop,middle,PANEL_TOP", 12},       // another word is the top
      {",right,PANEL_RIGHT", 31},             // no tag: always shown
      {"ShowBottom,Bottom,PANEL_BOTTOM,a,b", 41},
      {"ShowTop,,PANEL_TOP", 0},
      {"ShowTop,top,", 0},
      {"ShowTop", 0},
  };
  SDKDriverBaseC& driver = m_driver;
  driver.m_bStarted = false;
  EXPECT_EQ(driver.AddSheetItemSpec("ShowLeft,left,PANEL_LEFT"), 0);  // not before the start
  EXPECT_EQ(driver.AddSheetItem("PANEL_LEFT", SheetLeft, ""), 0);
  driver.m_bStarted = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.id == 0) {
      // Malformed text throws, while a driver that has not started or a full side answers with 0.
      EXPECT_THROW(driver.AddSheetItemSpec(c.text), int32_t);
      continue;
    }
    EXPECT_EQ(driver.AddSheetItemSpec(c.text), c.id);
  }
  const std::vector<SheetItem>& items = driver.SheetEngine().m_Items.Items();
  // Six rows were accepted; the two calls before the start and the three refused rows left nothing
  // in the queue.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].label, "Label");
  // The spec ended in "a,b": the label stops at the next comma.
  EXPECT_EQ(items[5].label, "a");
  // The extra bit 4 is masked off, so the item still goes to the right side, where 31 is taken and
  // 32 is next.
  EXPECT_EQ(driver.AddSheetItem("PANEL_RIGHT", SheetRight | 4, "Side"), 32);  // the low two bits count
  // The eleventh item of a side would take the next side's identifiers: refused.
  for (int32_t n = 3; n <= 10; ++n) EXPECT_EQ(driver.AddSheetItem("PANEL_LEFT", SheetLeft, ""), 20 + n);
  // The left side now holds 21 to 30; one more would be 31, which already belongs to a right
  // panel.
  EXPECT_EQ(driver.AddSheetItem("PANEL_LEFT", SheetLeft, ""), 0);
  // A full left side does not block the others. The top side had 11 and 12, and its refused rows
  // used up no number, so 13 follows.
  EXPECT_EQ(driver.AddSheetItem("PANEL_TOP", SheetTop, ""), 13);
}

TEST_F(SheetLayoutTest, PanelsAreDockedOnFourSidesAroundTheTabControl) {
  QueueFourSides();
  EXPECT_EQ(Run(SDK_DLG_COPY, [&](HWND sheet) {
              km::test::SaveSnapshot(sheet, "sheet_panels_four_sides");
              const RECT tab = RectIn(Tab(sheet), sheet);
              const RECT top = RectIn(GetDlgItem(sheet, 11), sheet), left = RectIn(GetDlgItem(sheet, 21), sheet);
              const RECT right = RectIn(GetDlgItem(sheet, 31), sheet), bottom = RectIn(GetDlgItem(sheet, 41), sheet);
              RECT client;
              // A client rectangle starts at 0,0, so client.right is also the sheet's width.
              GetClientRect(sheet, &client);
              EXPECT_EQ(top.top, 0);
              EXPECT_EQ(top.right - top.left, client.right);  // stretched over the sheet
              EXPECT_LT(top.bottom, tab.top);
              EXPECT_EQ(left.left, 0);
              EXPECT_LT(left.right, tab.left);
              EXPECT_EQ(left.bottom - left.top, [&] {  // as high as the tab control's client area
                RECT c;
                GetClientRect(Tab(sheet), &c);
                return c.bottom;
              }());
              EXPECT_GT(right.left, tab.right);
              EXPECT_LE(right.right, client.right);
              EXPECT_GE(bottom.top, tab.bottom);
              EXPECT_EQ(bottom.right - bottom.left, client.right);
              // The page shown lies inside the tab control.
              HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
              // Page and tab control are both measured against the sheet, so their edges compare
              // directly.
              const RECT p = RectIn(page, sheet);
              EXPECT_GT(p.left, tab.left);
              EXPECT_GT(p.top, tab.top);
              // The label's group box spans the panel; the bottom panel's line the sheet.
              HWND group = GetWindow(GetDlgItem(sheet, 21), GW_CHILD);
              EXPECT_EQ(TextOf(group), "Pages");
              // The line is the last control added to a bottom panel, so it is the last sibling
              // among the panel's children.
              HWND line = GetWindow(GetWindow(GetDlgItem(sheet, 41), GW_CHILD), GW_HWNDLAST);
              EXPECT_EQ(RectIn(line, sheet).right - RectIn(line, sheet).left, client.right);
              // The buttons after the marker sit against the right: the last ends at the panel's
              // width less the tab control's left offset and 3; the marker is hidden.
              HWND panel = GetDlgItem(sheet, 41);
              EXPECT_FALSE(IsWindowVisible(GetDlgItem(panel, 331)));
              const RECT reset = RectIn(GetDlgItem(panel, 332), panel), test = RectIn(GetDlgItem(panel, 333), panel);
              // In a panel 400 pixels wide with m_iTabLeft at 10, the last button would end at
              // 387.
              EXPECT_EQ(test.right, (bottom.right - bottom.left) - m_driver.SheetEngine().m_Layout.m_iTabLeft - 3);
              // The template puts Reset at 100 with width 40 and Test at 146, which leaves 6
              // dialog units between them. MapDialogRect turns these into pixels, and the move to
              // the right must keep that gap.
              RECT gap{6, 0, 0, 0};
              MapDialogRect(sheet, &gap);
              EXPECT_EQ(test.left - reset.right, gap.left);
              // A control of an extended template keeps its help id.
              EXPECT_EQ(GetWindowContextHelpId(GetDlgItem(GetDlgItem(sheet, 31), 321)), 77u);
              // Default and Copy start at the tab control's left edge, OK and Cancel end at its right.
              EXPECT_EQ(RectIn(GetDlgItem(sheet, SDK_SHEET_DEFAULT), sheet).left, tab.left);
              EXPECT_GT(RectIn(GetDlgItem(sheet, SDK_SHEET_COPY), sheet).left,
                        RectIn(GetDlgItem(sheet, SDK_SHEET_DEFAULT), sheet).right);
              EXPECT_EQ(RectIn(GetDlgItem(sheet, IDCANCEL), sheet).right, tab.right);
              EXPECT_LT(RectIn(GetDlgItem(sheet, IDOK), sheet).right, RectIn(GetDlgItem(sheet, IDCANCEL), sheet).left);
            }),
            0);
  // The queue is forgotten once the sheet has its panels.
  EXPECT_EQ(m_driver.SheetEngine().m_Items.GetCount(), 0);
}

TEST_F(SheetLayoutTest, APanelHidesWithItsSettingAndTheTabControlTakesItsPlace) {
  ASSERT_EQ(m_driver.AddSheetItemSpec("ShowLeft,left,PANEL_LEFT"), 21);
  ASSERT_EQ(m_driver.AddSheetItemSpec("ShowRight,right,PANEL_RIGHT"), 31);
  Run(0, [&](HWND sheet) {
    // m_iTabLeft is where the tab control starts when no left panel is shown, so it serves as the
    // mark for both states.
    const int32_t tabLeft = m_driver.SheetEngine().m_Layout.m_iTabLeft;
    HWND left = GetDlgItem(sheet, 21), right = GetDlgItem(sheet, 31);
    EXPECT_TRUE(IsWindowVisible(left));
    EXPECT_TRUE(IsWindowVisible(right));  // a rational shows its panel while it is zero
    EXPECT_GT(RectIn(Tab(sheet), sheet).left, tabLeft);
    // The two settings work in opposite directions: an integer hides its panel at zero, a rational
    // hides it at anything but zero, here 1/2.
    m_left.value = 0;
    m_right.rational = SDKRatC(1, 2);
    // Changing a setting moves nothing by itself; this call shows or hides the panels and places
    // the tab control again.
    m_driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowVisible(left));
    EXPECT_FALSE(IsWindowVisible(right));
    EXPECT_EQ(RectIn(Tab(sheet), sheet).left, tabLeft);
    HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_GT(RectIn(page, sheet).left, tabLeft);  // the page went with the tab control
    m_left.value = 1;
    m_driver.UpdateControls(1);
    EXPECT_TRUE(IsWindowVisible(left));
    // Only the left panel comes back, and the tab control has to make room for it once more.
    EXPECT_GT(RectIn(Tab(sheet), sheet).left, RectIn(left, sheet).right);
  });
}

TEST_F(SheetLayoutTest, ButtonsBeforeTheSeparatorStartLeftTheOthersEndRight) {
  Run(SDK_DLG_COPY | SDK_DLG_APPLY, [&](HWND sheet) {
    const RECT tab = RectIn(Tab(sheet), sheet);
    std::vector<RECT> r;
    // The indexes used below follow this list: 0 and 1 are Default and Copy, 2 to 4 are OK, Cancel
    // and Apply.
    for (int id : {SDK_SHEET_DEFAULT, SDK_SHEET_COPY, IDOK, IDCANCEL, ID_APPLY_NOW}) r.push_back(RectIn(GetDlgItem(sheet, id), sheet));
    EXPECT_EQ(r[0].left, tab.left);
    EXPECT_LT(r[0].right, r[1].left);
    EXPECT_LT(r[2].right, r[3].left);
    EXPECT_LT(r[3].right, r[4].left);
    EXPECT_EQ(r[4].right, tab.right);
    for (const RECT& b : r) EXPECT_EQ(b.top, r[0].top);
    // The tab order follows the list.
    EXPECT_EQ(GetWindow(GetDlgItem(sheet, SDK_SHEET_COPY), GW_HWNDNEXT), GetDlgItem(sheet, IDOK));
    EXPECT_EQ(GetWindow(GetDlgItem(sheet, IDCANCEL), GW_HWNDNEXT), GetDlgItem(sheet, ID_APPLY_NOW));
  });
}

TEST_F(SheetLayoutTest, PanelsThatCannotBeBuiltAreLeftOut) {
  // Queueing looks at neither the template nor the tag, so all four items get identifiers. The
  // first three fail only when the sheet is built, and the right panel must still appear.
  ASSERT_EQ(m_driver.AddSheetItemSpec("ShowTop,top,PANEL_CAPTIONED"), 11);
  ASSERT_EQ(m_driver.AddSheetItemSpec("ShowTop,top,PANEL_NONE"), 12);
  ASSERT_EQ(m_driver.AddSheetItemSpec("NoSuchTag,left,PANEL_LEFT"), 21);
  ASSERT_EQ(m_driver.AddSheetItemSpec("ShowRight,right,PANEL_RIGHT"), 31);
  Run(0, [&](HWND sheet) {
    EXPECT_EQ(GetDlgItem(sheet, 11), nullptr);
    EXPECT_EQ(GetDlgItem(sheet, 12), nullptr);
    EXPECT_EQ(GetDlgItem(sheet, 21), nullptr);
    EXPECT_NE(GetDlgItem(sheet, 31), nullptr);
  });
  const auto boxes = km::platform::MessageBoxJournal();
  // One box for three panels left out: only the unknown tag is reported, while the captioned and
  // the absent template are dropped silently.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't find tag (NoSuchTag)");
}

// Parses PANEL_BOTTOM's raw resource twice over: once whole, to check the control list it yields,
// and then with ever different shortened lengths. The buffer itself stays complete; only the size
// passed in shrinks, so the parser has to reject the template by that size.
TEST_F(SheetLayoutTest, ATemplateIsReadOnlyWithinItsBytes) {
  HRSRC resource = FindResource(m_module.Handle(), "PANEL_BOTTOM", RT_DIALOG);
  ASSERT_TRUE(resource);
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(m_module.Handle(), resource)));
  const size_t size = SizeofResource(m_module.Handle(), resource);
  SheetItem item;
  item.lSide = SheetBottom;
  item.label = "Tools";
  SheetItemTemplate whole;
  ASSERT_TRUE(whole.Parse(bytes, size, item, &m_driver));
  // The group box is there because the item has a label, and the line because its side is the
  // bottom.
  ASSERT_EQ(whole.m_Controls.size(), 6u);  // the group box, four controls, the line
  EXPECT_EQ(whole.m_Controls.front().kind, SheetItemControl::GroupBox);
  EXPECT_EQ(whole.m_Controls.back().kind, SheetItemControl::Line);
  // PANEL_BOTTOM is 20 units high, so the line sits at 18.
  EXPECT_EQ(whole.m_Controls.back().y, 18);  // the template's height less 2
  // With the group box at index 0, the template's four controls are 1 to 4, and index 4 is the
  // Test button.
  EXPECT_EQ(whole.m_Controls[4].className, "BUTTON");
  EXPECT_EQ(whole.m_strFace, "MS Sans Serif");
  // Lengths go 0, 7, 14 and on, staying below the full size, so the empty buffer is tried too.
  // Each round parses into a new object, free of earlier results.
  for (size_t cut = 0; cut < size; cut += 7) {
    SheetItemTemplate part;
    EXPECT_FALSE(part.Parse(bytes, cut, item, &m_driver)) << cut;
  }
}

TEST_F(SheetLayoutTest, ASheetThatGrewPastTheWorkAreaIsMovedBackIntoIt) {
  // The area has to be set before the sheet opens, and the four panels make the sheet larger than
  // its pages need.
  km::platform::ui::SetWorkArea(RECT{0, 0, 640, 420});
  QueueFourSides();
  RECT sheetRect{};
  // The rectangle is copied while the sheet is open, because its window is gone when Run returns.
  // It is in screen coordinates, as the work area is.
  Run(0, [&](HWND sheet) { GetWindowRect(sheet, &sheetRect); });
  km::platform::ui::SetScreenSize(1024, 768);
  EXPECT_GE(sheetRect.left, 0);
  EXPECT_GE(sheetRect.top, 0);
  EXPECT_LE(sheetRect.right, 640);
}

}  // namespace
