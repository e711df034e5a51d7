// Typed tags as a driver's tags: the validating get (clamp, step rounding, list fallback), the
// disabled value, the full-access flag, the window rule of the sets, defaults, text lengths and
// the host's choice modifications.
#include <gtest/gtest.h>

#include <functional>

#include "tags_fakes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using namespace tagtest;

// Runs typed tags against a fake driver that can switch full access and the owner thread. The User
// calls store and read a value as it is, while the plain get passes it through the tag's range or
// list, and the plain set applies availability and the window rule. Tests therefore often store by
// one route and read by the other to see what the rules changed. Tags with the "Window" selector
// keep a version per window; with the common window 0 selected, their plain get reads window 1.
class TypedTagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.window = &window;
    // Tags built with the fixture are set up here together; a tag that a test declares later has
    // to call Initialize itself.
    for (SDKTagBaseC* t : driver.tags) t->Initialize();
    window.UserSetLong(0, 0);
  }
  int32_t Window() { return window.UserGetLong(0); }

  FakeDriver driver;
  Drv<RangeLong> window{driver, "Window", TAG_WINDOW, -1, 2, 1, 0};
  Drv<RangeLong> level{driver, "Level", 0x901, 0, 255, 1, 10, Names{"Window"}};
  Drv<RangeLong> resolution{driver, "Resolution", 0x902, 50, 600, 50, 300};
  Drv<ListLong> mode{driver, "Mode", 0x903, Longs{100, 200, 300}, 200};
  Drv<RangeRat> width{driver, "Width", 0x904, SDKRatC(1), SDKRatC(10), SDKRatC(1, 2), SDKRatC(17, 2)};
  Drv<ListRat> ratio{driver, "Ratio", 0x905, Rats{SDKRatC(1, 2), SDKRatC(3, 4)}, SDKRatC(3, 4)};
  Drv<ListText> paper{driver, "Paper", 0x906, Names{"A4", "Letter"}, "A4", Names{"Window"}};
  Drv<AnyText> note{driver, "Note", 0x907, "None"};
  Drv<RangeLong> flat{driver, "Flat", 0x908, 0, 10, 0, 5};  // a continuous range
};

// Values outside the range are clamped; others go to the nearest step counted from the minimum,
// with halves going up. For resolution, 74 is 24 above 50 and reads 50, while 75 is 25 above and
// reads 100.
TEST_F(TypedTagTest, LongRangesClampAndRoundToTheStep) {
  struct Case {
    Drv<RangeLong>* tag;
    int32_t stored, read;
  } cases[] = {
      {&level, 300, 255}, {&level, -5, 0},         {&level, 77, 77},          {&resolution, 74, 50},
      {&resolution, 75, 100}, {&resolution, 601, 600}, {&resolution, 49, 50}, {&resolution, 324, 300},
      {&resolution, 325, 350}, {&flat, 7, 7},       {&flat, 11, 10},
  };
  // With window 0 selected, the raw store would go to window 0 while the get reads window 1, so
  // level needs a particular window here.
  window.UserSetLong(0, 1);
  for (const auto& c : cases) {
    c.tag->UserSetLong(0, c.stored);
    EXPECT_EQ(c.tag->GetLong(0), c.read) << c.tag->GetName() << " " << c.stored;
    EXPECT_EQ(c.tag->GetLongCheck(0, true), c.read);
    EXPECT_EQ(c.tag->UserGetLong(0), c.stored);  // the stored value itself is left alone
  }
}

