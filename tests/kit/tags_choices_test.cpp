// Choice sets and choice storage: lists, ranges, one and any values, filtering through the
// host's choice modifications, special indexes and the out-of-range rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/tags/CNodeListManager.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceOneC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "tags_fakes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

// Reads by position up to the reported count, so a filtered set yields only the values it kept, in
// its own order.
std::vector<int32_t> LongsOf(const SDKChoiceBaseC& c) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < c.GetCount(); ++i) v.push_back(c.GetLong(i));
  return v;
}

// ---- choice storage -----------------------------------------------------------------------

TEST(NodeListTest, ListsHoldEachValueOnceAndMatchByValue) {
  CRatChoiceManager m;
  // The same value added twice is stored once, so a single removal empties the list.
  m.AddFirst(SDKRatC(1, 2));
  m.AddFirst(SDKRatC(1, 2));
  EXPECT_EQ(m.GetFirstList().GetCount(), 1);
  m.RemoveFirst(SDKRatC(SDKHostRational{2, 4}));  // 2/4 matches 1/2
  EXPECT_EQ(m.GetFirstList().GetCount(), 0);
  // 200 and 400/2 are one value, so the lookup succeeds although the terms differ.
  m.AddFirst(SDKRatC(200));
  EXPECT_TRUE(m.FindFirst(SDKRatC(SDKHostRational{400, 2})));
  m.RemoveFirst(SDKRatC(3));  // absent: nothing changes
  m.ClearSecond();            // empty: nothing changes
  EXPECT_EQ(m.GetFirstList().GetCount(), 1);
  m.AddSecond(SDKRatC(5));
  EXPECT_TRUE(m.HasSecond());
  m.ClearSecond();
  EXPECT_FALSE(m.HasSecond());

  // Text items match by their text alone, and case counts.
  CAsciiChoiceManager t;
  t.AddFirst(SDKAsciiChoiceItemC("Letter", 1, 2));
  EXPECT_TRUE(t.FindFirst(SDKAsciiChoiceItemC("Letter")));  // the values play no part
  EXPECT_FALSE(t.FindFirst(SDKAsciiChoiceItemC("letter")));
}

// Runs one manager through a chain of changes, so each row depends on the rows before it. A lookup
// that kept an answer from before an add, a removal or a clear would fail at the step that made it
// stale.
TEST(NodeListTest, TextLookupsFollowEveryChange) {
  // Each step changes the first list, then every text is looked up again.
  enum Op { Add, Remove, Clear };
  // A null text in an Add is held as the empty text, which is why "" is found from the fourth step
  // on and why removing "" takes it away again. In the Clear row the text is not used.
  struct Step {
    Op op;
    const char* text;
    std::vector<const char*> found;  // of "A4", "A4 ", "Letter", ""
  } steps[] = {
      {Add, "A4", {"A4"}},
      {Add, "Letter", {"A4", "Letter"}},
      {Add, "A4", {"A4", "Letter"}},  // held already
      {Add, nullptr, {"A4", "Letter", ""}},
      {Remove, "A4 ", {"A4", "Letter", ""}},  // absent
      {Remove, "A4", {"Letter", ""}},
      {Add, "A4 ", {"A4 ", "Letter", ""}},
      {Remove, "", {"A4 ", "Letter"}},
      {Clear, nullptr, {}},
      {Add, "Letter", {"Letter"}},
  };
  // "A4" and "A4 " differ only in the trailing space, so they show that the whole text is
  // compared.
  const char* const texts[] = {"A4", "A4 ", "Letter", ""};
  CAsciiChoiceManager m;
  int step = 0;
  for (const auto& s : steps) {
    ++step;
    if (s.op == Add) m.AddFirst(SDKAsciiChoiceItemC(s.text));
    if (s.op == Remove) m.RemoveFirst(SDKAsciiChoiceItemC(s.text));
    if (s.op == Clear) m.ClearFirst();
    for (const char* text : texts) {
      // Compared as strings, since comparing two const char* values would compare addresses.
      const bool want = std::find_if(s.found.begin(), s.found.end(),
                                     [&](const char* f) { return std::string(f) == text; }) != s.found.end();
      EXPECT_EQ(m.FindFirst(SDKAsciiChoiceItemC(text)), want) << "step " << step << ", \"" << text << "\"";
    }
    // Every text the steps add is among those looked up, so the number found must equal the count.
    // Step 3 adds "A4" again and both stay at 2.
    EXPECT_EQ(m.GetFirstList().GetCount(), static_cast<int32_t>(s.found.size())) << "step " << step;
  }
}

