// Tag base class: placeholders, version indexes over several selectors, window rules, defaults
// and the read cache.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "kit/tags/SDKChoiceOneC.h"
#include "tags_fakes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using tagtest::FakeDriver;
using tagtest::LongTag;

// A bare base tag has nothing but a driver, which receives the traces. Each call must still return
// a usable placeholder, such as 1 for a value or "bad" for a text, instead of failing.
TEST(TagBaseTest, MissingOperationsTraceAndAnswerPlaceholders) {
  FakeDriver driver;
  SDKTagBaseC tag;
  tag.SetDriver(&driver);
  struct Case {
    // Returns whether the placeholder was the expected one. Operations without a result return
    // true, so for them the trace alone decides.
    std::function<bool()> call;
    const char* trace;  // null: the operation writes none
  } cases[] = {
      {[&] { return tag.GetLong(0) == 1; }, "bad; called SDKTagC GetLong\n"},
      {[&] { return tag.GetLongCheck(0, false) == 1; }, "bad; called SDKTagC GetLongCheck\n"},
      {[&] { return tag.DriverGetLong(0) == 0; }, "bad; called SDKTagBaseC::DriverGetLong"},
      {[&] { return std::strcmp(tag.GetAscii(), "bad") == 0; }, "bad; called SDKTagBaseC GetAscii\n"},
      {[&] { return std::strcmp(tag.UserGetAscii(), "bad") == 0; }, "bad; called SDKTagBaseC::UserGetAscii\n"},
      {[&] { return tag.GetRational(0) == SDKRatC(1, 1); }, "bad; called SDKTagC GetRational\n"},
      {[&] { return tag.UserGetRational(0).GetNumerator() == 0; }, "bad; called SDKTagBaseC::UserGetRational\n"},
      {[&] { return tag.GetType() == ZON_TAGTYPE_LONG; }, "bad; called SDKTagC GetType\n"},
      {[&] { return tag.GetLength() == 1; }, "bad; called SDKTagC GetLength\n"},
      {[&] { tag.SetLength(3); return true; }, "bad: called SDKTagC SetLength\n"},
      {[&] { tag.SaveValue(); return true; }, "bad; called SDKTagBaseC\n"},
      {[&] { tag.UserSetAscii("x"); return true; }, "bad; called SKDTagBase::UserSetAscii\n"},
      {[&] { return std::strcmp(tag.GetName(), "bad; from SDKTagBaseC\n") == 0; }, nullptr},
      {[&] { return std::strcmp(tag.GetDisabledAscii(), "bad; called SDKTagBaseC::GetDisabledAscii") == 0; },
       nullptr},
      {[&] { return tag.GetTextColor() == 0xFF010101u && tag.CanRefresh() && tag.IsSticky(); }, nullptr},
      {[&] { return !tag.IsPublic() && tag.GetTagID16() == 0; }, nullptr},
  };
  for (const auto& c : cases) {
    // Cleared for each case, otherwise a trace left by an earlier call could satisfy this one or
    // spoil the check for an empty trace.
    driver.trace.clear();
    EXPECT_TRUE(c.call()) << (c.trace ? c.trace : "no trace");
    if (c.trace) {
      EXPECT_TRUE(driver.Traced(c.trace)) << c.trace;
    } else {
      EXPECT_TRUE(driver.trace.empty());
    }
  }
  // Without choices there are no defaults to read.
  EXPECT_EQ(CodeOf([&] { tag.GetLongDefault(0); }), ZON_ERR_PARAM);
}

// Window (-2 .. 4), Other (0 .. 2) and Third (10 .. 11) as selectors of one tag.
class SelectorTest : public ::testing::Test {
 protected:
  // The selectors take their defaults because a version index needs each of them inside its range,
  // and for Third that starts at 10. Global is only initialized, so a test can apply its default
  // itself.
  void SetUp() override {
    driver.window = &window;
    for (LongTag* t : {&window, &other, &third, &global}) t->Initialize();
    for (LongTag* t : {&window, &other, &third}) t->SetDefault();
  }

