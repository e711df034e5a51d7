// The KM-310's waits for the operation panel: one poll of the start-key wait, the scan panel's
// start key, the prescan callback's check and the waits that light the start lamp.
#include <atomic>
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"

namespace {

constexpr uint32_t kWaitStart = 0x10000;
constexpr uint32_t kWaitStop = 0x20000;
constexpr int32_t kManualFeedPosition = 1;
constexpr int32_t kManualFeedAutomatic = 3;

// The start lamp lit for a scope and put back as it was; failures are ignored both ways.
class StartLedGuard {
 public:
  explicit StartLedGuard(SDKDriverC& driver) : m_Driver(driver) {
    try {
      m_lPrevious = m_Driver.ExchangeScanValue(1);
      m_bLit = true;
    } catch (int32_t) {
    }
  }
  ~StartLedGuard() {
    if (!m_bLit) return;
    try {
      m_Driver.ExchangeScanValue(m_lPrevious);
    } catch (int32_t) {
    }
  }
  StartLedGuard(const StartLedGuard&) = delete;
  StartLedGuard& operator=(const StartLedGuard&) = delete;

 private:
  SDKDriverC& m_Driver;
  int32_t m_lPrevious = 0;
  bool m_bLit = false;
};

}  // namespace

std::unique_ptr<DriverPanelCommandsC> PelmoDriverC::MakePanelCommands() {
  return std::make_unique<PelmoPanelCommandsC>(*this, *pM, *this, PanelCommandHostOf());
}

PelmoPanelCommandsC& PelmoDriverC::PelmoPanel() { return static_cast<PelmoPanelCommandsC&>(PanelCommands()); }

uint32_t PelmoDriverC::WaitForStartKey() {
  DriverPrivateData& data = *pM;
  const DWORD dwDelay = static_cast<DWORD>(SettingLong(TagMember::TagScanWait)) * 1000u;

  uint32_t dwFlags = 0;
  try {
    dwFlags = ReadPanelFlags(0);
  } catch (int32_t) {
    dwFlags = 0;
  }
  if (SettingLong(TagMember::ManualFeedEx) == 0) SetSettingLong(TagMember::ManualFeedEx, kManualFeedAutomatic);

  if (!data.m_bSeparationWaitEntered.load()) {
    if (std::atomic_ref<BYTE>(data.m_bStopRequested).exchange(0) != 0) {
      dwFlags = kWaitStop;
    } else if (std::atomic_ref<BYTE>(data.m_bStopKeyDeferred).exchange(0) != 0) {
      dwFlags = kWaitStop;
    }

    if (dwFlags & kWaitStart) {
      try {
        ObjectPosition(1);
      } catch (int32_t code) {
        if (code == ZON_ERR_NOPAGE) dwFlags &= ~kWaitStart;
      }
    }

    if (!(dwFlags & (kWaitStart | kWaitStop))) {
      const int32_t lManualFeed = SettingLong(TagMember::ManualFeedEx);
      if (lManualFeed == kManualFeedPosition) {
        // A jam while the sheet is positioned starts the scan as well: the page flow reports it.
        if (PanelCommands().ResetPaperPosition()) dwFlags |= kWaitStart;
      } else if (lManualFeed == kManualFeedAutomatic) {
        bool bDocument = false;
        try {
          bDocument = PanelCommands().GetReadPaperCheck();
        } catch (int32_t code) {
          const int32_t lCode = JamLessCheck(code);
          if (lCode != ZON_ERR_NOPAGE) {
            LogPrintf("PelmoPanelWaits(%d) : throw %d", __LINE__, static_cast<int>(lCode));
            throw lCode;
          }
        }
        if (!bDocument) {
          data.m_bPaperSeen.store(false);
        } else if (!data.m_bPaperSeen.load()) {
          data.m_dwPaperSeenTick.store(GetTickCount());
          data.m_bPaperSeen.store(true);
        } else if (GetTickCount() - data.m_dwPaperSeenTick.load() > dwDelay) {
          try {
            ObjectPosition(1);
            dwFlags |= kWaitStart;
          } catch (int32_t) {
          }
          data.m_bPaperSeen.store(false);
        }
      }
    }
  }
  data.m_bSeparationWaitEntered.store(false);
  if (std::atomic_ref<BYTE>(data.m_bDriverTerminated).load() != 0) dwFlags |= kWaitStop;
  return dwFlags;
}

int32_t PelmoDriverC::StartKeyPressed() {
  if (!m_bInDialog) ScanReadPanel();
  return 0;
}

int32_t PelmoDriverC::PrescanTimer(uint32_t* pdwFlags) {
  if (const int32_t lCode = SDKDriverC::PrescanTimer(pdwFlags)) return lCode;
  try {
    const uint32_t dwFlags = ReadPanelFlags(0);
    if (pdwFlags) *pdwFlags = dwFlags;
  } catch (int32_t code) {
    if (pdwFlags) *pdwFlags = 0;
    return code;
  }
  TestUnitReady();
  return 0;
}

int32_t PelmoDriverC::Prescan() {
  StartLedGuard lamp(*this);
  return SDKDriverC::Prescan();
}

uint32_t PelmoDriverC::PanelSeparation(void* pfnYield, int32_t lMode, int32_t lInterval) {
  StartLedGuard lamp(*this);
  return SDKDriverC::PanelSeparation(pfnYield, lMode, lInterval);
}

// A panel read into a driver's kept record is under way: one flag for the process, so a second
// read that comes meanwhile (the host's start-key handling beside the batch's, or another
// driver's) is left out.
namespace {
std::atomic<bool>& PanelReadBusy() {
  static std::atomic<bool> busy{false};
  return busy;
}
}  // namespace

void PelmoDriverC::ScanReadPanel() {
  WriteLog("ScanReadPanel Start");
  SDKDriverC::ScanReadPanel();
  DriverPrivateData& data = *pM;
  if (!data.m_bFeedOption || IsSimulated()) {
    std::memset(data.m_abKeptPanelState, 0, sizeof(data.m_abKeptPanelState));
  } else if (!PanelReadBusy().exchange(true)) {
    try {
      PanelStateRecord record{};
      {
        CCritSecLock hold(data.m_csPanelSettings);
        PanelCommands().GetReadPanel(&record);
        std::memcpy(data.m_abKeptPanelState, &record, sizeof(record));
        data.m_bDialogState = 0;
      }
      if (m_bStarted) SetSettingLong(TagMember::NotSeparateButton, record.lMFKey ? 1 : 0);
    } catch (int32_t) {
      PanelReadBusy().store(false);
      WriteLog("ScanReadPanel Error End");
      return;
    }
    PanelReadBusy().store(false);
  }
  WriteLog("ScanReadPanel End");
}

int32_t PelmoDriverC::GetMaxTransferBytes(uint8_t ucHostAdapter) {
  constexpr int32_t kTransferCap = 0x400000;
  const int32_t lCommon = SDKDriverC::GetMaxTransferBytes(ucHostAdapter);
  return lCommon < kTransferCap ? lCommon : kTransferCap;
}
