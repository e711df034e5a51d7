// Image data reads, shading reads, gamma tables and service data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classlib/DriverLog.h"
#include "commands_fixture.h"
#include "kit/base/ZonCodes.h"

namespace km::test {
namespace {

using Transfers = CommandsTest;

// The I/O layer refuses a read without a connection before anything is transferred, so the
// buffer shows exactly what the read itself wrote into it.
TEST_F(Transfers, ImageReadMarksTheBuffer) {
  struct Case {
    uint32_t size;
    std::vector<uint32_t> marks;
  } cases[] = {{100, {0, 99}}, {1000, {0, 256, 999}}, {2000, {0, 256, 768, 1280, 1999}}};
  for (const Case& c : cases) {
    Bytes buffer(c.size, 0);
    int32_t error = 1;
    EXPECT_EQ(commands.ReadImageData(buffer.data(), c.size, &error), 1);
    EXPECT_EQ(error, ZON_ERR_NODEVICE);
    std::vector<uint32_t> marks;
    for (uint32_t i = 0; i < c.size; ++i)
      if (buffer[i] == 0x6A) marks.push_back(i);
    EXPECT_EQ(marks, c.marks) << c.size;
  }
  EXPECT_EQ(commands.data.abImageRead[0], 1);
}

TEST_F(Transfers, ImageReadSendsReadTenWithTheLength) {
  OpenScanner();
  Bytes buffer(300);
  int32_t error = 0;
  commands.ReadImageData(buffer.data(), 300, &error);  // no page scanned: refused by the scanner
  EXPECT_NE(error, 0);
  ASSERT_FALSE(Commands().empty());  // then the transport's automatic REQUEST SENSE
  EXPECT_EQ(Commands()[0], Cdb({0x28, 0, 0x00, 0, 0, 0, 0, 0x01, 0x2C, 0}));
}

TEST_F(Transfers, SimulatedImageEndsWithAShortTransfer) {
  OpenSimulation();
  commands.data.dwSimulationSize = 1000;
  commands.data.dwSimulationDelivered = 900;
  commands.data.lBitsPerPixel = 8;
  Bytes buffer(300, 0);
  int32_t error = 0;
  EXPECT_EQ(commands.ReadImageData(buffer.data(), 300, &error), 1);
  EXPECT_EQ(error, ZON_ERR_SHORTREAD);
  EXPECT_EQ(commands.data.lTransferResidue, 200);
  EXPECT_EQ(commands.data.dwSimulationDelivered, 1000u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 100), Bytes(100, 0x80));
  // A full transfer before that: result 0, no residue change.
  commands.data.dwSimulationDelivered = 0;
  commands.data.lTransferResidue = 0;
  EXPECT_EQ(commands.ReadImageData(buffer.data(), 300, &error), 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(commands.data.lTransferResidue, 0);
}

TEST_F(Transfers, SimulatedJpegComesFromTheImageAndBilevelIsInverted) {
  OpenSimulation();
  const Bytes image = {0x00, 0xFF, 0x0F, 0x55};
  commands.data.pSimulationImage = image.data();
  commands.data.dwSimulationSize = 4;
  commands.data.dwSimulationDelivered = 1;
  commands.data.lCompressionType = kCompressionJpeg;
  commands.data.lSimulationSource = kSimulationFromSettings;
  commands.data.lBitsPerPixel = 8;
  Bytes buffer(2);
  int32_t error = 0;
  EXPECT_EQ(commands.ReadImageData(buffer.data(), 2, &error), 0);
  EXPECT_EQ(buffer, Bytes({0xFF, 0x0F}));
  commands.data.dwSimulationDelivered = 0;
  commands.data.lBitsPerPixel = 1;
  Bytes three(3);
  EXPECT_EQ(commands.ReadImageData(three.data(), 3, &error), 0);
  EXPECT_EQ(three, Bytes({0xFF, 0x00, 0xF0}));
}

// Bi-level reads of every length around the inversion's 128-byte steps: the same read with 8-bit
// samples, its first bytes inverted as far as the scanner filled the buffer (after a short
// transfer, the bytes past the data are left as the read left them).
TEST_F(Transfers, BilevelReadsInvertEveryFilledByteOfAnyLength) {
  OpenSimulation();
  Bytes image(700);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 37 + 11);
  commands.data.pSimulationImage = image.data();
  commands.data.lCompressionType = kCompressionJpeg;
  commands.data.lSimulationSource = kSimulationFromSettings;
  struct Case {
    uint32_t available, size;
  } cases[] = {{700, 1}, {700, 127}, {700, 128}, {700, 129}, {700, 256}, {700, 643}, {300, 643}, {129, 200}};
  auto read = [&](const Case& c, int32_t lBits, int32_t& error) {
    commands.data.lBitsPerPixel = lBits;
    commands.data.dwSimulationSize = c.available;
    commands.data.dwSimulationDelivered = 0;
    Bytes buffer(c.size, 0x3C);
    error = 0;
    commands.ReadImageData(buffer.data(), c.size, &error);
    return buffer;
  };
  for (const Case& c : cases) {
    int32_t error = 0;
    Bytes expected = read(c, 8, error);
    const Bytes bilevel = read(c, 1, error);
    const uint32_t filled = std::min(c.available, c.size);
    EXPECT_EQ(error, filled < c.size ? ZON_ERR_SHORTREAD : 0) << c.size;
    for (uint32_t i = 0; i < filled; ++i) expected[i] = static_cast<BYTE>(~expected[i]);
    EXPECT_EQ(bilevel, expected) << c.available << " " << c.size;
  }
}

TEST_F(Transfers, ImageReadToMessageSetsTheUsedBytesEvenOnFailure) {
  Bytes payload(64);
  int32_t used = 0, error = 0;
  EXPECT_EQ(commands.ReadImageDataToMessage(payload.data(), used, 64, &error), 1);
  EXPECT_EQ(used, 64);
  EXPECT_EQ(error, ZON_ERR_NODEVICE);
}

TEST_F(Transfers, ShadingKindsSelectDataTypes) {
  OpenScanner();
  struct Case {
    uint8_t kind;
    int32_t dpi;
    uint8_t code, type, resolution;
  } cases[] = {{0, 300, 0x90, 0, 30},  {1, 300, 0x91, 7, 30},   {2, 200, 0x91, 12, 20}, {3, 300, 0x91, 10, 30},
               {4, 600, 0x91, 9, 60},  {5, 150, 0x91, 4, 15},   {6, 300, 0x91, 2, 30},  {7, 300, 0x91, 1, 30},
               {100, 300, 0x90, 0, 30}, {101, 300, 0x91, 0, 30}, {8, 305, 0x90, 0, 30}};
  commands.byteSync = 80;
  for (const Case& c : cases) {
    ClearCommands();
    std::unique_ptr<BYTE[]> data(commands.ShadingRead(c.kind, SDKRatC(c.dpi)));
    ASSERT_NE(data, nullptr) << int(c.kind);
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0], Cdb({0x28, 0, c.code, 0, c.type, c.resolution, 0, 0, 80, 0})) << int(c.kind);
  }
  std::unique_ptr<BYTE[]> back(commands.ShadingReadBack(3, SDKRatC(300)));
  EXPECT_NE(back, nullptr);
}

