// ZonMain driven as a host drives it: open and close, the result form, forwarding down the chain,
// instance modes, the page status, the paint callback, the pending device lock and the dialog
// bracket.
#include <gtest/gtest.h>

#include <filesystem>

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "kit/base/DriverInstanceBlock.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "platform/memory.h"
#include "platform/msgbox.h"
#include "runtime/hostobjects.h"
#include "runtime/vn1.h"
#include "support/HostParams.h"
#include "support/TestDriver.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::Addr;
using kittest::HostResult;

using kittest::TestDriverC;
using kittest::TestLongTag;



// Drives one instance through the entry point from open to close and looks at both ends of it: the
// host's chain through m_host and the next element through m_next. Open has to come first, since
// Send, Chain, Driver and Block work on the open instance. TearDown closes what a test left open
// and removes the creation hook, so that no test affects the next.
class ZonMainTest : public km::test::TempRootTest {
 protected:
  void SetUp() override { km::platform::ClearMessageBoxJournal(); }
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    }
    TestDriverC::OnCreate(nullptr);
  }

  void Open(uint32_t value1 = 0, uint32_t value2 = 0, uintptr_t param1 = 0) {
    m_record = m_host.OpenRecord(value1, value2);
    ASSERT_EQ(ZonMain(0, ZON_DRV_NDRIVER, param1, Addr(m_record.data())), 0);
    // The open writes the new handle into the third field of the record. Field 0 of such records
    // holds a function and field 2 a handle.
    m_handle = m_record[2];
    ASSERT_NE(m_handle, 0u);
  }
  void Close() {
    EXPECT_EQ(ZonMain(m_handle, ZON_DRV_EDRIVER, 0, 0), 0);
    // Set to 0 so that TearDown does not close the instance again.
    m_handle = 0;
  }
  int32_t Send(uint32_t code, uintptr_t p1 = 0, uintptr_t p2 = 0) { return ZonMain(m_handle, code, p1, p2); }
  void Chain() {
    m_nextRecord = m_next.Record();
    ASSERT_EQ(Send(ZON_DRV_SETNEXT, Addr(m_nextRecord.data())), 0);
  }
  TestDriverC& Driver() { return *TestDriverC::Last(); }
  DriverInstanceBlock& Block() { return *Driver().m_pContextBlock; }

  km::testhost::TestHost m_host;
  km::testhost::ChainElement m_next;
  std::array<uint32_t, 4> m_record{};
  std::array<uint32_t, 4> m_nextRecord{};
  uint32_t m_handle = 0;
};

TEST_F(ZonMainTest, OpenFillsTheBlockAndTheRecordAndCloseUndoesIt) {
  // Taken before the open, so that the test can show that the close returns to the same numbers
  // whatever was registered before.
  size_t objects = km::runtime::HostObjectCount();
  int attached = km::runtime::AttachCount();
  Open(0x1111, 0x2222, 0x3333);

  DriverInstanceBlock& block = Block();
  // The open reaches the driver with the host's parameters as they came.
  EXPECT_EQ(Driver().openParams, std::make_pair(uintptr_t{0x3333}, Addr(m_record.data())));
  EXPECT_EQ(block.dwSelfHandle, m_handle);
  EXPECT_EQ(block.wBlockSize, sizeof(DriverInstanceBlock));
  EXPECT_EQ(block.dwHostMessageFunction, m_host.HostFunction());
  EXPECT_EQ(block.dwHostValue1, 0x1111u);
  EXPECT_EQ(block.dwHostValue2, 0x2222u);
  EXPECT_EQ(block.pDriver, &Driver());
  // The block lives in global memory. GlobalHandle finds the handle that belongs to the pointer,
  // which has to be the one the block noted for itself.
  EXPECT_EQ(GlobalHandle(&block), block.hMemory);
  EXPECT_EQ(Driver().newDriverCalls, 1);
  EXPECT_EQ(km::runtime::AttachCount(), attached + 1);
  // The runtime's chain send reaches the host through the block.
  EXPECT_EQ(km::runtime::ChainSend(m_handle, 0x777, 1, 2), 0);
  EXPECT_EQ(m_host.Host().Count(0x777), 1u);

  TestDriverC* driver = &Driver();
  // Kept aside because Close clears m_handle. The old driver pointer is merely compared afterwards
  // and not followed, since the driver is deleted.
  uint32_t handle = m_handle;
  Close();
  EXPECT_NE(TestDriverC::Last(), driver);  // deleted
  EXPECT_EQ(km::runtime::AttachCount(), attached);
  EXPECT_EQ(km::runtime::HostObjectCount(), objects);
  // The closed handle is no longer an instance.
  EXPECT_EQ(ZonMain(handle, ZON_TAG_GET_LONG, 0x100, 0), ZON_ERR_PARAM);
}

