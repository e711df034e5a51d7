// The Still Image pass-through: connections, enumeration, commands with the automatic REQUEST
// SENSE, status mapping and the still-image device lock.
#include "kit/device/SDKSTIPassthroughC.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/DeviceBlocks.h"
#include "platform/text.h"
#include "SDKCommandIo.h"

namespace {

// Sends scanner commands through the Windows still-image interface, or through the ASPI base class
// when the connection name lacks the still-image prefix. Open picks the route and stores it in
// m_bUseAspi, which the command methods test first. On the still-image route the typed operations
// go through SDKCommandIo and end in ExecuteCDB, which takes the device lock, sends the record,
// fetches sense data on failure and lets CheckResult turn the status into an exception. m_Command
// and m_Status are shared by all commands, so a nested REQUEST SENSE overwrites them.
constexpr const char kStiPrefix[] = "STI - ";
// Must equal the length of kStiPrefix, because Open compares this many characters and skips as
// many to reach the device part.
constexpr size_t kStiPrefixLength = 6;
constexpr DWORD kStatusCompleted = 1;
// CheckResult has no case of its own for this value, so it ends as ZON_ERR_SCSIERROR, with the
// sense bytes kept for RequestSense.
constexpr DWORD kStatusErrorWithSense = 4;
constexpr DWORD kStatusNoDevice = 0x82;

// The internal name in the ANSI code page, at most 256 bytes.
std::string AnsiName(const char16_t* name) {
  char buffer[257] = {};
  if (name) WideCharToMultiByte(CP_ACP, 0, name, -1, buffer, 256, nullptr, nullptr);
  // A conversion that uses all 256 bytes may leave no terminator, so the extra byte ends the
  // string.
  buffer[256] = '\0';
  return buffer;
}

}  // namespace

SDKSTIPassthroughC::SDKSTIPassthroughC() = default;
SDKSTIPassthroughC::~SDKSTIPassthroughC() = default;

// Created on first use with the packing type of that moment. A later change of type takes effect
// only after Uninit has dropped the object.
ScsiIoTypeSTI* SDKSTIPassthroughC::GetIo() {
  if (!m_pStiIo) {
    m_pStiIo = std::make_unique<ScsiIoTypeSTI>(m_iPackingType);
  }
  return m_pStiIo.get();
}

// ---- Loading ----

void SDKSTIPassthroughC::Init(int32_t iFlags) {
  // The flag lets Uninit drop the still-image object but skip the base class's Uninit.
  m_bInInit = 1;
  Uninit();
  m_bInInit = 0;
  m_dwPassInitFlags = static_cast<uint32_t>(iFlags);
  SetSenseLength(14);
  // While this flag is set, an Uninit call made during the base class's Init leaves the
  // still-image object alone.
  m_bInAspiInit = 1;
  try {
    // A failure to load ASPI is swallowed, since still-image devices can be used without it.
    SDKScsiC::Init(iFlags);
  } catch (...) {
  }
  m_bInAspiInit = 0;
}

// The two flags set by Init choose which half is torn down. Called from outside Init, it drops
// both, and errors from the base class are swallowed.
void SDKSTIPassthroughC::Uninit() {
  if (!m_bInAspiInit) m_pStiIo.reset();
  if (!m_bInInit) {
    try {
      SDKScsiC::Uninit();
    } catch (...) {
    }
  }
}

void SDKSTIPassthroughC::RescanBus() { SDKScsiC::RescanBus(); }

// ---- Connections ----

void SDKSTIPassthroughC::BuildConnectionName(const char16_t* pszInternalName) {
  std::string name = AnsiName(pszInternalName);
  // Only the last four characters identify the device: an internal name ending in 0001 becomes
  // "STI - 0001". A shorter name gives the bare prefix, which Open can't match to a device.
  std::string tail = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
  snprintf(m_szConnectionName, sizeof(m_szConnectionName), "%s%s", kStiPrefix, tail.c_str());
}

