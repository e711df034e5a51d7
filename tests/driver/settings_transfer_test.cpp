// The scanner's compressed transfer (TransferMode) and the three JPEG qualities, as a host finds
// them through ZonMain on the simulated scanner: when the transfer is offered, the qualities'
// ranges and defaults, TWAIN's quality read back as the compression factor it set, the preset a
// change clears, and the compression and quality the scanner's window asks for.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "host_batch.h"
#include "kit/base/ZonCodes.h"
#include "settings_rules_fixture.h"
#include "testsupport/MakerModules.h"

namespace {

constexpr uint16_t kTagTransferMode = 0x75A, kTagSpreadSize = 0x727;
constexpr uint16_t kTagJpegFactor = 0x1380, kTagTwainJpegQuality = 0x87C, kTagTransferHighQuality = 0x783;
constexpr uint8_t kWindowJpeg = 0x80;

class TransferSettingsTest : public lifetest::SettingRulesTest {
 protected:
  // The KM-310 with the driver's JPEG quality from its option, and the maker's libraries that
  // decode the scanner's JPEG transfer.
  void Start(const char* pszJpegQuality = nullptr, size_t sheets = 1) {
    if (pszJpegQuality) Option("JPEG_CompressionArgument", pszJpegQuality);
    for (const char* module : {"ruvip.so", "ruvjpgdc.so", "ImgWork.so", "ImgSpin.so"})
      km::test::InstallMakerModule(m_root, module);
    km::devsim::SimConfig config = Usb();
    config.generated.assign(sheets, config.generated.front());
    km::test::InstallMakerModule(m_root, "ruvpanel.so");
    StartOn(config);
  }
  // A model whose scanner transfers JPEG (the KM-310's does not).
  void OfferTransfer() {
    Record().m_abTransferFeatures[2] = 1;
    Changed();
  }
  // A model that joins a duplex sheet into one page (the KM-310 does not).
  void OfferSpreadSize() {
    Record().m_abTransferFeatures[1] = Record().m_bSpreadSize = 1;
    Changed();
  }
  // The More settings dialog is being served (or not).
  void MoreDialog(bool bOpen) {
    Driver().m_bInDialog = bOpen ? 1 : 0;
    Record().m_iDialogKind = bOpen ? 2 : 0;
    Changed();
  }
};

// ---- TransferMode ----

TEST_F(TransferSettingsTest, TheTransferIsOfferedForImagesTheScannerCompresses) {
  Start();
  struct Case {
    const char* name;
    std::function<void()> setup;
    bool available;
  };
  const Case cases[] = {
      {"the KM-310 has no JPEG transfer", [this] { Image(3, 8); }, false},
      {"colour", [this] { OfferTransfer(), Image(3, 8); }, true},
      {"grey", [this] { OfferTransfer(), Image(1, 8); }, true},
      // Page-type detection is not offered for bitonal settings, so nor is the transfer...
      {"bitonal", [this] { OfferTransfer(), Image(1, 1); }, false},
      // ... unless the More settings are being served.
      {"bitonal in the More settings", [this] { OfferTransfer(), Image(1, 1), MoreDialog(true); }, true},
      {"a sheet joined into one page",
       [this] { OfferTransfer(), Image(3, 8), OfferSpreadSize(), Set(kTagSpreadSize, 1); }, false},
  };
  int preset = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record().m_abTransferFeatures[1] = Record().m_abTransferFeatures[2] = Record().m_bSpreadSize = 0;
    MoreDialog(false);
    c.setup();
    EXPECT_EQ(Tags().TransferMode.IsAvailable(), c.available);
    EXPECT_EQ(Offered(kTagTransferMode), (c.available ? std::vector<int32_t>{0, 1} : std::vector<int32_t>{0}));
    EXPECT_EQ(Default(kTagTransferMode), 0);
    EXPECT_EQ(Tags().TransferMode.IsPublic(), Record().m_abTransferFeatures[2] != 0);

    // From 0 to 1: taken and the selected preset cleared where offered; else dropped.
    Set(kTagTransferMode, 0);
    const std::string name = "Transfer " + std::to_string(++preset);
    SelectNewPreset(name.c_str());
    EXPECT_EQ(Set(kTagTransferMode, 1), 0);
    EXPECT_EQ(Get(kTagTransferMode), c.available ? 1 : 0);
    EXPECT_EQ(SelectedPreset(), c.available ? "" : name);
    // 1 again changes nothing; a value off the list reads the default.
    SelectNewPreset((name + " again").c_str());
    EXPECT_EQ(Set(kTagTransferMode, 1), 0);
    EXPECT_EQ(SelectedPreset(), name + " again");
    EXPECT_EQ(Set(kTagTransferMode, 7), 0);
    EXPECT_EQ(Get(kTagTransferMode), 0);
    Set(kTagSpreadSize, 0);
  }
  EXPECT_EQ(static_cast<uint32_t>(Twain(kTagTransferMode)), 0x806Au);
}

