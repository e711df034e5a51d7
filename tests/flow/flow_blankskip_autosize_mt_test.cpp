// Blank skip under automatic size through ZonMain, with the driver's scan thread and the model's
// filter thread running: a blank sheet is dropped and the text sheet of another size after it is
// the page the host gets; the driver log shows each page's parameter block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "devsim/PageGenerator.h"
#include "devsim/Renderer.h"
#include "host_batch.h"
#include "object_life_fixture.h"
#include "platform/msgbox.h"
#include "testhost/TestHost.h"

namespace {

constexpr uint16_t kSkipSizeImageWidth = 0x100;
constexpr uint16_t kSkipSizeImageLength = 0x101;
constexpr uint16_t kSkipSizeSamplesPerPixel = 0x115;
constexpr uint16_t kSkipSizeBitsPerSample = 0x102;
constexpr uint16_t kSkipSizeXResolution = 0x11A;
constexpr uint16_t kSkipSizeYResolution = 0x11B;
constexpr int32_t kSkipSizeDpi = 150;

class BlankSkipUnderAutoSize : public lifetest::DriverLife {
 protected:
  // A duplex scanner on Still Image with the generated sheets (front and back in turn) at the
  // left edge.
  void AttachScanner(const char* paper) {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    Install("sti");
    km::test::InstallMakerModule(m_root, "ruvip.so");
    km::test::InstallMakerModule(m_root, "ImgWork.so");
    km::devsim::SimConfig config = Usb();
    config.dpi = kSkipSizeDpi;
    config.centred = false;
    // White: the cut of a measured sheet reaches a little past its edge, where a dark backing
    // would count as ink on a blank sheet.
    config.backing = 0xFF;
    config.duplex = true;
    config.generated.clear();
    std::string list = paper;
    for (size_t at = 0; at != std::string::npos;) {
      const size_t comma = list.find(',', at);
      const std::string one = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      auto recipe = km::devsim::ParsePageRecipe(one);
      ASSERT_TRUE(recipe) << one;
      config.generated.push_back(*recipe);
      at = comma == std::string::npos ? comma : comma + 1;
    }
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  }

  // Grey pages at kSkipSizeDpi with automatic size and blank skip; bOnce: the size the first
  // sheet shows serves the whole batch (the detection's option, which this scanner's defaults
  // withhold, offered here); bHoles: punch holes removed too.
  static void StartDriver(lifetest::HostInstance& host, bool bOnce, bool bHoles) {
    ASSERT_EQ(host.Open(), 0);
    ASSERT_EQ(host.Start(), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kSkipSizeSamplesPerPixel, 1), 0);
    ASSERT_EQ(host.Send(ZON_TAG_SET_LONG, kSkipSizeBitsPerSample, 8), 0);
    for (uint16_t tag : {kSkipSizeXResolution, kSkipSizeYResolution}) {
      int32_t dpi[2] = {kSkipSizeDpi, 1};
      ASSERT_EQ(host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(dpi)), 0);
    }
    if (bOnce) host.Driver().pM->m_AutoSizeOption.bEnabled = 1;
    for (const auto& [name, value] : std::vector<std::pair<const char*, int32_t>>{
             {"TagAutoSize", 1}, {"TagAutoSizeOption", bOnce ? 1 : 0}, {"TagBlankSkip", 1}, {"TagDeleteHole", bHoles ? 1 : 0}}) {
      SDKTagBaseC* tag = host.Driver().FindTagByName(name);
      ASSERT_NE(tag, nullptr) << name;
      tag->SetLong(0, value);
      ASSERT_EQ(tag->GetLong(0), value) << name;
    }
  }
  static int32_t Pixels(int32_t units) {
    return static_cast<int32_t>(static_cast<int64_t>(units) * kSkipSizeDpi / 1200);
  }
};