// Sorts the name into three cases, ignoring letter case: "None" is simulated, a name without the
// still-image prefix goes to ASPI, and the rest is looked up among the still-image records. Null
// counts as an empty name and so goes to ASPI.
void SDKSTIPassthroughC::Open(const char* pszName) {
  const char* name = pszName ? pszName : "";
  SDKPrint(SDK_TRACE_SCSI_CMD, "Open got [%s]", name);
  if (strcasecmp(name, "None") == 0) {
    m_bSimulated = 1;
    return;
  }
  m_bSimulated = 0;
  if (strncasecmp(name, kStiPrefix, kStiPrefixLength) != 0) {
    m_bUseAspi = 1;
    SDKScsiC::Open(name);
    return;
  }
  m_bUseAspi = 0;
  ScsiIoTypeSTI* io = GetIo();
  const char* wanted = name + kStiPrefixLength;
  bool selected = false;
  for (int32_t i = 0; i < io->GetRecordCount() && !selected; ++i) {
    const StiDeviceRecord* record = io->GetRecord(i);
    // MatchSTI filters here as it does in IterateNext, so a device that was not offered can't be
    // opened by its four characters.
    if (!MatchSTI(record)) continue;
    std::string internal = AnsiName(record->wszInternalName);
    if (internal.size() >= 4 && strcasecmp(internal.c_str() + internal.size() - 4, wanted) == 0) {
      io->SetDeviceName(record->wszInternalName);
      selected = true;
    }
  }
  // No listed device ends in the wanted characters.
  if (!selected) throw ZON_ERR_PARAM;
  io->Open();
  if (!io->IsOpen()) throw ZON_ERR_DEVICEBUSY;
}

void SDKSTIPassthroughC::Close() {
  // On the still-image route nothing is closed here; the io object lives until Uninit resets it.
  if (m_bUseAspi) SDKScsiC::Close();
}

int32_t SDKSTIPassthroughC::SetTimeout(int32_t iMilliseconds) {
  return SDKScsiC::SetTimeout(iMilliseconds);
}

void SDKSTIPassthroughC::IterateBegin() {
  m_bPassFirstIterate = 1;
  if (!(m_pDriver && m_pDriver->m_bListingDevices)) m_bSimulated = 1;
  m_bStiListed = 0;
  // The count is taken once, so IterateNext walks a fixed range until the next IterateBegin.
  m_iStiCount = GetIo()->GetRecordCount();
  m_iStiIndex = 0;
  m_bAspiIterStarted = m_bAspiIterDone = 0;
}

// Yields connections in stages: a simulated one if the developer keys are held at the first call,
// then matching still-image devices, then ASPI devices if no still-image device was listed and no
// name is chosen. The name returned for a still-image device points into m_szConnectionName, which
// the next one overwrites.
bool SDKSTIPassthroughC::IterateNext(const char*& pszName, const char*& pszDescription) {
  if (m_bPassFirstIterate) {
    m_bPassFirstIterate = 0;
    if (DeveloperKeysHeld()) {
      pszName = "None";
      pszDescription = "Simulated Connection";
      return true;
    }
  }
  ScsiIoTypeSTI* io = GetIo();
  const bool listing = m_pDriver && m_pDriver->m_bListingDevices;
  while (m_iStiIndex < m_iStiCount) {
    const StiDeviceRecord* record = io->GetRecord(m_iStiIndex);
    bool matched = record && MatchSTI(record);
    bool probed = true;
    if (matched) {
      io->SetDeviceName(record->wszInternalName);
      BuildConnectionName(record->wszInternalName);
      pszName = m_szConnectionName;
      // Outside a listing pass the device must prove itself: it is opened, locked and, unless the
      // escape flag is set, asked for its inquiry data.
      if (!listing) {
        try {
          Open(m_szConnectionName);
          try {
            LockDeviceThrow();
          } catch (...) {
            // A failed LockDeviceThrow has still raised the count, so it is undone before the
            // error goes on.
            UnlockDeviceThrow();
            throw;
          }
          try {
            if (!io->QueryEscapeFlag()) Inquire(36);
          } catch (...) {
            UnlockDeviceThrow();
            throw;
          }
          UnlockDeviceThrow();
          Close();
        } catch (...) {
          // A failure at any step of the probe leaves this device out and the loop tries the next
          // record, so one busy device doesn't end the enumeration.
          probed = false;
        }
      }
    }
    // Advanced before the return, so the next call resumes with the following record.
    ++m_iStiIndex;
    if (matched && probed) {
      m_bStiListed = 1;
      return true;
    }
  }
  if (!m_bAspiIterStarted && !m_bStiListed && !io->IsNameChosen()) {
    m_bAspiIterStarted = 1;
    SDKScsiC::IterateBegin();
    m_bFirstIterate = 0;
  }
  // Cleared first so that the caller doesn't keep an old description when the list ends.
  pszDescription = nullptr;
  if (m_bStiListed || io->IsNameChosen() || m_bAspiIterDone) return false;
  bool more = SDKScsiC::IterateNext(pszName, pszDescription);
  // Remembers the end, so later calls return false without asking the base class again.
  if (!more) m_bAspiIterDone = 1;
  return more;
}

