// The KM-310's operation-panel commands: the panel page (READ and SEND of data type 0x84), the
// margins, the scan-mode page's manual feed, CHECK SCAN SIZE and the add-on imprinter's text.
#include "driver/commands/PelmoPanelCommands.h"

#include <atomic>
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/commands/ModelBlocks.h"
#include "driver/commands/ResamplingBlocks.h"
#include "driver/commands/SizeDetectionBlocks.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "platform/input.h"
#include "platform/threads.h"

namespace {

// Reads and writes the scanner's operation panel and turns its key bits into state that other
// threads can pick up. ReadOperationPanel and GetReadPanel fetch the eight-byte page and latch a
// start or stop press in the driver's private data; ReadPanelFlags later merges those latches with
// a fresh read, reports them as flag bits and clears them. A stop press goes through LatchStopKey,
// which either requests the stop at once or defers it, depending on the calling thread and the
// scan state. The remaining commands fetch margins, switch manual feed, check the scan size and
// read the imprinter's text.
constexpr uint16_t kTagScanAheadPelmo = TagIdOf(TagMember::ScanAhead);

// READ (0x28) or SEND (0x2A) of the panel page: data type 0x84, eight bytes.
class PelmoPanelCDB : public SDKCmdC {
 public:
  // The operation code passed here replaces the 0x28 default, so one block serves both directions.
  // The fields are declared in wire order and add up to a ten-byte command: 1 + 1 + 1 + 1 + 2 + 3
  // + 1. Reordering them would move the bytes.
  PelmoPanelCDB(uint8_t ucOperation, const char* pszName) : end(this, pszName) { OperationCode.Set(ucOperation); }
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x84};
  SDKCmdBytesC reserved_3{this, "reserved_3", 1};
  SDKCmdWordC DataTypeQualifier{this, "DataTypeQualifier", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 8};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC VenderUnique{this, "VenderUnique", 0xC0};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdEndC end;
};

// The panel page. Read, byte 0 holds the keys; sent, it is reserved (0).
class PelmoPanelData : public SDKCmdC {
 public:
  explicit PelmoPanelData(const char* pszName) : end(this, pszName) {}
  SDKCmdBitFieldC bitfield0{this};
  SDKCmdBitsC StartKey{this, "StartKey", 0x80};
  SDKCmdBitsC StopKey{this, "StopKey", 0x40};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC MFKey{this, "MFKey", 0x04};
  SDKCmdBitsC CountOnlyKey{this, "CountOnlyKey", 0x02};
  SDKCmdBitsC SeparationKey{this, "SeparationKey", 0x01};
  SDKCmdBitFieldC bitfield2{this};
  SDKCmdBitsC StartLED{this, "StartLED", 0x01};
  SDKCmdBytesC reserved_3{this, "reserved_3", 1};
  // The three bit-field bytes and the reserved byte put the counter at offset 4, so the page is 4
  // + 4 = 8 bytes, which must agree with TransferLength's default and kPelmoPanelBytes.
  SDKCmdDwordC PanelCounter{this, "PanelCounter"};
  SDKCmdEndC end;
};

// GET SCAN MODE (0xD5) of a page.
class PelmoGetScanModeCDB : public SDKCmdC {
 public:
  PelmoGetScanModeCDB(uint8_t ucPage, uint8_t ucLength, uint8_t ucPF) {
    PageCode.Set(ucPage);
    AllocationLength.Set(ucLength);
    PF.Set(ucPF);
  }
  SDKCmdByteC OperationCode{this, "OperationCode", 0xD5};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC PF{this, "PF", 0x10};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBitFieldC bitfield2{this};
  SDKCmdBitsC PageCode{this, "PageCode", 0x3F, 0x32};
  SDKCmdBytesC reserved_131{this, "reserved_131", 1};
  SDKCmdByteC AllocationLength{this, "AllocationLength", 20};
  SDKCmdBitFieldC bitfield5{this};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdEndC end{this, "GetScanModeCDB"};
};

