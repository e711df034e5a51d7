// The static text, check box and radio button controls on a page run by the kit's dialog runner:
// each binds its tag and shows its label or value, a click writes the tag and every live control
// follows; tag-label captions, settings that cannot be set, scans, masks, refused values, an
// unknown tag among controls that appear, focus movement, colours; and the page as PNG.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ControlTestDriver.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCheckBoxC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "testsupport/TempRoot.h"

namespace {

using ctltest::Child;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;
using ctltest::Wrapper;
using km::platform::ui::ModalScript;

// The ids count up from 100 and must match the control numbers in kButtonPage one for one, the
// plain "inch" text at 109 included. An entry added in the middle shifts all the later ones, so
// new ids belong at the end.
enum : int {
  kBrightnessLabel = 100,
  kBrightnessValue,
  kDuplexBox,
  kColourRadio,
  kGreyRadio,
  kStringText,
  kVersionText,
  kMissingBox,
  kWidthLabel,
  kWidthUnit,
  kCropBox,
  kBitBox,
  kSepiaRadio,
  kNumberedText,
};

// The quoted text is what each kit control parses: a static takes a tag, then a label after '?'; a
// check box or radio takes tag, value and caption, split by commas; "#n" shows a string by number.
// "Missing" names a tag the fixture does not create. Style 0x50030000 adds WS_GROUP to the tab
// stop, so the Color radio starts a group.
constexpr char kButtonPage[] = R"(
dialog BUTTONPAGE 0 0 230 170
  caption "Kit controls"
  font 8 "MS Sans Serif"
  control 100 SDKStatic "Brightness?&Brightness :" 8 8 60 10
  control 101 SDKStatic "Brightness<?xml version='1.0'?><properties textcolor='blue'/>" 72 8 40 10
  control 102 SDKCheckBox "Duplex,1,&Duplex scanning" 8 22 110 12 style 0x50010000
  control 103 SDKRadio "Mode,Color,&Color" 8 38 60 12 style 0x50030000
  control 104 SDKRadio "Mode,Gray,&Gray" 8 52 60 12 style 0x50010000
  control 105 SDKStatic "#4502" 8 86 210 10
  control 106 SDKStatic "#0" 8 100 210 10
  control 107 SDKCheckBox "Missing,1,&Missing" 8 114 100 12 style 0x50010000
  control 108 SDKStatic "Width?&Width :" 120 22 50 10
  ltext "inch" 109 172 22 30 10
  control 110 SDKCheckBox "CropDetect,2,Border &Removal~KM7020C~filter" 120 38 100 12 style 0x50010000
  control 111 SDKCheckBox "Flags|0x04,1,&Bit two" 120 52 100 12 style 0x50010000
  control 112 SDKRadio "Mode,Sepia,&Sepia" 120 66 60 12 style 0x50010000
  control 113 SDKStatic "#128" 8 128 210 10
  defpushbutton "OK" 1 60 148 50 14
  pushbutton "Cancel" 2 120 148 50 14
end
dialog LONEPAGE 0 0 120 40
  caption "One control"
  font 8 "MS Sans Serif"
  control 200 SDKCheckBox "Duplex,1,&Duplex" 8 8 100 12 style 0x50010000
end
)";

// Member order matters: the driver is built from the module's handle and each tag from the driver,
// so they are constructed in that order and destroyed in reverse, tags first.
class ButtonControls : public ctltest::ControlPageTest {
 protected:
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    // The last argument is the starting value, which the page then shows as "128".
    brightness.LongRange(0, 255, 1, 128);
    duplex.LongList({0, 1}, 0);
    // "Sepia" is left out on purpose of this list: the page's third Mode radio asks for it and so
    // stands for a value the tag does not offer.
    mode.TextList({"Color", "Gray"}, "Color");
    width.LongRange(0, 100, 1, 8);
    // Together with the related id this hides two items at once: the tag's own label and the plain
    // "inch" text, which has no tag of its own.
    width.settable = false;
    width.related = {kWidthUnit};
    // Starts on 2, the value in the check box's text, so the box opens checked; a click then has
    // two other choices, 0 and 1, to pick from.
    crop.LongList({0, 1, 2}, 2);
    flags.LongRange(0, 15, 1, 0);
  }

  ControlModule module{"CTLBUTTONS.DLL", kButtonPage};
  ControlDriverC driver{module.Handle()};
  // The numbers reappear in decimal in the tag-label captions: 0x502 is 1282 and 0x103 is 259.
  // Mode is given no number, so its caption falls back on the name.
  SettingTag brightness{driver, "Brightness", 0x502};
  SettingTag duplex{driver, "Duplex", 0x103};
  SettingTag mode{driver, "Mode"};
  SettingTag width{driver, "Width", 0x1F0};
  SettingTag crop{driver, "CropDetect", 0x1F1};
  SettingTag flags{driver, "Flags", 0x1F2};
};

