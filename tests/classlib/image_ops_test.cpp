// Pixel operations of CImageInfo. The whole-image operations run over a matrix of layouts
// (1-bit, 8-bit, 24-bit pixel order, 24-bit plane order) on small odd-sized images and are
// checked pixel by pixel against a plain model of what each does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "classlib/ImageInfo.h"
#include "platform/msgbox.h"
#include "image_test_support.h"

namespace {

using km::test::Describe;
using km::test::kBiLevel;
using km::test::kColourPixel;
using km::test::kColourPlane;
using km::test::kGrey;
using km::test::kLayouts;
using km::test::Layout;
using km::test::Make;
using km::test::MakeImage;
using km::test::Pixels;
using km::test::Read;

// 19 x 11: more than one 8 x 8 block in both directions, neither a multiple of 8.
constexpr LONG kW = 19, kH = 11;

// EXPECT_EQ evaluates both arguments once, and a failed comparison evaluates them again for
// Describe. Arguments must therefore give the same pixels each time; a call that changes the image
// has to stand on a line of its own before the macro.
#define EXPECT_PIXELS(actual, expected) \
  EXPECT_EQ(actual, expected) << "got\n" << Describe(actual) << "want\n" << Describe(expected)

// ---- Whole-image operations over the layout matrix. ----

TEST(ImageOpsMatrix, MirrorReversesEveryLine) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    auto image = MakeImage(layout, kW, kH);
    // The mirror works on the image itself, so the pixels have to be read before the call;
    // afterwards nothing else holds the old picture.
    const Pixels before = Read(*image);
    ASSERT_TRUE(image->MirrorHorizontal());
    EXPECT_PIXELS(Read(*image), Make(kW, kH, [&](LONG x, LONG y) { return before.At(kW - 1 - x, y); }));
  }
}

TEST(ImageOpsMatrix, FlipReversesTheLinesIntoAnOwnBuffer) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    auto image = MakeImage(layout, kW, kH);
    const Pixels before = Read(*image);
    CImageInfo view(*image);  // shares the pixels
    ASSERT_TRUE(view.FlipVertical());
    // Swapping lines through the view would change the page it looks at, so the flip has to move
    // the view to a buffer of its own. An image that already owns its buffer keeps it, which
    // BlockEdgesAndOddWidths checks.
    EXPECT_TRUE(view.OwnsBuffer());
    EXPECT_PIXELS(Read(view), Make(kW, kH, [&](LONG x, LONG y) { return before.At(x, kH - 1 - y); }));
    EXPECT_PIXELS(Read(*image), before);  // the source is left alone
  }
}

TEST(ImageOpsMatrix, RotateTurnsClockwiseByTheAngle) {
  struct Turn {
    LONG angle;
    bool quarter;
    std::function<DWORD(const Pixels&, LONG, LONG)> from;  // result (x, y) -> source pixel
  };
  // Each entry maps a result pixel back to its source. By 90 degrees, result (0, 0) comes from (0,
  // 10) of the 19 x 11 page, its bottom left corner; by 270 it comes from (18, 0), the top right
  // one. Angles count modulo 360, so -270 and 450 share the mapping of 90, and -90 that of 270.
  const Turn turns[] = {
      {90, true, [](const Pixels& s, LONG x, LONG y) { return s.At(y, s.height - 1 - x); }},
      {-270, true, [](const Pixels& s, LONG x, LONG y) { return s.At(y, s.height - 1 - x); }},
      {180, false, [](const Pixels& s, LONG x, LONG y) { return s.At(s.width - 1 - x, s.height - 1 - y); }},
      {270, true, [](const Pixels& s, LONG x, LONG y) { return s.At(s.width - 1 - y, x); }},
      {-90, true, [](const Pixels& s, LONG x, LONG y) { return s.At(s.width - 1 - y, x); }},
      {450, true, [](const Pixels& s, LONG x, LONG y) { return s.At(y, s.height - 1 - x); }},
  };
  for (const Layout& layout : kLayouts) {
    for (const Turn& turn : turns) {
      SCOPED_TRACE(std::string(layout.name) + " by " + std::to_string(turn.angle));
      auto image = MakeImage(layout, kW, kH);
      image->SetResolution(300, 200);
      image->MarkInverted(true);
      const Pixels before = Read(*image);
      auto result = image->Rotate(turn.angle);
      ASSERT_NE(result, nullptr);
      // A quarter turn swaps the sides, so the 19 x 11 page becomes 11 x 19; a half turn keeps
      // them.
      const LONG w = turn.quarter ? kH : kW, h = turn.quarter ? kW : kH;
      ASSERT_EQ(result->Width(), w);
      ASSERT_EQ(result->Height(), h);
      EXPECT_EQ(result->Bps(), layout.bps);
      EXPECT_EQ(result->Spp(), layout.spp);
      // With one sample per pixel the result reports PLANE_ORDER whatever order the source had;
      // only colour results keep the source's order.
      EXPECT_EQ(result->RGBOrder(), layout.spp == 1 ? PLANE_ORDER : layout.order);
      // The two resolutions change places along with the sides: 300 by 200 has 200 across after a
      // quarter turn and still 300 after a half turn.
      EXPECT_EQ(result->XResolution(), turn.quarter ? 200 : 300);
      EXPECT_TRUE(result->IsInverted());
      EXPECT_PIXELS(Read(*result), Make(w, h, [&](LONG x, LONG y) { return turn.from(before, x, y); }));
    }
  }
}