TEST_F(ZonMainTest, CloseAnswersZeroEvenWhenEndingFails) {
  // Ending the driver will fail with a hardware error. Close expects the answer 0 all the same, so
  // the host does not learn of the failure.
  TestDriverC::OnCreate([](TestDriverC& d) { d.endDriverError = ZON_ERR_HARDWARE; });
  Open();
  EXPECT_EQ(Driver().endDriverCalls, 0);
  Close();
}

TEST_F(ZonMainTest, FailedCreationFreesTheBlockAndAnswersNoMemory) {
  size_t objects = km::runtime::HostObjectCount();
  TestDriverC::FailNextCreate();
  auto record = m_host.OpenRecord();
  EXPECT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, Addr(record.data())), ZON_ERR_NOMEM);
  EXPECT_EQ(km::runtime::HostObjectCount(), objects);
  // The handle in the record is not 0, as a zero handle would answer 0 here. It names nothing,
  // because the block was freed again.
  EXPECT_EQ(ZonMain(record[2], ZON_TAG_GET_LONG, 0, 0), ZON_ERR_PARAM);
  // No close follows an open that failed, so the test gives the runtime attachment back itself.
  km::runtime::Detach();
}

TEST_F(ZonMainTest, HandlesThatNameNoInstance) {
  // Without an instance most messages have nothing to do and handle 0 answers 0. The open is
  // different: it needs a record and fails without one.
  EXPECT_EQ(ZonMain(0, ZON_TAG_GET_LONG, 0, 0), 0);
  EXPECT_EQ(ZonMain(0, ZON_DRV_EDRIVER, 0, 0), 0);
  EXPECT_EQ(ZonMain(0x7FFFFFF0, ZON_TAG_GET_LONG, 0, 0), ZON_ERR_PARAM);
  // The lower 32 bits of this value are zero. If the handle were cut to 32 bits it would pass as
  // handle 0 and answer 0 instead of the error.
  EXPECT_EQ(ZonMain(uintptr_t{1} << 40, ZON_TAG_GET_LONG, 0, 0), ZON_ERR_PARAM);
  EXPECT_EQ(ZonMain(0, ZON_DRV_NDRIVER, 0, 0), ZON_ERR_PARAM);  // no open record
  // A context block of the host's own is not an instance of this driver.
  km::testhost::HostContextBlock foreign(m_host.HostFunction());
  EXPECT_EQ(ZonMain(foreign.Handle(), ZON_TAG_GET_LONG, 0, 0), ZON_ERR_PARAM);
  EXPECT_EQ(ZonMain(foreign.Handle(), ZON_DRV_EDRIVER, 0, 0), ZON_ERR_PARAM);
}

// One message, what the next element should see and what the host gets back.
struct ForwardCase {
  const char* what;
  uint32_t code;
  uintptr_t param1;
  // What the next element answers to any message. Where the message stays in the driver, this
  // value differs from the expected one, so a wrongly forwarded answer would be noticed.
  int32_t nextAnswer;
  int32_t expected;
  int32_t forwardedAs;  // the code the next element receives, -1 when nothing reaches it
};

class ForwardTest : public ZonMainTest, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(ForwardTest, ReachesTheNextElementAsExpected) {
  const ForwardCase& c = GetParam();
  Open();
  Chain();
  m_next.SetDefaultAnswer(c.nextAnswer);
  EXPECT_EQ(Send(c.code, c.param1, 0x55), c.expected) << c.what;
  auto messages = m_next.Messages();
  if (c.forwardedAs < 0) {
    EXPECT_TRUE(messages.empty()) << c.what;
  } else {
    ASSERT_EQ(messages.size(), 1u) << c.what;
    EXPECT_EQ(messages[0].code, static_cast<uint32_t>(c.forwardedAs)) << c.what;
    EXPECT_EQ(messages[0].handle, m_next.Handle());
    EXPECT_EQ(messages[0].param1, c.param1);
    EXPECT_EQ(messages[0].param2, 0x55u);
  }
}

