// A batch of the simulated scanner's pages through ZonMain, as a host scans: start stack, then
// per side start page, data until ZON_ERR_ENDZONE, end page, and end stack, with the driver's
// scan thread and the model's filter thread running. Grey simplex and duplex, and colour: the
// host takes every side of the feeder, in order, each one the generator's page as the scanner's
// window shows it (a page that the driver does not process), and the next start page finds the
// feeder empty.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "classlib/PrivateTemp.h"
#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "driver/object/PreDispatch.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "settings_pagesize_turned.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kEndToEndScanType = 0x514;
constexpr int32_t kEndToEndDuplex = 4;
constexpr uint16_t kEndToEndSamplesPerPixel = 0x115;
constexpr uint16_t kEndToEndBitsPerSample = 0x102;
constexpr uint16_t kEndToEndPhotometric = 0x106;
constexpr uint16_t kEndToEndImageWidth = 0x100;
constexpr uint16_t kEndToEndImageLength = 0x101;
constexpr uint16_t kEndToEndXResolution = 0x11A;
constexpr uint16_t kEndToEndYResolution = 0x11B;
constexpr uint16_t kEndToEndPageSize = 0x50E;
constexpr uint16_t kEndToEndImageLengthInch = 0x14;
constexpr int32_t kEndToEndDpi = 150;
constexpr uint32_t kEndToEndUnits = 1200;  // the MODE SELECT unit the driver sets

// A page of the kind 210 mm wide, an A4 page unless shorter: in 1/1200 inch.
constexpr int32_t kEndToEndA4Length = 14031;
km::devsim::PageRecipe EndToEndPage(km::devsim::PageKind kind, int32_t lengthUnits = kEndToEndA4Length) {
  km::devsim::PageRecipe page;
  page.kind = kind;
  page.widthUnits = 9921;
  page.lengthUnits = lengthUnits;
  return page;
}

class SheetSideEndToEnd : public lifetest::DriverLife {
 protected:
  using Side = lifetest::HostSide;