// The check state lives in the button inside the wrapper, so the message goes to the child.
LRESULT Checked(HWND dialog, int id) { return SendMessage(Child(dialog, id), BM_GETCHECK, 0, 0); }
// The tab stop is read from the wrapper, not from the button inside it.
bool TabStop(HWND dialog, int id) { return (GetWindowLong(Wrapper(dialog, id), GWL_STYLE) & WS_TABSTOP) != 0; }

TEST_F(ButtonControls, EachControlShowsItsTagAndTheRestOfThePageAppearsWithoutTheUnknownOne) {
  char stringText[SDK_TEXT_BUFFER_SIZE] = "", string128[SDK_TEXT_BUFFER_SIZE] = "";
  // String ids are passed negated: "#4502" on the page is looked up as -4502. Taking the expected
  // text from the same driver keeps the test free of the wording.
  driver.GetString(static_cast<uint32_t>(-4502), stringText);
  driver.GetString(static_cast<uint32_t>(-128), string128);
  // Without this, a failed lookup could let the later comparison pass on two empty strings.
  ASSERT_STRNE(stringText, "");
  // The callback runs while the page is open, so window checks belong inside it; what follows the
  // call sees the state after the page has closed.
  EXPECT_EQ(RunPage(driver, "BUTTONPAGE",
                [&](HWND dialog) {
                  EXPECT_EQ(TextOf(Child(dialog, kBrightnessLabel)), "&Brightness :");
                  EXPECT_EQ(TextOf(Wrapper(dialog, kBrightnessLabel)), "&Brightness :");
                  // Only the value shows; the properties element that follows the tag name sets
                  // the colour and is not part of the text.
                  EXPECT_EQ(TextOf(Child(dialog, kBrightnessValue)), "128");
                  EXPECT_EQ(TextOf(Child(dialog, kDuplexBox)), "&Duplex scanning");
                  EXPECT_EQ(Checked(dialog, kDuplexBox), BST_UNCHECKED);
                  EXPECT_EQ(Checked(dialog, kColourRadio), BST_CHECKED);
                  EXPECT_EQ(Checked(dialog, kGreyRadio), BST_UNCHECKED);
                  // Both radios are declared with a tab stop, yet only the checked one keeps it,
                  // so Tab enters the group at the current choice.
                  EXPECT_TRUE(TabStop(dialog, kColourRadio));
                  EXPECT_FALSE(TabStop(dialog, kGreyRadio));
                  EXPECT_EQ(TextOf(Child(dialog, kStringText)), stringText);
                  EXPECT_EQ(TextOf(Child(dialog, kNumberedText)), string128);
                  EXPECT_EQ(TextOf(Child(dialog, kVersionText)), "Vantor Version DEBUG 1.0.10905.13001");
                  EXPECT_EQ(Checked(dialog, kCropBox), BST_CHECKED);  // its value text is 2
                  // The unknown tag's box is refused; every other control is there.
                  EXPECT_EQ(GetDlgItem(dialog, kMissingBox), nullptr);
                  EXPECT_NE(GetDlgItem(dialog, kSepiaRadio), nullptr);
                  EXPECT_NE(GetDlgItem(dialog, IDOK), nullptr);
                  // A tag that cannot be set hides its label and its related items.
                  EXPECT_FALSE(IsWindowVisible(Wrapper(dialog, kWidthLabel)));
                  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kWidthUnit)));
                  // A value the tag does not offer: shown, never checked, disabled.
                  EXPECT_TRUE(IsWindowVisible(Wrapper(dialog, kSepiaRadio)));
                  EXPECT_FALSE(IsWindowEnabled(Child(dialog, kSepiaRadio)));
                  EXPECT_EQ(Checked(dialog, kSepiaRadio), BST_UNCHECKED);
                  // The page lists 13 kit controls; less the refused one that leaves 12. The
                  // "inch" text and the two push buttons are not counted.
                  EXPECT_EQ(driver.ControlCount(), 12);
                  EXPECT_EQ(duplex.dialogWindow, dialog);  // the buttons tell their tag the page
                  ctltest::SaveSnapshot(dialog, "kit_buttons");
                }),
            0);
  const auto boxes = km::platform::MessageBoxJournal();
  // Exactly one box: the unknown tag is reported once, although the page goes on to refresh its
  // controls.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "VNKIT Create Control");
  EXPECT_EQ(boxes[0].text, "Can't find tag (Missing)");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(driver.ControlCount(), 0);  // every control left the list with its window
}

