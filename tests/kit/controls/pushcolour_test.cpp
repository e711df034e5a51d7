// The static push function (its text of one to three fields, the function found under its plain
// or decorated name and called with the driver and the window, a name too long not looked up, the
// tag that shows and enables it) and the custom colour (the tag's colour painted, the colour dialog
// started on it, the colour chosen stored as it is, a cancel, an unavailable or unsettable tag).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ControlTestDriver.h"
#include "kit/controls/SDKCustomColorC.h"
#include "kit/controls/SDKStaticPushFuncC.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/paint.h"

namespace {

using ctltest::Child;
using ctltest::ClickAt;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::ControlOf;
using ctltest::PixelOf;
using ctltest::Redraw;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;
using ctltest::Wrapper;
using km::platform::ui::ModalScript;

const std::string kLongName(130, 'p');

std::string PushColourPages() {
  return R"(
dialog PUSHCOLOURPAGE 0 0 200 110
  caption "Push and colour"
  font 8 "MS Sans Serif"
  control 750 SDKStaticPushFunc "Calibrate" 8 8 80 10 style 0x50000000
  control 751 SDKStaticPushFunc "Eject,Eject the sheet,Duplex" 8 22 80 10 style 0x50000000
  control 752 SDKStaticPushFunc "Missing,Nothing to run" 8 36 80 10 style 0x50000000
  control 753 SDKStaticPushFunc ")" + kLongName + R"(,Long" 8 50 80 10 style 0x50000000
  control 760 SDKCustomColor "Colour" 110 8 40 20 style 0x50010000
  control 761 SDKCustomColor "Shade" 110 34 40 20 style 0x50010000
  defpushbutton "OK" 1 142 90 50 14
end
)";
}

struct PushHeard {
  std::string name;
  SDKDriverBaseC* driver;
  HWND hwnd;
};
std::vector<PushHeard> g_pushHeard;

template <int N>
int32_t RecordPush(SDKDriverBaseC* driver, HWND hwnd) {
  static const char* const names[] = {"Calibrate", "Eject", "Long"};
  g_pushHeard.push_back({names[N], driver, hwnd});
  return 0;
}

COLORREF Centre(HWND hwnd) {
  RECT r;
  GetClientRect(hwnd, &r);
  return PixelOf(hwnd, r.right / 2, r.bottom / 2);
}

std::string ColourBoxText(HWND dialog, int id) {
  char text[16] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

class PushAndColour : public ctltest::ControlPageTest {
 protected:
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    g_pushHeard.clear();
    duplex.LongList({0, 1}, 1);
    colour.AnyLong(0);
    shade.AnyLong(2);
  }

  ControlModule module{"CTLPUSHCOLOUR.DLL", PushColourPages(),
                       {km::platform::Export("Calibrate", &RecordPush<0>),
                        km::platform::Export("_Eject@8", &RecordPush<1>),
                        km::platform::Export(kLongName.c_str(), &RecordPush<2>)}};
  ControlDriverC driver{module.Handle()};
  SettingTag duplex{driver, "Duplex"};
  SettingTag colour{driver, "Colour"};
  SettingTag shade{driver, "Shade"};
};

TEST(StaticPushFuncText, FunctionCaptionAndTag) {
  struct Case {
    const char* text;
    const char* function;
    const char* label;
    const char* tag;
  } cases[] = {{"Calibrate", "Calibrate", nullptr, nullptr},
               {"Eject,Eject the sheet", "Eject", "Eject the sheet", nullptr},
               {"Eject,Eject the sheet,Duplex", "Eject", "Eject the sheet", "Duplex"},
               {"Eject,,Duplex", "Eject", "", "Duplex"},
               {"Eject,a,b,c", "Eject", "a", "b,c"}};
  for (const Case& c : cases) {
    SDKStaticPushFuncC control;
    control.ParseText(c.text);
    EXPECT_STREQ(control.m_pszFunctionName, c.function) << c.text;
    EXPECT_STREQ(control.m_pszLabel, c.label) << c.text;
    EXPECT_STREQ(control.m_pszTagName, c.tag) << c.text;
  }
}

