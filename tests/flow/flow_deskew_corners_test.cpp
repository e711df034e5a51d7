// The deskew corners of a side against the simulated scanner: one READ (data type 0x80, id 100)
// per side while RuvDeskew is on, the corners kept relative to the window last sent, a copy for
// the filter thread only when asked, and nothing at all with RuvDeskew off.
#include <gtest/gtest.h>

#include <memory>

#include "commands_window_fixture.h"
#include "devsim/Config.h"
#include "driver/filter/FilterThread.h"
#include "kit/base/SDKMsgTagC.h"

namespace km::test {
namespace {

using namespace km::driver;

class FlowDeskewCorners : public WindowSettingsTest {
 protected:
  // A skewed page in the scanner's memory, windows sent; the window last sent starts at
  // (240, 120) base units.
  void StartWithSkewedPage() {
    devsim::SimConfig config = Usb();
    config.generated = {*devsim::ParsePageRecipe("skew:a5:3.5")};
    StartWindowed(config);
    SetGreyWindows(100);
    driver->Scan(false, true);
    driver->pM->m_CommandData.SentWindow.lUpperLeftX = 240;
    driver->pM->m_CommandData.SentWindow.lUpperLeftY = 120;
    ClearCommands();
  }
  static size_t DeskewReads() {
    size_t n = 0;
    for (const Bytes& cdb : Commands()) n += cdb == Bytes{0x28, 0x00, 0x80, 0x00, 0x00, 0x64, 0x00, 0x00, 0x28, 0x00};
    return n;
  }
  // The deskew record the scan queue holds next, or null; the queue's message is released.
  std::unique_ptr<DeskewParamRecord> TakeQueuedRecord() {
    if (driver->QueueScan().IsEmpty()) return nullptr;
    std::unique_ptr<SDKMsgC> msg(driver->QueueScan().GetBuffer(0, nullptr, 0));
    auto* tag = dynamic_cast<SDKMsgTagLongC*>(msg.get());
    if (!tag || tag->GetTag() != TAG_RV_DRIVER_POINTERTAG) return nullptr;
    return std::unique_ptr<DeskewParamRecord>(static_cast<DeskewParamRecord*>(tag->GetPointer()));
  }
};

TEST_F(FlowDeskewCorners, OneReadPerSideCornersFromTheWindowAndACopyWhenAsked) {
  StartWithSkewedPage();
  DeskewSizeDetectData raw;
  driver->ReadDeskewSize(raw);
  ClearCommands();

  d().Set(TagMember::RuvDeskew, 1);
  driver->ImageRotDeskewProccess(0);
  EXPECT_EQ(DeskewReads(), 1u) << "the measurement is read";
  EXPECT_TRUE(driver->QueueScan().IsEmpty()) << "nothing handed on without bForward";
  const DeskewInfo& info = driver->pM->m_DeskewInfo[0];
  ASSERT_TRUE(info.isPrecise);
  EXPECT_EQ(info.lRecordKind, kPointerRecordDeskewParam);
  EXPECT_EQ(info.lUnit, kSizeBaseResolution);
  EXPECT_EQ(info.leftTop.x, raw.LeftTopX.Get() - 240);
  EXPECT_EQ(info.leftTop.y, raw.LeftTopY.Get() - 120);
  EXPECT_EQ(info.rightBottom.x, raw.RightBottomX.Get() - 240);
  EXPECT_EQ(info.rightBottom.y, raw.RightBottomY.Get() - 120);
  EXPECT_EQ(info.slantVector.x, raw.SlantVecterX.Get());
  EXPECT_EQ(info.slantVector.y, raw.SlantVecterY.Get());
  EXPECT_GT(info.slantVector.y, 0) << "the sheet is turned";

  ClearCommands();
  driver->ImageRotDeskewProccess(0);
  EXPECT_EQ(DeskewReads(), 0u) << "a second call for the side reads nothing";
  EXPECT_TRUE(driver->QueueScan().IsEmpty());

  driver->ImageRotDeskewProccess(1);
  EXPECT_EQ(DeskewReads(), 0u);
  const std::unique_ptr<DeskewParamRecord> copy = TakeQueuedRecord();
  ASSERT_TRUE(copy) << "a copy for the filter thread";
  EXPECT_EQ(copy->leftTop.x, info.leftTop.x);
  EXPECT_EQ(copy->rightBottom.y, info.rightBottom.y);
  EXPECT_TRUE(copy->isPrecise);
}

TEST_F(FlowDeskewCorners, RuvDeskewOffReadsNothing) {
  StartWithSkewedPage();
  d().Set(TagMember::RuvDeskew, 0);
  driver->ImageRotDeskewProccess(1);
  EXPECT_TRUE(Commands().empty());
  EXPECT_TRUE(driver->QueueScan().IsEmpty());
  EXPECT_FALSE(driver->pM->m_DeskewInfo[0].isPrecise);
}

}  // namespace
}  // namespace km::test
