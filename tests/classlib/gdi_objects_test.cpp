// The drawing-object wrappers: painting a window through CGdiPaintDC, selection links between
// wrappers and the context, the initial objects put back, DrawRect's inclusive edges, and the
// error box of a failed deletion.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "classlib/GdiObjects.h"
#include "platform/errors.h"
#include "platform/msgbox.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

using km::platform::ClearMessageBoxJournal;
using km::platform::MessageBoxJournal;
using km::platform::ui::GdiObjectCount;
using km::platform::ui::WindowCount;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// What the canvas window does on WM_PAINT (nothing but validating when empty).
std::function<void(HWND)> g_onPaint;

LRESULT CanvasProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT && g_onPaint) {
    g_onPaint(h);
    return 0;
  }
  if (m == WM_ERASEBKGND) return 1;
  return DefWindowProc(h, m, w, l);
}

class GdiWrappers : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = CanvasProc;
    wc.lpszClassName = "GdiCanvas";
    ASSERT_TRUE(RegisterClass(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
    m_windows = WindowCount();
    m_objects = GdiObjectCount();
    m_wnd = CreateWindowEx(0, "GdiCanvas", "", WS_POPUP | WS_VISIBLE, 50, 60, 40, 30, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_TRUE(m_wnd);
    // A known background: white everywhere.
    HDC dc = GetDC(m_wnd);
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(m_wnd, dc);
    ValidateRect(m_wnd, nullptr);
    ClearMessageBoxJournal();
  }
  void TearDown() override {
    g_onPaint = nullptr;
    DestroyWindow(m_wnd);
    EXPECT_EQ(WindowCount(), m_windows);
    EXPECT_EQ(GdiObjectCount(), m_objects);  // no pen, brush or context left behind
  }

  COLORREF At(int x, int y) const {
    HDC dc = GetDC(m_wnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(m_wnd, dc);
    return c;
  }

  HWND m_wnd = nullptr;
  size_t m_windows = 0;
  size_t m_objects = 0;
};

}  // namespace

TEST_F(GdiWrappers, DrawRectCoversItsRightAndBottomEdges) {
  {
    CGdiPaintDC dc(m_wnd);
    dc.DrawRect(RECT{0, 0, 9, 9}, kRed);
    dc.DrawRect(RECT{20, 5, 20, 5}, kBlue);  // a single pixel
  }
  const struct {
    int x, y;
    COLORREF colour;
  } probes[] = {
      {0, 0, kRed}, {9, 0, kRed}, {0, 9, kRed}, {9, 9, kRed}, {5, 5, kRed},
      {10, 0, kWhite}, {0, 10, kWhite}, {10, 10, kWhite},
      {20, 5, kBlue}, {21, 5, kWhite}, {20, 6, kWhite}, {19, 4, kWhite},
  };
  for (const auto& p : probes) EXPECT_EQ(At(p.x, p.y), p.colour) << p.x << "," << p.y;
  EXPECT_TRUE(MessageBoxJournal().empty());
}

TEST_F(GdiWrappers, PaintingValidatesAndDrawsBeyondTheUpdateArea) {
  g_onPaint = [](HWND h) {
    CGdiPaintDC dc(h);
    EXPECT_TRUE(dc.GetDC());
    EXPECT_EQ(dc.GetPaintStruct().rcPaint.right, 5);
    dc.DrawRect(RECT{0, 0, 39, 29}, kBlue);
  };
  RECT small{0, 0, 5, 5};
  InvalidateRect(m_wnd, &small, FALSE);
  UpdateWindow(m_wnd);
  RECT left{};
  EXPECT_FALSE(GetUpdateRect(m_wnd, &left, FALSE));  // BeginPaint validated it
  // Drawing goes to the whole client area, not only the part that needed painting.
  EXPECT_EQ(At(2, 2), kBlue);
  EXPECT_EQ(At(39, 29), kBlue);
}

TEST_F(GdiWrappers, APenDestroyedWhileSelectedPutsTheInitialPenBack) {
  CGdiPaintDC dc(m_wnd);
  HGDIOBJ initial = GetCurrentObject(dc.GetDC(), OBJ_PEN);
  HGDIOBJ handle = nullptr;
  {
    CGdiPen pen(PS_SOLID, 1, kRed);
    handle = pen.GetHandle();
    EXPECT_EQ(dc.SelectPen(pen), initial);
    EXPECT_EQ(GetCurrentObject(dc.GetDC(), OBJ_PEN), handle);
  }
  EXPECT_EQ(GetCurrentObject(dc.GetDC(), OBJ_PEN), initial);
  EXPECT_EQ(GetObjectType(handle), 0u);  // the pen is gone
  EXPECT_TRUE(MessageBoxJournal().empty());
}

TEST_F(GdiWrappers, EachKindRemembersItsOwnInitialObject) {
  CGdiPaintDC dc(m_wnd);
  HDC hdc = dc.GetDC();
  HGDIOBJ initialPen = GetCurrentObject(hdc, OBJ_PEN);
  HGDIOBJ initialBrush = GetCurrentObject(hdc, OBJ_BRUSH);
  CGdiPen first(PS_SOLID, 1, kRed), second(PS_SOLID, 2, kBlue);
  CGdiBrush brush(BS_SOLID, kRed, 0);
  EXPECT_EQ(dc.SelectPen(first), initialPen);
  EXPECT_EQ(dc.SelectPenAndBrush(second, brush), initialBrush);
  EXPECT_EQ(GetCurrentObject(hdc, OBJ_PEN), second.GetHandle());
  // The first pen is no longer selected: deleting it leaves the context alone.
  EXPECT_TRUE(first.DeleteObject());
  EXPECT_EQ(GetCurrentObject(hdc, OBJ_PEN), second.GetHandle());
  // The second pen, still selected, hands back the initial pen, not the first one.
  EXPECT_TRUE(second.DeleteObject());
  EXPECT_EQ(GetCurrentObject(hdc, OBJ_PEN), initialPen);
  EXPECT_EQ(GetCurrentObject(hdc, OBJ_BRUSH), brush.GetHandle());
  EXPECT_TRUE(brush.DeleteObject());
  EXPECT_EQ(GetCurrentObject(hdc, OBJ_BRUSH), initialBrush);
}

TEST_F(GdiWrappers, WrappersMayOutliveTheContextTheyWereSelectedInto) {
  CGdiPen first(PS_SOLID, 1, kRed), second(PS_SOLID, 1, kBlue);
  CGdiBrush brush(BS_HATCHED, kRed, HS_CROSS);
  {
    CGdiPaintDC dc(m_wnd);
    dc.SelectPen(first);
    dc.SelectPenAndBrush(second, brush);
  }  // the context puts its initial objects back and lets go of the wrappers
  EXPECT_TRUE(second.DeleteObject());
  EXPECT_TRUE(first.DeleteObject());
  EXPECT_TRUE(brush.DeleteObject());
  EXPECT_TRUE(MessageBoxJournal().empty());
}

TEST_F(GdiWrappers, BitmapsAreMadeFromSizesOrARecord) {
  const uint32_t pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};  // 0x00RRGGBB rows
  CGdiBitmap direct(2, 2, 1, 32, pixels);
  BITMAP record{0, 2, 2, 8, 1, 32, const_cast<uint32_t*>(pixels)};
  CGdiBitmap fromRecord(record);
  for (const CGdiBitmap* b : {&direct, &fromRecord}) {
    ASSERT_TRUE(b->GetHandle());
    EXPECT_EQ(km::platform::ui::BitmapPixel(b->GetHandle(), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(km::platform::ui::BitmapPixel(b->GetHandle(), 1, 1), RGB(255, 255, 255));
  }
  // A window context takes no bitmap; the wrapper is linked all the same and deletes cleanly.
  CGdiPaintDC dc(m_wnd);
  EXPECT_EQ(dc.SelectBitmap(direct), nullptr);
  EXPECT_TRUE(direct.DeleteObject());
}

TEST_F(GdiWrappers, DeletingWithoutAHandleShowsTheErrorNumber) {
  struct Case {
    const char* what;
    std::function<bool()> deleteIt;
  };
  CGdiPen pen;
  CGdiBrush brush;
  CGdiBitmap bitmap;
  CGdiPen failed(PS_STYLE_MASK, 1, kRed);  // a style no pen has: creation fails
  EXPECT_EQ(failed.GetHandle(), nullptr);
  const Case cases[] = {
      {"pen", [&] { return pen.DeleteObject(); }},
      {"brush", [&] { return brush.DeleteObject(); }},
      {"bitmap", [&] { return bitmap.DeleteObject(); }},
      {"failed pen", [&] { return failed.DeleteObject(); }},
  };
  for (const auto& c : cases) {
    ClearMessageBoxJournal();
    EXPECT_FALSE(c.deleteIt()) << c.what;
    std::string number = std::to_string(static_cast<int>(GetLastError()));
    auto boxes = MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, number);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].type, MB_TOPMOST);
  }
}

TEST_F(GdiWrappers, AContextWithoutAWindowPaintsNothing) {
  CGdiPaintDC idle;
  EXPECT_EQ(idle.GetDC(), nullptr);
  CGdiPen pen(PS_SOLID, 1, kRed);
  EXPECT_EQ(idle.SelectPen(pen), nullptr);
  idle.DrawRect(RECT{0, 0, 3, 3}, kRed);
  EXPECT_EQ(At(1, 1), kWhite);
  EXPECT_TRUE(pen.DeleteObject());
}