// Codes are cut to 12 bits before they are sent on: 0x1603 & 0xFFF is 0x603. Tags 0x700 to 0x76A
// are private and stay in the driver, and 0x6FF and 0x76B test both sides of that range. In
// 0x0003076A just the low 16 bits name the tag, so it counts as 0x76A.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, ForwardTest,
    ::testing::Values(
        ForwardCase{"tag flags are never answered here", ZON_TAG_GET_FLAGS, 0x100, 7, 7, ZON_TAG_GET_FLAGS},
        ForwardCase{"an unknown code", 0x777, 0, -3, -3, 0x777},
        ForwardCase{"masked to 12 bits", 0x1603, 0, 9, 9, 0x603},
        ForwardCase{"private tag 0x700 stays here", ZON_TAG_SET_LONG, 0x700, 5, 0, -1},
        ForwardCase{"private tag 0x76A stays here", ZON_TAG_SET_LONG, 0x0003076A, 5, 0, -1},
        ForwardCase{"tag 0x6FF goes on", ZON_TAG_SET_LONG, 0x6FF, 5, 5, ZON_TAG_SET_LONG},
        ForwardCase{"tag 0x76B goes on", ZON_TAG_SET_ASCII, 0x76B, 6, 6, ZON_TAG_SET_ASCII},
        ForwardCase{"set error is answered here", ZON_DRV_SET_ERROR, 0x34, 5, 0, -1},
        ForwardCase{"start stack is answered here", ZON_DRV_SSTACK, 0, 5, 0, -1},
        ForwardCase{"extra page is forwarded", ZON_DRV_EXTRAPAGE, 1, 4, 4, ZON_DRV_EXTRAPAGE},
        ForwardCase{"forward outside a page fails here", ZON_DRV_FORWARD, 2, 4, HostResult(ZON_ERR_SOFTWARE, 0), -1},
        ForwardCase{"a tag request for a missing tag fails here", ZON_TAG_GET_LONG, 0x100, 8,
                    HostResult(ZON_ERR_NOTAG, 0), -1},
        ForwardCase{"the imprinter text is answered here", zonmsg::kEndorserPrintString, 0, 5, 0, -1},
        ForwardCase{"a preset save without presets is refused", zonmsg::kProfileSave, 0, 2, ZON_ERR_NOTAG, -1}));

TEST_F(ZonMainTest, GetStringIsAnsweredHereEvenWithoutAText) {
  Open();
  Chain();
  char text[128] = "unchanged";
  // The error code is passed as a 32-bit signed value: 0xFFFFEECF is -4401.
  EXPECT_EQ(Send(ZON_DRV_GET_STRING, 0xFFFFEECF, Addr(text)), 0);
  EXPECT_STREQ(text, "No page was found in the feeder.");
  strcpy(text, "unchanged");
  EXPECT_EQ(Send(ZON_DRV_GET_STRING, 0xFFFF0001, Addr(text)), 0);  // -65535 has no text
  // A code without a text is no failure. The answer is 0 and the buffer keeps what it held, so a
  // host has to fill it beforehand to notice.
  EXPECT_STREQ(text, "unchanged");
  EXPECT_TRUE(m_next.Messages().empty());
}

TEST_F(ZonMainTest, ForwardingWithoutNextElementAnswersZero) {
  Open();
  EXPECT_EQ(Send(ZON_TAG_GET_FLAGS, 0x100), 0);
  EXPECT_EQ(Send(0x777), 0);
  // A record without a handle sends nothing.
  std::array<uint32_t, 4> record{m_next.Function(), 0, 0, 0};
  Send(ZON_DRV_SETNEXT, Addr(record.data()));
  EXPECT_EQ(Send(0x777), 0);
  EXPECT_TRUE(m_next.Messages().empty());
}

TEST_F(ZonMainTest, SetNextNullClearsFunctionAndHandleOnlyAndGetNextCopiesTheRecord) {
  Open();
  // 0xA1 and 0xA2 mark the two fields that are neither function nor handle. They have to come back
  // unchanged, also after the link has been cleared.
  std::array<uint32_t, 4> record{m_next.Function(), 0xA1, m_next.Handle(), 0xA2};
  Send(ZON_DRV_SETNEXT, Addr(record.data()));
  std::array<uint32_t, 4> copy{};
  EXPECT_EQ(Send(zonmsg::kGetNext, 0, Addr(copy.data())), 0);
  EXPECT_EQ(copy, record);
  Send(ZON_DRV_SETNEXT, 0);
  Send(zonmsg::kGetNext, 0, Addr(copy.data()));
  EXPECT_EQ(copy, (std::array<uint32_t, 4>{0, 0xA1, 0, 0xA2}));
}

