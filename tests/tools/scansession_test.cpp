// The scanning host's page loop against a stand-in driver that speaks the page hand-over of
// ZonMain: the page's tags passed on to the host's chain element at forward, its data taken in
// blocks until ZON_ERR_ENDZONE, an empty feeder at start page, a failure in the middle of a page,
// a stop before the feeder is empty; and a page's image built from its tags and bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "runtime/hostobjects.h"
#include "scan/DriverHost.h"
#include "scan/ScanSession.h"

namespace {

using km::tools::BatchOutcome;
using km::tools::DriverHost;
using km::tools::PageImage;
using km::tools::PageTags;
using km::tools::ScannedPage;
using km::tools::ScanSession;

int32_t HostForm(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) << 16); }

struct StandInPage {
  std::vector<std::pair<uint16_t, int32_t>> longs;
  std::vector<std::pair<uint16_t, int32_t>> endLongs;  // passed on as the page's data ends
  int32_t dpi = 200;
  km::tools::PageBytes data;
};

// The stand-in's state: one instance at a time, as ZonMain has no object to find it by.
struct StandInDriver {
  std::vector<StandInPage> feeder;
  size_t page = 0;
  size_t offset = 0;
  int32_t failAtStart = 0;        // the answer of the start page of page `failPage`
  int32_t failInData = 0;         // the answer of a data request halfway through page `failPage`
  size_t failPage = 0;
  std::array<uint32_t, 4> next{};
  std::vector<uint16_t> codes;    // every message, in order
};
StandInDriver* g_standIn = nullptr;

int32_t ToElement(uint32_t code, uintptr_t p1, uintptr_t p2) {
  auto proc = km::runtime::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      g_standIn->next[0], km::runtime::HostObjectKind::MessageFunction);
  return proc ? proc(g_standIn->next[2], code, p1, p2) : 0;
}

int32_t StandInZonMain(uintptr_t, uint32_t code, uintptr_t p1, uintptr_t p2) {
  StandInDriver& d = *g_standIn;
  d.codes.push_back(static_cast<uint16_t>(code));
  switch (code) {
    case ZON_DRV_NDRIVER:
      reinterpret_cast<uint32_t*>(p2)[2] = 1;  // the instance's handle
      return 0;
    case ZON_DRV_SETNEXT:
      if (p1) std::memcpy(d.next.data(), reinterpret_cast<const void*>(p1), sizeof d.next);
      else d.next = {};
      return 0;
    case ZON_DRV_GET_STRING:
      std::strcpy(reinterpret_cast<char*>(p2), "Stand-in text.");
      return 1;
    case ZON_DRV_SPAGE:
      if (d.failAtStart && d.page == d.failPage) return HostForm(d.failAtStart);
      if (d.page >= d.feeder.size()) return HostForm(ZON_ERR_NOPAGE);
      d.offset = 0;
      return 0;
    case ZON_DRV_FORWARD: {
      const StandInPage& page = d.feeder[d.page];
      for (const auto& [id, value] : page.longs) ToElement(ZON_TAG_SET_LONG, id, static_cast<uint32_t>(value));
      int32_t resolution[2] = {page.dpi, 1};
      ToElement(ZON_TAG_SET_RATIONAL, 0x11A, reinterpret_cast<uintptr_t>(resolution));
      ToElement(ZON_TAG_SET_RATIONAL, 0x11B, reinterpret_cast<uintptr_t>(resolution));
      return 0;
    }
    case ZON_DRV_DATA: {
      const StandInPage& page = d.feeder[d.page];
      if (d.failInData && d.page == d.failPage && d.offset >= page.data.size() / 2) return HostForm(d.failInData);
      const size_t n = std::min<size_t>(p1 & 0xFFFF, page.data.size() - d.offset);
      if (n == 0) {
        for (const auto& [id, value] : page.endLongs) ToElement(ZON_TAG_SET_LONG, id, static_cast<uint32_t>(value));
        ++d.page;
        return HostForm(ZON_ERR_ENDZONE);
      }
      std::memcpy(reinterpret_cast<uint8_t*>(p2), page.data.data() + d.offset, n);
      d.offset += n;
      ToElement(ZON_DRV_DATA, n, p2);  // the copy the driver passes on is not taken twice
      return static_cast<int32_t>(n);
    }
    default:
      return 0;
  }
}