// A value with a zero denominator must match in either list: the lookup of 5/0 finds the 5 that
// was stored.
TEST(NodeListTest, RationalLookupsNormaliseTheirValue) {
  CRatChoiceManager m;
  m.AddFirst(SDKRatC(5));
  m.AddSecond(SDKRatC(5));
  const SDKRatC raw(SDKHostRational{5, 0});  // read as 5/1 once normalised
  EXPECT_TRUE(m.FindFirst(raw));
  EXPECT_TRUE(m.FindSecond(raw));
}

TEST(NodeListTest, NewestValueStandsFirst) {
  CRatChoiceManager m;
  // Adding 0, 1 and 2 gives 2, 1, 0 from the head, because a new node goes in front.
  for (int32_t i = 0; i < 3; ++i) m.AddSecond(SDKRatC(i));
  std::vector<int32_t> order;
  for (const CNode<SDKRatC>* p = m.GetSecondList().GetHead(); p; p = p->GetNext()) order.push_back(p->GetValue().ToLong());
  EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 0}));
  // Removes the middle node, so its neighbours must be joined: 2, 1, 0 becomes 2, 0 and the head's
  // next value is 0.
  m.RemoveSecond(SDKRatC(1));
  EXPECT_EQ(m.GetSecondList().GetCount(), 2);
  EXPECT_EQ(m.GetSecondList().GetHead()->GetNext()->GetValue(), SDKRatC(0));
}

// ---- lists --------------------------------------------------------------------------------

const SDKLongC kLongs[] = {100, 200, 300};

// The manager's first list names values to drop, and its second, when it holds any, names the only
// values that may stay. Dropping wins: with 300 in both lists nothing is left. A list that would
// end up empty keeps its middle item instead, here 200 of 100, 200 and 300. A default that was
// filtered out gives way to the first value that stayed, so with 200 removed it becomes 100.
TEST(ChoiceListTest, FilteringLongLists) {
  struct Case {
    const char* what;
    std::vector<int32_t> removed, allowed, want;
    int32_t wantDefault;
  } cases[] = {
      {"unfiltered", {}, {}, {100, 200, 300}, 200},
      {"200 removed", {200}, {}, {100, 300}, 100},
      {"only 300 allowed", {}, {300}, {300}, 300},
      {"everything removed", {100, 200, 300}, {}, {200}, 200},
      {"allowed but removed", {300}, {300}, {200}, 200},
      {"absent value removed", {400}, {}, {100, 200, 300}, 200},
  };
  for (const auto& c : cases) {
    // A new manager for each case, so that no modification carries over to the next.
    CRatChoiceManager m;
    for (int32_t v : c.removed) m.AddFirst(SDKRatC(v));
    for (int32_t v : c.allowed) m.AddSecond(SDKRatC(v));
    SDKChoiceListLongC list(3, kLongs, 200, &m);
    EXPECT_EQ(LongsOf(list), c.want) << c.what;
    EXPECT_EQ(static_cast<int32_t>(list.GetLongDefault(0)), c.wantDefault) << c.what;
    EXPECT_EQ(list.GetFlags(), ZONCHOICEFLAG_LIST) << c.what;
  }
}

