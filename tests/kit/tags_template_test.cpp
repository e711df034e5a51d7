// Tag value template: versions per window, save stacks, lengths, initialisation and the
// index rule.
#include <gtest/gtest.h>

#include <functional>

#include "tags_fakes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using tagtest::FakeDriver;
using tagtest::LongTag;

// Exercises how a tag stores its values, using long tags plus a rational and a text tag. In the
// fixture, level names "Window" as its selector and keeps one value array per window, while plain
// has no selector and keeps a single one. Reads and writes go to the version picked by the window
// tag's current value, so the tests move window before touching level's other versions. GetVersion
// reaches a version by position without moving the window, and saving or restoring covers all
// versions at once.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.window = &window;
    window.Initialize();
    level.Initialize();
    plain.Initialize();
  }

  FakeDriver driver;
  // This range decides how level is split: -2 to 3 gives 3 - (-2) + 1 = 6 versions, and window w
  // sits at position w + 2.
  LongTag window{driver, "Window", TAG_WINDOW, -2, 3, 0};
  LongTag level{driver, "Level", 0x900, 0, 255, 10, {"Window"}};
  LongTag plain{driver, "Plain", 0x901, 0, 255, 10};
};

TEST_F(TemplateTest, OneVersionPerWindow) {
  EXPECT_EQ(plain.GetIndexMax(), 1);
  EXPECT_EQ(level.GetIndexMax(), 6);
  for (int32_t w = -2; w <= 3; ++w) {
    window.SetLong(0, w);
    level.SetLong(0, w * 100);
    plain.SetLong(0, w);
  }
  EXPECT_EQ(static_cast<int32_t>(level.GetVersion(0, 0).At(0)), -200);  // window -2
  EXPECT_EQ(static_cast<int32_t>(level.GetVersion(0, 5).At(0)), 300);   // window 3
  EXPECT_EQ(static_cast<int32_t>(level.GetVersion(0, 2).At(0)), 0);     // window 0
  EXPECT_EQ(plain.GetLong(0), 3);
  EXPECT_EQ(CodeOf([&] { level.GetVersion(0, 6); }), ZON_ERR_PARAM);
  EXPECT_EQ(CodeOf([&] { level.GetVersion(1, 0); }), ZON_ERR_SOFTWARE);  // no batch: no scan copy
}

// Saves nest: 1 and 2 lie on the stack under the current 3 and come back last first. A third
// restore finds the stack empty, throws and leaves the value at 1.
TEST_F(TemplateTest, SaveRestoreAndFlush) {
  plain.SetLong(0, 1);
  plain.SaveValue();
  plain.SetLong(0, 2);
  plain.SaveValue();
  plain.SetLong(0, 3);
  EXPECT_EQ(plain.GetSavedCount(), 2);
  plain.RestoreValue();
  EXPECT_EQ(plain.GetLong(0), 2);
  plain.RestoreValue();
  EXPECT_EQ(plain.GetLong(0), 1);
  EXPECT_EQ(CodeOf([&] { plain.RestoreValue(); }), ZON_ERR_PARAM);
  EXPECT_EQ(plain.GetLong(0), 1);

  plain.SaveValue();
  plain.SetLong(0, 7);
  // Flushing drops the saved level but keeps the current value, so 7 stays instead of going back
  // to 1.
  plain.FlushValue();
  EXPECT_EQ(plain.GetLong(0), 7);
  EXPECT_EQ(plain.GetSavedCount(), 0);
  EXPECT_EQ(CodeOf([&] { plain.FlushValue(); }), ZON_ERR_PARAM);
}

TEST_F(TemplateTest, SaveCoversEveryVersionAndLength) {
  window.SetLong(0, 1);
  level.SetLength(2);
  level.SetLong(1, 11);
  level.SaveValue();
  // Two versions change here: window 1 is cut to one item and window -1 gets 99. The restore runs
  // with window -1 selected and must still repair window 1.
  level.SetLength(1);
  window.SetLong(0, -1);
  level.SetLong(0, 99);
  level.RestoreValue();
  EXPECT_EQ(level.GetLong(0), 0);
  window.SetLong(0, 1);
  EXPECT_EQ(level.GetLength(), 2);
  EXPECT_EQ(level.GetLong(1), 11);
}

