// The Still Image service and its device objects, routing escape calls to the simulated
// scanners.
#include "devsim/StillImage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "RegistryState.h"
#include "devsim/Registry.h"
#include "devsim/Target.h"
#include "platform/registry.h"

namespace km::devsim {

namespace {

constexpr uint32_t kStillImageInitiator = 1;  // this computer, as the scanner sees it

// Each char becomes one char16_t with no decoding, so this suits ASCII text only.
std::u16string WidenName(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Looks for this very slot object, by pointer, in the current list. A device object keeps its slot
// alive through the shared pointer, so holding a slot does not show that the scanner is still
// attached.
bool StillAttached(const std::shared_ptr<ScannerSlot>& slot) {
  auto slots = ScannerSlots();
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

void PutStatus(DWORD* status, DWORD value) { std::memcpy(status, &value, sizeof value); }

constexpr const char kDeviceClassesKey[] = "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr const char kEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum\\";
constexpr const char kUsbHardwareId[] = "USB#VID_FFFF&PID_0310";

// The remainder keeps the number at four digits: 7 gives KM310SIM0007, and so does 10007, so
// numbers 10000 apart share a serial.
std::string SerialOf(uint32_t number) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "KM310SIM%04u", number % 10000);
  return serial;
}

// A text value under a key of HKEY_LOCAL_MACHINE, the key made when missing.
bool WriteMachineText(const std::string& key, const char* name, const std::string& value) {
  HKEY hKey = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_QUERY_VALUE, nullptr, &hKey,
                     nullptr) != ERROR_SUCCESS)
    return false;
  // An installation already there is left as it is.
  char current[256] = "";
  DWORD type = 0, size = sizeof current;
  // Only an equal REG_SZ value counts as already there. A missing, different, differently typed or
  // too long value fails this test and is written below.
  bool ok = RegQueryValueEx(hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(current), &size) == ERROR_SUCCESS &&
            type == REG_SZ && value == current;
  if (!ok)
    ok = RegSetValueEx(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(hKey);
  return ok;
}

}  // namespace

std::string DeviceInterfaceName(uint32_t number) {
  return std::string("\\\\?\\") + kUsbHardwareId + "#" + SerialOf(number) + "#" + kStillImageClassText;
}

// Swapping the remaining # for a backslash turns the name into a registry path: number 7 gives
// USB\VID_FFFF&PID_0310\KM310SIM0007.
std::string DeviceInstanceId(uint32_t number) {
  std::string id = std::string(kUsbHardwareId) + "\\" + SerialOf(number);
  std::replace(id.begin(), id.end(), '#', '\\');
  return id;
}

std::string DriverKeyName(uint32_t number) {
  char key[64];
  std::snprintf(key, sizeof key, "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\%04u", number % 10000);
  return key;
}

// The interface name is full of backslashes, which would split it into subkeys, so they become #
// first: \\?\USB turns into ##?#USB. The Enum entry is tried only once the class entry is in
// place, and a failure there leaves the class entry behind.
bool InstallDeviceKeys(uint32_t number) {
  std::string interfaceKey = DeviceInterfaceName(number);
  std::replace(interfaceKey.begin(), interfaceKey.end(), '\\', '#');
  return WriteMachineText(std::string(kDeviceClassesKey) + kStillImageClassText + "\\" + interfaceKey,
                          "DeviceInstance", DeviceInstanceId(number)) &&
         WriteMachineText(kEnumKey + DeviceInstanceId(number), "Driver", DriverKeyName(number));
}

// --- the service ---------------------------------------------------------------------------

HRESULT StiCreateInstance(HINSTANCE, DWORD version, StillImage** service, void* outer) {
  if (!service) return sti::kErrInvalidParameter;
  *service = nullptr;
  if (outer) return sti::kErrNoAggregation;
  // Version 1 is accepted beside the current one. The output was already cleared above, so a
  // refused call leaves the caller with null.
  if (version != sti::kVersion && version != 1) return sti::kErrInvalidParameter;
  *service = new StillImage();
  return sti::kOk;
}