  // A scanner on Still Image (or, with `scsi`, on ASPI at target 2) with `pages` generated pages,
  // the driver's connection; the pages are rasterised at the scan's resolution and lie at the left
  // edge, so a window shows them pixel for pixel.
  void AttachScanner(bool duplex, size_t pages, bool scsi = false) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install(scsi ? "wnaspi32" : "sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = scsi ? Scsi(2) : Usb();
    config.duplex = duplex;
    config.dpi = m_dpi;
    config.centred = false;
    config.generated.assign(pages, EndToEndPage(m_kind, m_pageLength));
    km::devsim::AttachScanner(config);
    if (scsi) {
      Option("Connection", "SCSI 2");
      return;
    }
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  // The lengths the image-data READs that the scanner received asked for, in order.
  static std::vector<uint32_t> ImageReadLengths() {
    std::vector<uint32_t> lengths;
    for (const auto& cdb : km::devsim::AttachedScanners().front().target->CommandLog())
      if (cdb.size() >= 9 && cdb[0] == 0x28 && cdb[2] == 0x00)
        lengths.push_back(static_cast<uint32_t>(cdb[6]) << 16 | static_cast<uint32_t>(cdb[7]) << 8 | cdb[8]);
    return lengths;
  }

  // Opens and starts a driver, and asks for the sides, samples and bits at the scan resolution.
  void StartDriver(lifetest::HostInstance& host, bool duplex, int32_t samples, int32_t bits) const {
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Start(), 0);
    if (duplex) {
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndScanType, kEndToEndDuplex), 0);
    }
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndSamplesPerPixel, static_cast<uint32_t>(samples)), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndBitsPerSample, static_cast<uint32_t>(bits)), 0);
    for (uint16_t tag : {kEndToEndXResolution, kEndToEndYResolution}) {
      int32_t dpi[2] = {m_dpi, 1};
      ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
  }

  // A long setting's value as the host reads it (-1 when the driver refuses).
  static int32_t SettingLong(lifetest::HostInstance& host, uint16_t tag) {
    int32_t value = -1;
    if (host.Send(ZON_TAG_GET_LONG, tag, reinterpret_cast<uintptr_t>(&value)) != 0) return -1;
    return value;
  }

  // A grey page of width x length turned a quarter clockwise or anticlockwise.
  static std::vector<uint8_t> QuarterTurn(const std::vector<uint8_t>& page, int32_t width, int32_t length,
                                          bool clockwise) {
    std::vector<uint8_t> turned(page.size());
    for (int32_t y = 0; y < length; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t tx = clockwise ? length - 1 - y : y;
        const int32_t ty = clockwise ? x : width - 1 - x;
        turned[static_cast<size_t>(ty) * static_cast<size_t>(length) + static_cast<size_t>(tx)] =
            page[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      }
    return turned;
  }



  // Generated page n (1-based) as the scanner sends it for a window: the page where the paper is,
  // the backing elsewhere, through the window's brightness and contrast.
  std::vector<uint8_t> CleanPage(uint32_t n, const km::devsim::Window& window) const {
    const km::devsim::Side page = km::devsim::GeneratePage(EndToEndPage(m_kind, m_pageLength), m_dpi, n);
    return km::devsim::RenderSide(page.image, {0, 0}, window, kEndToEndUnits, 0xFF,
                                  km::devsim::ToneTables::ForWindow(window))
        .bytes;
  }

  // The bytes of a side that differ from generated page n as the scanner sends it for the window,
  // in the photometric interpretation the side came in (the scanner sends white as the larger
  // value; WhiteIsZero, 0, has it the other way round). The bits past the width in a bi-level
  // line's last byte are not compared.
  size_t DifferingBytes(const Side& side, uint32_t n, const km::devsim::Window& window) const {
    std::vector<uint8_t> clean = CleanPage(n, window);
    if (side.bytes.size() != clean.size()) {
      ADD_FAILURE() << "the side has " << side.bytes.size() << " bytes, the page " << clean.size();
      return clean.size();
    }
    const bool whiteIsZero = side.Tag(kEndToEndPhotometric) == 0;
    const int32_t width = window.PixelsPerLine(kEndToEndUnits);
    const size_t stride = static_cast<size_t>(window.BytesPerLine(kEndToEndUnits));
    const auto lastMask =
        window.IsBilevel() ? static_cast<uint8_t>(0xFF << ((8 - width % 8) % 8)) : static_cast<uint8_t>(0xFF);
    size_t differing = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
      const uint8_t mask = i % stride == stride - 1 ? lastMask : 0xFF;
      const auto expected = static_cast<uint8_t>(whiteIsZero ? ~clean[i] : clean[i]);
      differing += ((side.bytes[i] ^ expected) & mask) != 0;
    }
    return differing;
  }

  // The driver log from here on, as it grows past its rotation: the file and the one it last
  // became.
  std::vector<std::string> DriverLogFiles() const {
    std::string folder;
    if (!GetPrivateTempFolder(folder)) return {};
    return {m_root.Host(folder + "Pelmo_Driver0.LOG"), m_root.Host(folder + "Pelmo_Driver.LOG")};
  }
  void ClearDriverLog() const {
    for (const std::string& path : DriverLogFiles()) std::remove(path.c_str());
  }
  std::string DriverLogSinceCleared() const {
    std::string text;
    for (const std::string& path : DriverLogFiles())
      if (km::test::HostFileExists(path)) text += km::test::ReadHostFile(path);
    return text;
  }

  int32_t m_lastStartPage = 0;
  km::devsim::PageKind m_kind = km::devsim::PageKind::Text;
  int32_t m_pageLength = kEndToEndA4Length;
  int32_t m_dpi = kEndToEndDpi;  // of the pages and the scan
};

