// The text-direction library on its own, loaded as the driver loads it: generated print and a
// page of real print (tests/fixtures/print) in each of their four turns, the pages with no text
// to read, and the records it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/Image.h"
#include "devsim/PageGenerator.h"
#include "devsim/PageLoader.h"
#include "platform/interfaces/orient20.h"
#include "platform/modules.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::orient20::DirectionRecord;

// A page as the driver hands it over: 1 bit in its normal polarity (a set bit white), lines of
// whole 4-byte units, the samples darker than the middle inked.
struct DirectionPage {
  int32_t width = 0, height = 0, sync = 0, dpi = 0;
  std::vector<BYTE> bits;

  explicit DirectionPage(const km::devsim::Image& page) : width(page.width), height(page.height), dpi(page.dpi) {
    sync = (width + 31) / 32 * 4;
    bits.assign(static_cast<size_t>(sync) * static_cast<size_t>(height), 0);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = page.Row(y);
      for (int32_t x = 0; x < width; ++x) {
        int sum = 0;
        for (int32_t k = 0; k < page.channels; ++k) sum += row[x * page.channels + k];
        if (sum >= 128 * page.channels) bits[static_cast<size_t>(y) * sync + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  }
  DirectionRecord Record() const { return DirectionRecord{bits.data(), sync, width, height, dpi}; }
};

km::devsim::Image RealPrint() {
  const auto path =
      std::filesystem::path(__FILE__).parent_path() / ".." / "fixtures" / "print" / "prose-200dpi.png";
  std::string error;
  auto image = km::devsim::LoadImageFile(path.string(), 0, &error);
  if (!image) {
    ADD_FAILURE() << error;
    return km::devsim::Image(8, 8, 1, 200);
  }
  return *image;
}

km::devsim::Image GeneratedPage(km::devsim::PageKind kind, int32_t widthUnits, int32_t lengthUnits, int32_t dpi,
                                uint32_t number) {
  km::devsim::PageRecipe recipe;
  recipe.kind = kind;
  recipe.widthUnits = widthUnits;
  recipe.lengthUnits = lengthUnits;
  return km::devsim::GeneratePage(recipe, dpi, number).image;
}

class TextDirectionLibrary : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::InstallMakerModule(m_root, "orient20.so");
    h = LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\orient20.dll").c_str());
    ASSERT_NE(h, nullptr);
    recognize = reinterpret_cast<km::orient20::RecognizeDirectionFn>(GetProcAddress(h, "OcrRecognizeDirection"));
    ASSERT_NE(recognize, nullptr);
  }
  void TearDown() override {
    if (h) FreeLibrary(h);
  }
  // The library's answer and direction for a page.
  std::pair<int32_t, int32_t> Recognize(const DirectionPage& page) {
    DirectionRecord record = page.Record();
    int32_t direction = -1;
    const int32_t answer = recognize(&record, &direction);
    return {answer, direction};
  }

  HMODULE h = nullptr;
  km::orient20::RecognizeDirectionFn recognize = nullptr;
};

// Each page in each of its turns: the direction is how far it was turned clockwise.
TEST_F(TextDirectionLibrary, EveryTurnOfPrintIsFound) {
  using km::devsim::PageKind;
  struct Source {
    const char* name;
    km::devsim::Image page;
  };
  const Source sources[] = {
      {"generated text, A5 at 300 dpi", GeneratedPage(PageKind::Text, 6992, 9921, 300, 1)},
      {"generated text, letter at 200 dpi", GeneratedPage(PageKind::Text, 10200, 13200, 200, 2)},
      {"generated text with colour blocks, A4 at 300 dpi", GeneratedPage(PageKind::Colour, 9921, 14031, 300, 3)},
      {"generated text, a small card at 300 dpi", GeneratedPage(PageKind::Text, 4200, 3000, 300, 4)},
      {"real print at 200 dpi", RealPrint()},
  };
  for (const Source& s : sources) {
    for (int32_t quarters = 0; quarters < 4; ++quarters) {
      SCOPED_TRACE(std::string(s.name) + " turned " + std::to_string(90 * quarters));
      const auto [answer, direction] = Recognize(DirectionPage(km::devsim::TurnClockwise(s.page, quarters)));
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(direction, 90 * quarters);
    }
  }
}

// A page with no lines of print to read: the library says so, direction 0.
TEST_F(TextDirectionLibrary, NoTextNoDirection) {
  using km::devsim::PageKind;
  km::devsim::Image oneLine(1200, 900, 1, 300);
  // One line of lower-case letters with ascenders: a direction needs more than one line.
  for (int32_t x = 150; x + 30 < 1050; x += 36)
    for (int32_t y = (x / 36) % 3 == 0 ? 400 : 420; y < 450; ++y)
      for (int32_t dx = 0; dx < 24; ++dx) oneLine.Row(y)[x + dx] = 0x10;
  struct Case {
    const char* name;
    km::devsim::Image page;
  } cases[] = {
      {"blank paper", GeneratedPage(PageKind::Blank, 6992, 9921, 300, 1)},
      {"grey ramp and steps", GeneratedPage(PageKind::Grey, 6992, 9921, 300, 1)},
      {"a single line", oneLine},
      {"a few pixels", km::devsim::Image(5, 3, 1, 300, 0x00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [answer, direction] = Recognize(DirectionPage(c.page));
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(direction, 0);
  }
}

TEST_F(TextDirectionLibrary, RecordsItCannotRead) {
  const DirectionPage page(GeneratedPage(km::devsim::PageKind::Text, 4200, 3000, 300, 1));
  struct Case {
    const char* name;
    void (*spoil)(DirectionRecord&);
  } cases[] = {
      {"no pixels", [](DirectionRecord& r) { r.pPixels = nullptr; }},
      {"no width", [](DirectionRecord& r) { r.lWidth = 0; }},
      {"a negative height", [](DirectionRecord& r) { r.lHeight = -5; }},
      {"lines shorter than the width", [](DirectionRecord& r) { r.lSync = (r.lWidth + 7) / 8 - 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectionRecord record = page.Record();
    c.spoil(record);
    int32_t direction = -1;
    EXPECT_EQ(recognize(&record, &direction), -1);
    EXPECT_EQ(direction, 0);
  }
  int32_t direction = -1;
  EXPECT_EQ(recognize(nullptr, &direction), -1);
  EXPECT_EQ(direction, 0);
  DirectionRecord record = page.Record();
  EXPECT_EQ(recognize(&record, nullptr), -1);
}

}  // namespace
