// The ASPI layer ("wnaspi32.dll"): its request blocks, codes and entry points, declared once for
// the transport that calls it and the service that answers.
//
// Request blocks are in-memory records: fields keep their order and natural alignment, and the
// address fields are pointer-sized on this 64-bit build, so the execute request is 96 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace aspi {
// Commands (SRB_Cmd).
inline constexpr BYTE SC_HA_INQUIRY = 0x00;
inline constexpr BYTE SC_GET_DEV_TYPE = 0x01;
inline constexpr BYTE SC_EXEC_SCSI_CMD = 0x02;
inline constexpr BYTE SC_ABORT_SRB = 0x03;
inline constexpr BYTE SC_RESET_DEV = 0x04;
inline constexpr BYTE SC_RESCAN_SCSI_BUS = 0x07;
inline constexpr BYTE SC_GETSET_TIMEOUTS = 0x08;
// Request status (SRB_Status).
inline constexpr BYTE SS_PENDING = 0x00;
inline constexpr BYTE SS_COMP = 0x01;
inline constexpr BYTE SS_ABORTED = 0x02;
inline constexpr BYTE SS_ABORT_FAIL = 0x03;
inline constexpr BYTE SS_ERR = 0x04;
inline constexpr BYTE SS_INVALID_CMD = 0x80;
inline constexpr BYTE SS_INVALID_HA = 0x81;
inline constexpr BYTE SS_NO_DEVICE = 0x82;
inline constexpr BYTE SS_INVALID_SRB = 0xE0;
inline constexpr BYTE SS_BUFFER_ALIGN = 0xE1;
inline constexpr BYTE SS_NO_ADAPTERS = 0xE8;
// Flags (SRB_Flags).
inline constexpr BYTE SRB_POSTING = 0x01;
inline constexpr BYTE SRB_ENABLE_RESIDUAL_COUNT = 0x04;
inline constexpr BYTE SRB_DIR_IN = 0x08;
inline constexpr BYTE SRB_DIR_OUT = 0x10;
inline constexpr BYTE SRB_EVENT_NOTIFY = 0x40;
// Host adapter status (SRB_HaStat).
inline constexpr BYTE HASTAT_OK = 0x00;
inline constexpr BYTE HASTAT_COMMAND_TIMEOUT = 0x0B;
inline constexpr BYTE HASTAT_SEL_TO = 0x11;
inline constexpr BYTE HASTAT_DO_DU = 0x12;
// Target status (SRB_TargStat).
inline constexpr BYTE STATUS_GOOD = 0x00;
inline constexpr BYTE STATUS_CHKCOND = 0x02;
inline constexpr BYTE STATUS_BUSY = 0x08;
inline constexpr BYTE STATUS_RESCONF = 0x18;

inline constexpr size_t kSenseAreaLength = 16;
inline constexpr size_t kCdbRoom = 16;
}  // namespace aspi

struct SRB_Header {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
};

struct SRB_HAInquiry {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
  BYTE HA_Count;
  BYTE HA_SCSI_ID;
  BYTE HA_ManagerId[16];
  BYTE HA_Identifier[16];
  // 0-1 buffer alignment mask, 2 residual-count support, 3 targets per bus,
  // 4-7 largest transfer in bytes, 8-11 largest transfer in 4 KB pages plus one (little-endian).
  BYTE HA_Unique[16];
  WORD HA_Rsvd1;
};
static_assert(offsetof(SRB_HAInquiry, HA_Identifier) == 26);
static_assert(offsetof(SRB_HAInquiry, HA_Unique) == 42);
static_assert(sizeof(SRB_HAInquiry) == 60);

struct SRB_GDEVBlock {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
  BYTE SRB_Target;
  BYTE SRB_Lun;
  BYTE SRB_DeviceType;
  BYTE SRB_Rsvd1;
};

struct SRB_ExecSCSICmd {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
  BYTE SRB_Target;
  BYTE SRB_Lun;
  WORD SRB_Rsvd1;
  DWORD SRB_BufLen;
  BYTE* SRB_BufPointer;
  BYTE SRB_SenseLen;
  BYTE SRB_CDBLen;
  BYTE SRB_HaStat;
  BYTE SRB_TargStat;
  void* SRB_PostProc;
  void* SRB_Rsvd2;
  BYTE SRB_Rsvd3[16];
  BYTE CDBByte[aspi::kCdbRoom];
  BYTE SenseArea[aspi::kSenseAreaLength];
};
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 24);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 32);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 64);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 80);
static_assert(sizeof(SRB_ExecSCSICmd) == 96);

struct SRB_Abort {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
  void* SRB_ToAbort;
};
static_assert(offsetof(SRB_Abort, SRB_ToAbort) == 8);

struct SRB_RescanPort {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;
  DWORD SRB_Hdr_Rsvd;
};

struct SRB_GetSetTimeouts {
  BYTE SRB_Cmd;
  BYTE SRB_Status;
  BYTE SRB_HaId;
  BYTE SRB_Flags;  // SRB_DIR_OUT: set, SRB_DIR_IN: get
  DWORD SRB_Hdr_Rsvd;
  BYTE SRB_Target;  // 0xFF: every target
  BYTE SRB_Lun;     // 0xFF: every unit
  WORD SRB_Rsvd1;
  DWORD SRB_Timeout;  // seconds
};
static_assert(offsetof(SRB_GetSetTimeouts, SRB_Timeout) == 12);

struct ASPI32BUFF {
  BYTE* AB_BufPointer;
  DWORD AB_BufLen;
  DWORD AB_ZeroFill;
  DWORD AB_Reserved;
};
static_assert(sizeof(ASPI32BUFF) == 24);

// Entry points of "wnaspi32.dll".
using PFN_SendASPI32Command = DWORD (*)(void* srb);
using PFN_GetASPI32SupportInfo = DWORD (*)();
using PFN_GetASPI32Buffer = BOOL (*)(ASPI32BUFF* buffer);
using PFN_FreeASPI32Buffer = BOOL (*)(ASPI32BUFF* buffer);
