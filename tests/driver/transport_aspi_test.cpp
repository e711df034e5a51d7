// The ASPI transport against the simulated scanner through the loaded "wnaspi32.dll":
// connection names, enumeration, the INQUIRY match, the round trip and status mapping.
#include <gtest/gtest.h>

#include <cstring>

#include "devsim/Registry.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/DeviceBlocks.h"
#include "kit/device/SDKScsiC.h"
#include "support/TransportTest.h"

namespace km::test {
namespace {

using devsim::AttachScanner;

// Each name is copied into a std::string before the next IterateNext call, so the result does not
// depend on how long the device keeps its pointers. A null description becomes an empty string,
// which keeps descriptions index for index with names.
std::vector<std::string> Enumerate(SDKDevC& device, std::vector<std::string>* descriptions = nullptr) {
  std::vector<std::string> names;
  device.IterateBegin();
  const char* name = nullptr;
  const char* description = nullptr;
  while (device.IterateNext(name, description)) {
    names.push_back(name);
    if (descriptions) descriptions->push_back(description ? description : "");
  }
  return names;
}

// Adds nothing to TransportTest; the separate type only gives these tests their own suite name.
class AspiTransport : public TransportTest {};

TEST_F(AspiTransport, ConnectionNamesGiveTheAddress) {
  SDKScsiC s;  // without the layer Open only parses
  struct Case {
    const char* name;
    int adapter, target, lun;
  } good[] = {{"SCSI 12", 0, 12, 0}, {"SCSI 3", 0, 3, 0}, {"SCSI 1-3", 1, 3, 0},
              {"SCSI 1-3:2", 1, 3, 2}, {"SCSI 3:2", 0, 3, 2}, {"SCSI 255-255:255", 255, 255, 255}};
  for (const Case& c : good) {
    // One object is reopened for all cases, so parts left out of a name must return to 0: "SCSI
    // 3:2" follows "SCSI 1-3:2" and must give adapter 0, not the earlier 1.
    s.Open(c.name);
    EXPECT_EQ(s.GetHostAdapter(), c.adapter) << c.name;
    EXPECT_EQ(s.GetDeviceIndex(), c.target) << c.name;
    EXPECT_EQ(s.GetLun(), c.lun) << c.name;
    EXPECT_FALSE(s.IsSimulated());
  }
  // A number past a byte names no address: it is refused, never cut to its low byte.
  for (const char* bad : {"scsi 12", "SCSI12", "SCSI  1", "SCSI 1-2:3x", "SCSI ", "SCSI 1-", "STI - 0000", "SCSI 257",
                          "SCSI 256-1", "SCSI 1-2:256", "SCSI 4294967297"}) {
    // 4294967297 is 2^32 + 1, so a parser that wrapped at 32 bits would take it for target 1.
    EXPECT_EQ(CodeOf([&] { s.Open(bad); }), ZON_ERR_PARAM) << bad;
  }
  // This word is accepted in lower case here and as "None" further down, whereas "scsi 12" is
  // refused above.
  s.Open("none");
  EXPECT_TRUE(s.IsSimulated());
}

TEST_F(AspiTransport, WithoutTheLayerNothingIsListedOrMatched) {
  // With a scanner attached, the empty list can only come from the absent layer.
  AttachScanner(Scsi());
  SDKScsiC s;
  s.Init(0);
  EXPECT_TRUE(s.IsAspiUnavailable());
  EXPECT_TRUE(Enumerate(s).empty());
  s.Open("SCSI 2");
  // Match answers false here instead of throwing, unlike ExecuteRaw below.
  EXPECT_FALSE(s.Match("06", "1", 36));
  // A command has nowhere to go.
  EXPECT_EQ(CodeOf([&] { s.ExecuteRaw(kTestUnitReady.data(), 6); }), ZON_ERR_ASPINODEVICE);
}

TEST_F(AspiTransport, EnumerationListsTheAnsweringTargets) {
  Install("wnaspi32");
  AttachScanner(Scsi(2));
  AttachScanner(Scsi(5));
  SDKScsiC s;
  s.Init(0);
  // 4 in the high word and 60 in the low one, 0x0004003C.
  EXPECT_EQ(s.GetAspiFileVersion(), (4u << 16) | 60u);
  std::vector<std::string> descriptions;
  EXPECT_EQ(Enumerate(s, &descriptions), (std::vector<std::string>{"SCSI 2", "SCSI 5"}));
  ASSERT_EQ(descriptions.size(), 2u);
  EXPECT_EQ(descriptions[0].substr(0, 3), "006");  // a scanner
  // The vendor field is 8 characters wide, so "TARVEX" carries two spaces before the 6 characters
  // of the product: 8 + 6 = 14.
  EXPECT_EQ(descriptions[0].substr(3, 14), "TARVEX  KM-310");

  s.Init(1);  // logical units too
  EXPECT_EQ(Enumerate(s), (std::vector<std::string>{"SCSI 2:0", "SCSI 5:0"}));
}

TEST_F(AspiTransport, InquiryAndTestUnitReadyRoundTripAndMatch) {
  Install("wnaspi32");
  AttachScanner(Scsi(2));
  SDKScsiC s;
  s.Init(0);
  s.Open("SCSI 2");
  s.Inquire(36);
  ASSERT_EQ(s.GetInquiryLength(), 36u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetInquiryData()) + 8, 6), "TARVEX");
  s.ExecuteRaw(kTestUnitReady.data(), 6);

