// The feeder's generated rounds: listed one round at a time as the feeder empties, in the order
// and with the page numbers (and so the content) of the whole list made at once; and the cache of
// sheets a feeder listed again (after a reset of the scanner) takes its sheets from.
#include <gtest/gtest.h>

#include <memory>
#include <string>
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

SimConfig CacheConfig(bool duplex, uint8_t backing) {
  SimConfig config;
  config.generated = TinyRecipes(3);
  config.generated[1].kind = PageKind::Holes;  // punched through to the other side
  config.generated[2].kind = PageKind::Skewed;
  config.generated[2].angleDegrees = 3.0;
  config.repeat = 2;
  config.duplex = duplex;
  config.dpi = 100;
  config.backing = backing;
  return config;
}

// A feeder listed again takes each sheet from the cache (the very sheet made the first time),
// with the content a feeder without the cache makes; other raster settings make their own.
TEST(FeederCache, AFeederListedAgainHandsOutTheSheetsMadeBefore) {
  for (bool duplex : {false, true}) {
    for (uint8_t backing : {uint8_t{0xFF}, uint8_t{0x20}}) {
      SCOPED_TRACE(testing::Message() << "duplex " << duplex << ", backing " << int(backing));
      const SimConfig config = CacheConfig(duplex, backing);
      SheetCache cache;
      Feeder first = Feeder::FromConfig(config, nullptr);
      Feeder again = Feeder::FromConfig(config, nullptr);
      Feeder plain = Feeder::FromConfig(config, nullptr);
      std::vector<std::shared_ptr<const Sheet>> made;
      while (!first.Empty()) made.push_back(first.Next(cache, nullptr));
      for (const auto& sheet : made) {
        ASSERT_FALSE(again.Empty());
        std::shared_ptr<const Sheet> kept = again.Next(cache, nullptr);
        EXPECT_EQ(kept, sheet);
        ExpectSameSheet(*kept, plain.Next(nullptr));
        EXPECT_EQ(again.SheetsLeft(), plain.SheetsLeft());
      }
      EXPECT_TRUE(again.Empty());

      SimConfig finer = config;
      finer.dpi = 150;
      Feeder other = Feeder::FromConfig(finer, nullptr);
      Feeder otherPlain = Feeder::FromConfig(finer, nullptr);
      std::shared_ptr<const Sheet> sheet = other.Next(cache, nullptr);
      EXPECT_NE(sheet, made.front());
      ExpectSameSheet(*sheet, otherPlain.Next(nullptr));
    }
  }
}

// A page from a file is read again each time (the file may have changed), and only the newest
// sheets are kept.
TEST(FeederCache, FilePagesAreMadeAgainAndOnlyTheNewestSheetsAreKept) {
  SheetCache cache;
  auto fileFeeder = [] {
    Feeder feeder;
    PageSource file;
    file.hostPath = "/nonexistent/km310-page.png";
    feeder.AddPage(file);
    return feeder;
  };
  Feeder one = fileFeeder(), two = fileFeeder();
  std::string warning;
  std::shared_ptr<const Sheet> first = one.Next(cache, &warning);
  EXPECT_FALSE(warning.empty());
  warning.clear();
  EXPECT_NE(two.Next(cache, &warning), first);
  EXPECT_FALSE(warning.empty());

  std::vector<std::shared_ptr<const Sheet>> kept;
  for (size_t i = 0; i <= SheetCache::kMaxSheets; ++i) {
    auto sheet = std::make_shared<Sheet>();
    sheet->front.image = Image(10, 10, 1, 100);
    kept.push_back(sheet);
    cache.Keep(std::to_string(i), sheet);
  }
  EXPECT_EQ(cache.Find("0"), nullptr);  // pushed out by the later sheets
  EXPECT_EQ(cache.Find("1"), kept[1]);
  EXPECT_EQ(cache.Find(std::to_string(SheetCache::kMaxSheets)), kept.back());
}

}  // namespace
}  // namespace km::devsim