  // Writes the raw values without a range check. The next access to a tag that has these selectors
  // uses the version they pick.
  void Select(int32_t w, int32_t o, int32_t t) {
    window.SetLong(0, w);
    other.SetLong(0, o);
    third.SetLong(0, t);
  }

  FakeDriver driver;
  LongTag window{driver, "Window", TAG_WINDOW, -2, 4, 0};
  LongTag other{driver, "Other", 0x901, 0, 2, 0};
  LongTag third{driver, "Third", 0x902, 10, 11, 10};
  LongTag global{driver, "Global", 0x903, 0, 100, 5};
};

// The index is (w + 2) + 7 * o + 21 * (t - 10), each selector counted from its minimum. For (-1,
// 1, 11) that is 1 + 7 + 21 = 29, and 8 without Third. Storage order thus differs from the order
// of a SetDefault walk, where the last selector moves fastest.
TEST_F(SelectorTest, VersionIndexIsMixedRadixWithTheFirstSelectorFastest) {
  LongTag two(driver, "Two", 0x904, 0, 100, 5, {"Window", "Other"});
  two.Initialize();
  EXPECT_EQ(two.GetIndexMax(), 21);
  EXPECT_TRUE(two.IsPerWindow());
  LongTag three(driver, "Three", 0x905, 0, 100, 5, {"Window", "Other", "Third"});
  three.Initialize();
  EXPECT_EQ(three.GetIndexMax(), 42);
  EXPECT_EQ(three.GetSelector(2).iMinimum, 10);
  EXPECT_EQ(three.GetSelector(0).iChoiceCount, 7);

  struct Case {
    int32_t w, o, t, wantTwo, wantThree;
  } cases[] = {
      {-2, 0, 10, 0, 0}, {3, 2, 10, 19, 19}, {0, 0, 10, 2, 2}, {4, 2, 11, 20, 41}, {-1, 1, 11, 8, 29},
  };
  for (const auto& c : cases) {
    Select(c.w, c.o, c.t);
    EXPECT_EQ(two.GetVersionIndex(), c.wantTwo) << c.w << "," << c.o;
    EXPECT_EQ(three.GetVersionIndex(), c.wantThree) << c.w << "," << c.o << "," << c.t;
    // The value carries the expected index. It is read back by version only after all writes, so
    // two combinations that shared a version would show up as an overwritten value.
    three.SetLong(0, c.wantThree + 1000);
  }
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int32_t>(three.GetVersion(LongTag::kMainSet, c.wantThree).At(0)), c.wantThree + 1000);
  }
  EXPECT_EQ(global.GetVersionIndex(), 0);
  EXPECT_EQ(global.GetIndexMax(), 1);
}

TEST_F(SelectorTest, SelectorValueOutsideItsRangeIsRefused) {
  LongTag two(driver, "Two", 0x904, 0, 100, 5, {"Window", "Other"});
  two.Initialize();
  // Just above the range, just below it, and a value whose distance from -2 overflows 32 bits.
  // Without the check, window 5 with Other at 0 would give index 7, which belongs to (-2, 1).
  for (int32_t w : {5, -3, 0x7FFFFFFF}) {
    window.SetLong(0, w);  // raw: the range is not applied here
    EXPECT_EQ(CodeOf([&] { two.GetVersionIndex(); }), ZON_ERR_PARAM) << w;
    // A write looks up its version in the same way, so it has to be refused as well, before it
    // reaches the values of another combination.
    EXPECT_EQ(CodeOf([&] { two.SetLong(0, 1); }), ZON_ERR_PARAM) << w;
  }
}