TEST_F(TypedTagTest, ListsFallBackToTheDefault) {
  struct Case {
    int32_t stored, read;
  } cases[] = {{200, 200}, {300, 300}, {250, 200}, {0, 200}};
  for (const auto& c : cases) {
    mode.UserSetLong(0, c.stored);
    EXPECT_EQ(mode.GetLong(0), c.read) << c.stored;
  }
  // A removed value no longer reads as itself; the filtered default (100) takes its place.
  mode.UserSetLong(0, 200);
  // AddFirst takes 200 out of the choice and leaves 100 and 300. The stored 200 is untouched, so
  // it reads as itself again once RemoveFirst drops the entry.
  mode.ModifyChoiceAddFirst(200);
  EXPECT_EQ(mode.GetLong(0), 100);
  mode.ModifyChoiceRemoveFirst(200);
  EXPECT_EQ(mode.GetLong(0), 200);

  ratio.UserSetRational(0, SDKRatC(2, 4));
  EXPECT_EQ(ratio.GetRational(0), SDKRatC(1, 2));
  ratio.UserSetRational(0, SDKRatC(2, 3));
  EXPECT_EQ(ratio.GetRational(0), SDKRatC(3, 4));

  window.UserSetLong(0, 1);
  paper.UserSetAscii("Letter");
  EXPECT_STREQ(paper.GetAscii(), "Letter");
  paper.UserSetAscii("Legal");
  EXPECT_STREQ(paper.GetAscii(), "A4");
}

// 13/4 lies 9/4 above the minimum 1, which is 4.5 steps of 1/2. The half goes up to 5 steps,
// giving 1 + 5/2 = 7/2. Likewise 5/4 is half a step above 1 and reads 3/2.
TEST_F(TypedTagTest, RationalRangesRoundToTheStep) {
  struct Case {
    SDKRatC stored, read;
  } cases[] = {
      {SDKRatC(13, 4), SDKRatC(7, 2)}, {SDKRatC(1, 3), SDKRatC(1)}, {SDKRatC(11), SDKRatC(10)},
      {SDKRatC(3), SDKRatC(3)},        {SDKRatC(5, 4), SDKRatC(3, 2)},
  };
  for (const auto& c : cases) {
    width.UserSetRational(0, c.stored);
    const SDKRatC got = width.GetRational(0);
    EXPECT_EQ(got, c.read) << c.stored.GetNumerator() << "/" << c.stored.GetDenominator() << " read as "
                           << got.GetNumerator() << "/" << got.GetDenominator();
  }
}

TEST_F(TypedTagTest, UnavailableTagsShowTheirDisabledValueUnlessFullAccess) {
  resolution.UserSetLong(0, 200);
  width.UserSetRational(0, SDKRatC(5));
  note.UserSetAscii("text");
  resolution.available = width.available = note.available = false;

  EXPECT_EQ(resolution.GetLong(0), 0);
  EXPECT_EQ(width.GetRational(0), SDKRatC(0));
  EXPECT_STREQ(note.GetAscii(), "bad; called SDKTagAsciiC::GetDisabledValue");
  SDKChoiceHolderC holder;
  // The choice of an unavailable tag shrinks to a list holding just the disabled value.
  resolution.GetChoice(holder);
  EXPECT_EQ(holder->GetFlags(), ZONCHOICEFLAG_LIST);
  EXPECT_EQ(holder->GetCount(), 1);
  EXPECT_EQ(holder->GetLong(0), 0);

  resolution.SetLong(0, 400);  // stores nothing
  width.SetRational(0, SDKRatC(2));
  note.SetAscii("other");
  EXPECT_EQ(resolution.UserGetLong(0), 200);
  EXPECT_EQ(width.UserGetRational(0), SDKRatC(5));
  EXPECT_STREQ(note.UserGetAscii(), "text");

  // Full access overrides availability, which is still false here: the stored 200 shows again, the
  // set is kept and the choice is the range once more.
  driver.fullAccess = true;
  EXPECT_EQ(resolution.GetLong(0), 200);
  resolution.SetLong(0, 400);
  EXPECT_EQ(resolution.GetLong(0), 400);
  resolution.GetChoice(holder);
  EXPECT_EQ(holder->GetFlags(), ZONCHOICEFLAG_RANGE);
}

