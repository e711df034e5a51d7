// Text-direction recognition through ZonMain on the simulated scanner: a sheet of print fed in
// any of its four turns comes out upright, whatever fixed turn (DataOrientation) is set, and the
// page tells the host the direction found (RecognizedAngle); a page without text to read keeps
// the fixed turn; without the maker's text-direction library the batch stops with its error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Image.h"
#include "devsim/PageGenerator.h"
#include "devsim/PageLoader.h"
#include "devsim/Registry.h"
#include "host_batch.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"
#include "platform/msgbox.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kDirImageWidth = 0x100;
constexpr uint16_t kDirImageLength = 0x101;
constexpr uint16_t kDirDataOrientation = 0x114;
constexpr uint16_t kDirRecognizeDirection = 0x730;
constexpr uint16_t kDirRecognizedAngle = 0x731;
constexpr uint16_t kDirPageSize = 0x50E;
constexpr int32_t kDirDpi = 150;

// One side as the host takes it, with every long tag the driver passed on for it (at forward and
// while its data came).
struct DirectionSide {
  lifetest::HostSide side;
  std::map<uint16_t, int32_t> tags;
  int32_t Tag(uint16_t id) const {
    const auto it = tags.find(id);
    return it == tags.end() ? -1 : it->second;
  }
};

class DirectionBatchTest : public lifetest::DriverLife {
 protected:
  // A scanner on Still Image feeding one generated A6 sheet per angle (the sheet fed turned
  // clockwise by it), with the maker's libraries of the page work (the text-direction one when
  // asked).
  void AttachDirectionScanner(km::devsim::PageKind kind, const std::vector<int32_t>& angles, bool bLibrary = true,
                              uint32_t jamAtSheet = 0) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    for (const char* module : {"ruvip.so", "ImgWork.so", "ImgSpin.so"}) km::test::InstallMakerModule(m_root, module);
    if (bLibrary) km::test::InstallMakerModule(m_root, "orient20.so");
    km::devsim::SimConfig config = Usb();
    config.dpi = kDirDpi;
    config.faults.jamAtSheet = jamAtSheet;
    config.generated.clear();
    for (const int32_t angle : angles) {
      km::devsim::PageRecipe page;
      page.kind = kind;
      page.widthUnits = 105 * 12000 / 254;
      page.lengthUnits = 148 * 12000 / 254;
      page.angleDegrees = angle;
      config.generated.push_back(page);
    }
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  // Scans every sheet in grey on the page size (A5 unless given: an A6 sheet fits it either way
  // round) with the settings in order: recognition (when on) before the fixed turn, so that
  // switching it on does not put the fixed turn back to its default.
  std::vector<DirectionSide> Scan(bool bRecognize, int32_t lDataOrientation, size_t sheets,
                                  const char* pszPageSize = "A5 - 148 x 210 mm") {
    lifetest::HostInstance host(m_host);
    lifetest::StartGreyA6Driver(host, kDirDpi);
    EXPECT_EQ(host.Send(ZON_TAG_SET_ASCII, kDirPageSize, reinterpret_cast<uintptr_t>(pszPageSize)), 0);
    if (bRecognize) {
      EXPECT_EQ(host.Send(ZON_TAG_SET_LONG, kDirRecognizeDirection, 1), 0);
    }
    EXPECT_EQ(host.Send(ZON_TAG_SET_LONG, kDirDataOrientation, lDataOrientation), 0);
    std::vector<DirectionSide> sides;
    km::testhost::ChainElement next;
    const std::array<uint32_t, 4> record = next.Record();
    EXPECT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(record.data())), 0);
    EXPECT_EQ(host.Send(ZON_DRV_SSTACK), 0);
    std::vector<uint8_t> buffer(0x8000);
    while (sides.size() < sheets && host.Send(ZON_DRV_SPAGE) == 0) {
      DirectionSide side;
      side.side = lifetest::TakeHostSide(host, next, buffer);
      for (const auto& m : next.Messages())
        if ((m.code & 0xFFFF) == ZON_TAG_SET_LONG)
          side.tags[static_cast<uint16_t>(m.param1 & 0xFFFF)] = static_cast<int32_t>(static_cast<uint32_t>(m.param2));
      EXPECT_EQ(side.side.end, ZON_ERR_ENDZONE);
      sides.push_back(std::move(side));
      host.Send(ZON_DRV_EPAGE);
    }
    host.Send(ZON_DRV_ESTACK);
    host.Send(ZON_DRV_SETNEXT, 0, 0);
    EXPECT_EQ(sides.size(), sheets) << "sides scanned";
    return sides;
  }

  // The side's grey page as a raster.
  static km::devsim::Image PageOf(const DirectionSide& s) {
    const int32_t width = s.Tag(kDirImageWidth), length = s.Tag(kDirImageLength);
    km::devsim::Image page(std::max(width, 1), std::max(length, 1), 1, kDirDpi);
    if (width <= 0 || length <= 0 || s.side.bytes.size() != page.pixels.size()) {
      ADD_FAILURE() << "a page of " << s.side.bytes.size() << " bytes for " << width << " x " << length;
      return page;
    }
    page.pixels = s.side.bytes;
    return page;
  }
};

