// The ASPI service, standing in front of the simulated scanners attached with the SCSI
// connection (Registry.h). One host adapter (number 0, its own SCSI id 7) carries them.
//
// Request blocks follow the ASPI for Win32 interface. They are in-memory records: fields keep
// their order and natural alignment, and the address fields are pointer-sized on this 64-bit
// build (so the execute request is 96 bytes here); they are declared in platform/interfaces/aspi.h.
//
// Execute requests run on the calling thread: SendASPI32Command returns when the command has
// completed, timed out or been aborted from another thread (SC_ABORT_SRB). A completed command
// reports SS_COMP with the target status in SRB_TargStat (2: check condition, with the sense
// bytes in SenseArea, at most SRB_SenseLen and at most 16); a command that ran past the time-out
// set with SC_GETSET_TIMEOUTS reports SS_ERR with SRB_HaStat HASTAT_COMMAND_TIMEOUT and the
// scanner's time-out sense (ABORTED COMMAND 80/00) in SenseArea; an aborted one SS_ABORTED; an
// address without a scanner SS_ERR with HASTAT_SEL_TO. After completion, SRB_POSTING calls
// SRB_PostProc as `void (*)(void* srb)`; SRB_EVENT_NOTIFY passes SRB_PostProc to the event
// signal function (Registry.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/interfaces/aspi.h"
#include "platform/types.h"

namespace km::devsim {

// The request blocks and codes of the interface, under the simulated layer's names.
using ::ASPI32BUFF;
using ::SRB_Abort;
using ::SRB_ExecSCSICmd;
using ::SRB_GDEVBlock;
using ::SRB_GetSetTimeouts;
using ::SRB_HAInquiry;
using ::SRB_Header;
using ::SRB_RescanPort;

namespace aspi {
using namespace ::aspi;
inline constexpr BYTE kHostAdapterScsiId = 7;
inline constexpr DWORD kMaxTransferLength = 0x100000;  // 1 MB per command
}  // namespace aspi

// Status in bits 8-15 (SS_COMP) and the number of host adapters in bits 0-7.
DWORD GetASPI32SupportInfo();
// Runs one request block; returns its SRB_Status.
DWORD SendASPI32Command(void* srb);
// A transfer buffer of AB_BufLen bytes (at most 512 KB); TRUE on success.
BOOL GetASPI32Buffer(ASPI32BUFF* buffer);
BOOL FreeASPI32Buffer(ASPI32BUFF* buffer);

}  // namespace km::devsim