TEST_F(ButtonControls, SheetPagesAndModelessDialogsKeepTheControlsThatAppear) {
  ModalScript script;
  script.Then([&](HWND sheet) {
    // The callback receives the sheet, but the controls are children of the page inside it, so the
    // page is fetched first.
    HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(page, nullptr);
    EXPECT_NE(GetDlgItem(page, kDuplexBox), nullptr);
    EXPECT_EQ(GetDlgItem(page, kMissingBox), nullptr);
    // The sheet is modal: unless it is closed here, SDKRunDialog does not return.
    SendMessage(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
  });
  EXPECT_EQ(driver.SDKRunDialog(nullptr, "BUTTONPAGE|LONEPAGE,Sheet", SDK_DLG_PROPERTY_SHEET), 0);

  ASSERT_EQ(driver.SDKRunModelessDialog(nullptr, "BUTTONPAGE", nullptr, 0), 0);
  // The modeless call returns with the dialog still open, so its window is taken from the driver
  // and must be closed by the test itself.
  HWND dialog = driver.m_hwndDialog;
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(GetDlgItem(dialog, kDuplexBox), nullptr);
  EXPECT_EQ(GetDlgItem(dialog, kMissingBox), nullptr);
  SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(driver.ControlCount(), 0);
}

TEST_F(ButtonControls, ClicksWriteTheTagAndEveryControlFollows) {
  EXPECT_EQ(RunPage(driver, "BUTTONPAGE",
                [&](HWND dialog) {
                  // Clicks 4 pixels inside the wrapper's left edge at mid height, in screen
                  // coordinates. Injected input is only queued, so the loop dispatches it before
                  // the next expectation looks at the tag.
                  auto click = [&](int id) {
                    RECT r;
                    GetWindowRect(Wrapper(dialog, id), &r);
                    km::platform::ui::InjectClick(r.left + 4, (r.top + r.bottom) / 2);
                    MSG m;
                    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
                  };
                  click(kDuplexBox);
                  EXPECT_EQ(duplex.value, 1);
                  EXPECT_EQ(Checked(dialog, kDuplexBox), BST_CHECKED);
                  click(kDuplexBox);  // checked: the first other choice
                  EXPECT_EQ(duplex.value, 0);
                  EXPECT_EQ(Checked(dialog, kDuplexBox), BST_UNCHECKED);

                  click(kCropBox);  // checked on 2: the first choice that is not 2
                  EXPECT_EQ(crop.value, 0);
                  EXPECT_EQ(Checked(dialog, kCropBox), BST_UNCHECKED);

                  click(kGreyRadio);
                  EXPECT_EQ(mode.text, "Gray");
                  EXPECT_EQ(Checked(dialog, kGreyRadio), BST_CHECKED);
                  EXPECT_EQ(Checked(dialog, kColourRadio), BST_UNCHECKED);
                  // The tab stop moves along with the check mark.
                  EXPECT_TRUE(TabStop(dialog, kGreyRadio));
                  EXPECT_FALSE(TabStop(dialog, kColourRadio));
                  EXPECT_EQ(GetFocus(), Child(dialog, kGreyRadio));

                  // A bit field: the box reads and writes bit 2 only.
                  flags.value = 0x9;
                  // Setting the tag's value directly does not touch the controls; this refresh
                  // does. 0x9 is binary 1001, so the bit of mask 0x04 is clear and the box shows
                  // unchecked.
                  driver.UpdateControls(0);
                  EXPECT_EQ(Checked(dialog, kBitBox), BST_UNCHECKED);
                  click(kBitBox);
                  // 1001 with the 0x04 bit set is 1101, or 0xD: the other bits keep their values.
                  EXPECT_EQ(flags.value, 0xD);
                  EXPECT_EQ(Checked(dialog, kBitBox), BST_CHECKED);

                  // A change made elsewhere reaches every control at the next refresh.
                  brightness.value = 40;
                  driver.UpdateControls(0);
                  EXPECT_EQ(TextOf(Child(dialog, kBrightnessValue)), "40");
                }),
            0);
  EXPECT_EQ(duplex.value, 0);
  EXPECT_EQ(mode.text, "Gray");
}

TEST_F(ButtonControls, AScanOrAnIgnoredTagDisablesAndASettableTagShowsAgain) {
  RunPage(driver, "BUTTONPAGE", [&](HWND dialog) {
    driver.m_bScanning = true;
    driver.UpdateControls(0);
    // A scan disables the controls but leaves them visible, unlike a tag that cannot be set, which
    // hides them.
    for (int id : {kBrightnessLabel, kBrightnessValue, kDuplexBox, kColourRadio, kGreyRadio}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(IsWindowEnabled(Child(dialog, id)));
      EXPECT_TRUE(IsWindowVisible(Wrapper(dialog, id)));
    }
    EXPECT_EQ(Checked(dialog, kColourRadio), BST_CHECKED);  // the state still shows
    // The scan ends before the next refresh, so whatever is still disabled afterwards is due to
    // the tag alone.
    driver.m_bScanning = false;
    // An ignored tag only disables its box; the same box vanishes further down, once the tag
    // cannot be set.
    duplex.ignored = true;
    width.settable = true;
    driver.UpdateControls(0);
    EXPECT_TRUE(IsWindowEnabled(Child(dialog, kColourRadio)));
    EXPECT_FALSE(IsWindowEnabled(Child(dialog, kDuplexBox)));
    EXPECT_TRUE(IsWindowVisible(Wrapper(dialog, kWidthLabel)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, kWidthUnit)));
    EXPECT_EQ(TextOf(Child(dialog, kWidthLabel)), "&Width :");
    duplex.settable = false;
    driver.UpdateControls(0);
    EXPECT_FALSE(IsWindowVisible(Wrapper(dialog, kDuplexBox)));
  });
}