// Each turn of a sheet of print, with each fixed turn: the page is the sheet as the scanner reads
// it, turned back upright, and it tells the host the turn found (RecognizedAngle 1 to 4 for 0 to
// 270 degrees).
TEST_F(DirectionBatchTest, AnyTurnOfPrintComesUprightWhateverTheFixedTurn) {
  const std::vector<int32_t> angles = {0, 90, 180, 270};
  AttachDirectionScanner(km::devsim::PageKind::Text, angles);
  const std::vector<DirectionSide> read = Scan(false, 1, angles.size());
  ASSERT_EQ(read.size(), angles.size());
  for (const int32_t lDataOrientation : {1, 2, 3, 4}) {
    AttachDirectionScanner(km::devsim::PageKind::Text, angles);
    const std::vector<DirectionSide> sides = Scan(true, lDataOrientation, angles.size());
    ASSERT_EQ(sides.size(), angles.size());
    for (size_t i = 0; i < angles.size(); ++i) {
      SCOPED_TRACE("sheet turned " + std::to_string(angles[i]) + ", DataOrientation " +
                   std::to_string(lDataOrientation));
      EXPECT_EQ(sides[i].Tag(kDirRecognizedAngle), angles[i] / 90 + 1);
      const km::devsim::Image upright = km::devsim::TurnClockwise(PageOf(read[i]), (4 - angles[i] / 90) % 4);
      const km::devsim::Image page = PageOf(sides[i]);
      EXPECT_EQ(page.width, upright.width);
      EXPECT_EQ(page.height, upright.height);
      EXPECT_TRUE(page.pixels == upright.pixels) << "the page is not the sheet turned upright";
    }
  }
}

// A page with no lines of print: the recognition finds nothing (RecognizedAngle 0) and the page
// takes the fixed turn, as it does without recognition.
TEST_F(DirectionBatchTest, APageWithoutTextKeepsTheFixedTurn) {
  for (const int32_t lDataOrientation : {1, 2, 3, 4}) {
    SCOPED_TRACE("DataOrientation " + std::to_string(lDataOrientation));
    AttachDirectionScanner(km::devsim::PageKind::Grey, {0});
    const std::vector<DirectionSide> fixed = Scan(false, lDataOrientation, 1);
    AttachDirectionScanner(km::devsim::PageKind::Grey, {0});
    const std::vector<DirectionSide> sides = Scan(true, lDataOrientation, 1);
    ASSERT_EQ(fixed.size(), 1u);
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_EQ(sides[0].Tag(kDirRecognizedAngle), 0);
    const km::devsim::Image page = PageOf(sides[0]), expected = PageOf(fixed[0]);
    EXPECT_EQ(page.width, expected.width);
    EXPECT_EQ(page.height, expected.height);
    EXPECT_TRUE(page.pixels == expected.pixels) << "the page did not keep the fixed turn";
  }
}

// A page the library cannot read whole is read again on its left half: a sheet with the same
// print upside down on its left and upright on its right has no direction as a whole, and its
// left half's is the one found.
TEST_F(DirectionBatchTest, AnUnreadablePageIsReadOnItsLeftHalf) {
  km::devsim::PageRecipe a6;
  a6.widthUnits = 105 * 12000 / 254;
  a6.lengthUnits = 148 * 12000 / 254;
  const km::devsim::Image upright = km::devsim::GeneratePage(a6, kDirDpi, 1).image;
  const km::devsim::Image turned = km::devsim::TurnClockwise(upright, 2);
  km::devsim::Image sheet(2 * upright.width, upright.height, 1, kDirDpi);
  for (int32_t y = 0; y < sheet.height; ++y) {
    std::copy_n(turned.Row(y), turned.width, sheet.Row(y));
    std::copy_n(upright.Row(y), upright.width, sheet.Row(y) + upright.width);
  }
  const std::string folder = m_root.HostPath() + "/pages";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(km::devsim::SavePnm(sheet, folder + "/sheet.pgm"));

  std::vector<DirectionSide> read, sides;
  for (const bool bRecognize : {false, true}) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    for (const char* module : {"ruvip.so", "ImgWork.so", "ImgSpin.so", "orient20.so"})
      km::test::InstallMakerModule(m_root, module);
    km::devsim::SimConfig config = Usb();
    config.dpi = kDirDpi;
    config.generated.clear();
    config.pagesHostFolder = folder;
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
    (bRecognize ? sides : read) = Scan(bRecognize, 1, 1, "Letter - 8.5 x 11 in");
  }
  ASSERT_EQ(read.size(), 1u);
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_EQ(sides[0].Tag(kDirRecognizedAngle), 3) << "upside down, as the left half is";
  EXPECT_TRUE(PageOf(sides[0]).pixels == km::devsim::TurnClockwise(PageOf(read[0]), 2).pixels);
}

