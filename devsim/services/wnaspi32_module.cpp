// "wnaspi32.dll": the ASPI layer of the simulated scanners. The request blocks the transport
// sends are the simulated layer's own layout, so calls pass straight through. Requests with
// SRB_EVENT_NOTIFY signal their event through the platform layer's SetEvent.
#include <cstddef>

#include "devsim/Aspi.h"
#include "devsim/Registry.h"
#include "kit/device/AspiInterface.h"
#include "platform/modules.h"
#include "platform/sync.h"

namespace {

namespace dev = km::devsim;

static_assert(sizeof(SRB_ExecSCSICmd) == sizeof(dev::SRB_ExecSCSICmd));
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == offsetof(dev::SRB_ExecSCSICmd, SRB_BufPointer));
static_assert(offsetof(SRB_ExecSCSICmd, SRB_HaStat) == offsetof(dev::SRB_ExecSCSICmd, SRB_HaStat));
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == offsetof(dev::SRB_ExecSCSICmd, SRB_PostProc));
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == offsetof(dev::SRB_ExecSCSICmd, CDBByte));
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == offsetof(dev::SRB_ExecSCSICmd, SenseArea));
static_assert(sizeof(SRB_HAInquiry) == sizeof(dev::SRB_HAInquiry));
static_assert(offsetof(SRB_HAInquiry, HA_Unique) == offsetof(dev::SRB_HAInquiry, HA_Unique));
static_assert(offsetof(SRB_GetSetTimeouts, SRB_Timeout) == offsetof(dev::SRB_GetSetTimeouts, SRB_Timeout));
static_assert(offsetof(SRB_Abort, SRB_ToAbort) == offsetof(dev::SRB_Abort, SRB_ToAbort));
static_assert(sizeof(ASPI32BUFF) == sizeof(dev::ASPI32BUFF));

void SignalEvent(void* event) { SetEvent(event); }

BOOL Attach(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) dev::SetEventSignalFunction(&SignalEvent);
  if (reason == DLL_PROCESS_DETACH) dev::SetEventSignalFunction(nullptr);
  return TRUE;
}

DWORD SendASPI32Command(void* srb) { return dev::SendASPI32Command(srb); }
DWORD GetASPI32SupportInfo() { return dev::GetASPI32SupportInfo(); }
BOOL GetASPI32Buffer(ASPI32BUFF* buffer) {
  return dev::GetASPI32Buffer(reinterpret_cast<dev::ASPI32BUFF*>(buffer));
}
BOOL FreeASPI32Buffer(ASPI32BUFF* buffer) {
  return dev::FreeASPI32Buffer(reinterpret_cast<dev::ASPI32BUFF*>(buffer));
}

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
