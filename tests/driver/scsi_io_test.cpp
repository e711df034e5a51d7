// The driver's SCSI I/O layer: command lengths, trace lines in the driver log, the read
// statistics, the refusals, the time-out setter and the ASPI version text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "devsim/Registry.h"
#include "driver/commands/DriverScsiIo.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/DeviceBlocks.h"
#include "platform/msgbox.h"
#include "support/TransportTest.h"

namespace km::test {
namespace {

using devsim::AttachScanner;

// Runs DriverScsiIoC over a TestPassthrough in three states: opened on a simulated scanner, opened
// as "None", where transfers succeed without a scanner, and never opened, where commands throw
// ZON_ERR_NODEVICE. Failures arrive as thrown codes, which CodeOf turns into values to compare.
// Commands leave their marks in the driver log and in a CommandStatisticsC that the test owns and
// several I/O objects may share. Log mode has to be on before the commands whose lines a test
// reads back. The READ(10) block declared first adds up to 10 bytes and is the operation code that
// starts the timing.
class Read10CDB : public SDKCmdC {
 public:
  SDKCmdByteC OpCode{this, "OpCode", 0x28};
  SDKCmdByteC Lun{this, "Lun"};
  SDKCmdByteC DataType{this, "DataType"};
  SDKCmdBytesC reserved_1{this, "reserved_1", 3};
  SDKCmd3ByteC Length{this, "Length"};
  SDKCmdByteC Control{this, "Control"};
  SDKCmdEndC end{this, "Read10CDB"};
};

class ScsiIo : public TransportTest {
 protected:
  // Log mode and the open log file belong to the process, not to the fixture, so both are reset
  // here; otherwise one test's logging would carry on into the next.
  void TearDown() override {
    SetWriteLogMode(0);
    CloseDriverLog();
    TransportTest::TearDown();
  }
  // The driver log's lines, from the first "SCSI:" line on.
  std::vector<std::string> LogLines() {
    std::string folder;
    if (!GetPrivateTempFolder(folder)) return {};
    // The log path is the driver's own, so m_root.Host maps it to the real file below the test's
    // root.
    std::string text = ReadHostFile(m_root.Host(folder + "Pelmo_Driver.LOG"));
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a newline runs to the end of the text; start then lands past the size
      // and ends the loop.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Lines without the mark are dropped wherever they stand, and whatever precedes the mark is
      // cut off, so tests can compare whole lines and count them.
      size_t at = line.find("SCSI: ");
      if (at != std::string::npos) lines.push_back(line.substr(at));
      start = end + 1;
    }
    return lines;
  }
};

TEST(ScsiIoLengths, FollowTheOperationCode) {
  struct Case {
    BYTE op;
    int32_t length;
  } cases[] = {{0x00, 6},  {0x1F, 6},  {0xC1, 6},  {0xDF, 6},  {0x28, 10}, {0x3F, 10}, {0xE5, 10},
               {0xEF, 10}, {0x40, 12}, {0xA8, 12}, {0xBF, 12}, {0xF0, 12}, {0xFF, 12}};
  // The cases sit at the edges of the ranges. The top three bits alone do not decide: 0xEF gives
  // 10 bytes and 0xF0 gives 12. Only the operation code is passed, with no block behind it, so the
  // length has to come from that one byte.
  for (const Case& c : cases) EXPECT_EQ(GetCdbLength(&c.op), c.length) << int(c.op);
}

// 128 bytes is the last length written whole, at three characters a byte. With 129, the first 118
// (00 to 75) and the last 10 (77 to 80) stay around "... ", which makes 354 + 4 + 30 = 388
// characters; only byte 76 is left out.
TEST(ScsiIoTrace, DumpsUpTo128BytesWholeAndLongerOnesShortened) {
  Bytes bytes(129);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  std::string whole;
  TraceScsiBytes(&whole, bytes.data(), 128);
  EXPECT_EQ(whole.size(), 128u * 3);
  EXPECT_EQ(whole.substr(0, 12), "00 01 02 03 ");
  EXPECT_EQ(whole.substr(whole.size() - 3), "7F ");
  std::string cut;
  TraceScsiBytes(&cut, bytes.data(), 129);
  EXPECT_EQ(cut.size(), 118u * 3 + 4 + 10 * 3);
  EXPECT_EQ(cut.substr(117 * 3, 7), "75 ... ");
  EXPECT_EQ(cut.substr(cut.size() - 6), "7F 80 ");
}

TEST_F(ScsiIo, CommandsAndDataAreTracedInTheDriverLog) {
  InstallBoth();
  AttachScanner(Usb());
  SetWriteLogMode(1);
  TestPassthrough t;
  t.Init(0);
  t.Open("STI - 0000");
  CommandStatisticsC statistics(false);
  DriverScsiIoC io(t, &statistics);
  InquiryCDB cdb;
  InquiryData data;
  // Count 0 stands for the data block's own size. The command still asks for 0x24 = 36 bytes, as
  // its traced line shows.
  io.ReadData(&cdb, &data, 0);
  io.ExecuteRaw(kTestUnitReady.data(), 6);
  // Twelve bytes are supplied, but operation code 0xC1 stands for a 6-byte command, so the trace
  // must stop after 05.
  const BYTE raw[] = {0xC1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Bytes page(4, 0x11);
  // The scanner refuses this command, yet both its block and its data must be in the log: a failed
  // write is traced like a good one.
  EXPECT_EQ(CodeOf([&] { io.WriteDataRaw(raw, page.data(), 4); }), ZON_ERR_SCSIERROR);
  std::vector<std::string> lines = LogLines();
  // Two lines for the read, one for the command without data and two for the write. Capital
  // letters mark command blocks, small ones the data; a raw block has no name to print.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "SCSI: R: InquiryCDB: 12 00 00 00 24 00 ");
  // The prefix is 22 characters and seven bytes take 20 more without the last blank, hence 42; the
  // rest of the inquiry data is not compared.
  EXPECT_EQ(lines[1].substr(0, 42), "SCSI: r: InquiryData: 06 00 02 02 1F 00 00");
  EXPECT_EQ(lines[2], "SCSI: N: 00 00 00 00 00 00 ");
  EXPECT_EQ(lines[3], "SCSI: W: C1 01 02 03 04 05 ");  // 6 bytes by its operation code
  EXPECT_EQ(lines[4], "SCSI: w: 11 11 11 11 ");
}

// A raw block is traced as far as the transport sends it: a vendor command of group 7, such as
// the 10-byte 0xFF, is 10 bytes, whatever the operation code's trace length says.
TEST_F(ScsiIo, ARawVendorBlockIsTracedNoFurtherThanItsEnd) {
  SetWriteLogMode(1);
  TestPassthrough t;
  t.Init(0);
  t.Open("None");
  CommandStatisticsC statistics(false);
  DriverScsiIoC io(t, &statistics);
  struct Case {
    BYTE op;
    const char* line;
  } cases[] = {{0xFF, "SCSI: R: FF 01 02 03 04 05 06 07 08 09 "}, {0xE5, "SCSI: R: E5 01 02 03 04 05 06 07 08 09 "}};
  for (const Case& c : cases) {
    auto cdb = std::make_unique<BYTE[]>(10);  // exactly the block: a read past it is caught
    for (BYTE i = 0; i < 10; ++i) cdb[i] = i;
    cdb[0] = c.op;
    Bytes data(4);
    io.ReadDataRaw(cdb.get(), data.data(), 4);
    // The log grows from case to case. Each read adds a command line and then a data line, so the
    // newest command is the last but one.
    EXPECT_EQ(LogLines().at(LogLines().size() - 2), c.line);
  }
}

// Transfers are grouped by byte count: two reads of 4096 share one entry with count 2, and the
// 512-byte read gets its own.
TEST_F(ScsiIo, ReadTenTransfersAreTimedPerSize) {
  TestPassthrough t;
  t.Init(0);
  t.Open("None");
  CommandStatisticsC statistics(true);
  DriverScsiIoC io(t, &statistics);
  Read10CDB read;
  Bytes buffer(4096);
  io.ReadDataBuffer(&read, buffer.data(), 4096);
  io.ReadDataBuffer(&read, buffer.data(), 4096);
  io.ReadDataBuffer(&read, buffer.data(), 512);
  InquiryCDB inquiry;  // not a READ(10): not timed
  io.ReadDataBuffer(&inquiry, buffer.data(), 36);
  ASSERT_EQ(statistics.EntryCount(), 2u);
  const CommandStatisticsEntry* first = statistics.First();
  EXPECT_EQ(first->lBytes, 4096);
  EXPECT_EQ(first->dwCount, 2u);
  EXPECT_EQ(first->pNext->lBytes, 512);
  EXPECT_EQ(first->pNext->dwCount, 1u);
  // Recording uses up the start mark, so 0 here means no timing is pending.
  EXPECT_EQ(statistics.StartMark(), 0);

  // A data block read with count 0 is recorded under the block's size.
  InquiryData data;
  // An inquiry does not set the mark itself. Setting it by hand gets the next read recorded, which
  // shows the size used for count 0: 111 bytes.
  statistics.Start();
  io.ReadData(&inquiry, &data, 0);
  EXPECT_EQ(statistics.First()->pNext->pNext->lBytes, 111);
  // Clearing drops the entries but leaves the collection switched on.
  statistics.Clear();
  EXPECT_EQ(statistics.EntryCount(), 0u);
  EXPECT_TRUE(statistics.IsEnabled());
}

// The mark is set before a READ(10) is sent and used up only when a read is recorded. The
// exception skips the recording, so the mark outlives the failed command. Both I/O objects share
// one statistics object, and so the 36-byte inquiry, which is normally not timed, gets an entry.
TEST_F(ScsiIo, AFailedReadTenLeavesItsMarkForTheNextRead) {
  TestPassthrough none;  // no connection at all
  none.Init(0);
  CommandStatisticsC statistics(true);
  DriverScsiIoC failing(none, &statistics);
  Read10CDB read;
  Bytes buffer(64);
  EXPECT_EQ(CodeOf([&] { failing.ReadDataBuffer(&read, buffer.data(), 64); }), ZON_ERR_NODEVICE);
  EXPECT_NE(statistics.StartMark(), 0);
  EXPECT_EQ(statistics.EntryCount(), 0u);

  TestPassthrough t;
  t.Init(0);
  t.Open("None");
  DriverScsiIoC io(t, &statistics);
  InquiryCDB inquiry;
  io.ReadDataBuffer(&inquiry, buffer.data(), 36);
  ASSERT_EQ(statistics.EntryCount(), 1u);
  EXPECT_EQ(statistics.First()->lBytes, 36);
}

TEST(ScsiIoStatistics, ReportAndBox) {
  CommandStatisticsC off(false);
  // The journal is shared by the process; it is emptied so that the count of one box below holds.
  km::platform::ClearMessageBoxJournal();
  off.Show(nullptr);
  EXPECT_TRUE(km::platform::MessageBoxJournal().empty());

  CommandStatisticsC on(true);
  // Switched on but without entries, the box still appears, with an empty text.
  on.Show(nullptr);
  auto boxes = km::platform::MessageBoxJournal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Statistics");
  EXPECT_EQ(boxes[0].text, "");

  on.Record(100);  // no start mark: nothing
  EXPECT_EQ(on.EntryCount(), 0u);
  on.Start();
  on.Record(1024);
  std::string report = on.Report(1000);
  // The elapsed time differs from run to run, so only the fixed start of the line and the rate's
  // unit are compared.
  EXPECT_EQ(report.rfind("1024 bytes x 1: total ", 0), 0u);
  EXPECT_NE(report.find(" KB/s\r\n"), std::string::npos);
}

TEST_F(ScsiIo, NoConnectionFailsAndReleasesTheLock) {
  TestPassthrough t;
  t.Init(0);
  CommandStatisticsC statistics(false);
  DriverScsiIoC io(t, &statistics);
  InquiryCDB cdb;
  InquiryData data;
  // The fill pattern shows that a failed read leaves the caller's buffer untouched.
  Bytes buffer(36, 0x5A);
  EXPECT_EQ(CodeOf([&] { io.ExecuteCommand(&cdb); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(CodeOf([&] { io.ReadData(&cdb, &data, 0); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(CodeOf([&] { io.ReadDataBuffer(&cdb, buffer.data(), 36); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(CodeOf([&] { io.WriteDataBuffer(&cdb, buffer.data(), 36); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(CodeOf([&] { io.RequestSense(&data); }), ZON_ERR_NODEVICE);
  EXPECT_EQ(buffer, Bytes(36, 0x5A));
  // Another thread can take the lock: nothing was left held.
  auto other = std::async(std::launch::async, [&io] {
    io.LockScsiIo();
    io.UnlockScsiIo();
  });
  EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The SCSI I/O lock is the process's: while one driver instance holds it, another instance's
// command waits.
TEST_F(ScsiIo, TwoInstancesShareTheLock) {
  TestPassthrough first, second;
  CommandStatisticsC statistics(false);
  DriverScsiIoC one(first, &statistics);
  DriverScsiIoC two(second, &statistics);
  std::atomic<bool> taken{false};
  one.LockScsiIo();
  auto other = std::async(std::launch::async, [&two, &taken] {
    two.LockScsiIo();
    taken.store(true);
    two.UnlockScsiIo();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // This must not be an ASSERT: leaving the test here would keep the lock held, while the future's
  // destructor waits for the thread that wants it.
  EXPECT_FALSE(taken.load()) << "the second instance took the lock the first holds";
  one.UnlockScsiIo();
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(taken.load());
}

TEST_F(ScsiIo, MissingBlocksAndBuffersAreRefused) {
  TestPassthrough t;
  t.Init(0);
  // With a connection open, a refusal can only come from the argument check and not from a missing
  // device.
  t.Open("None");
  CommandStatisticsC statistics(false);
  DriverScsiIoC io(t, &statistics);
  InquiryCDB cdb;
  BYTE buffer[8];
  EXPECT_EQ(CodeOf([&] { io.ExecuteCommand(nullptr); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.ExecuteRaw(nullptr, 6); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.ReadData(&cdb, nullptr, 0); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.ReadDataBuffer(&cdb, nullptr, 8); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.ReadDataBuffer2(nullptr, buffer, 8, 0); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.ReadDataRaw(buffer, nullptr, 8); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.WriteData(nullptr, &cdb, 0); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.WriteDataRaw(nullptr, buffer, 8); }), ZON_ERR_NOMEM);
  EXPECT_EQ(CodeOf([&] { io.RequestSense(nullptr); }), ZON_ERR_NOMEM);
  // A count beyond the receiving area.
  EXPECT_EQ(CodeOf([&] { io.ReadDataBuffer2(&cdb, buffer, 8, 9); }), ZON_ERR_PARAM);
  InquiryData data;
  // The inquiry block holds 111 bytes, so 112 is the first count that does not fit.
  EXPECT_EQ(CodeOf([&] { io.ReadData(&cdb, &data, 112); }), ZON_ERR_PARAM);
}

TEST_F(ScsiIo, TheSenseOfAFailedCommandComesFromTheTransport) {
  InstallBoth();
  devsim::SimConfig c = Usb();
  // One command is answered with "not ready"; the test unit ready below uses it up.
  c.faults.notReadyCount = 1;
  AttachScanner(c);
  TestPassthrough t;
  t.Init(0);
  t.Open("STI - 0000");
  CommandStatisticsC statistics(false);
  DriverScsiIoC io(t, &statistics);
  EXPECT_TRUE(io.IsStiDevice());
  EXPECT_EQ(CodeOf([&] { io.ExecuteRaw(kTestUnitReady.data(), 6); }), ZON_ERR_SCSIERROR);
  class Sense : public SDKCmdC {
   public:
    SDKCmdBytesC bytes{this, "bytes", 14};
    SDKCmdEndC end{this, "Sense"};
  } sense;
  EXPECT_EQ(io.RequestSense(&sense), 0);
  // The low four bits of sense byte 2 are the SCSI sense key; 2 means not ready.
  EXPECT_EQ(sense.GetBuffer()[2] & 0x0F, 0x02);
  // Closed, the still-image device no longer counts.
  t.GetStiDevice()->Close();
  EXPECT_FALSE(io.IsStiDevice());
}

TEST_F(ScsiIo, TheTimeOutGoesToTheMinidriverOrTheAspiPart) {
  InstallBoth();
  AttachScanner(Usb());
  AttachScanner(Scsi(2));
  TestPassthrough t;
  t.Init(0);
  t.Open("STI - 0000");
  CommandStatisticsC statistics(false);
  DriverScsiIoC io(t, &statistics);
  io.SetDeviceTimeout(25000);
  EXPECT_EQ(t.GetTimeout(), 25000u);

  TestPassthrough a;
  a.Init(0);
  a.Open("SCSI 2");
  DriverScsiIoC aspi(a, &statistics);
  EXPECT_FALSE(aspi.IsStiDevice());
  aspi.SetDeviceTimeout(1000);
  EXPECT_EQ(a.GetTimeout(), 1000u);  // the Windows NT family keeps the value
  // An exception here would fail the test: the ASPI path must still carry commands after the
  // time-out was set.
  aspi.ExecuteRaw(kTestUnitReady.data(), 6);
}

TEST_F(ScsiIo, TheAspiVersionTextComesFromTheLayersVersionRecord) {
  char text[32] = {};
  // Before the ASPI layer is installed there is no version to read, and the call reports false.
  EXPECT_FALSE(GetAspiVersion(text, sizeof text));
  Install("wnaspi32");
  ASSERT_TRUE(GetAspiVersion(text, sizeof text));
  EXPECT_STREQ(text, "4.60 (1021)");
  // Five bytes hold "4.60" and its terminator. A text that is cut to fit still counts as success.
  char shortText[5] = {};
  ASSERT_TRUE(GetAspiVersion(shortText, sizeof shortText));
  EXPECT_STREQ(shortText, "4.60");
}

}  // namespace
}  // namespace km::test
