// The KM-310's operation panel on the simulated scanner: the panel record read and written, the
// start lamp, the panel flags with their one-second pause, one poll of the start-key wait, the
// panel read into a record, the margins, the manual-feed switch, CHECK SCAN SIZE, the imprinter
// text, the detection by software and the settings dialogs' tab pages.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "commands_window_fixture.h"
#include "kit/base/ZonCodes.h"
#include "testsupport/Codes.h"
#include "platform/input.h"
#include "platform/timeapi.h"
#include "platform/ui/controls.h"

namespace km::test {
namespace {

// The waits of the scan panel, recorded: the lamp as the scanner shows it while they run.
class PanelModelDriver : public WindowSettingsDriver {
 public:
  // One entry is added by each prescan wait and none is removed, so a test that runs two prescans
  // expects both entries at its end.
  std::vector<bool> lampDuringWait;
  // With libraryWaits the panel library's own prescan runs; without, the prescan answers 7.
  bool libraryWaits = false;
  // The latches and the automatic-start timer back to rest.
  void ResetPollState() {
    // With a latch left from an earlier poll the next one would report a key nobody pressed.
    // Clearing the paper flag makes the next automatic-start poll count the document as first
    // seen.
    pM->m_bStartKeyPressed = pM->m_bStopRequested = pM->m_bStopKeyDeferred = 0;
    pM->m_bPaperSeen = false;
  }

 int32_t imageType = 1;  // the kit's image type the detection is given

