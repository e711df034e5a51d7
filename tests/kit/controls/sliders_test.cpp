// The slider and the two scroll bar controls: positions found by the guess and the search,
// line, page, end and thumb steps written as choice texts, ticks "@N" with the page following
// them, page steps of held keys at most every 150 ms across every slider, the scan's empty range,
// scroll colours.
#include <gtest/gtest.h>

#include "ControlTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKHSliderC.h"
#include "platform/msgbox.h"
#include "platform/timeapi.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/scrollbar.h"
#include "testsupport/TempRoot.h"

namespace {

using ctltest::Child;
using ctltest::ControlDriverC;
using ctltest::ControlModule;
using ctltest::RunPage;
using ctltest::SettingTag;
using ctltest::TextOf;
using ctltest::Wrapper;

constexpr char kSliderPages[] = R"(
dialog SLIDERPAGE 0 0 240 160
  caption "Sliders"
  font 8 "MS Sans Serif"
  control 500 SDKHSlider "Brightness<?xml version='1.0'?><properties label='1' labelticks='1' ticks='@4' pagesize='ticks'/>" 8 8 160 34 style 0x50010000
  control 501 SDKHSlider "TagScanWait,10" 8 46 160 16 style 0x50010000
  control 502 SDKHScroll "Wait<?xml version='1.0'?><properties scrollcolor='yellow'/>" 8 68 160 10
  control 503 SDKVScroll "Mode" 210 8 10 60
  control 504 SDKHScroll "Mode" 8 82 100 10
  control 505 SDKHSlider "Uneven" 8 96 100 16 style 0x50010000
  control 506 SDKVScroll "Fifty" 224 8 10 60
  control 507 SDKHSlider "Level" 8 116 100 16 style 0x50010000
  control 508 SDKHSlider "Mid<?xml version='1.0'?><properties ticks='5' pagesize='ticks'/>" 120 96 100 16 style 0x50010000
  control 509 SDKHSlider "Low<?xml version='1.0'?><properties pagesize='ticks'/>" 120 116 100 16 style 0x50010000
  defpushbutton "OK" 1 180 140 50 14
end
)";

class SliderControls : public ctltest::ControlPageTest {
 protected:
  void SetUp() override {
    ctltest::ControlPageTest::SetUp();
    brightness.LongRange(0, 100, 1, 50);
    scanWait.LongRange(0, 99, 1, 50);
    wait.LongRange(0, 24, 1, 10);
    mode.LongList({10, 20, 30, 40, 50}, 30);
    uneven.LongList({0, 1, 2, 4, 8}, 4);
    fifty.LongRange(0, 245, 5, 100);
    level.LongRange(0, 255, 1, 128);
    mid.LongRange(0, 50, 1, 20);
    low.LongRange(0, 50, 1, 20);
  }
  static void Scroll(HWND dialog, int id, UINT msg, int code, int pos = 0) {
    SendMessage(Wrapper(dialog, id), msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(Child(dialog, id)));
  }

  ControlModule module{"CTLSLIDERS.DLL", kSliderPages};
  ControlDriverC driver{module.Handle()};
  SettingTag brightness{driver, "Brightness", 0x502};
  SettingTag scanWait{driver, "TagScanWait"};
  SettingTag wait{driver, "Wait"};
  SettingTag mode{driver, "Mode"};
  SettingTag uneven{driver, "Uneven"};
  SettingTag fifty{driver, "Fifty"};
  SettingTag level{driver, "Level"};
  SettingTag mid{driver, "Mid"};
  SettingTag low{driver, "Low"};
};

LRESULT TrackbarOf(HWND dialog, int id, UINT msg) { return SendMessage(Child(dialog, id), msg, 0, 0); }

