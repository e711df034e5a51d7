// The edit control: character limits from numbers, blocks and the tag's maximum; committing on
// leaving, or at every keystroke with param "1"; the spin through the choice (typed values
// first, beeps at the ends, 16-bit ranges with an older comctl32); the drop button and its
// drop-down slider; Tab in a box of several lines; and a box outliving its control object.
#include <gtest/gtest.h>

#include <string>

#include "ControlTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCommonControlsC.h"
#include "kit/controls/SDKEditC.h"
#include "platform/msgbox.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "testsupport/TempRoot.h"

namespace {

using ctltest::Child;
using ctltest::ClickAt;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::PumpInput;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;
using ctltest::Wrapper;

constexpr char kEditPages[] = R"(
dialog EDITPAGE 0 0 240 170
  caption "Edit boxes"
  font 8 "MS Sans Serif"
  control 600 SDKEdit "Offset,<limit>" 8 8 60 12 style 0x50010000
  control 601 SDKEdit "Width,<limit>" 8 24 60 12 style 0x50010000
  control 602 SDKEdit "EndorserXOffset,<Limit:3>" 8 40 60 12 style 0x50010000
  control 603 SDKEdit "Name<?xml version='1.0'?><properties limit='3'/>" 8 56 60 12 style 0x50010000
  control 604 SDKEdit "Name<?xml version='1.0'?><properties limit='0'/>" 8 72 60 12 style 0x50010000
  control 605 SDKEdit "Step<?xml version='1.0'?><properties spin='1'/>" 100 8 60 12 style 0x50010000
  control 606 SDKEdit "Step,1" 100 24 60 12 style 0x50010000
  control 607 SDKEdit "Brightness<?xml version='1.0'?><properties combo='1'/>" 100 40 80 12 style 0x50010000
  control 608 SDKEdit "Notes" 100 60 100 40 style 0x50010004
  control 609 SDKEdit "Big,<spin>" 8 88 60 12 style 0x50010000
  control 610 SDKEdit "Dpi,<spin>" 8 104 60 12 style 0x50010000
  defpushbutton "OK" 1 180 150 50 14
end
)";

class EditControls : public ctltest::ControlPageTest {
 protected:
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    offset.LongRange(0, 9999, 1, 12);
    width.RationalRange(SDKRatC(0, 1), SDKRatC(17, 2), SDKRatC(1, 2), SDKRatC(4, 1));
    endorser.LongRange(0, 999, 1, 0);
    name.AnyLong(1);
    step.LongList({0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55}, 35);
    brightness.LongRange(0, 100, 1, 50);
    notes.AnyLong(7);
    big.LongRange(0, 39999, 1, 0);
    dpi.LongRange(0, 200, 5, 100);
  }
  static HWND Spin(HWND dialog, int id) { return ctltest::ControlOf<SDKEditC>(Wrapper(dialog, id))->m_hSpin; }
  static void ClickSpinUp(HWND dialog, int id) { ClickAt(dialog, Spin(dialog, id), 2, 2); }

  ControlModule module{"CTLEDITS.DLL", kEditPages};
  ControlDriverC driver{module.Handle()};
  SettingTag offset{driver, "Offset"};
  SettingTag width{driver, "Width"};
  SettingTag endorser{driver, "EndorserXOffset"};
  SettingTag name{driver, "Name"};
  SettingTag step{driver, "Step"};
  SettingTag brightness{driver, "Brightness"};
  SettingTag notes{driver, "Notes"};
  SettingTag big{driver, "Big"};
  SettingTag dpi{driver, "Dpi"};
};

struct LimitCase {
  int id;
  LRESULT limit;
};

TEST_F(EditControls, LimitsComeFromANumberOrTheTagsMaximum) {
  RunPage(driver, "EDITPAGE", [&](HWND dialog) {
    const LimitCase cases[] = {
        {600, 4},      // "<limit>" on a maximum of 9999
        {601, 6},      // on a maximum of 17/2: "17.000"
        {602, 30000},  // "<Limit:3>": block names are case-sensitive, so no limit
        {603, 3},
        {604, 30000},  // limit='0': none
    };
    for (const LimitCase& c : cases) {
      SCOPED_TRACE(c.id);
      EXPECT_EQ(SendMessage(Child(dialog, c.id), EM_GETLIMITTEXT, 0, 0), c.limit);
    }
    EXPECT_EQ(TextOf(Child(dialog, 600)), "12");
    EXPECT_EQ(TextOf(Child(dialog, 601)), "4");
    ctltest::SaveSnapshot(dialog, "kit_edits");
  });
}