 protected:
  int32_t DetectionImageType() override { return imageType; }
  // The lamp is noted before the wait answers, so the entry shows what the prescan did to it
  // beforehand. The 7 differs from the library's accepted answer, 1, which shows that the wait's
  // answer reaches the caller unchanged.
  int32_t RunPrescanWait() override {
    lampDuringWait.push_back(devsim::AttachedScanners().at(0).target->StartLed());
    return libraryWaits ? PelmoDriverC::RunPrescanWait() : 7;
  }
};

class PanelModel : public WindowSettingsTest {
 protected:
  // The casts in p() rely on this: every driver the fixture makes is a PanelModelDriver.
  std::unique_ptr<ModelCommandsDriver> MakeDriver() override { return std::make_unique<PanelModelDriver>(); }
  void SetUp() override {
    WindowSettingsTest::SetUp();
    // Each test's clock starts a minute after the last one's: the panel-flags read's throttle is
    // the process's, and a read of an earlier test must not hold back this test's first.
    static uint64_t s_start = 100000;
    // The start value is static and outlives the fixture object: the first test begins at 100000,
    // the next at 160000, and so on.
    platform::SetTestClock({0, s_start, 0});
    s_start += 60000;
  }
  // Keys and clock are set through the platform layer and not through the driver, so they are put
  // back here, or a HOME key held down by one test would reach the next.
  void TearDown() override {
    platform::ResetKeyboard();
    platform::ClearTestClock();
    WindowSettingsTest::TearDown();
  }
  // The commands of the start itself are dropped, so the tests can compare the whole command list
  // with what their own calls sent.
  void StartPanel(devsim::SimConfig config = Usb()) {
    StartWindowed(config);
    ClearCommands();
  }
  PanelModelDriver& p() { return static_cast<PanelModelDriver&>(*driver); }
  PanelModelDriver& Driver() { return p(); }
  static devsim::Km310& Scanner() { return *devsim::AttachedScanners().at(0).target; }
  PelmoPanelCommandsC& Panel() { return driver->PelmoPanel(); }
  // A panel page the scanner answers next, through a SEND of the record (the keys cannot be sent).
  void PutPanel(uint32_t counter, bool led, bool separation, bool countOnly, bool manualFeed) {
    // The two zeros are the start and stop key fields; the arguments fill the counter, the lamp
    // and the three mode keys around them.
    OperationPanelRecord r{counter, led, 0, 0, separation, countOnly, manualFeed};
    Panel().SendPanelData(&r);
    ClearCommands();
  }
};

// Byte 2 is the data type, here the panel page, bytes 4 and 5 its qualifier, and bytes 6 to 8 the
// transfer length of 8. The SEND below differs in its opcode alone.
const Bytes kPanelReadCdb = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};
const Bytes kPanelSendCdb = {0x2A, 0, 0x84, 0, 0, 0, 0, 0, 8, 0};

TEST_F(PanelModel, RecordReadFromThePanelPage) {
  StartPanel();
  PutPanel(0x01020304, true, true, false, true);
  Scanner().PressKey(devsim::PanelKey::Start);
  OperationPanelRecord r{};
  Panel().ReadOperationPanel(&r);
  // The four bytes of the counter all differ, so a read in the wrong byte order would show.
  EXPECT_EQ(r.dwPanelCounter, 0x01020304u);
  EXPECT_EQ(r.lStartLED, 1);
  EXPECT_EQ(r.lStartKey, 1);
  EXPECT_EQ(r.lStopKey, 0);
  EXPECT_EQ(r.lSeparationKey, 1);
  EXPECT_EQ(r.lCountOnlyKey, 0);
  EXPECT_EQ(r.lMFKey, 1);
  EXPECT_EQ(driver->pM->m_bStartKeyPressed, 1) << "the start key is latched";
  EXPECT_EQ(Commands(), std::vector<Bytes>{kPanelReadCdb});
}

TEST_F(PanelModel, RecordSentAsBitsWithoutKeys) {
  StartPanel();
  // The lamp is given as 5 and count-only as 7 to show that any nonzero value becomes a single
  // bit: 0x01 in the third byte for the lamp, 0x02 in the second for count-only. Both keys are set
  // here and leave no bit in the data. The counter follows with its high byte first.
  OperationPanelRecord r{0xA0B0C0D0, 5, 1, 1, 0, 7, 0};
  Panel().SendPanelData(&r);
  EXPECT_EQ(CommandsOf(0x2A), std::vector<Bytes>{kPanelSendCdb});
  EXPECT_EQ(DataOf(0x2A), (std::vector<Bytes>{{0x00, 0x02, 0x01, 0x00, 0xA0, 0xB0, 0xC0, 0xD0}}));
  EXPECT_TRUE(Scanner().StartLed());
  EXPECT_EQ(Scanner().PanelCounter(), 0xA0B0C0D0u);
}

TEST_F(PanelModel, NothingIsReadBeforeTheStart) {
  StartPanel();
  driver->m_bStarted = false;
  // The nines show that a refused read leaves the caller's record as it was. The other read,
  // GetReadPanel, zeroes its record even when it sends nothing, so the 5 below becomes 0.
  OperationPanelRecord r{9, 9, 9, 9, 9, 9, 9};
  Panel().ReadOperationPanel(&r);
  EXPECT_EQ(r.dwPanelCounter, 9u);
  PanelStateRecord state{};
  state.lStartKey = 5;
  Panel().GetReadPanel(&state);
  EXPECT_EQ(state.lStartKey, 0);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(PanelModel, HomeKeyOfASimulatedConnectionIsTheManualFeedKey) {
  StartPanel();
  driver->DeviceSetSimulated(true);
  platform::SetKeyState(VK_HOME, true);
  OperationPanelRecord r{};
  // A throw is tolerated here because the simulated connection's answer is not what counts; the
  // test looks at the manual-feed field the record holds afterwards.
  try {
    Panel().ReadOperationPanel(&r);
  } catch (int32_t) {
  }
  EXPECT_EQ(r.lMFKey, 1);
}

TEST_F(PanelModel, LampExchangeKeepsTheRestOfTheRecord) {
  StartPanel();
  PutPanel(42, false, false, true, false);
  // The answer is the lamp's former state: 0 when it is switched on here, 1 when it is switched
  // off below. The lamp shares its page with the counter and the mode bits, so the page is read
  // first and sent back whole, with count-only and the 42 still in it.
  EXPECT_EQ(driver->ExchangeScanValue(1), 0);
  EXPECT_TRUE(Scanner().StartLed());
  EXPECT_EQ(CommandsOf(0x28), std::vector<Bytes>{kPanelReadCdb});
  EXPECT_EQ(DataOf(0x2A), (std::vector<Bytes>{{0x00, 0x02, 0x01, 0x00, 0, 0, 0, 42}}));
  EXPECT_EQ(driver->ExchangeScanValue(0), 1);
  EXPECT_FALSE(Scanner().StartLed());
}

// The code a prescan throws, or its answer.
int32_t PrescanCode(SDKDriverC& d) {
  // Answers and thrown codes come back through the same value, so a table of cases can hold both,
  // such as 1 for an accepted prescan and -4701 for a cancelled one.
  try {
    return d.Prescan();
  } catch (int32_t code) {
    return code;
  }
}

TEST_F(PanelModel, PrescanLightsTheLampForTheWaitAndPutsItBack) {
  StartPanel();
  EXPECT_EQ(PrescanCode(*driver), 7);
  EXPECT_EQ(p().lampDuringWait, std::vector<bool>{true});
  EXPECT_FALSE(Scanner().StartLed());

  // The second prescan begins with the lamp lit. Putting it back means restoring the state found,
  // not switching it off, and the list now holds one entry for each of the two waits.
  PutPanel(0, true, false, false, false);
  EXPECT_EQ(PrescanCode(*driver), 7);
  EXPECT_EQ(p().lampDuringWait, (std::vector<bool>{true, true}));
  EXPECT_TRUE(Scanner().StartLed()) << "a lamp that was lit stays lit";
}

// A prescan reads its page afresh: the simulated scanner's no-page answers so far are forgotten,
// and on the simulated connection its made-up page is ready.
TEST_F(PanelModel, PrescanStartsFromAFreshPage) {
  StartPanel();
  driver->pM->m_lSimulationNoPageCount = 3;
  EXPECT_EQ(PrescanCode(*driver), 7);
  EXPECT_EQ(driver->pM->m_lSimulationNoPageCount, 0);

  driver->DeviceSetSimulated(true);
  d().Set(TagMember::ImageWidth, 16);
  d().Set(TagMember::ImageLength, 10);
  driver->pM->m_CommandData.dwSimulationSize = 0;
  // The 5 stands for a page partly delivered. After the prescan the size is 16 x 10 = 160 and the
  // count is 0, so delivery begins again at the page's start.
  driver->pM->m_CommandData.dwSimulationDelivered = 5;
  PrescanCode(*driver);
  EXPECT_EQ(driver->pM->m_CommandData.dwSimulationSize, 16u * 10u);
  EXPECT_EQ(driver->pM->m_CommandData.dwSimulationDelivered, 0u);
  driver->DeviceSetSimulated(false);
}

TEST_F(PanelModel, SeparationWithoutAScanPanelStopsWithTheLampPutBack) {
  StartPanel();
  // With no panel to wait on, the answer is the stop flag, so the caller does not go on as if
  // Start had been pressed. The lamp is still exchanged twice.
  EXPECT_EQ(driver->PanelSeparation(nullptr, 0, 0), 0x20000u);
  EXPECT_EQ(DataOf(0x2A).size(), 2u) << "lit, then put back";
  EXPECT_FALSE(Scanner().StartLed());
}

TEST_F(PanelModel, PanelFlagsOnceASecond) {
  StartPanel();
  PutPanel(0, false, true, false, true);
  Scanner().PressKey(devsim::PanelKey::Start);
  // The flags are 0x10000 for start, 0x20000 for stop and 0x40000 for separation. Manual feed has
  // no flag in this answer and shows in the NotSeparateButton setting instead.
  EXPECT_EQ(driver->ReadPanelFlags(0), 0x10000u | 0x40000u);
  EXPECT_EQ(d().Setting(TagMember::NotSeparateButton), 1) << "the manual-feed key";
  // The throttle is the process's: another driver (here one without a scanner) is answered
  // nothing within the second too.
  auto other = MakeDriver();
  EXPECT_EQ(other->ReadPanelFlags(0), 0u);
  Scanner().PressKey(devsim::PanelKey::Stop);
  // At 999 ms the read is still held back and answers 0 with the stop key waiting; one more
  // millisecond makes a full second, and the next read goes out.
  platform::AdvanceTestClock(999);
  EXPECT_EQ(driver->ReadPanelFlags(0), 0u);
  EXPECT_EQ(Commands().size(), 1u) << "no command within the second";
  platform::AdvanceTestClock(1);
  // The argument 0x100 travels in bytes 4 and 5 of the command as 0x01, 0x00. The start press was
  // used up by the first read, so stop and the separation switch remain.
  EXPECT_EQ(driver->ReadPanelFlags(0x100), 0x20000u | 0x40000u);
  EXPECT_EQ(CommandsOf(0x28).back(), (Bytes{0x28, 0, 0x84, 0, 0x01, 0x00, 0, 0, 8, 0}));
  platform::AdvanceTestClock(1000);
  EXPECT_NE(CodeOf([&] { other->ReadPanelFlags(0); }), 0) << "a second later it reads, and finds no scanner";
}

TEST_F(PanelModel, PanelFlagsCountALatchedKeyOnceAndHideNoPage) {
  devsim::SimConfig config = Usb();
  // Sense key 3 with code 0x3A is the scanner's no-page answer, set here for the second READ, so
  // that the flags are read once normally and once without a page.
  devsim::SenseRule noPage;
  noPage.opcode = 0x28;
  noPage.occurrence = 2;
  noPage.key = 3;
  noPage.asc = 0x3A;
  config.faults.senses.push_back(noPage);
  StartPanel(config);
  driver->pM->m_bStopRequested = 1;
  EXPECT_EQ(driver->ReadPanelFlags(0), 0x20000u);
  EXPECT_EQ(driver->pM->m_bStopRequested, 0);
  platform::AdvanceTestClock(1000);
  // The start latched here must survive the failed read: the no-page code is swallowed and the
  // latch alone gives 0x10000. The third read answers 0, as the latch was cleared when it was
  // reported.
  driver->pM->m_bStartKeyPressed = 1;
  EXPECT_EQ(driver->ReadPanelFlags(0), 0x10000u) << "no page reads as no keys";
  platform::AdvanceTestClock(1000);
  EXPECT_EQ(driver->ReadPanelFlags(0), 0u);
}

// One poll of the start-key wait.
struct PollCase {
  const char* name;
  int32_t manualFeed;
  int32_t delaySeconds;
  bool startKey;
  bool latchedStop;
  bool separationWait;
  // 0 means keep waiting, 0x10000 start and 0x20000 stop.
  uint32_t expected;
  bool fed;  // the poll loaded a sheet
};

TEST_F(PanelModel, OnePollOfTheWait) {
  const PollCase cases[] = {
      {"latched stop wins over a start", 0, 0, true, true, false, 0x20000, false},
      {"start feeds the document", 0, 0, true, false, false, 0x10000, true},
      {"manual feed 1 starts on a positioned sheet", 1, 0, false, false, false, 0x10000, true},
      {"automatic start waits one poll", 3, 0, false, false, false, 0, false},
      {"first poll of a separation wait only reads", 0, 0, true, true, true, 0x10000, false},
  };
  devsim::SimConfig config = Usb();
  // Two of the cases load a sheet, so the feeder needs more than one for the later cases to find a
  // document.
  config.repeat = 5;
  StartPanel(config);
  for (const PollCase& c : cases) {
    // Without this second the one-second pause of the panel flags would hide the key of every case
    // after the first.
    platform::AdvanceTestClock(1000);
    Driver().ResetPollState();
    // The sheet a former case loaded is let go first. The clearing has to follow, because this
    // call sends the same 0x31 command by which the test recognises a fed sheet.
    driver->DriverCommandsC::ObjectPosition(0);
    ClearCommands();
    d().Set(TagMember::ManualFeedEx, c.manualFeed);
    d().Set(TagMember::TagScanWait, c.delaySeconds);
    // A stop the panel reported outside the scan thread's loop waits as a deferred stop.
    driver->pM->m_bStopKeyDeferred = c.latchedStop;
    // The flag marks the first poll of a separation wait and is used up by that poll. The first
    // and last cases have the same keys: without the flag the stop wins and its latch is cleared;
    // with it the poll answers the start, feeds nothing and leaves the stop latched for the next
    // poll.
    driver->pM->m_bSeparationWaitEntered = c.separationWait;
    if (c.startKey) Scanner().PressKey(devsim::PanelKey::Start);
    EXPECT_EQ(driver->WaitForStartKey(), c.expected) << c.name;
    EXPECT_EQ(!CommandsOf(0x31).empty(), c.fed) << c.name;
    EXPECT_FALSE(driver->pM->m_bSeparationWaitEntered.load()) << c.name;
    EXPECT_EQ(driver->pM->m_bStopKeyDeferred, c.separationWait && c.latchedStop ? 1 : 0)
        << c.name << ": a latch is used up, except by the first poll of a separation wait";
  }
}

// A jam while the sheet is positioned starts the scan, whose page flow then meets the jam; only
// an empty feeder keeps the wait waiting.
TEST_F(PanelModel, JamWhilePositioningStartsTheScan) {
  devsim::SimConfig config = Usb();
  config.faults.jamAtSheet = 1;
  StartPanel(config);
  d().Set(TagMember::ManualFeedEx, 1);
  EXPECT_EQ(driver->WaitForStartKey(), 0x10000u);
  EXPECT_EQ(CommandsOf(0x31).size(), 1u) << "the positioning stopped at the jam";
}

TEST_F(PanelModel, EmptyFeederKeepsThePositioningWaitWaiting) {
  devsim::SimConfig config = Usb();
  // No generated pages means an empty feeder. The positioning is tried once and its failure
  // becomes 0, so the caller polls again instead of ending.
  config.generated.clear();
  StartPanel(config);
  d().Set(TagMember::ManualFeedEx, 1);
  EXPECT_EQ(driver->WaitForStartKey(), 0u);
  EXPECT_EQ(CommandsOf(0x31).size(), 1u);
}

TEST_F(PanelModel, ManualFeedZeroBecomesAutomatic) {
  StartPanel();
  d().Set(TagMember::ManualFeedEx, 0);
  driver->WaitForStartKey();
  // The poll writes the change back into the setting, so later polls and other readers see 3, the
  // automatic start.
  EXPECT_EQ(d().Setting(TagMember::ManualFeedEx), 3);
}

TEST_F(PanelModel, AutomaticStartAfterTheDelay) {
  StartPanel();
  d().Set(TagMember::ManualFeedEx, 3);
  d().Set(TagMember::TagScanWait, 2);
  EXPECT_EQ(driver->WaitForStartKey(), 0u) << "the document is first seen";
  // The first poll noted when the document was seen. At 2000 ms the wait still answers 0, and at
  // 2001 ms it starts, because the time passed must be greater than the delay.
  platform::AdvanceTestClock(2000);
  EXPECT_EQ(driver->WaitForStartKey(), 0u) << "exactly the delay is not more than it";
  EXPECT_TRUE(CommandsOf(0x31).empty());
  platform::AdvanceTestClock(1);
  EXPECT_EQ(driver->WaitForStartKey(), 0x10000u);
  EXPECT_EQ(CommandsOf(0x31).size(), 1u) << "the document is fed first";
  EXPECT_EQ(Scanner().SheetsFed(), 1u);
}

TEST_F(PanelModel, PaperLiftedBeforeTheDelayRestartsTheTimer) {
  StartPanel();
  d().Set(TagMember::ManualFeedEx, 3);
  d().Set(TagMember::TagScanWait, 2);
  driver->WaitForStartKey();
  platform::AdvanceTestClock(1500);
  Scanner().SetPaperLifted(true);
  EXPECT_EQ(driver->WaitForStartKey(), 0u);
  EXPECT_FALSE(driver->pM->m_bPaperSeen.load());
  Scanner().SetPaperLifted(false);
  // 2500 ms have passed since the document was first seen, more than the delay of 2000. The poll
  // still waits because the lifted paper cleared the first sighting, and the delay counts from
  // this poll, ending with the 2001 ms below.
  platform::AdvanceTestClock(1000);
  EXPECT_EQ(driver->WaitForStartKey(), 0u) << "seen again: the delay starts over";
  platform::AdvanceTestClock(2001);
  EXPECT_EQ(driver->WaitForStartKey(), 0x10000u);
}

TEST_F(PanelModel, PollWhileTheDriverEndsReportsStop) {
  StartPanel();
  d().Set(TagMember::ManualFeedEx, 2);
  // Manual feed 2 neither positions a sheet nor starts by itself, and no key is pressed, so the
  // stop can come only from the driver ending.
  driver->pM->m_bDriverTerminated = 1;
  EXPECT_EQ(driver->WaitForStartKey(), 0x20000u);
  driver->pM->m_bDriverTerminated = 0;
}

TEST_F(PanelModel, PrescanTimerReadsTheFlags) {
  StartPanel();
  Scanner().PressKey(devsim::PanelKey::Stop);
  // The 1 is there to be overwritten: the timer stores the whole set of flags and adds nothing to
  // the old value. Its return value is separate, 0 to go on and the cancel code once the driver
  // ends.
  uint32_t flags = 1;
  EXPECT_EQ(driver->PrescanTimer(&flags), 0);
  EXPECT_EQ(flags, 0x20000u);
  EXPECT_EQ(CommandsOf(0x00).size(), 1u) << "TEST UNIT READY";
  driver->pM->m_bDriverTerminated = 1;
  EXPECT_EQ(driver->PrescanTimer(&flags), ZON_ERR_CANCEL);
  driver->pM->m_bDriverTerminated = 0;
}

TEST_F(PanelModel, PanelReadFillsTheModelsSlots) {
  StartPanel();
  PutPanel(77, true, true, true, true);
  Scanner().PressKey(devsim::PanelKey::Stop);
  PanelStateRecord r{};
  Panel().GetReadPanel(&r);
  EXPECT_EQ(r.lStartKey, 0);
  EXPECT_EQ(r.lStopKey, 1);
  // The separation key of the panel page fills the new-file slot of this record.
  EXPECT_EQ(r.lNewFileKey, 1);
  EXPECT_EQ(r.lCountOnlyKey, 1);
  EXPECT_EQ(r.lMFKey, 1);
  EXPECT_EQ(r.lStartLED, 1);
  EXPECT_EQ(r.dwPanelCounter, 77u);
  EXPECT_EQ(r.lAE + r.lBorderNone + r.lRotation + r.ucBrightness, 0);
  EXPECT_EQ(driver->pM->m_bStopKeyDeferred, 1) << "a stop outside the scan thread's loop is deferred";
  // The clock has not moved since the first call, so this read is also free of the one-second
  // pause that holds back the panel flags.
  Panel().GetReadPanel(&r);
  EXPECT_EQ(CommandsOf(0x28).size(), 2u) << "no cache";
}

TEST_F(PanelModel, ScanReadPanelKeepsZerosInThisModel) {
  StartPanel();
  // The 0xFF fill shows that the kept state is really written with zeros, even with the start key
  // pressed, and not just left alone.
  std::memset(driver->pM->m_abKeptPanelState, 0xFF, sizeof(driver->pM->m_abKeptPanelState));
  Scanner().PressKey(devsim::PanelKey::Start);
  driver->StartKeyPressed();
  for (BYTE b : driver->pM->m_abKeptPanelState) ASSERT_EQ(b, 0);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(PanelModel, MarginsOfTheFrontServeTheBack) {
  StartPanel();
  LONG* margins = driver->pM->m_alMarginAmount;
  for (int i = 0; i < 4; ++i) margins[i] = 5;
  // On the back side the call returns without a command and the fives stay. On the front it reads
  // 16 bytes of data type 0x80.
  driver->m_bFront = false;
  Panel().AmountOfMargin();
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(margins[0], 5);
  driver->m_bFront = true;
  Panel().AmountOfMargin();
  EXPECT_EQ(CommandsOf(0x28), (std::vector<Bytes>{{0x28, 0, 0x80, 0, 0, 0x01, 0, 0, 16, 0}}));
  EXPECT_TRUE(Logged("SCSI READ Command   -->>  AmountOfMargin Data Read END"));
}

TEST_F(PanelModel, FailedMarginReadZeroesThemAndThrows) {
  devsim::SimConfig config = Usb();
  devsim::SenseRule fault;
  fault.opcode = 0x28;
  fault.key = 4;
  fault.asc = 0x80;
  fault.ascq = 1;
  config.faults.senses.push_back(fault);
  StartPanel(config);
  // After a failed read the old fives must not pass for the page's margins, so they are zeroed
  // before the code is thrown.
  for (int i = 0; i < 4; ++i) driver->pM->m_alMarginAmount[i] = 5;
  driver->m_bFront = true;
  EXPECT_THROW(Panel().AmountOfMargin(), int32_t);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(driver->pM->m_alMarginAmount[i], 0);
  EXPECT_TRUE(Logged("SCSI READ Command ERROR!!!!  -->>  AmountOfMargin"));
  bool bThrowLine = false;
  // A search that may match at position 0 alone tests for a beginning, so the code after the dash
  // may be any value.
  for (const std::string& line : LogLines()) bThrowLine = bThrowLine || line.rfind("PelmoNative(2448) : throw -", 0) == 0;
  EXPECT_TRUE(bThrowLine);
}

TEST_F(PanelModel, ManualFeedSwitchOfTheScanModePage) {
  StartPanel();
  // A nonzero second argument asks without changing; with 0 the first argument is set and
  // answered.
  EXPECT_EQ(driver->GetScanMode(0, 1), 0);
  EXPECT_TRUE(CommandsOf(0xD6).empty()) << "a query writes nothing";
  EXPECT_EQ(CommandsOf(0xD5), (std::vector<Bytes>{{0xD5, 0, 0x32, 0, 20, 0}}));
  EXPECT_EQ(driver->GetScanMode(1, 0), 1);
  const std::vector<Bytes> pages = DataOf(0xD6);
  ASSERT_EQ(pages.size(), 1u);
  // The page is 20 bytes: four of header, the page code 0x32, the length byte and the 14 bytes it
  // counts. It is read, changed and written back whole, so the other settings in it must come back
  // as they were.
  Bytes expected(20, 0);
  expected[4] = 0x32;
  expected[5] = 14;
  expected[7] = 1;
  expected[10] = 0x80;
  EXPECT_EQ(pages[0], expected) << "only the manual-feed bit changed";
  EXPECT_EQ(driver->GetScanMode(1, 1), 1);
  // Setting 2 answers 2, yet the query after it finds the switch off.
  EXPECT_EQ(driver->GetScanMode(2, 0), 2);
  EXPECT_EQ(driver->GetScanMode(0, 1), 0);
}

TEST_F(PanelModel, CheckScanSizeBytesAndTheKeptResult) {
  StartPanel();
  struct Case {
    bool both, front;
    Bytes data;
  };
  // Each byte names a side, 0 for the front and 1 for the back, with the side asked about first.
  // Both sides asked from the back give {1, 0}; one side gives a single byte. Byte 4 of the
  // command is the count of these bytes.
  for (const Case& c : {Case{true, false, {1, 0}}, Case{true, true, {0, 1}}, Case{false, true, {0}},
                        Case{false, false, {1}}}) {
    ClearCommands();
    EXPECT_FALSE(Panel().CheckSize(false, c.both, c.front)) << "no page scanned: the command fails";
    ASSERT_EQ(CommandsOf(0xC6).size(), 1u);
    EXPECT_EQ(CommandsOf(0xC6)[0], (Bytes{0xC6, 0, 0, 0, static_cast<uint8_t>(c.data.size()), 0}));
    EXPECT_EQ(DataOf(0xC6)[0], c.data);
  }
}

TEST_F(PanelModel, CheckScanSizeMismatchIsKept) {
  devsim::SimConfig config = Usb();
  devsim::SenseRule shortRead;
  shortRead.opcode = 0xC6;
  // The incorrect-length bit of the sense data is how the scanner reports a size that does not
  // match. CheckSize answers it with true, while the plain failure in the test above gives false.
  shortRead.ili = true;
  config.faults.senses.push_back(shortRead);
  StartPanel(config);
  EXPECT_TRUE(Panel().CheckSize(false, false, true));
  ClearCommands();
  // With the first argument true the kept result is answered and the scanner is not asked again.
  EXPECT_TRUE(Panel().CheckSize(true, false, true));
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(Logged("CheckSize Error"));
}

TEST_F(PanelModel, ImprinterTextCutAt64) {
  StartPanel();
  Bytes page(90, 0);
  page[4] = 0x34;
  page[5] = 84;
  // The text fills bytes 6 to 69 and the page's length byte is 84, the 90 bytes less the first
  // six. The Z at byte 70 directly follows the text without a terminator, so reading past 64
  // characters would take it in.
  for (size_t i = 0; i < 64; ++i) page[6 + i] = static_cast<uint8_t>('A' + i % 26);
  page[70] = 'Z';  // the print position after the text
  const BYTE define[6] = {0xD6, 0x10, 0, 0, 90, 0};
  driver->WriteDataRaw(define, page.data(), 90);
  char text[100];
  Panel().GetAddonImprinterString(text, sizeof text);
  EXPECT_EQ(std::string(text).size(), 64u);
  EXPECT_EQ(text[0], 'A');
  // A buffer of 10 holds nine characters and the terminator.
  char shortBuffer[10];
  Panel().GetAddonImprinterString(shortBuffer, sizeof shortBuffer);
  EXPECT_STREQ(shortBuffer, "ABCDEFGHI");
  EXPECT_EQ(CommandsOf(0xD5).back(), (Bytes{0xD5, 0x10, 0x34, 0, 90, 0}));
}

TEST_F(PanelModel, TabPagesOfTheDialogs) {
  StartPanel();
  struct Case {
    int32_t kind;
    const char* text;
  };
  const Case cases[] = {
      {0, "TAB_BASIC_SETTING|TAB_BRIGHTNESS_SETTING|TAB_IMAGEPROCESSING_SETTING|TAB_OTHERS_SETTING,Properties for %1"},
      {1, "TAB_HOSTDIRECT_BASIC_SETTING|TAB_BRIGHTNESS_SETTING|TAB_IMAGEPROCESSING_SETTING|TAB_OTHERS_SETTING,"
          "Properties for %1"},
      {2, "TAB_TWAIN_BASIC_SETTING|TAB_BRIGHTNESS_SETTING|TAB_TWAIN_IMAGEPROCESSING_SETTING|TAB_TWAIN_OTHERS_SETTING,"
          "Properties for %1"},
      {5, "TAB_BRIGHTNESS_SETTING|TAB_IMAGEPROCESSING_SETTING|TAB_OTHERS_SETTING,Properties for %1"},
  };
  for (const Case& c : cases) {
    // The name is filled with x so that a missing terminator would show as extra characters in the
    // comparison.
    std::string name(SDKDriverBaseC::SDK_DIALOG_NAME_SIZE, 'x');
    uint8_t sheet = 0;
    driver->GetDialogName(c.kind, name.data(), &sheet, nullptr);
    EXPECT_STREQ(name.c_str(), c.text) << c.kind;
    EXPECT_EQ(sheet, 1) << c.kind;
  }
}

TEST_F(PanelModel, TransferCapOf4MiB) {
  StartPanel();
  EXPECT_LE(driver->GetMaxTransferBytes(0), 0x400000);
  // The qualified call gets the base class's own limit. The cap can lower that limit but does not
  // raise a smaller one.
  EXPECT_EQ(driver->GetMaxTransferBytes(0), std::min(driver->SDKDriverC::GetMaxTransferBytes(0), 0x400000));
}

}  // namespace
}  // namespace km::test

namespace km::test {
namespace {

// Whether the page is checked by the driver's software.
TEST_F(PanelModel, DetectionBySoftware) {
  StartPanel();
  struct Case {
    const char* name;
    int32_t samples, bits, resolution, autoSize, width, length, textEnhanced, compression, readPage;
    bool expected;
  };
  // Colour is judged by its size: 5000 x 7000 x 3 is 105,000,000 bytes and refused, 1000 x 1000 x
  // 3 is 3,000,000 and accepted. The 65536 x 2731 page has 4,295,491,584 bits, just above 2^32; in
  // 32 bits that would wrap to 524,288 and look small, so the product must be formed in a wider
  // type.
  const Case cases[] = {
      {"grey page", 1, 8, 300, 0, 2000, 3000, 0, 0, 0, true},
      {"text enhancement", 1, 8, 300, 0, 2000, 3000, 1, 0, 0, false},
      {"bitonal page", 1, 1, 300, 1, 2000, 3000, 0, 6, 4, true},
      {"colour at 600 dpi with automatic size", 3, 8, 600, 1, 100, 100, 0, 0, 0, false},
      {"colour of 105,000,000 bytes", 3, 8, 300, 0, 5000, 7000, 0, 0, 0, false},
      {"colour whose size passes 32 bits", 3, 8, 300, 0, 65536, 2731, 0, 0, 0, false},
      {"small colour page", 3, 8, 300, 0, 1000, 1000, 0, 0, 0, true},
      {"JPEG page read whole", 1, 8, 300, 0, 2000, 3000, 0, 6, 4, false},
      {"JPEG page read otherwise", 1, 8, 300, 0, 2000, 3000, 0, 6, 2, true},
  };
  for (const Case& c : cases) {
    // The image type has to agree with the samples and bits set below: 2 for colour, 0 for bitonal
    // and 1 for grey.
    p().imageType = c.samples == 3 ? 2 : c.bits <= 1 ? 0 : 1;
    d().Set(TagMember::SamplesPerPixel, c.samples);
    d().Set(TagMember::BitsPerSample, c.bits);
    d().Set(TagMember::XResolution, c.resolution);
    d().Set(TagMember::YResolution, c.resolution);
    d().Set(TagMember::TagAutoSize, c.autoSize);
    d().Set(TagMember::ImageWidth, c.width);
    d().Set(TagMember::ImageLength, c.length);
    d().Set(TagMember::FilterTextEnhanced, c.textEnhanced);
    d().Set(TagMember::TagReadPage, c.readPage);
    driver->pM->m_CommandData.lCompressionType = c.compression;
    EXPECT_EQ(driver->IsImageDetectBySoftware(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace km::test

#include "driver/helpers/RuvPanelC.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "testsupport/MakerModules.h"

namespace km::test {
namespace {

// The buffer begins empty, so a control without text gives an empty string; text beyond 127
// characters is cut.
std::string ItemText(HWND hWnd, int32_t id) {
  char text[128] = "";
  GetWindowText(GetDlgItem(hWnd, id), text, sizeof text);
  return text;
}

TEST_F(PanelModel, ScanPanelTexts) {
  StartPanel();
  InstallMakerModule(m_root, "ruvpanel.so");
  km::driver::RuvPanelC panel(&driver->PanelHost(), "KM310.DLG");
  // The driver borrows the address of a local object, so the pointer is taken back at the end of
  // the test, before the panel goes out of scope.
  driver->pM->m_pRuvPanel = &panel;

  EXPECT_TRUE(driver->CreateScanPanel(0));
  HWND hWnd = panel.GetWindowHandle(1);
  ASSERT_NE(hWnd, nullptr);
  // Without an entry of their own the qualified texts show their plain form.
  EXPECT_EQ(ItemText(hWnd, 1025), "Start");
  EXPECT_EQ(ItemText(hWnd, 1024), "Stop");
  EXPECT_EQ(ItemText(hWnd, 1023), "");
  EXPECT_EQ(ItemText(hWnd, 1026), "Waiting for user operation...");
  struct Case {
    int32_t flags;
    const char* text;
  };
  // The text says scanning when bit 2 is set and bit 1 is not: 2 and 6 give it, while 3, with both
  // bits, and 0 give the waiting text.
  for (const Case& c : {Case{2, "Scanning..."}, Case{3, "Waiting for user operation..."}, Case{6, "Scanning..."},
                        Case{0, "Waiting for user operation..."}}) {
    driver->SetPanelState(c.flags, 0);
    EXPECT_EQ(ItemText(hWnd, 1026), c.text) << c.flags;
  }
  // A panel that exists is not made again, nor are its texts set again.
  SetDlgItemText(hWnd, 1025, "kept");
  EXPECT_FALSE(driver->CreateScanPanel(0));
  EXPECT_EQ(panel.GetWindowHandle(1), hWnd);
  EXPECT_EQ(ItemText(hWnd, 1025), "kept");

  // The states show or hide the panel only under its option that follows the state; a state with
  // both bits hides it and then shows it.
  struct Shown {
    DWORD panelFlags;
    int32_t flags;
    bool before, after;
  };
  // Without the 0x80 option the window stays as it was. With it, bit 2 shows the window, bit 1
  // hides it, and 4, which has neither, leaves it alone, hence the two rows for 4 with different
  // starting states.
  for (const Shown& c : {Shown{0, 2, false, false}, Shown{0, 1, true, true}, Shown{0x80, 2, false, true},
                         Shown{0x80, 1, true, false}, Shown{0x80, 3, false, true}, Shown{0x80, 4, false, false},
                         Shown{0x80, 4, true, true}}) {
    ShowWindow(hWnd, c.before ? SW_SHOW : SW_HIDE);
    driver->pM->m_dwPanelFlags = c.panelFlags;
    driver->SetPanelState(c.flags, 0);
    EXPECT_EQ(IsWindowVisible(hWnd) != FALSE, c.after) << c.panelFlags << "/" << c.flags;
  }
  driver->pM->m_dwPanelFlags = 0;

  driver->SetPanelState(2, 0);
  ShowWindow(hWnd, SW_SHOW);
  // When this environment variable names a path, a picture of the panel is saved there; otherwise
  // the step is skipped.
  const char* png = std::getenv("KM310_PANEL_PNG");
  if (png) {
    EXPECT_TRUE(platform::ui::SaveWindowPng(hWnd, png));
  }
  driver->pM->m_pRuvPanel = nullptr;
}

// ---- The scan panel library's waits ----

// The scan-panel library installed and a panel object of the driver's, with its window or
// without; the driver lets go of it at the end.
class PanelWaitScope {
 public:
  PanelWaitScope(const ScopedRoot& root, PelmoDriverC& driver, bool bWindow) : m_Driver(driver) {
    // The library is installed before the panel object is made, and the window is created after
    // the scanner's information has been sent.
    InstallMakerModule(root, "ruvpanel.so");
    m_pPanel = std::make_unique<km::driver::RuvPanelC>(&driver.PanelHost(), "KM310.DLG");
    m_pPanel->SendScannerInfo();
    if (bWindow) {
      EXPECT_NE(m_pPanel->CreatePanel(nullptr, 0), 0);
    }
    // The prescan's exchange without an image pass: the waits alone.
    km::ruvpanel::PanelPrescanScript script{sizeof(script), 0, 64, 0, 0, 0, 0};
    m_pPanel->CallDll(nullptr, km::ruvpanel::kSetPrescanScript, 0, &script);
    // The driver gets a plain pointer and this scope keeps the ownership.
    driver.pM->m_pRuvPanel = m_pPanel.get();
  }
  // The body runs before the members are destroyed, so the driver has dropped the pointer by the
  // time the panel is deleted.
  ~PanelWaitScope() { m_Driver.pM->m_pRuvPanel = nullptr; }
  PanelWaitScope(const PanelWaitScope&) = delete;
  PanelWaitScope& operator=(const PanelWaitScope&) = delete;
  // The panel's own start button, clicked.
  void ClickStart() {
    HWND hWnd = m_pPanel->GetWindowHandle(1);
    // SendMessage returns after the click has been handled, so the start is already recorded when
    // the wait begins.
    SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hWnd, 1000)));
  }

 private:
  PelmoDriverC& m_Driver;
  std::unique_ptr<km::driver::RuvPanelC> m_pPanel;
};

TEST_F(PanelModel, SeparationWaitRunsThroughTheScanPanelUntilStartOrStop) {
  struct Case {
    const char* name;
    int32_t manualFeed;
    bool latchedStop, panelStart;
    uint32_t expected;
    bool fed;
  };
  const Case cases[] = {
      {"a positioned sheet starts (manual feed 1)", 1, false, false, 0x10000, true},
      {"a stop latched before the wait ends it at the second poll", 2, true, false, 0x20000, false},
      {"the panel's own start button", 2, false, true, 0x10000, false},
  };
  devsim::SimConfig config = Usb();
  config.repeat = 5;
  StartPanel(config);
  PanelWaitScope panel(m_root, *driver, true);
  for (const Case& c : cases) {
    platform::AdvanceTestClock(1000);
    Driver().ResetPollState();
    driver->DriverCommandsC::ObjectPosition(0);
    ClearCommands();
    d().Set(TagMember::ManualFeedEx, c.manualFeed);
    // The wait's first poll just reads and leaves this latch alone, so the stop ends the wait at
    // the second poll. After the wait the latch is used up in all three cases.
    driver->pM->m_bStopKeyDeferred = c.latchedStop;
    if (c.panelStart) panel.ClickStart();
    EXPECT_EQ(driver->PanelSeparation(nullptr, 2, 1), c.expected) << c.name;
    EXPECT_EQ(!CommandsOf(0x31).empty(), c.fed) << c.name;
    EXPECT_FALSE(driver->pM->m_bSeparationWaitEntered.load()) << c.name;
    EXPECT_EQ(driver->pM->m_bStopKeyDeferred, 0) << c.name;
    EXPECT_FALSE(Scanner().StartLed()) << c.name << ": the lamp is put back after the wait";
  }
}

uint32_t g_nPanelWaitPolls = 0;
// The first poll answers 0, which keeps the panel waiting, and the second ends it with stop. The
// count lives outside the function because a plain function pointer carries no state.
uint32_t StopAtTheSecondPoll(km::driver::RuvPanelHostC*) { return ++g_nPanelWaitPolls == 2 ? 0x20000u : 0u; }

TEST_F(PanelModel, SeparationWaitTakesTheCallersYieldProcedure) {
  StartPanel();
  PanelWaitScope panel(m_root, *driver, true);
  g_nPanelWaitPolls = 0;
  // With manual feed 1 the driver's own poll would load a sheet at once, so the absence of a 0x31
  // command proves that the given procedure replaced it.
  d().Set(TagMember::ManualFeedEx, 1);
  EXPECT_EQ(driver->PanelSeparation(reinterpret_cast<void*>(&StopAtTheSecondPoll), 2, 1), 0x20000u);
  EXPECT_EQ(g_nPanelWaitPolls, 2u);
  EXPECT_TRUE(CommandsOf(0x31).empty()) << "the driver's own poll did not run";
}

TEST_F(PanelModel, SeparationWaitWithoutThePanelWindowStops) {
  StartPanel();
  PanelWaitScope panel(m_root, *driver, false);
  // Manual feed 1 would start on the sheet if a poll ran. Without a window the wait answers stop
  // at once and nothing is fed.
  d().Set(TagMember::ManualFeedEx, 1);
  EXPECT_EQ(driver->PanelSeparation(nullptr, 2, 1), 0x20000u);
  EXPECT_TRUE(CommandsOf(0x31).empty());
}

TEST_F(PanelModel, PrescanRunsThroughThePanelLibrary) {
  struct Case {
    const char* name;
    bool window, stopLatched, ending;
    int32_t expected;
  };
  const Case cases[] = {
      {"accepted", true, false, false, 1},
      {"a stop the scan thread latched cancels", true, true, false, -4701},
      {"the driver ending cancels", true, false, true, -4701},
      {"no panel window", false, false, false, ZON_ERR_PARAM},
  };
  StartPanel();
  p().libraryWaits = true;
  for (const Case& c : cases) {
    // Each case has a panel of its own, with or without a window, and it is gone from the driver
    // before the next case begins.
    PanelWaitScope panel(m_root, *driver, c.window);
    platform::AdvanceTestClock(1000);
    // The flag is a plain byte that other threads may touch, so it is stored through an atomic
    // reference.
    std::atomic_ref<BYTE>(driver->pM->m_bStopRequested).store(c.stopLatched ? 1 : 0);
    driver->pM->m_bDriverTerminated = c.ending;
    EXPECT_EQ(PrescanCode(*driver), c.expected) << c.name;
    driver->pM->m_bDriverTerminated = 0;
    EXPECT_FALSE(Scanner().StartLed()) << c.name;
  }
  // All four cases reach the wait with the lamp lit, even the one that fails for want of a window,
  // and the check in the loop shows it off again afterwards.
  EXPECT_EQ(p().lampDuringWait, std::vector<bool>(4, true));
}

}  // namespace
}  // namespace km::test
