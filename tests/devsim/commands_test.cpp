// Identity, unit and diagnostic commands of the simulated scanner, checked byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "devsim/Target.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

// Sends raw command blocks to a simulated scanner and compares the answer bytes, status and sense
// with literal values, most answers as one hex string built here. The CommandsTest fixture owns
// the target, and since the framework builds a new fixture for each test, sense data,
// reservations, mode settings and the command log never carry over. Tests that need a certain
// initiator call Execute directly with an ExecContext; the others go through the In, Out and None
// helpers.
std::string Hex(const Bytes& b) {
  std::string s;
  char buf[3];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X", v);
    s += buf;
  }
  return s;
}

class CommandsTest : public ::testing::Test {
 protected:
  Km310 target{DefaultConfig()};
};

TEST_F(CommandsTest, StandardInquiryMatchesTheModelIdentity) {
  Reply r = In(target, {0x12, 0, 0, 0, 36, 0}, 36);
  ASSERT_TRUE(r.Good());
  // The identity the model definition compares (peripheral type, vendor, product, revision).
  EXPECT_EQ(Hex(r.data),
            "060002021F00001054415256455820204B4D2D33313020202020202020202020302E3032");
}

TEST_F(CommandsTest, InquiryHonoursTheAllocationLength) {
  // The buffer has room for 36 bytes but the CDB allows 8, and the CDB wins. Byte 4 still says
  // 0x1F, the length of the uncut answer: 31 + 5 = 36, which is also all that a request for 96
  // gets.
  Reply shortRead = In(target, {0x12, 0, 0, 0, 8, 0}, 36);
  EXPECT_TRUE(shortRead.Good());
  EXPECT_EQ(Hex(shortRead.data), "060002021F000010");
  Reply longer = In(target, {0x12, 0, 0, 0, 96, 0}, 96);
  EXPECT_TRUE(longer.Good());
  EXPECT_EQ(longer.data.size(), 36u);
}

TEST_F(CommandsTest, VitalProductDataPageF0) {
  Reply r = In(target, {0x12, 0x01, 0xF0, 0, 40, 0}, 40);
  ASSERT_TRUE(r.Good());
  EXPECT_EQ(Hex(r.data),
            "06F0010023"            // device type, page, JIS version, reserved, page length
            "02580258"              // basic resolutions 600 x 600
            "11"                    // resolution steps
            "0258025800320032012C"  // maximum 600/600, minimum 50/50, standard 300
            "000013F0000020D0"      // window 5104 x 8400 basic units
            "00000000"              // function, options, second options, USS
            "000008000000"          // reserved, memory 128 MB
            "8000");                // JPEG, reserved
  // The model reads 30 bytes of the same page in its generic form.
  Reply generic = In(target, {0x12, 0x01, 0xF0, 0, 30, 0}, 30);
  EXPECT_EQ(generic.data, Bytes(r.data.begin(), r.data.begin() + 30));
}

TEST(CommandsUss, UssScannerSetsItsBit) {
  SimConfig c = DefaultConfig();
  c.uss = true;
  Km310 t(c);
  // Byte 31 is the last of the four flag bytes of page F0 and is zero in the default scanner.
  EXPECT_EQ(In(t, {0x12, 0x01, 0xF0, 0, 40, 0}, 40).data[31], 0x40);
}

TEST_F(CommandsTest, SupportedPagesAndUnknownPages) {
  EXPECT_EQ(Hex(In(target, {0x12, 0x01, 0x00, 0, 255, 0}, 255).data), "0600000200F0");
  struct Case {
    // The first block asks for a page that the list does not hold. The second names page F0 but
    // leaves the vital product data bit in byte 1 clear, which makes the page code an invalid
    // field.
    Bytes cdb;
  } cases[] = {{{0x12, 0x01, 0x80, 0, 40, 0}}, {{0x12, 0x00, 0xF0, 0, 40, 0}}};
  for (const auto& c : cases) {
    Reply r = In(target, c.cdb, 40);
    EXPECT_EQ(r.result.status, scsi_status::kCheckCondition);
    EXPECT_EQ(r.Code(), sense::kInvalidFieldInCdb);
  }
}