TEST_F(SheetSideEndToEnd, GreyAndColourBatchesDeliverEverySideAsTheGeneratorMadeIt) {
  struct Case {
    const char* name;
    bool duplex;
    size_t pages;
    km::devsim::PageKind kind;
    int32_t samples;
  };
  for (const Case& c : {Case{"grey simplex", false, 2, km::devsim::PageKind::Text, 1},
                        Case{"grey duplex", true, 4, km::devsim::PageKind::Text, 1},
                        Case{"colour simplex", false, 1, km::devsim::PageKind::Colour, 3}}) {
    SCOPED_TRACE(c.name);
    m_kind = c.kind;
    AttachScanner(c.duplex, c.pages);
    lifetest::HostInstance host(m_host);
    StartDriver(host, c.duplex, c.samples, 8);
    m_lastStartPage = 0;
    const std::vector<Side> sides = lifetest::ScanHostBatch(host, c.pages + 2, &m_lastStartPage);
    EXPECT_EQ(m_lastStartPage, ZON_ERR_NOPAGE) << "the start page after the last side";
    ASSERT_EQ(sides.size(), c.pages);
    for (size_t i = 0; i < sides.size(); ++i) {
      SCOPED_TRACE("side " + std::to_string(i + 1));
      EXPECT_EQ(sides[i].end, ZON_ERR_ENDZONE);
      const auto window = lifetest::LastSetWindow(c.duplex ? static_cast<uint8_t>(i % 2) : 0);
      ASSERT_TRUE(window);
      EXPECT_EQ(sides[i].Tag(kEndToEndImageWidth), window->PixelsPerLine(kEndToEndUnits));
      EXPECT_EQ(sides[i].Tag(kEndToEndImageLength), window->Lines(kEndToEndUnits));
      // The scanner sends white as 255; a grey page in WhiteIsZero (0), the interpretation the
      // driver forwards, has it the other way round.
      std::vector<uint8_t> clean = CleanPage(static_cast<uint32_t>(i + 1), *window);
      EXPECT_EQ(sides[i].Tag(kEndToEndPhotometric), c.samples == 3 ? 2 : SettingLong(host, kEndToEndPhotometric));
      if (sides[i].Tag(kEndToEndPhotometric) == 0)
        for (uint8_t& b : clean) b = static_cast<uint8_t>(~b);
      ASSERT_EQ(sides[i].bytes.size(), clean.size());
      EXPECT_TRUE(sides[i].bytes == clean) << "the page's bytes differ from the generated page";
    }
    EXPECT_EQ(host.Close(), 0);
  }
}

// Line art: the scanner's thresholded page in the photometric interpretation the driver's
// PhotoMetric setting holds (its one choice for one bit: WhiteIsZero), each line ceil(width / 8)
// bytes.
TEST_F(SheetSideEndToEnd, ALineArtPageComesInThePhotometricInterpretationAsked) {
  AttachScanner(false, 1);
  lifetest::HostInstance host(m_host);
  StartDriver(host, false, 1, 1);
  {
    const int32_t photometric = SettingLong(host, kEndToEndPhotometric);
    const std::vector<Side> sides = lifetest::ScanHostBatch(host, 2, &m_lastStartPage);
    ASSERT_EQ(sides.size(), 1u);
    const Side& side = sides.front();
    EXPECT_EQ(side.end, ZON_ERR_ENDZONE) << "the page's last data request";
    EXPECT_EQ(side.Tag(kEndToEndPhotometric), photometric);
    EXPECT_EQ(side.Tag(kEndToEndBitsPerSample), 1);
    const auto window = lifetest::LastSetWindow(0);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->IsBilevel());
    const int32_t width = side.Tag(kEndToEndImageWidth);
    const int32_t length = side.Tag(kEndToEndImageLength);
    EXPECT_EQ(width, window->PixelsPerLine(kEndToEndUnits));
    EXPECT_EQ(side.bytes.size(), static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(length));
    EXPECT_EQ(DifferingBytes(side, 1, *window), 0u) << "bytes whose bits differ from the scanner's";
    EXPECT_EQ(host.Close(), 0);
  }
}

