// The driver's own tag requests reached through ZonMain: a small tag set on the test driver, set
// and read as a host would, with the settings passed down the chain; and what the tags and the
// requests ask of the driver (localised texts, the read cache, runtime memory, pipeline tag
// messages).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "runtime/vn1.h"
#include "support/HostParams.h"
#include "support/TestDriver.h"
#include "tags_fakes.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::Addr;
using kittest::P1;
using kittest::HostResult;

using kittest::TestDriverC;
using namespace tagtest;


constexpr uint16_t kDpi = 0x902;
constexpr uint16_t kScale = 0x903;
constexpr uint16_t kPaper = 0x906;
constexpr uint16_t kNote = 0x907;
constexpr uint16_t kCounter = 0x6EA;  // the first value of the counter group

// The tags attach themselves to the driver passed in, and the last value given to each is its
// default: 300, 1/1, "A4", "abcdef" and 0. Dpi has 50 both as its lower end and as its third
// number.
struct TagSet {
  explicit TagSet(TestDriverC& d)
      : dpi(d, "Dpi", kDpi, 50, 600, 50, 300),
        scale(d, "Scale", kScale, SDKRatC(1, 2), SDKRatC(4, 1), SDKRatC(1, 2), SDKRatC(1, 1)),
        paper(d, "Paper", kPaper, Names{"A4", "Letter", "Legal"}, "A4"), note(d, "Note", kNote, "abcdef"),
        counter(d, "Counter", kCounter, 0, 99999, 1, 0) {}
  Drv<RangeLong> dpi;
  Drv<RangeRat> scale;
  Drv<ListText> paper;
  Drv<AnyText> note;
  Drv<RangeLong> counter;
};

class DriverWiringTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // The hook has to be in place before the open, because the driver is created during that
    // message and needs its tags from then on.
    TestDriverC::OnCreate([this](TestDriverC& d) {
      m_tags = std::make_unique<TagSet>(d);
      d.onStart = [](TestDriverC& driver) {
        // Two passes, so that each tag is initialised before the first default is set.
        for (int32_t i = 0; i < driver.m_nTags; ++i) driver.m_pTags[i].pTag->Initialize();
        for (int32_t i = 0; i < driver.m_nTags; ++i) driver.m_pTags[i].pTag->SetDefault();
      };
    });
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(m_record.data())), 0);
    m_handle = m_record[2];
    ASSERT_EQ(Send(ZON_DRV_SDRIVER), 0);  // fills in the tag ids
    m_nextRecord = m_next.Record();
    // Linked after the start on purpose: whatever the start does with the tags cannot reach the
    // next element, so the tests count its messages from zero.
    ASSERT_EQ(Send(ZON_DRV_SETNEXT, Addr(m_nextRecord.data())), 0);
  }
  void TearDown() override {
    EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    // The tags go after the close, since the driver holds pointers to them while it is open. The
    // hook is cleared last because it captures this fixture.
    m_tags.reset();
    TestDriverC::OnCreate(nullptr);
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  TestDriverC& Driver() { return *TestDriverC::Last(); }

  int32_t GetLong(uint16_t tag) {
    // -1 lies outside the ranges used here, so it shows up if a request answers 0 without writing
    // a value.
    int32_t v = -1;
    EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(tag), Addr(&v)), 0);
    return v;
  }
  SDKHostRational GetRational(uint16_t tag) {
    SDKHostRational r{-1, -1};
    EXPECT_EQ(Send(ZON_TAG_GET_RATIONAL, P1(tag), Addr(&r)), 0);
    return r;
  }
  std::string GetAscii(uint16_t tag) {
    // The size of the buffer goes along with the tag in the first parameter, which tells the
    // driver how much it may write.
    char text[64];
    EXPECT_EQ(Send(ZON_TAG_GET_ASCII, P1(tag, sizeof text), Addr(text)), 0);
    return text;
  }

  km::testhost::TestHost m_host;
  km::testhost::ChainElement m_next;
  std::array<uint32_t, 4> m_record{};
  std::array<uint32_t, 4> m_nextRecord{};
  uint32_t m_handle = 0;
  std::unique_ptr<TagSet> m_tags;
};