TEST_F(CommandsTest, RequestSenseHandsOutTheSenseOnceThenNoSense) {
  // An unknown operation code leaves sense behind: key 5, code 0x20. The first REQUEST SENSE
  // returns and clears it, so the second finds key 0, and its answer is cut to the 14 bytes
  // allowed.
  None(target, {0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Reply first = In(target, {0x03, 0, 0, 0, 18, 0}, 18);
  ASSERT_TRUE(first.Good());
  EXPECT_EQ(Hex(first.data), "700005000000000A00000000200000000000");
  Reply again = In(target, {0x03, 0, 0, 0, 14, 0}, 18);
  EXPECT_EQ(Hex(again.data), "700000000000000A000000000000");
}

TEST_F(CommandsTest, ModeSelectSetsTheWindowUnit) {
  // Units page: inch divided by 300; a window of 300 units is then one inch.
  Reply ms = Out(target, {0x15, 0x10, 0, 0, 12, 0},
                 {0, 0, 0, 0, 0x03, 0x06, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00});
  ASSERT_TRUE(ms.Good());
  Window w;
  // At 300 units to the inch the window is 1 by 0.5 inch; at 100 dpi that is 100 by 50 pixels of
  // one byte each, 5000 bytes. Were the unit ignored, the side would come out in another size.
  w.xResolution = w.yResolution = 100;
  w.width = 300;
  w.length = 150;
  w.composition = 2;
  ASSERT_TRUE(SetWindow(target, w).Good());
  ASSERT_TRUE(Scan(target, {0}).Good());
  EXPECT_EQ(ReadSide(target, 100000).size(), 100u * 50u);
}

TEST_F(CommandsTest, ModeSelectRejectsBadPages) {
  const Bytes bad[] = {
      {0, 0, 0, 0, 0x02, 0x06, 0x00, 0x00, 0x04, 0xB0, 0x00, 0x00},  // not the units page
      {0, 0, 0, 0, 0x03, 0x06, 0x01, 0x00, 0x04, 0xB0, 0x00, 0x00},  // metric unit
      {0, 0, 0, 0, 0x03, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // divisor 0
  };
  for (const Bytes& page : bad) {
    Reply r = Out(target, {0x15, 0x10, 0, 0, 12, 0}, page);
    EXPECT_EQ(r.Code(), sense::kInvalidFieldInParameters);
  }
  // The CDB announces 12 bytes, a 4-byte header and an 8-byte page, but only 6 arrive, so the
  // length is refused and not a field.
  Reply shortList = Out(target, {0x15, 0x10, 0, 0, 12, 0}, Bytes(6, 0));
  EXPECT_EQ(shortList.Code(), sense::kParameterListLength);
}

TEST_F(CommandsTest, ReservationBlocksOtherInitiators) {
  const Bytes reserve = {0x16, 0, 0, 0, 0, 0}, release = {0x17, 0, 0, 0, 0, 0},
              tur = {0, 0, 0, 0, 0, 0};
  // The first member tells the initiators apart. A release from b ends with good status yet
  // changes nothing, which is why b has to meet the conflict a second time before a releases.
  ExecContext a{1, 0}, b{2, 0};
  EXPECT_EQ(target.Execute(reserve.data(), 6, nullptr, 0, Direction::None, a).status, 0);
  EXPECT_EQ(target.Execute(tur.data(), 6, nullptr, 0, Direction::None, b).status,
            scsi_status::kReservationConflict);
  EXPECT_EQ(target.Execute(tur.data(), 6, nullptr, 0, Direction::None, a).status, 0);
  EXPECT_EQ(target.Execute(release.data(), 6, nullptr, 0, Direction::None, b).status, 0);
  EXPECT_EQ(target.Execute(tur.data(), 6, nullptr, 0, Direction::None, b).status,
            scsi_status::kReservationConflict);  // only the holder releases
  EXPECT_EQ(target.Execute(release.data(), 6, nullptr, 0, Direction::None, a).status, 0);
  EXPECT_EQ(target.Execute(tur.data(), 6, nullptr, 0, Direction::None, b).status, 0);
}

TEST_F(CommandsTest, ServiceCommandAnswersVendorAndVersion) {
  Reply r = In(target, {0xFF, 0, 0xCF, 0, 0, 1, 0, 0, 0x18, 0}, 24);
  ASSERT_TRUE(r.Good());
  // 0x18 asks for 24 bytes: the vendor in 16 and the version in 8, both filled up with zeros.
  EXPECT_EQ(Hex(r.data), "54415256455800000000000000000000" "302E303200000000");
  EXPECT_EQ(In(target, {0xFF, 0, 0xCE, 0, 0, 0, 0, 0, 0x18, 0}, 24).Code(),
            sense::kInvalidFieldInCdb);
}

TEST_F(CommandsTest, UnknownOperationCode) {
  Reply r = None(target, {0x2F, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(r.result.status, scsi_status::kCheckCondition);
  EXPECT_EQ(r.Code(), sense::kInvalidOpcode);
}

TEST_F(CommandsTest, CommandLogKeepsEveryBlock) {
  // Clearing first fixes the positions, so the INQUIRY is entry 1 after the TEST UNIT READY at
  // entry 0.
  target.ClearCommandLog();
  None(target, {0, 0, 0, 0, 0, 0});
  In(target, {0x12, 0, 0, 0, 36, 0}, 36);
  auto log = target.CommandLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], (Bytes{0x12, 0, 0, 0, 36, 0}));
}

}  // namespace
}  // namespace km::devsim::test