// The operations work in blocks of 8 and 16 elements and tiles of 32 and 64, bi-level lines in
// blocks of 32 bytes (256 pixels) taken from both ends; widths and heights on both sides of those
// edges (odd ones among them) check the blocks and the elements left over.
TEST(ImageOpsMatrix, BlockEdgesAndOddWidths) {
  // For example, 513 bi-level pixels take 65 bytes: one 32-byte block from each end leaves a
  // single byte in the middle. 511 pixels fill 64 bytes with one unused bit in the last, so the
  // reversed line also has to be shifted by a bit.
  const struct { LONG width, height; } sizes[] = {{1, 9}, {7, 8}, {9, 17}, {15, 7}, {17, 66}, {63, 9}, {65, 71}, {131, 13},
                                             {16, 15}, {33, 16}, {255, 3}, {257, 5}, {511, 2}, {513, 17}, {769, 1}};
  for (const Layout& layout : kLayouts) {
    for (const auto& size : sizes) {
      const LONG w = size.width, h = size.height;
      SCOPED_TRACE(std::string(layout.name) + " " + std::to_string(w) + " x " + std::to_string(h));
      auto image = MakeImage(layout, w, h, 7);
      const Pixels before = Read(*image);

      // Rotate returns a new image and leaves its source alone, so one reading of the pixels
      // serves all three turns. They have to come before the mirror, which changes the image in
      // place.
      auto clockwise = image->Rotate(90);
      ASSERT_NE(clockwise, nullptr);
      EXPECT_PIXELS(Read(*clockwise), Make(h, w, [&](LONG x, LONG y) { return before.At(y, h - 1 - x); }));
      auto anticlockwise = image->Rotate(270);
      ASSERT_NE(anticlockwise, nullptr);
      EXPECT_PIXELS(Read(*anticlockwise), Make(h, w, [&](LONG x, LONG y) { return before.At(w - 1 - y, x); }));
      auto half = image->Rotate(180);
      ASSERT_NE(half, nullptr);
      EXPECT_PIXELS(Read(*half), Make(w, h, [&](LONG x, LONG y) { return before.At(w - 1 - x, h - 1 - y); }));

      ASSERT_TRUE(image->MirrorHorizontal());
      EXPECT_PIXELS(Read(*image), Make(w, h, [&](LONG x, LONG y) { return before.At(w - 1 - x, y); }));
      BYTE* const buffer = image->Buffer();
      ASSERT_TRUE(image->FlipVertical());  // an own buffer turns in place
      EXPECT_EQ(image->Buffer(), buffer);
      // The flip acts on the picture mirrored just above, so both coordinates are reversed against
      // the first reading, as in a half turn.
      EXPECT_PIXELS(Read(*image), Make(w, h, [&](LONG x, LONG y) { return before.At(w - 1 - x, h - 1 - y); }));
    }
  }
}

