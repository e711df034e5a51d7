// The owner-drawn window (its text, the exported function that gets every message and the
// refresh message, a plain window without one) and the image list (values without a bitmap,
// stepping through the choice, masked, centred and cleared images, shrinking, and the
// area-weighted reduction value by value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestDriver.h"
#include "kit/controls/SDKImageC.h"
#include "kit/controls/SDKImageListC.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace {

using ctltest::Child;
using ctltest::ClickAt;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::ControlOf;
using ctltest::PixelOf;
using ctltest::PumpInput;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::Wrapper;

// A bitmap resource of one colour ("c") on teal ("."), the colour filling the columns from
// `from` to `to` of every row but the first.
std::string SolidBitmap(const char* name, int w, int h, const char* rgb, int from, int to) {
  std::string text = std::string("bitmap ") + name + " " + std::to_string(w) + " " + std::to_string(h) +
                     "\n  palette \".\" 008080\n  palette \"c\" " + rgb + "\n";
  for (int y = 0; y < h; ++y) {
    std::string row(static_cast<size_t>(w), '.');
    // `to` itself is excluded: 0 to 4 fills columns 0 to 3. Row 0 stays teal, which gives the
    // tests a background pixel at (0,0) in each bitmap.
    for (int x = from; x < to && y > 0; ++x) row[static_cast<size_t>(x)] = 'c';
    text += "  row \"" + row + "\"\n";
  }
  return text + "end\n";
}

// There is no Mode2, so the tag's value 2 has no image. The 8x8 Mode bitmaps are meant to fit
// inside their controls and the 64x48 grid to exceed its own, which gives shrinking both of its
// cases.
std::string ImagePages() {
  return R"(
dialog IMAGEPAGE 0 0 220 120
  caption "Images"
  font 8 "MS Sans Serif"
  control 730 SDKOwnerDraw "3,DrawSwatch" 8 8 40 24
  control 731 SDKOwnerDraw "7" 56 8 40 24
  control 740 SDKImageList "Mode,Mode" 8 40 30 20 style 0x50010000
  control 741 SDKImageList "Mode,Mode<?xml version='1.0'?><properties mask='1' center='both' clear='1'/>" 44 40 30 20 style 0x50010000
  control 742 SDKImageList "Size,Grid<?xml version='1.0'?><properties shrink='1' shrinkfactor='50'/>" 80 40 40 30 style 0x50010000
  control 743 SDKImageList "Mode,Mode<?xml version='1.0'?><properties shrink='1' shrinkfactor='50'/>" 126 40 30 20 style 0x50010000
  defpushbutton "OK" 1 162 98 50 14
end
)" + SolidBitmap("Mode1", 8, 8, "ff0000", 0, 8) +
         SolidBitmap("Mode3", 8, 8, "0000ff", 0, 4) + SolidBitmap("Grid1", 64, 48, "00a000", 0, 64);
}

struct Heard {
  SDKDriverBaseC* driver;
  uint32_t number;
  HWND hwnd;
  UINT msg;
};
// The exported function is a plain function without a place for test state, so its calls are
// gathered in this global; SetUp empties it for each test.
std::vector<Heard> g_drawHeard;

// Stands in for a driver's drawing function: it records each call, then fills the window on
// WM_PAINT and leaves the rest to DefWindowProc. BeginPaint and EndPaint are needed even for a
// plain fill, since they validate the window; without them WM_PAINT would keep coming.
int32_t DrawSwatch(SDKDriverBaseC* driver, uint32_t number, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  g_drawHeard.push_back({driver, number, hwnd, msg});
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(RGB(200, 0, 200));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return static_cast<int32_t>(DefWindowProc(hwnd, msg, w, l));
}

size_t CountHeard(UINT msg) {
  size_t n = 0;
  for (const Heard& h : g_drawHeard) n += h.msg == msg ? 1 : 0;
  return n;
}

