// The feeder's generated rounds: listed one round at a time as the feeder empties, in the order
// and with the page numbers (and so the content) of the whole list made at once.
#include <gtest/gtest.h>

#include <vector>

#include "devsim/Config.h"
#include "devsim/Feeder.h"

namespace km::devsim {
namespace {

std::vector<PageRecipe> TinyRecipes(size_t n) {
  std::vector<PageRecipe> recipes(n);
  for (size_t i = 0; i < n; ++i) {
    recipes[i].kind = i % 2 ? PageKind::Text : PageKind::Blank;
    recipes[i].widthUnits = 240 + 120 * static_cast<int32_t>(i);  // tell the pages apart by size
    recipes[i].lengthUnits = 360;
  }
  return recipes;
}

// The feeder as a whole list: every round's pages added one by one.
Feeder Listed(const std::vector<PageRecipe>& recipes, uint32_t rounds, bool duplex) {
  Feeder feeder;
  feeder.SetDuplex(duplex);
  feeder.SetDpi(100);
  uint32_t number = 0;
  for (uint32_t round = 0; round < rounds; ++round) {
    for (const PageRecipe& recipe : recipes) {
      PageSource source;
      source.recipe = recipe;
      source.pageNumber = ++number;
      feeder.AddPage(source);
    }
  }
  return feeder;
}

void ExpectSameSheet(const Sheet& got, const Sheet& expected) {
  EXPECT_EQ(got.number, expected.number);
  EXPECT_EQ(got.front.image.pixels, expected.front.image.pixels);
  EXPECT_EQ(got.back.image.pixels, expected.back.image.pixels);
  EXPECT_EQ(got.front.image.width, expected.front.image.width);
  EXPECT_EQ(got.back.image.width, expected.back.image.width);
}

TEST(FeederRounds, SheetsComeInTheOrderOfTheWholeList) {
  struct Case {
    size_t recipes;
    uint32_t rounds;
    bool duplex;
  };
  // An odd recipe count in duplex pairs the last page of a round with the first of the next.
  for (const Case& c : {Case{3, 4, true}, Case{2, 5, false}, Case{1, 3, true}}) {
    SCOPED_TRACE(testing::Message() << c.recipes << " recipes, " << c.rounds << " rounds, duplex " << c.duplex);
    SimConfig config;
    config.generated = TinyRecipes(c.recipes);
    config.repeat = c.rounds;
    config.duplex = c.duplex;
    config.dpi = 100;
    Feeder lazy = Feeder::FromConfig(config, nullptr);
    Feeder whole = Listed(config.generated, c.rounds, c.duplex);
    ASSERT_EQ(lazy.SheetsLeft(), whole.SheetsLeft());
    while (!whole.Empty()) {
      ASSERT_FALSE(lazy.Empty());
      ExpectSameSheet(lazy.Next(nullptr), whole.Next(nullptr));
      EXPECT_EQ(lazy.SheetsLeft(), whole.SheetsLeft());
    }
    EXPECT_TRUE(lazy.Empty());
  }
}

TEST(FeederRounds, AMillionRoundsAreCountedNotListed) {
  SimConfig config;
  config.generated = TinyRecipes(2);
  config.repeat = 1000000;
  Feeder feeder = Feeder::FromConfig(config, nullptr);
  EXPECT_EQ(feeder.SheetsLeft(), 2000000u);
  feeder.Next(nullptr);
  EXPECT_EQ(feeder.SheetsLeft(), 1999999u);
}

TEST(FeederRounds, APageAddedLaterComesAfterEveryRound) {
  SimConfig config;
  config.generated = TinyRecipes(2);
  config.repeat = 2;
  config.dpi = 100;
  Feeder feeder = Feeder::FromConfig(config, nullptr);
  PageSource extra;
  extra.recipe = TinyRecipes(4)[3];
  extra.pageNumber = 99;
  feeder.AddPage(extra);
  ASSERT_EQ(feeder.SheetsLeft(), 5u);
  Sheet last;
  while (!feeder.Empty()) last = feeder.Next(nullptr);
  EXPECT_EQ(last.number, 5u);
  EXPECT_EQ(last.front.image.width, 600 * 100 / 1200);
}

}  // namespace
}  // namespace km::devsim