StandInPage Page(int32_t width, int32_t rows, int32_t samples, int32_t bits, int32_t photometric, uint8_t seed,
                 int32_t window = 0) {
  StandInPage p;
  p.longs = {{0x100, width}, {0x101, rows}, {0x115, samples}, {0x102, bits}, {0x106, photometric}, {TAG_WINDOW, window}};
  const size_t stride = (static_cast<size_t>(width) * samples * bits + 7) / 8;
  p.data.resize(stride * rows);
  for (size_t i = 0; i < p.data.size(); ++i) p.data[i] = static_cast<uint8_t>(i * 7 + seed);
  return p;
}

class ScanLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    g_standIn = &m_driver;
    m_host.UseEntryPoint(&StandInZonMain);
    ASSERT_EQ(m_host.Open(), 0);
  }
  void TearDown() override {
    m_host.Close();
    g_standIn = nullptr;
  }
  BatchOutcome Scan(int32_t maxPages = 0, int stopAfter = 0) {
    ScanSession session(m_host);
    return session.Run(
        [&](ScannedPage& page) {
          m_pages.push_back(page);
          return stopAfter == 0 || static_cast<int>(m_pages.size()) < stopAfter;
        },
        maxPages);
  }
  size_t Count(uint16_t code) const { return static_cast<size_t>(std::count(m_driver.codes.begin(), m_driver.codes.end(), code)); }

  StandInDriver m_driver;
  DriverHost m_host;
  std::vector<ScannedPage> m_pages;
};

TEST_F(ScanLoop, TakesEveryPageWithItsTagsAndAllItsBlocks) {
  m_driver.feeder = {Page(1700, 2200, 1, 1, 0, 1), Page(850, 300, 1, 8, 1, 2, -1), Page(400, 200, 3, 8, 2, 3)};
  const BatchOutcome outcome = Scan();
  EXPECT_EQ(outcome.failure, 0) << outcome.failedStep;
  EXPECT_EQ(outcome.pages, 3);
  ASSERT_EQ(m_pages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m_pages[i].index, static_cast<int32_t>(i + 1));
    EXPECT_EQ(m_pages[i].image.rows, m_driver.feeder[i].data) << i;  // the 360000-byte page in blocks
    EXPECT_EQ(m_pages[i].bytes, m_driver.feeder[i].data.size());
    EXPECT_EQ(m_pages[i].image.xDpi, 200);
  }
  EXPECT_TRUE(m_pages[0].image.IsBilevel());
  EXPECT_TRUE(m_pages[0].image.minIsWhite);
  EXPECT_EQ(m_pages[0].image.width, 1700u);
  EXPECT_EQ(m_pages[0].image.height, 2200u);
  EXPECT_FALSE(m_pages[1].image.minIsWhite);
  EXPECT_TRUE(m_pages[2].image.IsColour());
  EXPECT_FALSE(m_pages[0].back);
  EXPECT_TRUE(m_pages[1].back);  // a back window is negative
  EXPECT_EQ(m_pages[1].tags.at(TAG_WINDOW), "-1");
  // Start stack, then start page, forward, data..., end page per page, the empty feeder, end stack.
  EXPECT_EQ(Count(ZON_DRV_SSTACK), 1u);
  EXPECT_EQ(Count(ZON_DRV_SPAGE), 4u);
  EXPECT_EQ(Count(ZON_DRV_EPAGE), 3u);
  EXPECT_EQ(m_driver.codes.back(), ZON_DRV_SETNEXT);  // the element leaves the chain
  EXPECT_EQ(m_driver.codes[m_driver.codes.size() - 2], ZON_DRV_ESTACK);
  EXPECT_EQ(Count(ZON_DRV_SCANAHEADCLEAR), 0u);
  EXPECT_EQ(m_driver.next, (std::array<uint32_t, 4>{}));
}

