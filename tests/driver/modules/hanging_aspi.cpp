// A "wnaspi32.dll" whose execute requests hang: they stay pending until an abort request, and
// the abort completes them half a second later from the layer's own thread, writing into the
// request's data area first, as a real layer may do long after the caller gave up. A bus rescan
// notes the cursor shown while it runs (export "CursorOfLastRescan").
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "kit/device/AspiInterface.h"
#include "platform/modules.h"
#include "platform/sync.h"
#include "platform/ui/window.h"

namespace {

std::mutex g_lock;
std::thread g_completer;
std::atomic<HCURSOR> g_rescanCursor{nullptr};

HCURSOR CursorOfLastRescan() { return g_rescanCursor.load(); }

void Complete(SRB_ExecSCSICmd* srb) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  HANDLE event = srb->SRB_PostProc;  // the request may be gone once its status is set
  if (srb->SRB_BufPointer) memset(srb->SRB_BufPointer, 0xEE, srb->SRB_BufLen);
  srb->SRB_HaStat = 0;
  std::atomic_ref<BYTE>(srb->SRB_Status).store(0x02);  // aborted
  SetEvent(event);
}

DWORD SendASPI32Command(void* request) {
  auto* header = static_cast<BYTE*>(request);
  switch (header[0]) {
    case 0x00: {  // host adapter inquiry
      auto* srb = static_cast<SRB_HAInquiry*>(request);
      srb->HA_SCSI_ID = 7;
      memcpy(srb->HA_Identifier, "HANGING", 7);
      return srb->SRB_Status = 0x01;
    }
    case 0x02:  // execute: left pending
      static_cast<SRB_ExecSCSICmd*>(request)->SRB_Status = 0x00;
      return 0x00;
    case 0x07:  // rescan the bus
      g_rescanCursor = GetCursor();
      return header[1] = 0x01;
    case 0x03: {  // abort
      auto* srb = static_cast<SRB_Abort*>(request);
      std::lock_guard<std::mutex> g(g_lock);
      if (g_completer.joinable()) g_completer.join();
      g_completer = std::thread(Complete, static_cast<SRB_ExecSCSICmd*>(srb->SRB_ToAbort));
      return srb->SRB_Status = 0x01;
    }
    default: return header[1] = 0x01;
  }
}

DWORD GetASPI32SupportInfo() { return 0x0101; }

BOOL Attach(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    std::lock_guard<std::mutex> g(g_lock);
    if (g_completer.joinable()) g_completer.join();
  }
  return TRUE;
}

}  // namespace

KM_MODULE_EXPORTS(&Attach, nullptr, km::platform::Export("SendASPI32Command", &SendASPI32Command),
                  km::platform::Export("GetASPI32SupportInfo", &GetASPI32SupportInfo),
                  km::platform::Export("CursorOfLastRescan", &CursorOfLastRescan))