// Bi-level lines whose padding holds set bits, in the library's stride and a wider one: a half
// turn, done a band of 64 lines at a time, lets none of them into the pixels and leaves the bits
// and bytes past the width clear; a mirror keeps the padding out of the pixels too.
TEST(ImageOpsMatrix, BiLevelPaddingStaysOutOfTurnsAndMirrors) {
  // One whole band of 64 lines and a rest of 6, so that the short last band is covered too.
  constexpr LONG kLines = 70;
  for (bool wide : {false, true})  // the library's stride, and a wider one
  for (LONG width : {19, 24, 67, 128}) {
    SCOPED_TRACE(testing::Message() << width << " pixels" << (wide ? ", wide stride" : ""));
    // The wide stride is 24 bytes. The widest line here, 128 pixels, needs 16, so at least 8 whole
    // bytes of padding follow the pixels.
    auto made = wide ? std::make_unique<CImageInfo>(width, 24, kLines, 1, 1, PLANE_ORDER)
                     : std::make_unique<CImageInfo>(width, kLines, 1, 1, PLANE_ORDER);
    CImageInfo& image = *made;
    // The fill has to come before the pixels are written. WritePixel then sets or clears just the
    // bits inside the width, and the bits and bytes behind them stay set.
    std::fill_n(image.Buffer(), image.BufferSize(), BYTE{0xFF});
    // Two in each five neighbouring pixels of a line are set, and the pattern moves from line to
    // line, so a shifted or swapped line shows up in the comparison.
    for (LONG y = 0; y < kLines; ++y)
      for (LONG x = 0; x < width; ++x) km::test::WritePixel(image, x, y, (x * 7 + y * 3) % 5 < 2 ? 1 : 0);
    const Pixels before = Read(image);

    auto half = image.Rotate(180);
    ASSERT_NE(half, nullptr);
    EXPECT_PIXELS(Read(*half), Make(width, kLines, [&](LONG x, LONG y) { return before.At(width - 1 - x, kLines - 1 - y); }));
    const LONG bytes = (width + 7) / 8;
    // Mask of the bits behind the last pixel, pixel 0 being the top bit of its byte. A width of 19
    // leaves 3 pixels in the last byte, so the mask is 0xFF >> 3 = 0x1F; a width of 24 ends on a
    // byte edge and gives 0.
    const BYTE past = static_cast<BYTE>(width % 8 ? 0xFF >> (width % 8) : 0);
    for (LONG y = 0; y < kLines; ++y) {
      const BYTE* line = half->Buffer() + static_cast<int64_t>(y) * half->Sync();
      EXPECT_EQ(line[bytes - 1] & past, 0) << "line " << y;
      for (LONG b = bytes; b < half->Sync(); ++b) EXPECT_EQ(line[b], 0) << "line " << y << " byte " << b;
    }

    ASSERT_TRUE(image.MirrorHorizontal());
    EXPECT_PIXELS(Read(image), Make(width, kLines, [&](LONG x, LONG y) { return before.At(width - 1 - x, y); }));
  }
}

// Refusal is a null result, so callers have to check it. An angle of 0 is refused as well and
// gives no copy, and 12-bit samples are refused even for an angle that otherwise works.
TEST(ImageOpsMatrix, RotateRefusesOtherAnglesAndDepths) {
  auto image = MakeImage(kGrey, 4, 3);
  EXPECT_EQ(image->Rotate(45), nullptr);
  EXPECT_EQ(image->Rotate(0), nullptr);
  CImageInfo twelve(4, 3, 12, 1, PIXEL_ORDER);
  EXPECT_EQ(twelve.Rotate(90), nullptr);
}

TEST(ImageOpsMatrix, CropLeftRemovesColumns) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    auto image = MakeImage(layout, kW, kH);
    const Pixels before = Read(*image);
    const LONG sync = image->Sync();
    image->CropLeft(3);
    // The stride stays in both branches: the lines keep their places in the buffer, and where the
    // width shrinks, the columns given up become padding.
    EXPECT_EQ(image->Sync(), sync);
    if (layout.bps == 1) {  // the width stays; blank pixels enter at the right
      ASSERT_EQ(image->Width(), kW);
      // With 3 of 19 columns cropped, column 15 shows the old column 18, and columns 16 to 18 are
      // 0.
      EXPECT_PIXELS(Read(*image), Make(kW, kH, [&](LONG x, LONG y) {
                      return x < kW - 3 ? before.At(x + 3, y) : 0u;
                    }));
    } else {
      ASSERT_EQ(image->Width(), kW - 3);
      EXPECT_PIXELS(Read(*image), Make(kW - 3, kH, [&](LONG x, LONG y) { return before.At(x + 3, y); }));
    }
  }
}