// The page's buffer is sized from its tags: every byte the driver sends is taken whether the
// tags promise the page's bytes, fewer (a length tag short of the data: the rows it gives are
// kept), more (the data ends early) or none (no length).
TEST_F(ScanLoop, TakesAPageWhateverItsTagsPromise) {
  struct Case {
    const char* name;
    std::optional<int32_t> length;  // the ImageLength tag; nothing: none
    int32_t rows;                   // rows of data sent
    uint32_t height;                // rows of the page
  };
  const Case cases[] = {
      {"exactly", 300, 300, 300},
      {"fewer", 200, 300, 200},
      {"more", 400, 300, 300},
      {"none", std::nullopt, 300, 300},
      {"one block short", 100, 5000, 100},
  };
  for (const auto& c : cases) {
    StandInPage page = Page(850, c.rows, 1, 8, 1, 3);
    page.longs.erase(page.longs.begin() + 1);
    if (c.length) page.longs.emplace_back(0x101, *c.length);
    m_driver.feeder.push_back(page);
  }
  Scan();
  ASSERT_EQ(m_pages.size(), std::size(cases));
  for (size_t i = 0; i < m_pages.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(m_pages[i].bytes, m_driver.feeder[i].data.size());
    ASSERT_EQ(m_pages[i].image.height, cases[i].height);
    EXPECT_TRUE(std::equal(m_pages[i].image.rows.begin(), m_pages[i].image.rows.end(), m_driver.feeder[i].data.begin()));
  }
}

TEST_F(ScanLoop, NamesEachSideAsTheDriverSays) {
  // The side the driver names at the end of each side (LastPageSide, 0x6FF) decides; a window
  // index says it when that is missing; a page of which the driver says nothing is a front, even
  // after a front (the host does not count sides).
  struct Case {
    const char* name;
    std::optional<int32_t> window;
    std::optional<int32_t> lastPageSide;
    bool back;
  };
  const Case cases[] = {
      {"nothing said", std::nullopt, std::nullopt, false},
      {"nothing said after a front", std::nullopt, std::nullopt, false},
      {"LastPageSide 1", std::nullopt, 1, true},
      {"LastPageSide 1 under window 0 (both sides through the feeder scan type)", 0, 1, true},
      {"LastPageSide 0 under a back window", -1, 0, false},
      {"a back window alone", -1, std::nullopt, true},
      {"a front window alone", 0, std::nullopt, false},
  };
  for (const auto& c : cases) {
    StandInPage page = Page(80, 10, 1, 8, 1, 1);
    page.longs.pop_back();
    if (c.window) page.longs.emplace_back(TAG_WINDOW, *c.window);
    if (c.lastPageSide) page.endLongs.emplace_back(0x6FF, *c.lastPageSide);
    m_driver.feeder.push_back(page);
  }
  Scan();
  ASSERT_EQ(m_pages.size(), std::size(cases));
  for (size_t i = 0; i < m_pages.size(); ++i) EXPECT_EQ(m_pages[i].back, cases[i].back) << cases[i].name;
}