TEST_F(EditControls, WhatIsTypedIsWrittenOnLeavingOrAtOnceWithParamOne) {
  RunPage(driver, "EDITPAGE", [&](HWND dialog) {
    SetFocus(Child(dialog, 600));  // selects the whole text
    km::platform::ui::InjectText("345");
    PumpInput(dialog);
    EXPECT_EQ(offset.value, 12);
    SetFocus(Child(dialog, 601));
    EXPECT_EQ(offset.value, 345);
    SetFocus(Child(dialog, 606));
    km::platform::ui::InjectText("1");
    PumpInput(dialog);
    EXPECT_EQ(step.value, 1);
    km::platform::ui::InjectText("5");
    PumpInput(dialog);
    EXPECT_EQ(step.value, 15);
    EXPECT_EQ(TextOf(Child(dialog, 605)), "15");  // the other box of the tag follows
  });
}

// The texts the boxes show themselves (at their creation, at a refresh of any box) are no edit:
// leaving a box nobody typed into writes nothing, and a typed box's write leaves no box armed.
TEST_F(EditControls, LeavingABoxNobodyTypedIntoWritesNothing) {
  RunPage(driver, "EDITPAGE", [&](HWND dialog) {
    SetFocus(Child(dialog, 600));
    width.rational = SDKRatC(13, 2);  // another box shows a new value meanwhile
    driver.UpdateControls(0);
    EXPECT_EQ(TextOf(Child(dialog, 601)), "13/2");
    SetFocus(Child(dialog, 601));
    SetFocus(Child(dialog, 602));
    EXPECT_EQ(offset.writes, 0);
    EXPECT_EQ(width.writes, 0);

    SetFocus(Child(dialog, 601));
    km::platform::ui::InjectText("3");
    PumpInput(dialog);
    SetFocus(Child(dialog, 600));
    EXPECT_EQ(width.writes, 1);
    EXPECT_EQ(width.rational, SDKRatC(3));
    SetFocus(Child(dialog, 602));
    EXPECT_EQ(offset.writes, 0);
    EXPECT_EQ(endorser.writes, 0);
  });
}

TEST_F(EditControls, TheSpinStepsThroughTheChoiceAndBeepsAtItsEnds) {
  RunPage(driver, "EDITPAGE", [&](HWND dialog) {
    auto* edit = ctltest::ControlOf<SDKEditC>(Wrapper(dialog, 605));
    EXPECT_EQ(edit->CurrentIndex(), 7);  // 35 among 0, 5, ..., 55, by the guess
    int low = -1, high = -1;
    SendMessage(Spin(dialog, 605), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 11);
    ClickSpinUp(dialog, 605);
    EXPECT_EQ(step.value, 40);
    EXPECT_EQ(TextOf(Child(dialog, 605)), "40");
    step.value = 55;
    driver.UpdateControls(0);
    const size_t beeps = km::platform::MessageBeepCount();
    ClickSpinUp(dialog, 605);
    EXPECT_EQ(step.value, 55);
    EXPECT_EQ(km::platform::MessageBeepCount(), beeps + 1);
    // A typed value that was not committed is written before the step is taken from it.
    SetFocus(Child(dialog, 610));
    km::platform::ui::InjectText("120");
    PumpInput(dialog);
    ClickSpinUp(dialog, 610);
    EXPECT_EQ(dpi.value, 125);
    EXPECT_EQ(TextOf(Child(dialog, 610)), "125");
  });
}

TEST_F(EditControls, AnOlderComctl32GetsSixteenBitSpinRanges) {
  struct VersionCase {
    WORD major, minor;
    int high;
  };
  for (const VersionCase& c : {VersionCase{6, 10, 39999}, VersionCase{4, 71, 39999}, VersionCase{4, 70, -25537}}) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    km::platform::ui::SetCommonControlsVersion(c.major, c.minor);
    SDKCommonControlsC::ForgetFileVersions();  // read once per process: each case as a new one
    RunPage(driver, "EDITPAGE", [&](HWND dialog) {
      int low = -1, high = -1;
      SendMessage(Spin(dialog, 609), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
      EXPECT_EQ(low, 0);
      EXPECT_EQ(high, c.high);
    });
  }
}