// While the scan panel's prescan runs it reads the transfer its image gets: none for black and
// white; a batch that prescans (TagPreScan) reads the setting as it is.
TEST_F(TransferSettingsTest, ThePanelsPrescanReadsTheTransferOfItsImage) {
  Start();
  OfferTransfer();
  MoreDialog(true);
  Image(1, 1);
  ASSERT_EQ(Set(kTagTransferMode, 1), 0);
  const struct {
    const char* name;
    bool panelPrescan, batchPrescan;
    int32_t reads;
  } cases[] = {
      {"no prescan", false, false, 1},
      {"the panel's prescan", true, false, 0},
      {"a batch that prescans", false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Record().m_bPanelPrescan = c.panelPrescan;
    Record().m_bPrescan = c.batchPrescan ? 1 : 0;
    Changed();
    EXPECT_EQ(Tags().TransferMode.GetLong(0), c.reads);
  }
  Record().m_bPanelPrescan = false;
  Record().m_bPrescan = 0;
  Changed();
}

TEST_F(TransferSettingsTest, ARestoreThatChangesTheTransferClearsThePreset) {
  Start();
  OfferTransfer();
  Image(3, 8);
  ASSERT_EQ(Set(kTagTransferMode, 1), 0);
  ASSERT_EQ(m_instance->Send(ZON_TAG_SAVE_VALUE, kTagTransferMode), 0);
  ASSERT_EQ(Set(kTagTransferMode, 0), 0);
  SelectNewPreset("Restored");
  ASSERT_EQ(m_instance->Send(ZON_TAG_RESTORE_VALUE, kTagTransferMode), 0);
  EXPECT_EQ(Get(kTagTransferMode), 1);
  EXPECT_EQ(SelectedPreset(), "");
  // One that brings back the same value leaves it.
  ASSERT_EQ(m_instance->Send(ZON_TAG_SAVE_VALUE, kTagTransferMode), 0);
  SelectNewPreset("Same");
  ASSERT_EQ(m_instance->Send(ZON_TAG_RESTORE_VALUE, kTagTransferMode), 0);
  EXPECT_EQ(SelectedPreset(), "Same");
  // Nothing saved: the kit's error, and nothing else.
  SelectNewPreset("Nothing saved");
  EXPECT_EQ(m_instance->Send(ZON_TAG_RESTORE_VALUE, kTagTransferMode), lifetest::HostResult(ZON_ERR_PARAM));
  EXPECT_EQ(SelectedPreset(), "Nothing saved");
}

// ---- The JPEG qualities ----

TEST_F(TransferSettingsTest, TheQualitiesOfferTheirRangesAroundTheDriversQuality) {
  Start("60");
  struct Case {
    const char* name;
    uint16_t tag;
    int32_t lLowest;
    uint32_t twain;
    bool isPublic;
  };
  const Case cases[] = {
      {"JpegCompressionFactor", kTagJpegFactor, 0, 0, false},
      {"TwainJpegQuality: also TWAIN's three levels", kTagTwainJpegQuality, -3, 0x201153, false},
      {"TransferHighJpegQuality", kTagTransferHighQuality, 0, 0x807A, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OfferedRange(c.tag), (Range{c.lLowest, 100, 1}));
    EXPECT_EQ(Default(c.tag), 60) << "the option JPEG_CompressionArgument";
    EXPECT_EQ(Driver().FindTag(c.tag)->IsPublic(), c.isPublic);
  }
  // The start sets the compression factor to the driver's quality; TWAIN reads it back.
  EXPECT_EQ(Get(kTagJpegFactor), 60);
  EXPECT_EQ(Get(kTagTwainJpegQuality), 60);
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(Twain(c.tag)), c.twain) << c.name;
}

