// Drawing: shapes, pens, mixing modes, transfers, DIBs, blending, text and edges, checked pixel
// by pixel on memory bitmaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/gdi.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/text.h"

using km::platform::ui::BitmapPixel;

namespace {

// Draws on a small white memory bitmap and compares the resulting pixels with the expected
// colours. Canvas gives each test a fresh DC and bitmap, At reads one pixel and Expect compares a
// whole block with a picture made of characters. TearDown compares the number of GDI objects with
// the one from SetUp, so a test has to select the old objects back and delete what it created.
// Coordinates follow the GDI rule that right and bottom edges are exclusive.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A memory DC on a white 32-bit bitmap.
class Canvas : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted before the DC and the bitmap exist, so the numbers match in TearDown only when these
    // two are gone as well.
    m_objects = km::platform::ui::GdiObjectCount();
    m_dc = CreateCompatibleDC(nullptr);
    m_bmp = CreateBitmap(40, 30, 1, 32, nullptr);
    m_old = SelectObject(m_dc, m_bmp);
    RECT all{0, 0, 40, 30};
    FillRect(m_dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    // The bitmap must leave the DC first, since DeleteObject refuses one that is still selected.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bmp);
    DeleteDC(m_dc);
    EXPECT_EQ(km::platform::ui::GdiObjectCount(), m_objects);
  }
  // Reads the bitmap and not the DC, so x and y are bitmap coordinates whatever viewport origin or
  // clip region a test has set.
  COLORREF At(int x, int y) { return BitmapPixel(m_bmp, x, y); }
  // Compares a block of pixels with a picture: '.' white, '#' black, 'r' red, '?' any.
  void Expect(int x0, int y0, const std::vector<std::string>& rows) {
    // The character at column x of row y stands for pixel (x0 + x, y0 + y). Any character without
    // a meaning of its own counts as white.
    for (size_t y = 0; y < rows.size(); ++y)
      for (size_t x = 0; x < rows[y].size(); ++x) {
        char c = rows[y][x];
        if (c == '?') continue;
        COLORREF want = c == '#' ? kBlack : c == 'r' ? kRed : kWhite;
        EXPECT_EQ(At(x0 + int(x), y0 + int(y)), want) << "at " << x0 + int(x) << "," << y0 + int(y);
      }
  }
  HDC m_dc{};
  HBITMAP m_bmp{};
  HGDIOBJ m_old{};
  size_t m_objects = 0;
};

}  // namespace

TEST_F(Canvas, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ ob = SelectObject(m_dc, red);
  Rectangle(m_dc, 1, 1, 7, 5);  // right and bottom edges lie at 6 and 4
  Expect(0, 0, {"........",
                ".######.",
                ".#rrrr#.",
                ".#rrrr#.",
                ".######.",
                "........"});
  SelectObject(m_dc, GetStockObject(NULL_PEN));
  // The box 10..14 by 1..4 would cover columns 10 to 13 and rows 1 to 3; the fill reaches only
  // columns 10 to 12 and rows 1 to 2.
  Rectangle(m_dc, 10, 1, 14, 4);  // without a pen the fill stops one pixel short
  Expect(10, 1, {"rrr.", "rrr.", "...."});
  SelectObject(m_dc, ob);
  DeleteObject(red);
}

TEST_F(Canvas, LinesLeaveOutTheirEndPointAndFollowThePenStyle) {
  MoveToEx(m_dc, 0, 0, nullptr);
  LineTo(m_dc, 5, 0);
  // Starts at (5, 0), where the previous line stopped, and so paints the corner that line left
  // out. Its own end point (5, 3) stays white.
  LineTo(m_dc, 5, 3);
  Expect(0, 0, {"######", ".....#", ".....#", "......"});
  HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  HGDIOBJ op = SelectObject(m_dc, dot);
  SetBkMode(m_dc, TRANSPARENT);
  MoveToEx(m_dc, 0, 10, nullptr);
  // The dot pattern is three pixels on, three off. Over x = 0 to 12 that gives 0-2, 6-8 and 12 in
  // black, and transparent mode leaves the gaps untouched.
  LineTo(m_dc, 13, 10);
  Expect(0, 10, {"###...###...#."});
  SetBkMode(m_dc, OPAQUE);
  SetBkColor(m_dc, kRed);
  MoveToEx(m_dc, 0, 12, nullptr);
  LineTo(m_dc, 8, 12);  // opaque gaps take the background colour
  Expect(0, 12, {"###rrr##."});
  HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
  SelectObject(m_dc, wide);
  MoveToEx(m_dc, 20, 20, nullptr);
  // With a width of 3 the line from 20 to 24 covers x = 19 to 25 and y = 19 to 21.
  LineTo(m_dc, 24, 20);
  // A square nib: the wide line covers its end point and half the width beyond both ends.
  Expect(18, 18, {".........", ".#######.", ".#######.", ".#######.", "........."});
  SelectObject(m_dc, op);
  DeleteObject(dot);
  DeleteObject(wide);
}

