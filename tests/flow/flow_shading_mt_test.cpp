// Grey pages of a scanner that leaves the shading to the host, through ZonMain with the scan and
// filter threads running: the driver reads the shading references at the scan's resolution and
// the page comes out as the generator made it, within 1, front and back. A scanner that shades
// itself gets no shading read and the page byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kShadedScanType = 0x514;
constexpr int32_t kShadedDuplex = 4;
constexpr uint16_t kShadedSamplesPerPixel = 0x115;
constexpr uint16_t kShadedBitsPerSample = 0x102;
constexpr uint16_t kShadedPhotometric = 0x106;
constexpr uint16_t kShadedXResolution = 0x11A;
constexpr uint16_t kShadedYResolution = 0x11B;
constexpr int32_t kShadedDpi = 150;
constexpr uint32_t kShadedUnits = 1200;  // the MODE SELECT unit the driver sets
constexpr uint8_t kShadedRead = 0x28;

// An A6 grey ramp: 105 x 148 mm in 1/1200 inch.
km::devsim::PageRecipe ShadedPage(km::devsim::PageKind kind = km::devsim::PageKind::Grey) {
  km::devsim::PageRecipe page;
  page.kind = kind;
  page.widthUnits = 4961;
  page.lengthUnits = 6992;
  return page;
}

class FlowShadedPages : public lifetest::DriverLife {
 protected:
  using ShadedSide = lifetest::HostSide;

  // Each case starts as the first driver of a new process would.
  void SetUp() override {
    DriverLife::SetUp();
    km::driver::ShadingFirstLoadTaken().store(false);
  }

  // A scanner on Still Image with `pages` generated pages at the left edge, rasterised at the
  // scan's resolution, raw lines or not.
  void AttachShadedScanner(bool raw, bool duplex, size_t pages,
                           km::devsim::PageKind kind = km::devsim::PageKind::Grey) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::devsim::SimConfig config = Usb();
    config.rawShading = raw;
    config.duplex = duplex;
    config.dpi = kShadedDpi;
    config.centred = false;
    config.generated.assign(pages, ShadedPage(kind));
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  static void StartGreyDriver(lifetest::HostInstance& host, bool duplex, int32_t samples = 1) {
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Start(), 0);
    if (duplex) {
      ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kShadedScanType, kShadedDuplex), 0);
    }
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kShadedSamplesPerPixel, static_cast<uint32_t>(samples)), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kShadedBitsPerSample, 8), 0);
    for (uint16_t tag : {kShadedXResolution, kShadedYResolution}) {
      int32_t dpi[2] = {kShadedDpi, 1};
      ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
  }

  // Every side of the batch as the host takes it, each ending where its page ends.
  static std::vector<ShadedSide> ScanSides(lifetest::HostInstance& host, size_t maxSides) {
    std::vector<ShadedSide> sides = lifetest::ScanHostBatch(host, maxSides);
    for (const ShadedSide& side : sides) EXPECT_EQ(side.end, ZON_ERR_ENDZONE);
    return sides;
  }


  // The resolution bytes (dots per inch / 10) of the shading READs the scanner was sent, from the
  // n-th command on.
  static std::vector<uint8_t> ShadingReadResolutions(size_t from = 0) {
    std::vector<uint8_t> found;
    const auto log = km::devsim::AttachedScanners().front().target->CommandLog();
    for (size_t i = from; i < log.size(); ++i) {
      const auto& cdb = log[i];
      if (cdb.size() >= 10 && cdb[0] == kShadedRead && (cdb[2] == 0x90 || cdb[2] == 0x91)) found.push_back(cdb[5]);
    }
    return found;
  }
  static size_t CommandCount() { return km::devsim::AttachedScanners().front().target->CommandLog().size(); }

  // Page n (1-based) as a scanner that shades itself sends it for the window, in the side's
  // photometric interpretation.
  static std::vector<uint8_t> IdealPage(uint32_t n, const km::devsim::Window& window, int32_t photometric,
                                        km::devsim::PageKind kind = km::devsim::PageKind::Grey) {
    const km::devsim::Side page = km::devsim::GeneratePage(ShadedPage(kind), kShadedDpi, n);
    std::vector<uint8_t> bytes = km::devsim::RenderSide(page.image, {0, 0}, window, kShadedUnits, 0xFF,
                                                        km::devsim::ToneTables::ForWindow(window))
                                     .bytes;
    if (photometric == 0)
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);  // WhiteIsZero
    return bytes;
  }
};