// A blank letter sheet, then an A5 sheet with text on both sides: the blank sheet is dropped and
// the host gets the A5 sheet's two sides, at its own size when each sheet is measured, at the
// dropped sheet's size when the first sheet's size serves the batch (with punch-hole removal,
// which forgets the sizes of a dropped sheet, as without it).
TEST_F(BlankSkipUnderAutoSize, TheSheetAfterASkippedBlankSheet) {
  const km::devsim::PageRecipe a5 = *km::devsim::ParsePageRecipe("text:a5");
  const km::devsim::PageRecipe letter = *km::devsim::ParsePageRecipe("text:letter");
  const struct {
    const char* name;
    bool once, holes;
    const km::devsim::PageRecipe& size;
  } cases[] = {
      {"each sheet its own size", false, false, a5},
      {"each sheet its own size, holes removed", false, true, a5},
      {"the first sheet's size for the batch", true, false, letter},
      {"the first sheet's size for the batch, holes removed", true, true, letter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AttachScanner("blank:letter,blank:letter,text:a5,text:a5");
    lifetest::HostInstance host(m_host);
    StartDriver(host, c.once, c.holes);
    const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(host, 8);
    EXPECT_EQ(sides.size(), 2u);
    for (const lifetest::HostSide& side : sides) {
      EXPECT_EQ(side.end, ZON_ERR_ENDZONE);
      EXPECT_NEAR(side.Tag(kSkipSizeImageWidth), Pixels(c.size.widthUnits), 2);
      EXPECT_NEAR(side.Tag(kSkipSizeImageLength), Pixels(c.size.lengthUnits), 2);
      EXPECT_EQ(side.bytes.size(), static_cast<size_t>(side.Tag(kSkipSizeImageWidth)) *
                                       static_cast<size_t>(side.Tag(kSkipSizeImageLength)));
    }
    EXPECT_EQ(host.Close(), 0);
  }
  // Each page's parameter block is in the driver log: "Parameters are", then its fields in
  // order, from the scanned page's width to the compression the host gets.
  const std::vector<std::string> lines = km::test::DriverLogMessages(m_root);
  size_t dumps = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "Parameters are") continue;
    ++dumps;
    ASSERT_LT(i + 60, lines.size());
    EXPECT_EQ(lines[i + 1].rfind("  ScanPageWidth=", 0), 0u) << lines[i + 1];
    EXPECT_EQ(lines[i + 12], "  XRes=150/1");
    EXPECT_EQ(lines[i + 23].rfind("  ScannerState=0x", 0), 0u) << lines[i + 23];
    EXPECT_EQ(lines[i + 60].rfind("  TrueComp=", 0), 0u) << lines[i + 60];
  }
  EXPECT_GT(dumps, 0u);
  // What the batch deletes is in the log with the line of its step: the batch's scan-area table
  // at its start and end, each page's filter objects; the start resets the scanner separation.
  const std::regex deleted[] = {std::regex(R"(delete pM->m_lpBatchScanSize 0x[0-9a-f]{8})"),
                                std::regex(R"(FilterChains\(\d+\) : delete m_cfFilter\[nFilterIndex\] 0x[0-9a-f]{8})"),
                                std::regex("m_ScannerSeparation.SetNone")};
  for (const std::regex& line : deleted)
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, line); }));
}

}  // namespace

namespace {

// A sheet measured and read again for its punch holes needs the maker's general library, whose
// width detection the scan's image is chosen with: without it the batch stops before the sheet is
// scanned, with the library's error, and the user is told which file is missing.
TEST_F(BlankSkipUnderAutoSize, WithoutTheGeneralLibraryAMeasuredBatchStops) {
  AttachScanner("text:a5");
  std::filesystem::remove(m_root.Host(std::string(km::test::kSharedFilesFolder) + "\\ruvip.so"));
  km::platform::ClearMessageBoxJournal();
  km::platform::SetMessageBoxPolicy(nullptr);
  lifetest::HostInstance host(m_host);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_EQ(host.Start(), 0);
  for (const char* name : {"TagAutoSize", "TagDeleteHole"}) {
    SDKTagBaseC* tag = host.Driver().FindTagByName(name);
    ASSERT_NE(tag, nullptr) << name;
    tag->SetLong(0, 1);
  }
  int32_t lEnd = 0;
  EXPECT_TRUE(lifetest::ScanHostBatch(host, 2, &lEnd).empty());
  EXPECT_EQ(lEnd, ZON_ERR_NOLIBRARY);
  bool bTold = false;
  for (const auto& box : km::platform::MessageBoxJournal())
    bTold = bTold || box.text.find("A required .DLL file, RUVIP.DLL, was not found.") != std::string::npos;
  EXPECT_TRUE(bTold) << "no message names the missing library";
  EXPECT_EQ(host.Close(), 0);
}

}  // namespace