  // "TARVEX" is 54 41 52 56 45 58 from byte 8.
  const char* expected = "0600000000000000544152564558";
  // The pattern has two hexadecimal digits a byte and the mask one character a byte, where 1
  // compares and 0 skips. This mask checks byte 0 and bytes 8 to 13.
  EXPECT_TRUE(s.Match(expected, "10000000111111", 36));
  // A mask shorter than the pattern ends the comparison early: 11 characters check bytes 8 to 10
  // only.
  EXPECT_TRUE(s.Match(expected, "00000000111", 36));
  EXPECT_FALSE(s.Match("0600000000000000544152564559", "00000000111111", 36));
  EXPECT_TRUE(s.Match("0600000000000000544152564500", "0000000011111x", 36));  // x skips
  // Byte 16 is 'K', 0x4B: lower-case hexadecimal never matches it.
  const std::string mask16 = std::string(16, '0') + "1";
  EXPECT_TRUE(s.Match((std::string(32, '0') + "4B").c_str(), mask16.c_str(), 36));
  EXPECT_FALSE(s.Match((std::string(32, '0') + "4b").c_str(), mask16.c_str(), 36));
  // One INQUIRY and one TEST UNIT READY: the six matches were all answered from the 36 bytes
  // Inquire had kept.
  EXPECT_EQ(OpCodes(), (std::vector<uint8_t>{0x12, 0x00}));
}

TEST_F(AspiTransport, AMatchLongerThanTheKeptDataInquiresAgain) {
  Install("wnaspi32");
  AttachScanner(Scsi(2));
  SDKScsiC s;
  s.Init(0);
  s.Open("SCSI 2");
  s.Inquire(8);
  // The ten mask characters reach byte 9, past the 8 bytes kept, so Match has to fetch the data
  // again at the length given, 36.
  EXPECT_TRUE(s.Match("06000000000000005441", "0000000011", 36));
  EXPECT_EQ(s.GetInquiryLength(), 36u);
  EXPECT_EQ(OpCodes(), (std::vector<uint8_t>{0x12, 0x12}));
}

