// "wnaspi32.dll": the ASPI layer of the simulated scanners. The transport and the simulated
// layer share the request blocks' declaration, so calls pass straight through. Requests with
// SRB_EVENT_NOTIFY signal their event through the platform layer's SetEvent.

#include "devsim/Aspi.h"
#include "devsim/Registry.h"
#include "kit/device/AspiInterface.h"
#include "platform/modules.h"
#include "platform/sync.h"

namespace {

namespace dev = km::devsim;

void SignalEvent(void* event) { SetEvent(event); }

// At the process's end (reserved not null) nothing is undone: the simulator may be gone already.
BOOL Attach(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) dev::SetEventSignalFunction(&SignalEvent);
  if (reason == DLL_PROCESS_DETACH && !reserved) dev::SetEventSignalFunction(nullptr);
  return TRUE;
}

DWORD SendASPI32Command(void* srb) { return dev::SendASPI32Command(srb); }
DWORD GetASPI32SupportInfo() { return dev::GetASPI32SupportInfo(); }
BOOL GetASPI32Buffer(ASPI32BUFF* buffer) { return dev::GetASPI32Buffer(buffer); }
BOOL FreeASPI32Buffer(ASPI32BUFF* buffer) { return dev::FreeASPI32Buffer(buffer); }

const km::platform::VersionString kStrings[] = {
    {"FileVersion", "4.60 (1021)"},
    {"ProductName", "ASPI for Win32"},
};
const km::platform::VersionRecord kVersion = {
    {4, 60, 1021, 0}, {4, 60, 1021, 0}, 0, 0x00040004u, 2, 0, 0x0409, 1200, kStrings, 2};

}  // namespace

KM_MODULE_EXPORTS(&Attach, &kVersion,
                  km::platform::Export("SendASPI32Command", &SendASPI32Command),
                  km::platform::Export("GetASPI32SupportInfo", &GetASPI32SupportInfo),
                  km::platform::Export("GetASPI32Buffer", &GetASPI32Buffer),
                  km::platform::Export("FreeASPI32Buffer", &FreeASPI32Buffer))