TEST_F(FlowShadedPages, RawGreySidesComeOutCorrectedWithinOne) {
  AttachShadedScanner(true, true, 2);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, true);
  const size_t started = CommandCount();
  const std::vector<ShadedSide> sides = ScanSides(host, 3);
  ASSERT_EQ(sides.size(), 2u);
  for (size_t i = 0; i < sides.size(); ++i) {
    SCOPED_TRACE(i == 0 ? "front" : "back");
    const auto window = lifetest::LastSetWindow(static_cast<uint8_t>(i));
    ASSERT_TRUE(window);
    const std::vector<uint8_t> ideal = IdealPage(static_cast<uint32_t>(i + 1), *window, sides[i].Tag(kShadedPhotometric));
    ASSERT_EQ(sides[i].bytes.size(), ideal.size());
    size_t beyondOne = 0, differing = 0;
    for (size_t k = 0; k < ideal.size(); ++k) {
      const int d = std::abs(static_cast<int>(sides[i].bytes[k]) - static_cast<int>(ideal[k]));
      differing += d != 0;
      beyondOne += d > 1;
    }
    EXPECT_EQ(beyondOne, 0u) << "samples more than 1 from the generated page";
    // Raw lines that went out uncorrected would differ almost everywhere.
    EXPECT_LT(differing, ideal.size() / 2);
  }
  // The batch reads the references at the scan's resolution only, once for both sides: the start
  // loaded them for the line art it started in, whose lines are shorter than grey's, so the cache
  // file has none of this size and the scanner is read for the five data types of the eight
  // kinds (the three kinds that repeat a type take the record the file just got); the scanner's
  // identifier is the one the start saw.
  const std::vector<uint8_t> reads = ShadingReadResolutions(started);
  EXPECT_EQ(reads.size(), 5u);
  for (uint8_t r : reads) EXPECT_EQ(r, kShadedDpi / 10);
  EXPECT_EQ(host.Close(), 0);
}

// Colour lines come with their samples together per pixel: each goes through the reference of
// its channel.
TEST_F(FlowShadedPages, RawColourSideComesOutCorrectedWithinOne) {
  AttachShadedScanner(true, false, 1, km::devsim::PageKind::Colour);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, false, 3);
  const std::vector<ShadedSide> sides = ScanSides(host, 2);
  ASSERT_EQ(sides.size(), 1u);
  const auto window = lifetest::LastSetWindow(0);
  ASSERT_TRUE(window);
  const std::vector<uint8_t> ideal = IdealPage(1, *window, 2, km::devsim::PageKind::Colour);
  ASSERT_EQ(sides[0].bytes.size(), ideal.size());
  size_t beyondOne = 0;
  for (size_t k = 0; k < ideal.size(); ++k) {
    // The red white reference's maximum is 243 by default: red below white comes out scaled
    // by 243 / 255.
    const int want = k % 3 == 0 && ideal[k] < 255 ? ideal[k] * 243 / 255 : ideal[k];
    beyondOne += std::abs(static_cast<int>(sides[0].bytes[k]) - want) > 1;
  }
  EXPECT_EQ(beyondOne, 0u) << "samples more than 1 from the generated page";
  EXPECT_EQ(host.Close(), 0);
}