// At window 0 a tag selected by Window applies to all windows. At any other window tried here, a
// tag without that selector is ignored. The two rules never hold together in these cases.
TEST_F(SelectorTest, WindowRules) {
  LongTag perWindow(driver, "PerWindow", 0x904, 0, 100, 5, {"Window"});
  perWindow.Initialize();
  struct Case {
    int32_t w;
    bool perWindowApplies, globalIgnored;
  } cases[] = {{0, true, false}, {1, false, true}, {-1, false, true}};
  for (const auto& c : cases) {
    window.SetLong(0, c.w);
    EXPECT_EQ(perWindow.AppliesToAllWindows(), c.perWindowApplies) << c.w;
    EXPECT_FALSE(perWindow.IgnoredForWindow()) << c.w;
    EXPECT_FALSE(global.AppliesToAllWindows()) << c.w;
    EXPECT_EQ(global.IgnoredForWindow(), c.globalIgnored) << c.w;
  }
  // Window was last set to -1, where Global is ignored. With no Window tag known to the driver,
  // both rules answer false.
  driver.window = nullptr;  // a driver without a Window tag
  EXPECT_FALSE(perWindow.AppliesToAllWindows());
  EXPECT_FALSE(global.IgnoredForWindow());
}

TEST_F(SelectorTest, SetDefaultWalksEveryCombinationLastSelectorFastest) {
  LongTag two(driver, "Two", 0x904, 0, 100, 5, {"Window", "Other"});
  two.Initialize();
  Select(3, 1, 10);
  std::vector<std::pair<int32_t, int32_t>> visited;
  bool fullAccessDuringWalk = true;
  // Called for each combination during the walk. The flag is combined over all calls, so a single
  // visit without full access makes it false for good.
  two.onDefault = [&] {
    visited.emplace_back(window.GetLong(0), other.GetLong(0));
    fullAccessDuringWalk = fullAccessDuringWalk && driver.fullAccess;
  };
  two.SetDefault();
  ASSERT_EQ(visited.size(), 21u);
  EXPECT_EQ(visited[0], std::make_pair(-2, 0));
  EXPECT_EQ(visited[1], std::make_pair(-2, 1));
  // Other has three values, so the carry into Window comes at the fourth visit. The last of the 7
  // * 3 visits is (4, 2).
  EXPECT_EQ(visited[3], std::make_pair(-1, 0));
  EXPECT_EQ(visited[20], std::make_pair(4, 2));
  EXPECT_TRUE(fullAccessDuringWalk);
  EXPECT_FALSE(driver.fullAccess);
  EXPECT_EQ(window.GetLong(0), 3);  // the selectors hold their values again
  EXPECT_EQ(other.GetLong(0), 1);
  for (int32_t v = 0; v < 21; ++v) EXPECT_EQ(static_cast<int32_t>(two.GetVersion(0, v).At(0)), 5) << v;
}

TEST_F(SelectorTest, FailedSetDefaultLeavesValuesSelectorsAndFlagAsTheyWere) {
  LongTag two(driver, "Two", 0x904, 0, 100, 5, {"Window", "Other"});
  two.Initialize();
  for (int32_t w = -2; w <= 4; ++w) {
    for (int32_t o = 0; o <= 2; ++o) {
      Select(w, o, 10);
      // With o at most 2, w * 10 + o is different for every combination, so a value put back into
      // the wrong version is noticed.
      two.SetLong(0, w * 10 + o);
    }
  }
  // The loops end at (4, 2), version 6 + 14 = 20. The longer length there shows that lengths are
  // restored along with values.
  two.SetLength(2);  // in the version of (4, 2)
  Select(1, 2, 11);
  // Starts as true, so the flag must go back to its earlier value and not simply to false.
  driver.fullAccess = true;
  // Counted from 0, so five versions, (-2, 0) to (-1, 1), already hold the default when (-1, 2)
  // fails. Those have to be rolled back too.
  two.failDefaultAt = 5;  // the sixth version fails half-way
  driver.trace.clear();
  two.SetDefault();  // reported as success, as callers expect
  EXPECT_TRUE(driver.Traced("save failed"));
  EXPECT_TRUE(driver.fullAccess);
  EXPECT_EQ(window.GetLong(0), 1);
  EXPECT_EQ(other.GetLong(0), 2);
  EXPECT_EQ(third.GetLong(0), 11);
  for (int32_t w = -2; w <= 4; ++w) {
    for (int32_t o = 0; o <= 2; ++o) {
      const auto& version = two.GetVersion(0, (w + 2) + 7 * o);
      EXPECT_EQ(static_cast<int32_t>(version.At(0)), w * 10 + o) << w << "," << o;
      EXPECT_EQ(version.Count(), (w == 4 && o == 2) ? 2 : 1);
    }
  }
}

