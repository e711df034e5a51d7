// The tone-curve box of a driver opened through ZonMain, on a test dialog whose template holds
// the placeholder 1234: what it paints, what a click and a drag in it write, and the closing and
// confirming the driver's dialog procedure handles, all through real window messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/settings/GammaTags.h"
#include "driver/settings/ToneCurveBox.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "object_zonmain_fixture.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"

namespace {

const HMODULE kToneModule = reinterpret_cast<HMODULE>(0x7731000);
constexpr int kBox = km::driver::kToneCurveBoxId;

constexpr char kToneTemplates[] = R"(language 0x0409

dialog TONEDIALOG 0 0 200 150
  caption "Tone curve"
  font 8 "MS Sans Serif"
  control 1234 STATIC "" 30 10 100 92 style 0x50000000
  defpushbutton "OK" 1 40 128 50 14
  pushbutton "Cancel" 2 100 128 50 14
end

dialog PLAINDIALOG 0 0 120 60
  caption "Plain"
  font 8 "MS Sans Serif"
  defpushbutton "OK" 1 10 40 50 14
end
)";

// The commands each test dialog received.
std::vector<int>& ToneCommands() {
  static std::vector<int> commands;
  return commands;
}

INT_PTR ToneDialogProc(HWND, UINT uMsg, WPARAM wParam, LPARAM) {
  if (uMsg == WM_INITDIALOG) return TRUE;
  if (uMsg == WM_COMMAND) {
    ToneCommands().push_back(LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class ToneCurveBoxTest : public km::test::ZonMainDriverTest {
 protected:
  void SetUp() override {
    ZonMainDriverTest::SetUp();
    std::string error;
    ASSERT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(kToneModule, kToneTemplates, &error)) << error;
    ToneCommands().clear();
  }
  void TearDown() override {
    for (HWND dialog : m_dialogs)
      if (IsWindow(dialog)) DestroyWindow(dialog);
    km::platform::ui::SetKeyDown(VK_LBUTTON, false);
    km::platform::ui::UnregisterModuleResources(kToneModule);
    ZonMainDriverTest::TearDown();
  }
  PelmoDriverC& DriverFor(uint32_t handle) { return *DriverOf(handle); }

  // A dialog of the driver with the box (client size side x side), entered in its open-dialog
  // list under the id and given the driver's procedure.
  HWND OpenBox(uint32_t handle, int side = 150, int32_t lDialogId = 12, const char* pszTemplate = "TONEDIALOG") {
    HWND dialog = CreateDialogParam(kToneModule, pszTemplate, nullptr, ToneDialogProc, 0);
    EXPECT_NE(dialog, nullptr);
    m_dialogs.push_back(dialog);
    if (HWND box = GetDlgItem(dialog, kBox)) SetWindowPos(box, nullptr, 0, 0, side, side, SWP_NOMOVE | SWP_NOZORDER);
    PelmoDriverC& driver = DriverFor(handle);
    for (auto& entry : driver.m_OpenDialogs.entries) {
      if (entry.hWnd) continue;
      entry = {dialog, lDialogId};
      break;
    }
    EXPECT_TRUE(km::driver::InstallDialogSubclass(driver, dialog));
    return dialog;
  }
  // A point of the box (its client coordinates) as the dialog's mouse messages carry it.
  static LPARAM At(HWND dialog, int x, int y) {
    POINT p{x, y};
    MapWindowPoints(GetDlgItem(dialog, kBox), dialog, &p, 1);
    return MAKELPARAM(p.x, p.y);
  }
  static void Click(HWND dialog, int x, int y) {
    SendMessage(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(dialog, x, y));
    SendMessage(dialog, WM_LBUTTONUP, 0, At(dialog, x, y));
  }
  // Presses at the first point, moves with the button held through the others, and releases.
  static void Drag(HWND dialog, const std::vector<POINT>& points) {
    km::platform::ui::SetKeyDown(VK_LBUTTON, true);
    SendMessage(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(dialog, points[0].x, points[0].y));
    for (size_t i = 1; i < points.size(); ++i)
      SendMessage(dialog, WM_MOUSEMOVE, MK_LBUTTON, At(dialog, points[i].x, points[i].y));
    km::platform::ui::SetKeyDown(VK_LBUTTON, false);
    SendMessage(dialog, WM_LBUTTONUP, 0, At(dialog, points.back().x, points.back().y));
  }
  // The grey front table as stored.
  std::vector<int32_t> Stored(uint32_t handle) {
    auto& table = DriverFor(handle).Tags().GammaGrayFront;
    std::vector<int32_t> entries;
    for (int32_t i = 0; i < 256; ++i) entries.push_back(table.SDKTagLongC::GetLong(i));
    return entries;
  }
  // Custom gamma on and the grey front channel in the curve mode.
  void CurveMode(uint32_t handle) {
    PelmoTagSetC& tags = DriverFor(handle).Tags();
    tags.Gamma.SetLong(0, 1);
    tags.GammaColor.SetLong(0, 1);
    tags.GammaMode.SetLong(0, 0);
  }
  // The pixel of the box's bitmap at (x, y) as the dialog shows it.
  static COLORREF BoxPixel(HWND dialog, HBITMAP shown, int x, int y) {
    RECT window;
    GetWindowRect(dialog, &window);
    RECT box;
    GetWindowRect(GetDlgItem(dialog, kBox), &box);
    return km::platform::ui::BitmapPixel(shown, box.left - window.left + x, box.top - window.top + y);
  }

  std::vector<HWND> m_dialogs;
};

TEST_F(ToneCurveBoxTest, PaintsTheDiagonalWhileGammaIsOffAndTheTableOtherwise) {
  m_handle = OpenDriver();
  HWND dialog = OpenBox(m_handle);
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), paper = GetSysColor(COLOR_WINDOW);
  // A 150-pixel box: the bitmap is 152 square; the diagonal runs from (0, 151) to (151, 0).
  HBITMAP shown = km::platform::ui::RenderWindow(dialog);
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kBox))) << "the placeholder hides";
  for (int x : {20, 75, 130}) EXPECT_EQ(BoxPixel(dialog, shown, x, 151 - x), ink) << x;
  EXPECT_EQ(BoxPixel(dialog, shown, 30, 20), paper);
  EXPECT_EQ(BoxPixel(dialog, shown, 0, 0), ink) << "the border";
  DeleteObject(shown);

  // A table of one level, 200: a dot per entry at y = 152 - 200 x 151 / 256 - 1 = 34.
  CurveMode(m_handle);
  for (int32_t i = 0; i < 256; ++i) DriverFor(m_handle).Tags().GammaGrayFront.SetLong(i, 200);
  shown = km::platform::ui::RenderWindow(dialog);
  for (int32_t i : {0, 128, 255}) EXPECT_EQ(BoxPixel(dialog, shown, i * 151 / 256, 34), ink) << i;
  EXPECT_EQ(BoxPixel(dialog, shown, 30, 121), paper) << "no diagonal";
  DeleteObject(shown);
  EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, ::testing::TempDir() + "km310_tone_curve_box.png"));

  // The factor mode shows the factor's curve: 2.2 takes the level 64 to 136.
  DriverFor(m_handle).Tags().GammaMode.SetLong(0, 1);
  DriverFor(m_handle).Tags().GammaFactor.SetRational(0, SDKRatC(11, 5));
  shown = km::platform::ui::RenderWindow(dialog);
  EXPECT_EQ(BoxPixel(dialog, shown, 64 * 151 / 256, 152 - 136 * 151 / 256 - 1), ink);
  DeleteObject(shown);
  EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, ::testing::TempDir() + "km310_tone_curve_factor.png"));
}

