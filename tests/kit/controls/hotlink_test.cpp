// The hot link: its text read, the tag's value underlined in navy (or a colour of its own), the
// target opened through the shell's journal, the pointing hand with its hot spot, and no opening
// while a scan runs.
#include <gtest/gtest.h>

#include <string>

#include "ControlTestDriver.h"
#include "kit/controls/SDKHotLinkC.h"
#include "platform/shell.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace {

using ctltest::Child;
using ctltest::ClickAt;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::PumpInput;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;

// Runs a page with two links bound to the one tag Version and checks what they show and what a
// click on them does. The tag supplies the visible text, while the control's own text supplies the
// target or, on the second link, a colour. Clicks and pointer moves are injected as input, and
// openings are read back from the shell's journal, which outlives a page and so is cleared before
// each fixture test. Changes to the tag or the driver reach the links through UpdateControls.
constexpr char kHotLinkPages[] = R"(
dialog HOTLINKPAGE 0 0 180 60
  caption "Hot link"
  font 8 "MS Sans Serif"
  control 720 SDKHotLink "Version,https://example.com/km310/readme.html" 8 8 120 10 style 0x50000000
  control 721 SDKHotLink "Version<?xml version='1.0'?><properties textcolor='red'/>" 8 22 120 10 style 0x50000000
  defpushbutton "OK" 1 122 40 50 14
end
)";

// Whether any pixel of a window's client area has the colour.
bool HasColour(HWND hwnd, COLORREF colour) {
  RECT r;
  GetClientRect(hwnd, &r);
  HDC dc = GetDC(hwnd);
  // Both loops test the flag, so the search ends at the first exact match; an empty client area
  // gives false.
  bool found = false;
  for (int y = 0; y < r.bottom && !found; ++y)
    for (int x = 0; x < r.right && !found; ++x) found = GetPixel(dc, x, y) == colour;
  ReleaseDC(hwnd, dc);
  return found;
}

class HotLinkControl : public ctltest::ControlPageTest {
 protected:
  // The journal is shared by the process, and the tests count its entries from zero, so it is
  // emptied here.
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    km::platform::ClearShellJournal();
    version.TextList({"2.1"}, "2.1");
  }
  // Order matters: the driver is built from the module's handle and the tag from the driver, and
  // they are destroyed in reverse.
  ControlModule module{"CTLHOTLINK.DLL", kHotLinkPages};
  ControlDriverC driver{module.Handle()};
  SettingTag version{driver, "Version"};
};

TEST(HotLinkText, TheTargetIsEverythingAfterTheFirstComma) {
  struct Case {
    const char* text;
    const char* tag;
    const char* target;
  } cases[] = {{"Version,readme.txt", "Version", "readme.txt"},
               {"Version", "Version", ""},
               {"Version,C:\\Docs,a,b", "Version", "C:\\Docs,a,b"}};
  // Only the first comma separates: "Version,C:\Docs,a,b" keeps both later commas in its target.
  // Without a comma the target is an empty string, and m_pszParam stays null in each case.
  for (const Case& c : cases) {
    SDKHotLinkC control;
    control.ParseText(c.text);
    EXPECT_STREQ(control.m_pszTagName, c.tag);
    EXPECT_STREQ(control.m_szTarget, c.target);
    EXPECT_EQ(control.m_pszParam, nullptr);
  }
}

TEST_F(HotLinkControl, ShowsTheValueUnderlinedInNavyAndOpensItsTarget) {
  RunPage(driver, "HOTLINKPAGE", [&](HWND dialog) {
    HWND link = Child(dialog, 720);
    EXPECT_EQ(TextOf(link), "2.1");
    LOGFONT font{};
    ASSERT_TRUE(GetObject(reinterpret_cast<HGDIOBJ>(SendMessage(link, WM_GETFONT, 0, 0)), sizeof font, &font));
    EXPECT_TRUE(font.lfUnderline);
    EXPECT_TRUE(HasColour(link, SDK_HOTLINK_COLOR));
    EXPECT_TRUE(HasColour(Child(dialog, 721), RGB(255, 0, 0)));
    // The colour from the properties replaces navy rather than joining it.
    EXPECT_FALSE(HasColour(Child(dialog, 721), SDK_HOTLINK_COLOR));
    ctltest::SaveSnapshot(dialog, "kit_hotlink");
    ClickAt(dialog, link, 4, 4);
    const auto journal = km::platform::ShellJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].verb, "open");
    EXPECT_EQ(journal[0].file, "https://example.com/km310/readme.html");
    EXPECT_EQ(journal[0].show, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32.
    EXPECT_GT(journal[0].answer, 32);
    // The text follows the tag.
    version.text = "2.2";
    driver.UpdateControls(1);
    EXPECT_EQ(TextOf(link), "2.2");
  });
}

TEST_F(HotLinkControl, ThePointerIsThePointingHand) {
  RunPage(driver, "HOTLINKPAGE", [&](HWND dialog) {
    RECT r;
    GetWindowRect(Child(dialog, 720), &r);
    // The position is in screen coordinates, three pixels inside the link; the move has to be
    // pumped before GetCursor can show its effect.
    km::platform::ui::InjectMouseMove(r.left + 3, r.top + 3);
    PumpInput(dialog);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(GetCursor(), &info));
    // False marks a cursor, for which the hot spot fields are meaningful.
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 13u);
    EXPECT_EQ(info.yHotspot, 7u);
    BITMAP size{};
    GetObject(info.hbmMask, sizeof size, &size);
    EXPECT_EQ(size.bmWidth, 32);
    EXPECT_EQ(size.bmHeight, 32);
    // The finger's tip (rows 5 and 6), the palm's edge (row 14) and the ground.
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    // A white AND bit keeps the screen and a black one clears it, then the XOR colour is applied.
    // So black with black draws black, as at (12,5), black with white draws white, as at (12,6),
    // and white with black leaves the ground, as at (11,5).
    struct Pixel {
      int x, y;
      COLORREF andMask, xorMask;
    } pixels[] = {{12, 5, black, black}, {11, 5, white, black}, {12, 6, black, white}, {11, 6, black, black},
                  {7, 14, black, black}, {10, 14, black, white}, {5, 14, white, black}, {0, 0, white, black}};
    for (const Pixel& p : pixels) {
      EXPECT_EQ(km::platform::ui::BitmapPixel(info.hbmMask, p.x, p.y), p.andMask) << p.x << "," << p.y;
      EXPECT_EQ(km::platform::ui::BitmapPixel(info.hbmColor, p.x, p.y), p.xorMask) << p.x << "," << p.y;
    }
    // GetIconInfo hands out new bitmaps that the caller has to delete; the cursor itself is not
    // the test's to destroy.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
  });
}

TEST_F(HotLinkControl, WhileAScanRunsAClickOpensNothing) {
  RunPage(driver, "HOTLINKPAGE", [&](HWND dialog) {
    driver.m_bScanning = true;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowEnabled(ctltest::Wrapper(dialog, 720)));
    ClickAt(dialog, Child(dialog, 720), 4, 4);
    EXPECT_TRUE(km::platform::ShellJournal().empty());
    // The scan is ended first, so that the hiding checked below comes from the tag not being
    // settable.
    driver.m_bScanning = false;
    version.settable = false;
    driver.UpdateControls(1);
    EXPECT_FALSE(IsWindowVisible(Child(dialog, 720)));
  });
}

}  // namespace