// The inquiry comparison applies only when no still-image name is chosen. A simulated connection,
// or a device already chosen by name, is accepted as it is.
bool SDKSTIPassthroughC::Match(const char* pszExpected, const char* pszMask, int32_t iLength) {
  if (m_bSimulated) return true;
  if (!GetIo()->IsNameChosen()) return SDKScsiC::Match(pszExpected, pszMask, iLength);
  return true;
}

void SDKSTIPassthroughC::Inquire(int32_t iLength) {
  if (iLength < 0) iLength = 0;
  if (iLength > SDK_INQUIRY_DATA_SIZE) iLength = SDK_INQUIRY_DATA_SIZE;
  // Zero until the read succeeds, so after a failed inquiry the recorded length is 0 and not that
  // of an earlier one.
  m_dwPassInquiryLength = 0;
  InquiryCDB cdb;
  cdb.ucAllocationLength.Set(static_cast<uint8_t>(iLength));
  ReadDataBuffer(&cdb, m_abInquiry, static_cast<uint32_t>(iLength));
  m_dwPassInquiryLength = static_cast<uint32_t>(iLength);
  // This block exists only to give the trace a field-by-field dump; the kept result is
  // m_abInquiry.
  InquiryData data;
  memcpy(data.GetBuffer(), m_abInquiry, SDK_INQUIRY_DATA_SIZE);
  data.Dump(SDK_TRACE_SCSI_DATA);
}

int32_t SDKSTIPassthroughC::Read(BYTE*, uint32_t) { return 0; }
void SDKSTIPassthroughC::Send(const BYTE*, uint32_t) {}

bool SDKSTIPassthroughC::AllocTransferBuffer(uint32_t dwSize) {
  return m_bUseAspi ? SDKScsiC::AllocTransferBuffer(dwSize) : false;
}

// ---- Lock ----

void SDKSTIPassthroughC::Lock() {
  // Called by LockDeviceThrow and UnlockDeviceThrow. ASPI has no lock here, and without an io
  // object there is no device to lock.
  if (m_bUseAspi || !m_pStiIo) return;
  if (m_pStiIo->LockDevice(static_cast<DWORD>(m_dwLockTimeout))) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "Lock succeeded!\n");
    return;
  }
  SDKPrint(SDK_TRACE_SCSI_CMD, "Lock failed!  Returning error.\n");
  // The lock count stays raised after this throw, and the caller of LockDeviceThrow has to lower
  // it.
  throw ZON_ERR_LOCK;
}

void SDKSTIPassthroughC::Unlock() {
  if (m_bUseAspi || !m_pStiIo) return;
  m_pStiIo->UnlockDevice();
  SDKPrint(SDK_TRACE_SCSI_CMD, "Unlock succeeded!\n");
}

// ---- Commands ----

void SDKSTIPassthroughC::Execute(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength,
                                 uint32_t dwDirection) {
  if (m_bUseAspi) {
    SDKScsiC::Execute(pCdb, pBuffer, dwLength, dwDirection);
  } else {
    // A length of 0 makes ExecuteCDB work it out from the command's first byte.
    ExecuteCDB(pCdb, 0, pBuffer, dwLength, dwDirection);
  }
}