TEST_F(ToneCurveBoxTest, AClickInTheCurveModeSetsTheEntriesUnderItsColumn) {
  m_handle = OpenDriver();
  HWND dialog = OpenBox(m_handle);
  CurveMode(m_handle);
  // Column 76 of 151 holds entries 128 and 129; row 75 is the level 255 - 75 x 256 / 151 = 128.
  Click(dialog, 76, 75);
  const std::vector<int32_t> stored = Stored(m_handle);
  EXPECT_EQ(stored[127], 127);
  EXPECT_EQ(stored[128], 128);
  EXPECT_EQ(stored[129], 128);
  EXPECT_EQ(stored[130], 130);
  // Outside the box a click writes nothing; without custom gamma neither.
  Click(dialog, 160, 75);
  DriverFor(m_handle).Tags().Gamma.SetLong(0, 0);
  Click(dialog, 10, 10);
  EXPECT_EQ(Stored(m_handle), stored);
}

TEST_F(ToneCurveBoxTest, ADragFillsAStraightLineAndAPointerOutsideIsClipped) {
  m_handle = OpenDriver();
  HWND dialog = OpenBox(m_handle);
  CurveMode(m_handle);
  // From (30, 120), the entry 50 at the level 52, to (90, 40), the entries up to 153 at 188.
  Drag(dialog, {{30, 120}, {90, 40}});
  std::vector<int32_t> stored = Stored(m_handle);
  EXPECT_EQ(stored[49], 49);
  for (int32_t i = 50; i <= 153; ++i) {
    const double onLine = 52 + (i - 50) * (188.0 - 52) / (153 - 50);
    EXPECT_NEAR(stored[static_cast<size_t>(i)], onLine, 1.0) << i;
  }
  EXPECT_EQ(stored[154], 154);

  // On to a point outside: the segment to it, clipped to the table; further out, nothing; back
  // inside, the segment from the last point outside.
  Drag(dialog, {{90, 40}, {200, 20}});
  stored = Stored(m_handle);
  EXPECT_NEAR(stored[152], 188, 1);
  EXPECT_NEAR(stored[255], 188 + (255 - 152) * (222.0 - 188) / (339 - 152), 1.0);
  km::platform::ui::SetKeyDown(VK_LBUTTON, true);
  SendMessage(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(dialog, 90, 40));
  SendMessage(dialog, WM_MOUSEMOVE, MK_LBUTTON, At(dialog, 200, 20));
  const std::vector<int32_t> leaving = Stored(m_handle);
  SendMessage(dialog, WM_MOUSEMOVE, MK_LBUTTON, At(dialog, 220, 140));
  EXPECT_EQ(Stored(m_handle), leaving) << "outside, from outside";
  SendMessage(dialog, WM_MOUSEMOVE, MK_LBUTTON, At(dialog, 140, 140));
  EXPECT_NE(Stored(m_handle), leaving) << "back inside";
  // A move without the button ends the drag: the next press starts afresh.
  km::platform::ui::SetKeyDown(VK_LBUTTON, false);
  SendMessage(dialog, WM_MOUSEMOVE, 0, At(dialog, 10, 10));
  const std::vector<int32_t> ended = Stored(m_handle);
  SendMessage(dialog, WM_LBUTTONDOWN, MK_LBUTTON, At(dialog, 10, 10));
  stored = Stored(m_handle);
  EXPECT_EQ(stored[17], 255 - 10 * 256 / 151);
  EXPECT_EQ(stored[40], ended[40]) << "no line from the last drag";
}