// A level taken off the stack (restored or dropped) lends its room to the next save: that save
// holds the values and lengths of its own time, in every version, whatever the level before held.
TEST_F(TemplateTest, ASaveAfterALevelWasTakenOffHoldsItsOwnValues) {
  struct Case {
    const char* what;
    std::function<void()> takeOff;
  };
  const Case cases[] = {
      {"a restore that changed nothing", [&] { level.RestoreValue(); }},
      {"a restore of other values", [&] { level.SetLong(0, 55), level.RestoreValue(); }},
      {"a dropped level", [&] { level.SetLong(0, 66), level.FlushValue(); }},
  };
  for (const Case& c : cases) {
    window.SetLong(0, 1);
    level.SetLength(1);
    level.SetLong(0, 1);
    // This level is saved with one item at window 1, and the next save needs three there. Reusing
    // its room without refitting it would lose items 1 and 2.
    level.SaveValue();
    c.takeOff();
    // Other values, one version longer than the level before held.
    level.SetLength(3);
    level.SetLong(0, 10), level.SetLong(1, 11), level.SetLong(2, 12);
    window.SetLong(0, 2);
    level.SetLong(0, 20);
    level.SaveValue();
    level.SetLong(0, 99);
    window.SetLong(0, 1);
    level.SetLength(1);
    level.RestoreValue();
    EXPECT_EQ(level.GetSavedCount(), 0) << c.what;
    // A shorter array would make GetLong(2) below throw, so a wrong length stops the test here.
    ASSERT_EQ(level.GetLength(), 3) << c.what;
    EXPECT_EQ(level.GetLong(0), 10) << c.what;
    EXPECT_EQ(level.GetLong(2), 12) << c.what;
    window.SetLong(0, 2);
    EXPECT_EQ(level.GetLong(0), 20) << c.what;
    // Window 2 returns to 0, so the next case's first save holds 0 there and cannot pass for the
    // 20 expected later.
    level.SetLong(0, 0);
  }
}

// A saved level matches only when every version holds the very values and lengths it saved; a
// restore puts the saved level back either way and takes it off the stack.
TEST_F(TemplateTest, SavedLevelMatchesTheVeryValuesOfEveryVersion) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool matches;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, true},
      {"changed and changed back", [&] { level.SetLong(0, 7), level.SetLong(0, 0); }, true},
      {"another window's value", [&] { window.SetLong(0, -1), level.SetLong(0, 5), window.SetLong(0, 1); }, false},
      {"a length", [&] { level.SetLength(2); }, false},
  };
  for (const Case& c : cases) {
    // Each change starts at window 1. The third case writes 5 at window -1 and comes back, so
    // comparing only the selected version would wrongly report a match.
    window.SetLong(0, 1);
    level.SaveValue();
    c.change();
    EXPECT_EQ(level.SavedLevelMatches(), c.matches) << c.what;
    level.RestoreValue();
    EXPECT_EQ(level.GetSavedCount(), 0) << c.what;
    EXPECT_EQ(level.GetLength(), 1) << c.what;
    for (int32_t v = 0; v < level.GetVersionCount(); ++v)
      EXPECT_EQ(static_cast<int32_t>(level.GetVersion(0, v).At(0)), 0) << c.what << " version " << v;
  }
  // With an empty stack the answer is false, where RestoreValue would throw ZON_ERR_PARAM.
  EXPECT_FALSE(level.SavedLevelMatches());  // nothing saved
}

// An equal rational in other terms is no match: the restore brings the saved terms back.
TEST_F(TemplateTest, SavedLevelOfOtherTermsIsRestored) {
  class RatTag : public SDKTagC<SDKRatC> {
   public:
    SDKRatC GetRational(int32_t index) override { return Item(index); }
    void SetRational(int32_t index, const SDKRatC& value) override { Item(index) = value; }
  } rat;
  rat.Initialize();
  rat.SetRational(0, SDKRatC(1, 2));
  rat.SaveValue();
  // 2/4 equals 1/2 by value, so the match has to compare the terms themselves. The constructor
  // taking two numbers would have reduced it to 1/2 and hidden the difference.
  rat.SetRational(0, SDKRatC(SDKHostRational{2, 4}));  // the host's terms, kept as they are
  EXPECT_FALSE(rat.SavedLevelMatches());
  rat.RestoreValue();
  EXPECT_EQ(rat.GetRational(0).GetNumerator(), 1);
  EXPECT_EQ(rat.GetRational(0).GetDenominator(), 2);
}

