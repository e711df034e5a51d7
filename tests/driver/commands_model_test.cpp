// The KM-310's own commands on the simulated scanner, through the virtual scanner: the capability
// read of page 0xF0, the ready wait, MODE SELECT, OBJECT POSITION with its paper question and
// last-window skip, SCAN and STOP BATCH; and the capability read of a driver started by a host.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "commands_model_fixture.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "object_life_fixture.h"

namespace km::test {
namespace {

// Drives the driver object's command methods one at a time and compares the exact blocks a
// simulated scanner received. Start opens a driver on a newly attached scanner and then clears the
// command log, so what a test reads back is what its own calls sent. Return values, thrown codes,
// the driver log and the message-box journal show what the driver made of the answers. Loops that
// reuse one driver clear those records in each pass, or remember where the log stood. The last
// test goes through a host instance instead, and its log also holds the start.
const Bytes kPageF0Inquiry = {0x12, 0x01, 0xF0, 0x00, 40, 0x00};

// The operation code is byte 0 of a block; at() throws on an empty block instead of reading past
// its end.
size_t CountOf(const std::vector<Bytes>& commands, uint8_t opcode) {
  size_t n = 0;
  for (const Bytes& cdb : commands) n += cdb.at(0) == opcode ? 1 : 0;
  return n;
}

// Automatic colour detection in use for the batch.
class PresentAutoColor : public AutoColorC {
 public:
  // The override answers that no image is to be skipped, so putting this object in place adds no
  // skipping of its own.
  bool SkipImageTransfer(SDKDriverC&) override { return false; }
  void Init() override {}
};

class ModelCommands : public ModelCommandsTest {
 protected:
  // The settings hold their values, as after the start of a driver.
  void StartWithSettings(const devsim::SimConfig& config) {
    Start(config);
    // The tags belong to the driver object, which exists only after Start, so this loop has to
    // come second.
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
  }
  void Set(const char* pszSetting, int32_t lValue) {
    SDKTagBaseC* pTag = driver->FindTagByName(pszSetting);
    ASSERT_NE(pTag, nullptr) << pszSetting;
    // The value is read back because a setting may not keep what it is given, and a case would
    // then run with the wrong input. A failed ASSERT leaves this helper only; the calling test
    // goes on.
    pTag->SetLong(0, lValue);
    ASSERT_EQ(pTag->GetLong(0), lValue) << pszSetting;
  }
};

TEST_F(ModelCommands, InquiryReadsTheWidePage) {
  devsim::SimConfig config = Usb();
  // The width differs on purpose from the 5104 expected below, so the test shows that the driver
  // does not take its width from the page.
  config.capabilities.windowWidth = 7200;
  config.uss = true;
  Start(config);
  InquiryInfo info{};
  EXPECT_EQ(driver->Inquiry(&info, false), &info);
  // Comparing the whole list also proves that this was the only command. In the block, 0x01 asks
  // for a page, 0xF0 names it and 40 is the number of bytes the answer may have.
  EXPECT_EQ(Commands(), std::vector<Bytes>{kPageF0Inquiry});
  EXPECT_EQ(info.wBasicXResolution, 600);
  EXPECT_EQ(info.wBasicYResolution, 600);
  EXPECT_EQ(info.ucXResolutionStep, 1);
  EXPECT_EQ(info.ucYResolutionStep, 1);
  EXPECT_EQ(info.wMaxXResolution, 600);
  EXPECT_EQ(info.wMinYResolution, 50);
  EXPECT_EQ(info.wStandardResolution, 300);
  EXPECT_EQ(info.lWindowWidth, 5104);  // whatever the page says
  EXPECT_EQ(info.lWindowLength, devsim::kMaxWindowLength);
  EXPECT_EQ(info.lImprinter, 0);
  EXPECT_EQ(info.lUss, 1);
  EXPECT_EQ(info.dwSdramSize, devsim::kMemorySize);
  // Answered from the record until forced; a new connection forgets it.
  InquiryInfo again{};
  driver->Inquiry(&again, false);
  EXPECT_EQ(again.lUss, 1);
  EXPECT_EQ(Commands().size(), 1u);
  driver->Inquiry(&again, true);
  EXPECT_EQ(Commands().size(), 2u);
  driver->Close();
  // Start builds its names from "STI - " and four digits, so this name reaches scanner number 0
  // again.
  driver->Open("STI - 0000");
  driver->Inquiry(&again, false);
  EXPECT_EQ(Commands().size(), 3u);
  EXPECT_EQ(Commands().back(), kPageF0Inquiry);
}

TEST_F(ModelCommands, ZeroBasicResolutionLeavesTheRecordUnread) {
  // One axis is zero in each pass: x = 0 gives y = 600, and x = 600 gives y = 0. Either one alone
  // must be refused.
  for (uint16_t x : {0, 600}) {
    devsim::SimConfig config = Usb();
    config.capabilities.basicXResolution = x;
    config.capabilities.basicYResolution = static_cast<uint16_t>(600 - x);
    Start(config);
    InquiryInfo info{};
    // 77 is a marker: if it survives, the failed call wrote nothing into the caller's structure.
    info.lWindowLength = 77;
    EXPECT_EQ(CodeOf([&] { driver->Inquiry(&info, false); }), ZON_ERR_RESOLUTION) << x;
    EXPECT_EQ(info.lWindowLength, 77) << x;
    // The next call reads the scanner again.
    EXPECT_EQ(CodeOf([&] { driver->Inquiry(&info, false); }), ZON_ERR_RESOLUTION) << x;
    // Two calls gave two INQUIRY commands, so a refused page is not kept as a valid record.
    EXPECT_EQ(CountOf(Commands(), 0x12), 2u) << x;
    // Commands() looks at the first attached scanner. Without the reset the next pass would add a
    // second one and count the commands of the old one. The driver goes first because its
    // connection is still open.
    driver.reset();
    devsim::ResetScanners();
  }
}

TEST_F(ModelCommands, InquiryOnTheSimulatedConnection) {
  // Start attaches a scanner even when another connection name is given, which its ClearCommands
  // needs; the driver itself is opened on "None".
  Start(Usb(), true, "None");
  InquiryInfo info{};
  driver->Inquiry(&info, false);
  EXPECT_EQ(info.wBasicXResolution, 600);
  EXPECT_EQ(info.wBasicYResolution, 600);
  EXPECT_EQ(info.lWindowWidth, 5104);
  EXPECT_EQ(info.lWindowLength, 8400);
  EXPECT_EQ(info.dwSdramSize, 134217728u);
  EXPECT_EQ(info.lImprinter, 0);
}

TEST_F(ModelCommands, InquiryBeforeTheStartSendsNothing) {
  Start(Usb());
  driver->m_bStarted = false;
  InquiryInfo info{};
  // Even a forced read stops before the scanner when the driver does not count as started, and it
  // ends with the same code as a zero resolution.
  EXPECT_EQ(CodeOf([&] { driver->Inquiry(&info, true); }), ZON_ERR_RESOLUTION);
  EXPECT_TRUE(Commands().empty());
  driver->m_bStarted = true;
  // The refused call must leave no record behind: info is still all zero, so the 600 can only come
  // from this call.
  driver->Inquiry(&info, false);
  EXPECT_EQ(info.wBasicXResolution, 600);
}

TEST_F(ModelCommands, CheckUnitReadyWaitsWithDoublingPauses) {
  struct Case {
    uint32_t notReady;
    int32_t result;
    size_t tests;
    int pausedMs;  // at least
  };
  // The bounds fit pauses of 100, 200, 400 and 800 ms. With three refusals the fourth test
  // succeeds after 100 + 200 + 400 = 700 ms. With 1000 refusals the driver gives up after four
  // tests, and the pause after the last one counts too: 1500 ms.
  for (const Case& c : {Case{3, 0, 4, 700}, Case{1000, ZON_ERR_NOTREADY, 4, 1500}}) {
    devsim::SimConfig config = Usb();
    config.faults.notReadyCount = c.notReady;
    Start(config);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver->CheckUnitReady(), c.result) << c.notReady;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(c.pausedMs)) << c.notReady;
    EXPECT_EQ(CountOf(Commands(), 0x00), c.tests) << c.notReady;
    driver.reset();
    devsim::ResetScanners();
  }
  // Another failure ends the wait at once.
  devsim::SimConfig config = Usb();
  // Waiting does not help against an open cover, so a single TEST UNIT READY is expected.
  config.faults.coverOpen = true;
  Start(config);
  EXPECT_EQ(driver->CheckUnitReady(), ZON_ERR_COVEROPEN);
  EXPECT_EQ(CountOf(Commands(), 0x00), 1u);
}