TEST_F(ToneCurveBoxTest, AClickInTheFactorModeSetsTheFactorThroughThePoint) {
  m_handle = OpenDriver();
  HWND dialog = OpenBox(m_handle, 255);
  PelmoTagSetC& tags = DriverFor(m_handle).Tags();
  tags.Gamma.SetLong(0, 1);
  tags.GammaColor.SetLong(0, 129);
  const std::vector<int32_t> stored = Stored(m_handle);
  // On a 255-pixel box the point (128, 69) is the level 128 to 186.
  Click(dialog, 128, 69);
  EXPECT_EQ(tags.GammaFactorGrayBack.GetRational(0), SDKRatC(11, 5));
  EXPECT_EQ(tags.GammaModeGrayBack.GetLong(0), 1);
  EXPECT_EQ(Stored(m_handle), stored);
}

TEST_F(ToneCurveBoxTest, TwoDriversEditTheirOwnTables) {
  const uint32_t first = OpenDriver();
  const uint32_t second = OpenDriver();
  HWND firstBox = OpenBox(first);
  HWND secondBox = OpenBox(second);
  CurveMode(first);
  CurveMode(second);
  const std::vector<int32_t> secondBefore = Stored(second);
  Click(firstBox, 76, 75);
  EXPECT_EQ(Stored(first)[128], 128);
  EXPECT_EQ(Stored(second), secondBefore);
  Click(secondBox, 76, 140);
  EXPECT_EQ(Stored(second)[128], 255 - 140 * 256 / 151);
  EXPECT_EQ(Stored(first)[128], 128);
}