TEST_F(ScanLoop, AFailureKeepsThePagesBeforeIt) {
  struct Case {
    const char* name;
    int32_t failAtStart;
    int32_t failInData;
    int32_t pages;
    std::string step;
  };
  const Case cases[] = {
      {"jam at the start of page 2", ZON_ERR_PAPERJAM, 0, 1, "starting a page"},
      {"double feed in the middle of page 2", 0, ZON_ERR_DOUBLEFEED, 1, "reading the page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_driver = StandInDriver{};
    m_pages.clear();
    m_driver.feeder = {Page(80, 10, 1, 8, 1, 1), Page(80, 10, 1, 8, 1, 2), Page(80, 10, 1, 8, 1, 3)};
    m_driver.failPage = 1;
    m_driver.failAtStart = c.failAtStart;
    m_driver.failInData = c.failInData;
    const BatchOutcome outcome = Scan();
    EXPECT_EQ(outcome.pages, c.pages);
    EXPECT_EQ(m_pages.size(), 1u);
    EXPECT_EQ(km::tools::ErrorCode(outcome.failure), c.failAtStart ? c.failAtStart : c.failInData);
    EXPECT_EQ(outcome.failedStep, c.step);
    EXPECT_EQ(Count(ZON_DRV_ESTACK), 1u);  // the batch is closed all the same
    EXPECT_EQ(m_host.Describe(outcome.failure), "Stand-in text. (" + std::to_string(c.failAtStart + c.failInData) + ")");
  }
}

TEST_F(ScanLoop, AnEmptyFeederIsTheFailureOnlyBeforeTheFirstPage) {
  const BatchOutcome empty = Scan();
  EXPECT_EQ(km::tools::ErrorCode(empty.failure), ZON_ERR_NOPAGE);
  EXPECT_EQ(empty.failedStep, "starting a page");
  EXPECT_EQ(empty.pages, 0);
}

TEST_F(ScanLoop, StopsAtTheCountOrWhenTheSinkSaysSo) {
  for (auto& p : std::vector<int>(5)) m_driver.feeder.push_back(Page(80, 10, 1, 8, 1, static_cast<uint8_t>(p)));
  const BatchOutcome counted = Scan(2);
  EXPECT_EQ(counted.pages, 2);
  EXPECT_EQ(counted.failure, 0);
  EXPECT_EQ(Count(ZON_DRV_SPAGE), 2u);
  EXPECT_EQ(Count(ZON_DRV_SCANAHEADCLEAR), 1u);  // the pages scanned ahead go

  m_pages.clear();
  m_driver.codes.clear();
  const BatchOutcome stopped = Scan(0, 1);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.pages, 1);
  EXPECT_EQ(Count(ZON_DRV_SCANAHEADCLEAR), 1u);
}