// The first scan of a sheet takes the heaviest image the page and its detections need: the
// recognition's 300 dpi grey beside a 200 dpi line-art page, not the page's own window.
TEST_F(DirectionBatchTest, TheFirstScanTakesTheHeaviestImageOfThePageAndItsDetections) {
  AttachDirectionScanner(km::devsim::PageKind::Text, {90});
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, 200);
  constexpr uint16_t kBitsPerSample = 0x102;
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kBitsPerSample, 1), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kDirRecognizeDirection, 1), 0);
  km::devsim::AttachedScanners().front().target->ClearCommandLog();
  const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, 1);
  ASSERT_EQ(sides.size(), 1u);
  EXPECT_EQ(sides[0].end, ZON_ERR_ENDZONE);
  const std::vector<km::devsim::Window> windows = lifetest::SetWindows(0);
  ASSERT_FALSE(windows.empty());
  EXPECT_EQ(windows.front().xResolution, 300);
  EXPECT_EQ(windows.front().yResolution, 300);
  EXPECT_EQ(windows.front().bitsPerPixel, 8);
}

// A sheet whose page loaded fails forgets what was known of the page before it: the direction a
// sheet's text was found in does not pass to the next sheet, whose own turn is recognised.
TEST_F(DirectionBatchTest, AFailedSheetLeavesNoDirectionToTheNext) {
  AttachDirectionScanner(km::devsim::PageKind::Text, {0, 90}, true, 1);
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, kDirDpi);
  const char kA5[] = "A5 - 148 x 210 mm";
  ASSERT_EQ(host.Send(ZON_TAG_SET_ASCII, kDirPageSize, reinterpret_cast<uintptr_t>(kA5)), 0);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kDirRecognizeDirection, 1), 0);
  // What a sheet that failed after its recognition left: upside down.
  DirectionResult& known = host.Driver().pM->m_DirectionResult;
  known.bRecognised = 1;
  known.bAngleKnown = 1;
  known.lAngle = 180;

  // The first sheet jams as its page loaded feeds it.
  EXPECT_EQ(km::test::CodeOf([&] { host.Driver().ScanPageLoaded(0); }), ZON_ERR_PAPERJAM);
  EXPECT_EQ(known.bAngleKnown, 0);

  km::testhost::ChainElement next;
  const std::array<uint32_t, 4> record = next.Record();
  ASSERT_EQ(host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(record.data())), 0);
  ASSERT_EQ(host.Send(ZON_DRV_SSTACK), 0);
  ASSERT_EQ(host.Send(ZON_DRV_SPAGE), 0);
  std::vector<uint8_t> buffer(0x8000);
  const lifetest::HostSide side = lifetest::TakeHostSide(host, next, buffer);
  int32_t lAngle = -1;
  for (const auto& m : next.Messages())
    if ((m.code & 0xFFFF) == ZON_TAG_SET_LONG && (m.param1 & 0xFFFF) == kDirRecognizedAngle)
      lAngle = static_cast<int32_t>(static_cast<uint32_t>(m.param2));
  host.Send(ZON_DRV_EPAGE);
  host.Send(ZON_DRV_ESTACK);
  host.Send(ZON_DRV_SETNEXT, 0, 0);
  EXPECT_EQ(side.end, ZON_ERR_ENDZONE);
  EXPECT_EQ(lAngle, 2) << "the sheet's own quarter turn";
}

// Without the maker's text-direction library the side is not scanned: the batch stops with the
// library's error and the user is told which file is missing.
TEST_F(DirectionBatchTest, WithoutTheLibraryTheBatchStops) {
  AttachDirectionScanner(km::devsim::PageKind::Text, {180}, false);
  km::platform::ClearMessageBoxJournal();
  km::platform::SetMessageBoxPolicy(nullptr);
  lifetest::HostInstance host(m_host);
  lifetest::StartGreyA6Driver(host, kDirDpi);
  ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kDirRecognizeDirection, 1), 0);
  int32_t lEnd = 0;
  const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, 1, &lEnd);
  EXPECT_TRUE(sides.empty());
  EXPECT_EQ(lEnd, ZON_ERR_NOLIBRARY);
  bool bTold = false;
  for (const auto& box : km::platform::MessageBoxJournal())
    bTold = bTold || box.text.find("orient20.dll") != std::string::npos;
  EXPECT_TRUE(bTold) << "no message names the missing library";
}

}  // namespace
