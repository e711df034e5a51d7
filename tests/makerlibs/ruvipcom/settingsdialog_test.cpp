// The settings dialog component, answered by a script: a bar-code step's codes to read, another
// step's settings text (a text it cannot use keeps the dialog open), and Cancel, which changes
// nothing. The dialogs are saved as PNG beside the test program.
#include <string>

#include "IPComTest.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "testsupport/Snapshot.h"

namespace {

using ipcomtest::IPComTest;
using ipcomtest::Text;
namespace ip = km::ipcomp;

// Opens the settings dialog on a step while a script works its controls, then reads the step's
// settings to see what the answer changed. The script has to exist before Show is called, because
// ShowSettings comes back only once the dialog is closed. Show gives 1 after OK and 0 after
// Cancel; -1 means that the dialog object could not be created.
class IPComSettingsDialogTest : public IPComTest {
 protected:
  // Shows a step's settings; the dialog's answer.
  LONG Show(ip::IIPStep* step, SHORT flag) {
    ip::IIPSettingsDialog* dialog = Create<ip::IIPSettingsDialog>(ip::CLSID_SettingsDialog, ip::IID_IIPSettingsDialog);
    LONG answer = -1;
    if (dialog) {
      EXPECT_EQ(dialog->ShowSettings(step, flag, &answer), S_OK);
      dialog->Release();
    }
    return answer;
  }
  static std::string Settings(ip::IIPStep* step) {
    BSTR text = nullptr;
    step->GetSettings(&text);
    return Text(text);
  }
};

TEST_F(IPComSettingsDialogTest, TheBarcodeStepsCodesAreChosenByCheckBoxes) {
  ip::IIPStep* step = Create<ip::IIPStep>(ip::CLSID_BarcodeDetectionV2, ip::IID_IIPStep);
  ASSERT_NE(step, nullptr);
  {
    // The braces end this script before the next one is made for the second dialog.
    km::platform::ui::ModalScript script;
    script
        .Then([](HWND dialog) {
          EXPECT_EQ(IsDlgButtonChecked(dialog, 101), static_cast<UINT>(BST_CHECKED));
          EXPECT_EQ(IsDlgButtonChecked(dialog, 102), static_cast<UINT>(BST_CHECKED));
          char text[64] = "";
          GetDlgItemText(dialog, 103, text, sizeof text);
          EXPECT_STREQ(text, "CodeTypes=33");  // shown with the flag
          km::test::SaveSnapshot(dialog, "ipcom_barcode_settings");
        })
        .Click(102)
        .Command(IDOK);
    EXPECT_EQ(Show(step, 1), 1);
  }
  // Clearing box 102 took 1 out of the mask: 33 - 1 = 32.
  EXPECT_EQ(Settings(step), "CodeTypes=32");
  {
    km::platform::ui::ModalScript script;
    // Box 101 is clicked before Cancel so that there is a change to throw away; without it, an
    // unchanged mask would prove nothing.
    script.Then([](HWND dialog) { EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 103))); }).Click(101).Command(IDCANCEL);
    EXPECT_EQ(Show(step, 0), 0);
  }
  EXPECT_EQ(Settings(step), "CodeTypes=32");
  step->Release();
}

TEST_F(IPComSettingsDialogTest, AnotherStepsSettingsTextIsEditedAndCheckedBeforeItIsTaken) {
  ip::IIPStep* step = Create<ip::IIPStep>(ip::CLSID_Deskew, ip::IID_IIPStep);
  ASSERT_NE(step, nullptr);
  // The counter runs on from earlier beeps, so only the difference to this starting value counts.
  const size_t beeps = km::platform::MessageBeepCount();
  km::platform::ui::ModalScript script;
  script
      .Then([](HWND dialog) {
        char caption[64] = "";
        GetWindowText(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Deskew Settings");
        SetDlgItemText(dialog, 101, "Direction=9x");
      })
      .Command(IDOK)
      .Then([beeps](HWND dialog) {
        EXPECT_TRUE(IsWindow(dialog));  // still open
        EXPECT_EQ(km::platform::MessageBeepCount(), beeps + 1);
        SetDlgItemText(dialog, 101, "Direction=1;FillColor=0");
        km::test::SaveSnapshot(dialog, "ipcom_step_settings");
      })
      .Command(IDOK);
  // One call spans both presses of OK: the first is refused with a beep, the second closes the
  // dialog with 1.
  EXPECT_EQ(Show(step, 0), 1);
  // Settings the typed text leaves out keep their values, and the step lists them in its own
  // order, not in the order typed.
  EXPECT_EQ(Settings(step), "AutoAngle=1;MaxAngle=100;FillColor=0;Direction=1");
  step->Release();
}

TEST_F(IPComSettingsDialogTest, AStepOfNoServerIsRefused) {
  ip::IIPSettingsDialog* dialog = Create<ip::IIPSettingsDialog>(ip::CLSID_SettingsDialog, ip::IID_IIPSettingsDialog);
  ASSERT_NE(dialog, nullptr);
  // Starts at a value the dialog would not give, so the 0 below shows that the answer is written
  // even when the call is refused.
  LONG answer = 7;
  EXPECT_EQ(dialog->ShowSettings(nullptr, 0, &answer), E_POINTER);
  EXPECT_EQ(answer, 0);
  ip::IIPImage* notAStep = Create<ip::IIPImage>(ip::CLSID_Image, ip::IID_IIPImage);
  // An image is a live object but does not answer the step interface, hence E_NOINTERFACE and not
  // E_POINTER. No script is waiting, so both refusals have to come before any dialog opens.
  EXPECT_EQ(dialog->ShowSettings(notAStep, 0, &answer), E_NOINTERFACE);
  notAStep->Release();
  dialog->Release();
}

}  // namespace