TEST_F(AspiTransport, ACheckConditionKeepsItsSense) {
  Install("wnaspi32");
  devsim::SimConfig c = Scsi(2);
  // One command is answered as not ready, so the first TEST UNIT READY fails.
  c.faults.notReadyCount = 1;
  AttachScanner(c);
  SDKScsiC s;
  s.Init(0);
  s.Open("SCSI 2");
  EXPECT_EQ(CodeOf([&] { s.ExecuteRaw(kTestUnitReady.data(), 6); }), ZON_ERR_SCSIERROR);
  class Sense : public SDKCmdC {
   public:
    // Fourteen bytes are enough to reach byte 12, the additional sense code read below.
    SDKCmdBytesC bytes{this, "bytes", 14};
    SDKCmdEndC end{this, "Sense"};
  } sense;
  s.RequestSense(&sense);
  // The sense key is the low half of byte 2; 2 is NOT READY. The mask drops the flag bits above
  // it.
  EXPECT_EQ(sense.GetBuffer()[2] & 0x0F, 0x02);
  EXPECT_EQ(sense.GetBuffer()[12], 0x04);
  EXPECT_EQ(OpCodes(), (std::vector<uint8_t>{0x00}));  // no command for the sense
}

TEST_F(AspiTransport, RequestAndTargetStatusMapToResults) {
  // Neither Init nor Open is needed, since CheckResult is handed a record filled in by hand.
  SDKScsiC s;
  struct Case {
    BYTE status, adapter, target;
    int32_t code;
  } cases[] = {
      {0x00, 0, 0, ZON_ERR_ASPIPENDING},  {0x01, 0, 0x00, 0},
      {0x01, 0, 0x02, ZON_ERR_SCSIERROR}, {0x01, 0, 0x08, ZON_ERR_DEVICEBUSY},
      {0x01, 0, 0x18, ZON_ERR_RESERVED},  {0x01, 0, 0x28, ZON_ERR_SCSIERROR},
      {0x01, 0x11, 0, ZON_ERR_SCSIERROR}, {0x02, 0, 0, ZON_ERR_ASPIABORTED},
      {0x04, 0, 0, ZON_ERR_SCSIERROR},    {0x80, 0, 0, ZON_ERR_ASPIBADCMD},
      {0x81, 0, 0, ZON_ERR_ASPIBADHA},    {0x82, 0, 0, ZON_ERR_ASPINODEVICE},
  };
  // The adapter and target bytes refine status 0x01: with both 0 it succeeds, but adapter 0x11
  // fails even with a good target status. Status 0x04 fails with both at 0.
  for (const Case& c : cases) {
    SRB_ExecSCSICmd srb{};
    srb.SRB_Status = c.status;
    srb.SRB_HaStat = c.adapter;
    srb.SRB_TargStat = c.target;
    EXPECT_EQ(CodeOf([&] { s.CheckResult(0, &srb); }), c.code)
        << "status " << int(c.status) << " ha " << int(c.adapter) << " target " << int(c.target);
  }
  // A non-zero first argument comes back as it is, and no record is needed for it.
  EXPECT_EQ(CodeOf([&] { s.CheckResult(-4410, nullptr); }), -4410);
}

TEST_F(AspiTransport, TheSimulatedConnectionSendsNothing) {
  Install("wnaspi32");
  AttachScanner(Scsi(2));
  SDKScsiC s;
  s.Init(0);
  s.Open("None");
  // Non-zero contents, so the zeros checked below must have been written by Read.
  BYTE buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(s.Read(buffer, 4), 4);
  EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(4, 0));
  EXPECT_TRUE(OpCodes().empty());
}

TEST_F(AspiTransport, ThePassThroughHandsAspiConnectionsToItsAspiPart) {
  Install("wnaspi32");
  AttachScanner(Scsi(3));
  TestPassthrough t;
  t.Init(0);
  t.Open("SCSI 3");
  EXPECT_TRUE(t.IsUsingAspi());
  InquiryCDB cdb;
  BYTE data[36] = {};
  t.ReadDataBuffer(&cdb, data, 36);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data) + 8, 6), "TARVEX");
  t.ExecuteRaw(kTestUnitReady.data(), 6);
  // A request for zero bytes succeeds on an ASPI connection.
  EXPECT_TRUE(t.AllocTransferBuffer(0));
  EXPECT_EQ(t.GetLockCount(), 0);
}

}  // namespace
}  // namespace km::test