TEST_F(ToneCurveBoxTest, ClosingAndConfirmingTheDriversDialogs) {
  HostProfile({{"NoCloseItem", "1"}});
  const uint32_t noClose = OpenDriver();
  HWND kept = OpenBox(noClose);
  EXPECT_EQ(SendMessage(kept, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(ToneCommands().empty()) << "the dialog stays";

  HostProfile({{"NoCloseItem", "0"}});
  m_handle = OpenDriver();
  PelmoDriverC& driver = DriverFor(m_handle);
  HWND plain = OpenBox(m_handle, 0, 5, "PLAINDIALOG");
  EXPECT_EQ(SendMessage(plain, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(ToneCommands(), std::vector<int>{IDCANCEL});

  // OK in the extended dialog (id 4) spreads the user's brightness to every window first.
  PelmoTagSetC& tags = driver.Tags();
  tags.BrightnessManualFront.UserSetLong(0, 77);
  auto windowOne = [&] {
    driver.SelectWindowValue(1);
    const int32_t value = tags.BrightnessManual.UserGetLong(0);
    driver.SelectWindowValue(0);
    return value;
  };
  SendMessage(plain, WM_COMMAND, IDOK, 0);
  EXPECT_NE(windowOne(), 77) << "dialog 5";
  HWND extended = OpenBox(m_handle, 150, 4);
  SendMessage(extended, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(windowOne(), 77);
  EXPECT_EQ(ToneCommands().back(), IDOK) << "the dialog's own procedure hears it too";
}

TEST_F(ToneCurveBoxTest, ARedrawPaintsTheOpenBoxesAndTheOptionSwitchesTheProcedureOff) {
  m_handle = OpenDriver();
  PelmoDriverC& driver = DriverFor(m_handle);
  HWND dialog = OpenBox(m_handle);
  HWND box = GetDlgItem(dialog, kBox);
  auto inside = [&] {
    HDC dc = GetDC(dialog);
    RECT r;
    GetWindowRect(box, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    const COLORREF c = GetPixel(dc, r.left + 5, r.top + 5);
    ReleaseDC(dialog, dc);
    return c;
  };
  const COLORREF paper = GetSysColor(COLOR_WINDOW);
  ASSERT_NE(inside(), paper) << "not painted yet";
  driver.Tags().GammaFactorGrayFront.SetRational(0, SDKRatC(3));
  EXPECT_NE(inside(), paper) << "a factor changed before the start redraws nothing";
  driver.m_bDeviceInitialised = true;
  driver.m_bStarted = true;
  driver.Tags().GammaFactorGrayFront.SetRational(0, SDKRatC(2));
  driver.m_bDeviceInitialised = false;
  driver.m_bStarted = false;
  EXPECT_EQ(inside(), paper);

  WritePrivateProfileString("Options", "SetWndProc", "0", "setscan.ini");
  HWND own = CreateDialogParam(kToneModule, "TONEDIALOG", nullptr, ToneDialogProc, 0);
  m_dialogs.push_back(own);
  EXPECT_FALSE(km::driver::InstallDialogSubclass(driver, own));
  EXPECT_EQ(GetProp(own, km::driver::kPrevWndProcProperty), nullptr);
}

}  // namespace
