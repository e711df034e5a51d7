// The still-image I/O object: the Still Image service, its device list and one device.
#include "kit/device/ScsiIoTypeSTI.h"

#include <cstring>

#include "kit/base/SDKTrace.h"
#include "platform/modules.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/version.h"

namespace {

// Finds the scanners known to the Still Image service and drives one of them. The constructor runs
// ListDevices, which loads the library, creates the service object and fills m_Records. The caller
// then picks a record's internal name, hands it to SetDeviceName and calls Open; commands, locks
// and escapes go through m_pStiDevice from then on. Failures on the way leave pointers null or
// flags clear, and the later methods test those instead of reporting an error. Unload takes
// everything down in the reverse order.
std::string Ansi(const char16_t* text, size_t maxBytes) {
  std::string out;
  if (!text) return out;
  char buffer[512] = {};
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, static_cast<int>(sizeof(buffer)),
                              nullptr, nullptr);
  // The conversion returns 0 when it fails, also when the text does not fit in the 512 bytes, so
  // an overlong text comes back empty and not cut short.
  if (n > 0) out.assign(buffer, strnlen(buffer, sizeof(buffer)));
  if (out.size() > maxBytes) out.resize(maxBytes);
  return out;
}

// The Still Image service is there on every platform but Windows NT up to 4, Windows 95 and
// Win32s.
bool PlatformHasStillImage(const OSVERSIONINFO& v) {
  constexpr DWORD kWin32s = 0, kWindows9x = 1, kWindowsNt = 2;
  if (v.dwPlatformId == kWin32s) return false;
  if (v.dwPlatformId == kWindowsNt) return v.dwMajorVersion > 4;
  // Windows 95 reports 4.0 and Windows 98 reports 4.10, so the minor version has to be tested as
  // well.
  if (v.dwPlatformId == kWindows9x) return !(v.dwMajorVersion == 4 && v.dwMinorVersion == 0);
  return true;
}

}  // namespace

// The function is looked up at run time because older kernels do not export it. A missing export
// or a failed call counts as "not WOW64".
bool ScsiIoTypeSTI::IsWow64() {
  using IsWow64ProcessProc = BOOL (*)(HANDLE, BOOL*);
  HMODULE kernel = GetModuleHandle("kernel32");
  auto proc = reinterpret_cast<IsWow64ProcessProc>(
      kernel ? GetProcAddress(kernel, "IsWow64Process") : nullptr);
  BOOL wow64 = FALSE;
  return proc && proc(GetCurrentProcess(), &wow64) && wow64;
}

ScsiIoTypeSTI::ScsiIoTypeSTI(int32_t iPackingType) : m_iPackingType(iPackingType) {
  ListDevices();
}

ScsiIoTypeSTI::~ScsiIoTypeSTI() { Unload(); }

