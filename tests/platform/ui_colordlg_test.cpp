// The colour dialog: a basic swatch chosen, a colour mixed in the boxes and added to the custom
// colours, the colour it starts on, a cancel, bad records, and the dialog as PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ui/commdlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/gdi.h"
#include "platform/ui/modal.h"
#include "platform/ui/paint.h"
#include "platform/ui/snapshot.h"

namespace {

using km::platform::ui::ModalScript;

// A click in the middle of a swatch.
void ClickSwatch(HWND dlg, int box, int index) {
  // A failed assertion here returns from this helper only: no click is sent and the script goes on
  // to its next step.
  RECT r{};
  ASSERT_TRUE(km::platform::ui::ColorDialogSwatchRect(dlg, box, index, &r));
  // SendMessage returns after the dialog has handled the click, so the next step sees its effect.
  // The point is in client coordinates, x in the low word and y in the high word.
  SendMessage(dlg, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
}

std::string BoxText(HWND dlg, int id) {
  char text[16] = "";
  GetDlgItemText(dlg, id, text, sizeof text);
  return text;
}

// Each test queues its steps in a ModalScript before calling ChooseColor, because that call does
// not return until the dialog closes. The steps then act as the user from inside it.
class ColorDialog : public ::testing::Test {
 protected:
  ColorDialog() {
    // The handler is set for the whole process, so the destructor has to remove it again. With it,
    // a script that never closes its dialog is recorded as a failure.
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "the dialog was left waiting"; });
    // All slots start white, so a test can tell the one slot it changed from its neighbours.
    for (int i = 0; i < 16; ++i) m_custom[i] = RGB(255, 255, 255);
    m_cc.lStructSize = sizeof m_cc;
    m_cc.lpCustColors = m_custom;
  }
  ~ColorDialog() override { km::platform::ui::SetModalStallHandler(nullptr); }
  COLORREF m_custom[16];
  CHOOSECOLOR m_cc{};
};

TEST_F(ColorDialog, ASwatchClickedIsTheColourChosen) {
  ModalScript script;
  script.Then([](HWND dlg) { ClickSwatch(dlg, COLOR_BOX1, 8); })  // second row, first: pure red
      .Then([](HWND dlg) {
        EXPECT_EQ(BoxText(dlg, COLOR_RED), "255");
        EXPECT_EQ(BoxText(dlg, COLOR_GREEN), "0");
        EXPECT_EQ(BoxText(dlg, COLOR_BLUE), "0");
      })
      .Command(IDOK);
  ASSERT_TRUE(ChooseColor(&m_cc));
  // A COLORREF holds red in its lowest byte, so pure red is 0x0000FF and not 0xFF0000.
  EXPECT_EQ(m_cc.rgbResult, 0x0000FFu);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(ColorDialog, AColourMixedInTheBoxesGoesToTheCustomSwatchChosen) {
  ModalScript script;
  // The custom swatch has to be clicked before COLOR_ADD, as it decides which slot takes the mixed
  // colour.
  script.Then([](HWND dlg) { ClickSwatch(dlg, COLOR_CUSTOM1, 3); })
      .Then([](HWND dlg) {
        SetDlgItemText(dlg, COLOR_RED, "10");
        SetDlgItemText(dlg, COLOR_GREEN, "300");  // more than 255 counts as 255
        SetDlgItemText(dlg, COLOR_BLUE, "30");
      })
      .Command(COLOR_ADD)
      .Command(IDOK);
  ASSERT_TRUE(ChooseColor(&m_cc));
  EXPECT_EQ(m_cc.rgbResult, RGB(10, 255, 30));
  // The 300 typed for green arrives as 255. Slot 3 is written in the caller's own array, while
  // slot 2 stays white.
  EXPECT_EQ(m_custom[3], RGB(10, 255, 30));
  EXPECT_EQ(m_custom[2], RGB(255, 255, 255));
}

TEST_F(ColorDialog, StartsOnTheColourGivenOrBlack) {
  // The given colour counts only with CC_RGBINIT. Without the flag the same RGB(1, 2, 3) is
  // ignored and the boxes start at 0.
  struct Case {
    DWORD flags;
    COLORREF given;
    const char* red;
    const char* blue;
  } cases[] = {{CC_RGBINIT, RGB(1, 2, 3), "1", "3"}, {0, RGB(1, 2, 3), "0", "0"}};
  for (const Case& c : cases) {
    m_cc.Flags = c.flags;
    m_cc.rgbResult = c.given;
    ModalScript script;
    script
        .Then([&c](HWND dlg) {
          EXPECT_EQ(BoxText(dlg, COLOR_RED), c.red);
          EXPECT_EQ(BoxText(dlg, COLOR_BLUE), c.blue);
          ClickSwatch(dlg, COLOR_BOX1, 47);  // white, then cancelled
        })
        .Command(IDCANCEL);
    EXPECT_FALSE(ChooseColor(&m_cc));
    // ChooseColor returns FALSE for a cancel and for an error alike; the extended error of 0 marks
    // this as a cancel.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(m_cc.rgbResult, c.given);  // a cancel changes nothing
  }
}

TEST_F(ColorDialog, BadRecordsAreRefused) {
  // Each bad record is a copy of the good one with a single field spoilt, so the error code can be
  // traced to that field.
  CHOOSECOLOR small = m_cc;
  small.lStructSize = 8;
  EXPECT_FALSE(ChooseColor(&small));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  CHOOSECOLOR none = m_cc;
  none.lpCustColors = nullptr;
  EXPECT_FALSE(ChooseColor(&none));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
  RECT r;
  EXPECT_FALSE(km::platform::ui::ColorDialogSwatchRect(nullptr, COLOR_BOX1, 0, &r));
}

TEST_F(ColorDialog, LooksLikeTheColourDialog) {
  m_cc.Flags = CC_RGBINIT;
  m_cc.rgbResult = RGB(0, 128, 128);
  m_custom[0] = RGB(255, 128, 0);
  ModalScript script;
  script
      .Then([](HWND dlg) {
        // Without the environment variable the picture goes to a snapshots folder beside the test
        // program, found through /proc/self/exe.
        const char* dir = getenv("KM310_SNAPSHOT_DIR");
        std::filesystem::path out = dir ? std::filesystem::path(dir)
                                        : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
        std::filesystem::create_directories(out);
        // Paints whatever is pending now, before the picture is saved and a pixel is read back.
        UpdateWindow(dlg);
        EXPECT_TRUE(km::platform::ui::SaveWindowPng(dlg, (out / "colour_dialog.png").string()));
        // The swatches show their colours.
        RECT r{};
        ASSERT_TRUE(km::platform::ui::ColorDialogSwatchRect(dlg, COLOR_CUSTOM1, 0, &r));
        HDC dc = GetDC(dlg);
        EXPECT_EQ(GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(255, 128, 0));
        ReleaseDC(dlg, dc);
      })
      .Command(IDOK);
  ASSERT_TRUE(ChooseColor(&m_cc));
  // Pressing OK without touching anything returns the starting colour.
  EXPECT_EQ(m_cc.rgbResult, RGB(0, 128, 128));
}

}  // namespace