ULONG StillImage::AddRef() { return ++m_refs; }

ULONG StillImage::Release() {
  // The count is kept in a local because the member no longer exists after the delete.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// The array and the texts it points to belong to this service object. They stay valid until the
// next call, which clears both, or until the service is destroyed, so callers must copy what they
// want to keep.
HRESULT StillImage::GetDeviceList(DWORD deviceType, DWORD, DWORD* count,
                                  const StiDeviceInformation** list) {
  if (!count || !list) return sti::kErrInvalidParameter;
  *count = 0;
  *list = nullptr;
  m_list.clear();
  m_texts.clear();
  // Type 0 passes as well as the scanner type. Another type is no error: it gets success with a
  // count of 0 and a null list.
  if (deviceType != 0 && deviceType != sti::kDeviceTypeScanner) return sti::kOk;
  std::vector<std::shared_ptr<ScannerSlot>> usb;
  for (const auto& slot : ScannerSlots()) {
    if (slot->scanner.target->Config().connection == Connection::Usb) usb.push_back(slot);
  }
  // Texts first, so that the pointers into them stay put.
  m_texts.reserve(usb.size() * 4);
  // The order of these four pushes is fixed by the indexing below: device i owns texts i * 4 to i
  // * 4 + 3, so the second device uses 4 to 7.
  for (const auto& slot : usb) {
    m_texts.push_back(u"Tarvex Imaging Inc.");
    m_texts.push_back(WidenName(kStiDeviceDescription));
    m_texts.push_back(u"\\\\.\\Usbscan" + WidenName(std::to_string(slot->scanner.number)));
    m_texts.push_back(u"Tarvex KM-310");
  }
  for (size_t i = 0; i < usb.size(); ++i) {
    StiDeviceInformation info;
    const std::u16string name = WidenName(usb[i]->scanner.internalName);
    // Names are cut at 127 characters and no terminator is copied, so the end of the text comes
    // from what info holds initially.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 127), info.szDeviceInternalName);
    info.pszVendorDescription = m_texts[i * 4].c_str();
    info.pszDeviceDescription = m_texts[i * 4 + 1].c_str();
    info.pszPortName = m_texts[i * 4 + 2].c_str();
    info.pszPropProvider = nullptr;
    info.pszLocalName = m_texts[i * 4 + 3].c_str();
    m_list.push_back(info);
  }
  *count = static_cast<DWORD>(m_list.size());
  *list = m_list.empty() ? nullptr : m_list.data();
  return sti::kOk;
}

HRESULT StillImage::CreateDevice(const char16_t* internalName, DWORD mode, StiDevice** device,
                                 void* outer) {
  if (!device) return sti::kErrInvalidParameter;
  *device = nullptr;
  if (outer) return sti::kErrNoAggregation;
  // At least one of the status and data bits must be set, and no other bit may be.
  if (!internalName || mode == 0 || (mode & ~(sti::kModeStatus | sti::kModeData))) {
    return sti::kErrInvalidParameter;
  }
  auto slot = FindSlotByName(internalName);
  if (!slot) return sti::kErrDeviceNotFound;
  // A busy scanner refuses only opens that ask for data; a status-only open still succeeds.
  if ((mode & sti::kModeData) && slot->scanner.target->Config().faults.busy) {
    return sti::kErrSharingViolation;
  }
  *device = new StiDevice(std::move(slot), mode);
  return sti::kOk;
}

HRESULT StillImage::GetSTILaunchInformation(char16_t* deviceName, DWORD* eventCode,
                                            char16_t* eventName) {
  if (deviceName) deviceName[0] = 0;
  if (eventCode) *eventCode = 0;
  if (eventName) eventName[0] = 0;
  return sti::kErrNoEvents;
}

// Serves the usual two-step query: a call with null data returns the size in bytes, and a second
// call with that much room gets the text. A value name other than the driver key gives the same
// error as an unknown device.
HRESULT StillImage::GetDeviceValue(const char16_t* internalName, const char16_t* valueName, DWORD* type,
                                   BYTE* data, DWORD* size) {
  if (!internalName || !valueName || !size) return sti::kErrInvalidParameter;
  auto slot = FindSlotByName(internalName);
  if (!slot || std::u16string_view(valueName) != sti::kDriverKeyValue) return sti::kErrDeviceNotFound;
  const std::u16string key = WidenName(DriverKeyName(slot->scanner.number));
  // Counted in bytes with the terminator: the key has 43 characters, so 44 * 2 = 88.
  const DWORD needed = static_cast<DWORD>((key.size() + 1) * sizeof(char16_t));
  if (type) *type = REG_SZ;
  // The caller's room is saved before the size is overwritten, so even a too small buffer learns
  // how much is needed.
  const DWORD room = *size;
  *size = needed;
  if (!data) return sti::kOk;
  if (room < needed) return sti::kErrMoreData;
  std::memcpy(data, key.c_str(), needed);
  return sti::kOk;
}

// --- the device ----------------------------------------------------------------------------

StiDevice::StiDevice(std::shared_ptr<ScannerSlot> slot, DWORD mode)
    : m_slot(std::move(slot)), m_mode(mode), m_initiator(kStillImageInitiator) {}

// Gives up a lock still held, since otherwise the slot would keep pointing to a destroyed owner
// and other devices could not lock it.
StiDevice::~StiDevice() {
  std::lock_guard lock(m_slot->lockMutex);
  if (m_slot->lockOwner == this) {
    m_slot->lockOwner = nullptr;
    m_slot->lockFree.notify_all();
  }
}

ULONG StiDevice::AddRef() { return ++m_refs; }

ULONG StiDevice::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT StiDevice::LockDevice(DWORD milliseconds) {
  std::unique_lock lock(m_slot->lockMutex);
  // The present owner passes at once, so locking twice succeeds. Nothing is counted, though, and a
  // single UnLockDevice frees the slot.
  auto free = [&] { return m_slot->lockOwner == nullptr || m_slot->lockOwner == this; };
  // The wait lets go of the mutex while it sleeps, so the owner can unlock meanwhile. With 0
  // milliseconds this is a plain try.
  if (!m_slot->lockFree.wait_for(lock, std::chrono::milliseconds(milliseconds), free)) {
    return sti::kErrLockTimeout;
  }
  m_slot->lockOwner = this;
  return sti::kOk;
}

HRESULT StiDevice::UnLockDevice() {
  std::lock_guard lock(m_slot->lockMutex);
  if (m_slot->lockOwner != this) return sti::kErrNotLocked;
  m_slot->lockOwner = nullptr;
  m_slot->lockFree.notify_all();
  return sti::kOk;
}

HRESULT StiDevice::GetStatus(StiDeviceStatus* status) {
  if (!status) return sti::kErrInvalidParameter;
  // A detached scanner is not an error here: the call succeeds with the online state and sheet
  // count both 0.
  const bool attached = StillAttached(m_slot);
  status->dwOnlineState = attached ? 1 : 0;
  status->dwSheetsInFeeder =
      attached ? static_cast<DWORD>(m_slot->scanner.target->SheetsInFeeder()) : 0;
  return sti::kOk;
}

HRESULT StiDevice::Escape(DWORD function, void* input, DWORD inputSize, void* output,
                          DWORD outputSize, DWORD* outputUsed) {
  if (outputUsed) *outputUsed = 0;
  switch (function) {
    case sti::kEscapeCommand: {
      if (!input || inputSize < sizeof(StiCommandRecord)) return sti::kErrInvalidParameter;
      StiCommandRecord record;
      // The record is copied, so the input needs no particular alignment, but its pStatus and
      // pData still point to the caller's memory.
      std::memcpy(&record, input, sizeof record);
      DWORD moved = 0;
      const HRESULT hr = RunCommand(record, &moved);
      // The byte count is handed back even when the command failed. A missing or short output
      // buffer is passed over, leaving outputUsed at 0.
      if (output && outputSize >= sizeof moved) {
        std::memcpy(output, &moved, sizeof moved);
        if (outputUsed) *outputUsed = sizeof moved;
      }
      return hr;
    }
    case sti::kEscapeQueryFlag: {
      const DWORD flag = m_slot->scanner.target->Config().escapeFlag;
      if (output && outputSize >= sizeof flag) {
        std::memcpy(output, &flag, sizeof flag);
        if (outputUsed) *outputUsed = sizeof flag;
      } else if (input && inputSize >= sizeof flag) {
        // Without a usable output buffer the flag is written back into the input buffer, and
        // outputUsed stays 0.
        std::memcpy(input, &flag, sizeof flag);
      } else {
        return sti::kErrInvalidParameter;
      }
      return sti::kOk;
    }
    case sti::kEscapePrepare:
      return StillAttached(m_slot) ? sti::kOk : sti::kErrDeviceGone;
    case sti::kEscapeSetTimeout: {
      if (!input || inputSize < sizeof(DWORD)) return sti::kErrInvalidParameter;
      DWORD ms;
      std::memcpy(&ms, input, sizeof ms);
      // Applies to later commands whose record carries a timeout of 0; RunCommand prefers the
      // record's own value.
      m_timeoutMs = ms;
      return sti::kOk;
    }
    default:
      return sti::kErrNotImplemented;
  }
}

// The result travels on two levels. The HRESULT fails only when there is no pStatus to write to;
// every other outcome, including a bad record or a lost scanner, returns kOk and is told apart by
// the status value.
HRESULT StiDevice::RunCommand(const StiCommandRecord& record, DWORD* moved) {
  if (!record.pStatus) return sti::kErrInvalidParameter;
  // Sense data goes directly behind the status DWORD, so the buffer at pStatus must hold
  // kSenseRoom bytes more than the status itself.
  uint8_t* room = reinterpret_cast<uint8_t*>(record.pStatus) + sizeof(DWORD);
  // The length bound keeps the target from being given more bytes than abCommand holds. Null pData
  // is fine while the data length is 0. A device opened for status only ends up here too.
  const bool badRecord =
      record.wCommandLength == 0 || record.wCommandLength > sizeof record.abCommand ||
      record.dwDirection > sti::kDirectionOut || (record.dwDataLength > 0 && !record.pData) ||
      !(m_mode & sti::kModeData);
  if (badRecord) {
    PutStatus(record.pStatus, sti::kStatusInvalidRecord);
    return sti::kOk;
  }
  if (!StillAttached(m_slot)) {
    PutStatus(record.pStatus, sti::kStatusNoDevice);
    return sti::kOk;
  }
  Direction direction = Direction::None;
  if (record.dwDirection == sti::kDirectionIn) direction = Direction::In;
  if (record.dwDirection == sti::kDirectionOut) direction = Direction::Out;
  ExecContext context;
  context.initiator = m_initiator;
  context.timeoutMs = record.dwTimeout ? record.dwTimeout : m_timeoutMs.load();
  Km310& target = *m_slot->scanner.target;
  const ExecResult result =
      target.Execute(record.abCommand, record.wCommandLength, static_cast<uint8_t*>(record.pData),
                     record.dwDataLength, direction, context);
  *moved = result.transferred;
  // Good status alone is not enough: a command that timed out still takes the error path below.
  if (result.status == scsi_status::kGood && !result.aborted && !result.timedOut) {
    PutStatus(record.pStatus, sti::kStatusCompleted);
    return sti::kOk;
  }
  // The whole room is cleared first, so no old bytes remain behind a shorter sense block.
  std::memset(room, 0, sti::kSenseRoom);
  std::memcpy(room, result.sense.data(), result.sense.size());
  // An abort takes precedence; a timeout without one is reported as kStatusError.
  PutStatus(record.pStatus, result.aborted ? sti::kStatusAborted : sti::kStatusError);
  return sti::kOk;
}

}  // namespace km::devsim