TEST_F(TypedTagTest, SettingAtTheCommonWindowReachesTheFirstFrontAndBackWindows) {
  // Window -1 sits at position 0, hence w + 1. Going through GetVersion avoids the window rule of
  // the plain get.
  auto version = [&](int32_t w) { return static_cast<int32_t>(level.GetVersion(0, w + 1).At(0)); };
  window.UserSetLong(0, 0);
  level.SetLong(0, 42);
  EXPECT_EQ(version(1), 42);
  EXPECT_EQ(version(-1), 42);
  EXPECT_EQ(version(0), 0);  // the common window's own version is untouched
  EXPECT_EQ(version(2), 0);
  EXPECT_EQ(Window(), 0);
  EXPECT_EQ(level.GetLong(0), 42);  // read at the first front window

  window.UserSetLong(0, 2);
  level.SetLong(0, 7);  // a particular window: only that one
  EXPECT_EQ(version(2), 7);
  EXPECT_EQ(version(1), 42);
  EXPECT_EQ(Window(), 2);

  window.UserSetLong(0, 0);
  paper.SetAscii("Letter");
  window.UserSetLong(0, -1);
  EXPECT_STREQ(paper.GetAscii(), "Letter");
  window.UserSetLong(0, 0);
  EXPECT_STREQ(paper.GetAscii(), "Letter");
}

// A long tag whose raw store fails on demand.
class FailingRange : public RangeLong {
 public:
  using RangeLong::RangeLong;
  // The count goes up before the throw, so a failed attempt is counted too, and a count of one
  // means the back window was not tried.
  void SetLong(int32_t index, int32_t value) override {
    ++stores;
    if (fail) throw ZON_ERR_HARDWARE;
    RangeLong::SetLong(index, value);
  }
  bool fail = false;
  int stores = 0;
};

// The front window is stored first. Its failure reaches the caller, yet the window tag must be
// back at 0 by then.
TEST_F(TypedTagTest, AFailedFrontStoreSkipsTheBackAndSelectsTheCommonWindow) {
  Drv<FailingRange> tag{driver, "Failing", 0x910, 0, 100, 1, 0, Names{"Window"}};
  tag.Initialize();
  window.UserSetLong(0, 0);
  tag.fail = true;
  EXPECT_EQ(CodeOf([&] { tag.SetLong(0, 5); }), ZON_ERR_HARDWARE);
  EXPECT_EQ(tag.stores, 1);
  EXPECT_EQ(Window(), 0);
}

// Positions 0, 1 and 2 are windows -1, 0 and 1. With full access the 3 goes to window 0 itself;
// without it the 4 goes to windows 1 and -1 and leaves the 3 in place.
TEST_F(TypedTagTest, RationalsWithFullAccessAreStoredAtTheCommonWindow) {
  Drv<RangeRat> offset{driver, "Offset", 0x911, SDKRatC(0), SDKRatC(10), SDKRatC(0), SDKRatC(1), Names{"Window"}};
  offset.Initialize();
  window.UserSetLong(0, 0);
  driver.fullAccess = true;
  offset.SetRational(0, SDKRatC(3));
  EXPECT_EQ(offset.GetVersion(0, 1).At(0), SDKRatC(3));  // window 0
  EXPECT_EQ(offset.GetVersion(0, 2).At(0), SDKRatC(0));  // window 1
  driver.fullAccess = false;
  offset.SetRational(0, SDKRatC(4));
  EXPECT_EQ(offset.GetVersion(0, 2).At(0), SDKRatC(4));
  EXPECT_EQ(offset.GetVersion(0, 0).At(0), SDKRatC(4));
  EXPECT_EQ(offset.GetVersion(0, 1).At(0), SDKRatC(3));
}

