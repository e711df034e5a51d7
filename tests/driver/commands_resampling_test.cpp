// RESCAN, DISCARD and the scan-mode pages of a re-sampling pass, and the reads of what the
// scanner measured on a page, as the scanner receives and answers them.
#include <gtest/gtest.h>

#include <cstring>

#include "commands_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

// Opens on the simulated scanner and compares what arrived there, command block and data together,
// rather than what the driver meant to send.
class ReSampling : public CommandsTest {
 protected:
  // Pairs the two logs by index, which relies on the data log having an entry for every command.
  // It takes the first attached scanner, so OpenScanner must have run before.
  static std::vector<std::pair<Bytes, Bytes>> Received() {
    std::vector<std::pair<Bytes, Bytes>> out;
    auto scanners = devsim::AttachedScanners();
    auto cdbs = scanners[0].target->CommandLog();
    auto data = scanners[0].target->DataOutLog();
    for (size_t i = 0; i < cdbs.size(); ++i) out.emplace_back(cdbs[i], data[i]);
    return out;
  }
  // A page scanned at 100 dpi, front only, its data still in the scanner's memory.
  void ScanAPage() {
    // The window is set before the scan, and the log is cleared afterwards, so Received and
    // Commands start with the command under test.
    commands.SetWindowPrepare(0, 0, 1, 8, 100, 100, 0, 0, 0);
    commands.Scan(false, true);
    ClearCommands();
  }
};

TEST_F(ReSampling, RescanAndDiscardNameTheSide) {
  OpenScanner();
  ScanAPage();
  commands.RescanSide(0);
  commands.DiscardSide(0);
  commands.DiscardSide(1);
  auto received = Received();
  ASSERT_EQ(received.size(), 3u);
  // Byte 4 is the length of the data, one byte, and that byte names the side: 0 for the front, 1
  // for the back.
  EXPECT_EQ(received[0].first, Cdb({0xC3, 0, 0, 0, 1, 0}));
  EXPECT_EQ(received[0].second, Bytes{0x00});
  EXPECT_EQ(received[1].first, Cdb({0xC4, 0, 0, 0, 1, 0}));
  EXPECT_EQ(received[1].second, Bytes{0x00});
  EXPECT_EQ(received[2].second, Bytes{0x01});
  // The back side of a simplex page is not in memory: outside a batch the scanner refuses it.
  ClearCommands();
  EXPECT_NE(CodeOf([&] { commands.RescanSide(1); }), 0);
  // The refused command is in the log all the same, with side 1 in its data.
  EXPECT_EQ(Received()[0].second, Bytes{0x01});
}

