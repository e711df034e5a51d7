// Punched sheets: the holes of a generated "holes" page go through the paper, so the other side of
// the sheet shows them at the same place, whether it is the blank back of a one-sided sheet or a
// page of its own; other sheets stay plain paper. The paper the feeder records says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "devsim/Config.h"
#include "devsim/Feeder.h"
#include "devsim/PageGenerator.h"

namespace {

using km::devsim::Feeder;
using km::devsim::Image;
using km::devsim::PageSource;

PageSource PunchedSheetPage(const char* recipe) {
  PageSource source;
  const std::optional<km::devsim::PageRecipe> parsed = km::devsim::ParsePageRecipe(recipe);
  EXPECT_TRUE(parsed) << recipe;
  source.recipe = parsed.value_or(km::devsim::PageRecipe{});
  source.pageNumber = 1;
  return source;
}

// The sheet of one page, or of two as its front and back, at 100 dpi.
km::devsim::Sheet PunchedSheetOf(const char* front, const char* back) {
  Feeder feeder;
  feeder.SetDpi(100);
  feeder.AddPage(PunchedSheetPage(front));
  if (back) {
    feeder.SetDuplex(true);
    feeder.AddPage(PunchedSheetPage(back));
  }
  return feeder.Next(nullptr);
}

// The darkest sample at the upper hole's centre and the number of dark samples of the side: the
// holes 12 mm from its left edge, or from its right one where the sheet turned over shows those of
// the other side.
struct PunchedSheetLook {
  int32_t holeCentre;
  int64_t dark;
};

PunchedSheetLook LookAt(const Image& side, bool fromTheRight = false) {
  const double mm = side.dpi / 25.4;
  const int32_t left = static_cast<int32_t>(12 * mm);
  const int32_t x = fromTheRight ? side.width - 1 - left : left, y = static_cast<int32_t>(side.height / 2.0 - 40 * mm);
  PunchedSheetLook look{side.Row(y)[static_cast<size_t>(x) * static_cast<size_t>(side.channels)], 0};
  for (uint8_t v : side.pixels) look.dark += v < 128 ? 1 : 0;
  return look;
}

TEST(PunchedSheet, TheOtherSideOfAHolesPageShowsItsHolesOnly) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;  // nullptr: one-sided
    bool backHoles;
  } cases[] = {
      {"one-sided holes page", "holes:105x148mm", nullptr, true},
      {"one-sided text page", "text:105x148mm", nullptr, false},
      {"duplex: a blank page behind a holes page", "holes:105x148mm", "blank:105x148mm", true},
      {"duplex: a blank page in front of a holes page", "blank:105x148mm", "holes:105x148mm", true},
      {"duplex: two text pages", "text:105x148mm", "text:105x148mm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const km::devsim::Sheet sheet = PunchedSheetOf(c.first, c.second);
    // The blank side of the sheet, and the other one.
    const bool blankFront = std::string(c.first).rfind("blank", 0) == 0;
    const Image& blank = blankFront ? sheet.front.image : sheet.back.image;
    const Image& other = blankFront ? sheet.back.image : sheet.front.image;
    const PunchedSheetLook look = LookAt(blank, true);
    const PunchedSheetLook printed = LookAt(other);
    ASSERT_EQ(blank.width, other.width);
    EXPECT_EQ(sheet.frontPaper.punched, c.backHoles) << "the front's paper";
    EXPECT_EQ(sheet.backPaper.punched, c.backHoles) << "the back's paper";
    if (c.second) {
      EXPECT_EQ(sheet.backPaper.source.recipe.kind, km::devsim::ParsePageRecipe(c.second)->kind);
    } else {
      EXPECT_EQ(sheet.backPaper.source.recipe.kind, km::devsim::PageKind::Blank) << "a one-sided sheet's back";
    }
    // What the feeder records is the sides' faces: an upright sheet shows its paper as it is.
    EXPECT_TRUE(km::devsim::PaperFace(sheet.frontPaper, 100).pixels == sheet.front.image.pixels);
    EXPECT_TRUE(km::devsim::PaperFace(sheet.backPaper, 100).pixels == sheet.back.image.pixels);
    if (std::string(c.first).rfind("text", 0) == 0 && c.second) continue;  // two printed sides
    EXPECT_EQ(look.holeCentre, c.backHoles ? km::devsim::kHoleShade : 0xFF);
    if (c.backHoles) {
      EXPECT_EQ(printed.holeCentre, km::devsim::kHoleShade);
      // Two discs of 6 mm at 100 dpi: about 2 x 437 samples, none of the other side's print.
      EXPECT_GT(look.dark, 800);
      EXPECT_LT(look.dark, 950);
      EXPECT_GT(printed.dark, look.dark);
    } else {
      EXPECT_EQ(look.dark, 0);
    }
  }
}

}  // namespace

// A sheet fed turned keeps its holes where the turn put them on both sides: the other side's
// raster, that side as it is read, is dark exactly where the punched side's holes are once
// mirrored from left to right (the sheet turned over), and each side's raster is its recorded face
// turned as the sheet was fed.
TEST(PunchedSheet, ASheetFedTurnedShowsItsHolesThroughBothSidesWhereTheTurnPutsThem) {
  struct Case {
    const char* front;
    const char* back;  // nullptr: one-sided
  } cases[] = {
      {"holes:105x148mm:90", nullptr},
      {"holes:105x148mm:180", nullptr},
      {"holes:105x148mm:270", nullptr},
      {"holes:105x148mm:90", "text:105x148mm:270"},
      {"blank:105x148mm:270", "holes:105x148mm:90"},
      {"holes:105x148mm:180", "blank:105x148mm:180"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.front) + (c.back ? std::string(" / ") + c.back : std::string()));
    const km::devsim::Sheet sheet = PunchedSheetOf(c.front, c.back);
    ASSERT_TRUE(sheet.frontPaper.punched && sheet.backPaper.punched);
    const bool holesInFront = std::string(c.front).rfind("holes", 0) == 0;
    const Image& punched = holesInFront ? sheet.front.image : sheet.back.image;
    const Image& through = holesInFront ? sheet.back.image : sheet.front.image;
    ASSERT_EQ(punched.width, through.width);
    ASSERT_EQ(punched.height, through.height);
    int64_t holes = 0;
    for (size_t i = 0; i < punched.pixels.size(); ++i) {
      if (punched.pixels[i] != km::devsim::kHoleShade) continue;
      ++holes;
      const size_t width = static_cast<size_t>(punched.width);
      const size_t mirrored = i / width * width + (width - 1 - i % width);
      EXPECT_EQ(through.pixels[mirrored], km::devsim::kHoleShade) << "sample " << i << " of the other side";
      if (through.pixels[mirrored] != km::devsim::kHoleShade) break;
    }
    EXPECT_GT(holes, 800) << "two discs of 6 mm at 100 dpi";
    for (const auto* side : {&sheet.frontPaper, &sheet.backPaper}) {
      const Image& raster = side == &sheet.frontPaper ? sheet.front.image : sheet.back.image;
      EXPECT_TRUE(km::devsim::TurnClockwise(km::devsim::PaperFace(*side, 100),
                                            km::devsim::QuarterTurns(side->source.recipe))
                      .pixels == raster.pixels)
          << (side == &sheet.frontPaper ? "the front" : "the back") << " as recorded";
    }
  }
}
