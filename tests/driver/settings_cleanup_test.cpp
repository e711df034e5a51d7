// Page clean-up, deskew, crop, margin and text direction as the host sees them through ZonMain on
// the KM-310 (image deskew but no roller deskew, no dot or notch erasing, no margin), with
// Hi-Speed text enhancement withholding the deskew and the crop, and with the capabilities the
// model lacks switched on in its private record.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "settings_scanarea_zonmain_fixture.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr uint16_t kCleanupAutoDeskew = 0x456;
constexpr uint16_t kCleanupGomiErase = 0x1418;
constexpr uint16_t kCleanupNotchErase = 0x1419;
constexpr uint16_t kCleanupMedian = 0x71B;
constexpr uint16_t kCleanupRuvDeskew = 0x1050;
constexpr uint16_t kCleanupDeskewCompatible = 0x876;
constexpr uint16_t kCleanupCropDetect = 0x71D;
constexpr uint16_t kCleanupCropMethod = 0x1062;
constexpr uint16_t kCleanupDeleteHole = 0x763;
constexpr uint16_t kCleanupMargin = 0x14C4;
constexpr uint16_t kCleanupRecognizeDirection = 0x730;

using CleanupTest = km::test::ScanAreaZonMainTest;

TEST_F(CleanupTest, TheHostSeesTheModelsCleanupSettings) {
  Open();
  struct Row {
    uint16_t tag;
    std::vector<int32_t> choice;
    int32_t set, reads;
  } rows[] = {
      {kCleanupAutoDeskew, {0}, 1, 0},  // no roller deskew: sets are dropped
      {kCleanupGomiErase, {0}, 1, 0},
      {kCleanupNotchErase, {0}, 1, 0},
      {kCleanupMargin, {0}, 1, 0},
      {kCleanupMedian, {0, 1}, 1, 1},
      {kCleanupCropDetect, {0, 2}, 2, 2},
      {kCleanupCropMethod, {0}, 0, 0},
      {kCleanupDeleteHole, {0, 1}, 1, 1},
      {kCleanupRuvDeskew, {0, 1}, 1, 1},
      {kCleanupRecognizeDirection, {0, 1}, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(ChoiceValues(row.tag), row.choice);
    ASSERT_EQ(SetLong(row.tag, row.set), 0);
    EXPECT_EQ(GetLong(row.tag), row.reads);
  }
  // DeskewCompatible is RuvDeskew under its TWAIN id.
  EXPECT_EQ(GetLong(kCleanupDeskewCompatible), 1);
  ASSERT_EQ(SetLong(kCleanupDeskewCompatible, 0), 0);
  EXPECT_EQ(GetLong(kCleanupRuvDeskew), 0);
  EXPECT_EQ(ChoiceValues(kCleanupDeskewCompatible), (std::vector<int32_t>{0, 1}));
}

TEST_F(CleanupTest, DeskewExOffersWhatIsAvailableAndSetsBoth) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = Tags();
  // Only the image deskew on this model.
  EXPECT_EQ(Choice(tags.DeskewEx), (std::vector<int32_t>{0, 2}));
  EXPECT_STREQ(tags.DeskewEx.GetChoiceText(1, 0), "by Image");
  struct Case {
    int32_t set;
    int32_t autoDeskew, ruvDeskew, reads;
  };
  const Case imageOnly[] = {{2, 0, 1, 2}, {3, 0, 1, 2}, {1, 0, 0, 0}, {0, 0, 0, 0}};
  for (const Case& c : imageOnly) {
    SCOPED_TRACE(c.set);
    tags.DeskewEx.SetLong(0, c.set);
    EXPECT_EQ(GetLong(kCleanupAutoDeskew), c.autoDeskew);
    EXPECT_EQ(GetLong(kCleanupRuvDeskew), c.ruvDeskew);
    EXPECT_EQ(tags.DeskewEx.GetLong(0), c.reads);
  }
  // A scanner with the roller deskew too.
  driver->pM->m_AutoDeskew.bEnabled = 1;
  EXPECT_EQ(Choice(tags.DeskewEx), (std::vector<int32_t>{0, 1, 2, 3}));
  const Case both[] = {{3, 1, 1, 3}, {2, 0, 1, 2}, {1, 1, 0, 1}};
  for (const Case& c : both) {
    SCOPED_TRACE(c.set);
    tags.DeskewEx.SetLong(0, c.set);
    EXPECT_EQ(GetLong(kCleanupAutoDeskew), c.autoDeskew);
    EXPECT_EQ(GetLong(kCleanupRuvDeskew), c.ruvDeskew);
    EXPECT_EQ(tags.DeskewEx.GetLong(0), c.reads);
  }
  // Neither: the selector is not available and offers its disabled 0.
  driver->pM->m_AutoDeskew.bEnabled = 0;
  driver->pM->m_abImageFeatures[2] = 0;
  EXPECT_FALSE(tags.DeskewEx.IsAvailable());
  EXPECT_EQ(Choice(tags.DeskewEx), (std::vector<int32_t>{0}));
}

