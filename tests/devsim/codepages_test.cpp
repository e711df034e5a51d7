// Pages with printed codes: the recipes that name them, the element widths of a bar code, and
// the code as it lands on the page: a row across it gives back its elements in proportion, and a
// patch sheet's bars stand where and as wide as they should.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devsim/CodePages.h"
#include "devsim/Config.h"
#include "devsim/PageGenerator.h"

namespace {

using km::devsim::Image;
using km::devsim::PageKind;

// The runs of dark and light samples along a row between two columns, from the first dark one.
std::vector<int32_t> CodeRowRuns(const Image& page, int32_t y, int32_t x0, int32_t x1) {
  std::vector<int32_t> runs;
  const uint8_t* row = page.Row(y);
  bool dark = true;
  int32_t x = x0;
  while (x < x1 && row[x] >= 128) ++x;
  while (x < x1) {
    int32_t n = 0;
    while (x < x1 && (row[x] < 128) == dark) ++n, ++x;
    runs.push_back(n);
    dark = !dark;
  }
  if (!runs.empty() && runs.size() % 2 == 0) runs.pop_back();  // the light run after the last bar
  return runs;
}

TEST(CodePagesTest, RecipesNameTheCodeAndRefuseWhatTheyCannotPrint) {
  struct Case {
    const char* text;
    bool valid;
    PageKind kind;
    const char* code;
  } cases[] = {
      {"code39:a4:KM-310 $1", true, PageKind::Code39, "KM-310 $1"},
      {"code39", true, PageKind::Code39, "KM310"},
      {"code39:a4:lower", false, PageKind::Code39, ""},
      {"code39:a4:A*B", false, PageKind::Code39, ""},
      {"code128:letter:Batch 7/b", true, PageKind::Code128, "Batch 7/b"},
      {"code128:a5:0042", true, PageKind::Code128, "0042"},
      {"patch2:a4", true, PageKind::Patch, "2"},
      {"PatchT", true, PageKind::Patch, "T"},
      {"patch5", false, PageKind::Patch, ""},
      {"patch2:a4:7", false, PageKind::Patch, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<km::devsim::PageRecipe> recipe = km::devsim::ParsePageRecipe(c.text);
    ASSERT_EQ(recipe.has_value(), c.valid);
    if (!recipe) continue;
    EXPECT_EQ(recipe->kind, c.kind);
    EXPECT_EQ(recipe->code, c.code);
  }
}

TEST(CodePagesTest, BarCodeElementsFollowTheirSymbology) {
  // Code 39 "A": start, A, stop with the gaps between them; three wide elements per character.
  const std::vector<int32_t> a = km::devsim::BarCodeModules(PageKind::Code39, "A");
  const std::vector<int32_t> expectA = {1, 3, 1, 1, 3, 1, 3, 1, 1, 1, 3, 1, 1, 1, 1, 3, 1, 1, 3,
                                        1, 1, 3, 1, 1, 3, 1, 3, 1, 1};
  EXPECT_EQ(a, expectA);
  // Code 128 "12" in code set C: start C (105), 12, check (105 + 12) % 103 = 14, stop.
  const std::vector<int32_t> twelve = km::devsim::BarCodeModules(PageKind::Code128, "12");
  const std::vector<int32_t> expectTwelve = {2, 1, 1, 2, 3, 2, 1, 1, 2, 2, 3, 2, 1, 2, 2, 2, 3, 1,
                                             2, 3, 3, 1, 1, 1, 2};
  EXPECT_EQ(twelve, expectTwelve);
  // Code set B for text: eleven modules per symbol and thirteen for the stop.
  const std::vector<int32_t> text = km::devsim::BarCodeModules(PageKind::Code128, "Ab1");
  int32_t modules = 0;
  for (int32_t m : text) modules += m;
  EXPECT_EQ(modules, 11 * 5 + 13);
  EXPECT_TRUE(km::devsim::BarCodeModules(PageKind::Code39, "a").empty());
}

TEST(CodePagesTest, TheCodeLandsOnThePageInProportion) {
  for (int32_t dpi : {200, 300}) {
    SCOPED_TRACE(dpi);
    km::devsim::PageRecipe recipe = *km::devsim::ParsePageRecipe("code128:a4:KM310-7");
    const km::devsim::Side side = km::devsim::GeneratePage(recipe, dpi, 1);
    const int32_t y = (km::devsim::kBarTopUnits + km::devsim::kBarHeightUnits / 2) * dpi / 1200;
    const int32_t left = km::devsim::kBarLeftUnits * dpi / 1200;
    const std::vector<int32_t> modules = km::devsim::BarCodeModules(PageKind::Code128, "KM310-7");
    int32_t total = 0;
    for (int32_t m : modules) total += m;
    // From inside the quiet zone before the code to inside the one after it: the page's text goes
    // on beyond.
    const int32_t right = (km::devsim::kBarLeftUnits + total * km::devsim::kBarModuleUnits) * dpi / 1200 + dpi / 8;
    const std::vector<int32_t> runs = CodeRowRuns(side.image, y, left - dpi / 8, right);
    ASSERT_EQ(runs.size(), modules.size());
    const double module = km::devsim::kBarModuleUnits * dpi / 1200.0;
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_NEAR(runs[i], modules[i] * module, 1.0) << i;
  }
  // A patch sheet: four upright bars, two of them wide, in the order of the code, and no text.
  const km::devsim::Side patch = km::devsim::GeneratePage(*km::devsim::ParsePageRecipe("patch3:a4"), 200, 1);
  for (int32_t y : {150, 450}) {
    const std::vector<int32_t> runs = CodeRowRuns(patch.image, y, 0, patch.image.width);
    EXPECT_EQ(runs, (std::vector<int32_t>{40, 40, 40, 40, 16, 40, 16})) << y;  // wide, wide, narrow, narrow
  }
  EXPECT_TRUE(CodeRowRuns(patch.image, 1000, 0, patch.image.width).empty());
}

}  // namespace
