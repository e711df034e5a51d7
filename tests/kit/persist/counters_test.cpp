// The counter text for the host and the imprinter's example text.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "PersistDriver.h"
#include "kit/base/ZonCodes.h"
#include "testsupport/TempRoot.h"
#include "testsupport/Codes.h"

using km::test::CodeOf;

namespace {

using namespace persisttest;

// The driver takes the host's buffers as integers, so pointers are converted here.
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

class CountersTest : public km::test::TempRootTest {
 protected:
  // The tags get the defaults 5 to 8 and the page counters 41, 7, 3 and 9, so a result shows which
  // set it came from. StartTags has to follow the last Add, as it only reaches tags already
  // registered.
  CountersTest()
      : mode(driver.Add<RangeLong>("CounterMode", 0x1691, 0, 2, 1, 1)),
        single(driver.Add<RangeLong>("Counter", 0x584, -1000, 100000, 1, 5)),
        groupA(driver.Add<RangeLong>("CounterA", 0x6EA, -1000, 100000, 1, 6)),
        groupB(driver.Add<RangeLong>("CounterB", 0x6EB, -1000, 100000, 1, 7)),
        groupC(driver.Add<RangeLong>("CounterC", 0x6EC, -1000, 100000, 1, 8)) {
    driver.StartTags();
    const int32_t page[4] = {41, 7, 3, 9};
    std::memcpy(driver.m_lCounterValues, page, sizeof page);
  }
  std::string Get(uint16_t size = 64) {
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    driver.GetCounterTags(size, Addr(buffer));
    return std::string(buffer, std::min<size_t>(std::strlen(buffer), sizeof buffer));
  }

