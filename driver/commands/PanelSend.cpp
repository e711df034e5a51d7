// The panel settings the driver mirrors onto the operation panel (SEND data type 0x84), the
// start lamp exchange and the scan panel's mode.
#include <initializer_list>

#include "classlib/DriverLog.h"
#include "driver/commands/PanelCommands.h"
#include "driver/helpers/RuvPanelC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/SDKDriverBaseC.h"

namespace {

// Changes one panel setting at a time by reading the whole state, altering one item and writing
// the page back. Send brackets this with SetLockKey and SetUnlockKey, takes the state from
// GetReadPanel, which may answer from its cache, and skips the write when nothing changed. The
// other methods swap the start lamp value under the host's scan-state lock and translate between
// the scan panel's states and small mode numbers.
constexpr uint16_t kTagPanelMode = TagIdOf(TagMember::PanelMode);

// The panel-mode table of a driver that defines none.
constexpr BYTE kPanelModeTable[64] = {};

class SendCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x2A};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC DataTypeCode{this, "DataTypeCode", 0};
  SDKCmdBytesC reserved{this, "reserved", 1};
  SDKCmdWordC TransferIdentification{this, "TransferIdentification", 0};
  // Eight is the size of SendCDBData: two bit fields, two single bytes and a four-byte counter.
  // WriteData is given the same number.
  SDKCmd3ByteC TransferLength{this, "TransferLength", 8};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC VenderUnique{this, "VenderUnique", 0xC0};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdEndC end{this, "SendCDB"};
};

// The first four bytes match the layout of the READ reply. The counter fills bytes 4 to 7, where
// the reply has the page count, the rotation and reserved bytes, so the two blocks are not
// interchangeable.
class SendCDBData : public SDKCmdC {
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
  SDKCmdDwordC PanelCounter{this, "PanelCounter", 0};
  SDKCmdEndC end{this, "SendCDBData"};
};

// Puts a member of a group of exclusive bits (the border modes, the negative/positive modes) to
// the value's low byte. Answers whether the page changed: a value equal to the member's bit
// changes nothing; a zero that differs clears nothing but still counts as a change.
bool SelectInGroup(SDKCmdBitsC& member, std::initializer_list<SDKCmdBitsC*> group, uint8_t value) {
  // The bit reads as 0 or 1, so a value of 2 on a bit already set counts as a change although the
  // bits end up the same.
  if (value == member.Get()) return false;
  if (value != 0) {
    // The group includes the member itself, so it has to be set after this loop and not before.
    for (SDKCmdBitsC* other : group) other->Set(0);
    member.Set(1);
  }
  return true;
}

}  // namespace

