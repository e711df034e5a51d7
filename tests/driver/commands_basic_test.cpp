// TEST UNIT READY, RESERVE and RELEASE UNIT, the standard INQUIRY and its texts, MODE SELECT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "commands_fixture.h"
#include "driver/commands/CommandBlocks.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

// The log mode and the open log file outlive a test object, so TearDown switches logging off and
// closes the file before the base fixture cleans up. Otherwise the next test would start with
// logging still on.
class BasicCommands : public CommandsTest {
 protected:
  void TearDown() override {
    SetWriteLogMode(0);
    CloseDriverLog();
    CommandsTest::TearDown();
  }
  std::string Log() { return DriverLogText(m_root); }
};

// All three blocks are zero but for the opcode. The comparison covers the whole recorded list, so
// it also shows that nothing else was sent and that the order is kept.
TEST_F(BasicCommands, UnitCommandsSendTheirBlocks) {
  OpenScanner();
  EXPECT_EQ(commands.TestUnitReady(), 0);
  EXPECT_EQ(commands.ReserveUnit(), 0);
  EXPECT_EQ(commands.ReleaseUnit(), 0);
  std::vector<Bytes> expected = {Cdb({0x00, 0, 0, 0, 0, 0}), Cdb({0x16, 0, 0, 0, 0, 0}), Cdb({0x17, 0, 0, 0, 0, 0})};
  EXPECT_EQ(Commands(), expected);
}

// An open cover makes the command fail with a negative code. The log gets its End line only on
// success, so a Start without an End marks a failed call.
TEST_F(BasicCommands, NotReadyIsReturnedWithOnlyTheStartLine) {
  devsim::SimConfig config = Usb();
  config.faults.coverOpen = true;
  OpenScanner(config);
  SetWriteLogMode(1);
  int32_t result = commands.TestUnitReady();
  EXPECT_LT(result, 0);
  std::string log = Log();
  EXPECT_NE(log.find("SCSI TestUnitReady Start"), std::string::npos);
  EXPECT_EQ(log.find("SCSI TestUnitReady End"), std::string::npos);
  // Without any connection the code comes back too, never thrown.
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  EXPECT_EQ(lone.ReserveUnit(), ZON_ERR_NODEVICE);
  EXPECT_EQ(lone.ReleaseUnit(), ZON_ERR_NODEVICE);
}

// Negative delays neither skip the test nor make it repeat: exactly one command goes out.
TEST_F(BasicCommands, TestUnitReadyWaitWithNegativeDelaysTestsOnce) {
  OpenScanner();
  EXPECT_EQ(commands.TestUnitReadyWait(-5, -1), 0);
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(BasicCommands, StandardInquiryIsReadOncePerDevice) {
  OpenScanner();
  const BYTE* first = commands.GetStandardInquiry();
  // The 28 characters from offset 8 are the vendor in 8, the product in 16 and the revision in 4.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first) + 8, 28), "TARVEX  KM-310          0.02");
  // The same pointer comes back without a second command, so callers share one buffer held by the
  // commands object. That cache isn't shared between objects, which is why the count below rises
  // to 2 for the other one and to 3 after the identity is forgotten.
  EXPECT_EQ(commands.GetStandardInquiry(), first);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], Cdb({0x12, 0, 0, 0, 36, 0}));
  // Another driver on the same scanner reads its own; a re-opened device is read again.
  TestCommands other(transport, base);
  other.GetStandardInquiry();
  EXPECT_EQ(Commands().size(), 2u);
  commands.ForgetDeviceIdentity();
  commands.GetStandardInquiry();
  EXPECT_EQ(Commands().size(), 3u);
}

TEST_F(BasicCommands, FailedInquiryLeavesTheCacheEmpty) {
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  // CodeOf turns a thrown error into its code and gives 0 when nothing was thrown.
  EXPECT_EQ(CodeOf([&] { lone.GetStandardInquiry(); }), ZON_ERR_NODEVICE);
  // The device appears: the next call reads.
  OpenScanner();
  TestCommands later(transport, base);
  EXPECT_EQ(CodeOf([&] { later.GetStandardInquiry(); }), 0);
  EXPECT_EQ(Commands().size(), 1u);
}

// Callers fill the buffers with a default first, because they stay as they are until a device is
// started. A null pointer skips that text, and the blanks that pad the INQUIRY fields are cut off.
TEST_F(BasicCommands, InquiryStrings) {
  char vendor[32] = "Unknown", product[32] = "Unknown", revision[32] = "Unknown";
  commands.GetInquiryStrings(vendor, product, revision);  // not started: untouched
  EXPECT_STREQ(vendor, "Unknown");
  OpenScanner();
  commands.GetInquiryStrings(vendor, nullptr, revision);
  EXPECT_STREQ(vendor, "TARVEX");
  EXPECT_STREQ(product, "Unknown");
  EXPECT_STREQ(revision, "0.02");
  commands.GetInquiryStrings(nullptr, product, nullptr);
  EXPECT_STREQ(product, "KM-310");
}