TEST_F(DriverWiringTest, SettingsAreAppliedReadBackAndPassedDownTheChain) {
  EXPECT_EQ(Send(ZON_TAG_SET_LONG, P1(kDpi), 450), 0);
  EXPECT_EQ(GetLong(kDpi), 450);

  SDKHostRational half{3, 2};
  EXPECT_EQ(Send(ZON_TAG_SET_RATIONAL, P1(kScale), Addr(&half)), 0);
  SDKHostRational r = GetRational(kScale);
  EXPECT_EQ(r.lNumerator, 3);
  EXPECT_EQ(r.lDenominator, 2);

  char letter[] = "Letter";
  EXPECT_EQ(Send(ZON_TAG_SET_ASCII, P1(kPaper), Addr(letter)), 0);
  EXPECT_EQ(GetAscii(kPaper), "Letter");
  int32_t length = 0;
  EXPECT_EQ(Send(ZON_TAG_GET_LENGTH, P1(kPaper), Addr(&length)), 0);
  // Six letters and the terminator, so a host can use the answer directly as its buffer size.
  EXPECT_EQ(length, 7);

  // Every setting went on to the next element with its own code and parameters.
  auto messages = m_next.Messages();
  // Three settings and no more: the reads made in between were answered by the driver and did not
  // go down the chain.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].code, ZON_TAG_SET_LONG);
  EXPECT_EQ(messages[0].param2, 450u);
  EXPECT_EQ(messages[1].code, ZON_TAG_SET_RATIONAL);
  EXPECT_EQ(messages[2].code, ZON_TAG_SET_ASCII);
  EXPECT_EQ(messages[2].param1, kPaper);
}

TEST_F(DriverWiringTest, DefaultsAreReadAndRestoredForOneTagOrAll) {
  int32_t v = 0;
  EXPECT_EQ(Send(ZON_TAG_GET_LONG_DEF, P1(kDpi), Addr(&v)), 0);
  EXPECT_EQ(v, 300);
  char text[16] = "";
  EXPECT_EQ(Send(ZON_TAG_GET_ASCII_DEF, P1(kPaper, sizeof text), Addr(text)), 0);
  EXPECT_STREQ(text, "A4");

  char legal[] = "Legal";
  char other[] = "other";
  // Three tags are moved off their defaults, so that the reset of one tag can be told from the
  // reset of all.
  Send(ZON_TAG_SET_LONG, P1(kDpi), 600);
  Send(ZON_TAG_SET_ASCII, P1(kPaper), Addr(legal));
  Send(ZON_TAG_SET_ASCII, P1(kNote), Addr(other));
  EXPECT_EQ(Send(ZON_TAG_SET_DEFAULT, P1(kDpi)), 0);
  EXPECT_EQ(GetLong(kDpi), 300);
  EXPECT_EQ(GetAscii(kPaper), "Legal");
  // Tag 0 stands for all tags. Paper and Note, which the reset of Dpi left alone, now go back as
  // well.
  EXPECT_EQ(Send(ZON_TAG_SET_DEFAULT, 0), 0);
  EXPECT_EQ(GetAscii(kPaper), "A4");
  EXPECT_EQ(GetAscii(kNote), "abcdef");
}

TEST_F(DriverWiringTest, ChoicesAnswerAtTheSpecialIndexes) {
  struct Case {
    uint16_t index;
    int32_t expected;
  };
  // These indexes ask for properties of the range and not for an entry of a list: 0xFFFE gives the
  // upper end 600, the other two give 50. The default 300 is not among the answers.
  for (const Case& c : {Case{0xFFFF, 50}, Case{0xFFFE, 600}, Case{0xFFFD, 50}}) {
    int32_t v = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_LONG, P1(kDpi, c.index), Addr(&v)), 0) << c.index;
    EXPECT_EQ(v, c.expected) << c.index;
  }
  SDKHostRational r{0, 0};
  EXPECT_EQ(Send(ZON_CHOICE_GET_RATIONAL, P1(kScale, 0xFFFE), Addr(&r)), 0);
  EXPECT_EQ(r.lNumerator, 4);
  EXPECT_EQ(r.lDenominator, 1);

  uint16_t count = 0;
  EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, P1(kPaper), Addr(&count)), 0);
  EXPECT_EQ(count, 3);
  uint16_t length = 0;
  EXPECT_EQ(Send(ZON_CHOICE_GET_ASCII_LEN, P1(kPaper, 1), Addr(&length)), 0);
  char text[16] = "";
  // This request carries the index where the other text request carries the buffer size, so the
  // driver is not told how large the buffer is. The length has to be checked before the text is
  // fetched.
  ASSERT_LE(length, sizeof text);
  EXPECT_EQ(Send(ZON_CHOICE_GET_ASCII, P1(kPaper, 1), Addr(text)), 0);
  EXPECT_STREQ(text, "Letter");
  EXPECT_EQ(length, 7);
}

TEST_F(DriverWiringTest, SaveAndRestoreOneTagOrAll) {
  // The value saved is the default 300. Setting 150 does not touch the saved one, so the restore
  // brings 300 back.
  EXPECT_EQ(Send(ZON_TAG_SAVE_VALUE, P1(kDpi)), 0);
  Send(ZON_TAG_SET_LONG, P1(kDpi), 150);
  EXPECT_EQ(Send(ZON_TAG_RESTORE_VALUE, P1(kDpi)), 0);
  EXPECT_EQ(GetLong(kDpi), 300);

  char legal[] = "Legal";
  // With tag 0 the save and the restore cover all tags, so one pair of messages brings back both
  // Dpi and Paper.
  EXPECT_EQ(Send(ZON_TAG_SAVE_VALUE, 0), 0);
  Send(ZON_TAG_SET_LONG, P1(kDpi), 100);
  Send(ZON_TAG_SET_ASCII, P1(kPaper), Addr(legal));
  EXPECT_EQ(Send(ZON_TAG_RESTORE_VALUE, 0), 0);
  EXPECT_EQ(GetLong(kDpi), 300);
  EXPECT_EQ(GetAscii(kPaper), "A4");
}

