// SDKScsiC: a SCSI scanner reached through the ASPI layer ("wnaspi32.dll", loaded at run time).
//
// Connections are named "SCSI " followed by the address: "SCSI 3" (adapter 0, target 3),
// "SCSI 1-3" (adapter 1), "SCSI 1-3:2" and "SCSI 3:2" (logical unit 2). The enumeration asks
// every address for its INQUIRY data; commands go to the layer as execute requests with a
// time-out, and request and target status become error codes:
//   request status 0 pending -4556, 2 aborted -4557, 0x80 -4558, 0x81 -4559, 0x82 -4560,
//   other -4561; completed: adapter status not 0 -4561, target status 2 (check condition)
//   -4561, 8 (busy) -4437, 0x18 (reservation conflict) -4579, other non-zero -4561.
// The sense bytes of a check condition stay for RequestSense.
//
// Each execute request owns its request block, its completion event and its data area; the
// caller's bytes are copied in and out. A command the user gives up on while the layer still
// holds it (the "SCSI Command Hung" box, Cancel) is left to the layer together with everything
// it refers to, so the layer never writes into memory that was handed back.
//
// Without the ASPI layer every operation stays safe: Open only parses, the enumeration lists
// nothing and Match fails.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/device/AspiInterface.h"
#include "kit/device/SDKCmdC.h"
#include "kit/device/SDKDevC.h"

struct SDKAspiRequest;

// Direction flags of every command call.
inline constexpr uint32_t SDK_DIR_NONE = 0;
inline constexpr uint32_t SDK_DIR_IN = 0x08;   // data from the device
inline constexpr uint32_t SDK_DIR_OUT = 0x10;  // data to the device

// Length of a command block by its operation code's group (6, 10, 10, -, -, 12, 6, 10); 0 for
// the groups without one.
int32_t SDKCdbLengthOfGroup(BYTE ucOperationCode);

class SDKScsiC : public virtual SDKDevC {
 public:
  SDKScsiC();
  ~SDKScsiC() override;

  // ---- Device operations ----
  void Init(int32_t iFlags) override;
  void Uninit() override;
  void RescanBus() override;
  void Open(const char* pszName) override;
  void Close() override;
  int32_t SetTimeout(int32_t iMilliseconds) override;
  void IterateBegin() override;
  bool IterateNext(const char*& pszName, const char*& pszDescription) override;
  bool Match(const char* pszExpected, const char* pszMask, int32_t iLength) override;
  int32_t Read(BYTE* pBuffer, uint32_t dwLength) override;
  void Send(const BYTE* pBuffer, uint32_t dwLength) override;
  void CheckResult(int32_t iCode, void* pStatusRecord) override;
  uint32_t GetAspiFileVersion() override;
  void SaveDeviceId() override;
  void RestoreDeviceId() override;

  // A transfer buffer from the layer (size 0 or 512 KB and more: 512 KB).
  virtual bool AllocTransferBuffer(uint32_t dwSize);

  // ---- Commands ----
  // One command; a command length of 0 is derived from the operation code. Direction flags
  // as above.
  void ExecuteCDB(const BYTE* pCdb, int32_t iCdbLength, BYTE* pBuffer, uint32_t dwLength,
                  uint32_t dwDirection);
  // The length limited to the largest transfer, the command length derived.
  void Execute(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength, uint32_t dwDirection);
  // INQUIRY of `length` bytes (at most 111) to the current address, kept for Match.
  void Inquire(int32_t iLength);
  void SetSenseLength(int32_t iLength) { m_dwSenseLength = static_cast<uint32_t>(iLength); }
  BYTE GetHostAdapter() const { return m_ucHostAdapter; }
  BYTE GetDeviceIndex() const { return m_ucTarget; }
  BYTE GetLun() const { return m_ucLun; }
  uint32_t GetMaxTransfer() const { return m_dwMaxTransfer; }
  uint32_t GetTimeout() const { return m_dwTimeout; }
  bool IsAspiUnavailable() const { return m_bAspiUnavailable != 0; }
  bool IsAspiRejected() const { return m_bAspiRejected != 0; }
  const BYTE* GetInquiryData() const { return m_pInquiry; }
  uint32_t GetInquiryLength() const { return m_dwInquiryLength; }

