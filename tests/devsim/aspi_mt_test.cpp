// The ASPI service: support info, host adapter inquiry, command execution with sense,
// time-outs, abort from another thread, rescan and transfer buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "devsim/Aspi.h"
#include "devsim/Registry.h"
#include "support/DevsimTest.h"

namespace km::devsim::test {
namespace {

using namespace aspi;

// Drives the simulated SCSI service as a client program would: attach a scanner, fill a request
// block, pass it to SendASPI32Command and read the status fields back out of the same block. The
// list of attached scanners and the event function outlive a single test, so the AspiService
// fixture resets them around each one. Exec builds the command blocks, and faults such as a hang
// are put in the SimConfig before AttachScanner takes it.
constexpr BYTE kTarget = 3;

SimConfig ScsiScanner() {
  SimConfig c;
  c.connection = Connection::Scsi;
  c.scsiId = kTarget;
  c.dpi = 50;
  c.generated = {PageRecipe{}};
  return c;
}

// The block points into data without owning it, so the caller keeps data alive and unresized until
// the command has ended. A null data gives length 0 and a null pointer. The CDB is copied with no
// length check and must fit CDBByte.
SRB_ExecSCSICmd Exec(BYTE target, const Bytes& cdb, BYTE flags, Bytes* data) {
  SRB_ExecSCSICmd srb;
  std::memset(&srb, 0, sizeof srb);
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_HaId = 0;
  srb.SRB_Target = target;
  srb.SRB_Flags = flags;
  srb.SRB_BufLen = data ? static_cast<DWORD>(data->size()) : 0;
  srb.SRB_BufPointer = data ? data->data() : nullptr;
  srb.SRB_SenseLen = 14;
  srb.SRB_CDBLen = static_cast<BYTE>(cdb.size());
  std::memcpy(srb.CDBByte, cdb.data(), cdb.size());
  return srb;
}

class AspiService : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters: after a reset the registry would attach a default scanner on its next
    // use, so the detach that follows is what leaves the bus empty for the test to fill.
    ResetScanners();
    DetachAllScanners();
  }
  void TearDown() override {
    // Taking the function away keeps a later test's notification from reaching Signal.
    SetEventSignalFunction(nullptr);
    ResetScanners();
  }
};

TEST_F(AspiService, SupportInfoAndHostAdapterInquiry) {
  EXPECT_EQ(GetASPI32SupportInfo(), 0x0101u);
  SRB_HAInquiry srb;
  // Filling the block with 0xCC instead of zeros means that a field the service fails to write
  // shows up as a wrong value.
  std::memset(&srb, 0xCC, sizeof srb);
  srb.SRB_Cmd = SC_HA_INQUIRY;
  srb.SRB_HaId = 0;
  EXPECT_EQ(SendASPI32Command(&srb), SS_COMP);
  EXPECT_EQ(srb.SRB_Status, SS_COMP);
  EXPECT_EQ(srb.HA_Count, 1);
  EXPECT_EQ(srb.HA_SCSI_ID, 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(srb.HA_Identifier), 6), "devsim");
  // Its third byte says the adapter reports the residual count of a transfer (a READ answered
  // short).
  const Bytes unique(srb.HA_Unique, srb.HA_Unique + 12);
  EXPECT_EQ(unique, (Bytes{0x03, 0, 0x02, 16, 0x00, 0x00, 0x10, 0x00, 0x01, 0x01, 0, 0}));
  srb.SRB_HaId = 1;
  EXPECT_EQ(SendASPI32Command(&srb), SS_INVALID_HA);
}

TEST_F(AspiService, DeviceTypeFindsTheScannerOnly) {
  AttachScanner(ScsiScanner());
  AttachScanner(SimConfig{});  // a USB scanner is not on the SCSI bus
  // All eight addresses are asked, so a scanner that answers at a wrong address, or the USB one
  // showing up, fails the loop. Device type 6 is the SCSI code for a scanner.
  for (BYTE target = 0; target < 8; ++target) {
    SRB_GDEVBlock srb{};
    srb.SRB_Cmd = SC_GET_DEV_TYPE;
    srb.SRB_Target = target;
    const DWORD status = SendASPI32Command(&srb);
    if (target == kTarget) {
      EXPECT_EQ(status, SS_COMP);
      EXPECT_EQ(srb.SRB_DeviceType, 6);
    } else {
      EXPECT_EQ(status, SS_NO_DEVICE) << int(target);
    }
  }
}