TEST(ChoiceListTest, RationalAndTextListsFilterByValueAndText) {
  const SDKRatC rats[] = {SDKRatC(1, 2), SDKRatC(1), SDKRatC(3, 2)};
  CRatChoiceManager m;
  // 2/4 takes out the item 1/2, which leaves 1 and 3/2.
  m.AddFirst(SDKRatC(SDKHostRational{2, 4}));
  SDKChoiceListRatC list(3, rats, SDKRatC(1, 2), &m);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetRational(0), SDKRatC(1));
  EXPECT_EQ(list.GetRationalDefault(0), SDKRatC(1));  // the removed default gave way

  const SDKAsciiChoiceItemC items[] = {SDKAsciiChoiceItemC("A4", 1, 2), SDKAsciiChoiceItemC("Letter", 3, 4),
                                       SDKAsciiChoiceItemC("Legal", 5, 6)};
  CAsciiChoiceManager t;
  t.AddFirst(SDKAsciiChoiceItemC("A4"));
  t.AddFirst(SDKAsciiChoiceItemC("legal"));  // another text: Legal stays
  SDKChoiceListAsciiC texts(3, items, items[0], &t);
  ASSERT_EQ(texts.GetCount(), 2);
  EXPECT_STREQ(texts.GetAscii(0), "Letter");
  EXPECT_STREQ(texts.GetAsciiDefault(), "Letter");
  // The count of a text includes its terminator: 6 letters and 1 for "Letter", and below 5 and 1
  // for "Legal".
  EXPECT_EQ(texts.GetDefaultCount(), 7);
  EXPECT_EQ(texts.GetAsciiLen(1), 6);
  int32_t second = -1;
  // Returns the item's first value and stores the second through the pointer. A text that was
  // filtered out answers 0 for both, as the lookup of "A4" shows.
  EXPECT_EQ(texts.FindAscii("Legal", &second), 5);
  EXPECT_EQ(second, 6);
  EXPECT_EQ(texts.FindAscii("A4", &second), 0);
  EXPECT_EQ(second, 0);
  // -2 stands for the last item, which is Legal with first value 5.
  EXPECT_EQ(texts.GetItemChecked(-2)->GetFirst(), 5);
}

TEST(ChoiceListTest, FilteringTextLists) {
  const SDKAsciiChoiceItemC items[] = {SDKAsciiChoiceItemC("A4", 1, 2), SDKAsciiChoiceItemC("Letter", 3, 4),
                                       SDKAsciiChoiceItemC("Legal", 5, 6)};
  // As with numbers, a default that gives way goes to the first text left, and a list with nothing
  // left keeps its middle item, Letter. Texts match exactly, so removing "letter" or "Letter "
  // leaves Letter in place. An allowed text that is not an item, such as "B5", adds nothing.
  struct Case {
    const char* what;
    std::vector<const char*> removed, allowed;
    const char* defaultText;
    std::vector<std::string> want;
    const char* wantDefault;
  } cases[] = {
      {"nothing removed", {}, {}, "Letter", {"A4", "Letter", "Legal"}, "Letter"},
      {"absent texts removed", {"letter", "Letter ", ""}, {}, "Letter", {"A4", "Letter", "Legal"}, "Letter"},
      {"absent default, nothing removed", {"B5"}, {}, "B5", {"A4", "Letter", "Legal"}, "A4"},
      {"default removed", {"Letter"}, {}, "Letter", {"A4", "Legal"}, "A4"},
      {"only Legal allowed", {}, {"Legal", "B5"}, "A4", {"Legal"}, "Legal"},
      {"every text allowed", {}, {"Legal", "A4", "Letter"}, "Legal", {"A4", "Letter", "Legal"}, "Legal"},
      {"everything removed", {"Legal", "A4", "Letter"}, {}, "A4", {"Letter"}, "Letter"},
      {"allowed but removed", {"A4"}, {"A4"}, "Legal", {"Letter"}, "Letter"},
  };
  // Gives the end of the array for a text that no item has, such as "B5"; the caller must test for
  // it before using the result.
  auto itemOf = [&](const std::string& text) {
    return std::find_if(std::begin(items), std::end(items),
                        [&](const SDKAsciiChoiceItemC& i) { return text == i.GetText(); });
  };
  for (const auto& c : cases) {
    CAsciiChoiceManager m;
    for (const char* text : c.removed) m.AddFirst(SDKAsciiChoiceItemC(text));
    for (const char* text : c.allowed) m.AddSecond(SDKAsciiChoiceItemC(text));
    // The default given as an item of its own (no values) and, where one of the items has its
    // text, as that item: a kept default is the very item given, values and all.
    const SDKAsciiChoiceItemC own(c.defaultText);
    const SDKAsciiChoiceItemC* asItem = itemOf(c.defaultText);
    // The second entry is null when no item has the default's text, and the loop skips it.
    for (const SDKAsciiChoiceItemC* given : {&own, asItem == std::end(items) ? nullptr : asItem}) {
      if (!given) continue;
      SCOPED_TRACE(given == &own ? "own default" : "default among the items");
      SDKChoiceListAsciiC list(3, items, *given, &m);
      std::vector<std::string> texts;
      for (int32_t i = 0; i < list.GetCount(); ++i) texts.emplace_back(list.GetAscii(i));
      EXPECT_EQ(texts, c.want) << c.what;
      EXPECT_STREQ(list.GetAsciiDefault(), c.wantDefault) << c.what;
      // A default that stayed must be the given item, so the bare one keeps its own first value
      // even though an item with the same text has another. A replaced default comes from the
      // list: when Letter is removed the default is A4 with first value 1.
      const bool bKept = std::string(c.wantDefault) == given->GetText();
      EXPECT_EQ(list.GetDefault().GetFirst(), bKept ? given->GetFirst() : itemOf(c.wantDefault)->GetFirst()) << c.what;
      // The values travel with their texts, kept or copied.
      for (const std::string& text : c.want) {
        int32_t second = -1;
        // In the case that removes the default, Legal moves from position 2 to position 1 and must
        // still answer 5 and 6.
        EXPECT_EQ(list.FindAscii(text.c_str(), &second), itemOf(text)->GetFirst()) << c.what << ": " << text;
        EXPECT_EQ(second, itemOf(text)->GetSecond()) << c.what << ": " << text;
      }
    }
  }
}