TEST_F(TypedTagTest, DefaultsComeFromTheChoice) {
  resolution.defaultCount = 3;
  resolution.SetDefault();
  EXPECT_EQ(resolution.GetLength(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(resolution.UserGetLong(i), 300);
  width.SetDefault();
  EXPECT_EQ(width.UserGetRational(0), SDKRatC(17, 2));
  note.SetDefault();
  EXPECT_STREQ(note.UserGetAscii(), "None");
  // The default reaches window 2 as well, although the call is made at the common window, where a
  // plain set reaches only windows 1 and -1.
  paper.SetDefault();
  window.UserSetLong(0, 2);
  EXPECT_STREQ(paper.UserGetAscii(), "A4");
  EXPECT_EQ(Window(), 2);
}

// The length is the characters plus one: 3 + 1 = 4 for "abc", and 1 for an empty text.
TEST_F(TypedTagTest, TextLengthCountsTheTerminator) {
  note.UserSetAscii("abc");
  EXPECT_EQ(note.GetLength(), 4);
  note.UserSetAscii("");
  EXPECT_EQ(note.GetLength(), 1);
}

TEST_F(TypedTagTest, ChoiceManagerIsMadeByTheFirstModification) {
  EXPECT_EQ(resolution.GetChoiceManager(), nullptr);
  resolution.ModifyChoiceClearSecond();
  ASSERT_NE(resolution.GetChoiceManager(), nullptr);
  EXPECT_FALSE(resolution.GetChoiceManager()->HasSecond());

  // Once the second list has entries, only those pass, so the range 50 to 600 becomes the list
  // 100, 200. The stored 150 is not in it and reads as 100.
  resolution.ModifyChoiceAddSecond(100);
  resolution.ModifyChoiceAddSecond(200);
  SDKChoiceHolderC holder;
  resolution.GetChoice(holder);
  EXPECT_EQ(holder->GetFlags(), ZONCHOICEFLAG_LIST);
  EXPECT_EQ(holder->GetCount(), 2);
  resolution.UserSetLong(0, 150);
  EXPECT_EQ(resolution.GetLong(0), 100);  // the default 300 was filtered away

  width.ModifyChoiceAddFirst(SDKRatC(2, 4));  // kept normalised
  EXPECT_TRUE(width.GetChoiceManager()->FindFirst(SDKRatC(1, 2)));
  note.ModifyChoiceAddFirst("x");
  EXPECT_TRUE(note.GetChoiceManager()->FindFirst(SDKAsciiChoiceItemC("x")));
}

TEST_F(TypedTagTest, TheOwnerThreadReadsThroughTheDriverReadAndItsCache) {
  resolution.readOnly = true;
  resolution.UserSetLong(0, 80);
  driver.BecomeOwner();
  resolution.EnableCache();
  // 80 is 30 above the minimum 50, more than half a step, so it reads 100. The raw store of 500
  // does not clear the cached value; the next EnableCache does.
  EXPECT_EQ(resolution.GetLong(0), 100);  // validated once, then cached
  resolution.UserSetLong(0, 500);
  EXPECT_EQ(resolution.GetLong(0), 100);
  resolution.EnableCache();
  EXPECT_EQ(resolution.GetLong(0), 500);
  // The forced read (the host's view) does not use the cache.
  resolution.UserSetLong(0, 550);
  EXPECT_EQ(resolution.GetLongCheck(0, true), 550);
}

TEST_F(TypedTagTest, RawOperationsOfAnotherValueKindAreTracedPlaceholders) {
  // Emptied first, so the line looked for must come from the GetLong that follows.
  driver.trace.clear();
  EXPECT_EQ(width.GetLong(0), 1);
  EXPECT_TRUE(driver.Traced("bad; called SDKTagC GetLongCheck\n"));
  width.SetLong(0, 4);  // a long on a rational tag is stored as 4/1
  EXPECT_EQ(width.UserGetRational(0), SDKRatC(4));
  EXPECT_EQ(resolution.GetType(), ZON_TAGTYPE_LONG);
  EXPECT_EQ(width.GetType(), ZON_TAGTYPE_RATIONAL);
  EXPECT_EQ(note.GetType(), ZON_TAGTYPE_ASCII);
}

}  // namespace
