// The host's tag reads reached through ZonMain: a small fixture tag set on the test driver, whose
// tag requests the kit's driver serves. The answers reach the host's addresses and failures come
// back in the host's result form.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "kit/base/ZonMain.h"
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


// The fixture tags, made when ZonMain creates the driver and initialised when it starts.
struct ZonMainTagSet {
  // The members are built in the order of their declaration, and the tests rely on it: Dpi comes
  // second and is therefore found at index 1 of the tag list.
  explicit ZonMainTagSet(TestDriverC& d)
      : window(d, "Window", TAG_WINDOW, -1, 2, 1, 0), dpi(d, "Dpi", 0x902, 50, 600, 50, 300),
        paper(d, "Paper", 0x906, Names{"A4", "Letter"}, "A4"), note(d, "Note", 0x907, "abcdef") {}
  Drv<RangeLong> window;
  Drv<RangeLong> dpi;
  Drv<ListText> paper;
  Drv<AnyText> note;
};

class TagsThroughZonMainTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // The hook has to be in place before ZonMain is asked for a new driver, because the tags are
    // built on the driver it hands over.
    TestDriverC::OnCreate([this](TestDriverC& d) {
      m_tags = std::make_unique<ZonMainTagSet>(d);
      d.onStart = [](TestDriverC& driver) {
        // Two loops, so that no default is set while a later tag is still uninitialised.
        for (int32_t i = 0; i < driver.m_nTags; ++i) driver.m_pTags[i].pTag->Initialize();
        for (int32_t i = 0; i < driver.m_nTags; ++i) driver.m_pTags[i].pTag->SetDefault();
      };
    });
    m_record = m_host.OpenRecord(0, 0);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(m_record.data())), 0);
    // Creating the driver writes its handle into the record, and later calls are addressed with
    // it.
    m_handle = m_record[2];
    ASSERT_EQ(ZonMain(m_handle, ZON_DRV_SDRIVER, 0, 0), 0);  // fills in the tag ids
  }
  // The driver is ended while its tags still exist. The hook captures this fixture, so it is
  // cleared before the fixture goes away.
  void TearDown() override {
    EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    m_tags.reset();
    TestDriverC::OnCreate(nullptr);
  }
  int32_t Send(uint32_t code, uintptr_t p1, uintptr_t p2) { return ZonMain(m_handle, code, p1, p2); }

  km::testhost::TestHost m_host;
  std::array<uint32_t, 4> m_record{};
  uint32_t m_handle = 0;
  std::unique_ptr<ZonMainTagSet> m_tags;
};

TEST_F(TagsThroughZonMainTest, ReadsReachTheHostsAddresses) {
  int32_t v = 0;
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(0, 1), Addr(&v)), 0);
  EXPECT_EQ(v, 0x902);
  // Tag 0 holds the ids of the tags, so its length is the number of fixture tags.
  EXPECT_EQ(Send(ZON_TAG_GET_LENGTH, P1(0), Addr(&v)), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(0x902), Addr(&v)), 0);
  EXPECT_EQ(v, 300);

  char text[8];
  // The filler shows how far the answer writes: a limit of 4 leaves room for three letters and the
  // closing zero, and text[4] must keep its X.
  std::memset(text, 'X', sizeof text);
  EXPECT_EQ(Send(ZON_TAG_GET_ASCII, P1(0x907, 4), Addr(text)), 0);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(text[4], 'X');
  EXPECT_EQ(Send(ZON_CHOICE_GET_LONG, P1(0x902, 0xFFFE), Addr(&v)), 0);
  EXPECT_EQ(v, 600);
  uint16_t length = 0;
  EXPECT_EQ(Send(ZON_CHOICE_GET_ASCII_LEN, P1(0x906, 1), Addr(&length)), 0);
  // The length counts the closing zero: six letters of "Letter" and one more.
  EXPECT_EQ(length, 7);
}

TEST_F(TagsThroughZonMainTest, FailuresComeBackInTheResultForm) {
  int32_t v = 0;
  // This value is set first because each failure below must carry it beside its own error code.
  EXPECT_EQ(Send(ZON_DRV_SET_ERROR, 0x34, 0), 0);
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(0x999), Addr(&v)), HostResult(ZON_ERR_NOTAG, 0x34));
  // Four tags take the indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(0, 4), Addr(&v)), HostResult(ZON_ERR_PARAM, 0x34));
  EXPECT_EQ(Send(ZON_CHOICE_GET_LONG, P1(0x906, 0xFFFD), Addr(&v)), HostResult(ZON_ERR_PARAM, 0x34));
  // The tag is one that can be read, so the refusal comes from the zero address alone.
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, P1(0x902), 0), HostResult(ZON_ERR_PARAM, 0x34));
}

}  // namespace