// The new setting comes in dwValue, except for the panel counter, which takes dwCounter. A driver
// that is not started ignores the call.
void DriverPanelCommandsC::Send(uint32_t dwItem, uint32_t dwValue, uint32_t dwCounter) {
  if (!Driver().m_bStarted) return;
  // Where key locking is enabled, this keeps the operator from changing the panel between the read
  // and the write. It stands outside the try, so a failed lock goes straight to the caller.
  SetLockKey(PanelKeyFlags::kAll, 0);
  try {
    PanelStateRecord state{};
    GetReadPanel(&state);

    SendCDB cdb;
    SendCDBData page;
    cdb.DataTypeCode.Set(0x84);
    cdb.TransferLength.Set(8);
    // The write replaces the whole page, so each setting that is to survive has to be copied from
    // the state first. The start and stop bits are left out and go out as zero.
    page.AE.Set(state.lAE ? 1 : 0);
    page.BorderMargin.Set(state.lBorderMargin ? 1 : 0);
    page.BorderErase.Set(state.lBorderErase ? 1 : 0);
    page.BorderFraming.Set(state.lBorderFraming ? 1 : 0);
    page.BorderNone.Set(state.lBorderNone ? 1 : 0);
    page.NPAuto.Set(state.lNPAuto ? 1 : 0);
    page.NPPositive.Set(state.lNPPositive ? 1 : 0);
    page.NPNegative.Set(state.lNPNegative ? 1 : 0);
    page.Brightness.Set(state.ucBrightness);
    page.AEIntensity.Set(state.ucAEIntensity);
    page.PanelCounter.Set(state.dwPanelCounter);

    // Only the low byte counts: 0x101 is taken as 1 and 0x100 as 0.
    const uint8_t value = static_cast<uint8_t>(dwValue);
    auto border = {&page.BorderMargin, &page.BorderErase, &page.BorderFraming, &page.BorderNone};
    auto np = {&page.NPAuto, &page.NPPositive, &page.NPNegative};
    bool bChanged = false;
    switch (dwItem) {
      case PanelItem::kAE:
        // Compared as given but stored as 0 or 1, so 5 switches AE on, and 5 sent again is written
        // again.
        if (value != page.AE.Get()) {
          page.AE.Set(value ? 1 : 0);
          bChanged = true;
        }
        break;
      case PanelItem::kBorderMargin: bChanged = SelectInGroup(page.BorderMargin, border, value); break;
      case PanelItem::kBorderErase: bChanged = SelectInGroup(page.BorderErase, border, value); break;
      case PanelItem::kBorderFraming: bChanged = SelectInGroup(page.BorderFraming, border, value); break;
      case PanelItem::kBorderNone: bChanged = SelectInGroup(page.BorderNone, border, value); break;
      case PanelItem::kNPAuto: bChanged = SelectInGroup(page.NPAuto, np, value); break;
      case PanelItem::kNPPositive: bChanged = SelectInGroup(page.NPPositive, np, value); break;
      case PanelItem::kNPNegative: bChanged = SelectInGroup(page.NPNegative, np, value); break;
      case PanelItem::kBrightness:
        if (value != page.Brightness.Get()) {
          page.Brightness.Set(value);
          bChanged = true;
        }
        break;
      case PanelItem::kAEIntensity:
        if (value != page.AEIntensity.Get()) {
          page.AEIntensity.Set(value);
          bChanged = true;
        }
        break;
      case PanelItem::kPanelCounter:
        if (dwCounter != static_cast<uint32_t>(page.PanelCounter.Get())) {
          page.PanelCounter.Set(dwCounter);
          bChanged = true;
        }
        break;
      default:
        // An unknown item changes nothing: the keys are locked, the state is read and the keys are
        // unlocked.
        break;
    }

    if (bChanged) {
      WriteLog("before Send");
      try {
        Io().WriteData(&cdb, &page, 8);
      } catch (int32_t) {
        WriteLog("Send error");
        throw;
      }
      WriteLog("after Send");
    }
  } catch (int32_t) {
    // The keys never stay locked: unlock them, then report what failed first.
    try {
      SetUnlockKey(PanelKeyFlags::kAll, 0);
    } catch (int32_t) {
    }
    // The inner handler has ended by now, so this throws the first failure again and not that of
    // the unlock.
    throw;
  }
  // Outside the try: after a successful send, a failed unlock is reported to the caller.
  SetUnlockKey(PanelKeyFlags::kAll, 0);
}

// Sets the start lamp value and returns the former one. The lock spans the read and the write, so
// two callers cannot both take the same former value. The record starts at zero, which is the
// answer when ReadOperationPanel fills in nothing.
int32_t DriverPanelCommandsC::ExchangeScanValue(int32_t lNewState) {
  CCritSecLock hold(Host().ScanStateLock());
  OperationPanelRecord record{};
  ReadOperationPanel(&record);
  const int32_t lPrevious = record.lStartLED;
  record.lStartLED = lNewState;
  SendPanelData(&record);
  return lPrevious;
}

// Leaves the record as it was, so a caller has to initialise it before the call.
void DriverPanelCommandsC::ReadOperationPanel(OperationPanelRecord* /*pRecord*/) {}

void DriverPanelCommandsC::SendPanelData(const OperationPanelRecord* /*pRecord*/) {}

// Answers 0 without a panel mode or a scan panel, otherwise 2 or 1 by bit 0x4 of the panel kind:
// kind 5 gives 2, kind 3 gives 1.
int32_t DriverPanelCommandsC::GetPanelButtonMode() {
  km::driver::RuvPanelC* pPanel = Host().ScanPanel();
  if (SettingLong(kTagPanelMode) == 0 || !pPanel) return 0;
  return (pPanel->GetPanelKind(0) & 0x4) ? 2 : 1;
}

// Kinds 1 and 2 become panel states 1 and 4. Other kinds, a panel mode of zero or a missing panel
// give 0 and leave the panel alone.
int32_t DriverPanelCommandsC::SetPanelScanState(int32_t lKind) {
  km::driver::RuvPanelC* pPanel = Host().ScanPanel();
  if (SettingLong(kTagPanelMode) == 0 || !pPanel) return 0;
  if (lKind == 1) return pPanel->SetPanelState(1, false);
  if (lKind == 2) return pPanel->SetPanelState(4, false);
  return 0;
}

// The table has static storage: the pointer stays valid and must not be freed.
const BYTE* DriverPanelCommandsC::GetPanelModeTable() { return kPanelModeTable; }

int32_t DriverPanelCommandsC::GetPanelMode(int32_t /*lUnused*/) { return SettingLong(kTagPanelMode); }