TEST_F(ModelCommands, ModeSelectDeclaresTheDeviceUnit) {
  StartWithSettings(Usb());
  // The bytes expected are the same for both resolutions, which shows that the scan resolution has
  // no part in the unit.
  for (int32_t resolution : {200, 600}) {
    if (SDKTagBaseC* pTag = driver->FindTagByName("XResolution")) {
      // A code thrown by the setting is dropped here.
      try {
        pTag->SetRational(0, SDKRatC(resolution));
      } catch (int32_t) {
      }
    }
    ClearCommands();
    EXPECT_EQ(driver->ModeSelect(), 0);
    EXPECT_EQ(Commands(), (std::vector<Bytes>{{0x15, 0x10, 0x00, 0x00, 0x0C, 0x00}}));
    // After the four header bytes comes page 0x03 with six bytes of content. Its unit is stored
    // high byte first: 0x04B0 is 1200. The 0x0C in the command is the length of these 12 bytes.
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{{0, 0, 0, 0, 0x03, 0x06, 0x00, 0x00, 0x04, 0xB0, 0x00, 0x00}}));
  }
  // The unit is the one the driver object took from its model when it was made.
  driver->pM->m_CommandData.wBaseResolution = 600;
  ClearCommands();
  EXPECT_EQ(driver->ModeSelect(), 0);
  // 0x0258 is 600, so the unit is read from the command data at each call.
  EXPECT_EQ(DataOut(), (std::vector<Bytes>{{0, 0, 0, 0, 0x03, 0x06, 0x00, 0x00, 0x02, 0x58, 0x00, 0x00}}));
  driver->pM->m_CommandData.wBaseResolution = 1200;
}