TEST_F(EditControls, TheDropButtonOpensASliderThatClosesOnAClickOutsideEscOrAltDown) {
  RunPage(driver, "EDITPAGE", [&](HWND dialog) {
    auto* edit = ctltest::ControlOf<SDKEditC>(Wrapper(dialog, 607));
    ASSERT_NE(edit->m_hSlider, nullptr);
    auto* button = ctltest::ControlOf<SDKEditSliderC>(edit->m_hSlider);
    auto openWithAltDown = [&] {
      SetFocus(edit->m_hChild);
      km::platform::ui::InjectKey(VK_MENU, true);
      km::platform::ui::InjectKeyPress(VK_DOWN);
      km::platform::ui::InjectKey(VK_MENU, false);
      PumpInput(dialog);
      return button->m_hPopup && IsWindow(button->m_hPopup);
    };
    ASSERT_TRUE(openWithAltDown());
    // The slider under the box binds the same tag; its trackbar is a window of its own.
    HWND trackbar = GetCapture();
    ASSERT_NE(trackbar, nullptr);
    ctltest::SaveSnapshot(trackbar, "kit_edit_dropdown");
    EXPECT_EQ(SendMessage(trackbar, TBM_GETPOS, 0, 0), 50);
    RECT box, popup;
    GetWindowRect(Wrapper(dialog, 607), &box);
    GetWindowRect(button->m_hPopup, &popup);
    EXPECT_EQ(popup.top, box.bottom);
    EXPECT_EQ(popup.left, box.left);
    ClickAt(dialog, dialog, 4, 4);
    EXPECT_FALSE(IsWindow(button->m_hPopup));

    ASSERT_TRUE(openWithAltDown());
    SetFocus(GetCapture());
    km::platform::ui::InjectKeyPress(VK_ESCAPE);
    PumpInput(dialog);
    EXPECT_FALSE(IsWindow(button->m_hPopup));
    EXPECT_TRUE(IsWindow(dialog));

    ASSERT_TRUE(openWithAltDown());
    SetFocus(GetCapture());
    km::platform::ui::InjectKey(VK_MENU, true);
    km::platform::ui::InjectKeyPress(VK_DOWN);
    km::platform::ui::InjectKey(VK_MENU, false);
    PumpInput(dialog);
    EXPECT_FALSE(IsWindow(button->m_hPopup));
  });
}

TEST_F(EditControls, TabInABoxOfSeveralLinesMovesTheFocus) {
  RunPage(driver, "EDITPAGE", [&](HWND dialog) {
    HWND box = Child(dialog, 608);
    EXPECT_TRUE(GetWindowLong(box, GWL_STYLE) & ES_MULTILINE);
    SetFocus(box);
    km::platform::ui::InjectKeyPress(VK_TAB);
    PumpInput(dialog);
    EXPECT_NE(GetFocus(), box);
    EXPECT_TRUE(IsChild(Wrapper(dialog, 609), GetFocus()));
    SetFocus(box);
    km::platform::ui::SetKeyDown(VK_SHIFT, true);
    km::platform::ui::InjectKeyPress(VK_TAB);
    PumpInput(dialog);
    km::platform::ui::SetKeyDown(VK_SHIFT, false);
    EXPECT_TRUE(IsChild(Wrapper(dialog, 607), GetFocus()));
  });
}

// A procedure above the control's own on the box: when the box goes (after its wrapper's
// object), it hands the control's procedure the keys that procedure reads its object for.
WNDPROC g_boxBelow = nullptr;
int g_handedOn = 0;
LRESULT LateKeysProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DESTROY) {
    CallWindowProc(g_boxBelow, hwnd, WM_SYSKEYDOWN, VK_MENU, LPARAM(1) << 29);
    CallWindowProc(g_boxBelow, hwnd, WM_SYSKEYDOWN, VK_DOWN, LPARAM(1) << 29);
    CallWindowProc(g_boxBelow, hwnd, WM_CHAR, '\t', 0);
    ++g_handedOn;
  }
  return CallWindowProc(g_boxBelow, hwnd, msg, w, l);
}

TEST_F(EditControls, ABoxOutlivingItsControlObjectNoLongerReachesIt) {
  g_handedOn = 0;
  RunPage(driver, "EDITPAGE", [&](HWND dialog) {
    for (int id : {607, 608}) {  // both boxes the control subclasses (combo mode, several lines)
      HWND box = Child(dialog, id);
      g_boxBelow = reinterpret_cast<WNDPROC>(GetWindowLongPtr(box, GWLP_WNDPROC));
      SetWindowLongPtr(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LateKeysProc));
    }
  });
  EXPECT_EQ(g_handedOn, 2);
}

}  // namespace