// The scan-mode page 0x32 as the scanner answers it.
class PelmoScanModeData : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_141{this, "reserved_141", 3};
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC PageCode{this, "PageCode", 0x3F, 0x32};
  // Counts the bytes after this one: the page is 20 bytes and this is byte 5, so 20 - 6 = 14. A
  // field added below changes both numbers.
  SDKCmdByteC PageLength{this, "PageLength", 14};
  SDKCmdByteC ScanSide{this, "ScanSide", 0};
  SDKCmdByteC Reserved{this, "Reserved", 1};
  SDKCmdBytesC reserved_149{this, "reserved_149", 2};
  SDKCmdBitFieldC bitfield10{this};
  SDKCmdBitsC AUTO_SIZE{this, "AUTO_SIZE", 0x20};
  SDKCmdBitsC BATCH{this, "BATCH", 0x40, 1};
  SDKCmdBitsC MF{this, "MF", 0x80};
  SDKCmdBytesC reserved_155{this, "reserved_155", 1};
  SDKCmdWordC MaximumNumberOfDocumentsInBatchMode{this, "MaximumNumberOfDocumentsInBatchMode", 0};
  SDKCmdBytesC reserved_157{this, "reserved_157", 1};
  SDKCmdWordC AmountOfMargin{this, "AmountOfMargin", 0};
  SDKCmdBytesC reserved_159{this, "reserved_159", 3};
  SDKCmdEndC end{this, "ScanModeData"};
};

// The add-on imprinter page 0x34 (90 bytes); only its text is read here.
class PelmoImprinterData : public SDKCmdC {
 public:
  SDKCmdBytesC reserved_0{this, "reserved_0", 3};
  SDKCmdByteC BlockDescriptorLength{this, "BlockDescriptorLength", 0};
  SDKCmdBitFieldC bitfield4{this};
  SDKCmdBitsC ImprinterPageCode{this, "ImprinterPageCode", 0x3F, 0x34};
  SDKCmdByteC ImprinterPageLength{this, "ImprinterPageLength", 84};
  // The text starts at offset 6 and fills 64 bytes; with the 20 after it the page comes to 90, the
  // allocation length GetAddonImprinterString asks for.
  SDKCmdBytesC String{this, "String", 64};
  SDKCmdBytesC rest{this, "reserved_70", 20};
  SDKCmdEndC end{this, "GetScanModeDataAddonImprinter"};
};

// CHECK SCAN SIZE (0xC6) of one or two windows.
class PelmoCheckScanSizeCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0xC6};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC Lun{this, "Lun", 0xE0};
  SDKCmdBytesC reserved_2{this, "reserved_2", 2};
  SDKCmdByteC TransferLength{this, "TransferLength", 1};
  SDKCmdBytesC reserved_5{this, "reserved_5", 1};
  SDKCmdEndC end{this, "CheckScanSizeCDB"};
};

// Names the windows to check, one byte per window. For a single window only the first byte is
// sent, so SubWindowID's default does not matter then.
class PelmoCheckScanSizeData : public SDKCmdC {
 public:
  SDKCmdByteC MainWindowID{this, "MainWindowID", 0};
  SDKCmdByteC SubWindowID{this, "SubWindowID", 1};
  SDKCmdEndC end{this, "CheckScanSizeData"};
};

constexpr uint32_t kPelmoPanelBytes = 8;

}  // namespace

// Records a stop press in one of two flags. With scan-ahead on, the stop is requested directly.
// Otherwise only the scan thread, inside its running loop, may request it; a press seen anywhere
// else is kept as deferred. The flags are plain bytes shared between threads, so concurrent access
// has to go through atomic_ref.
void PelmoPanelCommandsC::LatchStopKey() {
  DriverPrivateData& data = Data();
  std::atomic_ref<BYTE> stop(data.m_bStopRequested);
  std::atomic_ref<BYTE> deferred(data.m_bStopKeyDeferred);
  // Only the low byte of the setting decides: a value of 0x100 counts as off.
  if ((SettingLong(kTagScanAheadPelmo) & 0xFF) != 0) {
    stop.store(1);
  } else if (Driver().m_bScanning.load() && std::atomic_ref<BYTE>(data.m_bScanLoopRunning).load() != 0 &&
             GetCurrentThreadId() == Host().ScanThreadId()) {
    // A deferred press that is still pending is left to stand for this one, so neither flag
    // changes.
    if (!deferred.load()) stop.store(1);
  } else if (!stop.load()) {
    // Reached only when no stop is requested yet, so a press that has already been turned into a
    // request is not deferred a second time.
    deferred.store(1);
  }
}