// Sends one command and returns only if it succeeded; errors are thrown. On the still-image route
// it holds the device lock throughout and may call itself once, through ReadDataBuffer, to fetch
// sense data.
void SDKSTIPassthroughC::ExecuteCDB(const BYTE* pCdb, int32_t iCdbLength, BYTE* pBuffer,
                                    uint32_t dwLength, uint32_t dwDirection) {
  if (m_bUseAspi) {
    SDKScsiC::ExecuteCDB(pCdb, iCdbLength, pBuffer, dwLength, dwDirection);
    return;
  }
  try {
    // Inside the try on purpose: a lock that throws has raised the count, and the handler below
    // lowers it.
    LockDeviceThrow();
    if (!pBuffer) dwLength = 0;
    if (m_bSimulated) {
      // A simulated read succeeds with zeros; the command itself isn't examined, and a null pCdb
      // is accepted.
      if ((dwDirection & SDK_DIR_IN) && dwLength) memset(pBuffer, 0, dwLength);
    } else {
      if (!pCdb) CheckResult(ZON_ERR_PARAM, nullptr);
      if (iCdbLength == 0) iCdbLength = SDKCdbLengthOfGroup(pCdb[0]);
      if (iCdbLength == 0) {
        SDKPrint(SDK_TRACE_SCSI_CMD, "throwing ZON_ERR_PARAM.  Couldn't calculate CDB Length.  must specify");
        CheckResult(ZON_ERR_PARAM, nullptr);
      }
      // Checked before the copy below, which would otherwise run past abCommand.
      if (iCdbLength < 0 || iCdbLength > static_cast<int32_t>(sti::kCommandRoom)) {
        SDKPrint(SDK_TRACE_SCSI_CMD, "throwing ZON_ERR_PARAM.  CDB Length %d does not fit the record",
                 iCdbLength);
        CheckResult(ZON_ERR_PARAM, nullptr);
      }

      m_Command = StiCommandRecord{};
      // If both direction bits are set, the read direction wins.
      m_Command.dwDirection = (dwDirection & SDK_DIR_IN)    ? sti::STI_CMD_IN
                              : (dwDirection & SDK_DIR_OUT) ? sti::STI_CMD_OUT
                                                            : sti::STI_CMD_NONE;
      memcpy(m_Command.abCommand, pCdb, static_cast<size_t>(iCdbLength));
      m_Command.wCommandLength = static_cast<WORD>(iCdbLength);
      m_Command.dwDataLength = dwLength;
      m_Command.pData = dwLength ? pBuffer : nullptr;
      // The status is delivered into the member, where the checks below read it.
      m_Command.pStatus = &m_Status.dwStatus;
      m_Command.dwTimeout = 0;

      const bool open = m_pStiIo && m_pStiIo->IsOpen();
      // Starts at the full length, so a SendCommand that leaves it untouched counts as a complete
      // transfer.
      DWORD dwMoved = dwLength;
      if (open) {
        m_Status.dwStatus = 0;
        m_pStiIo->SendCommand(&m_Command, &dwMoved);
      } else {
        SDKPrint(SDK_TRACE_SCSI_CMD, "No still-image device is open; command not sent\n");
        // CheckResult turns this into ZON_ERR_ASPINODEVICE. The sense request is skipped because
        // nothing is open to answer it.
        m_Status.dwStatus = kStatusNoDevice;
      }

      SDKPrint(SDK_TRACE_SCSI_CMD, "Command done; status == 0x%x\n", m_Status.dwStatus);
      if (m_Status.dwStatus != kStatusCompleted) {
        SDKPrint(SDK_TRACE_SCSI_CMD, "SCSI command did NOT complete successfully\n");
        // The flag stops a failing REQUEST SENSE from requesting sense for itself without end.
        if (open && !m_bSenseInProgress) {
          // Bounded by the room in abSense; Init sets the wanted length to 14.
          uint32_t senseLength = m_dwSenseLength < sti::kSenseRoom ? m_dwSenseLength : sti::kSenseRoom;
          SenseCDB cdb;
          cdb.Length.Set(static_cast<uint8_t>(senseLength));
          m_bSenseInProgress = 1;
          try {
            // Re-enters ExecuteCDB, so the lock count goes from 1 to 2 and back, and the device
            // stays locked until the outer command ends.
            ReadDataBuffer(&cdb, m_Status.abSense, senseLength);
          } catch (...) {
            m_bSenseInProgress = 0;
            throw;
          }
          // The nested command left its own status here, normally 1 for completed. Without this
          // line CheckResult would take the failed command for a success.
          m_Status.dwStatus = kStatusErrorWithSense;
          m_bSenseInProgress = 0;
        }
      }
      if (m_Status.dwStatus == kStatusCompleted && (dwDirection & SDK_DIR_IN) && dwMoved < dwLength &&
          SDKIsReadCommand(pCdb) && !m_bSenseInProgress) {
        // A read that completed with fewer bytes than asked: the bytes behind them were never
        // written.
        SDKPrint(SDK_TRACE_SCSI_CMD, "Read Data: %u of %u bytes received\n", static_cast<unsigned>(dwMoved),
                 static_cast<unsigned>(dwLength));
        // For example, 4096 bytes asked and 1000 moved leave 3096 missing, stored as 00 00 0C 18
        // in the information field.
        SDKShortTransferSense(m_Status.abSense, sizeof m_Status.abSense, dwLength - dwMoved);
        m_Status.dwStatus = kStatusErrorWithSense;
      }
      // Runs while the lock is held; a throw here goes through the handler below, which unlocks.
      CheckResult(0, &m_Status);
    }
  } catch (...) {
    UnlockDeviceThrow();
    throw;
  }
  // Outside the try, so an error from this unlock can't lead to a second one in the handler.
  UnlockDeviceThrow();
}