TEST_F(ModelCommands, ObjectPositionConfirmsThePaper) {
  struct Case {
    const char* name;
    uint8_t type;
    const char* option;  // "ObjectPosition"
    int32_t bScan;
    int answer;
    int32_t result;
    bool asked;
  };
  const Case cases[] = {
      {"unload never asks", 0, "1", 0, IDNO, 0, false},
      {"option off", 1, "0", 0, IDNO, 0, false},
      {"answered yes", 1, "1", 0, IDYES, 0, true},
      {"answered no", 2, "1", 0, IDNO, ZON_ERR_NOPAGE, true},
      {"while scanning", 1, "1", 1, IDNO, 0, false},
  };
  StartWithSettings(Usb());
  for (const Case& c : cases) {
    // The option is rewritten between calls on the same driver, so ObjectPosition has to look it
    // up in each call.
    km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), "ObjectPosition", c.option);
    driver->pM->m_ScannerState.bScan = c.bScan;
    // The policy holds a reference to the current case; it is replaced at the top of each pass,
    // before the command that may ask.
    km::platform::SetMessageBoxPolicy([&](const km::platform::MessageBoxRecord&) { return c.answer; });
    km::platform::ClearMessageBoxJournal();
    ClearCommands();
    // The driver log grows through all cases, so the lines are taken from this position on.
    const size_t before = LogLines().size();
    EXPECT_EQ(CodeOf([&] { driver->ObjectPosition(c.type); }), c.result) << c.name;
    // The command went out before the question.
    EXPECT_EQ(Commands(), (std::vector<Bytes>{{0x31, c.type, 0, 0, 0, 0, 0, 0, 0, 0}})) << c.name;
    const auto boxes = km::platform::MessageBoxJournal();
    // This has to be an ASSERT, since boxes[0] is read below.
    ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u) << c.name;
    if (c.asked) {
      EXPECT_EQ(boxes[0].text, "Paper is detected. Really?");
      EXPECT_EQ(boxes[0].caption, "ObjectPosition");
      // The mask leaves the button set and drops the icon and default-button flags.
      EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNO);
    }
    const std::vector<std::string> lines = LogLines();
    const std::vector<std::string> since(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    EXPECT_EQ(since.front(), "SCSI ObjectPosition Start") << c.name;
    // The end line is written only on success: after the answer no, the error leaves the method
    // before it.
    EXPECT_EQ(std::find(since.begin(), since.end(), "SCSI ObjectPosition End") != since.end(), c.result == 0)
        << c.name;
  }
}

TEST_F(ModelCommands, ObjectPositionSkipsTheLastWindowUnderAutomaticColour) {
  struct Case {
    const char* name;
    int32_t window;
    int32_t frontWindows;
    int32_t backWindows;
    bool front;
    bool skipped;
  };
  // A window is the last one when its number equals the count of its side, with back windows
  // counted below zero: -2 is the last of two. In the second and fourth cases the other side's
  // count is 1, so comparing with the wrong side would skip them.
  const Case cases[] = {
      {"last front window", 1, 1, 1, true, true},
      {"not the last front window", 1, 2, 1, true, false},
      {"back window -2 of two", -2, 1, 2, false, true},
      {"back window -1 of two", -1, 1, 2, false, false},
  };
  StartWithSettings(Usb());
  km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), "ObjectPosition", "1");
  km::platform::SetMessageBoxPolicy([](const km::platform::MessageBoxRecord&) { return IDYES; });
  driver->pM->m_pcAutoColor = std::make_unique<PresentAutoColor>();
  for (const Case& c : cases) {
    Set("WindowCountFront", c.frontWindows);
    Set("WindowCountBack", c.backWindows);
    Set("Window", c.window);
    driver->pM->m_bFrontSide = c.front ? 1 : 0;
    km::platform::ClearMessageBoxJournal();
    ClearCommands();
    const size_t before = LogLines().size();
    // The skip is no error, and it comes after the command: one block is sent in every case, and
    // only the question and the end line are left out.
    EXPECT_EQ(driver->ObjectPosition(1), 0) << c.name;
    EXPECT_EQ(Commands().size(), 1u) << c.name;
    const std::vector<std::string> lines = LogLines();
    const std::vector<std::string> since(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    auto logged = [&](const char* text) { return std::find(since.begin(), since.end(), text) != since.end(); };
    EXPECT_EQ(logged("SCSI_ObjectPosition 2ndWindow Skip"), c.skipped) << c.name;
    EXPECT_EQ(logged("SCSI ObjectPosition End"), !c.skipped) << c.name;
    EXPECT_EQ(km::platform::MessageBoxJournal().size(), c.skipped ? 0u : 1u) << c.name;
  }
}

