// Command and data blocks: layout, defaults, typed access, mask rule, the transports' own
// blocks byte for byte, and the trace dump.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTrace.h"
#include "kit/device/DeviceBlocks.h"
#include "kit/device/SDKCmdC.h"
#include "testsupport/TempRoot.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes a copy of the block's bytes, so a test must call it again after a setter to see the
// change.
Bytes BytesOf(const SDKCmdC& block) {
  return Bytes(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

// The process trace, switched on for every category and captured line by line. The trace reads
// its settings once, so one root serves the whole program.
class TraceCapture : public ::testing::Environment {
 public:
  void SetUp() override {
    // The order of these steps matters. The setting has to be written before IsOn starts the
    // trace, since it is read once, and the hook is set before that so that the first line already
    // goes to m_text.
    m_root = std::make_unique<km::test::ScopedRoot>();
    SDKIniWriteString("Scanner", "SDKDebug", "-2");  // every line, category 0 too
    SDKTrace().SetDebugOutput([this](const char* text) {
      // m_lock guards m_text, which this hook fills and Take() empties.
      std::lock_guard<std::mutex> g(m_lock);
      m_text += text;
    });
    SDKTrace().IsOn(SDK_TRACE_ALL);  // starts the trace: its first line is not a test's
  }
  // An environment is torn down after the last test, so the root lasts for all of them.
  void TearDown() override { m_root.reset(); }

  // The message parts of the lines written since the last call.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> lines;
    size_t start = 0;
    // Cuts the text at each line end and steps over its two characters. A line too short to hold a
    // message gives an empty string, so the number of lines stays right.
    for (size_t end; (end = m_text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      std::string line = m_text.substr(start, end - start);
      // "%4d.%03d t%-5x %-9s " before the message: 9 + 7 + 10 characters.
      lines.push_back(line.size() > 26 ? line.substr(26) : std::string());
    }
    // Emptying the buffer lets a test call Take() once to drop earlier lines and again to get its
    // own.
    m_text.clear();
    return lines;
  }

 private:
  std::unique_ptr<km::test::ScopedRoot> m_root;
  std::mutex m_lock;
  std::string m_text;
};

// Runs during static initialisation, so the environment is registered before the tests start. The
// framework owns the object and deletes it, so this pointer must not be deleted.
TraceCapture* g_trace =
    static_cast<TraceCapture*>(::testing::AddGlobalTestEnvironment(new TraceCapture));

// Every kind of field once.
class AllKinds : public SDKCmdC {
 public:
  // Members are built in the order of declaration, and that order is the order of the bytes.
  // Moving a field changes the block.
  SDKCmdByteC op{this, "op", 0x1C};
  SDKCmdBitFieldC bitfield{this};
  // Takes no byte of its own but lives in the bit field declared before it. The default 1 under
  // mask 0x10 makes that byte 0x10.
  SDKCmdBitsC flag{this, "flag", 0x10, 1};
  SDKCmdBitsC mode{this, "mode", 0xE0, 0};
  SDKCmdWordC count{this, "count", 300};
  SDKCmd3ByteC length{this, "length", 0x0A0B0C};
  SDKCmdDwordC offset{this, "offset", 0xFFFFFFFE};
  SDKCmdBytesC reserved_1{this, "reserved_1", 2};
  SDKCmdEndC end{this, "AllKinds"};
};

// A mask with a hole between two good neighbours: "low" must still work in the same byte, and
// "after" must still start at the next one.
class BadMask : public SDKCmdC {
 public:
  SDKCmdByteC first{this, "first", 7};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC gap{this, "gap", 0x05, 1};
  SDKCmdBitsC low{this, "low", 0x02, 1};
  SDKCmdWordC after{this, "after", 0x1234};
  SDKCmdEndC end{this, "BadMask"};
};

// Ten bytes fill two dump lines of four and leave two for a third.
class Run10 : public SDKCmdC {
 public:
  SDKCmdBytesC text{this, "text", 10};
  SDKCmdEndC end{this, "Run10"};
};

TEST(CmdMaskRule, ShiftsOfValidMasksAndRejectedMasks) {
  // The shift is the position of the mask's lowest set bit, so 0x06 gives 1. 99 marks a refused
  // mask: an empty one, or one whose bits are not all adjacent, such as 0x05.
  struct Case {
    uint8_t mask;
    uint8_t shift;
  } cases[] = {{0x01, 0}, {0x03, 0}, {0x06, 1}, {0x3F, 0}, {0xC0, 6}, {0xE0, 5},
               {0xF0, 4}, {0xFF, 0}, {0x80, 7}, {0x00, 99}, {0x05, 99}, {0x09, 99},
               {0x81, 99}, {0x41, 99}};
  for (const Case& c : cases) {
    EXPECT_EQ(SDKCmdMaskShift(c.mask), c.shift) << "mask 0x" << std::hex << int(c.mask);
  }
}

TEST(CmdBlock, LaysOutFieldsInOrderWithTheirDefaults) {
  AllKinds b;
  EXPECT_EQ(b.GetSize(), 13);
  EXPECT_STREQ(b.GetName(), "AllKinds");
  // High byte first: 300 is 0x012C and is stored as 01 2C. The sizes 1, 1, 2, 3, 4 and 2 add up to
  // the 13 bytes.
  EXPECT_EQ(BytesOf(b), (Bytes{0x1C, 0x10, 0x01, 0x2C, 0x0A, 0x0B, 0x0C, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0}));
  // The dword reads back signed, so 0xFFFFFFFE comes out as -2.
  EXPECT_EQ(b.offset.Get(), -2);
  EXPECT_EQ(b.flag.Get(), 1);
  EXPECT_EQ(b.mode.Get(), 0);
  EXPECT_EQ(b.count.Get(), 300);
  EXPECT_EQ(b.length.Get(), 0x0A0B0Cu);
  // The sub-fields address the bit-field byte; the field list ends where the declaration ends.
  EXPECT_EQ(b.flag.Data(), b.GetBuffer() + 1);
  // The two sub-fields have entries of their own in the list although they add no bytes; the end
  // marker is not counted.
  int n = 0;
  for (const SDKCmdFieldC* f = b.GetFields(); f; f = f->Next()) ++n;
  EXPECT_EQ(n, 8);
}

TEST(CmdBlock, SettersStoreBigEndianAndCutToTheFieldWidth) {
  AllKinds b;
  EXPECT_EQ(b.op.Set(0xAB), 0xAB);
  b.count.SetWord(0x12345);  // wider than 16 bits: the low 16 bits, high byte first
  // Three bytes are kept, so the leading 0xFF is lost and 01 02 03 remains.
  b.length.Set3Byte(0xFF010203);
  b.offset.Set(0x01020304);
  EXPECT_EQ(BytesOf(b), (Bytes{0xAB, 0x10, 0x23, 0x45, 0x01, 0x02, 0x03, 0x01, 0x02, 0x03, 0x04, 0, 0}));
  EXPECT_EQ(b.count.Get(), 0x2345);
}

TEST(CmdBlock, BitSubFieldsKeepTheirNeighbours) {
  AllKinds b;
  EXPECT_EQ(b.bitfield.GetByte(), 0x10);
  // 5 shifted up by five is 0xA0; with the flag's 0x10 left alone the byte becomes 0xB0.
  b.mode.Set(5);
  EXPECT_EQ(b.bitfield.GetByte(), 0xB0);
  EXPECT_EQ(b.mode.Get(), 5);
  EXPECT_EQ(b.flag.Get(), 1);
  // 0x1FF is cut to 0xFF, and of that three bits fit under 0xE0, so the field reads 7 and the byte
  // is 0xF0.
  b.mode.SetBits(0x1FF);  // only the low 8 bits of the value count, cut to the mask
  EXPECT_EQ(b.mode.Get(), 7);
  EXPECT_EQ(b.bitfield.GetByte(), 0xF0);
  b.flag.Set(0);
  EXPECT_EQ(b.bitfield.GetByte(), 0xE0);
}

TEST(CmdBlock, ASubFieldWithAGapInItsMaskIsRejected) {
  // Drops older lines before the block is built, because the warning is written while it is
  // constructed.
  g_trace->Take();
  BadMask b;
  EXPECT_EQ(b.gap.Mask(), 0);
  EXPECT_EQ(b.gap.Get(), 0);
  b.gap.Set(0xFF);
  EXPECT_EQ(b.gap.Get(), 0);
  // The second byte is 0x02 from "low" alone: neither the default of "gap" nor the Set above left
  // a bit there.
  EXPECT_EQ(BytesOf(b), (Bytes{7, 0x02, 0x12, 0x34}));
  bool warned = false;
  for (const std::string& line : g_trace->Take()) {
    warned = warned || line == "WARNING: Problem initializing CMD BadMask";
  }
  EXPECT_TRUE(warned);

  // This block has no end field, so the test calls Init itself and can see its result.
  class Block : public SDKCmdC {
   public:
    SDKCmdBitsC bits{this, "bits", 0x0F};
  } raw;
  EXPECT_EQ(raw.Init("Raw"), 99);  // no byte before it to live in
}

TEST(CmdBlock, ByteRunsAreZeroOrTheirDefaultBytes) {
  // Static because a class local to a function may not use that function's automatic variables.
  static const BYTE kDefault[3] = {'a', 'b', 'c'};
  class Block : public SDKCmdC {
   public:
    SDKCmdBytesC zero{this, "reserved_1", 2};
    SDKCmdBytesC text{this, "text", 3, kDefault};
    SDKCmdEndC end{this, "Block"};
  } b;
  EXPECT_EQ(BytesOf(b), (Bytes{0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(b.text.Bytes(), b.GetBuffer() + 2);
}

// The transports' blocks, byte for byte.
TEST(CmdTransportBlocks, AreLaidOutAsTheScannerExpects) {
  // The allocation length defaults to 36, which is where reserved_3 of InquiryData begins.
  InquiryCDB inquiry;
  EXPECT_EQ(BytesOf(inquiry), (Bytes{0x12, 0, 0, 0, 36, 0}));
  inquiry.ucEVPD.Set(1);
  inquiry.ucPageCode.Set(0xF0);
  inquiry.ucAllocationLength.Set(40);
  EXPECT_EQ(BytesOf(inquiry), (Bytes{0x12, 1, 0xF0, 0, 40, 0}));

  ReadCDB read;
  EXPECT_EQ(BytesOf(read), (Bytes{0x08, 0, 0, 0, 0, 0}));
  // The unit number sits in the top three bits of the second byte: 5 shifted by five is 0xA0. The
  // length follows in three bytes, high byte first.
  read.LUN.Set(5);
  read.TransferLength.Set(0x123456);
  EXPECT_EQ(BytesOf(read), (Bytes{0x08, 0xA0, 0x12, 0x34, 0x56, 0}));

  SendCDB send;
  send.TransferLength.Set(0x1000);
  EXPECT_EQ(BytesOf(send), (Bytes{0x0A, 0, 0, 0x10, 0, 0}));

  SenseCDB sense;
  sense.Length.Set(14);
  EXPECT_EQ(BytesOf(sense), (Bytes{0x03, 0, 0, 0, 14, 0}));

  InquiryData data;
  // The named part takes 36 bytes and the reserved run 75, together 111. The offsets below pin the
  // text fields at 8, 16 and 4 bytes.
  ASSERT_EQ(data.GetSize(), 111);
  EXPECT_EQ(data.ucMisc.Data() - data.GetBuffer(), 7);
  EXPECT_EQ(data.szVendorId.Data() - data.GetBuffer(), 8);
  EXPECT_EQ(data.szProductId.Data() - data.GetBuffer(), 16);
  EXPECT_EQ(data.szProductRevision.Data() - data.GetBuffer(), 32);
  EXPECT_EQ(data.reserved_3.Data() - data.GetBuffer(), 36);
  EXPECT_EQ(data.reserved_3.Size(), 75);
}

TEST(CmdDump, PrintsOneTableLinePerFieldAndFourBytesALine) {
  AllKinds b;
  g_trace->Take();
  b.Dump(SDK_TRACE_SCSI_CMD);
  std::vector<std::string> lines = g_trace->Take();
  // Compared as whole lines, so the padding and the trailing blanks count. The bit field prints
  // its byte once and its sub-fields print values without bytes. 0x0A0B0C is 658188, and bytes
  // that do not print, such as 1c, show as dots.
  std::vector<std::string> expected = {
      "Dump of \"AllKinds\" (13 bytes):",
      "Off Size  Name                      Decimal    Bytes       Ascii",
      "--- ----- ------------------------- ---------- ----------- -----",
      "0   byte  op                        28         1c          .",
      "1   btfld                                      10          .",
      "1   bit   flag                      1          ",
      "1   bit   mode                      0          ",
      "2   word  count                     300        01 2c       .,",
      "4   3     length                    658188     0a 0b 0c    ...",
      "7   dword offset                    -2         ff ff ff fe ....",
      "11  2     reserved_1                           00 00       ..",
      "--- ----- ------------------------- ---------- ----------- -----",
  };
  EXPECT_EQ(lines, expected);
}

TEST(CmdDump, LongRunsContinueUnderTheByteColumns) {
  Run10 b;
  // Written straight into the block. The "%" shows that data is not taken as a format, and 0x01
  // that a control character becomes a dot.
  memcpy(b.text.Bytes(), "AB%D\x01xyz12", 10);
  g_trace->Take();
  b.Dump(SDK_TRACE_SCSI_DATA);
  std::vector<std::string> lines = g_trace->Take();
  // Title, column heads, rule, three lines of data and the closing rule.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Dump of \"Run10\" (10 bytes):");
  EXPECT_EQ(lines[3], "0   10    text                                 41 42 25 44 AB%D");
  // The columns before the bytes take 4, 6, 26 and 11 characters, 47 in all.
  EXPECT_EQ(lines[4], std::string(47, ' ') + "01 78 79 7a .xyz");
  EXPECT_EQ(lines[5], std::string(47, ' ') + "31 32       12");
}

}  // namespace