TEST_F(TransferSettingsTest, TwainsQualityIsTheCompressionFactorItSets) {
  Start();
  SelectNewPreset("Quality");
  struct Case {
    int32_t set;
    int32_t factor;
  };
  // TWAIN's levels low, medium and high; a factor as it is; beyond the factor's range, its end.
  const Case cases[] = {{-3, 10}, {-2, 75}, {-1, 90}, {50, 50}, {100, 100}, {0, 0}, {101, 100}, {-4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(Set(kTagTwainJpegQuality, c.set), 0);
    EXPECT_EQ(Get(kTagJpegFactor), c.factor);
    EXPECT_EQ(Get(kTagTwainJpegQuality), c.factor);
  }
  EXPECT_EQ(Tags().TwainJpegQuality.SDKTagLongC::GetLong(0), 0) << "no value of its own";
  EXPECT_EQ(SelectedPreset(), "Quality") << "neither clears the selected preset";
}

TEST_F(TransferSettingsTest, TheTransfersQualityClearsThePresetWhenItChanges) {
  Start();
  struct Case {
    int32_t set;
    int32_t reads;
    bool clears;
  };
  const Case cases[] = {{40, 40, true}, {40, 40, false}, {150, 100, true}, {-1, 0, true}};
  int preset = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const std::string name = "High " + std::to_string(++preset);
    SelectNewPreset(name.c_str());
    ASSERT_EQ(Set(kTagTransferHighQuality, c.set), 0);
    EXPECT_EQ(Get(kTagTransferHighQuality), c.reads);
    EXPECT_EQ(SelectedPreset(), c.clears ? "" : name);
  }
}

// ---- What the scanner is asked for ----

// The window of each page: JPEG with the transfer's quality while TransferMode is 1 on a grey or
// colour page, else uncompressed. (The KM-310 offers the host no JPEG pages, whose window would
// take the compression factor.)
TEST_F(TransferSettingsTest, TheWindowAsksForJpegWithTheQualityInForce) {
  Start(nullptr, 4);
  OfferTransfer();
  ASSERT_EQ(Set(kTagTransferHighQuality, 60), 0);
  struct Case {
    const char* name;
    int32_t spp, bps, transfer;
    uint8_t windowCompression, quality;
  };
  const Case cases[] = {
      {"grey with the JPEG transfer", 1, 8, 1, kWindowJpeg, 60},
      {"colour with the JPEG transfer", 3, 8, 1, kWindowJpeg, 60},
      {"grey without the transfer", 1, 8, 0, 0, 0},
      {"bitonal: the scan reads the transfer as off", 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image(c.spp, c.bps);
    if (c.spp != 1 || c.bps != 1) {
      ASSERT_EQ(Set(kTagTransferMode, c.transfer), 0);
      ASSERT_EQ(Get(kTagTransferMode), c.transfer);
    } else {
      MoreDialog(true);  // offered for bitonal settings only there
      Tags().TransferMode.SetLong(0, c.transfer);
      MoreDialog(false);
    }
    km::devsim::AttachedScanners().front().target->ClearCommandLog();
    const std::vector<lifetest::HostSide> sides = lifetest::ScanHostBatch(*m_instance, 1);
    ASSERT_EQ(sides.size(), 1u);
    const std::optional<km::devsim::Window> window = lifetest::LastSetWindow(0);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->compression, c.windowCompression);
    EXPECT_EQ(window->compressionArgument, c.quality);
  }
}

}  // namespace
