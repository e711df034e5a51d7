// Tag selectors: fixed reads at a window, walks over every combination (the odometer), and the
// settings entries that save and restore a tag's values for every window.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tags_fakes.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using namespace tagtest;

// A settings section in memory, reached through the writer and reader callbacks.
struct Section {
  std::vector<std::pair<std::string, std::string>> written;  // in order
  std::map<std::string, std::string> entries;
  std::vector<int32_t> readSizes;  // buffer sizes of the reads of the last key read
  void* lastContext = nullptr;
  int32_t writeResult = 0;

  // The section is reached through `current` and not through `context`, because `context` carries
  // the section name or the driver, never a Section. It is recorded before the failure check, so a
  // refused write still shows what was passed. A negative writeResult returns before anything is
  // stored.
  static int32_t Write(void* context, const char* key, const char* value, const char*) {
    Section& s = *current;
    s.lastContext = context;
    if (s.writeResult < 0) return s.writeResult;
    s.written.emplace_back(key, value);
    s.entries[key] = value;
    return 0;
  }
  // Cuts the value to size - 1 characters, adds the terminator and returns the count without it. A
  // 200 character value read with size 64 therefore returns 63, a full buffer, which tells the
  // caller to ask again with a larger one. The size must be at least 1, since size - 1 is
  // converted to an unsigned count.
  static int32_t Read(void* context, const char* key, const char* def, char* buffer, int32_t size, const char*) {
    Section& s = *current;
    s.lastContext = context;
    // Sizes add up over keys and calls until a test clears the list, so an expected list covers a
    // whole restore in order.
    s.readSizes.push_back(size);
    auto it = s.entries.find(key);
    const std::string value = it == s.entries.end() ? def : it->second;
    const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
  }
  static Section* current;
};
Section* Section::current = nullptr;

class TagSelectorTest : public ::testing::Test {
 protected:
  // The callbacks dereference `current`, so it has to be set before a test saves or restores.
  // Window and Other end at 0, which is the selection a test starts from unless it picks another.
  void SetUp() override {
    Section::current = &section;
    driver.window = &window;
    for (SDKTagBaseC* t : driver.tags) t->Initialize();
    window.UserSetLong(0, 0);
    other.UserSetLong(0, 0);
  }
  // The section is a member of the fixture, so the static pointer must not outlast it.
  void TearDown() override { Section::current = nullptr; }

  // The tags below are constructed with this driver and so come after it. Members are destroyed in
  // reverse order, which also keeps the driver alive until the tags are gone.
  FakeDriver driver;
  Section section;
  // Range -2 to 4 gives seven windows. A tag selected by Window alone keeps the version of window
  // w at index w + 2, so window -2 is version 0 and window 4 is version 6.
  Drv<RangeLong> window{driver, "Window", TAG_WINDOW, -2, 4, 1, 0};
  Drv<RangeLong> other{driver, "Other", 0x901, 0, 1, 1, 0};
  Drv<RangeLong> level{driver, "Level", 0x902, 0, 1000, 1, 5, Names{"Window"}};
  Drv<RangeLong> pair{driver, "Pair", 0x903, 0, 1000, 1, 5, Names{"Window", "Other"}};
  Drv<RangeRat> scale{driver, "Scale", 0x904, SDKRatC(0), SDKRatC(100), SDKRatC(0), SDKRatC(1)};
  Drv<AnyText> label{driver, "Label", 0x905, "none", Names{"Window"}};
};