class ImageControls : public ctltest::ControlPageTest {
 protected:
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    g_drawHeard.clear();
    // Three values but only two bitmaps: 2 is a valid choice that has nothing to draw.
    mode.LongList({1, 2, 3}, 1);
    size.LongList({1}, 1);
  }
  // The image list draws over what is there.
  static void Redraw(HWND hwnd) { ctltest::Redraw(hwnd, false); }

  // The export's name must match the one after the comma in control 730's text. The module also
  // has to come before the driver, which takes its handle.
  ControlModule module{"CTLIMAGES.DLL", ImagePages(), {km::platform::Export("DrawSwatch", &DrawSwatch)}};
  ControlDriverC driver{module.Handle()};
  SettingTag mode{driver, "Mode"};
  SettingTag size{driver, "Size"};
};

// The name is read only if a comma comes directly after the digits, of which there may be none:
// ",Fn" gives 0 and "Fn", while "x,Fn" stops at the x and gives 0 and no name. A name of 300
// characters is dropped whole, not cut, and the number before it still counts.
TEST(OwnerDrawText, ANumberAndTheNameAfterItsComma) {
  const std::string longName(300, 'x');
  struct Case {
    std::string text;
    uint32_t number;
    std::string name;
  } cases[] = {{"3,DrawSwatch", 3, "DrawSwatch"}, {"12", 12, ""},      {",Fn", 0, "Fn"},
               {"x,Fn", 0, ""},                   {"4;Fn", 4, ""},     {"5," + longName, 5, ""}};
  for (const Case& c : cases) {
    SDKImageC control;
    control.ParseText(c.text.c_str());
    EXPECT_EQ(control.m_dwNumber, c.number) << c.text;
    EXPECT_EQ(std::string(control.m_szFunctionName), c.name) << c.text;
  }
}