TEST_F(PushAndColour, AStaticPushFunctionRunsItsExportWhenClicked) {
  RunPage(driver, "PUSHCOLOURPAGE", [&](HWND dialog) {
    // One field: the function's name is shown; more: the caption.
    EXPECT_EQ(TextOf(Child(dialog, 750)), "Calibrate");
    EXPECT_EQ(TextOf(Wrapper(dialog, 750)), "Calibrate");
    EXPECT_EQ(TextOf(Child(dialog, 751)), "Eject the sheet");
    ctltest::SaveSnapshot(dialog, "kit_pushcolour");
    ClickAt(dialog, Child(dialog, 750), 3, 3);
    ClickAt(dialog, Child(dialog, 751), 3, 3);  // exported under the decorated name
    ASSERT_EQ(g_pushHeard.size(), 2u);
    EXPECT_EQ(g_pushHeard[0].name, "Calibrate");
    EXPECT_EQ(g_pushHeard[0].driver, &driver);
    EXPECT_EQ(g_pushHeard[0].hwnd, Wrapper(dialog, 750));
    EXPECT_EQ(g_pushHeard[1].name, "Eject");
    EXPECT_EQ(g_pushHeard[1].hwnd, Wrapper(dialog, 751));
    // No such export, and a name longer than a function name may be: nothing runs.
    ClickAt(dialog, Child(dialog, 752), 3, 3);
    ClickAt(dialog, Child(dialog, 753), 3, 3);
    EXPECT_EQ(g_pushHeard.size(), 2u);
  });
}

TEST_F(PushAndColour, TheThirdFieldsTagShowsAndEnablesIt) {
  RunPage(driver, "PUSHCOLOURPAGE", [&](HWND dialog) {
    HWND eject = Child(dialog, 751), calibrate = Child(dialog, 750);
    EXPECT_EQ(ControlOf<SDKStaticPushFuncC>(Wrapper(dialog, 751))->m_pTag, &duplex);
    EXPECT_TRUE(IsWindowVisible(eject));
    EXPECT_TRUE(IsWindowEnabled(eject));
    duplex.available = false;
    driver.UpdateControls(1);
    EXPECT_TRUE(IsWindowVisible(eject));
    EXPECT_FALSE(IsWindowEnabled(eject));
    ClickAt(dialog, eject, 3, 3);
    EXPECT_TRUE(g_pushHeard.empty());
    duplex.settable = false;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowVisible(eject));
    // Without a tag only a scan disables it.
    EXPECT_TRUE(IsWindowEnabled(calibrate));
    driver.m_bScanning = true;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowEnabled(calibrate));
    EXPECT_TRUE(IsWindowVisible(calibrate));
    driver.m_bScanning = false;
  });
}

TEST(CustomColourValues, FixedColoursAndTheDialogsStart) {
  struct Case {
    int32_t value;
    COLORREF painted, dialog;
  } cases[] = {{0, GetSysColor(COLOR_BTNFACE), 0xFFFFFF},
               {1, 0x0000FF, 0x0000FF},
               {2, 0x00FF00, 0x00FF00},
               {3, 0xFF0000, 0xFF0000},
               {4, 4, 4},
               {0x00336699, 0x00336699, 0x00336699}};
  for (const Case& c : cases) {
    EXPECT_EQ(SDKCustomColorC::PaintColor(c.value), c.painted) << c.value;
    EXPECT_EQ(SDKCustomColorC::DialogColor(c.value), c.dialog) << c.value;
  }
}