// A stop the host asks for (a signal) is looked at before each page and each block: the page begun
// is dropped and the batch cancelled through the driver, the pages before it kept.
TEST_F(ScanLoop, AStopCancelsTheBatchThroughTheDriver) {
  struct Case {
    const char* name;
    int stopAtCheck;  // the check that says stop (1 the first)
    int32_t pages;
    size_t startedPages;
  };
  // Each page is three blocks: its checks are the page's own, then one before each block and
  // the one after its last block.
  const Case cases[] = {
      {"before the first page", 1, 0, 0},
      {"in the middle of the second page", 8, 1, 2},
      {"before the third page", 11, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_driver = StandInDriver{};
    m_pages.clear();
    for (uint8_t seed : {1, 2, 3}) m_driver.feeder.push_back(Page(80, 2000, 1, 8, 1, seed));
    int checks = 0;
    ScanSession session(m_host);
    const BatchOutcome outcome = session.Run(
        [&](ScannedPage& page) {
          m_pages.push_back(page);
          return true;
        },
        0, [&] { return ++checks >= c.stopAtCheck; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.failure, 0);
    EXPECT_EQ(outcome.pages, c.pages);
    EXPECT_EQ(m_pages.size(), static_cast<size_t>(c.pages));
    EXPECT_EQ(Count(ZON_DRV_SPAGE), c.startedPages);
    EXPECT_EQ(Count(ZON_DRV_EPAGE), static_cast<size_t>(c.pages));  // the page begun is not ended as a page
    EXPECT_EQ(Count(ZON_DRV_SCANAHEADCLEAR), 1u);
    EXPECT_EQ(Count(ZON_DRV_ESTACK), 1u);
  }
}

// The steps a host that places each block itself takes: blocks of the size it asks for land where
// it points, the tags of the page's end reach the page at its end, the empty feeder is told apart
// from a failure, and the batch ends cleared ahead when asked.
TEST_F(ScanLoop, TakesABatchStepByStep) {
  StandInPage last = Page(100, 30, 1, 8, 1, 4);
  last.endLongs.emplace_back(0x6FF, 1);
  m_driver.feeder = {Page(100, 30, 1, 8, 1, 1), last};
  ScanSession session(m_host);
  std::string step;
  ASSERT_EQ(session.BeginBatch(step), 0) << step;
  for (int32_t index = 1; index <= 2; ++index) {
    ScannedPage page;
    ASSERT_EQ(session.StartPage(page, step), 0) << step;
    EXPECT_EQ(page.index, index);
    EXPECT_EQ(page.tags.at(0x100), "100");
    km::tools::PageBytes data(m_driver.feeder[index - 1].data.size());
    size_t taken = 0;
    int32_t got = 0;
    while ((got = session.ReadBlock(data.data() + taken, std::min<size_t>(7, data.size() - taken + 1))) > 0)
      taken += static_cast<size_t>(got);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(taken, data.size());
    EXPECT_EQ(data, m_driver.feeder[index - 1].data);
    session.EndPage(page);
    EXPECT_EQ(page.bytes, taken);
    EXPECT_EQ(page.back, index == 2);  // told as the data ends
  }
  ScannedPage none;
  const int32_t empty = session.StartPage(none, step);
  EXPECT_EQ(km::tools::ErrorCode(empty), ZON_ERR_NOPAGE);
  EXPECT_EQ(step, ScanSession::kStartingPage);
  EXPECT_EQ(session.EndBatch(true), 0);
  EXPECT_EQ(Count(ZON_DRV_SCANAHEADCLEAR), 1u);
  EXPECT_EQ(m_driver.codes.back(), ZON_DRV_ESTACK);

  m_driver.feeder = {Page(100, 30, 1, 8, 1, 1)};
  m_driver.page = 0;
  m_driver.failPage = 0;
  m_driver.failInData = ZON_ERR_DOUBLEFEED;
  ASSERT_EQ(session.BeginBatch(step), 0);
  ScannedPage failing;
  ASSERT_EQ(session.StartPage(failing, step), 0);
  EXPECT_EQ(failing.index, 1);  // counted from the batch's start
  km::tools::PageBytes data(3000);
  int32_t got = 0;
  while ((got = session.ReadBlock(data.data(), data.size())) > 0) {
  }
  EXPECT_EQ(km::tools::ErrorCode(got), ZON_ERR_DOUBLEFEED);
}

TEST(ScanPageImage, FromTagsAndBytes) {
  struct Case {
    const char* name;
    PageTags tags;
    size_t bytes;
    std::string problem;
    uint32_t width;
    uint32_t height;
  };
  const Case cases[] = {
      {"rows from the data", {{0x100, "16"}, {0x102, "8"}}, 16 * 5 + 3, "", 16, 5},
      {"a shorter length cuts", {{0x100, "16"}, {0x101, "3"}, {0x102, "8"}}, 16 * 5, "", 16, 3},
      {"a longer length does not add rows", {{0x100, "16"}, {0x101, "9"}, {0x102, "8"}}, 16 * 5, "", 16, 5},
      {"bi-level by default", {{0x100, "20"}}, 3 * 4, "", 20, 4},
      {"no width", {{0x102, "8"}}, 10, "the page's tags give no usable format (width 0, 1 samples of 8 bits)", 0, 0},
      {"Group 4 data", {{0x100, "16"}, {0x103, "4"}}, 10, "pages compressed with scheme 4 are not supported", 0, 0},
      {"damaged JPEG", {{0x100, "16"}, {0x103, "7"}}, 10, "the page's JPEG data is damaged", 0, 0},
  };
  for (const auto& c : cases) {
    PageImage image;
    EXPECT_EQ(km::tools::BuildPageImage(c.tags, km::tools::PageBytes(c.bytes, 0x5A), image), c.problem) << c.name;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.rows.size(), image.Stride() * image.height) << c.name;
  }
  PageImage lsbFirst;
  km::tools::BuildPageImage({{0x100, "8"}, {0x10A, "2"}, {0x106, "0"}}, {0x01, 0x80}, lsbFirst);
  EXPECT_EQ(lsbFirst.rows, (km::tools::PageBytes{0x80, 0x01}));
  EXPECT_TRUE(lsbFirst.minIsWhite);
  PageImage resolution;
  km::tools::BuildPageImage({{0x100, "8"}, {0x11A, "600/2"}, {0x11B, "150"}}, {0x01}, resolution);
  EXPECT_EQ(resolution.xDpi, 300);
  EXPECT_EQ(resolution.yDpi, 150);
}

}  // namespace