TEST_F(ModelCommands, ScanNamesItsWindowsAndClearsTheSidesCounter) {
  struct Case {
    const char* name;
    bool duplex;
    bool front;
    Bytes cdb;
    Bytes data;
    int32_t result;
    int32_t frontCount;  // the counters afterwards, from 3 and 4
    int32_t backCount;
  };
  // Byte 4 of the block is the length of the window list that follows as data: one byte for each
  // window, 0 for the front and 1 for the back. With both sides only the front counter is cleared.
  const Case cases[] = {
      {"both sides", true, true, {0x1B, 0, 0, 0, 2, 0}, {0, 1}, 0, 0, 4},
      {"front only", false, true, {0x1B, 0, 0, 0, 1, 0}, {0}, 0, 0, 4},
      {"back only", false, false, {0x1B, 0, 0, 0, 1, 0}, {1}, 0, 3, 0},
      {"refused", false, false, {0x1B, 0, 0, 0, 1, 0}, {1}, ZON_ERR_PAPERJAM, 3, 4},
  };
  devsim::SimConfig config = Usb();
  config.duplex = true;
  config.generated.assign(8, devsim::PageRecipe{});
  // The rule refuses the fourth SCAN, so the "refused" case must stay fourth in the table; a case
  // put before it would receive the error instead.
  config.faults.senses.push_back(devsim::SenseRule{0x1B, 4, 0x3, 0x80, 0x00, false, 0});
  Start(config);
  // SCAN refers to windows by number, so both are defined first. Their SET WINDOW blocks are
  // cleared from the log in the loop.
  SetGreyWindows(300);
  for (const Case& c : cases) {
    // Different values, neither of them zero, show which counter was cleared and which was left
    // alone.
    driver->pM->m_CommandData.alReSamplingCounter[0] = 3;
    driver->pM->m_CommandData.alReSamplingCounter[1] = 4;
    ClearCommands();
    EXPECT_EQ(CodeOf([&] { driver->Scan(c.duplex, c.front); }), c.result) << c.name;
    ASSERT_FALSE(Commands().empty()) << c.name;
    // Only the first block is compared, so commands that follow the SCAN do not matter here.
    EXPECT_EQ(Commands()[0], c.cdb) << c.name;
    EXPECT_EQ(DataOut()[0], c.data) << c.name;
    // A refused SCAN keeps 3 and 4, so the counter is cleared only once the scanner has accepted
    // the command.
    EXPECT_EQ(driver->pM->m_CommandData.alReSamplingCounter[0], c.frontCount) << c.name;
    EXPECT_EQ(driver->pM->m_CommandData.alReSamplingCounter[1], c.backCount) << c.name;
  }
}

TEST_F(ModelCommands, StopBatchSendsSixBytes) {
  Start(Usb());
  EXPECT_EQ(driver->StopBatch(), 0);
  EXPECT_EQ(Commands(), (std::vector<Bytes>{{0xD8, 0, 0, 0, 0, 0}}));
}

// ---- A driver started by a host ----

class ModelStart : public lifetest::DriverLife {};

TEST_F(ModelStart, StartReadsTheCapabilityPage) {
  UseStillImageScanner();
  lifetest::HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  const auto log = km::devsim::AttachedScanners().front().target->CommandLog();
  size_t reads = 0;
  // Whole blocks are compared, because an INQUIRY for another page has the same operation code.
  // The log was taken before the Inquiry call below, so the one read belongs to Open and Start.
  for (const auto& cdb : log) reads += Bytes(cdb.begin(), cdb.end()) == kPageF0Inquiry ? 1 : 0;
  EXPECT_EQ(reads, 1u);
  // Through the virtual scanner, and kept for the driver's readers.
  EXPECT_NE(instance.Driver().pM->m_bVirtualScannerUsed, 0);
  InquiryInfo info{};
  instance.Driver().Inquiry(&info, false);
  EXPECT_EQ(info.lWindowWidth, 5104);
  EXPECT_EQ(info.dwSdramSize, devsim::kMemorySize);
  EXPECT_EQ(instance.Close(), 0);
}

}  // namespace
}  // namespace km::test
