// The hook that changes the scanner's answers before they leave it.
#include <gtest/gtest.h>

#include <cstdint>

#include "devsim/Target.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

// Each test installs a lambda with SetAnswerHook, then sends commands through the In and None
// helpers and checks that the caller gets what the lambda left in the data area and the
// ExecResult. The target is local to each test, so a hook set in one cannot reach the other.
const Bytes kInquiry{0x12, 0, 0, 0, 36, 0};
const Bytes kTestUnitReady{0x00, 0, 0, 0, 0, 0};
const Bytes kRequestSense{0x03, 0, 0, 0, 18, 0};

TEST(AnswerHook, RewritesDataStatusAndSense) {
  Km310 target(DefaultConfig());
  target.SetAnswerHook([](const uint8_t* cdb, size_t, uint8_t* data, uint32_t length, Direction, ExecResult& result) {
    // The length check keeps the write at index 8 inside the data area of a short INQUIRY.
    if (cdb[0] == 0x12 && length >= 16) data[8] = 'X';
    if (cdb[0] == 0x00) {
      result.status = scsi_status::kCheckCondition;
      result.sense = MakeSense(sense::kPaperJam);
    }
  });
  const Reply inquiry = In(target, kInquiry, 36);
  ASSERT_TRUE(inquiry.Good());
  EXPECT_EQ(inquiry.data.at(8), 'X');

  const Reply ready = None(target, kTestUnitReady);
  EXPECT_EQ(ready.result.status, scsi_status::kCheckCondition);
  EXPECT_EQ(ready.Code(), sense::kPaperJam);
  // REQUEST SENSE hands out the sense the hook gave.
  const Reply asked = In(target, kRequestSense, 18);
  EXPECT_EQ(SenseCode({static_cast<uint8_t>(asked.data.at(2) & 0x0F), asked.data.at(12), asked.data.at(13)}),
            sense::kPaperJam);
}

TEST(AnswerHook, KeepsTheCountWithinTheDataAreaAndCanBeRemoved) {
  Km310 target(DefaultConfig());
  // The hook claims 1000000 bytes for each command; the target cuts that to the data area, so 36
  // for the INQUIRY and 0 for a command without data.
  target.SetAnswerHook([](const uint8_t*, size_t, uint8_t*, uint32_t, Direction, ExecResult& result) {
    result.transferred = 1000000;
  });
  EXPECT_EQ(In(target, kInquiry, 36).result.transferred, 36u);
  EXPECT_EQ(None(target, kTestUnitReady).result.transferred, 0u);

  target.SetAnswerHook({});
  const Reply plain = In(target, kInquiry, 36);
  EXPECT_TRUE(plain.Good());
  EXPECT_EQ(plain.data.at(8), 'T');  // "TARVEX"
}

}  // namespace
}  // namespace km::devsim::test