TEST_F(DriverWiringTest, MissingTagsFailReadsAndLeaveSettingsToTheChain) {
  int32_t v = 0;
  // A read of an unknown tag fails in the driver and the next element does not hear of it. A
  // setting of the same tag below is passed on, and the next element's answer 3 becomes the host's
  // result.
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(0x999), Addr(&v)), HostResult(ZON_ERR_NOTAG, 0));
  EXPECT_TRUE(m_next.Messages().empty());
  m_next.Answer(ZON_TAG_SET_LONG, 3);
  EXPECT_EQ(Send(ZON_TAG_SET_LONG, P1(0x999), 5), 3);
  EXPECT_EQ(m_next.Count(ZON_TAG_SET_LONG), 1u);
}

TEST_F(DriverWiringTest, PipelineTagMessagesSetStickyTagsCountersAndTheChain) {
  TestDriverC& d = Driver();
  // The driver takes over the message and frees it, so the test must not delete it.
  d.ApplyTagLongMessage(new SDKMsgTagLongC(kCounter, 1234), true);
  // The value lands in two places, the driver's counter array and the tag itself. Tag 0x6EA
  // belongs to index 1 of the array.
  EXPECT_EQ(d.m_lCounterValues[1], 1234);
  EXPECT_EQ(m_tags->counter.GetLong(0), 1234);
  ASSERT_EQ(m_next.Count(ZON_TAG_SET_LONG), 1u);

  // Without the forward flag nothing goes down the chain; a failing chain answer is thrown after
  // the value is applied (and the message is gone either way).
  d.ApplyTagAsciiMessage(new SDKMsgTagAsciiC(kNote, "from the page"), false);
  EXPECT_EQ(m_tags->note.GetAscii(), std::string("from the page"));
  EXPECT_EQ(m_next.Count(ZON_TAG_SET_ASCII), 0u);
  m_next.Answer(ZON_TAG_SET_RATIONAL, ZON_ERR_HARDWARE);
  int32_t thrown = 0;
  try {
    d.ApplyTagRatMessage(new SDKMsgTagRatC(kScale, 2, 1), true);
  } catch (int32_t code) {
    thrown = code;
  }
  // This is the plain code, because the call did not go through ZonMain, which would move it into
  // the upper half of a host result.
  EXPECT_EQ(thrown, ZON_ERR_HARDWARE);
  EXPECT_EQ(m_tags->scale.GetRational(0), SDKRatC(2, 1));
}

// The colour map of a ColorMap message lives in these blocks.
TEST_F(DriverWiringTest, RuntimeBlocksComeFromTheChainPoolZeroFilled) {
  // Blocks may be outstanding already, so the test compares differences and not absolute counts.
  size_t before = km::runtime::OutstandingBlocks();
  void* block = Driver().AllocRuntimeBlock(96);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(km::runtime::OutstandingBlocks(), before + 1);
  EXPECT_EQ(km::runtime::BlockFlags(block), 1u);  // the chain's request
  auto* bytes = static_cast<uint8_t*>(block);
  for (int i = 0; i < 96; ++i) ASSERT_EQ(bytes[i], 0) << i;
  Driver().FreeRuntimeBlock(block);
  EXPECT_EQ(km::runtime::OutstandingBlocks(), before);
}

TEST_F(DriverWiringTest, TagCacheSwitchesEveryTag) {
  TestDriverC& d = Driver();
  d.EnableTagCache();
  EXPECT_TRUE(d.GetTagCacheFlag());
  // The driver's flag alone would not prove the switch: each tag keeps a state of its own, and
  // both have to change.
  for (int32_t i = 0; i < d.m_nTags; ++i) EXPECT_TRUE(d.m_pTags[i].pTag->IsCachingEnabled()) << i;
  d.DisableTagCache();
  EXPECT_FALSE(d.GetTagCacheFlag());
  for (int32_t i = 0; i < d.m_nTags; ++i) EXPECT_FALSE(d.m_pTags[i].pTag->IsCachingEnabled()) << i;
}

TEST_F(DriverWiringTest, TextsWithoutATranslationComeBackInRotatingBuffers) {
  TestDriverC& d = Driver();
  const char* first = d.LocaliseText("Letter");
  const char* second = d.LocaliseText("Legal");
  // Checked after the second call on purpose. With one shared buffer the first pointer would now
  // read "Legal".
  EXPECT_STREQ(first, "Letter");
  EXPECT_STREQ(second, "Legal");
  EXPECT_NE(first, second);
  EXPECT_EQ(d.m_nContextDepth, 0);  // the resource context was left again
}

}  // namespace
