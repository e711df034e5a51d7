// The KM-310's DEFINE SCAN MODE as the simulated scanner receives it: the scan-mode, drop-out and
// add-on pages, the renewal while a scan runs, the document limit, the separation, the colours
// of each side's window and the colour table they call for.
#include <gtest/gtest.h>

#include <functional>

#include "commands_window_fixture.h"
#include "testsupport/MakerModules.h"

namespace km::test {
namespace {

// Fixture that starts the windowed driver against the simulated scanner and leaves it in the state
// Reset sets. Define then runs the command and hands back the pages, so a test mostly changes
// settings, calls Define and compares bytes by their position in a page.
class ModelScanMode : public WindowSettingsTest {
 protected:
  // The module goes into the test's root before the driver starts, and Reset comes last because it
  // writes into the driver's private data, which exists once StartWindowed has run.
  void SetUp() override {
    WindowSettingsTest::SetUp();
    InstallMakerModule(m_root, "ruvdlg.so");
    StartWindowed();
    Reset();
  }
  // The suite's settings and a front-only batch of up to five pages.
  void Reset() {
    // The table is emptied before the defaults go in, so a setting made by an earlier case of a
    // loop can't linger where the defaults don't overwrite it. Reset leaves the separation, the
    // resampling mode and the current window alone; a test that changes those must put them back
    // itself or rely on their staying.
    d().settings.clear();
    DefaultSettings();
    d().Set(TagMember::WindowCountFront, 1);
    d().Set(TagMember::WindowCountBack, 1);
    DriverPrivateData& data = *driver->pM;
    // Five is the number that turns up in bytes 12 and 13 of the scan-mode page, unless a case
    // divides or replaces it.
    data.m_CommandData.lScanAheadMaxPages = 5;
    data.m_CommandData.lScanSource = 0;
    data.m_bDuplex = 0;
    data.m_bFrontSide = 1;
    data.m_ScanArea[0].bSizeNotice = 0;
  }
  // Runs DEFINE SCAN MODE and answers the pages sent (each 20 bytes).
  std::vector<Bytes> Define(int32_t batch = 1, int32_t samples = 0, int32_t dropOut = 0, int32_t rgb = 0,
                            int32_t range = 0) {
    // The log is cleared first, so the answer holds the pages of this call and not those of an
    // earlier Define. The third argument of DefineScanMode stays 0 throughout.
    ClearCommands();
    EXPECT_EQ(driver->DefineScanMode(batch, samples, 0, dropOut, rgb, range), 0);
    return DataOf(0xD6);
  }
};

TEST_F(ModelScanMode, ThreePagesOfABatch) {
  // A value other than 0, so that its place in the drop-out page can be seen: byte 7 of the second
  // page.
  d().Set(TagMember::EdgeEmphasisIntensity, 3);
  const std::vector<Bytes> pages = Define();
  ASSERT_EQ(pages.size(), 3u);
  // The fifth byte of the command block is the data length, 20. In the pages themselves byte 4 is
  // the page code and byte 5 the length of what follows it: 20 - 6 = 14.
  for (const Bytes& cdb : CommandsOf(0xD6)) EXPECT_EQ(cdb, (Bytes{0xD6, 0x10, 0, 0, 20, 0}));
  // Byte 10 carries the batch bit 0x40 and bytes 12 and 13 the document limit 5. The codes of the
  // three pages, 0x32, 0x36 and 0x30, also fix the order in which they are sent.
  EXPECT_EQ(pages[0], (Bytes{0, 0, 0, 0, 0x32, 14, 0, 0, 0, 0, 0x40, 0, 0, 5, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pages[1], (Bytes{0, 0, 0, 0, 0x36, 14, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pages[2], (Bytes{0, 0, 0, 0, 0x30, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The limit and the batch flag are kept in the command data as well as sent; a renewal during a
  // scan falls back on the kept flag.
  EXPECT_EQ(driver->pM->m_CommandData.wBatchDocuments, 5);
  EXPECT_TRUE(driver->pM->m_CommandData.bBatchMode);
  EXPECT_TRUE(Logged("DefineScanMode"));
  EXPECT_TRUE(CommandsOf(0x2A).empty());
}

TEST_F(ModelScanMode, ScanModePageFromTheSettings) {
  // One setup and what the first page must then hold: side is byte 6, byte10 its flag bits, limit
  // the 16-bit value in bytes 12 and 13. In byte 10 the rows show 0x80 for manual feed, 0x40 for
  // batch, 0x20 for automatic size and 0x10 for scan source 1, so manual feed in a batch gives
  // 0xC0. Duplex shares the 5 pages between two windows and rounds up, hence 3. Prescan drops the
  // batch bit and sets the limit to 1.
  struct Case {
    const char* name;
    std::function<void(WindowSettingsDriver&, DriverPrivateData&)> set;
    int32_t batch;
    uint8_t side, byte10;
    uint16_t limit;
  } cases[] = {
      {"front", [](auto&, auto&) {}, 1, 0, 0x40, 5},
      {"back only", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { p.m_bFrontSide = 0; }, 1, 1, 0x40, 5},
      {"both sides", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { p.m_bDuplex = 1; }, 1, 2, 0x40, 3},
      {"both sides reversed", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { p.m_bDuplex = 1, s.Set(TagMember::ReverseScanType, 1); }, 1, 3, 0x40, 3},
      // The limit counts the windows in use, one a side on this model whatever the settings say
      // (the division by more windows in use: object_windows_test).
      {"two front windows in the settings, duplex",
       []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { p.m_bDuplex = 1, s.Set(TagMember::WindowCountFront, 2); }, 1, 2, 0x40, 3},
      {"spread size counts the front windows only",
       []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { p.m_bDuplex = 1, s.Set(TagMember::TagSpreadSize, 1); }, 1, 2, 0x40, 5},
      {"no scan ahead", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { p.m_CommandData.lScanAheadMaxPages = 0; }, 1, 0, 0x40, 0},
      {"prescan", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { s.Set(TagMember::TagPreScan, 1); }, 1, 0, 0x00, 1},
      {"no batch", [](auto&, auto&) {}, 0, 0, 0x00, 5},
      {"manual feed", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { s.Set(TagMember::ManualFeedEx, 1); }, 1, 0, 0xC0, 5},
      {"automatic size", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { s.Set(TagMember::TagAutoSize, 1); }, 1, 0, 0x60, 5},
      {"automatic size, known", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { s.Set(TagMember::TagAutoSize, 1), p.m_ScanArea[0].bSizeNotice = 1; },
       1, 0, 0x40, 5},
      {"flatbed", []([[maybe_unused]] auto& s, [[maybe_unused]] auto& p) { p.m_CommandData.lScanSource = 1; }, 1, 0, 0x50, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases change both the settings and the private data, so both go back to the front-only batch
    // before the next setup is applied.
    Reset();
    c.set(d(), *driver->pM);
    const Bytes page = Define(c.batch).at(0);
    EXPECT_EQ(page.at(6), c.side);
    EXPECT_EQ(page.at(10), c.byte10);
    // The limit is sent high byte first: 0 and 5 give 0 << 8 | 5 = 5.
    EXPECT_EQ(page.at(12) << 8 | page.at(13), c.limit);
    EXPECT_EQ(driver->pM->m_CommandData.wBatchDocuments, c.limit);
  }
}

TEST_F(ModelScanMode, WhileScanningItIsARenewalWithoutTheAddOnPage) {
  // This first call, made while no scan runs, records batch off. The second asks for batch on,
  // which makes it visible whether the argument or the recorded flag is sent.
  Define(0);
  driver->pM->m_ScannerState.bScan = 1;
  const std::vector<Bytes> pages = Define(1);
  // Two pages instead of three: the 0x30 page is left out. The page codes carry the top bit as the
  // mark of a renewal, so 0x32 becomes 0xB2 and 0x36 becomes 0xB6.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].at(4), 0xB2);
  EXPECT_EQ(pages[0].at(10) & 0x40, 0);  // the previous BATCH bit
  EXPECT_EQ(pages[1].at(4), 0xB6);
}

TEST_F(ModelScanMode, SeparationOfThisPageIsSentOnceAndTheRequestReset) {
  // Both the request for this page and the separation value are set, since sending the page has to
  // reset the two together.
  driver->pM->m_ScannerSeparation.SetThisPage();
  driver->pM->m_lSeparation = 2;
  EXPECT_EQ(Define().at(0).at(14), 0x80);
  EXPECT_EQ(driver->pM->m_ScannerSeparation.Get(), ScannerSeparation::None);
  EXPECT_EQ(driver->pM->m_lSeparation, 0);
  EXPECT_TRUE(Logged("m_ScannerSeparation.SetNone"));
  // The second call shows that the request was used up: without a new SetThisPage, byte 14 goes
  // back to 0.
  EXPECT_EQ(Define().at(0).at(14), 0);
  // With no request pending, sending the page leaves the separation value as it stands.
  driver->pM->m_lSeparation = 1;
  Define();
  EXPECT_EQ(driver->pM->m_lSeparation, 1);
}

// The scanner keeps its separation key latched until the panel record is sent back with it
// clear: a separated page reads the panel and sends it back so before its scan-mode page, and
// the next batch reads no separation; a page not separated leaves the panel alone.
TEST_F(ModelScanMode, SeparatedPageReleasesThePanelsSeparationKey) {
  devsim::Km310& scanner = *devsim::AttachedScanners().at(0).target;
  PelmoPanelCommandsC& panel = driver->PelmoPanel();
  // The 7 and the 1 are there to be recognised later: they come back as the last byte and byte 2
  // of the record the driver sends, which proves that it returns what it read rather than a blank
  // record.
  OperationPanelRecord lit{7, 1, 0, 0, 0, 0, 0};
  panel.SendPanelData(&lit);
  scanner.PressKey(devsim::PanelKey::Separation);
  // Picks the panel's reads (0x28) and sends (0x2A) out of the log by their data type 0x84 in byte
  // 2. Colour tables and other data use the same two opcodes and must not be counted here.
  auto panelCommands = [] {
    std::vector<Bytes> seen;
    for (const Bytes& cdb : Commands())
      if (cdb.size() > 2 && cdb[2] == 0x84 && (cdb[0] == 0x28 || cdb[0] == 0x2A)) seen.push_back(cdb);
    return seen;
  };

  Define();
  EXPECT_TRUE(panelCommands().empty()) << "a page not separated";
  OperationPanelRecord r{};
  // The test's own read, made after the check above because it would itself show up as a panel
  // command. It also shows that reading the record does not release the key.
  panel.ReadOperationPanel(&r);
  EXPECT_EQ(r.lSeparationKey, 1) << "the key stays latched";

  driver->pM->m_ScannerSeparation.SetThisPage();
  Define();
  const std::vector<Bytes> exchange = panelCommands();
  // One read, then one send. Define cleared the log on entry, so the test's earlier read is not
  // among them.
  ASSERT_EQ(exchange.size(), 2u);
  EXPECT_EQ(exchange[0][0], 0x28);
  EXPECT_EQ(exchange[1][0], 0x2A);
  const std::vector<Bytes> sent = DataOf(0x2A);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{0x00, 0x00, 0x01, 0x00, 0, 0, 0, 7})) << "the record back, key clear, lamp and counter kept";
  const std::vector<Bytes> all = Commands();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().at(0), 0x28) << "the panel before the pages";

  // The next batch.
  ClearCommands();
  // The key now reads 0 although the test never released it on the simulated scanner; the record
  // sent back did that.
  panel.ReadOperationPanel(&r);
  EXPECT_EQ(r.lSeparationKey, 0);
  EXPECT_EQ(driver->pM->m_ScannerSeparation.Get(), ScannerSeparation::None);
}

TEST_F(ModelScanMode, AddOnPageFromTheSettings) {
  // The value is compared with the single byte at position at of the third page, so a row says
  // nothing about the other bytes.
  struct Case {
    const char* name;
    std::function<void(WindowSettingsDriver&)> set;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"double feed by length 1", [](auto& s) { s.Set(TagMember::DetectDoubleFeedLength, 1); }, 7, 0x01},
      {"double feed by length 2: the low bit only", [](auto& s) { s.Set(TagMember::DetectDoubleFeedLength, 2); }, 7, 0x00},
      {"thickness, ultrasonic, staple, deskew",
       [](auto& s) {
         // The four settings add up in byte 7: 0x02 + 0x04 + 0x10 + 0x20 = 0x36. Setting them
         // together shows that they don't overwrite one another or the neighbouring bits.
         s.Set(TagMember::DetectDoubleFeedThickness, 1), s.Set(TagMember::DetectDoubleFeedUltrasonic, 1);
         s.Set(TagMember::DetectStaple, 1), s.Set(TagMember::AutoDeskew, 1);
       },
       7, 0x36},
      {"deskew detection with the panel", [](auto& s) { s.Set(TagMember::RuvDeskew, 1); }, 7, 0x40},
      {"colour or grey detection", [](auto& s) { s.Set(TagMember::DetectPageType, 1); }, 8, 0x80},
      {"fast moire", [](auto& s) { s.Set(TagMember::TagMoireRemove, 2); }, 9, 0x80},
      {"fine moire", [](auto& s) { s.Set(TagMember::TagMoireRemove, 3); }, 9, 0x40},
      {"moire 1", [](auto& s) { s.Set(TagMember::TagMoireRemove, 1); }, 9, 0x00},
      {"background, jam-less, verify",
       [](auto& s) {
         // Three bits of byte 9 together, 0x20 + 0x10 + 0x02 = 0x32, apart from the moire bits
         // 0x80 and 0x40 in the same byte.
         s.Set(TagMember::TransparentAndGroundColorRemoveEnable, 1), s.Set(TagMember::FeederJamless, 1);
         s.Set(TagMember::VerifyCount, 1);
       },
       9, 0x32},
      {"detection values", [](auto& s) { s.Set(TagMember::DetectPageType, 1), s.Set(TagMember::DetectPageTypeThreshold, 3); }, 10, 3},
      {"detection amount", [](auto& s) { s.Set(TagMember::DetectPageType, 1), s.Set(TagMember::DetectPageTypeAmount, 4); }, 11, 4},
      {"detection constant 3", [](auto& s) { s.Set(TagMember::DetectPageType, 1); }, 12, 16},
      {"detection constant 4", [](auto& s) { s.Set(TagMember::DetectPageType, 1); }, 13, 2},
      {"detection values off", [](auto& s) { s.Set(TagMember::DetectPageTypeThreshold, 3); }, 10, 0},
      {"background level", [](auto& s) { s.Set(TagMember::TransparentAndGroundColorRemoveEnable, 1), s.Set(TagMember::TransparentAndGroundColorRemoveManual, 9); },
       14, 9},
      {"background level off", [](auto& s) { s.Set(TagMember::TransparentAndGroundColorRemoveManual, 9); }, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.set(d());
    EXPECT_EQ(Define().at(2).at(c.at), c.value);
  }
  // Resampling is state of the command data, not a setting. Reset doesn't touch it, so it survives
  // the call below and appears as 0x08 in byte 9, with the settings back at their defaults.
  driver->pM->m_CommandData.ReSamplingMode.bDecided = 1;
  driver->pM->m_CommandData.ReSamplingMode.bOn = 1;
  Reset();
  EXPECT_EQ(Define().at(2).at(9), 0x08);
}

TEST_F(ModelScanMode, ColoursOfEachSidesWindow) {
  driver->pM->m_bDuplex = 1;
  d().Set(TagMember::DropOutFront, 1);
  d().Set(TagMember::DropOutBack, 2);
  d().Set(TagMember::ColorEmphasisFront, 3);
  d().Set(TagMember::ColorEmphasisBack, 5);
  // Bytes 11 to 14 of the drop-out page: front drop-out, back drop-out, front emphasis, back
  // emphasis. The four settings above all differ, so a swapped side or kind would show.
  auto colours = [](const std::vector<Bytes>& pages) { return Bytes(pages.at(1).begin() + 11, pages.at(1).begin() + 15); };
  EXPECT_EQ(colours(Define()), (Bytes{1, 2, 3, 5}));
  // A drop-out argument sets both sides; colour settings do not count for colour scans.
  EXPECT_EQ(colours(Define(1, 0, 3)), (Bytes{2, 2, 3, 5}));
  // The second argument is samples: with 3 the colour bytes are sent as 0, although the settings
  // are still in place.
  EXPECT_EQ(colours(Define(1, 3)), (Bytes{0, 0, 0, 0}));
  // The back window of window 2 is -1 when there is one back window, the front one of -3 is 1.
  struct Case {
    // The current window before the call, and the windows that Define must select to read the
    // front's and the back's settings. Negative numbers are back windows; from 0 both lookups stay
    // on 0.
    int32_t window, front, back;
  } cases[] = {{2, 2, -1}, {1, 1, -1}, {-3, 1, -3}, {-1, 1, -1}, {0, 0, 0}};
  d().Set(TagMember::WindowCountFront, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    d().window = c.window;
    // Cleared just before the call, so the list holds the selections made by Define and nothing
    // from the previous case.
    d().selected.clear();
    Define();
    // Define visits front, back and then the caller's window, and goes through that round twice.
    // Ending each round on the caller's window is what keeps the current window unchanged for
    // whoever called.
    EXPECT_EQ(d().selected, (std::vector<int32_t>{c.front, c.back, c.window, c.front, c.back, c.window}));
    EXPECT_EQ(d().window, c.window);
  }
}

TEST_F(ModelScanMode, UserColoursUploadTheirSidesTable) {
  // Drop-out and emphasis both ask for a user colour on the front, yet one table is expected:
  // drop-out wins over emphasis.
  d().Set(TagMember::DropOutFront, 4);
  d().Set(TagMember::ColorEmphasisFront, 4);
  d().Set(TagMember::DropOutRGB, 0x0000FF);
  d().Set(TagMember::DropOutRange, 60);
  d().window = 1;
  Define();
  // Only the front's drop-out table, after the three pages.
  std::vector<Bytes> sends = CommandsOf(0x2A);
  ASSERT_EQ(sends.size(), 1u);
  // Byte 4 of the send tells the tables apart: 0x9D for the front's drop-out here, 0xFC for the
  // back's emphasis below.
  EXPECT_EQ(sends[0].at(4), 0x9D);
  EXPECT_EQ(Commands().back().at(0), 0x2A);
  const Bytes table = DataOf(0x2A).at(0);
  // The table ends in two 32-bit numbers, high byte first: the target colour 0x0000FF as 0, 0, 0,
  // 0xFF and the range 60 as 0, 0, 0, 60.
  EXPECT_EQ(Bytes(table.end() - 8, table.end()), (Bytes{0, 0, 0, 0xFF, 0, 0, 0, 60}));

  // The back's emphasis table, with the argument's target colour, from window 0: the back side.
  d().Set(TagMember::DropOutFront, 0);
  d().Set(TagMember::ColorEmphasisFront, 0);
  d().Set(TagMember::ColorEmphasisBack, 4);
  // Window 0 stands for no particular side, so this flag decides whose table is sent.
  driver->pM->m_bFrontSide = 0;
  d().window = 0;
  // The settings still say 0x0000FF and 60, so finding 0x00FF00 and 30 at the end of the table
  // shows that the arguments take precedence.
  Define(1, 0, 0, 0x00FF00, 30);
  sends = CommandsOf(0x2A);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].at(4), 0xFC);
  const Bytes back = DataOf(0x2A).at(0);
  EXPECT_EQ(Bytes(back.end() - 8, back.end()), (Bytes{0, 0, 0xFF, 0, 0, 0, 0, 30}));
  // Window 0's front table is still the front's.
  d().Set(TagMember::ColorEmphasisBack, 0);
  d().Set(TagMember::DropOutFront, 4);
  driver->pM->m_bFrontSide = 1;
  Define();
  EXPECT_EQ(CommandsOf(0x2A).at(0).at(4), 0x9D);
}

TEST_F(ModelScanMode, PageTypeDetectionClearsTheColoursAndDeskewSetsTheFilterMode) {
  // Which setting decides the filter mode depends on detect: with page-type detection it is
  // ACDBinaryMode, without it ModeEx. The pairs with 0x10 in one field and 0 in the other catch a
  // mix-up: detection with acd 0x10 gives 2, but the same acd without detection gives 1.
  struct Case {
    bool detect;
    int32_t acd, modeEx;
    uint8_t filter;
  } cases[] = {{true, 0x10, 0, 2}, {true, 0, 0x10, 1}, {false, 0, 0x20, 2}, {false, 0x10, 0, 1}, {false, 0, 0x10000, 1}, {false, 0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.detect << " " << c.acd << " " << c.modeEx);
    Reset();
    d().Set(TagMember::BitsPerSample, 1);
    d().Set(TagMember::RuvDeskew, 1);
    d().Set(TagMember::DetectPageType, c.detect ? 1 : 0);
    d().Set(TagMember::ACDBinaryMode, c.acd);
    d().Set(TagMember::ModeEx, c.modeEx);
    // Gives the front a colour that detection can clear; with a 0 here the check of byte 11 would
    // pass either way.
    d().Set(TagMember::DropOutFront, 2);
    const Bytes dropOut = Define().at(1);
    EXPECT_EQ(dropOut.at(11), c.detect ? 0 : 2);
    // Bytes 15 and 16 carry the same filter mode.
    EXPECT_EQ(dropOut.at(15), c.filter);
    EXPECT_EQ(dropOut.at(16), c.filter);
  }
}

// Unlike ModelScanMode, this fixture starts no scanner in SetUp, because each case needs its own
// fault in the configuration the scanner is started with.
class ModelScanModeFault : public WindowSettingsTest {
 protected:
  void SetUp() override {
    WindowSettingsTest::SetUp();
    InstallMakerModule(m_root, "ruvdlg.so");
  }
};

TEST_F(ModelScanModeFault, AFailedCommandSendsNothingAfterItAndTheWindowIsRestored) {
  struct Case {
    // A rule names the opcode, which occurrence of it fails, and the sense key, ASC and ASCQ
    // returned. {0xD6, 2, 5, 0x26, 0x00} lets the first page through and refuses the second, so
    // two 0xD6 commands are logged.
    devsim::SenseRule fault;
    size_t pagesSent;
  } cases[] = {
      {{0xD6, 1, 5, 0x26, 0x00}, 1},  // the scan-mode page refused: no other page
      {{0xD6, 2, 5, 0x26, 0x00}, 2},  // the drop-out page refused: no add-on page, no table
      {{0x28, 1, 4, 0x44, 0x00}, 3},  // the lattice read fails: no table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.fault.opcode) << " " << c.fault.occurrence);
    // The driver goes before the scanner it is connected to; a new pair is then started with the
    // fault of this case.
    driver.reset();
    devsim::DetachAllScanners();
    devsim::SimConfig config = Usb();
    config.faults.senses.push_back(c.fault);
    StartWindowed(config);
    // A user drop-out colour makes Define want to upload a table, so the missing 0x2A below is due
    // to the fault and not to the settings.
    d().Set(TagMember::DropOutFront, 4);
    d().Set(TagMember::DropOutRGB, 0x0000FF);
    d().Set(TagMember::DropOutRange, 60);
    d().window = 2;
    d().selected.clear();
    // The failure leaves as a thrown int32_t in the middle of the work. Window 2 must be current
    // again even then, though Define moves between windows on the way.
    EXPECT_THROW(driver->DefineScanMode(1, 0, 0, 0, 0, 0), int32_t);
    EXPECT_EQ(CommandsOf(0xD6).size(), c.pagesSent);
    EXPECT_TRUE(CommandsOf(0x2A).empty());
    EXPECT_EQ(d().window, 2);
  }
}

}  // namespace
}  // namespace km::test
