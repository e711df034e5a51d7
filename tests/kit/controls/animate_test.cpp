// "ZonAnimateCtrlNew": frames shown in turn every 500 ms on the test clock, one frame still, new
// frames from the first, colour tables by bit count, nothing drawn without a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/controls/ZonAnimateCtrl.h"
#include "platform/messages.h"
#include "platform/timeapi.h"
#include "platform/ui/gdi.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"

namespace {

constexpr int kFrameSide = 4;

// A packed DIB of one colour: 24-bit rows, or 8-bit rows of palette index 1.
std::vector<uint8_t> UniformFrame(WORD bitCount, COLORREF colour) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = kFrameSide;
  header.biHeight = kFrameSide;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  const size_t rowBytes = ((kFrameSide * bitCount / 8) + 3) & ~size_t{3};
  const size_t table = bitCount == 8 ? 256 * 4 : 0;
  std::vector<uint8_t> frame(sizeof(header) + table + rowBytes * kFrameSide, 0);
  std::memcpy(frame.data(), &header, sizeof(header));
  uint8_t* rows = frame.data() + sizeof(header) + table;
  if (bitCount == 8) {
    RGBQUAD entry{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    std::memcpy(frame.data() + sizeof(header) + 4, &entry, sizeof(entry));
    for (size_t y = 0; y < kFrameSide; ++y) std::memset(rows + y * rowBytes, 1, kFrameSide);
  } else {
    for (size_t y = 0; y < kFrameSide; ++y)
      for (size_t x = 0; x < kFrameSide; ++x) {
        uint8_t* p = rows + y * rowBytes + x * 3;
        p[0] = GetBValue(colour);
        p[1] = GetGValue(colour);
        p[2] = GetRValue(colour);
      }
  }
  return frame;
}

class AnimateWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    km::platform::SetTestClock({0, 1000, 0});
    RegisterAnimateClass();
    m_parent = CreateWindowEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
    m_window = CreateWindowEx(0, ZON_ANIMATE_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, kFrameSide, kFrameSide, m_parent,
                              nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_window);
  }
  void TearDown() override {
    DestroyWindow(m_parent);
    UnregisterAnimateClass();
    km::platform::ClearTestClock();
  }
  const ZonAnimateState& State() const {
    return *reinterpret_cast<const ZonAnimateState*>(GetWindowLongPtr(m_window, GWLP_USERDATA));
  }
  // The clock moves on and the timers that came due are handled.
  void Advance(uint64_t milliseconds) {
    km::platform::AdvanceTestClock(milliseconds);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  COLORREF Shown() {
    HBITMAP shot = km::platform::ui::RenderWindow(m_window);
    const COLORREF colour = km::platform::ui::BitmapPixel(shot, 1, 1);
    DeleteObject(shot);
    return colour;
  }

  HWND m_parent = nullptr;
  HWND m_window = nullptr;
};

TEST_F(AnimateWindowTest, FramesCycleEveryHalfSecond) {
  const std::vector<uint8_t> red = UniformFrame(24, RGB(255, 0, 0)), green = UniformFrame(24, RGB(0, 255, 0)),
                             blue = UniformFrame(8, RGB(0, 0, 255));
  const void* frames[] = {red.data(), green.data(), blue.data()};
  SendMessage(m_window, ZON_ANIMATE_SETFRAMES, 3, reinterpret_cast<LPARAM>(frames));
  EXPECT_NE(State().uTimer, 0u);
  std::vector<int32_t> seen{State().lCurrent};
  std::vector<COLORREF> colours{Shown()};
  for (int tick = 0; tick < 3; ++tick) {
    Advance(499);
    EXPECT_EQ(State().lCurrent, seen.back());  // not before its time
    Advance(1);
    seen.push_back(State().lCurrent);
    colours.push_back(Shown());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 0}));
  // A 24-bit frame has no colour table; an 8-bit one 256 entries before its rows.
  EXPECT_EQ(colours, (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0)}));

  // New frames start again from the first, with one timer.
  Advance(500);
  const void* one[] = {green.data()};
  SendMessage(m_window, ZON_ANIMATE_SETFRAMES, 1, reinterpret_cast<LPARAM>(one));
  EXPECT_EQ(State().lCurrent, 0);
  EXPECT_EQ(State().uTimer, 0u);  // one frame is shown still
  Advance(2000);
  EXPECT_EQ(State().lCurrent, 0);
  EXPECT_EQ(Shown(), RGB(0, 255, 0));
}

TEST_F(AnimateWindowTest, NothingIsDrawnWithoutAFrame) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(Shown(), face);  // no frames yet
  const void* none[] = {nullptr};
  SendMessage(m_window, ZON_ANIMATE_SETFRAMES, 1, reinterpret_cast<LPARAM>(none));
  EXPECT_EQ(Shown(), face);
  const std::vector<uint8_t> red = UniformFrame(24, RGB(255, 0, 0));
  const void* frames[] = {red.data()};
  SendMessage(m_window, ZON_ANIMATE_SETFRAMES, 0, reinterpret_cast<LPARAM>(frames));
  EXPECT_EQ(Shown(), face);
}

}  // namespace