TEST(ImageOpsMatrix, PasteCopiesTheOverlap) {
  // The 9 x 6 source lies inside the page at the first two places and hangs over an edge at the
  // others. At (-2, -2) its pixel (2, 2) lands on (0, 0); at (17, 10) only 2 x 1 pixels overlap.
  // Shifts such as 2 and -5 are no multiples of 8, so bi-level pixels change their place within
  // the byte.
  const struct {
    LONG x, y;
  } places[] = {{0, 0}, {2, 1}, {-2, -2}, {kW - 2, kH - 1}, {-5, 3}, {9, -4}};
  for (const Layout& layout : kLayouts) {
    for (const auto& at : places) {
      SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
      auto target = MakeImage(layout, kW, kH, 1);
      auto source = MakeImage(layout, 9, 6, 2);
      const Pixels t = Read(*target), s = Read(*source);
      target->Paste(at.x, at.y, *source);
      EXPECT_PIXELS(Read(*target), Make(kW, kH, [&](LONG x, LONG y) {
                      const LONG sx = x - at.x, sy = y - at.y;
                      // Model of the clipping: a target pixel takes the source pixel where the
                      // shifted coordinates fall inside the source, and otherwise keeps its old
                      // value.
                      const bool inside = sx >= 0 && sy >= 0 && sx < s.width && sy < s.height;
                      return inside ? s.At(sx, sy) : t.At(x, y);
                    }));
    }
  }
}

TEST(ImageOpsMatrix, PasteNeedsTheSameLayoutAndAReachablePlace) {
  auto target = MakeImage(kGrey, 6, 4);
  const Pixels before = Read(*target);
  target->Paste(0, 0, *MakeImage(kColourPixel, 2, 2));  // other depth
  target->Paste(7, 0, *MakeImage(kGrey, 2, 2, 3));      // beyond the width
  // Paste gives no sign of a refusal here, so the unchanged pixels are what shows that neither
  // call wrote anything.
  EXPECT_PIXELS(Read(*target), before);
  auto plane = MakeImage(kColourPlane, 6, 4);
  const Pixels planeBefore = Read(*plane);
  plane->Paste(0, 0, *MakeImage(kColourPixel, 2, 2, 3));  // other order
  EXPECT_PIXELS(Read(*plane), planeBefore);
}

TEST(ImageOpsMatrix, CompareSeesPixelsNotPadding) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    auto a = MakeImage(layout, kW, kH);
    auto b = a->Clone();
    EXPECT_TRUE(a->Compare(*b));
    b->Buffer()[b->BytesPerLine() - 1] ^= 0xFF;  // padding of the last plane line 0
    EXPECT_TRUE(a->Compare(*b));
    // Flips the lowest bit of the very last pixel, the smallest difference there is, at the place
    // a comparison that stopped a line or a column short would miss.
    km::test::WritePixel(*b, kW - 1, kH - 1, km::test::ReadPixel(*b, kW - 1, kH - 1) ^ 1u);
    EXPECT_TRUE(a->NotEqual(*b));
  }
  EXPECT_FALSE(MakeImage(kGrey, 3, 3)->Compare(*MakeImage(kGrey, 3, 4)));
  // Two images without pixels do not count as equal, so a false from Compare does not prove that
  // some pixel differs.
  EXPECT_FALSE(CImageInfo().Compare(CImageInfo()));
}

// ---- Single operations. ----

TEST(ImageOps, CropLeftOfGreyKeepsTheStride) {
  // The arguments are width, stride and lines: 10 pixels in lines of 12 bytes. Each pixel then
  // holds 10 * y + x, so its value tells where it came from.
  CImageInfo image(10, 12, 2, 8, 1, PIXEL_ORDER);
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 10; ++x) image.SetByte(x, y, static_cast<BYTE>(10 * y + x));
  image.CropLeft(3);
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.Sync(), 12);
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 7; ++x) EXPECT_EQ(image.GetByte(x, y), 10 * y + x + 3);
  image.CropLeft(8);  // more than the width: nothing
  EXPECT_EQ(image.Width(), 7);
}