// Each early return leaves the object usable but with an empty record list; Open then does nothing
// when there is no service object.
void ScsiIoTypeSTI::ListDevices() {
  m_bOpen = m_bNameChosen = m_bLocked = m_bNameChanged = 0;
  m_wszDeviceName.clear();
  m_Records.clear();

  SDKPrint(SDK_TRACE_UNKNOWN, "STI: Checking platform");
  OSVERSIONINFO version{};
  // GetVersionEx fails unless the structure's size is filled in first.
  version.dwOSVersionInfoSize = sizeof(version);
  if (!GetVersionEx(&version)) return;
  SDKPrint(SDK_TRACE_UNKNOWN, "Id: %x  Major: %x  Minor: %x", version.dwPlatformId,
           version.dwMajorVersion, version.dwMinorVersion);
  if (!PlatformHasStillImage(version)) return;

  SDKPrint(SDK_TRACE_UNKNOWN, "STI: Load STI");
  // The flag limits the search to the system directory, so a library of the same name beside the
  // program or in the current directory is not picked up.
  m_hStiLibrary = LoadLibraryEx("STI.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m_hStiLibrary) return;
  m_pfnStiCreateInstance =
      reinterpret_cast<PFN_StiCreateInstanceW>(GetProcAddress(m_hStiLibrary, "StiCreateInstanceW"));
  SDKPrint(SDK_TRACE_UNKNOWN, "STI: CreateInstance");
  if (!m_pfnStiCreateInstance ||
      m_pfnStiCreateInstance(GetModuleHandle(nullptr), sti::kVersion, &m_pStillImage, nullptr) < 0) {
    // Open, Close and the lock methods take a non-null pointer to mean a working service, so it
    // must be null after a failed creation. The library stays loaded until Unload.
    m_pStillImage = nullptr;
    return;
  }

  SDKPrint(SDK_TRACE_UNKNOWN, "STI: GetDeviceList");
  DWORD count = 0;
  const STI_DEVICE_INFORMATIONW* list = nullptr;
  // An empty list with a null pointer is a valid answer; a null pointer together with a count
  // above zero is treated as a failure, since the loops below would read through it.
  if (m_pStillImage->GetDeviceList(0, 0, &count, &list) < 0 || (count && !list)) {
    SDKPrint(SDK_TRACE_UNKNOWN, "STI: GetDeviceList FAILED!!!");
    return;
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "STI: GetDeviceList says %d devices", static_cast<int>(count));

  auto addRecord = [this](const STI_DEVICE_INFORMATIONW& info) {
    StiDeviceRecord record{};
    // The limit is one less than the field's size. As the record starts zeroed, the memcpy below
    // always leaves a terminating zero.
    std::string description = Ansi(info.pszDeviceDescription, sizeof(record.szDescription) - 1);
    memcpy(record.szDescription, description.data(), description.size());
    size_t n = 0;
    // Copies at most 128 characters and stops early at the terminator; the rest of the field keeps
    // its zeros.
    while (n < 128 && info.szDeviceInternalName[n]) {
      record.wszInternalName[n] = info.szDeviceInternalName[n];
      ++n;
    }
    m_Records.push_back(record);
  };

  // Started by a scanner's button: only the scanner that raised the event is offered.
  char16_t launchName[129] = {};
  char16_t eventName[129] = {};
  DWORD eventCode = 0;
  // This call fails when the program was not started by a device event. In that case, or when the
  // named scanner is not in the list, control falls through to the loop that offers all devices.
  if (m_pStillImage->GetSTILaunchInformation(launchName, &eventCode, eventName) >= 0) {
    for (DWORD i = 0; i < count; ++i) {
      if (std::u16string_view(list[i].szDeviceInternalName) == std::u16string_view(launchName)) {
        SDKPrint(SDK_TRACE_UNKNOWN, "STI: found");
        addRecord(list[i]);
        SDKPrint(SDK_TRACE_UNKNOWN, "STI: found by event!");
        return;
      }
    }
  }
  for (DWORD i = 0; i < count; ++i) {
    SDKPrint(SDK_TRACE_UNKNOWN, "STI: Device[%d]", static_cast<int>(i));
    SDKPrint(SDK_TRACE_UNKNOWN, "STI:   Name         = %s",
             Ansi(list[i].pszDeviceDescription, 255).c_str());
    SDKPrint(SDK_TRACE_UNKNOWN, "STI:   InternalName = %s",
             Ansi(list[i].szDeviceInternalName, 255).c_str());
    SDKPrint(SDK_TRACE_UNKNOWN, "STI:   PortName = %s", Ansi(list[i].pszPortName, 255).c_str());
    addRecord(list[i]);
  }
}

// The order matters. Close tests both the service pointer and the library handle, so it must run
// before they are cleared, and the service object must be released before FreeLibrary, because its
// code lives in that library. A second call finds only nulls and does nothing.
void ScsiIoTypeSTI::Unload() {
  Close();
  if (m_pStillImage) m_pStillImage->Release();
  m_pStillImage = nullptr;
  if (m_hStiLibrary) FreeLibrary(m_hStiLibrary);
  m_hStiLibrary = nullptr;
  m_pfnStiCreateInstance = nullptr;
  m_Records.clear();
}

// An index out of range gives null. The pointer goes into m_Records, so it is good only until the
// list is filled again or cleared by Unload.
const StiDeviceRecord* ScsiIoTypeSTI::GetRecord(int32_t i) const {
  if (i < 0 || i >= GetRecordCount()) return nullptr;
  return &m_Records[static_cast<size_t>(i)];
}

const char16_t* ScsiIoTypeSTI::GetRecordName(int32_t i) const {
  const StiDeviceRecord* record = GetRecord(i);
  return record ? record->wszInternalName : nullptr;
}

// Stores the name without touching a device that is already open; the next Open makes the switch.
// The changed flag is not taken back here: going from A to B and back to A before Open still
// causes a reopen. Null is stored as an empty name.
void ScsiIoTypeSTI::SetDeviceName(const char16_t* pszName) {
  std::u16string name = pszName ? pszName : u"";
  if (name != m_wszDeviceName) m_bNameChanged = 1;
  m_wszDeviceName = name;
  m_bNameChosen = 1;
}

void ScsiIoTypeSTI::Open() {
  // Cleared ahead of all the returns below, so even an Open that keeps the current device makes
  // QueryEscapeFlag ask again.
  m_bEscapeFlagKnown = 0;
  if (!m_pStillImage || !m_hStiLibrary) return;
  // An open device is kept as long as the name has not changed; otherwise it has to be released
  // before another is created.
  if (m_bOpen) {
    if (!m_bNameChanged) return;
    Close();
  }
  m_bNameChanged = 0;
  SDKPrint(SDK_TRACE_UNKNOWN, "STI: calling CreateDevice in open");
  if (m_wszDeviceName.empty()) return;
  IStiDevice* device = nullptr;
  HRESULT hr = m_pStillImage->CreateDevice(m_wszDeviceName.c_str(), sti::kModeStatus | sti::kModeData,
                                           &device, nullptr);
  if (hr < 0 || !device) {
    SDKPrint(SDK_TRACE_UNKNOWN, "STI: CreateDevice() failed. hResult==0x%08x",
             static_cast<unsigned>(hr));
    // The buffer starts zeroed, so the trace prints an empty text if the system has no message for
    // the code.
    char text[256] = {};
    FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                  static_cast<DWORD>(hr), 0, text, sizeof(text), nullptr);
    SDKPrint(SDK_TRACE_UNKNOWN, "Error means: %s", text);
    return;
  }
  m_pStiDevice = device;
  m_bOpen = 1;
  // The device's driver key, which device-change notices are matched against.
  char16_t key[260] = {};
  // One character less than the buffer is offered: 260 characters take 520 bytes, and 518 are
  // passed. The last character therefore stays zero and the length can be measured even if the
  // value comes without a terminator.
  DWORD type = 0, size = sizeof(key) - sizeof(char16_t);
  if (m_pStillImage->GetDeviceValue(m_wszDeviceName.c_str(), sti::kDriverKeyValue, &type,
                                    reinterpret_cast<BYTE*>(key), &size) >= 0 &&
      type == REG_SZ)
    m_wszDriverKeyName.assign(key, std::u16string_view(key).size());
  SDKPrint(SDK_TRACE_UNKNOWN, "STI: done with open");
}