// In simulation the texts don't come from a scanner: the product is the module name in capitals
// and the revision is a fixed text. The product is cut to 31 characters, which leaves one byte for
// the terminator.
TEST_F(BasicCommands, InquiryStringsInSimulation) {
  OpenSimulation();
  std::snprintf(base.m_szModuleName, sizeof(base.m_szModuleName), "%s", "km310-with-a-very-long-module-name-here");
  char vendor[32], product[32], revision[32];
  commands.GetInquiryStrings(vendor, product, revision);
  EXPECT_STREQ(vendor, "TARVEX");
  EXPECT_STREQ(product, "KM310-WITH-A-VERY-LONG-MODULE-N");  // kept within the 32-byte buffer
  EXPECT_STREQ(revision, "Simulation Mode");
}

TEST(TrimInquiryText, DropsTrailingBlanks) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ABC     ", "ABC"}, {"        ", ""}, {"A B ", "A B"}, {"", ""}, {"X", "X"}};
  for (const Case& c : cases) {
    // The text is trimmed in place, so each literal is copied to a writable buffer first. Only
    // blanks at the end go: "A B " keeps its inner one, and a text of nothing but blanks becomes
    // empty.
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_STREQ(DriverCommandsC::TrimInquiryText(text), c.out) << c.in;
  }
}

// The resolution reaches the command through tag 0x11A, so the tag must be in the table before
// ModeSelect runs. 300 is 0x012C and shows up as 01 2C in bytes 8 and 9 of the 12-byte page, whose
// size is also the length in the command block.
TEST_F(BasicCommands, ModeSelectSendsTheXResolutionAsDivisor) {
  OpenScanner();
  TableTag xResolution(0x11A, 300);
  base.AddTag(&xResolution);
  base.FixUpTagIDs();
  EXPECT_EQ(commands.ModeSelect(), 0);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], Cdb({0x15, 0x10, 0, 0, 12, 0}));
  // The page, as traced: 300 units per inch.
  SetWriteLogMode(1);
  commands.ModeSelect();
  std::string log = Log();
  EXPECT_NE(log.find("SCSI: w: ModeSelectUnitsPage: 00 00 00 00 03 06 00 00 01 2C 00 00 "), std::string::npos) << log;
  EXPECT_NE(log.find("ModeSelect"), std::string::npos);
}

// The reserved runs of the MODE SELECT blocks, as their dumps name them: the model's names by
// default, the generic command set's when it sends them; the bytes are the same either way.
TEST(ModeSelectBlocks, ReservedRunsAreNamedByTheirSender) {
  // Walks the block's linked fields and keeps the names that begin with "reserved_"; rfind from
  // position 0 can only match at the start.
  auto reserved = [](const SDKCmdC& block) {
    std::vector<std::string> names;
    for (const SDKCmdFieldC* f = block.GetFields(); f; f = f->Next())
      if (std::string(f->Name()).rfind("reserved_", 0) == 0) names.emplace_back(f->Name());
    return names;
  };
  auto bytes = [](const SDKCmdC& block) {
    return std::vector<BYTE>(block.GetBuffer(), block.GetBuffer() + block.GetSize());
  };
  // The names serve the dumps alone. Each generic number is the model's less 536, for example 1011
  // and 475, while the byte comparison at the end makes sure that the choice of names never
  // changes what is sent.
  const ModeSelectCDB modelCdb, genericCdb(kGenericModeSelectNames);
  const ModeSelectUnitsPage modelPage, genericPage(kGenericModeSelectNames);
  EXPECT_EQ(reserved(modelCdb), (std::vector<std::string>{"reserved_1011", "reserved_1013"}));
  EXPECT_EQ(reserved(modelPage),
            (std::vector<std::string>{"reserved_1017", "reserved_1024", "reserved_1026", "reserved_1027"}));
  EXPECT_EQ(reserved(genericCdb), (std::vector<std::string>{"reserved_475", "reserved_477"}));
  EXPECT_EQ(reserved(genericPage),
            (std::vector<std::string>{"reserved_481", "reserved_488", "reserved_490", "reserved_491"}));
  EXPECT_EQ(bytes(modelCdb), bytes(genericCdb));
  EXPECT_EQ(bytes(modelPage), bytes(genericPage));
}

// Unlike ReserveUnit and ReleaseUnit, which return the same code, ModeSelect throws it, so a
// caller has to catch it.
TEST_F(BasicCommands, ModeSelectFailureIsThrown) {
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  EXPECT_EQ(CodeOf([&] { lone.ModeSelect(); }), ZON_ERR_NODEVICE);
}

}  // namespace
}  // namespace km::test
