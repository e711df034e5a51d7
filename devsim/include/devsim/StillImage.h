// The Still Image service, standing in front of the simulated scanners (Registry.h).
//
// Shapes follow the system's still-image interfaces: StiCreateInstance gives a service object
// (GetDeviceList, CreateDevice, GetSTILaunchInformation, Release); CreateDevice gives a device
// object (LockDevice, UnLockDevice, Escape, GetStatus, Release). Objects are reference counted
// and delete themselves when the last Release drops the count to 0. Results are HRESULT values
// (0 success, negative failure). Texts are UTF-16 (char16_t).
//
// The scanner's minidriver escape calls:
//   1      (kEscapeCommand) one SCSI command, described by the command record below given as
//          the input; the outcome goes to the status word the record points to, with the
//          sense bytes of a failed command in the 64 bytes of room that follow the status word
//          (status: 1 completed, 2 aborted, 4 error with sense, 0x80 invalid record,
//          0x82 no device);
//   2      (kEscapeQueryFlag) writes the device's 32-bit flag into the output (4 bytes) or,
//          without an output, into the input;
//   3      (kEscapePrepare) readies the device for commands; no data;
//   0x8000 (kEscapeSetTimeout) the input is the 32-bit command time-out in milliseconds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/interfaces/sti.h"
#include "platform/types.h"

namespace km::devsim {

class Km310;
struct ScannerSlot;

namespace sti {
// The escape calls, the command record's directions and sizes (platform/interfaces/sti.h).
using namespace ::sti;
inline constexpr DWORD kDirectionNone = STI_CMD_NONE;
inline constexpr DWORD kDirectionIn = STI_CMD_IN;
inline constexpr DWORD kDirectionOut = STI_CMD_OUT;

inline constexpr HRESULT kOk = 0;
inline constexpr HRESULT kErrNotImplemented = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT kErrNoAggregation = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT kErrInvalidParameter = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT kErrDeviceNotFound = static_cast<HRESULT>(0x80070002u);
inline constexpr HRESULT kErrNotReady = static_cast<HRESULT>(0x80070015u);
inline constexpr HRESULT kErrSharingViolation = static_cast<HRESULT>(0x80070020u);
inline constexpr HRESULT kErrLockTimeout = static_cast<HRESULT>(0x80070021u);
inline constexpr HRESULT kErrNoEvents = static_cast<HRESULT>(0x80070103u);
inline constexpr HRESULT kErrNotLocked = static_cast<HRESULT>(0x8007009Eu);
inline constexpr HRESULT kErrDeviceGone = static_cast<HRESULT>(0x8007048Fu);
inline constexpr HRESULT kErrMoreData = static_cast<HRESULT>(0x800700EAu);

inline constexpr DWORD kDeviceTypeScanner = 1;
inline constexpr DWORD kHardwareScsi = 1;    // StiDeviceInformation::dwHardwareConfiguration
inline constexpr DWORD kHardwareUsb = 4;

inline constexpr DWORD kStatusCompleted = 1;
inline constexpr DWORD kStatusAborted = 2;
inline constexpr DWORD kStatusError = 4;
inline constexpr DWORD kStatusInvalidRecord = 0x80;
inline constexpr DWORD kStatusNoDevice = 0x82;
}  // namespace sti

// The command record of escape function 1 (platform/interfaces/sti.h).
using ::StiCommandRecord;

// One entry of the device list. The texts belong to the service object and stay valid until
// its next GetDeviceList or its destruction.
struct StiDeviceInformation {
  DWORD dwSize = sizeof(StiDeviceInformation);
  DWORD dwDeviceType = sti::kDeviceTypeScanner;
  char16_t szDeviceInternalName[128] = {};
  DWORD dwGenericCapabilities = 0;
  DWORD dwHardwareConfiguration = sti::kHardwareUsb;
  const char16_t* pszVendorDescription = nullptr;
  const char16_t* pszDeviceDescription = nullptr;
  const char16_t* pszPortName = nullptr;
  const char16_t* pszPropProvider = nullptr;
  const char16_t* pszLocalName = nullptr;
};

struct StiDeviceStatus {
  DWORD dwOnlineState = 0;  // 1 when the scanner is attached and ready for commands
  DWORD dwSheetsInFeeder = 0;
};

class StiDevice {
 public:
  ULONG AddRef();
  ULONG Release();
  // Waits up to `milliseconds` for the device lock held by another device object.
  HRESULT LockDevice(DWORD milliseconds);
  HRESULT UnLockDevice();
  HRESULT Escape(DWORD function, void* input, DWORD inputSize, void* output, DWORD outputSize,
                 DWORD* outputUsed);
  HRESULT GetStatus(StiDeviceStatus* status);