// Does nothing unless a device is really open, so it can be called at any time, as Unload does.
void ScsiIoTypeSTI::Close() {
  if (m_pStillImage && m_hStiLibrary && m_bOpen && m_pStiDevice) {
    m_pStiDevice->Release();
    m_pStiDevice = nullptr;
    m_bOpen = 0;
    m_wszDriverKeyName.clear();
  }
}

// False means that the device refused the lock. With no open device, or with the lock already
// held, nothing is asked and the answer is true, so true alone does not prove that a lock is held.
bool ScsiIoTypeSTI::LockDevice(DWORD dwMilliseconds) {
  if (!m_pStillImage || !m_hStiLibrary || !m_bOpen || m_bLocked || !m_pStiDevice) return true;
  if (m_pStiDevice->LockDevice(dwMilliseconds) < 0) {
    m_bLocked = 0;
    return false;
  }
  m_bLocked = 1;
  return true;
}

void ScsiIoTypeSTI::UnlockDevice() {
  if (m_pStillImage && m_hStiLibrary && m_bOpen && m_bLocked && m_pStiDevice) {
    m_pStiDevice->UnLockDevice();
    m_bLocked = 0;
  }
}

// Asks the device once and keeps the answer until the next Open. The value starts at 0 and the
// call's result is not looked at, so a device that leaves it untouched reads as false. Only
// exactly 1 counts as set.
bool ScsiIoTypeSTI::QueryEscapeFlag() {
  if (m_bEscapeFlagKnown) return m_bEscapeFlag != 0;
  DWORD value = 0;
  if (m_pStiDevice) {
    m_pStiDevice->Escape(sti::kEscapeQueryFlag, &value, sizeof(value), nullptr, 0, nullptr);
  }
  m_bEscapeFlag = value == 1 ? 1 : 0;
  m_bEscapeFlagKnown = 1;
  return m_bEscapeFlag != 0;
}

int32_t ScsiIoTypeSTI::SendCommand(StiCommandRecord* pRecord, DWORD* pdwMoved) {
  if (!m_bOpen || !m_pStiDevice) {
    SDKPrint(SDK_TRACE_UNKNOWN, "64BIT Custom - NOT OPEN 523\n");
    return 0;
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "64BIT Custom - NOT 64BIT 545\n");
  // The record is the input and the moved count is the whole output; without a pointer for the
  // count, an output size of 0 is passed. The result of the call is not handed on: this method
  // returns 0 on all paths.
  m_pStiDevice->Escape(sti::kEscapeCommand, pRecord, sizeof(*pRecord), pdwMoved,
                       pdwMoved ? static_cast<DWORD>(sizeof(*pdwMoved)) : 0, nullptr);
  return 0;
}

int32_t ScsiIoTypeSTI::Escape(void* pInput, DWORD dwInputSize, DWORD dwFunction, void* pOutput,
                              DWORD dwOutputSize) {
  SDKPrint(SDK_TRACE_UNKNOWN, "64BIT Custom2 - Helper2\n");
  if (m_bOpen && m_pStiDevice) {
    m_pStiDevice->Escape(dwFunction, pInput, dwInputSize, pOutput, dwOutputSize, nullptr);
  }
  return 0;
}