void SDKSTIPassthroughC::CheckResult(int32_t iCode, void* pStatusRecord) {
  if (m_bUseAspi) {
    SDKScsiC::CheckResult(iCode, pStatusRecord);
    return;
  }
  // Any non-zero code is thrown, where the base device class throws only negative ones.
  if (iCode != 0) throw iCode;
  if (!pStatusRecord) return;
  DWORD status;
  // Reads the first four bytes of the record, so dwStatus has to remain the first member of the
  // status structure.
  memcpy(&status, pStatusRecord, sizeof(status));
  switch (status) {
    // ExecuteCDB clears the status before sending, so 0 means that none was delivered.
    case 0: throw ZON_ERR_ASPIPENDING;
    case 1:
    case 3:
    case 0xE0:
    case 0xE4:
    case 0xE6: return;
    case 2: throw ZON_ERR_ASPIABORTED;
    case 0x80: throw ZON_ERR_ASPIBADCMD;
    case 0x81: throw ZON_ERR_ASPIBADHA;
    case 0x82: throw ZON_ERR_ASPINODEVICE;
    default: throw ZON_ERR_SCSIERROR;
  }
}

// ---- Command I/O operations ----

using PassIo = SDKCommandIo<SDKSTIPassthroughC>;

// This and the following operations share one pattern: on the ASPI route the base class's version
// runs, named explicitly so that the call doesn't come back here; otherwise SDKCommandIo traces
// the operation and calls this object's Execute or ExecuteCDB.
void SDKSTIPassthroughC::ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength) {
  if (m_bUseAspi) return SDKScsiC::ExecuteRaw(pCdb, iCdbLength);
  PassIo::ExecuteRaw(*this, pCdb, iCdbLength);
}
void SDKSTIPassthroughC::ExecuteCommand(SDKCmdC* pCmd) {
  if (m_bUseAspi) return SDKScsiC::ExecuteCommand(pCmd);
  PassIo::ExecuteCommand(*this, pCmd);
}
void SDKSTIPassthroughC::ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength) {
  if (m_bUseAspi) return SDKScsiC::ReadDataRaw(pCdb, pBuffer, dwLength);
  PassIo::ReadDataRaw(*this, pCdb, pBuffer, dwLength);
}
// A count of 0 reads the whole data block, so a 36-byte block asks for 36 bytes. A larger count
// than the block throws before anything is sent.
void SDKSTIPassthroughC::ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount) {
  if (m_bUseAspi) return SDKScsiC::ReadData(pCmd, pData, dwCount);
  PassIo::ReadData(*this, pCmd, pData, dwCount);
}
// ExecuteCDB also uses this for its REQUEST SENSE, so a change here affects error handling as
// well.
void SDKSTIPassthroughC::ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength) {
  if (m_bUseAspi) return SDKScsiC::ReadDataBuffer(pCmd, pBuffer, dwLength);
  PassIo::ReadDataBuffer(*this, pCmd, pBuffer, dwLength);
}
// dwPayloadSize is the room in the buffer and dwCount the bytes wanted: 0 fills the room, and more
// than the room throws ZON_ERR_PARAM.
void SDKSTIPassthroughC::ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize,
                                         uint32_t dwCount) {
  if (m_bUseAspi) return SDKScsiC::ReadDataBuffer2(pCmd, pPayload, dwPayloadSize, dwCount);
  PassIo::ReadDataBuffer2(*this, pCmd, pPayload, dwPayloadSize, dwCount);
}
// No command length is passed, so it comes from the first byte of pCdb by way of Execute.
void SDKSTIPassthroughC::WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength) {
  if (m_bUseAspi) return SDKScsiC::WriteDataRaw(pCdb, pBuffer, dwLength);
  PassIo::WriteDataRaw(*this, pCdb, pBuffer, dwLength);
}
void SDKSTIPassthroughC::WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwSize) {
  if (m_bUseAspi) return SDKScsiC::WriteData(pCmd, pData, dwSize);
  PassIo::WriteData(*this, pCmd, pData, dwSize);
}
void SDKSTIPassthroughC::WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength) {
  if (m_bUseAspi) return SDKScsiC::WriteDataBuffer(pCmd, pBuffer, dwLength);
  PassIo::WriteDataBuffer(*this, pCmd, pBuffer, dwLength);
}
// Sends no command on the still-image route. It copies the bytes kept in m_Status, so it must be
// called before another failing command replaces them.
void SDKSTIPassthroughC::RequestSense(SDKCmdC* pSense) {
  if (m_bUseAspi) return SDKScsiC::RequestSense(pSense);
  PassIo::RequestSense(pSense, m_Status.abSense, sti::kSenseRoom);
}