// The driver's start loads the references of every resolution it keeps, as the scanner's command
// log shows before any batch: the process's first driver takes them from the cache file and asks
// the scanner only for what the file lacks (everything, the first time, and again under the
// scanner's identifier, which the empty file did not name); the first driver of a later process
// on the same root asks for none; a further driver of the same process reads them all again, the
// scanner's identifier being new to it.
TEST_F(FlowShadedPages, TheStartLoadsEveryResolutionFromTheCacheOrTheScanner) {
  const std::vector<uint8_t> kept = {60, 40, 30, 24, 20, 15, 10};
  auto perResolution = [&](const std::vector<uint8_t>& reads) {
    std::vector<size_t> counts;
    for (uint8_t r : kept) counts.push_back(static_cast<size_t>(std::count(reads.begin(), reads.end(), r)));
    return counts;
  };
  AttachShadedScanner(true, false, 0);
  {
    lifetest::HostInstance first(m_host);
    ASSERT_EQ(first.Open(), 0);
    const size_t opened = CommandCount();
    ASSERT_EQ(first.Start(), 0);
    const std::vector<uint8_t> reads = ShadingReadResolutions(opened);
    EXPECT_EQ(reads.size(), 7u * (5 + 8));
    EXPECT_EQ(perResolution(reads), std::vector<size_t>(7, 5 + 8));
    EXPECT_EQ(first.Close(), 0);
  }
  km::driver::ShadingFirstLoadTaken().store(false);  // a later process
  {
    lifetest::HostInstance again(m_host);
    ASSERT_EQ(again.Open(), 0);
    const size_t opened = CommandCount();
    ASSERT_EQ(again.Start(), 0);
    EXPECT_TRUE(ShadingReadResolutions(opened).empty()) << "all from the cache file";
    EXPECT_EQ(again.Close(), 0);
  }
  {
    lifetest::HostInstance further(m_host);
    ASSERT_EQ(further.Open(), 0);
    const size_t opened = CommandCount();
    ASSERT_EQ(further.Start(), 0);
    EXPECT_EQ(perResolution(ShadingReadResolutions(opened)), std::vector<size_t>(7, 8)) << "all from the scanner";
    EXPECT_EQ(further.Close(), 0);
  }
}

// A batch on references read from another scanner than the one on the connection reads them all
// again before its page; on the references of its own scanner it reads none at its start.
TEST_F(FlowShadedPages, ABatchReadsTheReferencesAgainForAnotherScanner) {
  AttachShadedScanner(true, false, 2);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, false);
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "another scanner's references" : "its own");
    if (other) host.Driver().pM->m_CommandData.dwShadingIdentifier ^= 0x5A5A5A5A;
    const size_t before = CommandCount();
    ASSERT_EQ(ScanSides(host, 1).size(), 1u);
    const std::vector<uint8_t> reads = ShadingReadResolutions(before);
    // The page's own resolution at the grey size comes once more the first time: the start read
    // the line art's.
    const size_t page = other ? 0 : 5;
    EXPECT_EQ(reads.size(), (other ? 7u * 8 : 0u) + page);
  }
  EXPECT_EQ(host.Close(), 0);
}

TEST_F(FlowShadedPages, AScannerThatShadesItselfGetsNoShadingReadAndThePageUnchanged) {
  AttachShadedScanner(false, false, 1);
  lifetest::HostInstance host(m_host);
  StartGreyDriver(host, false);
  const std::vector<ShadedSide> sides = ScanSides(host, 2);
  ASSERT_EQ(sides.size(), 1u);
  const auto window = lifetest::LastSetWindow(0);
  ASSERT_TRUE(window);
  EXPECT_TRUE(sides[0].bytes == IdealPage(1, *window, sides[0].Tag(kShadedPhotometric)));
  EXPECT_TRUE(ShadingReadResolutions().empty());
  EXPECT_EQ(host.Close(), 0);
}

}  // namespace