TEST_F(PushAndColour, ACustomColourStartsTheDialogOnWhiteAndStoresTheColourChosen) {
  RunPage(driver, "PUSHCOLOURPAGE", [&](HWND dialog) {
    HWND swatch = Wrapper(dialog, 760);
    Redraw(swatch, true);
    EXPECT_EQ(Centre(swatch), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(Centre(Wrapper(dialog, 761)), RGB(0, 255, 0));
    {
      ModalScript script;
      script
          .Then([](HWND colours) {
            EXPECT_EQ(ColourBoxText(colours, COLOR_RED), "255");
            EXPECT_EQ(ColourBoxText(colours, COLOR_GREEN), "255");
            EXPECT_EQ(ColourBoxText(colours, COLOR_BLUE), "255");
            RECT r{};
            ASSERT_TRUE(km::platform::ui::ColorDialogSwatchRect(colours, COLOR_BOX1, 8, &r));  // pure red
            SendMessage(colours, WM_LBUTTONDOWN, MK_LBUTTON,
                        MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
          })
          .Command(IDOK);
      ClickAt(dialog, swatch, 5, 5);
      EXPECT_EQ(script.Remaining(), 0u);
    }
    EXPECT_EQ(GetFocus(), swatch);
    EXPECT_EQ(colour.value, 0x0000FF);  // the colour itself, not the fixed red's 1
    Redraw(swatch, true);
    EXPECT_EQ(Centre(swatch), RGB(255, 0, 0));
    ctltest::SaveSnapshot(dialog, "kit_customcolour");
    // Space opens it again, on the colour stored; a cancel changes nothing.
    {
      ModalScript script;
      script
          .Then([](HWND colours) {
            EXPECT_EQ(ColourBoxText(colours, COLOR_RED), "255");
            EXPECT_EQ(ColourBoxText(colours, COLOR_GREEN), "0");
          })
          .Command(IDCANCEL);
      SendMessage(swatch, WM_KEYDOWN, VK_SPACE, 0);
      EXPECT_EQ(script.Remaining(), 0u);
    }
    EXPECT_EQ(colour.value, 0x0000FF);
  });
}

// The custom colours are the process's: one added in a dialog of one driver and kept with OK is
// there in the dialog of another driver; one added and cancelled is not kept.
TEST_F(PushAndColour, TheCustomColoursAreSharedByTheDriversOfTheProcess) {
  const auto clickSwatch = [](HWND colours, int box, int index) {
    RECT r{};
    ASSERT_TRUE(km::platform::ui::ColorDialogSwatchRect(colours, box, index, &r));
    SendMessage(colours, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  // The first driver: red (basic colour 8) into the first custom colour, then blue (basic 28)
  // into the second and cancelled.
  RunPage(driver, "PUSHCOLOURPAGE", [&](HWND dialog) {
    for (const auto& [index, end] : {std::pair{0, IDOK}, std::pair{1, IDCANCEL}}) {
      ModalScript script;
      script
          .Then([&, index = index](HWND colours) {
            clickSwatch(colours, COLOR_CUSTOM1, index);
            clickSwatch(colours, COLOR_BOX1, index == 0 ? 8 : 28);
            SendMessage(colours, WM_COMMAND, COLOR_ADD, 0);
          })
          .Command(end);
      ClickAt(dialog, Wrapper(dialog, 760), 5, 5);
      EXPECT_EQ(script.Remaining(), 0u);
    }
  });
  // A second driver's dialog: the first custom colour is red, the second never came.
  ControlDriverC second{module.Handle()};
  SettingTag secondColour{second, "Colour"};
  SettingTag secondShade{second, "Shade"};
  SettingTag secondDuplex{second, "Duplex"};
  secondColour.AnyLong(0);
  secondShade.AnyLong(2);
  secondDuplex.LongList({0, 1}, 1);
  RunPage(second, "PUSHCOLOURPAGE", [&](HWND dialog) {
    ModalScript script;
    script
        .Then([&](HWND colours) {
          clickSwatch(colours, COLOR_CUSTOM1, 0);
          EXPECT_EQ(ColourBoxText(colours, COLOR_RED), "255");
          EXPECT_EQ(ColourBoxText(colours, COLOR_GREEN), "0");
          EXPECT_EQ(ColourBoxText(colours, COLOR_BLUE), "0");
          clickSwatch(colours, COLOR_CUSTOM1, 1);
          EXPECT_EQ(ColourBoxText(colours, COLOR_BLUE), "0") << "the cancelled colour was not kept";
        })
        .Command(IDCANCEL);
    ClickAt(dialog, Wrapper(dialog, 760), 5, 5);
    EXPECT_EQ(script.Remaining(), 0u);
  });
}

TEST_F(PushAndColour, AnUnavailableColourOpensNoDialogAndAnUnsettableOneIsHidden) {
  RunPage(driver, "PUSHCOLOURPAGE", [&](HWND dialog) {
    HWND swatch = Wrapper(dialog, 761);
    shade.available = false;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowEnabled(swatch));
    {
      ModalScript script;
      script.Then([](HWND) { ADD_FAILURE() << "the colour dialog opened"; }).Command(IDCANCEL);
      SendMessage(swatch, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      EXPECT_EQ(script.Remaining(), 2u);
    }
    EXPECT_EQ(shade.value, 2);
    // Unavailable: a plain rectangle, the colour inside its one-pixel edge.
    Redraw(swatch, true);
    EXPECT_EQ(PixelOf(swatch, 1, 1), RGB(0, 255, 0));
    // A scan does not disable it.
    shade.available = true;
    driver.m_bScanning = true;
    driver.UpdateControls(1);
    EXPECT_TRUE(IsWindowEnabled(swatch));
    driver.m_bScanning = false;
    shade.settable = false;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowVisible(swatch));
  });
}

}  // namespace
