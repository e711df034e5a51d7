// The host's tag and choice requests, served as the message handler passes them on: values at
// the host's address, text buffers cut to their length, choices at the special indexes, the
// front/back follow-up, the walks over all tags, and the pipeline's tag messages with the colour
// map. The driver is a fake with a small fixture tag set; the messages go through Serve.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/HostParams.h"
#include "tags_fakes.h"

namespace {

using kittest::Addr;
using kittest::P1;

using namespace tagtest;


// Sends host requests into SDKHostTagRequestsC and checks what comes back at the host's address,
// what the tags then hold and what the fake driver recorded. Most tests go through Call, which
// hands one message to Serve; the pipeline tests call the Apply functions directly and read
// driver.sent and the trace lists. Each test gets a fresh fixture, with the tags initialised and
// at their defaults before its body runs. Member order matters: the driver comes first because the
// request object and the tags are built on it, and the order of the tags is the order in which
// they are enumerated.
class HostRequestTest : public ::testing::Test {
 protected:
  // Two passes over the tags, so none is given its default while another is still uninitialised.
  // The window tag is set before both, since Level names Window as its selector.
  void SetUp() override {
    driver.window = &window;
    // The keys differ only in case and so do their translations, which lets a test tell from the
    // text or its length which spelling was looked up. A4 has no translation and is shown as it
    // is.
    driver.translations = {{"Letter", "Brief"}, {"LETTER", "Lettre long"}};
    for (SDKTagBaseC* t : driver.tags) t->Initialize();
    for (SDKTagBaseC* t : driver.tags) t->SetDefault();
  }

  // Serves one message as the handler does: the result, or the code thrown.
  int32_t Call(uint16_t code, uintptr_t p1, uintptr_t p2) {
    // Error codes are thrown as int32_t, so a refused request and a returned result reach the test
    // in the same form. An exception of another type is not caught here and fails the test.
    try {
      int32_t result = 0;
      EXPECT_TRUE(requests.Serve(code, p1, p2, result)) << std::hex << code;
      return result;
    } catch (int32_t thrown) {
      return thrown;
    }
  }
  // The start value is none the fixture tags can hold, so a request that reports success without
  // writing to the address shows up in the comparison.
  int32_t GetLong(uint16_t tag, uint16_t index = 0) {
    int32_t v = -12345;
    EXPECT_EQ(Call(ZON_TAG_GET_LONG, P1(tag, index), Addr(&v)), 0);
    return v;
  }
  // Windows start at -1 but versions at 0, hence the shift: window -1 is version 0, window 1 is
  // version 2, window 2 is version 3.
  int32_t Version(SDKTagLongC& tag, int32_t w) { return tag.GetVersion(0, w + 1).At(0); }