  // Declared before the references, because members are initialised in this order and each
  // reference comes from driver.Add.
  PersistDriverC driver;
  RangeLong& mode;
  RangeLong& single;
  RangeLong& groupA;
  RangeLong& groupB;
  RangeLong& groupC;
};

TEST_F(CountersTest, TheNextPagesCountersOrTheCurrentOnes) {
  // Mode 1 reports the next page: 41 and 7 each go up by one, while 3 and 9 stay. Mode 2 reports
  // the tags' own values.
  EXPECT_EQ(Get(), "42,8,3,9");
  mode.SetLong(0, 2);
  EXPECT_EQ(Get(), "5,6,7,8");
}

TEST_F(CountersTest, AShortHostBufferGetsTheTextCutWithoutATerminator) {
  char buffer[8];
  std::memset(buffer, 'Z', sizeof buffer);
  // A size of 4 allows exactly "42,8"; the remaining Z bytes show that nothing was written beyond
  // it, not even a terminator.
  driver.GetCounterTags(4, Addr(buffer));
  EXPECT_EQ(std::string(buffer, 8), "42,8ZZZZ");
}

TEST_F(CountersTest, SettingTakesTheFieldsInOrderAndLeavesMissingOnes) {
  struct Case {
    const char* text;
    int32_t expected[4];
  } cases[] = {
      {"100", {100, 6, 7, 8}},
      {" -5, 7,,9,99", {-5, 7, 0, 9}},
      {"1,2", {1, 2, 7, 8}},
      {"", {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    // Restores 5, 6, 7, 8 and mode 1, so that each case starts afresh. In " -5, 7,,9,99" leading
    // spaces are skipped, the empty third field becomes 0 and the fifth is dropped; "1,2" leaves
    // the last two at 7 and 8.
    driver.StartTags();
    driver.SetCounterTags(Addr(c.text));
    EXPECT_EQ(single.GetLong(0), c.expected[0]) << c.text;
    EXPECT_EQ(groupA.GetLong(0), c.expected[1]) << c.text;
    EXPECT_EQ(groupB.GetLong(0), c.expected[2]) << c.text;
    EXPECT_EQ(groupC.GetLong(0), c.expected[3]) << c.text;
  }
  // In mode 0 the text is ignored; the single counter still has the 5 that the empty last case
  // left.
  mode.SetLong(0, 0);
  driver.SetCounterTags(Addr("77"));
  EXPECT_EQ(single.GetLong(0), 5);
}

TEST(CounterTags, WithoutTheModeTagBothAreRefused) {
  PersistDriverC driver;
  char buffer[16] = "";
  EXPECT_EQ(CodeOf([&] { driver.GetCounterTags(16, Addr(buffer)); }), ZON_ERR_PARAM);
  EXPECT_EQ(CodeOf([&] { driver.SetCounterTags(Addr("1")); }), ZON_ERR_PARAM);
}

TEST(CounterTags, OnlyTheGroupIsReportedWhenThereIsNoSingleCounter) {
  PersistDriverC driver;
  driver.Add<RangeLong>("CounterMode", 0x1691, 0, 2, 1, 1);
  driver.Add<RangeLong>("CounterA", 0x6EA, 0, 100, 1, 0);
  driver.StartTags();
  // Index 1 is group A's page counter. It is reported as 7 + 1, and the text has three fields and
  // not four, as the single counter's field is left out.
  driver.m_lCounterValues[1] = 7;
  char buffer[16] = "";
  driver.GetCounterTags(16, Addr(buffer));
  EXPECT_STREQ(buffer, "8,0,0");
}

// The imprinter's code tag accepts the codes it knows; its example tag answers the example of
// the code set now ("%C%" counts with the counter tag).
class CodeTag : public NamedTag<SDKTagAsciiC> {
 public:
  CodeTag(SDKDriverBaseC& driver, std::map<std::string, std::string>& examples)
      : NamedTag("ImprinterCode", 0x16F6), m_examples(examples) {
    RegisterWithDriver(driver);
  }
  void SetAscii(const char* text) override {
    // A code that is not known leaves the old text in place without an error, so a refusal shows
    // only when the tag is read back. "start" is let through for the fixture, which sets it before
    // there are any examples.
    if (m_examples.count(text) || std::string(text) == "start") SDKTagAsciiC::SetAscii(text);
  }

 private:
  std::map<std::string, std::string>& m_examples;
};

class ExampleTag : public NamedTag<SDKTagAsciiC> {
 public:
  ExampleTag(SDKDriverBaseC& driver, SDKTagBaseC& code, SDKTagBaseC& counter,
             std::map<std::string, std::string>& examples)
      : NamedTag("ImprinterExample", 0x16F7), m_code(code), m_counter(counter), m_examples(examples) {
    RegisterWithDriver(driver);
  }
  const char* GetAscii() override {
    auto* driver = static_cast<SDKDriverBaseC*>(GetDriver());
    m_text = m_examples[m_code.GetAscii()];
    // "N" stands for a counting example: with the counter at 0 the answer is "N0".
    if (m_text == "N") m_text += std::to_string(m_counter.GetLong(0));
    // Outside example mode the answer is deliberately wrong, so a driver that forgot the flag
    // would show it in the result.
    if (!driver->m_bExampleMode) m_text = "not an example";
    // The text is a member, so the pointer stays good until the next call.
    return m_text.c_str();
  }

 private:
  SDKTagBaseC& m_code;
  SDKTagBaseC& m_counter;
  std::map<std::string, std::string>& m_examples;
  std::string m_text;
};

class ImprinterExampleTest : public km::test::TempRootTest {
 protected:
  // Both code tags hold a reference to the examples, so a test that assigns a new map changes
  // which codes are accepted from then on. The map and the driver are declared first because the
  // tags need them.
  ImprinterExampleTest()
      : templ(driver.Add<AnyText>("Template", 0x583, "")),
        counter(driver.Add<RangeLong>("ImprinterCounter", 0x16F2, 0, 1000, 1, 500)),
        code(driver, examples),
        example(driver, code, counter, examples) {
    driver.StartTags();
    code.SetAscii("start");
    examples = {{"#", "7"}, {"%D%", "2026-12-14"}, {"%C%", "N"}};
  }
  std::string Example(const std::string& text) {
    templ.SetAscii(text.c_str());
    char buffer[256];
    EXPECT_EQ(driver.GetImprinterExampleString(buffer, sizeof buffer), 0);
    return buffer;
  }

  std::map<std::string, std::string> examples;
  PersistDriverC driver;
  AnyText& templ;
  RangeLong& counter;
  CodeTag code;
  ExampleTag example;
};

TEST_F(ImprinterExampleTest, CodesAreReplacedByTheirExamples) {
  struct Case {
    const char* templ;
    const char* example;
  } cases[] = {
      {"Page # of %D%", "Page 7 of 2026-12-14"},
      {"%C%-%C%", "N0-N1"},
      {"100% sure #", "100% sure #"},  // the unclosed "%" ends the search
      {"no codes", "no codes"},
      {"#%X%#", "7%X%#"},              // the refused code's closing "%" opens no code
      {"%X%D%", "%X2026-12-14"},       // its closing "%" may open the next one
      {"", ""},
  };
  // In "%C%-%C%" the counter starts from 0 for the example and goes up with each code, giving N0
  // and N1.
  for (const Case& c : cases) EXPECT_EQ(Example(c.templ), c.example) << c.templ;
  // The example may leave no trace: the code text, the counter's 500 and the mode flag are as they
  // were.
  EXPECT_STREQ(code.GetAscii(), "start");
  EXPECT_EQ(counter.GetLong(0), 500);
  EXPECT_FALSE(driver.m_bExampleMode);
}

TEST_F(ImprinterExampleTest, ExamplesThatHoldTheirOwnCodeOrARefusedHashEndWithinTheBuffer) {
  // The example for "#" contains "#" itself, so replacing it makes the text grow with each round.
  // Only the buffer ends that: 256 bytes leave 255 characters and the terminator.
  examples = {{"#", "##"}};
  const std::string grown = Example("#");
  EXPECT_EQ(grown.size(), 255u);  // cut to the caller's buffer
  // Now "#" is refused. It has to stay in the text, and the search has to move past it.
  examples = {{"%D%", "x"}};
  EXPECT_EQ(Example("a#b"), "a#b");
}

TEST(ImprinterExample, WithoutItsTagsTheExampleIsEmpty) {
  PersistDriverC driver;
  // The old content shows that the buffer is really emptied; missing tags count as success, not as
  // an error.
  char buffer[8] = "old";
  EXPECT_EQ(driver.GetImprinterExampleString(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
