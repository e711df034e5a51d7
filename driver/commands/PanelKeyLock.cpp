// LOCK KEY (0xE2) and UNLOCK KEY (0xE3) of the operation panel's keys.
#include "classlib/DriverLog.h"
#include "driver/commands/PanelCommands.h"
#include "kit/base/SDKDriverBaseC.h"

namespace {

// Both commands share one layout.
template <uint8_t Code>
class KeyCDB : public SDKCmdC {
 public:
  // Members are constructed in declaration order, whatever the order of this list, and each
  // attaches itself to the block through this. Moving a declaration below therefore moves the
  // field; the names are for the block's own use and differ between the two commands.
  KeyCDB(const char* pszName, const char* pszReserved1, const char* pszReserved2)
      : reserved1(this, pszReserved1, 4),
        AllocationLength(this, "AllocationLength", 2),
        reserved2(this, pszReserved2, 1),
        end(this, pszName) {}
  SDKCmdByteC OperationCode{this, "OperationCode", Code};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved1;
  // Two is the size of KeyMask, one byte for each of its bit fields, and equals the length passed
  // to WriteData.
  SDKCmd3ByteC AllocationLength;
  SDKCmdBytesC reserved2;
  SDKCmdEndC end;
};

class KeyMask : public SDKCmdC {
 public:
  explicit KeyMask(const char* pszName) : end(this, pszName) {}
  SDKCmdBitFieldC bitfield0{this};
  SDKCmdBitsC StartKey{this, "StartKey", 0x80};
  SDKCmdBitsC StopKey{this, "StopKey", 0x40};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC AEKey{this, "AEKey", 0x80};
  SDKCmdBitsC Rotation{this, "Rotation", 0x40};
  SDKCmdBitsC MinusKey{this, "MinusKey", 0x20};
  SDKCmdBitsC PlusKey{this, "PlusKey", 0x10};
  SDKCmdBitsC BorderKey{this, "BorderKey", 0x08};
  SDKCmdBitsC LightenKey{this, "LightenKey", 0x04};
  SDKCmdBitsC DarkenKey{this, "DarkenKey", 0x02};
  SDKCmdBitsC NPKey{this, "NPKey", 0x01};
  SDKCmdEndC end;

  // Sets the bit of each key whose flag is present and clears none, so it needs a freshly built
  // mask. Flags outside the table are ignored.
  void Select(uint32_t dwFlags) {
    const struct {
      uint32_t dwFlag;
      // A reference, so that Set reaches the mask's own member.
      SDKCmdBitsC& key;
    } keys[] = {
        {PanelKeyFlags::kStart, StartKey},     {PanelKeyFlags::kStop, StopKey},
        {PanelKeyFlags::kAE, AEKey},           {PanelKeyFlags::kMinus, MinusKey},
        {PanelKeyFlags::kPlus, PlusKey},       {PanelKeyFlags::kBorder, BorderKey},
        {PanelKeyFlags::kLighten, LightenKey}, {PanelKeyFlags::kDarken, DarkenKey},
        {PanelKeyFlags::kNP, NPKey},           {PanelKeyFlags::kRotation, Rotation},
    };
    for (const auto& k : keys) {
      if (dwFlags & k.dwFlag) k.key.Set(1);
    }
  }
};

}  // namespace

// Sends nothing while the driver is not started or key locking is disabled. A failed write is
// logged and thrown on, which ends Send before it reads the panel.
void DriverPanelCommandsC::SetLockKey(uint32_t dwFlags, uint32_t /*dwUnused*/) {
  if (!Driver().m_bStarted || !Data().m_bKeyLockEnabled) return;
  KeyCDB<0xE2> cdb("LockKeyCDB", "reserved_1796", "reserved_1798");
  KeyMask mask("LockKeyCDBData");
  mask.Select(dwFlags);
  WriteLog("before SetLockKey");
  try {
    Io().WriteData(&cdb, &mask, 2);
  } catch (int32_t) {
    WriteLog("error SetLockKey");
    throw;
  }
  WriteLog("after SetLockKey");
}

void DriverPanelCommandsC::SetUnlockKey(uint32_t dwFlags, uint32_t /*dwUnused*/) {
  if (!Driver().m_bStarted || !Data().m_bKeyLockEnabled) return;
  KeyCDB<0xE3> cdb("UnlockKeyCDB", "reserved_1862", "reserved_1864");
  KeyMask mask("UnlockKeyCDBData");
  mask.Select(dwFlags);
  WriteLog("before SetUnlockKey");
  try {
    Io().WriteData(&cdb, &mask, 2);
  } catch (int32_t) {
    WriteLog("SetUnlockKey error");
    // One more attempt, since a lost unlock would leave the operator without keys. It runs inside
    // the handler, so a second failure is not caught here and goes to the caller.
    Io().WriteData(&cdb, &mask, 2);
    return;
  }
  WriteLog("after SetUnlockKey");
}