// A driver whose selected window and scan windows use Hi-Speed text enhancement on request.
class CleanupHiSpeedDriver : public PelmoDriverC {
 public:
  bool IsTextEnhancedExKind1() override { return hiSpeed; }
  bool HasTextEnhancedMode2() override { return hiSpeed; }
  bool hiSpeed = false;
};

class CleanupHiSpeedTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    driver = std::make_unique<CleanupHiSpeedDriver>();
    driver->m_nModel = km::driver::kModelSection;
    driver->InitStandardTags();
    for (int32_t i = 0; i < driver->m_nTags; ++i) driver->m_pTags[i].pTag->Initialize();
    driver->SetModelFeatureDefaults();
    driver->pM->m_abImageFeatures[2] = 1;  // the model's image deskew
  }
  void TearDown() override { driver.reset(); }
  std::unique_ptr<CleanupHiSpeedDriver> driver;
};

TEST_F(CleanupHiSpeedTest, HiSpeedTextEnhancementWithholdsDeskewAndFixesTheCrop) {
  PelmoTagSetC& tags = driver->Tags();
  tags.RuvDeskew.SetLong(0, 1);
  tags.CropDetect.SetLong(0, 0);
  driver->hiSpeed = true;
  EXPECT_FALSE(tags.RuvDeskew.IsAvailable());
  EXPECT_FALSE(tags.CropDetect.IsAvailable());
  EXPECT_EQ(tags.RuvDeskew.GetLong(0), 0);
  EXPECT_EQ(tags.CropDetect.GetLong(0), 2) << "the crop is fixed at 2";
  SDKChoiceHolderC crop;
  tags.CropDetect.GetChoice(crop);
  ASSERT_EQ(crop->GetCount(), 1);
  EXPECT_EQ(crop->GetLong(0), 2);
  EXPECT_EQ(tags.DeskewEx.IsAvailable(), false) << "no deskew left to choose";
  // During a scan RuvDeskew reads off, though its value stays.
  EXPECT_EQ(tags.RuvDeskew.UserGetLong(0), 1);
  driver->pM->m_ScannerState.bScan = 1;
  EXPECT_EQ(tags.RuvDeskew.UserGetLong(0), 0);
  driver->pM->m_ScannerState.bScan = 0;
  // A scan-ahead read takes the deskew whatever the text enhancement.
  driver->pM->m_ScannerState.bDataReceptionInAhead = 1;
  EXPECT_TRUE(tags.RuvDeskew.IsAvailable());
  driver->pM->m_ScannerState.bDataReceptionInAhead = 0;
  // Without it everything is back.
  driver->hiSpeed = false;
  EXPECT_TRUE(tags.CropDetect.IsAvailable());
  EXPECT_EQ(tags.RuvDeskew.GetLong(0), 1);
  EXPECT_EQ(tags.CropDetect.GetLong(0), 0);
}

TEST_F(CleanupTest, TheMarginStandsAsideForTheImageDeskewAndTheHostsProfile) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = Tags();
  DriverPrivateData& record = *driver->pM;
  record.m_Margin.bEnabled = 1;
  struct Case {
    LONG areaMode;
    int32_t ruvDeskew;
    bool available;
  } cases[] = {{0, 0, true}, {0, 1, false}, {2, 0, false}, {2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.areaMode * 10 + c.ruvDeskew);
    record.m_lMarginAreaMode = c.areaMode;
    tags.RuvDeskew.SetLong(0, c.ruvDeskew);
    EXPECT_EQ(tags.Margin.IsAvailable(), c.available);
  }
}

TEST_F(CleanupTest, RecognizeDirectionMovesTheDataOrientation) {
  PelmoDriverC* driver = Open();
  PelmoTagSetC& tags = Tags();
  // Switching on applies the model's orientation for direction recognition (1), once.
  struct Case {
    int32_t before;  // the data orientation code set before
    int32_t after;
  } onCases[] = {{4, 1}, {4, 4}};
  for (const Case& c : onCases) {
    SCOPED_TRACE(c.before * 10 + c.after);
    driver->SetDataOrientationCode(c.before);
    ASSERT_EQ(SetLong(kCleanupRecognizeDirection, 1), 0);
    EXPECT_EQ(driver->GetDataOrientationCode(), c.after);
  }
  // Switching off applies the scan orientation, which is the data orientation's own code.
  driver->SetDataOrientationCode(4);
  ASSERT_EQ(SetLong(kCleanupRecognizeDirection, 0), 0);
  EXPECT_EQ(driver->GetDataOrientationCode(), 4);
  EXPECT_EQ(tags.RuvScanOrientation.GetLong(0), 4);
  // A restore brings the value back without moving the orientation.
  tags.RecognizeDirection.SaveValue();
  ASSERT_EQ(SetLong(kCleanupRecognizeDirection, 1), 0);
  driver->SetDataOrientationCode(4);
  tags.RecognizeDirection.RestoreValue();
  EXPECT_EQ(GetLong(kCleanupRecognizeDirection), 0);
  EXPECT_EQ(driver->GetDataOrientationCode(), 4);
}

}  // namespace
