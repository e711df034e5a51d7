// The ASPI service: one host adapter carrying the simulated scanners with a SCSI connection.
#include "devsim/Aspi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "RegistryState.h"
#include "devsim/Target.h"

namespace km::devsim {

namespace {

// Answers ASPI request blocks for a single host adapter, number 0. SendASPI32Command picks a
// handler by the command in the block's header, and the handler both stores its status in the
// block and returns it. Execute runs the SCSI command on the target before it returns, so the
// status is already final by then, and Notify tells the caller as the last step. The timeout
// Execute applies is kept in the scanner's slot, where SetTimeouts reads or changes it.
constexpr uint32_t kInitiator = aspi::kHostAdapterScsiId;

// Fills a fixed-width field without a terminator: "KM310 ASPI" in 16 bytes is followed by six
// spaces, and longer text is cut.
void PutText(BYTE* dst, size_t width, const char* text) {
  std::memset(dst, ' ', width);
  std::memcpy(dst, text, std::min(width, std::strlen(text)));
}

// Writes the lowest byte first whatever the host's byte order: 0x00010000 becomes 00 00 01 00.
void PutLe32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

DWORD HostAdapterInquiry(SRB_HAInquiry* srb) {
  if (srb->SRB_HaId != 0) return srb->SRB_Status = aspi::SS_INVALID_HA;
  srb->HA_Count = 1;
  srb->HA_SCSI_ID = aspi::kHostAdapterScsiId;
  PutText(srb->HA_ManagerId, 16, "KM310 ASPI");
  PutText(srb->HA_Identifier, 16, "devsim");
  std::memset(srb->HA_Unique, 0, sizeof srb->HA_Unique);
  srb->HA_Unique[0] = 0x03;  // 4-byte buffer alignment
  srb->HA_Unique[2] = 0x02;  // reports the residual count of a transfer
  srb->HA_Unique[3] = 16;    // targets per bus
  PutLe32(srb->HA_Unique + 4, aspi::kMaxTransferLength);
  // One more than the whole 4096-byte pages in a transfer, since a buffer starting inside a page
  // touches an extra one: 65536 bytes would give 17.
  PutLe32(srb->HA_Unique + 8, aspi::kMaxTransferLength / 4096 + 1);
  return srb->SRB_Status = aspi::SS_COMP;
}

DWORD GetDeviceType(SRB_GDEVBlock* srb) {
  if (srb->SRB_HaId != 0) return srb->SRB_Status = aspi::SS_INVALID_HA;
  if (!FindScsiSlot(srb->SRB_Target, srb->SRB_Lun)) return srb->SRB_Status = aspi::SS_NO_DEVICE;
  srb->SRB_DeviceType = 0x06;  // scanner
  return srb->SRB_Status = aspi::SS_COMP;
}

// SRB_PostProc holds either a callback or an event, depending on the flags. Posting wins if both
// flags are set.
void Notify(SRB_ExecSCSICmd* srb) {
  if (!srb->SRB_PostProc) return;
  if (srb->SRB_Flags & aspi::SRB_POSTING) {
    reinterpret_cast<void (*)(void*)>(srb->SRB_PostProc)(srb);
  } else if (srb->SRB_Flags & aspi::SRB_EVENT_NOTIFY) {
    // The signal function is null until one has been registered; the event is then left alone.
    if (EventSignalFunction signal = EventSignal()) signal(srb->SRB_PostProc);
  }
}

DWORD Execute(SRB_ExecSCSICmd* srb) {
  srb->SRB_HaStat = aspi::HASTAT_OK;
  srb->SRB_TargStat = scsi_status::kGood;
  // Every exit goes through here, so rejected requests are notified too. The status is stored
  // before the notification, and the return value comes from the parameter because the callback
  // may already have reused the block.
  auto done = [&](BYTE status) -> DWORD {
    srb->SRB_Status = status;
    Notify(srb);
    return status;
  };
  if (srb->SRB_HaId != 0) return done(aspi::SS_INVALID_HA);
  // A null buffer is accepted only together with a length of zero.
  if (srb->SRB_CDBLen == 0 || srb->SRB_CDBLen > sizeof srb->CDBByte ||
      (srb->SRB_BufLen > 0 && !srb->SRB_BufPointer)) {
    return done(aspi::SS_INVALID_SRB);
  }
  auto slot = FindScsiSlot(srb->SRB_Target, srb->SRB_Lun);
  if (!slot) {
    // An address with no scanner is reported as a selection timeout, as on a real bus.
    srb->SRB_HaStat = aspi::HASTAT_SEL_TO;
    return done(aspi::SS_ERR);
  }
  Direction direction = Direction::None;
  // SRB_DIR_IN wins if both directions are flagged; with neither, the command carries no data.
  if (srb->SRB_Flags & aspi::SRB_DIR_IN) direction = Direction::In;
  else if (srb->SRB_Flags & aspi::SRB_DIR_OUT) direction = Direction::Out;
  ExecContext context;
  context.initiator = kInitiator;
  // Seconds to milliseconds: 30 becomes 30000.
  context.timeoutMs = slot->aspiTimeoutSeconds.load() * 1000;
  // Set before the run, so a caller polling the block from another thread sees it as unfinished.
  srb->SRB_Status = aspi::SS_PENDING;
  BeginRequest(srb, slot->scanner.target);
  const ExecResult result = slot->scanner.target->Execute(
      srb->CDBByte, srb->SRB_CDBLen, srb->SRB_BufPointer, srb->SRB_BufLen, direction, context);
  // Must come before done(), which hands the block back to its owner.
  EndRequest(srb);
  // The smaller of the length the caller asked for and the size of the block's sense area.
  const size_t senseLength = std::min<size_t>(srb->SRB_SenseLen, aspi::kSenseAreaLength);
  auto copySense = [&] { std::memcpy(srb->SenseArea, result.sense.data(), senseLength); };
  if (result.aborted) return done(aspi::SS_ABORTED);
  if (result.timedOut) {
    srb->SRB_HaStat = aspi::HASTAT_COMMAND_TIMEOUT;
    copySense();
    return done(aspi::SS_ERR);
  }
  srb->SRB_TargStat = result.status;
  if (result.status == scsi_status::kCheckCondition) copySense();
  // Asked for, the length becomes what the transfer left undone.
  if (srb->SRB_Flags & aspi::SRB_ENABLE_RESIDUAL_COUNT) {
    // With 4096 bytes asked for and 1000 transferred, 3096 is stored. The comparison keeps the
    // unsigned subtraction from wrapping.
    srb->SRB_BufLen = result.transferred < srb->SRB_BufLen ? srb->SRB_BufLen - result.transferred : 0;
  }
  return done(aspi::SS_COMP);
}

DWORD SetTimeouts(SRB_GetSetTimeouts* srb) {
  // 0xFF is a wildcard for adapter, target and LUN, so one request can reach several scanners.
  // When reading, the last match's timeout is the one left in the block.
  if (srb->SRB_HaId != 0 && srb->SRB_HaId != 0xFF) return srb->SRB_Status = aspi::SS_INVALID_HA;
  bool found = false;
  for (const auto& slot : ScannerSlots()) {
    const SimConfig& c = slot->scanner.target->Config();
    if (c.connection != Connection::Scsi) continue;
    if (srb->SRB_Target != 0xFF && srb->SRB_Target != c.scsiId) continue;
    if (srb->SRB_Lun != 0xFF && srb->SRB_Lun != 0) continue;
    found = true;
    if (srb->SRB_Flags & aspi::SRB_DIR_OUT) {
      slot->aspiTimeoutSeconds = srb->SRB_Timeout;
    } else {
      srb->SRB_Timeout = slot->aspiTimeoutSeconds;
    }
  }
  return srb->SRB_Status = found ? aspi::SS_COMP : aspi::SS_NO_DEVICE;
}

}  // namespace

// The low byte is the number of adapters, 1, and the byte above it is the status.
DWORD GetASPI32SupportInfo() { return static_cast<DWORD>(aspi::SS_COMP) << 8 | 1u; }

DWORD SendASPI32Command(void* request) {
  if (!request) return aspi::SS_INVALID_SRB;
  // The command can be read before the block's real type is known because the request blocks begin
  // with the same header.
  auto* header = static_cast<SRB_Header*>(request);
  switch (header->SRB_Cmd) {
    case aspi::SC_HA_INQUIRY:
      return HostAdapterInquiry(static_cast<SRB_HAInquiry*>(request));
    case aspi::SC_GET_DEV_TYPE:
      return GetDeviceType(static_cast<SRB_GDEVBlock*>(request));
    case aspi::SC_EXEC_SCSI_CMD:
      return Execute(static_cast<SRB_ExecSCSICmd*>(request));
    case aspi::SC_ABORT_SRB: {
      auto* srb = static_cast<SRB_Abort*>(request);
      if (srb->SRB_HaId != 0) return srb->SRB_Status = aspi::SS_INVALID_HA;
      // This status concerns the abort request only; the aborted command reports SS_ABORTED in its
      // own block through Execute.
      return srb->SRB_Status = AbortRequest(srb->SRB_ToAbort) ? aspi::SS_COMP : aspi::SS_ABORT_FAIL;
    }
    case aspi::SC_RESCAN_SCSI_BUS: {
      auto* srb = static_cast<SRB_RescanPort*>(request);
      return srb->SRB_Status = srb->SRB_HaId == 0 ? aspi::SS_COMP : aspi::SS_INVALID_HA;
    }
    case aspi::SC_GETSET_TIMEOUTS:
      return SetTimeouts(static_cast<SRB_GetSetTimeouts*>(request));
    default:
      return header->SRB_Status = aspi::SS_INVALID_CMD;
  }
}

BOOL GetASPI32Buffer(ASPI32BUFF* buffer) {
  // Accepts 1 to 524288 bytes. On failure AB_BufPointer keeps its old value.
  if (!buffer || buffer->AB_BufLen == 0 || buffer->AB_BufLen > 0x80000) return FALSE;
  void* p = buffer->AB_ZeroFill ? std::calloc(buffer->AB_BufLen, 1) : std::malloc(buffer->AB_BufLen);
  if (!p) return FALSE;
  buffer->AB_BufPointer = static_cast<BYTE*>(p);
  return TRUE;
}

BOOL FreeASPI32Buffer(ASPI32BUFF* buffer) {
  if (!buffer || !buffer->AB_BufPointer) return FALSE;
  std::free(buffer->AB_BufPointer);
  // Cleared so that a second call with the same structure returns FALSE instead of freeing the
  // memory twice.
  buffer->AB_BufPointer = nullptr;
  return TRUE;
}

}  // namespace km::devsim