TEST_F(ButtonControls, TagLabelsNameEachTagAndItsValue) {
  // Set before the page runs, so the controls already carry their tag labels when the callback
  // first reads them.
  driver.m_bShowTagInfo = true;
  RunPage(driver, "BUTTONPAGE", [&](HWND dialog) {
    // Val is the value named in the control's own text, not the tag's current one: Duplex is 0
    // here while the caption says 1.
    EXPECT_EQ(TextOf(Child(dialog, kDuplexBox)), "Tag#259  Val=1");
    EXPECT_EQ(TextOf(Wrapper(dialog, kDuplexBox)), "Tag#259  Val=1");
    EXPECT_EQ(TextOf(Child(dialog, kColourRadio)), "[Mode]  Val=Color");
    // A static has no value of its own to name, so the label and the value display of one tag both
    // read just the number.
    EXPECT_EQ(TextOf(Child(dialog, kBrightnessLabel)), "Tag#1282");
    EXPECT_EQ(TextOf(Child(dialog, kBrightnessValue)), "Tag#1282");
    ctltest::SaveSnapshot(dialog, "kit_buttons_tag_labels");
  });
}

TEST_F(ButtonControls, AFailedWriteIsShownInTheHostsFormAndTheButtonFollowsTheTag) {
  // Makes the tag refuse the write, so that the radio has to return to what the tag still holds.
  mode.failWith = ZON_ERR_PARAM;
  driver.m_wErrorTag = 0x12;
  RunPage(driver, "BUTTONPAGE", [&](HWND dialog) {
    // Hands the wrapper the notification its button would send, with no mouse input involved.
    SendMessage(Wrapper(dialog, kGreyRadio), WM_COMMAND, MAKEWPARAM(kGreyRadio, BN_CLICKED),
                reinterpret_cast<LPARAM>(Child(dialog, kGreyRadio)));
    EXPECT_EQ(mode.text, "Color");
    EXPECT_EQ(Checked(dialog, kColourRadio), BST_CHECKED);
    EXPECT_EQ(Checked(dialog, kGreyRadio), BST_UNCHECKED);
  });
  const auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);  // the unknown tag's box, then the write's
  EXPECT_EQ(boxes[1].caption, "Scanner Error");
  EXPECT_NE(boxes[1].text.find("4501"), std::string::npos) << boxes[1].text;
}