// Each window gets its own value, 100 + w, so the number read tells which window it came from: 99
// is window -1 and 102 is window 2. The current window is 3, so a read that ignored the requested
// window would give 103.
TEST_F(TagSelectorTest, SelectWindowReadsThatWindowWithTheCacheOff) {
  for (int32_t w = -2; w <= 4; ++w) {
    window.UserSetLong(0, w);
    level.UserSetLong(0, 100 + w);
  }
  window.UserSetLong(0, 3);
  driver.tagCache = true;
  driver.cacheSwitches = 0;
  EXPECT_EQ(level.SelectWindow(-1).GetLong(), 99);
  EXPECT_EQ(window.UserGetLong(0), 3);
  EXPECT_TRUE(driver.tagCache);
  EXPECT_EQ(driver.cacheSwitches, 2);  // off for the read, on again afterwards

  driver.tagCache = false;
  driver.cacheSwitches = 0;
  EXPECT_EQ(level.SelectWindow(2).GetLongAt(0), 102);
  EXPECT_EQ(driver.cacheSwitches, 0);  // a cache that was off stays off
  scale.UserSetRational(0, SDKRatC(3));
  EXPECT_EQ(scale.SelectWindow(1).GetRationalStruct().lNumerator, 3);  // no selector: the value itself
}

TEST_F(TagSelectorTest, WritesWalkEveryWindowAndPutTheSelectorBack) {
  // This tag is not wrapped in Drv, so it needs its driver set by hand and its values are written
  // without the validating set that Level goes through further down.
  RangeLong raw{"Raw", 0x911, 0, 1000, 1, 5, Names{"Window"}};
  raw.SetDriver(&driver);
  raw.Initialize();
  window.UserSetLong(0, 2);
  // Gives the version of window 2 a second value, so the loop over Count() also checks that the
  // walk writes every index and not just the first.
  raw.SetLength(2);  // window 2 only
  raw.SelectAllWindows().SetLong(33);
  for (int32_t w = -2; w <= 4; ++w) {
    const auto& version = raw.GetVersion(0, w + 2);
    for (int32_t i = 0; i < version.Count(); ++i) EXPECT_EQ(static_cast<int32_t>(version.At(i)), 33) << w;
  }
  EXPECT_EQ(window.UserGetLong(0), 2);

  // A driver's tag is set through its validating set: at the common window that reaches the
  // first front and back windows instead of the common window's own version.
  level.SelectAllWindows().SetLong(44);
  // Version 4 is window 2 (2 + 2) and takes the value directly. Version 2 is window 0, whose own
  // version stays at 0 because the set went to other windows.
  EXPECT_EQ(static_cast<int32_t>(level.GetVersion(0, 4).At(0)), 44);
  EXPECT_EQ(static_cast<int32_t>(level.GetVersion(0, 2).At(0)), 0);

  // Index 0 at window -1 is version -1 + 2 = 1, which becomes 7. Window 2, version 4, keeps the 33
  // of the earlier walk.
  SDKTagSelectorC(raw, 0, -1).SetLong(7);  // one fixed window, one index
  EXPECT_EQ(static_cast<int32_t>(raw.GetVersion(0, 1).At(0)), 7);
  EXPECT_EQ(static_cast<int32_t>(raw.GetVersion(0, 4).At(0)), 33);
  EXPECT_EQ(window.UserGetLong(0), 2);
}

TEST_F(TagSelectorTest, TheWalkIsAnOdometerWithTheLastSelectorFastest) {
  // Window (7 entries) first, Other (2 entries) second: 14 combinations.
  std::vector<std::pair<int32_t, int32_t>> visited;
  struct Recorder : RangeLong {
    using RangeLong::RangeLong;
    std::function<void()> onDefault;
    // Records before the default is applied, while the selectors hold the combination being
    // visited. An empty std::function throws when called, so onDefault must be set before
    // SetDefault.
    void SetDefaultOne() override {
      onDefault();
      RangeLong::SetDefaultOne();
    }
  };
  Drv<Recorder> tag{driver, "Recorded", 0x910, 0, 10, 1, 4, Names{"Window", "Other"}};
  tag.Initialize();
  tag.onDefault = [&] { visited.emplace_back(window.UserGetLong(0), other.UserGetLong(0)); };
  window.UserSetLong(0, 3);
  other.UserSetLong(0, 1);
  tag.SetDefault();
  ASSERT_EQ(visited.size(), 14u);
  // Other runs through 0 and 1 before Window moves on by one, and the fifth entry shows the second
  // such carry. The last of the 7 * 2 visits is then (4, 1).
  const std::vector<std::pair<int32_t, int32_t>> head = {{-2, 0}, {-2, 1}, {-1, 0}, {-1, 1}, {0, 0}};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), visited.begin()));
  EXPECT_EQ(visited.back(), std::make_pair(4, 1));
  EXPECT_EQ(window.UserGetLong(0), 3);
  EXPECT_EQ(other.UserGetLong(0), 1);
}