TEST_F(Canvas, XorMixingUndoesItselfAndCopyOverwrites) {
  HBRUSH red = CreateSolidBrush(kRed);
  RECT half{0, 0, 4, 4};
  FillRect(m_dc, &half, red);
  HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  HGDIOBJ op = SelectObject(m_dc, white);
  // SetROP2 returns the previous mode, which shows that a new DC starts with R2_COPYPEN.
  EXPECT_EQ(SetROP2(m_dc, R2_XORPEN), R2_COPYPEN);
  MoveToEx(m_dc, 0, 1, nullptr);
  // The line crosses the red pixels 0 to 3 and the white pixels 4 to 7, so one stroke tests both
  // backgrounds.
  LineTo(m_dc, 8, 1);
  EXPECT_EQ(At(0, 1), RGB(0, 255, 255));  // red xor white
  EXPECT_EQ(At(6, 1), kBlack);            // white xor white
  MoveToEx(m_dc, 0, 1, nullptr);
  // The same stroke again restores both: cyan xor white is red, black xor white is white.
  LineTo(m_dc, 8, 1);
  EXPECT_EQ(At(0, 1), kRed);
  EXPECT_EQ(At(6, 1), kWhite);
  SetROP2(m_dc, R2_NOT);
  MoveToEx(m_dc, 0, 2, nullptr);
  // R2_NOT inverts the destination and takes no account of the pen colour, so red becomes cyan.
  LineTo(m_dc, 2, 2);
  EXPECT_EQ(At(0, 2), RGB(0, 255, 255));
  SelectObject(m_dc, op);
  DeleteObject(white);
  DeleteObject(red);
}

TEST_F(Canvas, EllipsesAndChordsAreSymmetricAndCut) {
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ ob = SelectObject(m_dc, red);
  // The box spans columns 0 to 10 and rows 0 to 8, so the mirror of x is 10 - x, that of y is 8 -
  // y, and the centre is (5, 4).
  Ellipse(m_dc, 0, 0, 11, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) {
      EXPECT_EQ(At(x, y), At(10 - x, y)) << x << "," << y;
      EXPECT_EQ(At(x, y), At(x, 8 - y)) << x << "," << y;
    }
  EXPECT_EQ(At(0, 0), kWhite);
  EXPECT_EQ(At(5, 4), kRed);
  EXPECT_EQ(At(0, 4), kBlack);
  EXPECT_EQ(At(5, 0), kBlack);
  // A chord from the right end counter-clockwise to the left end keeps the upper half.
  Chord(m_dc, 20, 0, 31, 11, 31, 5, 20, 5);
  // The cut runs along y = 5: row 2 lies above it and is filled, row 8 lies below it and stays
  // white, and row 0 is the pen's outline.
  EXPECT_EQ(At(25, 2), kRed);
  EXPECT_EQ(At(25, 8), kWhite);
  EXPECT_EQ(At(25, 0), kBlack);
  SelectObject(m_dc, ob);
  DeleteObject(red);
}

TEST_F(Canvas, RectangleHelpersAndFocusRectangles) {
  RECT r{2, 2, 6, 5};
  // The frame is one pixel wide and drawn with the brush; the inside keeps its colour.
  FrameRect(m_dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  Expect(2, 2, {"####", "#..#", "####"});
  InvertRect(m_dc, &r);
  Expect(2, 2, {"....", ".##.", "...."});
  RECT f{10, 10, 15, 13};
  DrawFocusRect(m_dc, &f);
  Expect(10, 10, {"#.#.#", ".....", "#.#.#"});
  DrawFocusRect(m_dc, &f);  // drawn twice: gone
  Expect(10, 10, {".....", ".....", "....."});
  // A system colour index + 1 stands for that colour's brush.
  RECT s{20, 0, 22, 2};
  FillRect(m_dc, &s, reinterpret_cast<HBRUSH>(COLOR_BTNSHADOW + 1));
  EXPECT_EQ(At(21, 1), GetSysColor(COLOR_BTNSHADOW));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, kBlack);
  RECT h{30, 0, 38, 8};
  SetBkMode(m_dc, TRANSPARENT);
  FillRect(m_dc, &h, hatch);
  // (36, 1) is on a vertical line of the hatch and (31, 4) on a horizontal one. (31, 1) is on
  // neither, and transparent mode leaves such gaps unpainted.
  EXPECT_EQ(At(36, 1), kBlack);
  EXPECT_EQ(At(31, 4), kBlack);
  EXPECT_EQ(At(31, 1), kWhite);
  DeleteObject(hatch);
}

