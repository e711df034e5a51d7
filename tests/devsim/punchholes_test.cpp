// Punched sheets: the holes of a generated "holes" page go through the paper, so the back of a
// one-sided sheet shows them at the same place; other backs stay plain paper.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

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

// The darkest sample at the upper hole's centre and the number of dark samples of the side.
struct PunchedSheetLook {
  int32_t holeCentre;
  int64_t dark;
};

PunchedSheetLook LookAt(const Image& side) {
  const double mm = side.dpi / 25.4;
  const int32_t x = static_cast<int32_t>(12 * mm), y = static_cast<int32_t>(side.height / 2.0 - 40 * mm);
  PunchedSheetLook look{side.Row(y)[static_cast<size_t>(x) * static_cast<size_t>(side.channels)], 0};
  for (uint8_t v : side.pixels) look.dark += v < 128 ? 1 : 0;
  return look;
}

TEST(PunchedSheet, TheBackOfAOneSidedHolesPageShowsItsHolesOnly) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;  // nullptr: one-sided
    bool backHoles;
  } cases[] = {
      {"one-sided holes page", "holes:105x148mm", nullptr, true},
      {"one-sided text page", "text:105x148mm", nullptr, false},
      {"duplex: the back is the next page", "holes:105x148mm", "blank:105x148mm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feeder feeder;
    feeder.SetDpi(100);
    feeder.AddPage(PunchedSheetPage(c.first));
    if (c.second) {
      feeder.SetDuplex(true);
      feeder.AddPage(PunchedSheetPage(c.second));
    }
    const km::devsim::Sheet sheet = feeder.Next(nullptr);
    const PunchedSheetLook front = LookAt(sheet.front.image);
    const PunchedSheetLook back = LookAt(sheet.back.image);
    ASSERT_EQ(sheet.back.image.width, sheet.front.image.width);
    EXPECT_EQ(back.holeCentre, c.backHoles ? km::devsim::kHoleShade : 0xFF);
    if (c.backHoles) {
      EXPECT_EQ(front.holeCentre, km::devsim::kHoleShade);
      // Two discs of 6 mm at 100 dpi: about 2 x 437 samples, none of the front's print.
      EXPECT_GT(back.dark, 800);
      EXPECT_LT(back.dark, 950);
      EXPECT_GT(front.dark, back.dark);
    } else {
      EXPECT_EQ(back.dark, 0);
    }
  }
}

}  // namespace