TEST_F(ReSampling, TheThreePagesGoOutUnderOneCommandBlock) {
  OpenScanner();
  resampling::DefineScanModeData scanMode;
  resampling::DefineScanModeDataDropOut dropOut;
  resampling::DefineScanModeDataAddon addOn;
  // Sent once with untouched blocks, which shows the bytes that are set by default; the second
  // call then shows what each changed field adds.
  commands.SendReSamplingScanMode(&scanMode, dropOut, &addOn);

  scanMode.ScanSide.Set(2);
  scanMode.AUTO_SIZE.Set(1);
  scanMode.MaximumNumberOfDocumentsInBatchMode.Set(100);
  // Renewal sets the top bit of the page code byte: 0x36 becomes 0xB6.
  dropOut.Renewal.Set(1);
  // These two fields share byte 9 of the add-on page and together give 0x09.
  addOn.ReSampling.Set(1);
  addOn.ReSamplingCompatible.Set(1);
  commands.SendReSamplingScanMode(&scanMode, dropOut, &addOn);

  const Bytes zeros14(14, 0);
  // Builds a page from its first bytes and a tail: 6 + 14 = 20 bytes, the 0x14 in the command
  // block.
  auto page = [&](std::initializer_list<uint8_t> head, const Bytes& tail) {
    Bytes b(head);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // Three pages per call, in the order scan mode 0x32, drop-out 0x36, add-on 0x30. In the fourth,
  // ScanSide 2 is byte 6, AUTO_SIZE raises byte 10 from 0x40 to 0x60, and 100 documents appear as
  // 0x64 in byte 13.
  const std::vector<Bytes> expected = {
      {0, 0, 0, 0, 0x32, 0x0E, 0x00, 0x01, 0, 0, 0x40, 0, 0x00, 0x00, 0, 0, 0, 0, 0, 0},
      page({0, 0, 0, 0, 0x36, 0x0E}, zeros14),
      page({0, 0, 0, 0, 0x30, 0x0E}, zeros14),
      {0, 0, 0, 0, 0x32, 0x0E, 0x02, 0x01, 0, 0, 0x60, 0, 0x00, 0x64, 0, 0, 0, 0, 0, 0},
      page({0, 0, 0, 0, 0xB6, 0x0E}, zeros14),
      {0, 0, 0, 0, 0x30, 0x0E, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  auto received = Received();
  ASSERT_EQ(received.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(received[i].first, Cdb({0xD6, 0x10, 0, 0, 0x14, 0}));
    EXPECT_EQ(received[i].second, expected[i]);
  }
}

TEST_F(ReSampling, PagesAlreadyInTheScannerAreNotSentAgain) {
  OpenScanner();
  resampling::DefineScanModeDataDropOut dropOut;
  dropOut.EdgeEmphasisIntensity.Set(3);
  dropOut.AEIntensity.Set(5);
  dropOut.FrontDropOutColor.Set(2);
  // A null pointer leaves its page out; the drop-out page is not optional, so exactly one command
  // arrives. Its values 3, 5 and 2 land in bytes 7, 9 and 11.
  commands.SendReSamplingScanMode(nullptr, dropOut, nullptr);
  auto received = Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].second,
            Bytes({0, 0, 0, 0, 0x36, 0x0E, 0, 3, 0, 5, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A failure passes on.
  TestPassthrough unopened;
  // Commands on a transport that was never opened fail with ZON_ERR_NODEVICE, and the code reaches
  // the caller unchanged.
  TestCommands lone(unopened, base);
  EXPECT_EQ(CodeOf([&] { lone.SendReSamplingScanMode(nullptr, dropOut, nullptr); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(CodeOf([&] { lone.RescanSide(0); }), ZON_ERR_NODEVICE);
}

TEST_F(ReSampling, SizeReportsAreReadByTheirIdentification) {
  OpenScanner();
  // Before any scan the scanner reports no paper: width 0 and length -1.
  SizeDetectData paper;
  commands.ReadPaperSize(paper);
  EXPECT_EQ(paper.Width.Get(), 0);
  EXPECT_EQ(paper.Length.Get(), -1);

  ScanAPage();  // a 1 x 1 inch page
  commands.ReadPaperSize(paper);
  // One inch reads as 1200, so the sizes are in units of 1/1200 inch, whatever the scan
  // resolution; the page was scanned at 100 dpi.
  EXPECT_EQ(paper.Width.Get(), 1200);
  EXPECT_EQ(paper.Length.Get(), 1200);
  SizeDetectData2 limit;
  commands.ReadSizeLimit(limit);
  MarginData margins;
  commands.ReadMargins(margins);
  DeskewSizeDetectData corners;
  commands.ReadDeskewSize(corners);
  // The horizontal part of the slant vector is the distance between the two top corners.
  EXPECT_EQ(corners.RightTopX.Get() - corners.LeftTopX.Get(), corners.SlantVecterX.Get());

  // Byte 5 selects the report and byte 8 its length: 0x10 for three of them, 0x28 = 40 for the
  // deskew corners. The paper size read before the scan is missing because ScanAPage clears the
  // log.
  const std::vector<Bytes> expected = {
      Cdb({0x28, 0, 0x80, 0, 0x00, 0x00, 0, 0, 0x10, 0}),
      Cdb({0x28, 0, 0x80, 0, 0x00, 0x65, 0, 0, 0x10, 0}),
      Cdb({0x28, 0, 0x80, 0, 0x00, 0x01, 0, 0, 0x10, 0}),
      Cdb({0x28, 0, 0x80, 0, 0x00, 0x64, 0, 0, 0x28, 0}),
  };
  EXPECT_EQ(Commands(), expected);

  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  EXPECT_EQ(CodeOf([&] { lone.ReadMargins(margins); }), ZON_ERR_NODEVICE);
}

TEST(SizeReportBlocks, ValuesReadSigned) {
  SizeDetectData data;
  // Four-byte values, high byte first: FF FF FF 9C is -100, 00 00 12 5C is 4700 and four times FF
  // is -1. Read as unsigned, the first and last would be huge sizes instead.
  const uint8_t bytes[16] = {0xFF, 0xFF, 0xFF, 0x9C, 0, 0, 0, 0, 0x00, 0x00, 0x12, 0x5C, 0xFF, 0xFF, 0xFF, 0xFF};
  // Copied straight into the block's buffer, as received data would be, so the getters alone do
  // the conversion.
  std::memcpy(data.GetBuffer(), bytes, sizeof(bytes));
  EXPECT_EQ(data.UpperLeftX.Get(), -100);
  EXPECT_EQ(data.Width.Get(), 4700);
  EXPECT_EQ(data.Length.Get(), -1);
  EXPECT_EQ(data.GetSize(), 16);
  EXPECT_STREQ(data.GetName(), "SizeDetectData");
  EXPECT_EQ(DeskewSizeDetectData().GetSize(), 40);
  EXPECT_STREQ(MarginDetectCDB().GetName(), "SizeDetectCDB");
}

}  // namespace
}  // namespace km::test
