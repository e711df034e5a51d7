// The operation panel's state: READ data type 0x84, kept for a second, and the key flags it
// raises.
#include <atomic>

#include "classlib/DriverLog.h"
#include "driver/commands/PanelCommands.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/SDKDriverBaseC.h"
#include "platform/threads.h"

namespace {

// Reads the panel's state with one READ command and turns the reply into a PanelStateRecord, or
// answers from the cache while that is fresh. Start and stop bits in a device reply also raise
// latches in the driver's shared data; a cached answer raises none. An exception from the read
// leaves the latches alone and the cache invalid, so the next call goes to the device again.
constexpr uint16_t kTagScanAhead = TagIdOf(TagMember::ScanAhead);

class PanelReadCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x28};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0x84};
  SDKCmdBytesC reserved_1707{this, "reserved_1707", 1};
  SDKCmdWordC DataTypeQualifier{this, "DataTypeQualifier", 0};
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0};
  SDKCmdByteC Control{this, "Control", 0};
  SDKCmdEndC end{this, "ReadCDB"};
};

// The fields add up to eight bytes: two bit fields, three single bytes, a third bit field and two
// reserved bytes. Their order is the order of the reply.
class ReadCDBData : public SDKCmdC {
 public:
  SDKCmdBitFieldC bitfield0{this};
  SDKCmdBitsC StartKey{this, "StartKey", 0x80};
  SDKCmdBitsC StopKey{this, "StopKey", 0x40};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC AE{this, "AE", 0x80};
  SDKCmdBitsC BorderMargin{this, "BorderMargin", 0x40};
  SDKCmdBitsC BorderErase{this, "BorderErase", 0x20};
  SDKCmdBitsC BorderFraming{this, "BorderFraming", 0x10};
  SDKCmdBitsC BorderNone{this, "BorderNone", 0x08};
  SDKCmdBitsC NPAuto{this, "NPAuto", 0x04};
  SDKCmdBitsC NPPositive{this, "NPPositive", 0x02};
  SDKCmdBitsC NPNegative{this, "NPNegative", 0x01};
  SDKCmdByteC Brightness{this, "Brightness", 0};
  SDKCmdByteC AEIntensity{this, "AEIntensity", 0};
  SDKCmdByteC NumberOfPages{this, "NumberOfPages", 0};
  SDKCmdBitFieldC bitfield5{this};
  SDKCmdBitsC Rotation{this, "Rotation", 0x01};
  SDKCmdBytesC reserved_1734{this, "reserved_1734", 2};
  SDKCmdEndC end{this, "ReadCDBData"};
};

}  // namespace

// Fills the caller's record, which must not be null, and returns the same pointer. A driver that
// is not started gives an all-zero record and sends no command.
PanelStateRecord* DriverPanelCommandsC::GetReadPanel(PanelStateRecord* pDestination) {
  WriteLog("GetReadPanel Start");
  PanelStateRecord record{};
  if (!Driver().m_bStarted) {
    *pDestination = record;
    return pDestination;
  }
  DriverPrivateData& data = Data();
  if (IsPanelCacheFresh(data.m_PanelCache)) {
    *pDestination = CachedPanelState(data.m_PanelCache);
    return pDestination;
  }

  PanelReadCDB cdb;
  ReadCDBData panel;
  // The length comes from the reply block itself, so the command and the buffer agree even after a
  // field is added.
  cdb.TransferLength.Set(static_cast<uint32_t>(panel.GetSize()));
  Io().ReadData(&cdb, &panel, static_cast<uint32_t>(panel.GetSize()));

  record.lStartKey = panel.StartKey.Get();
  record.lStopKey = panel.StopKey.Get();
  record.lAE = panel.AE.Get();
  record.lNPNegative = panel.NPNegative.Get();
  record.lNPPositive = panel.NPPositive.Get();
  record.lNPAuto = panel.NPAuto.Get();
  record.lBorderNone = panel.BorderNone.Get();
  record.lBorderFraming = panel.BorderFraming.Get();
  record.lBorderErase = panel.BorderErase.Get();
  record.lBorderMargin = panel.BorderMargin.Get();
  record.ucBrightness = panel.Brightness.Get();
  record.ucAEIntensity = panel.AEIntensity.Get();
  record.ucNumberOfPages = panel.NumberOfPages.Get();
  record.lRotation = panel.Rotation.Get();

  // The key latches are shared with the scan thread and the panel's callbacks without a lock.
  if (record.lStartKey) {
    WriteLog("GetReadPanel StartKey Check  StartKey ON");
    // The latch is only raised here; a later reply without the start bit does not clear it.
    std::atomic_ref<BYTE>(data.m_bStartKeyPressed).store(1);
  }
  if (record.lStopKey) {
    WriteLog("GetReadPanel StopKey Check  StopKey ON");
    std::atomic_ref<BYTE> stop(data.m_bStopRequested);
    std::atomic_ref<BYTE> deferred(data.m_bStopKeyDeferred);
    // With this setting on, a stop key counts at once, whichever thread did the reading and even
    // if a stop was deferred before.
    if (SettingLong(kTagScanAhead) != 0) {
      stop.store(1);
    } else if (Driver().m_bScanning && std::atomic_ref<BYTE>(data.m_bScanLoopRunning).load() != 0 &&
               GetCurrentThreadId() == Host().ScanThreadId()) {
      // The scan thread inside its running loop may request the stop directly, unless a deferred
      // stop is already waiting.
      if (!deferred.load()) stop.store(1);
    } else if (!stop.load()) {
      // Other callers only leave a note of the key. When a stop is already requested there is
      // nothing to defer.
      deferred.store(1);
    }
  }
  // Stored after the command has finished, so the age counts from the reply and not from the
  // request.
  StorePanelCache(data.m_PanelCache, &record);
  WriteLog("GetReadPanel End");
  *pDestination = record;
  return pDestination;
}