TEST(ChoiceListTest, AnOwnedListKeepsItsItemsThroughAFilterThatDropsNone) {
  // Built, owned, then filtered, as the tags that build their lists do; the sanitizers see any
  // double release or leak.
  for (const bool bDrop : {false, true}) {
    auto* items = new SDKAsciiChoiceItemC[2]{SDKAsciiChoiceItemC("One", 1), SDKAsciiChoiceItemC("Two", 2)};
    // Kept as an integer, so the later comparison does not use a pointer whose array may have been
    // released.
    const auto given = reinterpret_cast<uintptr_t>(items);  // gone once a copy replaced them
    SDKChoiceListAsciiC list(2, items, items[1], nullptr);
    // From here the list owns the array and releases it, so the test has no delete of its own. The
    // array must come from new[], as it does above.
    list.SetListFlagA(true);
    CAsciiChoiceManager m;
    // "Three" is not an item, so that pass drops nothing; "One" drops the first item and makes the
    // list build a smaller array.
    m.AddFirst(SDKAsciiChoiceItemC(bDrop ? "One" : "Three"));
    list.Build(&m);
    // The list must keep the very array it was given when nothing is dropped, and must have
    // replaced it when something is.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.GetItems()) == given, !bDrop);
    EXPECT_EQ(list.GetCount(), bDrop ? 1 : 2);
    EXPECT_STREQ(list.GetAsciiDefault(), "Two");
    EXPECT_EQ(list.FindAscii("Two", nullptr), 2);
  }
}

TEST(ChoiceListTest, SpecialAndOutOfRangeIndexes) {
  SDKChoiceListLongC list(3, kLongs, 200, nullptr);
  // Each special index has a signed form and a 16-bit form: -1 and 0xFFFF mean the first item, -2
  // and 0xFFFE the last. -3 and 0xFFFD ask for a step, which a list does not have, so they fail
  // like 3, the first position past the end.
  struct Case {
    int32_t index, want, code;
  } cases[] = {
      {0xFFFF, 100, 0},         {-1, 100, 0},           {0xFFFE, 300, 0},         {-2, 300, 0},
      {1, 200, 0},              {0xFFFD, 0, ZON_ERR_PARAM}, {-3, 0, ZON_ERR_PARAM}, {3, 0, ZON_ERR_PARAM},
      {-4, 0, ZON_ERR_PARAM},   {0xFFFC, 0, ZON_ERR_PARAM}, {0x7FFFFFFF, 0, ZON_ERR_PARAM},
  };
  for (const auto& c : cases) {
    int32_t got = 0;
    // CodeOf turns the thrown code into a value to compare, with 0 for no throw; got is checked
    // only in that case.
    EXPECT_EQ(CodeOf([&] { got = list.GetLong(c.index); }), c.code) << c.index;
    if (c.code == 0) {
      EXPECT_EQ(got, c.want) << c.index;
    }
  }
  // Operations a list does not support.
  EXPECT_EQ(CodeOf([&] { list.GetRational(0); }), ZON_ERR_PARAM);
  EXPECT_EQ(CodeOf([&] { list.GetAscii(0); }), ZON_ERR_PARAM);
  const SDKRatC rats[] = {SDKRatC(1)};
  SDKChoiceListRatC ratList(1, rats, SDKRatC(1), nullptr);
  // The refusal depends on the kind of list and not on the value: 1 would fit in a long, but a
  // rational list does not answer GetLong.
  EXPECT_EQ(CodeOf([&] { ratList.GetLong(0); }), ZON_ERR_PARAM);
  // A list without items: every index is out of range; a bad construction is refused.
  SDKChoiceListLongC empty(0, nullptr, 5, nullptr);
  // Even the index for the first item fails, because there is no first item.
  EXPECT_EQ(CodeOf([&] { empty.GetLong(0xFFFF); }), ZON_ERR_PARAM);
  // Null items are accepted only with a count of zero, as in the list above; a count of 2 without
  // items and a negative count both throw from the constructor.
  EXPECT_EQ(CodeOf([] { SDKChoiceListLongC bad(2, nullptr, 0, nullptr); }), ZON_ERR_PARAM);
  EXPECT_EQ(CodeOf([] { SDKChoiceListLongC bad(-1, kLongs, 0, nullptr); }), ZON_ERR_PARAM);
}