TEST_F(AspiService, ExecuteInquiryAndAnEmptyAddress) {
  AttachScanner(ScsiScanner());
  Bytes data(36, 0xFF);
  SRB_ExecSCSICmd srb = Exec(kTarget, {0x12, 0, 0, 0, 36, 0}, SRB_DIR_IN, &data);
  EXPECT_EQ(SendASPI32Command(&srb), SS_COMP);
  EXPECT_EQ(srb.SRB_HaStat, HASTAT_OK);
  EXPECT_EQ(srb.SRB_TargStat, 0);
  EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 22), "KM-310");
  // Nobody sits at address 4, so the selection times out. The 0xFF filling proves that the failed
  // command left the caller's buffer alone.
  Bytes untouched(36, 0xFF);
  SRB_ExecSCSICmd none = Exec(kTarget + 1, {0x12, 0, 0, 0, 36, 0}, SRB_DIR_IN, &untouched);
  EXPECT_EQ(SendASPI32Command(&none), SS_ERR);
  EXPECT_EQ(none.SRB_HaStat, HASTAT_SEL_TO);
  EXPECT_EQ(untouched, Bytes(36, 0xFF));
}

TEST_F(AspiService, CheckConditionCarriesTheSense) {
  SimConfig c = ScsiScanner();
  // No generated pages means an empty feeder, so the command ends in CHECK CONDITION with key 3
  // and code 0x3A, medium not present.
  c.generated.clear();
  AttachScanner(c);
  SRB_ExecSCSICmd srb = Exec(kTarget, {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, 0, nullptr);
  // Exec asks for 14 sense bytes. The last two of the 16 compared must still be 0xAA, which shows
  // that the service stops at SRB_SenseLen.
  std::memset(srb.SenseArea, 0xAA, sizeof srb.SenseArea);
  EXPECT_EQ(SendASPI32Command(&srb), SS_COMP);
  EXPECT_EQ(srb.SRB_TargStat, 2);
  const Bytes sense(srb.SenseArea, srb.SenseArea + 16);
  EXPECT_EQ(sense, (Bytes{0x70, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x00, 0xAA, 0xAA}));
}

TEST_F(AspiService, ReservationConflictIsTheTargetStatus) {
  AttachScanner(ScsiScanner());
  const Bytes reserve = {0x16, 0, 0, 0, 0, 0};
  auto target = AttachedScanners()[0].target;
  // The reservation is made directly on the target as initiator 99. The service's own command then
  // comes from a different initiator and meets status 0x18, reservation conflict.
  target->Execute(reserve.data(), 6, nullptr, 0, Direction::None, ExecContext{99, 0});
  SRB_ExecSCSICmd srb = Exec(kTarget, {0, 0, 0, 0, 0, 0}, 0, nullptr);
  EXPECT_EQ(SendASPI32Command(&srb), SS_COMP);
  EXPECT_EQ(srb.SRB_TargStat, 0x18);
}

// Leaves a mark in a reserved byte of the block, which Exec had zeroed, so the test can tell that
// the routine ran and was handed this very block.
void Posted(void* srb) { static_cast<SRB_ExecSCSICmd*>(srb)->SRB_Rsvd3[0] = 0x77; }

std::atomic<void*> g_signalled{nullptr};
void Signal(void* handle) { g_signalled = handle; }

TEST_F(AspiService, CompletionPostingAndEventNotify) {
  AttachScanner(ScsiScanner());
  SRB_ExecSCSICmd posted = Exec(kTarget, {0, 0, 0, 0, 0, 0}, SRB_POSTING, nullptr);
  posted.SRB_PostProc = reinterpret_cast<void*>(&Posted);
  EXPECT_EQ(SendASPI32Command(&posted), SS_COMP);
  EXPECT_EQ(posted.SRB_Rsvd3[0], 0x77);
  SetEventSignalFunction(&Signal);
  int event = 0;
  SRB_ExecSCSICmd notified = Exec(kTarget, {0, 0, 0, 0, 0, 0}, SRB_EVENT_NOTIFY, nullptr);
  // Signal only stores the pointer and never looks behind it, so the address of a local int can
  // stand for an event handle. Both checks come straight after the send, so the notice has to be
  // given before SendASPI32Command returns.
  notified.SRB_PostProc = &event;
  EXPECT_EQ(SendASPI32Command(&notified), SS_COMP);
  EXPECT_EQ(g_signalled.load(), &event);
}

TEST_F(AspiService, TimeoutEndsAHangingCommand) {
  SimConfig c = ScsiScanner();
  // The rule holds the first TEST UNIT READY for 60000 ms, far longer than the limit set below, so
  // the command has to be ended by the time-out and not by the end of the hang.
  c.faults.hangs.push_back(HangRule{0x00, 1, 60000});
  AttachScanner(c);
  SRB_GetSetTimeouts set{};
  set.SRB_Cmd = SC_GETSET_TIMEOUTS;
  set.SRB_Flags = SRB_DIR_OUT;
  set.SRB_Target = kTarget;
  set.SRB_Timeout = 1;
  ASSERT_EQ(SendASPI32Command(&set), SS_COMP);
  SRB_GetSetTimeouts get{};
  get.SRB_Cmd = SC_GETSET_TIMEOUTS;
  get.SRB_Flags = SRB_DIR_IN;
  get.SRB_Target = kTarget;
  ASSERT_EQ(SendASPI32Command(&get), SS_COMP);
  EXPECT_EQ(get.SRB_Timeout, 1u);
  const auto start = std::chrono::steady_clock::now();
  SRB_ExecSCSICmd srb = Exec(kTarget, {0, 0, 0, 0, 0, 0}, 0, nullptr);
  EXPECT_EQ(SendASPI32Command(&srb), SS_ERR);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(srb.SRB_HaStat, HASTAT_COMMAND_TIMEOUT);
  // The low four bits of sense byte 2 are the key, 0x0B for an aborted command; byte 12 is the
  // additional code.
  EXPECT_EQ(srb.SenseArea[2], 0x0B);
  EXPECT_EQ(srb.SenseArea[12], 0x80);
}

TEST_F(AspiService, AbortFromAnotherThread) {
  SimConfig c = ScsiScanner();
  c.faults.hangs.push_back(HangRule{0x00, 1, 60000});
  AttachScanner(c);
  SRB_ExecSCSICmd srb = Exec(kTarget, {0, 0, 0, 0, 0, 0}, 0, nullptr);
  std::atomic<bool> done{false};
  std::atomic<DWORD> status{0xFF};
  std::thread worker([&] {
    status = SendASPI32Command(&srb);
    done = true;
  });
  int aborts = 0;
  // The worker may not have submitted its command when the first abort goes out, so the abort is
  // repeated every 5 ms until the worker reports the end. Sending it just once could miss the
  // command and leave the test waiting out the hang.
  while (!done) {
    SRB_Abort abort{};
    abort.SRB_Cmd = SC_ABORT_SRB;
    abort.SRB_ToAbort = &srb;
    if (SendASPI32Command(&abort) == SS_COMP) ++aborts;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The join comes before srb is used again: the block lives on this stack and the worker works on
  // it until then. The late abort names a command that has already ended and so must fail.
  worker.join();
  EXPECT_EQ(status.load(), SS_ABORTED);
  EXPECT_GE(aborts, 1);
  SRB_Abort late{};
  late.SRB_Cmd = SC_ABORT_SRB;
  late.SRB_ToAbort = &srb;
  EXPECT_EQ(SendASPI32Command(&late), SS_ABORT_FAIL);
}

TEST_F(AspiService, CommandsFromTwoThreadsRunOneAtATime) {
  AttachScanner(ScsiScanner());
  // Each round has its own block and buffer, so the threads share nothing but the service and the
  // scanner. The buffer starts at 0, so 0x06 in its first byte shows that the answer reached the
  // right caller.
  auto worker = [] {
    for (int i = 0; i < 50; ++i) {
      Bytes data(36, 0);
      SRB_ExecSCSICmd srb = Exec(kTarget, {0x12, 0, 0, 0, 36, 0}, SRB_DIR_IN, &data);
      EXPECT_EQ(SendASPI32Command(&srb), SS_COMP);
      EXPECT_EQ(data[0], 0x06);
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
}

TEST_F(AspiService, RescanBadRequestsAndBuffers) {
  SRB_RescanPort rescan{};
  rescan.SRB_Cmd = SC_RESCAN_SCSI_BUS;
  EXPECT_EQ(SendASPI32Command(&rescan), SS_COMP);
  SRB_Header unknown{};
  unknown.SRB_Cmd = 0x55;
  EXPECT_EQ(SendASPI32Command(&unknown), SS_INVALID_CMD);
  EXPECT_EQ(SendASPI32Command(nullptr), SS_INVALID_SRB);
  AttachScanner(ScsiScanner());
  SRB_ExecSCSICmd badLength = Exec(kTarget, {0, 0, 0, 0, 0, 0}, 0, nullptr);
  // Set after Exec has copied the six real bytes, so only the stated length is wrong: 17 is one
  // more than a CDB field of 16 bytes can hold.
  badLength.SRB_CDBLen = 17;
  EXPECT_EQ(SendASPI32Command(&badLength), SS_INVALID_SRB);
  ASPI32BUFF buffer{};
  // 0x10000 bytes are granted, and index 0xFFFF is the last of them, so the zero fill is checked
  // at the far end. The later request for 0x100000 is refused.
  buffer.AB_BufLen = 0x10000;
  buffer.AB_ZeroFill = 1;
  ASSERT_TRUE(GetASPI32Buffer(&buffer));
  EXPECT_EQ(buffer.AB_BufPointer[0xFFFF], 0);
  EXPECT_TRUE(FreeASPI32Buffer(&buffer));
  buffer.AB_BufLen = 0x100000;
  EXPECT_FALSE(GetASPI32Buffer(&buffer));
}

}  // namespace
}  // namespace km::devsim::test