TEST_F(ZonMainTest, AnUnregisteredNextFunctionIsRefused) {
  Open();
  // The handle is a real one, so the number in the function field is the reason for the refusal.
  // It shows when a message is to be sent on, and the number is not called as an address.
  std::array<uint32_t, 4> record{0x12345, 0, m_next.Handle(), 0};
  Send(ZON_DRV_SETNEXT, Addr(record.data()));
  EXPECT_EQ(Send(0x777), HostResult(ZON_ERR_PARAM, 0));
}

TEST_F(ZonMainTest, FailuresCarryTheHostsErrorTag) {
  Open();
  // The dialog hook stands for any driver code that fails by throwing an int32_t code. ZonMain
  // catches it and turns it into a host result.
  Driver().dialog = [](uintptr_t, uintptr_t) -> int32_t { throw ZON_ERR_CANCEL; };
  EXPECT_EQ(Send(ZON_DRV_SET_DIALOG), HostResult(ZON_ERR_CANCEL, 0));
  EXPECT_EQ(Send(ZON_DRV_SET_ERROR, 0x12340034), 0);
  // Just the low 16 bits of 0x12340034 are kept, as the tag has to fit into the lower half of a
  // result.
  EXPECT_EQ(Driver().m_wErrorTag, 0x34);
  EXPECT_EQ(Send(ZON_DRV_SET_DIALOG), HostResult(ZON_ERR_CANCEL, 0x34));
  // A failure already in the result form passes unchanged.
  Driver().dialog = [](uintptr_t, uintptr_t) -> int32_t { throw HostResult(ZON_ERR_PAPERJAM, 0x77); };
  EXPECT_EQ(Send(ZON_DRV_SET_DIALOG), HostResult(ZON_ERR_PAPERJAM, 0x77));
  // Running out of memory is an error code, not a crash.
  Driver().dialog = [](uintptr_t, uintptr_t) -> int32_t { throw std::bad_alloc(); };
  // The C++ exception is answered as ZON_ERR_NOMEM and still carries tag 0x34 set above.
  EXPECT_EQ(Send(ZON_DRV_SET_DIALOG), HostResult(ZON_ERR_NOMEM, 0x34));
}

TEST_F(ZonMainTest, RestrictedInstanceServesOnlyItsList) {
  Open();
  Chain();
  // The error tag has to be set before the mode changes, because a restricted instance refuses
  // this message too. The refused attempt with 0x22 leaves 0x21 in place, as the result after it
  // shows.
  Send(ZON_DRV_SET_ERROR, 0x21);
  Block().dwInstanceMode = SDK_INSTANCE_RESTRICTED;
  EXPECT_EQ(Send(ZON_TAG_GET_LONG, 0x100), HostResult(ZON_ERR_REMOTE, 0x21));
  EXPECT_EQ(Send(ZON_DRV_SET_ERROR, 0x22), HostResult(ZON_ERR_REMOTE, 0x21));
  EXPECT_EQ(Send(ZON_DRV_SDRIVER), HostResult(ZON_ERR_REMOTE, 0x21));
  EXPECT_EQ(Driver().startDriverCalls, 0);
  // The start was refused before it did anything, so neither the driver's start ran nor the
  // scan-ahead clear went out.
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_SCANAHEADCLEAR), 0u);
  EXPECT_TRUE(m_next.Messages().empty());

  m_next.SetDefaultAnswer(3);
  // The served messages reach the next element even in this mode, and its answer 3 comes back.
  EXPECT_EQ(Send(zonmsg::kRestrictedExtra), 3);
  EXPECT_EQ(Send(ZON_DRV_EXTRADRIVER), 3);
  EXPECT_EQ(Send(ZON_DRV_EXTRAZONE), 3);
  char text[128] = "";
  EXPECT_EQ(Send(ZON_DRV_GET_STRING, 0xFFFFEECF, Addr(text)), 0);
  EXPECT_STREQ(text, "No page was found in the feeder.");
  Close();  // served
}