TEST_F(ImageControls, TheExportedFunctionGetsEveryMessageAndTheRefresh) {
  HWND wrapper = nullptr;
  RunPage(driver, "IMAGEPAGE", [&](HWND dialog) {
    wrapper = Wrapper(dialog, 730);
    ASSERT_FALSE(g_drawHeard.empty());
    // The first message recorded is WM_CREATE, so the function must already be known while the
    // window is being created.
    EXPECT_EQ(g_drawHeard.front().msg, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(g_drawHeard.front().number, 3u);
    EXPECT_EQ(g_drawHeard.front().driver, &driver);
    EXPECT_EQ(g_drawHeard.front().hwnd, wrapper);
    // Opening the page already sends refreshes, so the count is taken as a base and one update
    // must add exactly one.
    const size_t refreshes = CountHeard(SDK_OWNERDRAW_UPDATE);
    EXPECT_GE(refreshes, 1u);
    driver.UpdateControls(1);
    EXPECT_EQ(CountHeard(SDK_OWNERDRAW_UPDATE), refreshes + 1);
    ClickAt(dialog, wrapper, 5, 5);
    EXPECT_EQ(CountHeard(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(GetFocus(), wrapper);
    Redraw(wrapper);
    EXPECT_EQ(PixelOf(wrapper, 5, 5), RGB(200, 0, 200));
    // Without a function: a plain window in the class's colour.
    HWND plain = Wrapper(dialog, 731);
    EXPECT_EQ(ControlOf<SDKImageC>(plain)->m_pfnFunction, nullptr);
    EXPECT_EQ(ControlOf<SDKImageC>(plain)->m_dwNumber, 7u);
    EXPECT_EQ(PixelOf(plain, 5, 5), GetSysColor(COLOR_BTNFACE));
    // Each recorded call carries the first control's window, so the plain one never reached the
    // function.
    for (const Heard& h : g_drawHeard) EXPECT_EQ(h.hwnd, wrapper);
  });
  // The object goes at WM_DESTROY: the function hears nothing after it.
  EXPECT_EQ(g_drawHeard.back().msg, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(CountHeard(WM_DESTROY), 1u);
}

TEST_F(ImageControls, AValueWithoutABitmapKeepsTheImageBefore) {
  RunPage(driver, "IMAGEPAGE", [&](HWND dialog) {
    auto* control = ControlOf<SDKImageListC>(Wrapper(dialog, 740));
    // Only values with a bitmap are listed, here 1 and 3; the closing 0 in m_Values is not part of
    // the count.
    EXPECT_EQ(control->m_iCount, 2);
    EXPECT_EQ(control->m_Values, (std::vector<int32_t>{1, 3, 0}));
    HWND button = Child(dialog, 740);
    Redraw(button);
    EXPECT_EQ(PixelOf(button, 2, 2), RGB(255, 0, 0));
    // Value 2 has no bitmap, so the red of value 1 stays; 3 then draws blue, and 1 brings red
    // back. Pixel (2,2) suits both images, as it lies below the teal row and within the four blue
    // columns of Mode3.
    struct Step {
      int32_t value;
      COLORREF shown;
    } steps[] = {{2, RGB(255, 0, 0)}, {3, RGB(0, 0, 255)}, {1, RGB(255, 0, 0)}};
    for (const Step& s : steps) {
      mode.value = s.value;
      driver.UpdateControls(1);
      Redraw(button);
      EXPECT_EQ(PixelOf(button, 2, 2), s.shown) << s.value;
    }
    EXPECT_EQ(PixelOf(button, 0, 0), RGB(0, 128, 128));  // not masked: the teal is drawn
    ctltest::SaveSnapshot(dialog, "kit_images");
  });
}

TEST_F(ImageControls, AClickOrSpaceStepsToTheNextValueAndWraps) {
  RunPage(driver, "IMAGEPAGE", [&](HWND dialog) {
    HWND button = Child(dialog, 740);
    ClickAt(dialog, button, 3, 3);
    // Stepping follows the tag's choice and not the list of bitmaps: 2 is reached although it has
    // no image.
    EXPECT_EQ(mode.value, 2);
    ClickAt(dialog, button, 3, 3);
    EXPECT_EQ(mode.value, 3);
    // The key goes to the wrapper, whereas the clicks land on the child button.
    SendMessage(Wrapper(dialog, 740), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(mode.value, 1);  // after the last, the first
    // A value that is not an entry steps nowhere.
    mode.value = 9;
    ClickAt(dialog, button, 3, 3);
    EXPECT_EQ(mode.value, 9);
  });
}

TEST_F(ImageControls, AMaskedImageIsCentredAndClearedBeforeTheNext) {
  RunPage(driver, "IMAGEPAGE", [&](HWND dialog) {
    HWND button = Child(dialog, 741);
    RECT client;
    GetClientRect(button, &client);
    // Half of the space left over on each axis, in whole pixels, is where the 8x8 image must
    // begin.
    const int left = (client.right - 8) / 2, top = (client.bottom - 8) / 2;
    Redraw(button);
    // Taken near the corner, outside the centred image, as the reference for what transparent and
    // cleared pixels must show.
    const COLORREF ground = PixelOf(button, 1, 1);
    // Column 6 is red in Mode1 but teal in Mode3. Once value 3 is shown, only clearing can remove
    // the red there, since masked teal draws nothing over it.
    EXPECT_EQ(PixelOf(button, left + 6, top + 4), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(button, left, top), ground);  // the teal is transparent
    mode.value = 3;
    driver.UpdateControls(1);
    Redraw(button);
    EXPECT_EQ(PixelOf(button, left + 2, top + 4), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(button, left + 6, top + 4), ground);  // the red is gone
  });
}

TEST_F(ImageControls, ShrinkingTakesTheShareOfTheControlOrOfTheBitmap) {
  RunPage(driver, "IMAGEPAGE", [&](HWND dialog) {
    RECT client;
    GetClientRect(Child(dialog, 742), &client);
    // The control must be narrower than the 64-pixel grid, or the share would not be taken from
    // the control's size.
    ASSERT_LT(client.right, 64);
    const BITMAP& grid = ControlOf<SDKImageListC>(Wrapper(dialog, 742))->m_BitmapInfo;
    EXPECT_EQ(grid.bmWidth, client.right / 2);
    EXPECT_EQ(grid.bmHeight, client.bottom / 2);
    // A bitmap smaller than the control: half of its own size.
    const BITMAP& mode8 = ControlOf<SDKImageListC>(Wrapper(dialog, 743))->m_BitmapInfo;
    // 50 percent of 8 is 4; the larger control does not stretch the image.
    EXPECT_EQ(mode8.bmWidth, 4);
    EXPECT_EQ(mode8.bmHeight, 4);
    EXPECT_EQ(ControlOf<SDKImageListC>(Wrapper(dialog, 743))->m_iShrinkFactor, 50);
  });
}

// The image list reads its properties as every control does: the first property whose name
// begins with the key, in any case.
TEST(ImageListProperties, EachKeyFindsTheFirstPropertyItBegins) {
  // The factor is 100 when no property sets it. With "shrink='0' shrinkfactor='50'" the key shrink
  // stops at the first property and leaves the flag off, while the longer key still finds 50. With
  // "shrinkfactor='0'" alone, both keys read the same 0.
  struct Case {
    const char* properties;
    uint32_t flags;
    int32_t shrinkFactor;
  } cases[] = {
      {"shrinkfactor='50'", SDKImageListC::kShrink, 50},  // "shrink" finds shrinkfactor
      {"shrink='0' shrinkfactor='50'", 0, 50},
      {"shrinkfactor='0'", 0, 0},
      {"Masked='1' clear='1'", SDKImageListC::kMasked | SDKImageListC::kClearBackground, 100},
      {"clear='1'", 0, 100},  // clearing only masked images
      {"center='Horizontally'", SDKImageListC::kCenterHorizontal, 100},
      {"centering='vertical'", SDKImageListC::kCenterVertical, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.properties);
    SDKImageListC control;
    const std::string text = std::string("Mode,Mode<?xml version='1.0'?><properties ") + c.properties + "/>";
    EXPECT_TRUE(control.ParseProperties(text.c_str()));
    EXPECT_EQ(control.m_dwFlags, c.flags);
    EXPECT_EQ(control.m_iShrinkFactor, c.shrinkFactor);
  }
}

TEST(ImageListReduction, EachSourcePixelCountsByTheShareOfItsArea) {
  // Red 0..240, green its complement, blue 2 in the top-left corner only.
  const int red[3][3] = {{0, 90, 180}, {30, 120, 210}, {60, 150, 240}};
  HBITMAP source = CreateBitmap(3, 3, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, source);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(dc, x, y, RGB(red[y][x], 255 - red[y][x], x == 0 && y == 0 ? 2 : 0));
  // The bitmap is taken out of the device context before the reduction, because GDI lets a bitmap
  // be selected into only one context at a time.
  SelectObject(dc, old);
  DeleteDC(dc);
  HBITMAP reduced = SDKImageListC::ReduceBitmap(source, 2, 2);
  ASSERT_NE(reduced, nullptr);
  // (0,0) = (4 p00 + 2 p01 + 2 p10 + p11) / 9 and so on; blue 8/9 rounds to 1.
  struct Expected {
    // Going from 3 to 2, each target pixel covers 1.5 by 1.5 source pixels, or nine
    // quarter-pixels: four from the corner, two from each side neighbour and one from the centre.
    // Red at (0,0) is (4*0 + 2*90 + 2*30 + 120) / 9 = 40, and at (1,0) it is (4*180 + 2*90 + 2*210
    // + 120) / 9 = 160.
    int x, y;
    COLORREF colour;
  } expected[] = {{0, 0, RGB(40, 215, 1)}, {1, 0, RGB(160, 95, 0)}, {0, 1, RGB(80, 175, 0)}, {1, 1, RGB(200, 55, 0)}};
  for (const Expected& e : expected)
    EXPECT_EQ(km::platform::ui::BitmapPixel(reduced, e.x, e.y), e.colour) << e.x << "," << e.y;
  // One side too large is enough for a refusal: the width would grow from 3 to 4 although the
  // height shrinks.
  EXPECT_EQ(SDKImageListC::ReduceBitmap(source, 4, 2), nullptr);  // never enlarged
  EXPECT_EQ(SDKImageListC::ReduceBitmap(source, 0, 2), nullptr);
  // The result is a bitmap of its own, and the source stays with the caller, so both are deleted
  // here.
  DeleteObject(reduced);
  DeleteObject(source);
}

}  // namespace
