// The scanner put back as it was attached: after paper, faults, a reservation, a changed mode
// page, gamma tables sent and an answer hook, it answers as a scanner just made with the same config.
#include <gtest/gtest.h>

#include <cstdint>

#include "devsim/Target.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

SimConfig ResetPages() {
  SimConfig c;
  c.dpi = 50;
  PageRecipe recipe;
  recipe.kind = PageKind::Grey;
  recipe.widthUnits = 1200;
  recipe.lengthUnits = 1200;
  c.generated.assign(2, recipe);
  c.faults.jamAtSheet = 2;
  return c;
}

Reply ResetScan(Km310& t) {
  Window w;
  w.xResolution = w.yResolution = 50;
  w.x = CentredLeft(1200);
  w.width = 1200;
  w.length = 1200;
  w.composition = 2;
  EXPECT_TRUE(SetWindow(t, w).Good());
  return Scan(t, {0});
}

TEST(ScannerReset, AnswersAsAScannerJustAttached) {
  const Bytes reserve = {0x16, 0, 0, 0, 0, 0}, tur = {0, 0, 0, 0, 0, 0};
  Km310 used(ResetPages());
  ASSERT_TRUE(ResetScan(used).Good());
  const Bytes firstSide = ReadSide(used, 4096);
  EXPECT_EQ(ResetScan(used).Code(), sense::kPaperJam);
  EXPECT_TRUE(Out(used, DefineScanModeCdb(), ScanModePage(true, 7)).Good());
  Bytes inverse(256);
  for (size_t i = 0; i < inverse.size(); ++i) inverse[i] = static_cast<uint8_t>(255 - i);
  const uint16_t gammaIds[] = {0x8200, 0xC400};
  for (uint16_t id : gammaIds) ASSERT_TRUE(Out(used, Send10(0x03, id, 256), inverse).Good());
  const ExecContext holder{1, 0}, other{2, 0};
  ASSERT_EQ(used.Execute(reserve.data(), 6, nullptr, 0, Direction::None, holder).status, scsi_status::kGood);
  used.SetAnswerHook([](const uint8_t*, size_t, uint8_t*, uint32_t, Direction, ExecResult& result) {
    result.status = scsi_status::kBusy;
  });

  used.Reset();
  Km310 fresh(ResetPages());
  EXPECT_EQ(used.Execute(tur.data(), 6, nullptr, 0, Direction::None, other).status, scsi_status::kGood);
  EXPECT_TRUE(used.CommandLog().size() == 1u && fresh.CommandLog().empty());
  EXPECT_EQ(used.SheetsFed(), 0u);
  EXPECT_EQ(used.SheetsInFeeder(), fresh.SheetsInFeeder());
  for (uint16_t id : gammaIds) {
    SCOPED_TRACE(id);
    EXPECT_EQ(In(used, Read10(0x03, id, 256), 256).data, In(fresh, Read10(0x03, id, 256), 256).data);
  }
  // The same paper and the same fault again, in the same order.
  ASSERT_TRUE(ResetScan(used).Good());
  EXPECT_EQ(ReadSide(used, 4096), firstSide);
  EXPECT_EQ(ResetScan(used).Code(), sense::kPaperJam);
}

}  // namespace
}  // namespace km::devsim::test