// Growing keeps item 0 and fills the new items with 0, while window 1 keeps its single item.
// Refused lengths leave the 3 in place, but 0 is accepted.
TEST_F(TemplateTest, SetLengthChangesTheCurrentVersionOnly) {
  window.SetLong(0, 2);
  level.SetLong(0, 4);
  level.SetLength(3);
  EXPECT_EQ(level.GetLength(), 3);
  EXPECT_EQ(level.GetLong(0), 4);
  EXPECT_EQ(level.GetLong(2), 0);
  window.SetLong(0, 1);
  EXPECT_EQ(level.GetLength(), 1);
  window.SetLong(0, 2);
  for (int32_t bad : {-1, SDK_TAG_MAX_LENGTH + 1, 0x7FFFFFFF}) {
    EXPECT_EQ(CodeOf([&] { level.SetLength(bad); }), ZON_ERR_PARAM) << bad;
  }
  EXPECT_EQ(level.GetLength(), 3);
  level.SetLength(0);
  EXPECT_EQ(level.GetLength(), 0);
}

// With length 2, index 2 is the first one refused, and very large indexes are refused rather than
// wrapped. Item 1 still reads 0 because a refused store writes nothing.
TEST_F(TemplateTest, ItemIndexOutsideTheVersionIsRefused) {
  plain.SetLength(2);
  for (int32_t bad : {2, -1, 0xFFFF, 0x7FFFFFFF}) {
    EXPECT_EQ(CodeOf([&] { plain.GetLong(bad); }), ZON_ERR_PARAM) << bad;
    EXPECT_EQ(CodeOf([&] { plain.SetLong(bad, 5); }), ZON_ERR_PARAM) << bad;
  }
  EXPECT_EQ(plain.GetLong(1), 0);
}

// Values and saves need Initialize first; without it both calls fail with ZON_ERR_SOFTWARE.
TEST_F(TemplateTest, UninitialisedTagAndUnknownSelector) {
  LongTag fresh(driver, "Fresh", 0x902, 0, 1, 0);
  EXPECT_EQ(CodeOf([&] { fresh.GetLong(0); }), ZON_ERR_SOFTWARE);
  EXPECT_EQ(CodeOf([&] { fresh.SaveValue(); }), ZON_ERR_SOFTWARE);

  LongTag orphan(driver, "Orphan", 0x903, 0, 1, 0, {"NoSuchTag"});
  EXPECT_EQ(CodeOf([&] { orphan.Initialize(); }), ZON_ERR_NOTAG);
  // After the failed selector lookup the tag is left with one version and no selector.
  EXPECT_EQ(orphan.GetIndexMax(), 1);
  EXPECT_EQ(orphan.GetSelectorCount(), 0);
}

// Backwards would yield 1 - 5 + 1 = -3 versions. It initialises on its own; the refusal comes when
// another tag selects by it.
TEST_F(TemplateTest, SelectorWithoutValuesIsRefused) {
  LongTag backwards(driver, "Backwards", 0x904, 5, 1, 0);  // maximum below minimum
  backwards.Initialize();
  LongTag tag(driver, "Tag", 0x905, 0, 1, 0, {"Backwards"});
  EXPECT_EQ(CodeOf([&] { tag.Initialize(); }), ZON_ERR_PARAM);
}

TEST_F(TemplateTest, TextTagsCopyTheirTexts) {
  class TextTag : public SDKTagC<SDKAsciiC> {
   public:
    const char* GetAscii() override { return Item(0); }
    void SetAscii(const char* text) override { Item(0) = text; }
  } text;
  text.Initialize();
  char buffer[] = "Letter";
  text.SetAscii(buffer);
  text.SaveValue();
  buffer[0] = 'X';
  text.SetAscii(buffer);
  EXPECT_STREQ(text.GetAscii(), "Xetter");
  text.RestoreValue();
  EXPECT_STREQ(text.GetAscii(), "Letter");
}

}  // namespace