void PelmoPanelCommandsC::ReadOperationPanel(OperationPanelRecord* pRecord) {
  // Before the driver is started the caller's record is left untouched, unlike GetReadPanel, which
  // hands back a zeroed one.
  if (!Driver().m_bStarted) return;
  PelmoPanelCDB cdb(0x28, "ReadCDB");
  PelmoPanelData panel("ReadData");
  Io().ReadData(&cdb, &panel, kPelmoPanelBytes);

  OperationPanelRecord record{};
  record.dwPanelCounter = static_cast<uint32_t>(panel.PanelCounter.Get());
  record.lStartLED = panel.StartLED.Get();
  record.lStartKey = panel.StartKey.Get();
  record.lStopKey = panel.StopKey.Get();
  record.lSeparationKey = panel.SeparationKey.Get();
  record.lCountOnlyKey = panel.CountOnlyKey.Get();
  record.lMFKey = panel.MFKey.Get();
  // A simulated connection has no key to press, so holding the Home key stands in for MFKey. The
  // 0x8000 bit means the key is down at this moment.
  if (Io().Transport().IsSimulated() && (GetAsyncKeyState(VK_HOME) & 0x8000) != 0) record.lMFKey = 1;
  if (pRecord) *pRecord = record;

  if (record.lStartKey) {
    WriteLog("ReadOperationPanel StartKey Check  StartKey ON");
    // The latch stays set after the key is released, until ReadPanelFlags consumes it, so a short
    // press between two of its reads is not lost. It is set even when the caller passed no record.
    std::atomic_ref<BYTE>(Data().m_bStartKeyPressed).store(1);
  }
  if (record.lStopKey) {
    WriteLog("ReadOperationPanel StopKey Check  StopKey ON");
    LatchStopKey();
  }
}

// Sends the lamp, counter and mode bits to the panel. StartKey and StopKey are never filled in,
// since byte 0 is reserved in this direction. With a null record the page goes out as constructed.
// The record's values are reduced to 0 or 1 because the target fields are one bit wide: a 2 is
// sent as 1.
void PelmoPanelCommandsC::SendPanelData(const OperationPanelRecord* pRecord) {
  PelmoPanelCDB cdb(0x2A, "SendCDB");
  PelmoPanelData panel("SendData");
  if (pRecord) {
    panel.SeparationKey.Set(pRecord->lSeparationKey ? 1 : 0);
    panel.CountOnlyKey.Set(pRecord->lCountOnlyKey ? 1 : 0);
    panel.MFKey.Set(pRecord->lMFKey ? 1 : 0);
    panel.StartLED.Set(pRecord->lStartLED ? 1 : 0);
    panel.PanelCounter.Set(pRecord->dwPanelCounter);
  }
  Io().WriteData(&cdb, &panel, kPelmoPanelBytes);
}

// Does the same read as ReadOperationPanel, with the same latching, but into the other record
// type, where SeparationKey becomes lNewFileKey. The return value is the caller's own pointer, so
// it is null when null was passed, though the keys are still latched.
PanelStateRecord* PelmoPanelCommandsC::GetReadPanel(PanelStateRecord* pDestination) {
  WriteLog("GetReadPanel Start");
  // While a dialog is open the unit is polled first; the result is not used.
  if (Driver().m_bInDialog) m_Commands.TestUnitReady();
  PanelStateRecord record{};
  if (Driver().m_bStarted) {
    PelmoPanelCDB cdb(0x28, "ReadCDB");
    PelmoPanelData panel("ReadCDBData");
    Io().ReadData(&cdb, &panel, kPelmoPanelBytes);
    record.lStartKey = panel.StartKey.Get();
    record.lStopKey = panel.StopKey.Get();
    record.lNewFileKey = panel.SeparationKey.Get();
    record.lCountOnlyKey = panel.CountOnlyKey.Get();
    record.lMFKey = panel.MFKey.Get();
    record.lStartLED = panel.StartLED.Get();
    record.dwPanelCounter = static_cast<uint32_t>(panel.PanelCounter.Get());
    if (record.lStartKey) {
      WriteLog("GetReadPanel StartKey Check  StartKey ON");
      std::atomic_ref<BYTE>(Data().m_bStartKeyPressed).store(1);
    }
    if (record.lStopKey) {
      WriteLog("GetReadPanel StopKey Check  StopKey ON");
      LatchStopKey();
    }
    WriteLog("GetReadPanel End");
  }
  if (pDestination) *pDestination = record;
  return pDestination;
}