// ---- ranges -------------------------------------------------------------------------------

TEST(ChoiceRangeTest, ValuesCountsAndSpecialIndexes) {
  // A step of 0 makes a continuous range, which is counted in steps of 1/1200. From 0 to 1 that is
  // 1200 steps and so 1201 values, and position 600 is 600/1200, or 1/2.
  SDKChoiceRangeC continuous(0, 1, 0, 0, 1, nullptr);
  EXPECT_EQ(continuous.GetCount(), 1201);
  EXPECT_EQ(continuous.GetRational(600), SDKRatC(1, 2));
  EXPECT_EQ(continuous.GetRational(1200), SDKRatC(1));
  EXPECT_EQ(continuous.GetFlags(), ZONCHOICEFLAG_RANGE);
  EXPECT_TRUE(continuous.IsRange());

  SDKChoiceRangeC whole(50, 600, 1, 100, 1, nullptr);
  // (600 - 50) / 1 + 1 = 551, with both ends included.
  EXPECT_EQ(whole.GetCount(), 551);
  EXPECT_EQ(static_cast<int32_t>(whole.GetLong(0xFFFE)), 600);
  EXPECT_EQ(static_cast<int32_t>(whole.GetLong(-1)), 50);
  // In an unfiltered range 0xFFFD answers the step, the special index that a list refuses.
  EXPECT_EQ(whole.GetRational(0xFFFD), SDKRatC(1));

  // From 1/2 to 5/2 is a distance of 2, which is four steps of 1/2 and so five values.
  SDKChoiceRangeC halves(SDKRatC(1, 2), SDKRatC(5, 2), SDKRatC(1, 2), SDKRatC(1), 1, nullptr);
  ASSERT_EQ(halves.GetCount(), 5);
  const SDKRatC want[] = {SDKRatC(1, 2), SDKRatC(1), SDKRatC(3, 2), SDKRatC(2), SDKRatC(5, 2)};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(halves.GetRational(i), want[i]) << i;
  // The last value is 5/2, and read as a long it gives 2.
  EXPECT_EQ(static_cast<int32_t>(halves.GetLong(4)), 2);
  EXPECT_EQ(static_cast<int32_t>(halves.GetLongDefault(0)), 1);

  // 551 is one past the last position, 550. -4 and 0xFFFC lie just beyond the three special
  // indexes.
  for (int32_t bad : {551, -4, 0xFFFC}) EXPECT_EQ(CodeOf([&] { whole.GetRational(bad); }), ZON_ERR_PARAM) << bad;
  EXPECT_EQ(CodeOf([&] { whole.GetAscii(0); }), ZON_ERR_PARAM);
}