TEST_F(ZonMainTest, StartInANormalInstanceClearsScanAheadFirstAndFixesTagIds) {
  Open();
  TestLongTag tag(Driver(), 0x14FE, "UseOldAffects");
  // 99 cannot be a real count here, so it would show that the start hook did not run at all.
  size_t clearsAtStart = 99;
  // The count is taken inside the start. A clear sent after the driver's start would still give
  // the right total but 0 at this moment.
  Driver().onStart = [&](TestDriverC&) { clearsAtStart = m_host.Host().Count(ZON_DRV_SCANAHEADCLEAR); };
  EXPECT_EQ(Driver().FindTag(0x14FE), nullptr);  // ids are read at the start
  EXPECT_EQ(Send(ZON_DRV_SDRIVER), 0);
  EXPECT_EQ(clearsAtStart, 1u);
  auto messages = m_host.Host().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].handle, m_handle);
  EXPECT_EQ(Driver().FindTag(0x14FE), &tag);
  // The tag was registered as "UseOldAffects", so the lookup by name takes no notice of upper and
  // lower case.
  EXPECT_EQ(Driver().GetTagByName("useoldaffects"), &tag);
}

// The counter text cut to the host's buffer has no terminator there (the host asked for that
// length); the trace of the request reads no further than the buffer (this program traces every
// line, and the buffer is exactly as long as the host says).
TEST_F(ZonMainTest, ACounterTextCutToTheHostsBufferIsReadNoFurtherThanTheBuffer) {
  Open();
  TestLongTag mode(Driver(), 0x1691, "CounterMode", 2);
  // The value has six digits and the host offers room for four, so the text must be cut.
  TestLongTag counter(Driver(), 0x584, "Counter", 123456);
  ASSERT_EQ(Send(ZON_DRV_SDRIVER), 0);
  auto buffer = std::make_unique<char[]>(4);
  EXPECT_EQ(Send(0x656, 4, Addr(buffer.get())), 0);
  // The length is given explicitly, because the four characters have no terminator behind them.
  EXPECT_EQ(std::string(buffer.get(), 4), "1234");
}

TEST_F(ZonMainTest, StartInAnotherModeSendsNoScanAheadClear) {
  Open();
  // This mode is neither the normal one nor the restricted one. The start runs as usual and just
  // the scan-ahead clear is left out.
  Block().dwInstanceMode = 1;
  EXPECT_EQ(Send(ZON_DRV_SDRIVER), 0);
  EXPECT_EQ(Driver().startDriverCalls, 1);
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_SCANAHEADCLEAR), 0u);
}

TEST_F(ZonMainTest, TheStartsDeviceLockIsReleasedOnceAfterTheMessage) {
  Open();
  EXPECT_EQ(Send(ZON_DRV_SDRIVER), 0);
  EXPECT_EQ(Driver().lockCalls, 1);
  // The start takes the lock and leaves a mark, and the entry point unlocks once the message is
  // done. It clears the mark as well, so the next message does not unlock again.
  EXPECT_EQ(Driver().unlockCalls, 1);
  EXPECT_EQ(Driver().lockCount, 0);
  EXPECT_FALSE(Driver().m_bUnlockAfterMessage);
  Send(ZON_DRV_SSTACK);
  EXPECT_EQ(Driver().unlockCalls, 1);
}

TEST_F(ZonMainTest, AFailedStartLockIsReleasedOnceNotTwice) {
  TestDriverC::OnCreate([](TestDriverC& d) { d.lockError = ZON_ERR_LOCK; });
  Open();
  EXPECT_EQ(Send(ZON_DRV_SDRIVER), HostResult(ZON_ERR_LOCK, 0));
  EXPECT_EQ(Driver().lockCalls, 1);
  EXPECT_EQ(Driver().unlockCalls, 1);  // by the start itself, none by the entry point
  EXPECT_EQ(Driver().lockCount, 0);
  // If the mark were still set, the entry point would unlock a second time after the start had
  // already done so, and the lock count would no longer balance.
  EXPECT_FALSE(Driver().m_bUnlockAfterMessage);
}