TEST_F(TagSelectorTest, SaveProfileWritesOneEntryPerWindowAndLengthsOtherThanOne) {
  for (int32_t w = -2; w <= 4; ++w) {
    window.UserSetLong(0, w);
    level.UserSetLong(0, w * 10);
  }
  SDKTagSelectorC(level, -1).SaveProfile(&Section::Write, "Sect", "file.ini");
  ASSERT_EQ(section.written.size(), 7u);
  EXPECT_EQ(section.written[0], std::make_pair(std::string("Level(-2)"), std::string("-20")));
  EXPECT_EQ(section.written[6], std::make_pair(std::string("Level(4)"), std::string("40")));

  section.written.clear();
  // A length other than 1 gets an entry of its own ahead of the values. Level has one value per
  // window and so wrote just seven entries above.
  scale.SetLength(3);
  scale.UserSetRational(0, SDKRatC(1, 2));
  scale.UserSetRational(1, SDKRatC(3));
  scale.UserSetRational(2, SDKRatC(5, 4));
  SDKTagSelectorC(scale, -1).SaveProfile(&Section::Write, "Sect", "file.ini");
  ASSERT_EQ(section.written.size(), 2u);
  EXPECT_EQ(section.written[0], std::make_pair(std::string("Scale.Length"), std::string("3")));
  EXPECT_EQ(section.written[1], std::make_pair(std::string("Scale"), std::string("1/2 3 5/4")));

  section.written.clear();
  window.UserSetLong(0, 1);
  label.UserSetAscii("two words");
  SDKTagSelectorC(label, -1).SaveProfile(&Section::Write, "Sect", "file.ini");
  EXPECT_EQ(section.entries["Label(1)"], "two words");
  EXPECT_EQ(section.entries["Label(0)"], "");

  section.written.clear();
  // Each selector adds its value in parentheses, in declared order. With Other moving fastest, the
  // second of the 7 * 2 entries is (-2)(1).
  SDKTagSelectorC(pair, -1).SaveProfile(&Section::Write, "Sect", "file.ini");
  ASSERT_EQ(section.written.size(), 14u);
  EXPECT_EQ(section.written[1].first, "Pair(-2)(1)");
}

TEST_F(TagSelectorTest, SettingsEntriesUseTheDriverAsContextInTagFileMode) {
  SDKTagSelectorC(scale, -1).SaveProfile(&Section::Write, "Sect", "file.ini");
  EXPECT_STREQ(static_cast<const char*>(section.lastContext), "Sect");
  driver.tagFileMode = true;
  SDKTagSelectorC(scale, -1).SaveProfile(&Section::Write, "Sect", "file.ini");
  // The cast to SDKTagDriverC comes first because a base subobject can have another address than
  // the whole FakeDriver, and a comparison of void pointers does not adjust for that.
  EXPECT_EQ(section.lastContext, static_cast<void*>(static_cast<SDKTagDriverC*>(&driver)));
}

// The walk starts with Window at 3 and has moved it by the time the writer fails, so the last
// check shows that the selector is put back on the error path too.
TEST_F(TagSelectorTest, AWriterFailureEndsTheWalkWithItsCode) {
  section.writeResult = ZON_ERR_WRITE;
  window.UserSetLong(0, 3);
  EXPECT_EQ(CodeOf([&] { SDKTagSelectorC(level, -1).SaveProfile(&Section::Write, "S", "f"); }), ZON_ERR_WRITE);
  EXPECT_EQ(window.UserGetLong(0), 3);
}