// Guards the arithmetic at the edge of 32 bits. From 0 to INT32_MAX there are 2^31 values, one
// more than an int32_t can count, so the count is capped while the values must not be.
TEST(ChoiceRangeTest, RangesOfTwoToTheThirtyOneValuesOrMoreKeepTheirEnds) {
  // The count says at most INT32_MAX; the last value is still the range's own.
  struct Case {
    const char* name;
    int32_t minimum, maximum, step;
    int32_t last;
    int32_t count;
  } cases[] = {
      {"page counter, 2^31 values", 0, INT32_MAX, 1, INT32_MAX, INT32_MAX},
      {"2^31 - 1 values", 1, INT32_MAX, 1, INT32_MAX, INT32_MAX},
      {"every 32-bit value", INT32_MIN, INT32_MAX, 1, INT32_MAX, INT32_MAX},
      {"wide steps", INT32_MIN, INT32_MAX, 0x10000, INT32_MAX - 0xFFFF, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDKChoiceRangeC range(c.minimum, c.maximum, c.step, c.minimum, 1, nullptr);
    EXPECT_EQ(range.GetCount(), c.count);
    // The last value has to come from the range's ends and step. Taken from the capped count, the
    // full 32-bit range would end at position INT32_MAX - 1, far below its maximum.
    EXPECT_EQ(static_cast<int32_t>(range.GetLong(ZON_CHOICE_INDEX_LAST)), c.last);
    EXPECT_EQ(static_cast<int32_t>(range.GetLong(-2)), c.last);
    EXPECT_EQ(static_cast<int32_t>(range.GetLong(ZON_CHOICE_INDEX_FIRST)), c.minimum);
  }
  // In the 2^31-value range the position 0x7FFFFFFF is its last value, not past the end.
  SDKChoiceRangeC counter(0, INT32_MAX, 1, 0, 1, nullptr);
  // This position equals the reported count, so a bounds check against the count alone would
  // refuse a value that exists.
  EXPECT_EQ(static_cast<int32_t>(counter.GetLong(INT32_MAX)), INT32_MAX);
  EXPECT_EQ(static_cast<int32_t>(counter.GetLong(INT32_MAX - 1)), INT32_MAX - 1);
}

TEST(ChoiceRangeTest, FilteringTurnsARangeIntoAList) {
  CRatChoiceManager m;
  m.AddFirst(SDKRatC(100));
  // From 50 to 600 in steps of 50 there are 12 values, and without 100 there are 11.
  SDKChoiceRangeC r(50, 600, 50, 100, 3, &m);
  EXPECT_EQ(r.GetFlags(), ZONCHOICEFLAG_LIST);
  // The flags now say list, but IsRange still tells what kind of object it is, so the two must not
  // be used in place of each other.
  EXPECT_TRUE(r.IsRange());
  EXPECT_EQ(LongsOf(r), (std::vector<int32_t>{50, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600}));
  EXPECT_EQ(static_cast<int32_t>(r.GetLongDefault(0)), 50);  // the removed default gave way
  EXPECT_EQ(r.GetDefaultCount(), 1);
  EXPECT_EQ(CodeOf([&] { r.GetRational(0xFFFD); }), ZON_ERR_PARAM);  // a list has no step

  CRatChoiceManager only;
  // 3/2 is the third value of 1/2, 1, 3/2, 2, 5/2 and the only allowed one among them, so it is
  // left alone at position 0.
  only.AddSecond(SDKRatC(3, 2));
  only.AddSecond(SDKRatC(7));  // not in the range
  SDKChoiceRangeC halves(SDKRatC(1, 2), SDKRatC(5, 2), SDKRatC(1, 2), SDKRatC(1), 1, &only);
  ASSERT_EQ(halves.GetCount(), 1);
  EXPECT_EQ(halves.GetRational(0), SDKRatC(3, 2));

  CRatChoiceManager all;
  // Removes every value from 0 to 4. As with lists, the set does not become empty: the middle one
  // of the five stays, whatever the default was.
  for (int32_t v = 0; v <= 4; ++v) all.AddFirst(SDKRatC(v));
  SDKChoiceRangeC gone(0, 4, 1, 1, 1, &all);
  ASSERT_EQ(gone.GetCount(), 1);
  EXPECT_EQ(static_cast<int32_t>(gone.GetLong(0)), 2);  // the middle value remains

  CRatChoiceManager many;
  many.AddFirst(SDKRatC(5));
  many.AddFirst(SDKRatC(6));
  // A range this large ignores its modifications altogether: 5 and 6 were removed, yet the count
  // is still 69999 + 1 and the flags still say range.
  SDKChoiceRangeC big(0, 69999, 1, 5, 1, &many);  // 70,000 values: not expanded
  EXPECT_EQ(big.GetFlags(), ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(big.GetCount(), 70000);
  EXPECT_FALSE(big.IsFiltered());
}

// Uses the list as the reference for the range, so a change to the filtering rules has to be made
// in both or this test fails.
TEST(ChoiceRangeTest, AFilteredRangeAnswersAsTheListOfItsValues) {
  // The range works its kept values out from their positions; the list it stands for is the
  // range's values written out and filtered through the same manager. Every answer, to the
  // terms of each rational, must be the list's.
  struct Case {
    // In "runs removed" the 11 values 0, 2, ... 20 lose six and leave 6, 8, 14, 16, 18; 7 and 300
    // are not in the range and change nothing, and the default 4 gives way to 6. In "continuous"
    // 17/2400 is 8.5 steps of 1/1200, so it falls between two values and removes neither.
    const char* name;
    // The step may be negative, and then the values run downwards: from 10 to 0 by -1 without 9
    // and 5 they are 10, 8, 7, 6, 4, 3, 2, 1, 0. "First" still means the start of the range, so
    // the default 5 gives way to 10.
    SDKRatC minimum, maximum, step, def;
    std::vector<SDKRatC> removed, allowed;
  } cases[] = {
      {"no modification", 1, 255, 1, 128, {}, {}},
      {"the ends and the default removed", 1, 255, 1, 128, {1, 255, 128}, {}},
      {"runs removed", 0, 20, 2, 4, {0, 2, 4, 10, 12, 20, 7, 300}, {}},
      {"only some allowed", 1, 255, 1, 50, {}, {200, 3, 50, 1000, SDKRatC(1, 2)}},
      {"allowed, one of them removed", 1, 255, 1, 50, {50}, {200, 3, 50}},
      {"every value removed", 0, 4, 1, 1, {0, 1, 2, 3, 4}, {}},
      {"none of the allowed in the range", 0, 9, 1, 0, {}, {-1, 10}},
      {"halves", SDKRatC(1, 2), SDKRatC(11, 2), SDKRatC(1, 2), 1, {SDKRatC(3, 2), 5}, {}},
      {"continuous", 0, SDKRatC(17, 2), 0, 0, {0, SDKRatC(17, 2), SDKRatC(17, 2400)}, {}},
      {"falling", 10, 0, -1, 5, {9, 5}, {}},
      {"falling, some allowed", 10, -10, -2, 0, {4}, {-10, 4, 0, 3, 12}},
      {"off-step values and a default between steps", -10, 10, 4, 3, {-5, 2, -10, SDKRatC(6, 4)}, {}},
      {"allowed named as fractions", 0, 30, 3, 9, {SDKRatC(18, 2)}, {9, SDKRatC(24, 2), SDKRatC(-60, -2), 31}},
      {"near the top of 32 bits", INT32_MAX - 20, INT32_MAX, 5, INT32_MAX - 10, {INT32_MAX - 20, INT32_MAX}, {}},
      {"near the bottom of 32 bits", INT32_MIN, INT32_MIN + 6, 3, INT32_MIN, {INT32_MIN + 3}, {INT32_MIN, INT32_MIN + 3}},
      {"whole ends, a fractional step", 0, 3, SDKRatC(1, 2), 1, {1, SDKRatC(5, 2)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRatChoiceManager manager;
    for (const SDKRatC& v : c.removed) manager.AddFirst(v);
    for (const SDKRatC& v : c.allowed) manager.AddSecond(v);
    // Built without a manager, so it gives every value of the range before any filtering; the
    // reference list is made from these.
    const SDKChoiceRangeC whole(c.minimum, c.maximum, c.step, c.def, 3, nullptr);
    std::vector<SDKRatC> values;
    for (int32_t i = 0; i < whole.GetCount(); ++i) values.push_back(whole.GetRational(i));
    // Takes the default from the unfiltered range, so both sides start from the same one and any
    // difference comes from the filtering.
    const SDKChoiceListRatC list(static_cast<int32_t>(values.size()), values.data(), whole.GetRationalDefault(0),
                                 &manager);
    const SDKChoiceRangeC range(c.minimum, c.maximum, c.step, c.def, 3, &manager);

    // Holds for the first case too, whose manager names no values: being given a manager is enough
    // for a range of this size to answer as a list. Ranges built with a null manager keep the
    // range flag.
    EXPECT_TRUE(range.IsFiltered());
    EXPECT_EQ(range.GetFlags(), ZONCHOICEFLAG_LIST);
    // Stops the test here on a mismatch, since the loop and the out-of-range indexes below use the
    // list's count for both.
    ASSERT_EQ(range.GetCount(), list.GetCount());
    // Stricter than comparing values: 2/4 and 1/2 are the same value but not the same terms, and a
    // host is given the terms.
    auto terms = [](const SDKRatC& r) { return std::pair(r.GetNumerator(), r.GetDenominator()); };
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      EXPECT_EQ(terms(range.GetRational(i)), terms(list.GetRational(i))) << i;
      // The reference list holds rationals and refuses GetLong, so its value is converted here
      // instead.
      EXPECT_EQ(static_cast<int32_t>(range.GetLong(i)), list.GetRational(i).ToLong()) << i;
    }
    // First and last in both forms must refer to the values that were kept and not to the ends of
    // the original range.
    for (int32_t special : {-1, -2, 0xFFFF, 0xFFFE})
      EXPECT_EQ(terms(range.GetRational(special)), terms(list.GetRational(special))) << special;
    // A filtered range refuses the step index in both forms, although it was built with a step,
    // because a list has none.
    for (int32_t bad : {-3, 0xFFFD, list.GetCount(), -4})
      EXPECT_EQ(CodeOf([&] { range.GetRational(bad); }), ZON_ERR_PARAM) << bad;
    EXPECT_EQ(terms(range.GetRationalDefault(0)), terms(list.GetRationalDefault(0)));
    EXPECT_EQ(range.GetDefaultCount(), list.GetDefaultCount());
  }
}

// ---- one and any values -------------------------------------------------------------------

TEST(ChoiceOneTest, AnswersItsValueWhateverTheIndex) {
  SDKChoiceOneLongC one(7);
  EXPECT_EQ(one.GetCount(), 1);
  EXPECT_EQ(one.GetFlags(), ZONCHOICEFLAG_LIST);
  // There is no range check: position 12345 is far past the count of 1 and still gives the value.
  EXPECT_EQ(static_cast<int32_t>(one.GetLong(12345)), 7);
  EXPECT_EQ(static_cast<int32_t>(one.GetLongDefault(0)), 7);
  SDKChoiceOneAsciiC text("None");
  EXPECT_STREQ(text.GetAscii(3), "None");
  // Four letters and the terminator.
  EXPECT_EQ(text.GetDefaultCount(), 5);
  // A null text is accepted and answers as the empty text, so callers get a string they can read.
  SDKChoiceOneAsciiC none(nullptr);
  EXPECT_STREQ(none.GetAsciiDefault(), "");
}

TEST(ChoiceAnyTest, ReportsTheTagsValueAndPlaceholders) {
  tagtest::FakeDriver driver;
  tagtest::LongTag tag(driver, "Level", 0x900, 0, 255, 10);
  tag.Initialize();
  tag.SetLong(0, 42);
  // Holds on to the tag and not to a copy of its value: the current value, 42, comes from the tag,
  // while the default, 17, is the one given here.
  SDKChoiceAnyLongC any(&tag, 17, 1);
  EXPECT_EQ(any.GetFlags(), ZONCHOICEFLAG_ANY);
  EXPECT_EQ(any.GetCount(), 1);
  EXPECT_EQ(static_cast<int32_t>(any.GetLong(99)), 42);
  EXPECT_EQ(static_cast<int32_t>(any.GetLongDefault(0)), 17);
  // Emptied so that the two messages looked for below can only come from the calls that follow.
  driver.trace.clear();
  // The calls that do not suit this set answer with a placeholder and leave a trace line instead
  // of throwing, unlike the lists above. The text "bad" is reported with length 0, so the length
  // must not be worked out from the text or the other way round.
  EXPECT_STREQ(any.GetAscii(0), "bad");
  EXPECT_EQ(any.GetAsciiLen(0), 0);
  EXPECT_EQ(any.GetRational(0), SDKRatC());
  EXPECT_TRUE(driver.Traced("bad; called SDKChoiceAnyC::GetAscii"));
  EXPECT_TRUE(driver.Traced("bad; called SDKChoiceAnyC::GetRational"));
  // The text lookup has no placeholder and throws.
  EXPECT_EQ(CodeOf([&] { any.FindAscii("x", nullptr); }), ZON_ERR_PARAM);
}

}  // namespace