TEST_F(ZonMainTest, DeviceRequestsWithoutADeviceFailWithNoDevice) {
  Open();
  EXPECT_EQ(Send(ZON_DRV_NETWORK_OPEN), HostResult(ZON_ERR_NODEVICE, 0));
  EXPECT_EQ(Send(ZON_DRV_NETWORK_RESPOND), HostResult(ZON_ERR_NODEVICE, 0));
  // The kit's batch loop over steps that have no page ends with no page.
  int32_t thrown = 0;
  try {
    // Naming the base class calls the kit's own loop and passes by the batch loop of the test
    // driver.
    Driver().SDKDriverBaseC::ScanPages(1, 0);
  } catch (int32_t code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, ZON_ERR_NOPAGE);
}

TEST_F(ZonMainTest, PageStatusAnswers) {
  Open();
  Block().wHostStatus = 0x0099;
  int32_t status = 2;
  // The hook refers to the variable and not to its value, so changing status further down changes
  // the next answer.
  Driver().pageLoaded = [&](uintptr_t) { return status; };
  int32_t out = -1;
  EXPECT_EQ(Send(ZON_DRV_STACK, 0, Addr(&out)), 0);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_STACK), 1u);  // sent into the host's chain first
  status = 5;
  // Status 2 was answered with 0, but 5 makes a result of its own: 5 goes into the upper half and
  // the host status 0x0099 from the block into the lower, giving 0x00050099. The status is written
  // to the host's variable in both cases.
  EXPECT_EQ(Send(ZON_DRV_STACK, 0, Addr(&out)), static_cast<int32_t>(0x00050099));
  EXPECT_EQ(out, 5);
  // The kit's page status reads the Feeder tag, which this driver does not have.
  Driver().pageLoaded = nullptr;
  EXPECT_EQ(Send(ZON_DRV_STACK, 0, Addr(&out)), HostResult(ZON_ERR_NOTAG, 0));
}

TEST_F(ZonMainTest, ScanAheadClearGoesIntoTheHostChainAndAnswersZero) {
  Open();
  Chain();
  EXPECT_EQ(Send(ZON_DRV_SCANAHEADCLEAR), 0);
  EXPECT_EQ(m_host.Host().Count(ZON_DRV_SCANAHEADCLEAR), 1u);
  EXPECT_TRUE(m_next.Messages().empty());
}

// Paint callbacks record their calls here (they have no handle of their own).
struct PaintCall {
  int which;
  uint32_t code, reserved, value;
};
std::vector<PaintCall> g_paintCalls;
// What PaintB answers. A negative value means that it refuses to be attached. Tests that change it
// have to set it back, because it outlives them.
int32_t g_paintAnswer = 0;
int32_t PaintA(uint32_t code, uint32_t reserved, uint32_t value) {
  g_paintCalls.push_back({1, code, reserved, value});
  return 0;
}
int32_t PaintB(uint32_t code, uint32_t reserved, uint32_t value) {
  g_paintCalls.push_back({2, code, reserved, value});
  return g_paintAnswer;
}

TEST_F(ZonMainTest, PaintCallbackAttachAndDetach) {
  using km::runtime::HostObjectKind;
  uint32_t a = km::runtime::RegisterHostFunction(&PaintA, HostObjectKind::PaintCallback);
  uint32_t b = km::runtime::RegisterHostFunction(&PaintB, HostObjectKind::PaintCallback);
  // The list is global and may still hold calls from an earlier test.
  g_paintCalls.clear();
  Open();
  EXPECT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, a, 0x10), 0);
  ASSERT_EQ(g_paintCalls.size(), 1u);
  EXPECT_EQ(g_paintCalls[0].which, 1);
  EXPECT_EQ(g_paintCalls[0].code, SDK_PAINT_ATTACH);
  EXPECT_EQ(g_paintCalls[0].value, 0x10u);
  // The same callback again is not called again.
  EXPECT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, a, 0x11), 0);
  EXPECT_EQ(g_paintCalls.size(), 1u);
  // A new one that refuses: the old one is detached and the refusing one is not kept.
  g_paintAnswer = -1;
  EXPECT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, b, 0x20), 0);
  // Attach of the first, detach of the first, attach of the second. The old callback is let go
  // before the new one is asked, so after a refusal the driver has none.
  ASSERT_EQ(g_paintCalls.size(), 3u);
  EXPECT_EQ(g_paintCalls[1].which, 1);
  EXPECT_EQ(g_paintCalls[1].code, SDK_PAINT_DETACH);
  EXPECT_EQ(g_paintCalls[2].which, 2);
  EXPECT_EQ(Driver().m_pfnPaint, 0u);
  // A value that names no registered callback is refused and changes nothing.
  EXPECT_EQ(Send(ZON_DRV_SET_PAINT_CALLBACK, 0x5555, 0), HostResult(ZON_ERR_PARAM, 0));
  // Set back so that a later test does not meet a refusing callback.
  g_paintAnswer = 0;
  km::runtime::UnregisterHostObject(a);
  km::runtime::UnregisterHostObject(b);
}