void PelmoPanelCommandsC::AmountOfMargin() {
  // Away from the front side nothing is read, and the margins from the previous read stay in
  // place.
  if (!Driver().m_bFront) return;
  LONG* margins = Data().m_alMarginAmount;
  MarginData data;
  try {
    m_Commands.ReadMargins(data);
  } catch (int32_t code) {
    // A failed read must not leave the previous margins behind, so they are zeroed before the
    // error goes on to the caller.
    for (int i = 0; i < 4; ++i) margins[i] = 0;
    WriteLog("SCSI READ Command ERROR!!!!  -->>  AmountOfMargin");
    LogPrintf("PelmoNative(2448) : throw %d", static_cast<int>(code));
    throw;
  }
  margins[0] = data.Left.Get();
  margins[1] = data.Top.Get();
  margins[2] = data.Right.Get();
  margins[3] = data.Bottom.Get();
  LogPrintf("SCSI READ Command   -->>  AmountOfMargin  LeftMargin = %d : TopMargin = %d : RightMargin = %d : "
            "BottomMargin = %d",
            static_cast<int>(margins[0]), static_cast<int>(margins[1]), static_cast<int>(margins[2]),
            static_cast<int>(margins[3]));
  WriteLog("SCSI READ Command   -->>  AmountOfMargin Data Read END");
}

// Queries or changes manual feed on page 0x32. A query returns the MF bit and writes nothing.
// Otherwise the page just read is sent back with only MF altered, so the scanner's other settings
// on it survive. Only 1 turns MF on, and the result is the argument rather than the stored bit: 5
// clears MF and returns 5.
int32_t PelmoPanelCommandsC::GetScanMode(int32_t lValue, int32_t bQueryOnly) {
  PelmoGetScanModeCDB cdb(0x32, 0, 0);
  PelmoScanModeData page;
  // Takes the length from the page's own layout, replacing the 0 given to the constructor, so
  // request and buffer cannot disagree.
  cdb.AllocationLength.Set(static_cast<uint8_t>(page.GetSize()));
  Io().ReadData(&cdb, &page, static_cast<uint32_t>(page.GetSize()));
  if (bQueryOnly) return page.MF.Get();
  DefineScanModeCDB define("reserved_176");
  page.MF.Set(lValue == 1 ? 1 : 0);
  // Kept only on the changing path; a query has already returned and leaves the stored batch bit
  // as it was.
  Data().m_bScannerBatchBit = page.BATCH.Get();
  Io().WriteData(&define, &page, static_cast<uint32_t>(page.GetSize()));
  return lValue;
}

// Returns true when the scanner reports a size mismatch. Both sides send windows 0, 1 when
// starting at the front and 1, 0 at the back; one side sends just 0 or 1. The result is kept so
// that a later call with bUseLastResult can repeat it without a command.
bool PelmoPanelCommandsC::CheckSize(int32_t bUseLastResult, int32_t bBothSides, int32_t bFront) {
  WriteLog("CheckSize Start");
  std::atomic<bool>& kept = Data().m_bCheckSizeMismatch;
  if (bUseLastResult) return kept.load();
  // Cleared before the command, so a check that fails for another reason cannot leave an earlier
  // mismatch standing.
  kept.store(false);
  PelmoCheckScanSizeCDB cdb;
  PelmoCheckScanSizeData data;
  uint32_t dwCount = 1;
  if (bBothSides) {
    cdb.TransferLength.Set(2);
    dwCount = 2;
    if (!bFront) {
      data.MainWindowID.Set(1);
      data.SubWindowID.Set(0);
    }
  } else {
    data.MainWindowID.Set(bFront ? 0 : 1);
  }
  try {
    Io().WriteData(&cdb, &data, dwCount);
  } catch (int32_t code) {
    // This code is how a mismatch is announced, so it becomes the result instead of an error.
    // Other int32_t codes end the check with false and do not reach the caller.
    if (code != ZON_ERR_SHORTREAD) return false;
    kept.store(true);
    WriteLog("CheckSize Error");
  }
  WriteLog("CheckSize END");
  return kept.load();
}