// Two 12-bit pixels share three bytes, so an odd pixel starts in the middle of a byte. Cropping
// one column does nothing; cropping two moves the line by three whole bytes, which brings byte 3
// to the front.
TEST(ImageOps, CropLeftOfTwelveBitsNeedsAnEvenCount) {
  CImageInfo image(8, 12, 1, 12, 1, PIXEL_ORDER);
  for (BYTE i = 0; i < 12; ++i) image.Buffer()[i] = i;
  image.CropLeft(1);
  EXPECT_EQ(image.Width(), 8);
  image.CropLeft(2);
  EXPECT_EQ(image.Width(), 6);
  EXPECT_EQ(image.Buffer()[0], 3);
}

TEST(ImageOps, CropColumnsAndShift) {
  auto image = MakeImage(kGrey, 10, 2);
  const Pixels before = Read(*image);
  image->CropColumns(2, 0);  // no right part: nothing
  EXPECT_EQ(image->Width(), 10);
  // Takes 2 columns off the left and 3 off the right, which keeps the old columns 2 to 6 of 10.
  image->CropColumns(2, 3);
  EXPECT_PIXELS(Read(*image), Make(5, 2, [&](LONG x, LONG y) { return before.At(x + 2, y); }));
  // A negative shift crops that many columns from the left, so the width drops from 5 to 4.
  image->ShiftHorizontal(-1);
  EXPECT_EQ(image->Width(), 4);
  image->ShiftHorizontal(1);  // not handled
  EXPECT_EQ(image->Width(), 4);
}

