// The operation panel: the panel read with its cache and key flags, the key lock, the panel
// settings send and the start lamp exchange.
#include <gtest/gtest.h>

#include "commands_panel_fixture.h"
#include "driver/helpers/RuvPanelC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"

namespace km::test {
namespace {

// READ (0x28) with data type code 0x84 in byte 2 and a length of 8 bytes in byte 8. PanelReads
// compares whole command blocks with it, so a read of another type or length is not counted.
const Bytes kPanelRead = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};

class PanelRead : public PanelCommandsTest {
 protected:
  // Adds 1 for each logged command block equal to kPanelRead. An answer from the driver's cache
  // sends no command, so this count tells a cached answer from a fresh one.
  size_t PanelReads() {
    size_t n = 0;
    for (const Bytes& cdb : Commands()) n += cdb == kPanelRead;
    return n;
  }
  // GetReadPanel fills the caller's record and hands the same pointer back; both are checked here,
  // so tests can use the returned copy directly.
  PanelStateRecord Read() {
    PanelStateRecord r{};
    EXPECT_EQ(panel.GetReadPanel(&r), &r);
    return r;
  }
};

TEST_F(PanelRead, FieldsOfThePanelPage) {
  OpenScanner();
  // Byte 0 = 0x80 is the start key. Byte 1 = 0x8A is 0x80 (AE) + 0x08 (border none) + 0x02
  // (positive). Then follow brightness 0x40 = 64, intensity 3, 5 pages and rotation 1. ScriptedIo
  // copies this block in place of the scanner's answer, so the key flag set below comes from the
  // page alone.
  io.replies[0x84] = {0x80, 0x8A, 0x40, 0x03, 0x05, 0x01, 0x00, 0x00};
  PanelStateRecord r = Read();
  EXPECT_EQ(r.lStartKey, 1);
  EXPECT_EQ(r.lStopKey, 0);
  EXPECT_EQ(r.lAE, 1);
  EXPECT_EQ(r.lBorderFraming, 0);
  EXPECT_EQ(r.lBorderNone, 1);
  EXPECT_EQ(r.lNPPositive, 1);
  EXPECT_EQ(r.lNPAuto + r.lNPNegative + r.lBorderMargin + r.lBorderErase, 0);
  EXPECT_EQ(r.ucBrightness, 64);
  EXPECT_EQ(r.ucAEIntensity, 3);
  EXPECT_EQ(r.ucNumberOfPages, 5);
  EXPECT_EQ(r.lRotation, 1);
  EXPECT_EQ(r.dwPanelCounter, 0u) << "only the model's own read fills the counter";
  EXPECT_EQ(data.m_bStartKeyPressed, 1);
}

TEST_F(PanelRead, StartKeyOfTheScannerIsReadWithItsCommand) {
  OpenScanner();
  SetWriteLogMode(1);
  Scanner().PressKey(devsim::PanelKey::Start);
  EXPECT_EQ(Read().lStartKey, 1);
  EXPECT_EQ(data.m_bStartKeyPressed, 1);
  // Exactly one block is expected: the start key is taken from the panel page and needs no further
  // command.
  EXPECT_EQ(Commands(), std::vector<Bytes>{kPanelRead});
  // LogLines trims blanks only at the end of a line and drops the "SCSI: " trace, so the two
  // spaces inside the second message must match.
  std::vector<std::string> expected = {"GetReadPanel Start", "GetReadPanel StartKey Check  StartKey ON",
                                       "GetReadPanel End"};
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(PanelRead, AnswersFromTheCacheForOneSecond) {
  OpenScanner();
  Read();
  // The key goes down after the first read, so the cached record (0) and the scanner (1) now
  // differ and the next answer shows which of them was used.
  Scanner().PressKey(devsim::PanelKey::Start);
  platform::AdvanceTestClock(999);
  EXPECT_EQ(Read().lStartKey, 0) << "the cached answer";
  EXPECT_EQ(data.m_bStartKeyPressed, 0) << "a cached answer raises no flag";
  EXPECT_EQ(PanelReads(), 1u);
  // The cache is now exactly 1000 ms old and no longer serves: an age of 999 still counts as
  // fresh, 1000 does not.
  platform::AdvanceTestClock(1);
  EXPECT_EQ(Read().lStartKey, 1);
  EXPECT_EQ(PanelReads(), 2u);
  EXPECT_EQ(data.m_bStartKeyPressed, 1);
}

TEST_F(PanelRead, BeforeTheStartAnswersZerosWithoutACommand) {
  OpenScanner();
  base.m_bStarted = false;
  SetWriteLogMode(1);
  Scanner().PressKey(devsim::PanelKey::Start);
  PanelStateRecord r;
  // Filled with 0xFF first, so the zeros compared below can only have been written by
  // GetReadPanel, over the full size of the record.
  std::memset(&r, 0xFF, sizeof r);
  panel.GetReadPanel(&r);
  PanelStateRecord zero{};
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
  EXPECT_TRUE(Commands().empty());
  // The "End" line is missing because the call returns early when the driver is not started.
  EXPECT_EQ(LogLines(), std::vector<std::string>{"GetReadPanel Start"});
}

TEST_F(PanelRead, FailedReadLeavesTheCacheAndTheFlags) {
  OpenScanner();
  // ScriptedIo throws the returned code before the command goes to the scanner, so this read fails
  // without touching the simulated panel.
  io.fail = [](const Bytes&) { return ZON_ERR_PAPERJAM; };
  PanelStateRecord r{};
  EXPECT_EQ(CodeOf([&] { panel.GetReadPanel(&r); }), ZON_ERR_PAPERJAM);
  // The cache must stay invalid after a failure. Were it marked valid, the read below would be
  // answered from it within the same second and miss the start key.
  EXPECT_EQ(data.m_PanelCache.bValid, 0);
  io.fail = nullptr;
  Scanner().PressKey(devsim::PanelKey::Start);
  EXPECT_EQ(Read().lStartKey, 1) << "the next read goes to the scanner";
}

TEST_F(PanelRead, StopKeyFlagsByScanAheadAndThread) {
  OpenScanner();
  // The scan-ahead setting is read from the tag 0x50D; the loop changes its value between the
  // cases through values[0].
  TableTag scanAhead(0x50D);
  base.AddTag(&scanAhead);
  base.FixUpTagIDs();
  // The "Before" members are the flags as they stand when the key is read, the last two the flags
  // expected afterwards.
  struct Case {
    const char* name;
    int32_t scanAhead;
    bool scanning;
    bool loopRunning;
    bool onScanThread;
    BYTE requestedBefore, deferredBefore;
    BYTE requested, deferred;
  };
  // With scan ahead the stop is requested at once and the deferred flag is left as it was. Without
  // it, a stop is requested only on the scan thread, during a scan, inside the page loop and with
  // no stop deferred yet; otherwise it is deferred. The last row shows the exception: a stop
  // already requested is not deferred as well.
  const Case cases[] = {
      {"scan ahead, host thread", 1, false, false, false, 0, 0, 1, 0},
      {"scan ahead, already deferred", 1, true, true, true, 0, 1, 1, 1},
      {"host thread during a scan", 0, true, true, false, 0, 0, 0, 1},
      {"scan thread in the page loop", 0, true, true, true, 0, 0, 1, 0},
      {"scan thread, stop already deferred", 0, true, true, true, 0, 1, 0, 1},
      {"scan thread outside the page loop", 0, true, false, true, 0, 0, 0, 1},
      {"no scan", 0, false, true, true, 0, 0, 0, 1},
      {"host thread, stop already requested", 0, false, false, false, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    scanAhead.values[0] = c.scanAhead;
    base.m_bScanning = c.scanning;
    data.m_bScanLoopRunning = c.loopRunning;
    // The host reports the calling thread as the scan thread, or 0, which makes the caller a
    // thread other than the scan thread.
    host.scanThread = c.onScanThread ? GetCurrentThreadId() : 0;
    data.m_bStopRequested = c.requestedBefore;
    data.m_bStopKeyDeferred = c.deferredBefore;
    // Storing a null record empties the cache. The test clock stands still in this loop, so
    // otherwise the second case would get the first one's cached answer, and a cached answer
    // raises no flag.
    StorePanelCache(data.m_PanelCache, nullptr);
    Scanner().PressKey(devsim::PanelKey::Stop);
    EXPECT_EQ(Read().lStopKey, 1) << c.name;
    EXPECT_EQ(data.m_bStopRequested, c.requested) << c.name;
    EXPECT_EQ(data.m_bStopKeyDeferred, c.deferred) << c.name;
  }
  base.m_bScanning = false;
}

// ---- Key lock ----

class KeyLock : public PanelCommandsTest {
 protected:
  // The scanner is open and the key lock switch is on for these tests, because SetLockKey and
  // SetUnlockKey send nothing while m_bKeyLockEnabled is 0.
  void SetUp() override {
    PanelCommandsTest::SetUp();
    OpenScanner();
    data.m_bKeyLockEnabled = 1;
  }
  // The start key as the panel reports it after a press.
  bool StartKeyReaches() {
    Scanner().PressKey(devsim::PanelKey::Start);
    // Without emptying the cache, a second call at the same clock time would repeat the first
    // answer, for example "locked" after the keys were unlocked.
    StorePanelCache(data.m_PanelCache, nullptr);
    PanelStateRecord r{};
    panel.GetReadPanel(&r);
    return r.lStartKey != 0;
  }
};

TEST_F(KeyLock, FlagsSelectTheKeysOfTheMask) {
  struct Case {
    uint32_t flags;
    Bytes mask;
  };
  // Flags 0x1 and 0x2 become 0x80 and 0x40 of the first mask byte; flag 0x4 becomes 0x80 of the
  // second, whose other bits come from flags 0x020000 to 0x800000. So 0xFE0007 fills the second
  // byte: 0x80 plus seven more bits is 0xFF. The bits 0x01FFF8 are the rest of the 24 and select
  // nothing, yet a zero mask is still sent.
  const Case cases[] = {
      {0xFE0007, {0xC0, 0xFF}}, {0x1, {0x80, 0x00}}, {0x2, {0x40, 0x00}}, {0x4, {0x00, 0x80}},
      {0x800000, {0x00, 0x40}}, {0x020000, {0x00, 0x20}}, {0x400000, {0x00, 0x01}},
      {0, {0x00, 0x00}}, {0x01FFF8, {0x00, 0x00}},  // bits of no key
  };
  for (const Case& c : cases) {
    io.writes.clear();
    panel.SetLockKey(c.flags, 0);
    panel.SetUnlockKey(c.flags, 0);
    // Ends the test here on a wrong count, since the lines below index both writes.
    ASSERT_EQ(io.writes.size(), 2u);
    // Byte 8 is the length of the mask, 2 bytes; lock and unlock differ only in the operation
    // code.
    EXPECT_EQ(io.writes[0].cdb, Cdb({0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0})) << std::hex << c.flags;
    EXPECT_EQ(io.writes[1].cdb, Cdb({0xE3, 0, 0, 0, 0, 0, 0, 0, 2, 0})) << std::hex << c.flags;
    EXPECT_EQ(io.writes[0].data, c.mask) << std::hex << c.flags;
    EXPECT_EQ(io.writes[1].data, c.mask) << std::hex << c.flags;
  }
}

TEST_F(KeyLock, LockedKeysAreIgnoredByTheScannerUntilUnlocked) {
  panel.SetLockKey(PanelKeyFlags::kAll, 0);
  EXPECT_FALSE(StartKeyReaches());
  panel.SetUnlockKey(PanelKeyFlags::kAll, 0);
  EXPECT_TRUE(StartKeyReaches());
}

TEST_F(KeyLock, NothingWithoutTheSwitchOrBeforeTheStart) {
  SetWriteLogMode(1);
  // The two conditions are tried one at a time: first the switch off on a started driver, then the
  // switch on with the driver not started. The empty lists at the end cover both rounds.
  data.m_bKeyLockEnabled = 0;
  panel.SetLockKey(PanelKeyFlags::kAll, 0);
  panel.SetUnlockKey(PanelKeyFlags::kAll, 0);
  data.m_bKeyLockEnabled = 1;
  base.m_bStarted = false;
  panel.SetLockKey(PanelKeyFlags::kAll, 0);
  panel.SetUnlockKey(PanelKeyFlags::kAll, 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(KeyLock, UnlockTriesOnceMoreAndLockNot) {
  SetWriteLogMode(1);
  int failures = 1;
  // The counter goes down only for 0xE3, because && stops at any other operation code. With
  // failures = 1 the first unlock throws and the second passes.
  io.fail = [&](const Bytes& cdb) { return (cdb[0] == 0xE3 && failures-- > 0) ? ZON_ERR_PAPERJAM : 0; };
  panel.SetUnlockKey(PanelKeyFlags::kAll, 0);
  // ScriptedIo records a write before it throws, so the failed attempt and the retry make 2.
  EXPECT_EQ(io.WritesOf(0xE3).size(), 2u);
  // A retry that succeeds leaves no "after SetUnlockKey" line, unlike an unlock that succeeds at
  // the first attempt.
  std::vector<std::string> once = {"before SetUnlockKey", "SetUnlockKey error"};
  EXPECT_EQ(LogLines(), once);

  // The counter has dropped below zero by now and must be set again. Two failures use up both
  // attempts, so the code reaches the caller.
  failures = 2;
  EXPECT_EQ(CodeOf([&] { panel.SetUnlockKey(PanelKeyFlags::kAll, 0); }), ZON_ERR_PAPERJAM);
  // The writes were not cleared: 2 from the first unlock and 2 from this one, so there was no
  // third attempt.
  EXPECT_EQ(io.WritesOf(0xE3).size(), 4u);

  io.writes.clear();
  io.fail = [](const Bytes& cdb) { return cdb[0] == 0xE2 ? ZON_ERR_PAPERJAM : 0; };
  EXPECT_EQ(CodeOf([&] { panel.SetLockKey(PanelKeyFlags::kAll, 0); }), ZON_ERR_PAPERJAM);
  // A failed lock is thrown after a single attempt.
  EXPECT_EQ(io.writes.size(), 1u);
  EXPECT_EQ(LogLines().back(), "error SetLockKey");
}

// ---- Panel settings ----

// The panel read replaced, as the model replaces it, by a state the test gives.
class StatePanel : public DriverPanelCommandsC {
 public:
  using DriverPanelCommandsC::DriverPanelCommandsC;
  PanelStateRecord state{};
  // Counts the panel reads, so a test can prove that Send gave up before asking for the panel
  // state.
  int reads = 0;
  // Send gets its current state through this override. It uses neither the cache nor the scanner
  // and sets no key flags, so io.writes and the state given by the test decide the result.
  PanelStateRecord* GetReadPanel(PanelStateRecord* p) override {
    ++reads;
    *p = state;
    return p;
  }
};

// Deriving from KeyLock matters: with the switch on, a send is framed by a lock and an unlock,
// which the expected sequences below include.
class PanelSend : public KeyLock {
 protected:
  // Shares io, data, base and host with the fixture's own panel, so its writes land in io.writes
  // and both objects see the same driver flags.
  StatePanel sender{io, data, base, host};
  // SEND (0x2A) of the 8-byte panel page, with the same data type code 0x84 as the read.
  const Bytes kSendCdb = {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
  const Bytes kLock = {0xE2, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  const Bytes kUnlock = {0xE3, 0, 0, 0, 0, 0, 0, 0, 2, 0};
  std::vector<Bytes> WrittenCdbs() {
    std::vector<Bytes> out;
    for (const auto& w : io.writes) out.push_back(w.cdb);
    return out;
  }
};

TEST_F(PanelSend, PagesOfTheItems) {
  PanelStateRecord example{};  // AE, border margin, automatic N/P, brightness 0x80, intensity 3
  example.lAE = 1;
  example.lBorderMargin = 1;
  example.lNPAuto = 1;
  example.ucBrightness = 0x80;
  example.ucAEIntensity = 3;
  // The counter fills the last two bytes of the page, high byte first: 0x12, 0x34.
  example.dwPanelCounter = 0x1234;
  PanelStateRecord erase = example;
  erase.lBorderMargin = 0;
  erase.lBorderErase = 1;
  struct Case {
    const char* name;
    PanelStateRecord state;
    uint32_t item, value, counter;
    Bytes page;  // empty: nothing sent
  };
  // Byte 1 of the page is a sum of bits: 0xC4 is AE 0x80 + margin 0x40 + automatic 0x04. Border
  // none replaces the margin by 0x08 and gives 0x8C; negative replaces automatic by 0x01 and gives
  // 0xC1. A page goes out when the raw value differs from the state, so AE value 2 against 1 is
  // sent although the page stays the same. Brightness keeps its low byte: 0x140 becomes 0x40.
  const Case cases[] = {
      {"counter", example, 0x1000000, 0, 0x1235, {0x00, 0xC4, 0x80, 0x03, 0x00, 0x00, 0x12, 0x35}},
      {"same counter", example, 0x1000000, 0, 0x1234, {}},
      {"margin over erase", erase, 0x8, 1, 0, {0x00, 0xC4, 0x80, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {"margin cleared sends unchanged", example, 0x8, 0, 0, {0x00, 0xC4, 0x80, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {"margin already set", example, 0x8, 1, 0, {}},
      {"border none", example, 0x40, 1, 0, {0x00, 0x8C, 0x80, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {"negative", example, 0x200, 1, 0, {0x00, 0xC1, 0x80, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {"AE value 2 against 1", example, 0x4, 2, 0, {0x00, 0xC4, 0x80, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {"AE off", example, 0x4, 0, 0, {0x00, 0x44, 0x80, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {"brightness low byte", example, 0x400, 0x140, 0, {0x00, 0xC4, 0x40, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {"same brightness", example, 0x400, 0x80, 0, {}},
      {"intensity", example, 0x800, 5, 0, {0x00, 0xC4, 0x80, 0x05, 0x00, 0x00, 0x12, 0x34}},
      {"unknown item", example, 0x1000, 1, 0, {}},
  };
  for (const Case& c : cases) {
    io.writes.clear();
    sender.state = c.state;
    sender.Send(c.item, c.value, c.counter);
    // Lock and unlock are expected even when no page is sent, because the comparison with the
    // panel state happens while the keys are locked.
    std::vector<Bytes> expected = {kLock};
    if (!c.page.empty()) expected.push_back(kSendCdb);
    expected.push_back(kUnlock);
    EXPECT_EQ(WrittenCdbs(), expected) << c.name;
    auto sends = io.WritesOf(0x2A);
    // The guard keeps sends[0] from being read when the number of sends is wrong; the comparison
    // above has then already failed.
    if (!c.page.empty() && sends.size() == 1) {
      EXPECT_EQ(sends[0].data, c.page) << c.name;
      // The comparison adds 1 for the counter item, giving 0x1235. Other items pass a counter
      // argument of 0, but the page carries the state's 0x1234.
      EXPECT_EQ(Scanner().PanelCounter(), 0x1234u + (c.item == PanelItem::kPanelCounter)) << "reached the scanner";
    }
  }
}

TEST_F(PanelSend, LogOfASend) {
  SetWriteLogMode(1);
  // The state is all zero here, so intensity 9 is a change and the send takes place with its log
  // lines.
  sender.Send(PanelItem::kAEIntensity, 9, 0);
  std::vector<std::string> expected = {"before SetLockKey", "after SetLockKey", "before Send", "after Send",
                                       "before SetUnlockKey", "after SetUnlockKey"};
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(PanelSend, NothingBeforeTheStart) {
  base.m_bStarted = false;
  sender.Send(PanelItem::kAE, 1, 0);
  EXPECT_TRUE(io.writes.empty());
  // The start check comes before the panel read as well as before the lock.
  EXPECT_EQ(sender.reads, 0);
}

TEST_F(PanelSend, FailedSendUnlocksTheKeys) {
  SetWriteLogMode(1);
  io.fail = [](const Bytes& cdb) { return cdb[0] == 0x2A ? ZON_ERR_PAPERJAM : 0; };
  // This send does not fail, since the state holds AE = 0 and no 0x2A goes out; it leaves only a
  // lock and an unlock in the list.
  EXPECT_EQ(CodeOf([&] { sender.Send(PanelItem::kAE, 0, 0); }), 0) << "AE already off: nothing to send";
  sender.state.lAE = 1;
  EXPECT_EQ(CodeOf([&] { sender.Send(PanelItem::kAE, 0, 0); }), ZON_ERR_PAPERJAM);
  // The first pair belongs to the call that had nothing to send. In the second call the unlock
  // follows the failed SEND, and the caller still receives the SEND's code.
  std::vector<Bytes> expected = {kLock, kUnlock, kLock, kSendCdb, kUnlock};
  EXPECT_EQ(WrittenCdbs(), expected);
  std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Send error"), log.end());
  // Asked through the fixture's panel, because sender would answer from its fixed state. The rule
  // in io.fail hits only 0x2A, so this read reaches the scanner.
  EXPECT_TRUE(StartKeyReaches()) << "the scanner's keys are unlocked";
}

TEST_F(PanelSend, FailedPanelReadUnlocksTheKeys) {
  // The panel read of this driver itself, failing on the scanner.
  io.fail = [](const Bytes& cdb) { return cdb[0] == 0x28 ? ZON_ERR_PAPERJAM : 0; };
  // Uses panel and not sender, whose replaced read never issues the 0x28 that fails here.
  EXPECT_EQ(CodeOf([&] { panel.Send(PanelItem::kAE, 1, 0); }), ZON_ERR_PAPERJAM);
  std::vector<Bytes> expected = {kLock, kUnlock};
  // Reads are not recorded in io.writes, so the failed one does not appear between lock and
  // unlock.
  EXPECT_EQ(WrittenCdbs(), expected);
}

TEST_F(PanelSend, FailedLockEndsTheSendAtOnce) {
  io.fail = [](const Bytes& cdb) { return cdb[0] == 0xE2 ? ZON_ERR_PAPERJAM : 0; };
  EXPECT_EQ(CodeOf([&] { sender.Send(PanelItem::kAE, 1, 0); }), ZON_ERR_PAPERJAM);
  // No unlock follows a failed lock, unlike a failure of the panel read or of the SEND, which come
  // after the lock.
  EXPECT_EQ(WrittenCdbs(), std::vector<Bytes>{kLock});
  EXPECT_EQ(sender.reads, 0);
}

// ---- Start lamp and panel mode ----

// The operation-panel record kept in memory, as the model's transfers keep it on the scanner.
class RecordPanel : public DriverPanelCommandsC {
 public:
  using DriverPanelCommandsC::DriverPanelCommandsC;
  // The fields other than the lamp hold a mix of 77, ones and zeros, so an exchange that reset its
  // neighbours would show in the comparison.
  OperationPanelRecord record{77, 1, 0, 1, 1, 0, 1};
  void ReadOperationPanel(OperationPanelRecord* p) override { *p = record; }
  void SendPanelData(const OperationPanelRecord* p) override { record = *p; }
};

TEST_F(PanelRead, StartLampIsExchangedAndTheRestKept) {
  RecordPanel lamp{io, data, base, host};
  // The exchange returns the previous lamp value and stores the new one: 1 is returned and 0
  // stored, then 0 is returned and 1 stored. The record therefore ends as it began and can be
  // compared whole.
  EXPECT_EQ(lamp.ExchangeScanValue(0), 1);
  EXPECT_EQ(lamp.ExchangeScanValue(1), 0);
  const OperationPanelRecord expected{77, 1, 0, 1, 1, 0, 1};
  EXPECT_EQ(std::memcmp(&lamp.record, &expected, sizeof expected), 0);
  // The common transfers do nothing: the lamp reads as off.
  EXPECT_EQ(panel.ExchangeScanValue(1), 0);
}

TEST_F(PanelRead, PanelButtonModeAndScanState) {
  TableTag panelMode(0x70D);
  base.AddTag(&panelMode);
  base.FixUpTagIDs();
  km::driver::RuvPanelC scanPanel;  // no panel library: its kind reads 0
  struct Case {
    int32_t mode;
    km::driver::RuvPanelC* panel;
    int32_t buttonMode;
  };
  // The button mode needs both a nonzero mode and a panel from the host; either one missing gives
  // 0. GetPanelMode follows the tag alone, so it answers 1 even with a null panel.
  const Case cases[] = {{0, &scanPanel, 0}, {1, nullptr, 0}, {1, &scanPanel, 1}};
  for (const Case& c : cases) {
    panelMode.values[0] = c.mode;
    host.panel = c.panel;
    EXPECT_EQ(panel.GetPanelButtonMode(), c.buttonMode) << c.mode;
    EXPECT_EQ(panel.GetPanelMode(0), c.mode);
    EXPECT_EQ(panel.SetPanelScanState(1), 0);
  }
  const BYTE* table = panel.GetPanelModeTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0], 0);
}

}  // namespace
}  // namespace km::test