 private:
  friend class StillImage;
  StiDevice(std::shared_ptr<ScannerSlot> slot, DWORD mode);
  ~StiDevice();
  // Runs the record's command; the data bytes moved go to *moved.
  HRESULT RunCommand(const StiCommandRecord& record, DWORD* moved);

  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<ScannerSlot> m_slot;
  DWORD m_mode;
  std::atomic<DWORD> m_timeoutMs{0};
  uint32_t m_initiator;
};

class StillImage {
 public:
  ULONG AddRef();
  ULONG Release();
  // Lists the attached USB scanners. `deviceType` 0 or kDeviceTypeScanner; flags are ignored.
  HRESULT GetDeviceList(DWORD deviceType, DWORD flags, DWORD* count,
                        const StiDeviceInformation** list);
  HRESULT CreateDevice(const char16_t* internalName, DWORD mode, StiDevice** device,
                       void* outer);
  // No scanner button event started this process: always kErrNoEvents.
  HRESULT GetSTILaunchInformation(char16_t* deviceName, DWORD* eventCode, char16_t* eventName);
  // A listed scanner's value: sti::kDriverKeyValue, its driver key (DriverKeyName) as REG_SZ in
  // UTF-16 with its NUL. kErrDeviceNotFound for another device or value, kErrMoreData (with the
  // size needed) for a short buffer.
  HRESULT GetDeviceValue(const char16_t* internalName, const char16_t* valueName, DWORD* type,
                         BYTE* data, DWORD* size);

 private:
  friend HRESULT StiCreateInstance(HINSTANCE, DWORD, StillImage**, void*);
  StillImage() = default;
  ~StillImage() = default;

  std::atomic<ULONG> m_refs{1};
  std::vector<StiDeviceInformation> m_list;
  std::vector<std::u16string> m_texts;
};

// Creates the service object. `version` must be kVersion (or 1); aggregation is refused.
HRESULT StiCreateInstance(HINSTANCE instance, DWORD version, StillImage** service, void* outer);

// How the system knows a simulated USB scanner of a number, as a device installation records it
// under HKEY_LOCAL_MACHINE and a device-change notice names it:
//   SYSTEM\CurrentControlSet\Control\DeviceClasses\<class>\<interface name, '\' as '#'>
//       "DeviceInstance" = the instance id
//   SYSTEM\CurrentControlSet\Enum\<instance id>   "Driver" = the driver key
// "sti.dll" writes these keys for every scanner it lists, as the system has them for an installed
// device.
// The still-image device class, and its text as the keys spell it.
inline constexpr GUID kStillImageClass = {0x6bdd1fc6, 0x810f, 0x11d0, {0xbe, 0xc7, 0x08, 0x00, 0x2b, 0xe2, 0x09, 0x2f}};
inline constexpr const char* kStillImageClassText = "{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
// "\\?\USB#VID_FFFF&PID_0310#KM310SIM0000#<class>": the scanner's device interface.
std::string DeviceInterfaceName(uint32_t number);
// "USB\VID_FFFF&PID_0310\KM310SIM0000": its device instance.
std::string DeviceInstanceId(uint32_t number);
// "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\0000": its driver key.
std::string DriverKeyName(uint32_t number);
// Writes the scanner's keys; false when the registry refuses them.
bool InstallDeviceKeys(uint32_t number);

}  // namespace km::devsim