void PelmoPanelCommandsC::GetAddonImprinterString(char* pszBuffer, size_t cbBuffer) {
  PelmoGetScanModeCDB cdb(0x34, 90, 1);
  PelmoImprinterData page;
  Io().ReadData(&cdb, &page, static_cast<uint32_t>(page.GetSize()));
  // Tested after the read, so the command is issued even when there is no buffer to fill.
  if (!pszBuffer || cbBuffer == 0) return;
  const BYTE* text = page.String.Bytes();
  // Stops at a zero byte, after 64 characters or one short of the buffer, whichever comes first.
  // The scanner's text needs no terminator: a 10-byte buffer takes at most 9 characters, and a
  // full text needs 65.
  size_t n = 0;
  while (n < 64 && n + 1 < cbBuffer && text[n] != 0) ++n;
  std::memcpy(pszBuffer, text, n);
  pszBuffer[n] = '\0';
}

// ---- The driver's panel-flags read ----

#include "driver/object/PelmoDriverC.h"
#include "platform/timeapi.h"

namespace {

constexpr uint32_t kPelmoFlagStart = 0x10000;
constexpr uint32_t kPelmoFlagStop = 0x20000;
constexpr uint32_t kPelmoFlagNewFile = 0x40000;
constexpr DWORD kPanelFlagsPeriod = 1000;

// The panel-flags read's throttle, one for the process: the tick of the last read in the low 32
// bits, bit 32 set while it is armed. One word, so a thread never sees one read's flag with
// another's tick.
std::atomic<uint64_t> g_PanelFlagsThrottle{0};
constexpr uint64_t kThrottleArmed = uint64_t{1} << 32;

}  // namespace

// Polls the panel at most about once a second and returns key presses as flag bits. A call inside
// the period returns 0 without consuming the latches, so a press is reported by a later call. It
// also copies the MFKey state into the NotSeparateButton setting.
uint32_t PelmoDriverC::ReadPanelFlags(int32_t lRequest) {
  DriverPrivateData& data = *pM;
  const DWORD dwNow = GetTickCount();
  const uint64_t throttle = g_PanelFlagsThrottle.load();
  // Unsigned subtraction keeps the period right when the tick counter wraps: last tick 0xFFFFFF00
  // and now 0x00000100 give 0x200, or 512 ms, which is still inside it.
  if ((throttle & kThrottleArmed) && dwNow - static_cast<DWORD>(throttle) < kPanelFlagsPeriod) return 0;
  // Disarmed before the read, so if the read throws, the next call tries again without waiting.
  g_PanelFlagsThrottle.store(0);

  PelmoPanelCDB cdb(0x28, "ReadCDB");
  PelmoPanelData panel("ReadPanelData");
  cdb.DataTypeQualifier.Set(lRequest == 0x100 ? 0x100 : 0);
  try {
    ReadData(&cdb, &panel, kPelmoPanelBytes);
  } catch (int32_t code) {
    // A scanner without this page is no error here: latched presses are still reported and the
    // throttle is armed again.
    if (code != ZON_ERR_NOPAGE) {
      LogPrintf("PelmoPanel(%d) : throw %d", __LINE__, static_cast<int>(code));
      throw;
    }
  }
  uint32_t dwFlags = 0;
  if (panel.StartKey.Get() || std::atomic_ref<BYTE>(data.m_bStartKeyPressed).exchange(0) != 0) dwFlags |= kPelmoFlagStart;
  // When the page itself shows the key, the || above skips the exchange, so the latch is cleared
  // here as well. Otherwise one press could be reported twice.
  std::atomic_ref<BYTE>(data.m_bStartKeyPressed).store(0);
  if (panel.StopKey.Get() || std::atomic_ref<BYTE>(data.m_bStopRequested).exchange(0) != 0) dwFlags |= kPelmoFlagStop;
  std::atomic_ref<BYTE>(data.m_bStopRequested).store(0);
  if (panel.SeparationKey.Get()) dwFlags |= kPelmoFlagNewFile;
  SetSettingLong(TagMember::NotSeparateButton, panel.MFKey.Get() ? 1 : 0);
  // The tick is taken anew, so the period runs from the end of the read and not from the call's
  // start.
  g_PanelFlagsThrottle.store(kThrottleArmed | GetTickCount());
  return dwFlags;
}