TEST_F(SliderControls, TicksAcrossSetTheSpacingAndThePageAndTheLabelsNameThem) {
  km::platform::SetTestClock(km::platform::TestClock{0, 1000, 0});
  RunPage(driver, "SLIDERPAGE", [&](HWND dialog) {
    // 101 choices in four intervals: 100 / 4 = 25, made even: a tick every 26 positions.
    EXPECT_EQ(TrackbarOf(dialog, 500, TBM_GETNUMTICS), 5);
    const auto* ticks = reinterpret_cast<const DWORD*>(TrackbarOf(dialog, 500, TBM_GETPTICS));
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(ticks[0], 26u);
    EXPECT_EQ(ticks[2], 78u);
    auto* slider = ctltest::ControlOf<SDKHSliderC>(Wrapper(dialog, 500));
    EXPECT_EQ(slider->m_lPageSize, 26);
    ASSERT_NE(slider->m_hLowLabel, nullptr);
    EXPECT_EQ(TextOf(slider->m_hLowLabel), "0");
    EXPECT_EQ(TextOf(slider->m_hHighLabel), "100");
    ASSERT_NE(slider->m_hTickLabel, nullptr);
    EXPECT_EQ(TextOf(slider->m_hTickLabel), "78");
    Scroll(dialog, 500, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(brightness.value, 76);
    EXPECT_EQ(TrackbarOf(dialog, 500, TBM_GETPOS), 76);
    // The text's page size, without ticks.
    Scroll(dialog, 501, WM_HSCROLL, TB_PAGEUP);
    EXPECT_EQ(scanWait.value, 40);
    EXPECT_EQ(TrackbarOf(dialog, 501, TBM_GETNUMTICS), 2);  // no ticks but the ends
    // "pagesize" "ticks" with a plain tick spacing pages by the spacing; without ticks by a tenth
    // (each once the last page step of any slider is 150 ms old).
    km::platform::AdvanceTestClock(150);
    Scroll(dialog, 508, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(mid.value, 25);
    km::platform::AdvanceTestClock(150);
    Scroll(dialog, 509, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(low.value, 25);
    ctltest::SaveSnapshot(dialog, "kit_sliders");
  });
}

TEST_F(SliderControls, PositionsAreGuessedFromEvenSpacingElseSearched) {
  RunPage(driver, "SLIDERPAGE", [&](HWND dialog) {
    EXPECT_EQ(TrackbarOf(dialog, 507, TBM_GETPOS), 128);
    EXPECT_EQ(TrackbarOf(dialog, 505, TBM_GETPOS), 3);  // 0, 1, 2, 4, 8: the value 4 found by the search
    EXPECT_EQ(GetScrollPos(Child(dialog, 506), SB_CTL), 20);
    // A value not among the choices: the thumb at the start, and steps change nothing.
    uneven.value = 3;
    driver.UpdateControls(0);
    EXPECT_EQ(TrackbarOf(dialog, 505, TBM_GETPOS), 0);
    Scroll(dialog, 505, WM_HSCROLL, TB_LINEDOWN);
    EXPECT_EQ(uneven.value, 3);
  });
}

TEST_F(SliderControls, HeldPageStepsMoveOncePer150Milliseconds) {
  km::platform::SetTestClock(km::platform::TestClock{0, 1000, 0});
  RunPage(driver, "SLIDERPAGE", [&](HWND dialog) {
    Scroll(dialog, 501, WM_HSCROLL, TB_PAGEDOWN);
    Scroll(dialog, 501, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(scanWait.value, 60);
    km::platform::AdvanceTestClock(149);
    Scroll(dialog, 501, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(scanWait.value, 60);
    km::platform::AdvanceTestClock(1);
    Scroll(dialog, 501, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(scanWait.value, 70);
    Scroll(dialog, 501, WM_HSCROLL, TB_PAGEUP);  // the other direction keeps its own time
    EXPECT_EQ(scanWait.value, 60);
    Scroll(dialog, 501, WM_HSCROLL, TB_LINEDOWN);  // line steps are never held back
    Scroll(dialog, 501, WM_HSCROLL, TB_LINEDOWN);
    EXPECT_EQ(scanWait.value, 62);
    // The times are those of any slider: another slider's page step 10 ms later waits as well.
    km::platform::AdvanceTestClock(150);
    Scroll(dialog, 501, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(scanWait.value, 72);
    km::platform::AdvanceTestClock(10);
    Scroll(dialog, 508, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(mid.value, 20);
    km::platform::AdvanceTestClock(140);
    Scroll(dialog, 508, WM_HSCROLL, TB_PAGEDOWN);
    EXPECT_EQ(mid.value, 25);
  });
}

TEST_F(SliderControls, EndsThumbTrackingAndTheScansEmptyRange) {
  RunPage(driver, "SLIDERPAGE", [&](HWND dialog) {
    Scroll(dialog, 501, WM_HSCROLL, TB_BOTTOM);
    EXPECT_EQ(scanWait.value, 99);
    Scroll(dialog, 501, WM_HSCROLL, TB_TOP);
    EXPECT_EQ(scanWait.value, 0);
    // Dragging: the trackbar moves its thumb, the slider writes each position.
    SendMessage(Child(dialog, 501), TBM_SETPOS, TRUE, 40);
    Scroll(dialog, 501, WM_HSCROLL, TB_THUMBTRACK, 40);
    EXPECT_EQ(scanWait.value, 40);
    const int writes = scanWait.writes;
    Scroll(dialog, 501, WM_HSCROLL, TB_THUMBTRACK, 40);  // no change: nothing written
    EXPECT_EQ(scanWait.writes, writes);
    Scroll(dialog, 501, WM_HSCROLL, TB_THUMBPOSITION, 40);  // the let-go writes even unchanged
    EXPECT_EQ(scanWait.writes, writes + 1);
    Scroll(dialog, 501, WM_HSCROLL, TB_ENDTRACK);
    EXPECT_EQ(scanWait.writes, writes + 1);

    driver.m_bScanning = true;
    driver.UpdateControls(0);
    EXPECT_EQ(TrackbarOf(dialog, 500, TBM_GETRANGEMAX), 0);
    EXPECT_FALSE(IsWindowEnabled(Child(dialog, 500)));
    driver.m_bScanning = false;
    driver.UpdateControls(0);
    EXPECT_EQ(TrackbarOf(dialog, 500, TBM_GETRANGEMAX), 100);
    EXPECT_EQ(TrackbarOf(dialog, 500, TBM_GETNUMTICS), 5);
    EXPECT_TRUE(IsWindowEnabled(Child(dialog, 500)));
  });
}

struct BarStep {
  int id;
  UINT msg;
  int code;
  int pos;
  int32_t valueAfter;
};

TEST_F(SliderControls, ScrollBarsStepThroughTheChoices) {
  RunPage(driver, "SLIDERPAGE", [&](HWND dialog) {
    const BarStep steps[] = {
        {502, WM_HSCROLL, SB_PAGERIGHT, 0, 12},  // 25 entries: pages of 2
        {502, WM_HSCROLL, SB_RIGHT, 0, 24},
        {502, WM_HSCROLL, SB_LEFT, 0, 0},
        {502, WM_HSCROLL, SB_LINELEFT, 0, 0},
        {502, WM_HSCROLL, SB_THUMBTRACK, 7, 7},
        {504, WM_HSCROLL, SB_PAGERIGHT, 0, 40},  // 5 entries: pages of 1
        {503, WM_VSCROLL, SB_LINEDOWN, 0, 50},
        {503, WM_VSCROLL, SB_LINEDOWN, 0, 50},
        {503, WM_VSCROLL, SB_TOP, 0, 10},
        {503, WM_VSCROLL, SB_PAGEDOWN, 0, 20},
        {503, WM_VSCROLL, SB_BOTTOM, 0, 50},
        {506, WM_VSCROLL, SB_PAGEDOWN, 0, 125},  // 50 entries: pages of 5
        {506, WM_VSCROLL, SB_THUMBPOSITION, 2, 10},
    };
    for (const BarStep& s : steps) {
      SCOPED_TRACE(testing::Message() << s.id << " code " << s.code);
      Scroll(dialog, s.id, s.msg, s.code, s.pos);
      SettingTag& tag = s.id == 502 ? wait : s.id == 506 ? fifty : mode;
      EXPECT_EQ(tag.value, s.valueAfter);
    }
    // The bars follow the tag.
    EXPECT_EQ(GetScrollPos(Child(dialog, 503), SB_CTL), 4);
    EXPECT_EQ(GetScrollPos(Child(dialog, 504), SB_CTL), 4);
    // Each step writes; the thumb let go on its place writes again, the end of a scroll nothing.
    const int writes = wait.writes;
    Scroll(dialog, 502, WM_HSCROLL, SB_LINELEFT);
    Scroll(dialog, 502, WM_HSCROLL, SB_LINELEFT);
    Scroll(dialog, 502, WM_HSCROLL, SB_LINELEFT);
    EXPECT_EQ(wait.value, 4);
    Scroll(dialog, 502, WM_HSCROLL, SB_THUMBPOSITION, 4);
    Scroll(dialog, 502, WM_HSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(wait.writes, writes + 4);
  });
}

TEST_F(SliderControls, ScrollBarsTakeTheirColourAndAScansEmptyRange) {
  RunPage(driver, "SLIDERPAGE", [&](HWND dialog) {
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessage(Wrapper(dialog, 502), WM_CTLCOLORSCROLLBAR, reinterpret_cast<WPARAM>(dc),
                reinterpret_cast<LPARAM>(Child(dialog, 502)));
    EXPECT_EQ(GetBkColor(dc), 0x00FFFFu);
    SendMessage(Wrapper(dialog, 504), WM_CTLCOLORSCROLLBAR, reinterpret_cast<WPARAM>(dc),
                reinterpret_cast<LPARAM>(Child(dialog, 504)));
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_3DHILIGHT));
    DeleteDC(dc);

    driver.m_bScanning = true;
    driver.UpdateControls(0);
    for (int id : {502, 503}) {
      SCOPED_TRACE(id);
      int low = -1, high = -1;
      GetScrollRange(Child(dialog, id), SB_CTL, &low, &high);
      EXPECT_EQ(high, 0);
      EXPECT_FALSE(IsWindowEnabled(Child(dialog, id)));
    }
    driver.m_bScanning = false;
    driver.UpdateControls(0);
    int low = -1, high = -1;
    GetScrollRange(Child(dialog, 503), SB_CTL, &low, &high);
    EXPECT_EQ(high, 4);
    EXPECT_EQ(GetScrollPos(Child(dialog, 503), SB_CTL), 2);
    EXPECT_TRUE(IsWindowEnabled(Child(dialog, 502)));
  });
}

}  // namespace