  FakeHostDriver driver;
  SDKHostTagRequestsC requests{driver};
  Drv<RangeLong> window{driver, "Window", TAG_WINDOW, -1, 2, 1, 0};
  Drv<RangeLong> hidden{driver, "Hidden", 0, 0, 10, 1, 0};  // private: no id
  Drv<RangeLong> bits{driver, "BitsPerSample", 0x102, 1, 16, 1, 8};
  // The only fixture tag with a selector: it keeps a value for each window, while the others have
  // one value for all.
  Drv<RangeLong> level{driver, "Level", 0x901, 0, 255, 1, 10, Names{"Window"}};
  Drv<ListLong> mode{driver, "Mode", 0x903, Longs{100, 200, 300}, 200};
  Drv<RangeRat> width{driver, "Width", 0x904, SDKRatC(1), SDKRatC(10), SDKRatC(1, 2), SDKRatC(17, 2)};
  Drv<ListText> paper{driver, "Paper", 0x906, Names{"A4", "Letter"}, "Letter"};
  // The default equals the list entry except for case, so an exact comparison misses the entry and
  // one that ignores case finds it.
  Drv<ListText> shout{driver, "Shout", 0x908, Names{"A4", "LETTER"}, "Letter"};
  Drv<AnyText> note{driver, "Note", 0x907, "abcdef"};
};

TEST_F(HostRequestTest, TagIdZeroEnumeratesThePublicTags) {
  // Same order as the fixture members, with Hidden left out because its id is 0.
  const uint16_t expected[] = {TAG_WINDOW, 0x102, 0x901, 0x903, 0x904, 0x906, 0x908, 0x907};
  for (uint16_t i = 0; i < 8; ++i) EXPECT_EQ(GetLong(0, i), expected[i]) << i;
  int32_t v = 0;
  // Eight public tags take the indexes 0 to 7, so 8 is the first one refused.
  EXPECT_EQ(Call(ZON_TAG_GET_LONG, P1(0, 8), Addr(&v)), ZON_ERR_PARAM);
  EXPECT_EQ(Call(ZON_TAG_GET_LENGTH, P1(0), Addr(&v)), 0);
  EXPECT_EQ(v, 8);
}

TEST_F(HostRequestTest, ValuesReachTheHostsAddress) {
  EXPECT_EQ(GetLong(0x102), 8);
  // 250 is not in the list 100, 200, 300, so the host must not see it, although it was stored by
  // the user call.
  mode.UserSetLong(0, 250);
  EXPECT_EQ(GetLong(0x903), 200);  // the validated value

  int32_t rational[2] = {0, 0};
  EXPECT_EQ(Call(ZON_TAG_GET_RATIONAL, P1(0x904), Addr(rational)), 0);
  EXPECT_EQ(rational[0], 17);
  EXPECT_EQ(rational[1], 2);
  // 12/8 reduces to 3/2, which lies on the range's grid: 1 plus one step of 1/2.
  const int32_t set[2] = {12, 8};
  EXPECT_EQ(Call(ZON_TAG_SET_RATIONAL, P1(0x904), Addr(set)), 0);
  EXPECT_EQ(width.UserGetRational(0).GetNumerator(), 3);  // the pair is normalised
  EXPECT_EQ(width.UserGetRational(0).GetDenominator(), 2);

  uint16_t type = 0;
  EXPECT_EQ(Call(ZON_TAG_GET_TYPE, P1(0x904), Addr(&type)), 0);
  EXPECT_EQ(type, ZON_TAGTYPE_RATIONAL);
  EXPECT_EQ(Call(ZON_TAG_GET_TYPE, P1(0x906), Addr(&type)), 0);
  EXPECT_EQ(type, ZON_TAGTYPE_ASCII);

  int32_t v = 0;
  note.twainInfo = 0x77;
  EXPECT_EQ(Call(zonmsg::kTwainInfo, P1(0x907), Addr(&v)), 0);
  EXPECT_EQ(v, 0x77);
  EXPECT_EQ(Call(ZON_TAG_GET_LONG_DEF, P1(0x102), Addr(&v)), 0);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(Call(ZON_TAG_GET_RATIONAL_DEF, P1(0x904), Addr(rational)), 0);
  EXPECT_EQ(rational[0], 17);

  // The new length travels in the second parameter itself, not behind an address as the values
  // read do.
  EXPECT_EQ(Call(ZON_TAG_SET_LENGTH, P1(0x102), 3), 0);
  EXPECT_EQ(Call(ZON_TAG_GET_LENGTH, P1(0x102), Addr(&v)), 0);
  EXPECT_EQ(v, 3);
}

TEST_F(HostRequestTest, MissingTagsAndAddresses) {
  int32_t v = 0;
  // Reads, saves and choice changes of an unknown tag are refused with a code, unlike the plain
  // settings further down.
  for (uint16_t code : {ZON_TAG_GET_LONG, ZON_TAG_GET_RATIONAL, ZON_TAG_GET_TYPE, ZON_CHOICE_GET_COUNT,
                        ZON_TAG_SAVE_VALUE, ZON_CHOICE_MODIFY_LONG}) {
    EXPECT_EQ(Call(code, P1(0x999), Addr(&v)), ZON_ERR_NOTAG) << std::hex << code;
  }
  // Settings of a tag that is not there are traced and have no effect.
  driver.requestTrace.clear();
  EXPECT_EQ(Call(ZON_TAG_SET_LONG, P1(0x999), 5), 0);
  EXPECT_EQ(driver.requestTrace.back(), "TagSetLong(Can't find tag wTagID=0x999)\n");
  EXPECT_EQ(Call(ZON_TAG_SET_ASCII, P1(0x999), Addr("x")), 0);
  EXPECT_EQ(Call(ZON_TAG_SET_DEFAULT, P1(0x999), 0), 0);
  // No host data where some is expected.
  EXPECT_EQ(Call(ZON_TAG_GET_LONG, P1(0x102), 0), ZON_ERR_PARAM);
  EXPECT_EQ(Call(ZON_TAG_SET_RATIONAL, P1(0x904), 0), ZON_ERR_PARAM);
  EXPECT_EQ(Call(ZON_TAG_SET_ASCII, P1(0x907), 0), ZON_ERR_PARAM);
  EXPECT_EQ(Call(ZON_CHOICE_GET_ASCII, P1(0x906), 0), ZON_ERR_PARAM);
  int32_t result = 0;
  // False means that the request is not served here at all, which is different from a request that
  // is served and fails.
  EXPECT_FALSE(requests.Serve(ZON_DRV_SDRIVER, 0, 0, result));
  EXPECT_FALSE(requests.Serve(ZON_TAG_GET_FLAGS, 0, 0, result));
}

// For a text read the upper half of the first parameter is the buffer size, terminator included. A
// size of n gives at most n - 1 characters: 6 gives "abcde", and 7 is the first that holds all of
// "abcdef". A size of 0 leaves no room even for the terminator, so the buffer stays untouched.
TEST_F(HostRequestTest, TextsAreCutToTheHostsBuffer) {
  struct Case {
    uint16_t length;
    const char* written;  // null: nothing written
  } cases[] = {{0, nullptr}, {1, ""}, {4, "abc"}, {6, "abcde"}, {7, "abcdef"}, {20, "abcdef"}};
  for (const auto& c : cases) {
    // The buffer is larger than any size told to the request and filled with X, so each byte
    // written beyond the limit can be seen.
    std::string buffer(24, 'X');
    EXPECT_EQ(Call(ZON_TAG_GET_ASCII, P1(0x907, c.length), Addr(buffer.data())), 0);
    if (!c.written) {
      EXPECT_EQ(buffer, std::string(24, 'X'));
      continue;
    }
    const size_t n = std::strlen(c.written);
    EXPECT_EQ(buffer.substr(0, n), c.written) << c.length;
    EXPECT_EQ(buffer[n], '\0');
    EXPECT_EQ(buffer[n + 1], 'X');  // nothing past the terminator
  }
  int32_t v = 0;
  EXPECT_EQ(Call(ZON_TAG_GET_LENGTH, P1(0x907), Addr(&v)), 0);
  // Six characters and the terminator: lengths told to the host are buffer sizes.
  EXPECT_EQ(v, 7);
}

TEST_F(HostRequestTest, TextTagsShowAndTakeDisplayTexts) {
  char buffer[16];
  EXPECT_EQ(Call(ZON_TAG_GET_ASCII, P1(0x906, sizeof buffer), Addr(buffer)), 0);
  EXPECT_STREQ(buffer, "Brief");
  int32_t v = 0;
  EXPECT_EQ(Call(ZON_TAG_GET_LENGTH, P1(0x906), Addr(&v)), 0);
  EXPECT_EQ(v, 6);
  // Letter is the default, so the tag is moved to A4 first; otherwise the translated setting below
  // would pass without doing anything.
  EXPECT_EQ(Call(ZON_TAG_SET_ASCII, P1(0x906), Addr("A4")), 0);
  EXPECT_STREQ(paper.UserGetAscii(), "A4");
  // The host sends back the display text, and the tag stores the list's own text for it.
  EXPECT_EQ(Call(ZON_TAG_SET_ASCII, P1(0x906), Addr("Brief")), 0);
  EXPECT_STREQ(paper.UserGetAscii(), "Letter");
}

TEST_F(HostRequestTest, TextDefaultsAreShownAsTheirListEntry) {
  char buffer[16];
  int32_t v = 0;
  EXPECT_EQ(Call(ZON_TAG_GET_ASCII_DEF, P1(0x906, sizeof buffer), Addr(buffer)), 0);
  EXPECT_STREQ(buffer, "Brief");
  EXPECT_EQ(Call(ZON_TAG_GET_LENGTH_DEF, P1(0x906), Addr(&v)), 0);
  EXPECT_EQ(v, 6);
  // The text request matches the entry with regard to case, the length request without.
  EXPECT_EQ(Call(ZON_TAG_GET_ASCII_DEF, P1(0x908, sizeof buffer), Addr(buffer)), 0);
  // No entry is spelled exactly "Letter", so the default comes back as it stands, not even
  // translated to "Brief".
  EXPECT_STREQ(buffer, "Letter");
  EXPECT_EQ(Call(ZON_TAG_GET_LENGTH_DEF, P1(0x908), Addr(&v)), 0);
  // Here the entry "LETTER" is found, and its translation "Lettre long" has 11 characters plus the
  // terminator.
  EXPECT_EQ(v, 12);
  EXPECT_EQ(Call(ZON_TAG_GET_ASCII_DEF, P1(0x906, 3), Addr(buffer)), 0);
  EXPECT_STREQ(buffer, "Br");
  // The current length is made different from the default count, so the answer shows which of the
  // two was used.
  mode.SetLength(2);
  EXPECT_EQ(Call(ZON_TAG_GET_LENGTH_DEF, P1(0x903), Addr(&v)), 0);
  EXPECT_EQ(v, 1);  // a long tag's default count
}

// Index 0xFFFF asks for the minimum or first entry, 0xFFFE for the maximum or last entry and
// 0xFFFD for the step. A list has no step, so that index is refused for Mode. Other indexes count
// from the start: 7 in the range 0 to 255 with step 1 is 0 + 7 * 1 = 7.
TEST_F(HostRequestTest, ChoicesAtTheSpecialIndexes) {
  struct Case {
    uint16_t tag, index;
    int32_t value;  // ZON_ERR_PARAM: refused
  } cases[] = {
      {0x901, 0xFFFF, 0}, {0x901, 0xFFFE, 255}, {0x901, 0xFFFD, 1},  {0x901, 7, 7},
      {0x903, 0xFFFF, 100}, {0x903, 0xFFFE, 300}, {0x903, 0xFFFD, ZON_ERR_PARAM},
  };
  for (const auto& c : cases) {
    int32_t v = -1;
    const int32_t result = Call(ZON_CHOICE_GET_LONG, P1(c.tag, c.index), Addr(&v));
    if (c.value == ZON_ERR_PARAM) {
      EXPECT_EQ(result, ZON_ERR_PARAM);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(v, c.value) << std::hex << c.tag << " " << c.index;
    }
  }
  uint16_t count = 0;
  uint32_t flags = 0;
  EXPECT_EQ(Call(ZON_CHOICE_GET_COUNT, P1(0x901), Addr(&count)), 0);
  // Both ends count: (255 - 0) / 1 + 1.
  EXPECT_EQ(count, 256);
  EXPECT_EQ(Call(ZON_CHOICE_GET_FLAGS, P1(0x901), Addr(&flags)), 0);
  EXPECT_EQ(flags, ZONCHOICEFLAG_RANGE);
  EXPECT_EQ(Call(ZON_CHOICE_GET_FLAGS, P1(0x907), Addr(&flags)), 0);
  EXPECT_EQ(flags, ZONCHOICEFLAG_ANY);

  int32_t rational[2] = {};
  EXPECT_EQ(Call(ZON_CHOICE_GET_RATIONAL, P1(0x904, 0xFFFD), Addr(rational)), 0);
  EXPECT_EQ(rational[0], 1);
  EXPECT_EQ(rational[1], 2);
  EXPECT_EQ(Call(ZON_CHOICE_GET_RATIONAL, P1(0x904, 0xFFFE), Addr(rational)), 0);
  EXPECT_EQ(rational[0], 10);

  uint16_t length = 0;
  EXPECT_EQ(Call(ZON_CHOICE_GET_ASCII_LEN, P1(0x906, 0xFFFE), Addr(&length)), 0);
  EXPECT_EQ(length, 6);
  // Sized from the length answer, as a host would do it, so the two requests must agree on the
  // translated text and its terminator.
  std::vector<char> text(length, 'X');
  EXPECT_EQ(Call(ZON_CHOICE_GET_ASCII, P1(0x906, 0xFFFE), Addr(text.data())), 0);
  EXPECT_STREQ(text.data(), "Brief");
  // A number choice has a text form as well, so the length request also works for a long tag.
  EXPECT_EQ(Call(ZON_CHOICE_GET_ASCII_LEN, P1(0x901, 0xFFFE), Addr(&length)), 0);
  EXPECT_EQ(length, 4);  // "255"
}

TEST_F(HostRequestTest, ALongChoiceTextIsBoundedAndItsLengthSaysSo) {
  // Note accepts any text, so its choice can be as long as the value the user sets; this one is
  // longer than the limit.
  note.UserSetAscii(std::string(3000, 'n').c_str());
  uint16_t length = 0;
  EXPECT_EQ(Call(ZON_CHOICE_GET_ASCII_LEN, P1(0x907), Addr(&length)), 0);
  EXPECT_EQ(length, SDK_HOST_CHOICE_TEXT_MAX);
  std::vector<char> text(length);  // exactly what the host was told
  EXPECT_EQ(Call(ZON_CHOICE_GET_ASCII, P1(0x907), Addr(text.data())), 0);
  // The limit includes the terminator, so one character less than the limit is left.
  EXPECT_EQ(std::strlen(text.data()), static_cast<size_t>(SDK_HOST_CHOICE_TEXT_MAX - 1));
}

TEST_F(HostRequestTest, ConnectionListRequestsClearTheAnyTextFlagFirst) {
  char buffer[8];
  int32_t v = 0;
  uint16_t w = 0;
  // The checks use the difference from this count, so clears made before this point do not matter.
  const int before = driver.anyTextClears;
  Call(ZON_TAG_GET_ASCII, P1(0x907, 8), Addr(buffer));
  Call(ZON_TAG_GET_LENGTH, P1(0x907), Addr(&v));
  Call(ZON_CHOICE_GET_COUNT, P1(0x907), Addr(&w));
  Call(ZON_CHOICE_GET_ASCII_LEN, P1(0x907), Addr(&w));
  Call(ZON_TAG_SET_DEFAULT, P1(0x907), 0);
  EXPECT_EQ(driver.anyTextClears, before + 5);
  // Neither a long value nor the choice flags touch the count, so it stays at five.
  Call(ZON_TAG_GET_LONG, P1(0x102), Addr(&v));
  Call(ZON_CHOICE_GET_FLAGS, P1(0x907), Addr(&v));
  EXPECT_EQ(driver.anyTextClears, before + 5);
}

// Level is stored per window. With window 1 current, the value goes to window 1 and then to window
// -1, and the window tag must be back at 1 afterwards. With window 2 current there is no second
// store, so window -1 keeps 42 from the first part.
TEST_F(HostRequestTest, ASettingAtTheFirstFrontWindowFollowsToTheFirstBackWindow) {
  window.UserSetLong(0, 1);
  EXPECT_EQ(Call(ZON_TAG_SET_LONG, P1(0x901), 42), 0);
  EXPECT_EQ(Version(level, 1), 42);
  EXPECT_EQ(Version(level, -1), 42);
  // Still the default, so the follow-up reached only the one back window.
  EXPECT_EQ(Version(level, 2), 10);
  EXPECT_EQ(window.UserGetLong(0), 1);

  window.UserSetLong(0, 2);
  EXPECT_EQ(Call(ZON_TAG_SET_LONG, P1(0x901), 7), 0);
  EXPECT_EQ(Version(level, 2), 7);
  EXPECT_EQ(Version(level, -1), 42);
  EXPECT_EQ(window.UserGetLong(0), 2);

  // A global tag has no back-window value: one store, the window left alone.
  window.UserSetLong(0, 1);
  EXPECT_EQ(Call(ZON_TAG_SET_LONG, P1(0x102), 12), 0);
  EXPECT_EQ(bits.UserGetLong(0), 12);
  EXPECT_EQ(window.UserGetLong(0), 1);
}

TEST_F(HostRequestTest, ChoiceChangesNeedTheMatchingValueKind) {
  // A long change on a text tag reports success but must not even create a choice manager.
  EXPECT_EQ(Call(ZON_CHOICE_MODIFY_LONG, P1(0x907, 1), 5), 0);
  EXPECT_EQ(note.GetChoiceManager(), nullptr);
  // Flag 1 takes the entry 200 out of the list of three; flag 3 further down brings the full list
  // back.
  EXPECT_EQ(Call(ZON_CHOICE_MODIFY_LONG, P1(0x903, 1), 200), 0);
  uint16_t count = 0;
  EXPECT_EQ(Call(ZON_CHOICE_GET_COUNT, P1(0x903), Addr(&count)), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Call(ZON_CHOICE_MODIFY_LONG, P1(0x903, 9), 100), 0);  // unknown flag: nothing
  EXPECT_EQ(Call(ZON_CHOICE_MODIFY_LONG, P1(0x903, 3), 0), 0);
  EXPECT_EQ(Call(ZON_CHOICE_GET_COUNT, P1(0x903), Addr(&count)), 0);
  EXPECT_EQ(count, 3);

  const int32_t half[2] = {2, 4};
  EXPECT_EQ(Call(ZON_CHOICE_MODIFY_RATIONAL, P1(0x904, 4), Addr(half)), 0);
  // Flag 4 puts the value into the manager's second set, and 2/4 is found there as 1/2.
  EXPECT_TRUE(width.GetChoiceManager()->FindSecond(SDKRatC(1, 2)));
  EXPECT_EQ(Call(ZON_CHOICE_MODIFY_RATIONAL, P1(0x903, 4), Addr(half)), 0);  // a long tag
  EXPECT_EQ(Call(ZON_CHOICE_MODIFY_ASCII, P1(0x906, 1), Addr("A4")), 0);
  EXPECT_EQ(Call(ZON_CHOICE_GET_COUNT, P1(0x906), Addr(&count)), 0);
  EXPECT_EQ(count, 1);
}

// An index at or beyond the count is not refused: 0x102 has two affected tags, and index 2 gives
// 0x103, the same as index 0. An unknown tag is no error either; it has a count of 0 and the
// affected id 0.
TEST_F(HostRequestTest, AffectedTags) {
  struct Case {
    uint16_t tag, count, index, affected;
  } cases[] = {
      {0x102, 2, 0, 0x103}, {0x102, 2, 1, 0x106}, {0x102, 2, 2, 0x103}, {0x103, 1, 0, 0x106},
      {0x103, 1, 9, 0x106}, {0x115, 3, 1, 0x103}, {0x115, 3, 2, 0x106}, {0x115, 3, 5, 0x102},
      {0x999, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Not 0, so that the count of 0 for the unknown tag must really have been written.
    uint16_t v = 0xFFFF;
    EXPECT_EQ(Call(zonmsg::kAffectCount, P1(c.tag), Addr(&v)), 0);
    EXPECT_EQ(v, c.count) << std::hex << c.tag;
    EXPECT_EQ(Call(zonmsg::kAffect, P1(c.tag, c.index), Addr(&v)), 0);
    EXPECT_EQ(v, c.affected) << std::hex << c.tag << " " << c.index;
  }
}

// Tag id 0 means all tags. Bits comes before Mode in the walk and Note after it, so a saved value
// in both shows that the walk neither stopped at the failure nor undid what came before. Asked for
// alone, Mode reports its failure.
TEST_F(HostRequestTest, SavingAllTagsGoesOnPastAFailure) {
  mode.failSave = true;
  EXPECT_EQ(Call(ZON_TAG_SAVE_VALUE, P1(0), 0), 0);
  EXPECT_EQ(bits.GetSavedCount(), 1);
  EXPECT_EQ(note.GetSavedCount(), 1);
  EXPECT_EQ(mode.GetSavedCount(), 0);
  EXPECT_EQ(Call(ZON_TAG_SAVE_VALUE, P1(0x903), 0), ZON_ERR_HARDWARE);

  bits.UserSetLong(0, 3);
  EXPECT_EQ(Call(ZON_TAG_RESTORE_VALUE, P1(0), 0), 0);  // mode has nothing saved: dropped
  EXPECT_EQ(bits.UserGetLong(0), 8);
  // The restore of all tags used up the one saved value of this tag, so a second restore finds
  // nothing.
  EXPECT_EQ(Call(ZON_TAG_RESTORE_VALUE, P1(0x102), 0), ZON_ERR_PARAM);

  EXPECT_EQ(Call(ZON_TAG_SAVE_VALUE, P1(0x102), 0), 0);
  // Flushing drops the saved value without writing it back to the tag.
  EXPECT_EQ(Call(ZON_TAG_FLUSH_VALUE, P1(0x102), 0), 0);
  EXPECT_EQ(bits.GetSavedCount(), 0);
  // The comparison below is with the whole list, so the lines of earlier requests have to go
  // first.
  driver.requestTrace.clear();
  EXPECT_EQ(Call(ZON_TAG_SAVE_VALUE, P1(TAG_WINDOW), 0), 0);
  EXPECT_EQ(driver.requestTrace, std::vector<std::string>{"TagSaveValue (wTagID=0x69a)\n"});
}

TEST_F(HostRequestTest, DefaultsForOneTagOrAll) {
  bits.UserSetLong(0, 2);
  note.UserSetAscii("x");
  EXPECT_EQ(Call(ZON_TAG_SET_DEFAULT, P1(0x102), 0), 0);
  EXPECT_EQ(bits.UserGetLong(0), 8);
  EXPECT_STREQ(note.UserGetAscii(), "x");
  // Both tags are moved off their defaults of 8 and 0, so each comparison below proves a reset.
  bits.UserSetLong(0, 2);
  hidden.UserSetLong(0, 4);
  EXPECT_EQ(Call(ZON_TAG_SET_DEFAULT, P1(0), 0), 0);
  EXPECT_EQ(bits.UserGetLong(0), 8);
  EXPECT_EQ(hidden.UserGetLong(0), 0);  // private tags too
}

// The cases sit on both edges of the range kept back: 0x700 and 0x76A stay, 0x6FF and 0x76B are
// forwarded. A read is never a forwarded setting, whatever its tag.
TEST_F(HostRequestTest, SettingsOfPrivateModelTagsStayInTheDriver) {
  struct Case {
    uint16_t code, tag;
    bool forwarded;
  } cases[] = {
      {ZON_TAG_SET_LONG, 0x6FF, true},  {ZON_TAG_SET_LONG, 0x700, false}, {ZON_TAG_SET_ASCII, 0x76A, false},
      {ZON_TAG_SET_RATIONAL, 0x76B, true}, {ZON_TAG_SET_LENGTH, 0x102, true}, {ZON_TAG_GET_LONG, 0x102, false},
  };
  for (const auto& c : cases) {
    // The index 3 fills the upper half of the parameter, so the tag id has to be taken from the
    // lower half alone.
    EXPECT_EQ(SDKHostTagRequestsC::IsForwardedSetting(c.code, P1(c.tag, 3)), c.forwarded) << std::hex << c.tag;
  }
}

// ---- tag messages of the pipeline ----

TEST_F(HostRequestTest, TagMessagesGoDownTheChainAndToStickyTags) {
  // The last argument decides whether the message also goes to the next chain element; the tag in
  // the driver is set in either case if it is sticky.
  requests.ApplyTagLongMessage(0x102, 4, true);
  ASSERT_EQ(driver.sent.size(), 1u);
  EXPECT_EQ(driver.sent[0].code, ZON_TAG_SET_LONG);
  EXPECT_EQ(driver.sent[0].p1, 0x102u);
  EXPECT_EQ(driver.sent[0].p2, 4u);
  EXPECT_EQ(bits.UserGetLong(0), 4);

  // Without stickiness the value is only traced, so the tag keeps the 4 from before.
  bits.sticky = false;
  requests.ApplyTagLongMessage(0x102, 5, false);
  EXPECT_EQ(driver.sent.size(), 1u);
  EXPECT_EQ(bits.UserGetLong(0), 4);
  EXPECT_EQ(driver.scanTrace.back(), "In SDK_MSG_TAG_LONG (wTag=258, Name=BitsPerSample, Sticky=0, lValue=5)");

  requests.ApplyTagLongMessage(0x555, 1, false);
  EXPECT_EQ(driver.scanTrace.back(),
            "In SDK_MSG_TAG_LONG (wTag=1365, lValue=1).  tag forwards only, not created in driver");

  // The next element gets the pair as it came, 6/4, while the driver's own tag holds it reduced to
  // 3/2.
  requests.ApplyTagRatMessage(0x904, SDKHostRational{6, 4}, true);
  EXPECT_EQ(driver.sent.back().code, ZON_TAG_SET_RATIONAL);
  EXPECT_EQ(driver.sent.back().rational.lNumerator, 6);
  EXPECT_EQ(driver.sent.back().rational.lDenominator, 4);
  EXPECT_EQ(width.UserGetRational(0).GetDenominator(), 2);

  requests.ApplyTagAsciiMessage(0x907, "page text", true);
  EXPECT_EQ(driver.sent.back().code, ZON_TAG_SET_ASCII);
  EXPECT_EQ(driver.sent.back().text, "page text");
  EXPECT_STREQ(note.UserGetAscii(), "page text");
}

// The tag is set although the call throws, so a caller that catches the code must not assume the
// old value is still there.
TEST_F(HostRequestTest, ARefusalDownTheChainFailsAfterTheValueIsApplied) {
  driver.nextAnswer = ZON_ERR_CANCEL;
  int32_t thrown = 0;
  try {
    requests.ApplyTagLongMessage(0x102, 6, true);
  } catch (int32_t code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, ZON_ERR_CANCEL);
  EXPECT_EQ(bits.UserGetLong(0), 6);
  // The scripted refusal is still in place; it just cannot be reached, and an exception here would
  // fail the test.
  driver.hasNext = false;  // without a next element there is nothing to refuse
  requests.ApplyTagLongMessage(0x102, 7, true);
  EXPECT_EQ(bits.UserGetLong(0), 7);
}

TEST_F(HostRequestTest, CounterMessagesKeepTheCounters) {
  // The ids are not all consecutive, so the counter number cannot be the distance from the first
  // id; the position in this list is the counter.
  const uint16_t ids[] = {0x6E3, 0x6EA, 0x6EB, 0x6EC};
  for (int32_t i = 0; i < 4; ++i) requests.ApplyTagLongMessage(ids[i], 100 + i, false);
  EXPECT_EQ(driver.counters, (std::vector<int32_t>{100, 101, 102, 103}));
}

// With 1 bit per sample each channel has 16 values, red first, then green, then blue, which makes
// 48. The first 8 entries are the corners of the colour cube, with bit 4 for red, 2 for green and
// 1 for blue: entry 5 is full red and full blue without green. Entries 8 to 15 stay black. The
// length is sent before the map itself.
TEST_F(HostRequestTest, TheColourMapFollowsTheBitsPerSample) {
  bits.UserSetLong(0, 1);
  requests.ApplyTagLongMessage(TAG_COLORMAP, 0, true);
  ASSERT_EQ(driver.sent.size(), 2u);
  EXPECT_EQ(driver.sent[0].code, ZON_TAG_SET_LENGTH);
  EXPECT_EQ(driver.sent[0].p1, TAG_COLORMAP);
  EXPECT_EQ(driver.sent[0].p2, 48u);
  EXPECT_EQ(driver.sent[1].code, zonmsg::kSetColorMap);
  // The number of values rides in the upper half of the first parameter, which is how the fake
  // driver knows how much to copy.
  EXPECT_EQ(driver.sent[1].p1, TAG_COLORMAP | (48u << 16));
  const std::vector<uint16_t>& map = driver.sent[1].map;
  ASSERT_EQ(map.size(), 48u);
  for (int i = 0; i < 16; ++i) {
    const bool corner = i < 8;
    EXPECT_EQ(map[i], corner && (i & 4) ? 65535 : 0) << i;
    EXPECT_EQ(map[16 + i], corner && (i & 2) ? 65535 : 0) << i;
    EXPECT_EQ(map[32 + i], corner && (i & 1) ? 65535 : 0) << i;
  }
  EXPECT_EQ(bits.UserGetLong(0), 1);  // neither applied nor forwarded as a tag value
  // The block counter is back at zero, so each runtime block taken for the map was given back
  // after sending.
  EXPECT_EQ(driver.blocks, 0);
}

// BitsPerSample is at its default of 8, so each channel has 256 values and the map 768. The scan
// depth picks the cube: 6 bits give 4 levels and 4 * 4 * 4 = 64 colours, 12 and 24 bits give 6
// levels and 216 colours. Entry number is red * levels * levels + green * levels + blue.
TEST_F(HostRequestTest, EightBitColourMapsAreCubesOfFourOrSixLevels) {
  Drv<RangeLong> scanBits{driver, "ScanBitsPerPixel", 0x1524, 1, 48, 1, 24};
  // Created after SetUp has run, so it missed the pass over the tags there and must be initialised
  // here.
  scanBits.Initialize();
  struct Case {
    int32_t scanBits;
    int colours, levels;
  } cases[] = {{6, 64, 4}, {12, 216, 6}, {24, 216, 6}};
  for (const auto& c : cases) {
    driver.sent.clear();
    scanBits.UserSetLong(0, c.scanBits);
    requests.ApplyTagLongMessage(TAG_COLORMAP, 0, false);
    ASSERT_EQ(driver.sent.size(), 2u);
    EXPECT_EQ(driver.sent[0].p2, 768u);
    const std::vector<uint16_t>& map = driver.sent[1].map;
    ASSERT_EQ(map.size(), 768u);
    // Levels are spread evenly up to full intensity: 65535 / 3 = 21845 for 4 levels, 65535 / 5 =
    // 13107 for 6. Both divide without remainder, so the last level is exactly 65535.
    const int step = 65535 / (c.levels - 1);
    const int last = c.colours - 1;  // the white corner
    EXPECT_EQ(map[last], 65535);
    EXPECT_EQ(map[256 + last], 65535);
    EXPECT_EQ(map[512 + last], 65535);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[512 + 1], step);  // blue turns fastest
    EXPECT_EQ(map[256 + c.levels], step);
    EXPECT_EQ(map[c.levels * c.levels], step);
    EXPECT_EQ(map[c.colours], 0);  // the rest is black
    EXPECT_EQ(map[512 + 255], 0);
  }
  // Without a next element nothing can be sent, but the map's block must be released on this path
  // too.
  driver.hasNext = false;
  driver.sent.clear();
  requests.ApplyTagLongMessage(TAG_COLORMAP, 0, true);
  EXPECT_TRUE(driver.sent.empty());
  EXPECT_EQ(driver.blocks, 0);
}

}  // namespace