TEST_F(Canvas, ClippingAndOrigins) {
  SetViewportOrgEx(m_dc, 10, 10, nullptr);
  SetPixel(m_dc, 0, 0, kBlack);
  EXPECT_EQ(At(10, 10), kBlack);
  // GetPixel applies the same origin as SetPixel, so logical (0, 0) finds the pixel that lies at
  // (10, 10) in the bitmap.
  EXPECT_EQ(GetPixel(m_dc, 0, 0), kBlack);
  // The origin goes back to zero so that the clip rectangle and the fill below are in bitmap
  // coordinates.
  SetViewportOrgEx(m_dc, 0, 0, nullptr);
  IntersectClipRect(m_dc, 0, 0, 3, 3);
  RECT big{0, 0, 10, 10};
  // The fill asks for 10 x 10 pixels, but the clip region lets only 0 to 2 through in each
  // direction.
  FillRect(m_dc, &big, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(At(2, 2), kBlack);
  EXPECT_EQ(At(3, 3), kWhite);
  RECT box;
  EXPECT_EQ(GetClipBox(m_dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 3);
  // A null region removes the clipping, and the clip box is again the whole bitmap, 40 wide.
  SelectClipRgn(m_dc, nullptr);
  EXPECT_EQ(GetClipBox(m_dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 40);
  // Saved states come back with RestoreDC.
  int saved = SaveDC(m_dc);
  SetTextColor(m_dc, kRed);
  RestoreDC(m_dc, saved);
  EXPECT_EQ(GetTextColor(m_dc), kBlack);
}

TEST_F(Canvas, BlockTransfersWithRasterOperations) {
  HDC src = CreateCompatibleDC(m_dc);
  HBITMAP sb = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ so = SelectObject(src, sb);
  RECT a{0, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(src, &a, red);
  // One black corner in a red source shows where the transfers put the source's origin.
  SetPixel(src, 0, 0, kBlack);
  BitBlt(m_dc, 5, 5, 4, 4, src, 0, 0, SRCCOPY);
  EXPECT_EQ(At(5, 5), kBlack);
  EXPECT_EQ(At(8, 8), kRed);
  EXPECT_EQ(At(9, 9), kWhite);
  BitBlt(m_dc, 5, 5, 4, 4, src, 0, 0, SRCINVERT);  // x xor x
  EXPECT_EQ(At(6, 6), kBlack);
  PatBlt(m_dc, 0, 0, 2, 2, BLACKNESS);
  EXPECT_EQ(At(1, 1), kBlack);
  PatBlt(m_dc, 0, 0, 2, 2, DSTINVERT);
  EXPECT_EQ(At(1, 1), kWhite);
  // Each source pixel becomes a 2 x 2 block: black (0, 0) covers x = 20 to 21 and y = 0 to 1, and
  // (22, 2) comes from the red (1, 1).
  StretchBlt(m_dc, 20, 0, 8, 8, src, 0, 0, 4, 4, SRCCOPY);  // doubled
  EXPECT_EQ(At(21, 1), kBlack);
  EXPECT_EQ(At(22, 2), kRed);
  // A monochrome source takes the destination's text (0) and background (1) colours.
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, "\x0F\x00");
  SelectObject(src, mono);
  SetTextColor(m_dc, kRed);
  SetBkColor(m_dc, kBlack);
  BitBlt(m_dc, 0, 20, 8, 1, src, 0, 0, SRCCOPY);
  // The highest bit is the leftmost pixel, so 0x0F gives four 0 bits in the text colour, then four
  // 1 bits in the background colour.
  Expect(0, 20, {"rrrr####"});
  // A memory DC on its first bitmap makes monochrome compatible bitmaps.
  HDC fresh = CreateCompatibleDC(nullptr);
  HBITMAP m2 = CreateCompatibleBitmap(fresh, 4, 4);
  BITMAP info;
  GetObject(m2, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteDC(fresh);
  DeleteObject(m2);
  // Takes the monochrome bitmap out of the DC, without which it could not be deleted below.
  SelectObject(src, so);
  EXPECT_FALSE(DeleteObject(m_bmp));  // still selected
  DeleteObject(mono);
  DeleteObject(sb);
  DeleteObject(red);
  DeleteDC(src);
}

TEST_F(Canvas, DibsOfEveryDepthLandRightSideUp) {
  // BITMAPINFO itself declares a single palette entry; this layout puts room for 256 behind the
  // header and is cast to it.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } bi{};
  bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 2, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
  bi.colors[0] = RGBQUAD{0, 0, 0, 0};
  // RGBQUAD holds blue, green, red in that order, the reverse of RGB(), so the third value makes
  // red.
  bi.colors[1] = RGBQUAD{0, 0, 255, 0};  // red
  // Bottom-up: the first row in memory is the bottom row of the image.
  const uint8_t bits8[8] = {1, 0, 0, 0, 0, 0, 0, 1};
  auto* bmi = reinterpret_cast<BITMAPINFO*>(&bi);
  // The return value is the number of scan lines set.
  EXPECT_EQ(SetDIBitsToDevice(m_dc, 0, 0, 4, 2, 0, 0, 0, 2, bits8, bmi, DIB_RGB_COLORS), 2);
  Expect(0, 0, {"###r", "r###"});

  bi.h.biBitCount = 1;
  bi.h.biHeight = -2;  // top-down
  bi.colors[0] = RGBQUAD{255, 255, 255, 0};
  bi.colors[1] = RGBQUAD{0, 0, 0, 0};
  // Each row is padded to four bytes even though four 1-bit pixels need only half a byte. 0xA0
  // starts with the bits 1010, and index 1 is now black.
  const uint8_t bits1[8] = {0xA0, 0, 0, 0, 0x50, 0, 0, 0};
  StretchDIBits(m_dc, 10, 0, 4, 2, 0, 0, 4, 2, bits1, bmi, DIB_RGB_COLORS, SRCCOPY);
  Expect(10, 0, {"#.#.", ".#.#"});

  bi.h.biBitCount = 24;
  bi.h.biHeight = 1;
  // Blue comes first in each triple: red, white, black, red. Four pixels of three bytes make 12, a
  // multiple of four, so the row has no padding.
  const uint8_t bits24[12] = {0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 255};
  StretchDIBits(m_dc, 20, 0, 4, 1, 0, 0, 4, 1, bits24, bmi, DIB_RGB_COLORS, SRCCOPY);
  Expect(20, 0, {"r.#r"});

  // GetDIBits hands back what SetDIBits put in.
  HBITMAP b = CreateBitmap(4, 1, 1, 32, nullptr);
  SetDIBits(m_dc, b, 0, 1, bits24, bmi, DIB_RGB_COLORS);
  uint8_t back[12] = {};
  BITMAPINFO q{};
  // The bitmap holds 32 bits per pixel; asking for 24 makes GetDIBits convert back to the layout
  // of bits24, so the bytes can be compared directly.
  q.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(GetDIBits(m_dc, b, 0, 1, back, &q, DIB_RGB_COLORS), 1);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 12), std::vector<uint8_t>(bits24, bits24 + 12));
  DeleteObject(b);

  // A 32-bit DIB section is drawn into through the bits it hands out.
  BITMAPINFO s{};
  s.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* p = nullptr;
  HBITMAP sec = CreateDIBSection(m_dc, &s, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_TRUE(sec && p);
  // A positive height means bottom-up, so the first pixel in memory is (0, 1) in the image. Red is
  // in bits 16 to 23 here, while a COLORREF keeps it in the lowest byte.
  static_cast<uint32_t*>(p)[0] = 0x00FF0000;  // bottom-left pixel, red
  EXPECT_EQ(BitmapPixel(sec, 0, 1), kRed);
  DeleteObject(sec);
  // 7 is not a valid bit depth, so no section is made.
  s.bmiHeader.biBitCount = 7;
  EXPECT_EQ(CreateDIBSection(m_dc, &s, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
}

TEST_F(Canvas, ConstantAlphaBlendsHalfway) {
  RECT black{0, 0, 4, 4};
  FillRect(m_dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HDC src = CreateCompatibleDC(m_dc);
  HBITMAP sb = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ so = SelectObject(src, sb);
  FillRect(src, &black, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // White at 128/255 over black gives 255 * 128 / 255 = 128 in each channel. The last field is 0,
  // so no per-pixel alpha takes part.
  EXPECT_TRUE(AlphaBlend(m_dc, 0, 0, 4, 4, src, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0}));
  EXPECT_EQ(At(2, 2), RGB(128, 128, 128));
  EXPECT_TRUE(AlphaBlend(m_dc, 0, 0, 4, 4, src, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0}));
  EXPECT_EQ(At(2, 2), kWhite);
  // A 4 x 4 source area starting at (2, 2) runs past the 4 x 4 bitmap, and the call is refused.
  EXPECT_FALSE(AlphaBlend(m_dc, 0, 0, 4, 4, src, 2, 2, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 255, 0}));
  SelectObject(src, so);
  DeleteObject(sb);
  DeleteDC(src);
}

TEST_F(Canvas, TextUsesTheBuiltInFontAndItsMetrics) {
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(m_dc, &tm));
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAveCharWidth, 6);
  EXPECT_EQ(tm.tmAscent, 10);
  SIZE sz;
  GetTextExtentPoint32(m_dc, "abc", 3, &sz);
  // Three characters of 6 pixels each.
  EXPECT_EQ(sz.cx, 18);
  EXPECT_EQ(sz.cy, 13);
  SetBkMode(m_dc, TRANSPARENT);
  HGDIOBJ before = SelectObject(m_dc, GetStockObject(DEFAULT_GUI_FONT));  // the system font is bold
  TextOut(m_dc, 0, 0, "T", 1);
  // The T: a bar on the cap line (row 3) and a stem down to the baseline (row 9).
  Expect(0, 2, {"......", "#####.", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "......"});
  RECT r{0, 0, 40, 30};
  // DT_CALCRECT only measures: it returns the height, two lines of 13, and sets the right edge to
  // the longest line, "cde", 3 * 6 = 18.
  EXPECT_EQ(DrawText(m_dc, "ab\ncde", -1, &r, DT_CALCRECT), 26);
  EXPECT_EQ(r.right, 18);
  RECT wrap{0, 0, 25, 30};
  // A width of 25 holds four characters, so no two words share a line. "three" needs 30 and is too
  // wide, yet still takes one line: 3 * 13 = 39.
  EXPECT_EQ(DrawText(m_dc, "one two three", -1, &wrap, DT_CALCRECT | DT_WORDBREAK), 39);
  // A mnemonic is underlined on row 11 under its letter; "&&" is a plain ampersand.
  RECT t{0, 14, 40, 30};
  RECT clear{0, 0, 40, 30};
  // Wipes the T drawn earlier, so that the pixels read below come from the mnemonic text alone.
  FillRect(m_dc, &clear, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawText(m_dc, "a&b", -1, &t, DT_SINGLELINE);
  // The ampersand takes no space, so "b" is the second character and starts at x = 6; "a" at x = 0
  // has no underline.
  EXPECT_EQ(At(6, 14 + 11), kBlack);
  EXPECT_EQ(At(0, 14 + 11), kWhite);
  SelectObject(m_dc, before);
  // A negative height asks for a character height rather than a cell height; with this font the
  // reported tmHeight is the same 26.
  HFONT big = CreateFont(-26, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  HGDIOBJ of = SelectObject(m_dc, big);
  GetTextMetrics(m_dc, &tm);
  EXPECT_EQ(tm.tmHeight, 26);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  SelectObject(m_dc, of);
  DeleteObject(big);
}

TEST_F(Canvas, EdgesUseTheSystemColours) {
  RECT r{0, 0, 10, 10};
  // A sunken edge is two rings, the outer on rows and columns 0 and 9, the inner on 1 and 8.
  // BF_ADJUST then shrinks r by both, to 2..8.
  DrawEdge(m_dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(At(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(At(9, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(At(1, 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(At(8, 8), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 8);
  RECT box{20, 0, 33, 13};
  DrawFrameControl(m_dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  EXPECT_EQ(At(26, 6), GetSysColor(COLOR_BTNTEXT));  // the check mark crosses the centre
  EXPECT_EQ(At(22, 2), GetSysColor(COLOR_WINDOW));
}

TEST_F(Canvas, BitmapsRoundTripThroughPng) {
  // A single red pixel away from the centre would expose a flipped image or swapped colour
  // channels.
  SetPixel(m_dc, 3, 4, kRed);
  std::string path = ::testing::TempDir() + "/km-canvas.png";
  ASSERT_TRUE(km::platform::ui::SaveBitmapPng(m_bmp, path));
  HBITMAP back = km::platform::ui::LoadBitmapPng(path);
  ASSERT_TRUE(back);
  // ASSERT stops at the first difference, where EXPECT could report up to 1200 pixels.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(BitmapPixel(back, x, y), At(x, y));
  DeleteObject(back);
  // A file that does not exist gives a null bitmap.
  EXPECT_EQ(km::platform::ui::LoadBitmapPng(path + ".missing"), nullptr);
  std::remove(path.c_str());
}
