// SDKSTIPassthroughC: the transport the driver uses. It reaches the scanner through the Still
// Image service, where the scanner's minidriver takes SCSI command blocks in escape calls, and
// it fronts ASPI connections too: for a connection that is not a still-image one ("SCSI ...")
// every operation goes to the ASPI part (SDKScsiC).
//
// Still-image connections are named "STI - " followed by the last four characters of the
// device's internal name. The enumeration lists the still-image devices that belong to the
// model (MatchSTI, supplied by the driver class) and pass an INQUIRY probe; ASPI devices are
// listed only when no still-image device belongs to the model.
//
// Each still-image command holds one device lock count while it runs. A command that does not
// complete is followed by one automatic REQUEST SENSE whose bytes are kept for RequestSense;
// the status is then 4 and the result -4561. Status words map to results:
//   0 -4556, 1 success, 2 -4557, 3 / 0xE0 / 0xE4 / 0xE6 success, 0x80 -4558, 0x81 -4559,
//   0x82 -4560, any other -4561.
// Refused before anything is sent: a command longer than the record's 10 command bytes
// (-4501), and a command without an open still-image device (status 0x82, -4560).
#pragma once

#include <cstdint>
#include <memory>

#include "kit/device/SDKScsiC.h"
#include "kit/device/ScsiIoTypeSTI.h"

class SDKSTIPassthroughC : public virtual SDKScsiC {
 public:
  SDKSTIPassthroughC();
  ~SDKSTIPassthroughC() override;

  // ---- Device operations ----
  void Init(int32_t iFlags) override;
  void Uninit() override;
  void RescanBus() override;
  // "None" is the simulated connection; a name without the "STI - " prefix goes to the ASPI part.
  // A still-image name that ends no listed device's internal name (a scanner unplugged or
  // switched off, or a name that never was one) selects nothing: ZON_ERR_PARAM.
  void Open(const char* pszName) override;
  void Close() override;
  int32_t SetTimeout(int32_t iMilliseconds) override;
  void IterateBegin() override;
  bool IterateNext(const char*& pszName, const char*& pszDescription) override;
  bool Match(const char* pszExpected, const char* pszMask, int32_t iLength) override;
  // The driver class decides which still-image records (StiDeviceRecord) are its model's.
  bool MatchSTI(const void* pRecord) override = 0;
  int32_t Read(BYTE* pBuffer, uint32_t dwLength) override;
  void Send(const BYTE* pBuffer, uint32_t dwLength) override;
  void CheckResult(int32_t iCode, void* pStatusRecord) override;
  void Lock() override;
  void Unlock() override;
  bool AllocTransferBuffer(uint32_t dwSize) override;

  // ---- Commands ----
  virtual void Execute(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength, uint32_t dwDirection);
  virtual void ExecuteCDB(const BYTE* pCdb, int32_t iCdbLength, BYTE* pBuffer, uint32_t dwLength,
                          uint32_t dwDirection);
  void Inquire(int32_t iLength);
  void SetLockTimeout(int32_t iMilliseconds) { m_dwLockTimeout = iMilliseconds; }
  // The still-image I/O object, or null.
  ScsiIoTypeSTI* GetStiDevice() const { return m_pStiIo.get(); }
  // The pass-through takes transfers above the default 64 KB: its still-image I/O object is
  // there, whose minidriver carries up to 8 MB at a time.
  bool SupportsLargeTransfers() const { return m_pStiIo != nullptr; }
  bool IsUsingAspi() const { return m_bUseAspi != 0; }
  uint32_t GetStatusWord() const { return m_Status.dwStatus; }

  // ---- The command I/O operations the driver's I/O layer calls ----
  void ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength);
  void ExecuteCommand(SDKCmdC* pCmd);
  void ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength);
  void ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount);
  void ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength);
  void ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize, uint32_t dwCount);
  void WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength);
  void WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwSize);
  void WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength);
  // Copies the kept sense bytes (at most 64 and the block's size); sends nothing.
  void RequestSense(SDKCmdC* pSense);

 protected:
  // The status word the minidriver writes and the sense room behind it.
  struct StatusArea {
    DWORD dwStatus = 0;
    BYTE abSense[sti::kSenseRoom] = {};
  };
  static_assert(sizeof(StatusArea) == 68);

  ScsiIoTypeSTI* GetIo();
  void BuildConnectionName(const char16_t* pszInternalName);

  int32_t m_iPackingType = 0;
  uint32_t m_dwPassInitFlags = 0;
  BYTE m_abInquiry[112] = {};
  uint32_t m_dwPassInquiryLength = 0;
  BYTE m_bPassFirstIterate = 0;
  BYTE m_bStiListed = 0;
  BYTE m_bInInit = 0;
  BYTE m_bInAspiInit = 0;
  std::unique_ptr<ScsiIoTypeSTI> m_pStiIo;
  StiCommandRecord m_Command;
  StatusArea m_Status;
  BYTE m_bUseAspi = 0;
  int32_t m_iStiCount = 0;
  int32_t m_iStiIndex = 0;
  BYTE m_bAspiIterStarted = 0;
  BYTE m_bAspiIterDone = 0;
  int32_t m_dwLockTimeout = 1000;
  // An automatic REQUEST SENSE is running. Kept per device, not for the whole process: the
  // device's own commands outside the driver's SCSI I/O lock (the INQUIRY probes of an open)
  // would otherwise let one scanner's sense skip another scanner's.
  BYTE m_bSenseInProgress = 0;
  // The connection's name text, per device for the same reason as the enumeration's texts.
  char m_szConnectionName[16] = {};
};