  // ---- The command I/O operations the driver's I/O layer calls ----
  void ExecuteRaw(const BYTE* pCdb, int32_t iCdbLength);
  void ExecuteCommand(SDKCmdC* pCmd);
  void ReadDataRaw(const BYTE* pCdb, BYTE* pBuffer, uint32_t dwLength);
  // dwCount 0: the data block's size.
  void ReadData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwCount);
  void ReadDataBuffer(SDKCmdC* pCmd, BYTE* pBuffer, uint32_t dwLength);
  // Into a pipeline data message's payload; dwCount 0: the payload's size.
  void ReadDataBuffer2(SDKCmdC* pCmd, BYTE* pPayload, uint32_t dwPayloadSize, uint32_t dwCount);
  void WriteDataRaw(const BYTE* pCdb, const BYTE* pBuffer, uint32_t dwLength);
  // dwSize 0: the data block's size.
  void WriteData(SDKCmdC* pCmd, SDKCmdC* pData, uint32_t dwSize);
  void WriteDataBuffer(SDKCmdC* pCmd, const BYTE* pBuffer, uint32_t dwLength);
  // Copies the sense bytes of the last execute request (at most 32 and the block's size).
  void RequestSense(SDKCmdC* pSense);

 protected:
  static bool DeveloperKeysHeld();
  // Sends one host adapter inquiry; false when the layer refused it.
  bool InquireAdapter(BYTE ucAdapter, SRB_HAInquiry* pSrb);
  void RaiseAlignment(const SRB_HAInquiry& srb, bool bTrace);
  void UnloadLayer();
  void ReapAbandoned(bool bFinal);

  BYTE* m_pTransferBuffer = nullptr;
  uint32_t m_dwTransferLength = 0;
  uint32_t m_dwInitFlags = 0;
  uint32_t m_dwTimeout = 0;
  uint32_t m_dwAppliedTimeout = 0;
  uint32_t m_dwSenseLength = 14;
  uint16_t m_wAlignment = 1;
  BYTE m_bProbing = 0;
  bool m_bResidualCount = false;  // the adapter reports the bytes a transfer did not move
  BYTE m_abAdapterPresent[8] = {};
  BYTE m_ucAdapterCount = 0;
  BYTE m_ucHostAdapter = 0;
  BYTE m_ucTarget = 0;
  BYTE m_ucLun = 0;
  BYTE m_abInquiryArea[401] = {};
  BYTE* m_pInquiry = m_abInquiryArea;  // aligned to m_wAlignment inside the area
  uint32_t m_dwInquiryLength = 0;
  std::unique_ptr<SDKAspiRequest> m_pRequest;  // the current (last) execute request
  std::vector<std::unique_ptr<SDKAspiRequest>> m_Abandoned;
  PFN_SendASPI32Command m_pfnSendASPI32Command = nullptr;
  PFN_GetASPI32SupportInfo m_pfnGetASPI32SupportInfo = nullptr;
  PFN_GetASPI32Buffer m_pfnGetASPI32Buffer = nullptr;
  PFN_FreeASPI32Buffer m_pfnFreeASPI32Buffer = nullptr;
  ASPI32BUFF m_AspiBuffer = {};
  HMODULE m_hAspiLibrary = nullptr;
  BYTE m_bAspi45 = 0;
  uint32_t m_dwMaxTransfer = 0xFFFFFFFFu;
  BYTE m_bAspiUnavailable = 0;
  BYTE m_bAspiRejected = 0;
  BYTE m_bFirstIterate = 0;
  uint32_t m_dwAspiFileVersion = 0;
  uint32_t m_dwSavedId = 0;
  // The enumeration's name and description texts, kept per device rather than once for the
  // process: another driver's enumeration would otherwise overwrite a text this one handed out.
  char m_szIterName[32] = {};
  char m_szIterDescription[40] = {};
};