TEST(ImageOps, DeleteLines) {
  const struct {
    LONG first, count;
    std::vector<LONG> kept;
  } cases[] = {
      {2, 3, {0, 1, 5, 6, 7, 8, 9}},
      {5, 100, {0, 1, 2, 3, 4}},
      {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {3, 1, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
      {-2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {12, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.count));
    CImageInfo image(4, 10, 8, 1, PIXEL_ORDER);
    for (LONG y = 0; y < 10; ++y) image.SetByte(0, y, static_cast<BYTE>(y));
    image.DeleteLines(c.first, c.count);
    ASSERT_EQ(image.Height(), static_cast<LONG>(c.kept.size()));
    // The buffer size has to follow the height, here 4 bytes a line, since JoinStrips refuses
    // images whose sizes do not add up.
    EXPECT_EQ(image.BufferSize(), 4u * c.kept.size());
    for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(image.GetByte(0, static_cast<LONG>(i)), c.kept[i]);
  }
}

TEST(ImageOps, CropCentreOfAView) {
  auto page = MakeImage(kGrey, 100, 80);
  CImageInfo view(*page);
  view.CropCentre(0.5);
  EXPECT_EQ(view.Width(), 50);
  EXPECT_EQ(view.Height(), 40);
  // Half of 100 x 80 is 50 x 40, centred at ((100 - 50) / 2, (80 - 40) / 2) = (25, 20). The view
  // only moves its pointer into the page and copies nothing, so the page has to outlive it.
  EXPECT_EQ(view.Buffer(), page->PixelAddress(25, 20));
  EXPECT_EQ(view.GetByte(0, 0), page->GetByte(25, 20));
  view.CropCentre(1.0);  // out of range: nothing
  EXPECT_EQ(view.Width(), 50);
}

TEST(ImageOps, SubImageOfAnOwnBufferMovesItsLines) {
  for (const Layout& layout : {kGrey, kColourPixel, kColourPlane}) {
    SCOPED_TRACE(layout.name);
    auto image = MakeImage(layout, 9, 7);
    const Pixels before = Read(*image);
    image->SetSubImage(2, 3, 5, 4);
    EXPECT_PIXELS(Read(*image), Make(5, 4, [&](LONG x, LONG y) { return before.At(x + 2, y + 3); }));
    image->SetSubImage(1, 1, 5, 4);  // not inside: nothing
    EXPECT_EQ(image->Width(), 5);
  }
}

TEST(ImageOps, MirrorOfABiLevelLineOfTen) {
  CImageInfo image(10, 1, 1, 1, PIXEL_ORDER);
  image.SetBit(0, 0, true);
  image.SetBit(9, 0, true);
  // Pixels 0 and 9 change places with each other, so without this third one the line would look
  // the same before and after the mirror.
  image.SetBit(3, 0, true);
  ASSERT_TRUE(image.MirrorHorizontal());
  EXPECT_EQ(image.Buffer()[0], 0x82);  // old 9 in the top bit, old 3 as pixel 6
  EXPECT_EQ(image.Buffer()[1], 0x40);  // old 0 in the second bit of byte 1
  CImageInfo sixteen(4, 1, 16, 3, PLANE_ORDER);
  EXPECT_TRUE(sixteen.MirrorHorizontal());
  CImageInfo twelve(4, 1, 12, 1, PIXEL_ORDER);
  EXPECT_FALSE(twelve.MirrorHorizontal());
}

TEST(ImageOps, SinglePixelsOutsideAreIgnored) {
  CImageInfo image(10, 2, 16, 1, PIXEL_ORDER);
  image.SetWord(3, 1, 0xABCD);
  EXPECT_EQ(image.GetWord(3, 1), 0xABCD);
  // GetByte counts bytes, not pixels: word 3 of the line is bytes 6 and 7, and its low byte comes
  // first.
  EXPECT_EQ(image.GetByte(6, 1), 0xCD);
  image.SetWord(10, 0, 1);  // beyond the line
  image.SetByte(-1, 0, 1);
  image.SetByte(0, 2, 1);
  EXPECT_EQ(image.GetWord(10, 0), 0);
  EXPECT_EQ(image.GetByte(0, 2), 0);
  CImageInfo bits(10, 2, 1, 1, PIXEL_ORDER);
  bits.SetBit(9, 1, true);
  EXPECT_TRUE(bits.GetBit(9, 1));
  bits.SetBit(9, 1, false);
  EXPECT_FALSE(bits.GetBit(9, 1));
  bits.SetBit(10, 0, true);
  // Pixel 10 would be bit 0x20 of this byte, which belongs to the line although it is past the
  // width, so a write that was let through would show here.
  EXPECT_EQ(bits.Buffer()[1], 0);
}

TEST(ImageOps, RunsInEveryLayout) {
  const DWORD colour = 0x102030;
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const DWORD value = layout.bps == 1 ? 1u : layout.spp == 1 ? 0x44u : colour;
    auto image = MakeImage(layout, 8, 6);
    const Pixels before = Read(*image);
    image->DrawVerticalRun(2, 3, 10, value);  // clipped to the last line
    EXPECT_PIXELS(Read(*image), Make(8, 6, [&](LONG x, LONG y) {
                    return x == 2 && y >= 3 ? value : before.At(x, y);
                  }));
    // Colour in pixel order has no horizontal run: the call leaves such an image as it was.
    const bool horizontal = layout.order == PLANE_ORDER || layout.spp == 1;
    // Starts again from a fresh image, since the vertical run changed the first. The earlier
    // reading still serves because MakeImage gives the same pixels for the same arguments.
    image = MakeImage(layout, 8, 6);
    image->DrawHorizontalRun(1, 5, 10, value);
    EXPECT_PIXELS(Read(*image), Make(8, 6, [&](LONG x, LONG y) {
                    return horizontal && y == 1 && x >= 5 ? value : before.At(x, y);
                  }));
  }
}

TEST(ImageOps, FillRectAndOutside) {
  const ImageRect rect{2, 1, 3, 2};
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    // What the three fill values become in each layout: 0 in a bi-level image, the first value
    // alone in a grey one, and all three in colour, the first in the highest byte.
    const DWORD fill = layout.bps == 1 ? 0u : layout.spp == 1 ? 0x11u : 0x112233u;
    auto image = MakeImage(layout, 7, 5);
    const Pixels before = Read(*image);
    image->FillRect(rect, 0x11, 0x22, 0x33);
    auto inside = [&](LONG x, LONG y) { return x >= 2 && x < 5 && y >= 1 && y < 3; };
    EXPECT_PIXELS(Read(*image), Make(7, 5, [&](LONG x, LONG y) { return inside(x, y) ? fill : before.At(x, y); }));
    image = MakeImage(layout, 7, 5);
    image->FillOutside(rect, 0x11, 0x22, 0x33);
    EXPECT_PIXELS(Read(*image), Make(7, 5, [&](LONG x, LONG y) { return inside(x, y) ? before.At(x, y) : fill; }));
    image->FillOutside({0, 0, -1, 1}, 0x11, 0x22, 0x33);  // negative: the whole image
    EXPECT_PIXELS(Read(*image), Make(7, 5, [&](LONG, LONG) { return fill; }));
  }
  auto grey = MakeImage(kGrey, 4, 4);
  const Pixels before = Read(*grey);
  // The rectangle covers -2 to 0 in both directions, so only pixel (0, 0) is left of it.
  grey->FillRect({-2, -2, 3, 3}, 9, 0, 0);  // clipped to the image
  EXPECT_PIXELS(Read(*grey), Make(4, 4, [&](LONG x, LONG y) { return x < 1 && y < 1 ? 9u : before.At(x, y); }));
}