TEST_F(TagSelectorTest, RestoreProfileReadsWhatIsThereAndLeavesTheRest) {
  for (int32_t w = -2; w <= 4; ++w) {
    window.UserSetLong(0, w);
    level.UserSetLong(0, 1);
  }
  // These cover a list longer than the tag, an empty text and leading blanks. Windows without an
  // entry must keep the 1 set above.
  section.entries = {{"Level(-2)", "10 20 30"}, {"Level(0)", ""}, {"Level(3)", "  77"}};
  SDKTagSelectorC(level, -1).RestoreProfile(&Section::Read, "S", "f");
  auto value = [&](int32_t w) { return static_cast<int32_t>(level.GetVersion(0, w + 2).At(0)); };
  EXPECT_EQ(value(-2), 10);  // only as many values as the length
  EXPECT_EQ(level.GetVersion(0, 0).Count(), 1);
  EXPECT_EQ(value(0), 1);  // empty entry
  EXPECT_EQ(value(1), 1);  // no entry
  EXPECT_EQ(value(3), 77);

  scale.SetLength(3);
  scale.UserSetRational(2, SDKRatC(7));
  // The entry stores two values but claims a length of 3. That is accepted because the tag already
  // holds three, and the third keeps its 7.
  section.entries = {{"Scale.Length", "3"}, {"Scale", "1/2 6/4"}};
  SDKTagSelectorC(scale, -1).RestoreProfile(&Section::Read, "S", "f");
  ASSERT_EQ(scale.GetLength(), 3);
  EXPECT_EQ(scale.UserGetRational(0).GetDenominator(), 2);
  EXPECT_EQ(scale.UserGetRational(1).GetNumerator(), 3);  // normalised to 3/2
  EXPECT_EQ(scale.UserGetRational(1).GetDenominator(), 2);
  EXPECT_EQ(scale.UserGetRational(2), SDKRatC(7));  // a shorter list leaves the rest

  // The double blank shows that a text is taken as it stands and not split into values at blanks.
  section.entries = {{"Label(2)", "a  b"}};
  SDKTagSelectorC(label, -1).RestoreProfile(&Section::Read, "S", "f");
  window.UserSetLong(0, 2);
  EXPECT_STREQ(label.UserGetAscii(), "a  b");
}

TEST_F(TagSelectorTest, ALongValueTextIsReadWhole) {
  std::string text;
  // Forty times five characters make 200. Sizes 64 and 128 hold at most 63 and 127 of them, so the
  // value is asked for three times, up to 256. The first 64 in the expected list is the read of
  // the length entry.
  for (int i = 0; i < 40; ++i) text += "1234 ";  // 200 characters
  section.entries = {{"Scale.Length", "40"}, {"Scale", text}};
  section.readSizes.clear();
  SDKTagSelectorC(scale, -1).RestoreProfile(&Section::Read, "S", "f");
  EXPECT_EQ(section.readSizes, (std::vector<int32_t>{64, 64, 128, 256}));
  ASSERT_EQ(scale.GetLength(), 40);
  EXPECT_EQ(scale.UserGetRational(39), SDKRatC(1234));

  // Buffers given for the reads of several settings: each read is made as with new ones (the
  // same sizes asked for) and finds nothing of the text before.
  SDKTagSelectorC::EntryBuffers buffers;
  section.readSizes.clear();
  SDKTagSelectorC(scale, -1).RestoreProfile(&Section::Read, "S", "f", &buffers);
  EXPECT_EQ(section.readSizes, (std::vector<int32_t>{64, 64, 128, 256}));
  for (int32_t w = -2; w <= 4; ++w) {
    window.UserSetLong(0, w);
    level.UserSetLong(0, 1);
  }
  window.UserSetLong(0, 0);
  // Only window 1 has an entry. If the long text of Scale were still seen in the shared buffers,
  // the other windows would lose their 1.
  section.entries = {{"Level(1)", "5"}};
  section.readSizes.clear();
  SDKTagSelectorC(level, -1).RestoreProfile(&Section::Read, "S", "f", &buffers);
  EXPECT_EQ(section.readSizes, std::vector<int32_t>(14, 64));  // a length and a value for 7 windows
  for (int32_t w = -2; w <= 4; ++w)
    EXPECT_EQ(static_cast<int32_t>(level.GetVersion(0, w + 2).At(0)), w == 1 ? 5 : 1) << "window " << w;
}

