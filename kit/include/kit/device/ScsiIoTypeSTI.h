// ScsiIoTypeSTI: every call into the Still Image service for the pass-through transport. It
// loads "sti.dll", creates the service object, lists the still-image devices, opens one, locks
// and unlocks it, and sends the minidriver's escape calls (the command record, the flag query,
// and free escape calls for the driver).
//
// This is a native 64-bit process, so the command record goes to the minidriver as it lies in
// memory, on the calling thread; no worker thread and no packed form are needed. Callers
// serialise the calls (the driver's SCSI I/O lock and the device lock count).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/device/StiInterface.h"
#include "platform/types.h"

// One listed device: its description (ANSI, what MatchSTI reads first) and internal name.
struct StiDeviceRecord {
  char szDescription[128];
  char16_t wszInternalName[129];
};
static_assert(sizeof(StiDeviceRecord) == 386);

class ScsiIoTypeSTI {
 public:
  // Loads the service and lists its devices; without the service the list is empty.
  explicit ScsiIoTypeSTI(int32_t iPackingType = 0);
  // Closes the device, releases the service and unloads "sti.dll".
  ~ScsiIoTypeSTI();
  ScsiIoTypeSTI(const ScsiIoTypeSTI&) = delete;
  ScsiIoTypeSTI& operator=(const ScsiIoTypeSTI&) = delete;

  void SetDeviceName(const char16_t* pszName);
  bool IsNameChosen() const { return m_bNameChosen != 0; }
  const std::u16string& GetDeviceName() const { return m_wszDeviceName; }

  int32_t GetRecordCount() const { return static_cast<int32_t>(m_Records.size()); }
  const StiDeviceRecord* GetRecord(int32_t i) const;
  const char16_t* GetRecordName(int32_t i) const;

  int32_t GetPackingType() const { return m_iPackingType; }
  bool IsServiceLoaded() const { return m_pStillImage != nullptr; }
  bool IsOpen() const { return m_bOpen != 0; }
  // The open device's driver key name as the service reports it (sti::kDriverKeyValue); empty
  // while no device is open or when the service has none.
  const std::u16string& GetDriverKeyName() const { return m_wszDriverKeyName; }
  bool IsLocked() const { return m_bLocked != 0; }

  void Open();
  void Close();
  bool LockDevice(DWORD dwMilliseconds);
  void UnlockDevice();
  // Escape function 1 with the record; the outcome is in the record's status word, the number of
  // data bytes moved in *pdwMoved when given (left as it was by a minidriver that does not tell).
  // Always 0.
  int32_t SendCommand(StiCommandRecord* pRecord, DWORD* pdwMoved = nullptr);
  // True when the minidriver answers escape function 2 with 1; asked once per Open.
  bool QueryEscapeFlag();
  // A free escape call (function 0x8000 with the time-out, 3 to prepare). Always 0.
  int32_t Escape(void* pInput, DWORD dwInputSize, DWORD dwFunction, void* pOutput,
                 DWORD dwOutputSize);

  // True for a 32-bit process on 64-bit Windows ("IsWow64Process" of "kernel32").
  static bool IsWow64();

 private:
  void ListDevices();
  void Unload();

  BYTE m_bOpen = 0;
  BYTE m_bNameChosen = 0;
  int32_t m_iPackingType;
  BYTE m_bLocked = 0;
  IStillImageW* m_pStillImage = nullptr;
  IStiDevice* m_pStiDevice = nullptr;
  HMODULE m_hStiLibrary = nullptr;
  PFN_StiCreateInstanceW m_pfnStiCreateInstance = nullptr;
  std::u16string m_wszDeviceName;
  std::u16string m_wszDriverKeyName;
  std::vector<StiDeviceRecord> m_Records;
  BYTE m_bNameChanged = 0;
  BYTE m_bEscapeFlag = 0;
  BYTE m_bEscapeFlagKnown = 0;
};