// One driver scanning batch after batch while the host changes the image format between them:
// each batch reads its pages in its own format's lines, every page whole (a read planned for the
// last batch's lines loses the end of the page, which then ends with ZON_ERR_HARDWARE).
TEST_F(SheetSideEndToEnd, EachBatchReadsWholePagesInTheFormatItWasGiven) {
  AttachScanner(false, 3);
  lifetest::HostInstance host(m_host);
  StartDriver(host, false, 1, 8);
  struct Format {
    const char* name;
    int32_t samples, bits;
  };
  uint32_t n = 0;
  for (const Format& f : {Format{"grey", 1, 8}, Format{"colour", 3, 8}, Format{"line art", 1, 1}}) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndSamplesPerPixel, static_cast<uint32_t>(f.samples)), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kEndToEndBitsPerSample, static_cast<uint32_t>(f.bits)), 0);
    const std::vector<Side> sides = lifetest::ScanHostBatch(host, 1);
    ASSERT_EQ(sides.size(), 1u);
    ++n;
    EXPECT_EQ(sides[0].end, ZON_ERR_ENDZONE) << "the page's last data request";
    const auto window = lifetest::LastSetWindow(0);
    ASSERT_TRUE(window);
    EXPECT_EQ(sides[0].Tag(kEndToEndBitsPerSample), f.bits);
    EXPECT_EQ(DifferingBytes(sides[0], n, *window), 0u) << "bytes that differ from the scanner's page";
  }
  EXPECT_EQ(host.Close(), 0);
}

// Page rotation: the front turns a quarter clockwise, the back a quarter anticlockwise.
TEST_F(SheetSideEndToEnd, RotationTurnsFrontsClockwiseAndBacksAnticlockwise) {
  AttachScanner(true, 2);
  lifetest::HostInstance host(m_host);
  StartDriver(host, true, 1, 8);
  // A page whose turned form fits the scanner's width, turned.
  const char a5[] = "A5 - 148 x 210 mm";
  ASSERT_EQ(host.Send(ZON_TAG_SET_ASCII, kEndToEndPageSize, reinterpret_cast<uintptr_t>(a5)), 0);
  km::test::TurnSelectedPageSize(host.Driver());
  const std::vector<Side> sides = lifetest::ScanHostBatch(host, 3, &m_lastStartPage);
  ASSERT_EQ(sides.size(), 2u);
  for (size_t i = 0; i < sides.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "front" : "back");
    const auto window = lifetest::LastSetWindow(static_cast<uint8_t>(i));
    ASSERT_TRUE(window);
    const int32_t width = window->PixelsPerLine(kEndToEndUnits);
    const int32_t length = window->Lines(kEndToEndUnits);
    EXPECT_EQ(sides[i].Tag(kEndToEndImageWidth), length);
    EXPECT_EQ(sides[i].Tag(kEndToEndImageLength), width);
    std::vector<uint8_t> turned = QuarterTurn(CleanPage(static_cast<uint32_t>(i + 1), *window), width, length, i == 0);
    if (sides[i].Tag(kEndToEndPhotometric) == 0)
      for (uint8_t& b : turned) b = static_cast<uint8_t>(~b);  // WhiteIsZero
    ASSERT_EQ(sides[i].bytes.size(), turned.size());
    EXPECT_TRUE(sides[i].bytes == turned) << "the page is not the generated page turned";
  }
  EXPECT_EQ(host.Close(), 0);
}