TEST_F(SelectorTest, DefaultsComeFromTheChoice) {
  global.m_defaultCount = 3;
  EXPECT_EQ(global.GetLongDefault(0x10000), 5);
  EXPECT_EQ(global.GetDefaultCount(), 3);
  // SetDefault takes the length from the default count, which makes index 2 valid and fills it
  // with 5.
  global.SetDefault();
  EXPECT_EQ(global.GetLength(), 3);
  EXPECT_EQ(global.GetLong(2), 5);
  const SDKHostRational r = global.GetRationalDefault(0);
  EXPECT_EQ(r.lNumerator, 5);
  EXPECT_EQ(r.lDenominator, 1);
}

class TextDefaultTag : public SDKTagBaseC {
 public:
  // The tag keeps no pointer to the new choice; it is handed to the holder on each call.
  void GetChoice(SDKChoiceHolderC& holder) override { holder.Set(new SDKChoiceOneAsciiC("Letter")); }
};

// The size includes the terminator: 4 leaves room for "Let", 7 fits "Letter" exactly, and 1 holds
// the terminator alone. At 0 not even that is written. 0x10004 acts like its low 16 bits, 4. The
// size 100 is more than the 16 bytes of the array, so the copy must stop after the text and its
// terminator and not pad.
TEST(TagBaseDefaultsTest, AsciiDefaultIsCutToTheBuffer) {
  TextDefaultTag tag;
  struct Case {
    int32_t size;
    const char* want;
  } cases[] = {{4, "Let"}, {7, "Letter"}, {100, "Letter"}, {1, ""}, {0x10004, "Let"}, {0, "untouched"}};
  for (const auto& c : cases) {
    char buffer[16] = "untouched";
    tag.GetAsciiDefault(c.size, buffer);
    EXPECT_STREQ(buffer, c.want) << c.size;
  }
  EXPECT_EQ(CodeOf([&] { tag.GetAsciiDefault(4, nullptr); }), ZON_ERR_PARAM);
  // The count for a text is its characters plus the terminator, 6 + 1.
  EXPECT_EQ(tag.GetDefaultCount(), 7);
}

class CountingTag : public SDKTagBaseC {
 public:
  bool IsReadOnly() override { return readOnly; }
  // The answer includes the number of reads so far, so two equal answers in a row can only come
  // from the cache.
  int32_t DriverGetLong(int32_t index) override {
    ++reads;
    return 100 + index + reads;
  }
  bool readOnly = true;
  int reads = 0;
};

TEST(TagBaseCacheTest, ReadOnlyTagReadsOnceWhileCaching) {
  CountingTag tag;
  EXPECT_EQ(tag.CachedDriverGetLong(0), 101);  // caching off: every read asks
  EXPECT_EQ(tag.CachedDriverGetLong(0), 102);
  tag.EnableCache();
  EXPECT_EQ(tag.CachedDriverGetLong(0), 103);
  // A real read here would be the fourth and give 100 + 5 + 4 = 109. One value is cached for the
  // tag, not one per index.
  EXPECT_EQ(tag.CachedDriverGetLong(5), 103);  // whatever the index
  EXPECT_EQ(tag.reads, 3);
  tag.EnableCache();  // enabling again drops the cached value
  EXPECT_EQ(tag.CachedDriverGetLong(0), 104);
  tag.DisableCache();
  EXPECT_EQ(tag.CachedDriverGetLong(0), 105);
  tag.readOnly = false;
  tag.EnableCache();
  EXPECT_EQ(tag.CachedDriverGetLong(0), 106);  // only read-only tags cache
  EXPECT_EQ(tag.CachedDriverGetLong(0), 107);
}

}  // namespace