TEST_F(ZonMainTest, DialogBracketPutsTheTagBackAlsoWhenTheDialogFails) {
  Open();
  TestLongTag tag(Driver(), 0x14FE, "UseOldAffects", 1);
  // The start reads the tag ids. Without it the dialog bracket could not find tag 0x14FE.
  Send(ZON_DRV_SDRIVER);
  int32_t seen = -1;
  Driver().dialog = [&](uintptr_t, uintptr_t) {
    // The bracket saves the tag and sets it to 0 before the dialog runs, so this sees 0 although
    // the tag was made with 1.
    seen = tag.value;
    return 4;
  };
  EXPECT_EQ(Send(ZON_DRV_SET_DIALOG), 4);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(tag.value, 1);
  EXPECT_TRUE(tag.saved.empty());

  Driver().dialog = [&](uintptr_t, uintptr_t) -> int32_t {
    seen = tag.value;
    throw ZON_ERR_CANCEL;
  };
  // Put back to -1, so that the 0 below comes from the second dialog and not from the first.
  seen = -1;
  EXPECT_EQ(Send(ZON_DRV_SET_DIALOG), HostResult(ZON_ERR_CANCEL, 0));
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(tag.value, 1);
  EXPECT_TRUE(tag.saved.empty());  // no stale value left on the tag's stack
}

TEST_F(ZonMainTest, SetDialogClearsThePaintCallback) {
  uint32_t a = km::runtime::RegisterHostFunction(&PaintA, km::runtime::HostObjectKind::PaintCallback);
  Open();
  Send(ZON_DRV_SET_PAINT_CALLBACK, a, 1);
  Driver().dialog = [](uintptr_t, uintptr_t) { return 0; };
  Send(ZON_DRV_SET_DIALOG);
  EXPECT_EQ(Driver().m_pfnPaint, 0u);
  // The data pointer goes together with the function, so the driver keeps nothing of the host's
  // once the callback is unregistered below.
  EXPECT_EQ(Driver().m_pPaintData, 0u);
  km::runtime::UnregisterHostObject(a);
}

TEST_F(ZonMainTest, TagFilesAreLeftAloneWhileScanning) {
  Open();
  Chain();
  const char section[] = "Scan";
  const char file[] = "C:\\saved.ini";
  const auto p1 = reinterpret_cast<uintptr_t>(section);
  const auto p2 = reinterpret_cast<uintptr_t>(file);
  // The root of the drive has to exist in the temp folder before a file can be saved there.
  std::filesystem::create_directories(m_root.Host("C:\\"));
  Driver().m_bScanning = true;
  // The answer is 0 although nothing was written, so a host cannot tell from it that the save was
  // skipped. The missing file shows it, and the same message works once the flag is cleared.
  EXPECT_EQ(Send(ZON_TAG_SAVE_FILE, p1, p2), 0);
  EXPECT_TRUE(m_next.Messages().empty());
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host(file)));
  Driver().m_bScanning = false;
  EXPECT_EQ(Send(ZON_TAG_SAVE_FILE, p1, p2), 0);
  EXPECT_TRUE(m_next.Messages().empty());
  EXPECT_TRUE(km::test::HostFileExists(m_root.Host(file)));
}

TEST_F(ZonMainTest, TheOutOfMemoryHandlerIsInstalledByTheOpen) {
  // Cleared first, so that a handler found after the open must have been put there by the open.
  std::set_new_handler(nullptr);
  Open();
  std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  // The handler throws because operator new calls a handler that returns again and again. It is
  // called directly here without a failed allocation, which is why the message below gives size 0.
  EXPECT_THROW(handler(), std::bad_alloc);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Memory Error");
  EXPECT_EQ(boxes[0].text, "VNKIT: Out of Memory (allocation size 0)");
  // The type also holds flags for the buttons, so it is masked down to the icon before the
  // comparison.
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONINFORMATION);
  // The handler belongs to the whole process and would otherwise stay in force for the tests that
  // follow.
  std::set_new_handler(nullptr);
}

}  // namespace