TEST_F(Transfers, FailedShadingReadGivesNull) {
  EXPECT_EQ(commands.ShadingRead(0, SDKRatC(300)), nullptr);
}

TEST_F(Transfers, GammaTablesGoBothWays) {
  SetWriteLogMode(1);
  OpenScanner();
  TableTag grey(0x56B), blueBack(0x708);
  base.AddTag(&grey);
  base.AddTag(&blueBack);
  base.FixUpTagIDs();
  for (int i = 0; i < 256; ++i) grey.values[static_cast<size_t>(i)] = 255 - i;
  grey.values[5] = 300;  // sent as its low 8 bits
  int32_t error = 0;
  EXPECT_EQ(commands.SendGammaTables(0x56B, &error), 0);
  // The scanner now holds the table; read it into another tag of the same side.
  for (auto& v : grey.values) v = 0;
  EXPECT_EQ(commands.ReadGammaTables(0x56B, &error), 0);
  EXPECT_EQ(grey.values[0], 255);
  EXPECT_EQ(grey.values[5], 0x2C);
  EXPECT_EQ(grey.values[255], 0);
  EXPECT_EQ(commands.ReadGammaTables(0x708, &error), 0);
  EXPECT_EQ(blueBack.values[7], 7);  // the scanner's identity table
  std::vector<Bytes> expected = {Cdb({0x2A, 0, 0x03, 0, 0x82, 0x00, 0, 0x01, 0x00, 0}),
                                 Cdb({0x28, 0, 0x03, 0, 0x82, 0x00, 0, 0x01, 0x00, 0}),
                                 Cdb({0x28, 0, 0x03, 0, 0xC4, 0x00, 0, 0x01, 0x00, 0})};
  EXPECT_EQ(Commands(), expected);
  // Each transfer's buffer is freed with its delete line.
  size_t deletes = 0;
  for (const std::string& line : km::test::DriverLogMessages(m_root))
    deletes += line.find(" : delete [] pBuffer 0x") != std::string::npos && line.rfind("ShadingGamma(", 0) == 0;
  EXPECT_EQ(deletes, 3u);
  SetWriteLogMode(0);
}