// A host that asks for data again after a page's end gets ZON_ERR_ENDZONE again at once: the
// hand-over's wait for the scan thread's page finish is met by the finish that ended the page,
// and a further end notice of the same page has no finish left to wait for (it waited out the
// whole 5 s time-out, the scan thread being on no page until the host's next request).
TEST_F(SheetSideEndToEnd, ADataRequestAfterThePageEndedAnswersAtOnce) {
  AttachScanner(false, 3);
  lifetest::HostInstance host(m_host);
  StartDriver(host, false, 1, 1);
  km::testhost::ChainElement next;
  const std::array<uint32_t, 4> record = next.Record();
  ASSERT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(record.data())), 0);
  ASSERT_EQ(host.Send(ZON_DRV_SSTACK), 0);
  std::vector<uint8_t> buffer(0x8000);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    ASSERT_EQ(host.Send(ZON_DRV_SPAGE), 0);
    const lifetest::HostSide side = lifetest::TakeHostSide(host, next, buffer);
    ASSERT_EQ(side.end, ZON_ERR_ENDZONE);
    EXPECT_FALSE(side.bytes.empty());
    const auto asked = std::chrono::steady_clock::now();
    const int32_t again = host.Send(ZON_DRV_DATA, buffer.size(), reinterpret_cast<uintptr_t>(buffer.data()));
    const auto waited = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(again >> 16, ZON_ERR_ENDZONE);
    // Far below the time-out; the answer takes a few milliseconds.
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    host.Send(ZON_DRV_EPAGE);
  }
  host.Send(ZON_DRV_ESTACK);
  host.Send(ZON_DRV_SETNEXT, 0, 0);
  EXPECT_EQ(host.Close(), 0);
}

// A TWAIN front end's last chain message of a stack, with "WaitFilterThread" on, waits until the
// model's filter thread of the batch has ended.
TEST_F(SheetSideEndToEnd, ATwainHostsLastChainMessageWaitsForTheFilterThread) {
  AttachScanner(false, 1);
  lifetest::HostInstance host(m_host);
  StartDriver(host, false, 1, 8);
  int32_t info = 0;
  ASSERT_EQ(host.Send(zonmsg::kTwainInfo, kEndToEndXResolution, reinterpret_cast<uintptr_t>(&info)), 0);
  km::driver::g_iWaitFilterThread = 1;  // the option as the last new stack read it
  const std::vector<Side> sides = lifetest::ScanHostBatch(host, 1);
  km::driver::g_iWaitFilterThread = 0;
  ASSERT_EQ(sides.size(), 1u);
  const std::string log = Log();
  const size_t wait = log.rfind("Wait for filter thread...");
  ASSERT_NE(wait, std::string::npos) << log;
  EXPECT_NE(log.find("Complete waiting", wait), std::string::npos);
  EXPECT_EQ(log.find("The filter thread did not end in time", wait), std::string::npos);
  EXPECT_EQ(host.Close(), 0);
}

// Through Still Image, which takes large transfers, a side is read in transfers that its plan
// sizes for the side's window: none asks past the side's end, and with a largest transfer that
// does not divide the side the last one asks for the shorter rest. Through ASPI the same batch
// goes in the default transfers. Both deliver every side whole and alike, one-sided and two-sided.
TEST_F(SheetSideEndToEnd, LargeTransfersDeliverEverySideWholeAsTheDefaultReadDoes) {
  constexpr uint32_t kLargestTransfer = 300000;
  for (const bool duplex : {false, true}) {
    SCOPED_TRACE(duplex ? "two-sided" : "one-sided");
    const size_t pages = duplex ? 4 : 2;
    std::vector<Side> read[2];  // through Still Image, through ASPI
    std::vector<uint32_t> lengths;
    for (const bool scsi : {false, true}) {
      SCOPED_TRACE(scsi ? "ASPI" : "Still Image");
      AttachScanner(duplex, pages, scsi);
      Option("MaxTransferBytes", std::to_string(kLargestTransfer).c_str());
      lifetest::HostInstance host(m_host);
      StartDriver(host, duplex, 1, 8);
      read[scsi] = lifetest::ScanHostBatch(host, pages + 1, &m_lastStartPage);
      if (!scsi) lengths = ImageReadLengths();
      ASSERT_EQ(read[scsi].size(), pages);
      for (size_t i = 0; i < pages; ++i) {
        SCOPED_TRACE("side " + std::to_string(i + 1));
        EXPECT_EQ(read[scsi][i].end, ZON_ERR_ENDZONE);
        const auto window = lifetest::LastSetWindow(duplex ? static_cast<uint8_t>(i % 2) : 0);
        ASSERT_TRUE(window);
        EXPECT_EQ(DifferingBytes(read[scsi][i], static_cast<uint32_t>(i + 1), *window), 0u);
      }
      EXPECT_EQ(host.Close(), 0);
    }
    for (size_t i = 0; i < pages; ++i) EXPECT_TRUE(read[0][i].bytes == read[1][i].bytes) << "side " << i + 1;

    // Each side's READs through Still Image: transfers within the side, the last one the side's
    // shorter rest, then the one that finds the side's end.
    const auto sideBytes = static_cast<uint32_t>(read[0].front().bytes.size());
    ASSERT_GT(sideBytes, 2 * kLargestTransfer) << "a side of three transfers or more";
    size_t at = 0;
    for (size_t i = 0; i < pages; ++i) {
      SCOPED_TRACE("READs of side " + std::to_string(i + 1));
      ASSERT_LT(at, lengths.size());
      const uint32_t first = lengths[at];
      EXPECT_LE(first, kLargestTransfer);
      EXPECT_NE(sideBytes % first, 0u) << "the transfer size divides the side";
      uint32_t left = sideBytes;
      while (left > 0 && at < lengths.size()) {
        ASSERT_LE(lengths[at], left) << "a READ past the side's end";
        left -= lengths[at++];
      }
      EXPECT_EQ(left, 0u);
      EXPECT_LT(lengths[at - 1], first) << "the last transfer";
      ++at;  // the READ that finds the side's end
    }
    EXPECT_EQ(at, lengths.size());
  }
}