TEST(ImageOps, FillPaddingOfPlaneLines) {
  CImageInfo image(5, 8, 2, 8, 3, PLANE_ORDER);
  image.FillPadding(0x7E);
  // Two lines of three planes make 6 rows of 8 bytes. In each row the 5 pixels stay 0 and only the
  // 3 bytes behind them take the fill value.
  for (LONG r = 0; r < 6; ++r)
    for (LONG x = 0; x < 8; ++x) EXPECT_EQ(image.Buffer()[r * 8 + x], x < 5 ? 0 : 0x7E);
}

TEST(ImageOps, RowsAndColumns) {
  auto plane = MakeImage(kColourPlane, 5, 3);
  // A row in plane order is one whole stride for each of the three planes, padding included, so
  // the caller's buffer needs three strides and not three times the width.
  std::vector<BYTE> row(3 * plane->Sync());
  plane->GetRow(row.data(), 2);
  EXPECT_EQ(0, std::memcmp(row.data(), plane->PixelAddress(0, 2), row.size()));
  CImageInfo words(3, 4, 16, 1, PIXEL_ORDER);
  for (LONG y = 0; y < 4; ++y) words.SetWord(1, y, static_cast<WORD>(1000 + y));
  WORD column[4] = {};
  // The column comes out packed, one word for each line with no stride between them, so 4 words
  // are enough.
  words.GetColumn(reinterpret_cast<BYTE*>(column), 1);
  EXPECT_EQ(column[0], 1000);
  EXPECT_EQ(column[3], 1003);

  // A row of 16-bit colour planes and a column of colour pixels have no such copy: the box.
  km::platform::ClearMessageBoxJournal();
  CImageInfo deepPlanes(3, 2, 16, 3, PLANE_ORDER);
  std::vector<BYTE> untouched(6 * deepPlanes.Sync(), 0xEE);
  deepPlanes.GetRow(untouched.data(), 1);
  auto colour = MakeImage(kColourPlane, 5, 3);
  colour->GetColumn(untouched.data(), 1);
  EXPECT_EQ(untouched, std::vector<BYTE>(6 * deepPlanes.Sync(), 0xEE));
  const auto boxes = km::platform::MessageBoxJournal();
  // One box for each of the two refused calls; the count holds because the journal was cleared
  // just before them.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text.rfind("No Code Here", 0), 0u) << boxes[0].text;
}

TEST(ImageOps, SumAndMeanOfARectangle) {
  CImageInfo image(4, 4, 8, 1, PIXEL_ORDER);
  image.SetByte(1, 1, 1);
  image.SetByte(2, 1, 2);
  image.SetByte(1, 2, 2);
  image.SetByte(2, 2, 2);
  DWORD count = 0;
  EXPECT_EQ(image.SumRect({1, 1, 2, 2}, &count), 7u);
  EXPECT_EQ(count, 4u);
  // 7 / 4 is 1.75 and the mean is 2, so the quotient is not simply cut off, which would give 1.
  EXPECT_EQ(image.MeanRect({1, 1, 2, 2}), 2u);
  EXPECT_EQ(image.SumRect({3, 3, 5, 5}, &count), 0u);  // clipped to one pixel
  EXPECT_EQ(count, 1u);
  // A rectangle without width has no pixels to divide by, and its mean is 0.
  EXPECT_EQ(image.MeanRect({0, 0, 0, 3}), 0u);  // empty
}

}  // namespace