TEST_F(Transfers, GammaErrors) {
  OpenScanner();
  TableTag grey(0x56B);
  int32_t error = 0;
  // Outside the gamma table, or no such tag in the driver: nothing is sent.
  EXPECT_EQ(commands.SendGammaTables(0x1234, &error), 1);
  EXPECT_EQ(error, ZON_ERR_PARAM);
  error = 0;
  EXPECT_EQ(commands.ReadGammaTables(0x56B, &error), 1);
  EXPECT_EQ(error, ZON_ERR_PARAM);
  EXPECT_TRUE(Commands().empty());
  // A failed read leaves the tag's table as it was.
  base.AddTag(&grey);
  base.FixUpTagIDs();
  grey.values[3] = 99;
  TestPassthrough unopened;
  TestCommands lone(unopened, base);
  EXPECT_EQ(lone.ReadGammaTables(0x56B, &error), 1);
  EXPECT_EQ(error, ZON_ERR_NODEVICE);
  EXPECT_EQ(grey.values[3], 99);
}

TEST_F(Transfers, SendGammaUsesTheLow16BitsOfTheIdentification) {
  OpenScanner();
  Bytes table(256, 7);
  int32_t error = 0;
  EXPECT_EQ(commands.SendGamma(0x1C200, table.data(), &error), 0);
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0], Cdb({0x2A, 0, 0x03, 0, 0xC2, 0x00, 0, 0x01, 0x00, 0}));
  EXPECT_EQ(DriverCommandsC::GammaIdentification(0x706), 0xD000);
  EXPECT_EQ(DriverCommandsC::GammaIdentification(0x1234), 0);
}

TEST_F(Transfers, ServiceDataRoundTrip) {
  OpenScanner();
  ServiceDataRecord first{}, second{};
  EXPECT_EQ(commands.ReadServiceData(&first), 1);
  // The vendor values come from the previous read: zeros the first time.
  EXPECT_EQ(first.lVendorA, 0);
  EXPECT_EQ(first.lVendorB, 0);
  EXPECT_EQ(commands.ReadServiceData(&second), 1);
  EXPECT_EQ(second.lVendorA, 12);
  EXPECT_EQ(second.lVendorB, -7);
  EXPECT_EQ(Commands()[0], Cdb({0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0}));

  ServiceDataRecord update = second;
  update.lOffset = 0x11111111;  // never written
  update.lSheetCount = 4321;
  update.lFrontLampTime = 77;
  update.lBackLampTime = 88;
  ClearCommands();
  EXPECT_EQ(commands.SendServiceData(&update), 1);
  std::vector<Bytes> sent = Commands();
  ASSERT_EQ(sent.size(), 2u);  // the refreshing read, then the send
  EXPECT_EQ(sent[1], Cdb({0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0}));
  ServiceDataRecord back{};
  EXPECT_EQ(commands.ReadServiceData(&back), 1);
  EXPECT_EQ(back.lOffset, second.lOffset);
  EXPECT_EQ(back.lSheetCount, 4321);
  EXPECT_EQ(back.lFrontLampTime, 77);
  EXPECT_EQ(back.lBackLampTime, 88);
  EXPECT_EQ(back.lVendorA, 12);
  EXPECT_EQ(commands.SendServiceData(nullptr), 1);
}

TEST_F(Transfers, ServiceVendorValuesBeyond2000AreZero) {
  OpenScanner();
  struct Case {
    uint8_t bytes[4];
    int32_t value;
  } cases[] = {{{0xFF, 0xFF, 0xF8, 0x30}, -2000}, {{0xFF, 0xFF, 0xF8, 0x2F}, 0}, {{0x00, 0x00, 0x07, 0xD1}, 0},
               {{0x00, 0x00, 0x07, 0xD0}, 2000}};
  for (const Case& c : cases) {
    std::memcpy(commands.data.abServiceData + 68, c.bytes, 4);
    std::memcpy(commands.data.abServiceData + 72, c.bytes, 4);
    ServiceDataRecord r{};
    EXPECT_EQ(commands.ReadServiceData(&r), 1);
    EXPECT_EQ(r.lVendorA, c.value);
    EXPECT_EQ(r.lVendorB, c.value);
  }
}

TEST_F(Transfers, FailedServiceReadChangesNothing) {
  commands.data.abServiceData[70] = 0x07;
  ServiceDataRecord r{};
  r.lSheetCount = 5;
  EXPECT_EQ(commands.ReadServiceData(&r), 0);
  EXPECT_EQ(r.lSheetCount, 5);
  EXPECT_EQ(commands.data.abServiceData[70], 0x07);
  EXPECT_EQ(commands.SendServiceData(&r), 0);
}

// A scanner that refuses the refreshing read: the send must not go out with the older copy.
TEST_F(Transfers, NoSendAfterAFailedRefreshingRead) {
  class RefusedRead : public TestCommands {
   public:
    using TestCommands::TestCommands;
    int32_t ReadServiceData(ServiceDataRecord*) override { return 0; }
  } refused{transport, base};
  OpenScanner();
  ServiceDataRecord r{};
  r.lSheetCount = 4321;
  EXPECT_EQ(refused.SendServiceData(&r), 0);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(refused.SendServiceData(nullptr), 1);
}

}  // namespace
}  // namespace km::test
