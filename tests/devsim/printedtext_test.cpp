// The print of generated text pages and sheets fed turned: lines whose letters reach above their
// body far more than below it (ascenders and capitals against descenders), set at the same place
// on the paper at every resolution; a quarter-turned sheet is the upright one turned sample for
// sample, with the corners the scanner sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devsim/Image.h"
#include "devsim/PageGenerator.h"
#include "devsim/PrintedText.h"

namespace km::devsim::test {
namespace {

constexpr int32_t kPrintA5Width = 6992, kPrintA5Length = 9921;  // 1/1200 inch

Image PrintedPage(int32_t dpi, uint32_t number = 1, double angle = 0.0) {
  PageRecipe recipe;
  recipe.kind = PageKind::Text;
  recipe.widthUnits = kPrintA5Width;
  recipe.lengthUnits = kPrintA5Length;
  recipe.angleDegrees = angle;
  return GeneratePage(recipe, dpi, number).image;
}

std::vector<int32_t> InkPerRow(const Image& page) {
  std::vector<int32_t> ink(static_cast<size_t>(page.height), 0);
  for (int32_t y = 0; y < page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x) ink[static_cast<size_t>(y)] += page.Row(y)[x] < 128 ? 1 : 0;
  return ink;
}

// Each line of print (rows with ink between empty rows): the ink above the rows of its body
// (those with at least half the line's densest row) and below them.
struct PrintLine {
  int32_t top = 0, bottom = 0;
  int64_t above = 0, below = 0;
};

std::vector<PrintLine> LinesOf(const Image& page) {
  const std::vector<int32_t> ink = InkPerRow(page);
  std::vector<PrintLine> lines;
  for (int32_t y = 0; y < page.height;) {
    if (ink[static_cast<size_t>(y)] == 0) {
      ++y;
      continue;
    }
    PrintLine line;
    line.top = y;
    while (y < page.height && ink[static_cast<size_t>(y)] > 0) ++y;
    line.bottom = y - 1;
    const int32_t peak = *std::max_element(ink.begin() + line.top, ink.begin() + line.bottom + 1);
    int32_t bodyTop = line.top, bodyBottom = line.bottom;
    while (ink[static_cast<size_t>(bodyTop)] * 2 < peak) ++bodyTop;
    while (ink[static_cast<size_t>(bodyBottom)] * 2 < peak) --bodyBottom;
    for (int32_t k = line.top; k < bodyTop; ++k) line.above += ink[static_cast<size_t>(k)];
    for (int32_t k = bodyBottom + 1; k <= line.bottom; ++k) line.below += ink[static_cast<size_t>(k)];
    lines.push_back(line);
  }
  return lines;
}

// The lines of a page carry ascenders and descenders as print does: in the lines of lower-case
// text both show, and the ink above the bodies is well ahead of the ink below them.
TEST(PrintedText, LinesReachAboveTheirBodyMoreThanBelow) {
  for (uint32_t number : {1u, 2u, 7u}) {
    SCOPED_TRACE("page " + std::to_string(number));
    const std::vector<PrintLine> lines = LinesOf(PrintedPage(300, number));
    ASSERT_GE(lines.size(), 30u) << "an A5 page of lines 1/6 inch apart";
    int64_t above = 0, below = 0;
    size_t withDescenders = 0;
    for (const PrintLine& line : lines) {
      above += line.above;
      below += line.below;
      withDescenders += line.below > 0 ? 1 : 0;
    }
    EXPECT_GT(withDescenders, lines.size() / 2) << "most lines have letters below their baseline";
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 2 * below) << "ascenders and capitals outweigh descenders";
  }
}

// The layout is in inches: at each resolution the lines and the left margin fall at the same
// place on the paper, within a pixel.
TEST(PrintedText, TheSamePrintAtEveryResolution) {
  const std::vector<PrintLine> reference = LinesOf(PrintedPage(600));
  for (int32_t dpi : {150, 200, 300}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const Image page = PrintedPage(dpi);
    const std::vector<PrintLine> lines = LinesOf(page);
    ASSERT_EQ(lines.size(), reference.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].top, reference[i].top * dpi / 600, 1) << "line " << i;
      EXPECT_NEAR(lines[i].bottom, reference[i].bottom * dpi / 600, 1) << "line " << i;
    }
    int32_t left = page.width;
    for (int32_t y = 0; y < page.height; ++y)
      for (int32_t x = 0; x < left; ++x)
        if (page.Row(y)[x] < 128) left = x;
    EXPECT_EQ(left, kPrintMarginUnits * dpi / 1200) << "the left margin";
  }
}

TEST(PrintedText, TurnsSampleForSample) {
  // A 3 x 2 raster, its samples numbered.
  Image src(3, 2, 1, 100);
  for (uint8_t i = 0; i < 6; ++i) src.pixels[i] = i;
  struct Case {
    int32_t quarters;
    int32_t width, height;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {0, 3, 2, {0, 1, 2, 3, 4, 5}},
      {1, 2, 3, {3, 0, 4, 1, 5, 2}},
      {2, 3, 2, {5, 4, 3, 2, 1, 0}},
      {3, 2, 3, {2, 5, 1, 4, 0, 3}},
      {-1, 2, 3, {2, 5, 1, 4, 0, 3}},
      {5, 2, 3, {3, 0, 4, 1, 5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quarters);
    const Image turned = TurnClockwise(src, c.quarters);
    EXPECT_EQ(turned.width, c.width);
    EXPECT_EQ(turned.height, c.height);
    EXPECT_EQ(turned.pixels, c.pixels);
  }
  Image colour(2, 1, 3, 100);
  colour.pixels = {10, 20, 30, 40, 50, 60};
  EXPECT_EQ(TurnClockwise(colour, 1).pixels, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(TurnClockwise(colour, 2).pixels, (std::vector<uint8_t>{40, 50, 60, 10, 20, 30}));
}

// A sheet fed turned is the upright sheet turned, and the scanner sees a plain sheet of the
// turned shape; its paper's face stays upright.
TEST(PrintedText, ASheetFedTurned) {
  const Image upright = PrintedPage(100, 3);
  for (int32_t quarters : {1, 2, 3}) {
    SCOPED_TRACE(90 * quarters);
    PageRecipe recipe;
    recipe.widthUnits = kPrintA5Width;
    recipe.lengthUnits = kPrintA5Length;
    recipe.angleDegrees = 90.0 * quarters;
    const Side side = GeneratePage(recipe, 100, 3);
    EXPECT_EQ(side.image.pixels, TurnClockwise(upright, quarters).pixels);
    const int32_t w = side.WidthUnits(), l = side.LengthUnits();
    EXPECT_EQ(w, quarters % 2 ? upright.height * 12 : upright.width * 12);
    const std::array<UnitPoint, 4> corners = side.corners;
    EXPECT_EQ(corners[0].x, 0);
    EXPECT_EQ(corners[0].y, 0);
    EXPECT_EQ(corners[3].x, w);
    EXPECT_EQ(corners[3].y, l);
    Paper paper;
    paper.source.recipe = recipe;
    paper.source.pageNumber = 3;
    EXPECT_EQ(PaperFace(paper, 100).pixels, upright.pixels);
  }
}

}  // namespace
}  // namespace km::devsim::test