// A length entry may claim what the tag holds now, what its choice gives by default, or as many
// values as the entry stores; more than that (a text tag: more than one text) is refused.
TEST_F(TagSelectorTest, ALengthEntryBeyondWhatTheTagCanHoldIsRefused) {
  struct Case {
    const char* name;
    SDKTagBaseC* tag;
    std::map<std::string, std::string> entries;
    int32_t code;    // of the restore
    int32_t length;  // of the tag afterwards (window 0; a text tag's: its text's length + 1); -1: as before
  };
  // For the text tag the stored length counts texts, while GetLength counts characters and the
  // terminator: "a b c" is one text and gives 5 + 1 = 6.
  const std::vector<Case> cases = {
      {"stored values", &scale, {{"Scale.Length", "4"}, {"Scale", "1 2 3 4"}}, 0, 4},
      {"more than stored", &scale, {{"Scale.Length", "3"}, {"Scale", "1 2"}}, ZON_ERR_PARAM, -1},
      {"no values at all", &scale, {{"Scale.Length", "1048576"}}, ZON_ERR_PARAM, -1},
      {"the largest length, one value", &scale, {{"Scale.Length", "1048576"}, {"Scale", "5"}}, ZON_ERR_PARAM, -1},
      {"shrinking", &scale, {{"Scale.Length", "0"}, {"Scale", ""}}, 0, 0},
      {"per window", &level, {{"Level(0).Length", "2"}, {"Level(0)", "8"}}, ZON_ERR_PARAM, -1},
      {"one text", &label, {{"Label(0).Length", "1"}, {"Label(0)", "a b c"}}, 0, 6},
      {"texts", &label, {{"Label(0).Length", "3"}, {"Label(0)", "a b c"}}, ZON_ERR_PARAM, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs fresh tags, because the length a tag holds now is itself a permitted claim.
    // The first case leaves Scale at 4, and with that the claim of 3 in the second would pass.
    for (SDKTagBaseC* t : driver.tags) t->Initialize();
    window.UserSetLong(0, 0);
    section.entries = c.entries;
    const int32_t before = c.tag->GetLength();
    // The check runs before the restore, so that it meets the same state and must give the same
    // code, yet leave the length alone.
    EXPECT_EQ(CodeOf([&] { SDKTagSelectorC(*c.tag, -1).CheckProfile(&Section::Read, "S", "f"); }), c.code);
    EXPECT_EQ(c.tag->GetLength(), before) << "the check changes nothing";
    EXPECT_EQ(CodeOf([&] { SDKTagSelectorC(*c.tag, -1).RestoreProfile(&Section::Read, "S", "f"); }), c.code);
    EXPECT_EQ(c.tag->GetLength(), c.length < 0 ? before : c.length);
    EXPECT_EQ(window.UserGetLong(0), 0);
  }
}

TEST_F(TagSelectorTest, ALengthEntryOutOfBoundsIsRefusedBeforeItSizesAnything) {
  // A negative length, one that does not fit in 32 bits, and one just above the largest length,
  // 1048576. The tag keeps its single value each time.
  for (const char* bad : {"-1", "99999999999", "1048577"}) {
    section.entries = {{"Scale.Length", bad}, {"Scale", "5"}};
    EXPECT_EQ(CodeOf([&] { SDKTagSelectorC(scale, -1).RestoreProfile(&Section::Read, "S", "f"); }), ZON_ERR_PARAM)
        << bad;
    EXPECT_EQ(scale.GetLength(), 1);
  }
}

}  // namespace