// Every READ asks for an even number of bytes. A line art page whose lines are an odd number of
// bytes is read two lines a READ or more, an even number of them, even where the largest
// transfer set holds one line or less (the driver log says so); the page comes whole and byte for
// byte as with the default transfers, read through Still Image (which plans the side's transfers)
// and through ASPI.
TEST_F(SheetSideEndToEnd, OddLinesAreReadInEvenTransfersWholeAsTheDefaultReads) {
  constexpr uint32_t kSmallTransfer = 320;
  m_pageLength = 600;  // half an inch of paper: the scanner renders no more than the window needs
  for (const bool scsi : {false, true}) {
    for (const int32_t dpi : {150, 200, 300, 400, 600}) {
      SCOPED_TRACE(std::string(scsi ? "ASPI, " : "Still Image, ") + std::to_string(dpi) + " dpi");
      m_dpi = dpi;
      std::vector<uint8_t> page[2];
      for (const bool small : {false, true}) {
        AttachScanner(false, 1, scsi);
        if (small) Option("MaxTransferBytes", std::to_string(kSmallTransfer).c_str());
        ClearDriverLog();
        lifetest::HostInstance host(m_host);
        StartDriver(host, false, 1, 1);
        // A quarter inch of the page: a quarter as many lines as the resolution's dots, still many
        // transfers of the small size.
        int32_t inch[2] = {1, 4};
        ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, kEndToEndImageLengthInch, reinterpret_cast<uintptr_t>(inch)), 0);
        const std::vector<Side> sides = lifetest::ScanHostBatch(host, 2, &m_lastStartPage);
        ASSERT_EQ(sides.size(), 1u);
        EXPECT_EQ(sides[0].end, ZON_ERR_ENDZONE);
        const auto window = lifetest::LastSetWindow(0);
        ASSERT_TRUE(window);
        EXPECT_EQ(DifferingBytes(sides[0], 1, *window), 0u);
        page[small] = sides[0].bytes;
        const int32_t lineBytes = window->BytesPerLine(kEndToEndUnits);
        for (const uint32_t length : ImageReadLengths()) EXPECT_EQ(length % 2, 0u) << "a READ of " << length << " bytes";
        const bool told = DriverLogSinceCleared().find("two lines of " + std::to_string(lineBytes) + " bytes") !=
                          std::string::npos;
        EXPECT_EQ(told, small && lineBytes % 2 != 0 && 2u * static_cast<uint32_t>(lineBytes) > kSmallTransfer);
        EXPECT_EQ(host.Close(), 0);
        Option("MaxTransferBytes", nullptr);
      }
      EXPECT_TRUE(page[0] == page[1]) << "the page differs from the default transfers' page";
    }
  }
}

}  // namespace