TEST_F(ButtonControls, PushMessagesAndColours) {
  RunPage(driver, "BUTTONPAGE", [&](HWND dialog) {
    // The push message does the work of a click: Duplex goes from 0 to 1 before the call returns.
    EXPECT_EQ(SendMessage(Wrapper(dialog, kDuplexBox), SDK_CHECKBOX_PUSH, 0, 0), 1);
    EXPECT_EQ(duplex.value, 1);
    // The wrapper answers its child's colour request with the control's colours: the
    // properties element's, else the tag's own.
    HDC dc = CreateCompatibleDC(nullptr);
    // The wrapper sets its colours on the device context it is handed, so a memory context lets
    // the test read them back.
    SendMessage(Wrapper(dialog, kBrightnessValue), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                reinterpret_cast<LPARAM>(Child(dialog, kBrightnessValue)));
    // A COLORREF holds blue in its high byte, so 'blue' is 0xFF0000 and not 0x0000FF.
    EXPECT_EQ(GetTextColor(dc), 0xFF0000u);
    duplex.textColor = 0x00FF00;
    duplex.backColor = 0x00FFFF;
    // The new tag colours are picked up by a refresh before the wrapper is asked again.
    driver.UpdateControls(0);
    SendMessage(Wrapper(dialog, kDuplexBox), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                reinterpret_cast<LPARAM>(Child(dialog, kDuplexBox)));
    EXPECT_EQ(GetTextColor(dc), 0x00FF00u);
    EXPECT_EQ(GetBkColor(dc), 0x00FFFFu);
    DeleteDC(dc);
    ctltest::SaveSnapshot(dialog, "kit_buttons_coloured");
  });
}

TEST_F(ButtonControls, TheFocusMovesToAnotherTabStopOrStays) {
  RunPage(driver, "LONEPAGE", [&](HWND dialog) {
    // The wrapper window keeps the pointer to its control object in its user data, which gives the
    // test access to MoveFocus.
    auto* box = reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtr(Wrapper(dialog, 200), GWLP_USERDATA));
    ASSERT_NE(box, nullptr);
    SetFocus(box->m_hChild);
    // With a single control on the page neither direction finds a target; the call reports an
    // error and the focus stays where it was.
    EXPECT_EQ(box->MoveFocus(false), ZON_ERR_UNKNOWN);
    EXPECT_EQ(box->MoveFocus(true), ZON_ERR_UNKNOWN);  // the wrapper has no other tab stop beside it
    EXPECT_EQ(GetFocus(), box->m_hChild);
  });
  RunPage(driver, "BUTTONPAGE", [&](HWND dialog) {
    auto* box = reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtr(Wrapper(dialog, kDuplexBox), GWLP_USERDATA));
    SetFocus(GetDlgItem(dialog, IDOK));
    EXPECT_EQ(box->MoveFocus(true), 0);  // the focus is elsewhere: nothing moves
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
    SetFocus(box->m_hChild);
    EXPECT_EQ(box->MoveFocus(true), 0);
    EXPECT_EQ(GetFocus(), Child(dialog, kColourRadio));  // the next tab stop, a wrapper passing it on
  });
}

}  // namespace
