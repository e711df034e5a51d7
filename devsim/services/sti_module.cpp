// "sti.dll": the Still Image service of the simulated scanners, offered through the service
// and device interfaces the still-image I/O object calls. Each interface object wraps the
// simulated service's object of the same kind and passes every call on.
#include <cstring>
#include <new>
#include <vector>

#include "devsim/Registry.h"
#include "devsim/StillImage.h"
#include "devsim/Target.h"
#include "kit/device/StiInterface.h"
#include "platform/modules.h"

namespace {

namespace dev = km::devsim;

// Adapts the simulated Still Image objects to reference-counted interfaces. StiCreateInstanceW
// wraps the inner service in a Service, whose CreateDevice wraps each opened device in a Device.
// Most other calls are forwarded with their result unchanged, while GetDeviceList converts the
// records into an array the Service owns. A wrapper starts with one reference, which belongs to
// the caller, and gives up its inner object when the last reference goes.
class Device final : public IStiDevice {
 public:
  explicit Device(dev::StiDevice* device) : m_device(device) {}
  ULONG AddRef() override { return ++m_refs; }
  // The new count is kept in a local because m_refs no longer exists once the object has deleted
  // itself.
  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT LockDevice(DWORD ms) override { return m_device->LockDevice(ms); }
  HRESULT UnLockDevice() override { return m_device->UnLockDevice(); }
  HRESULT Escape(DWORD function, void* input, DWORD inputSize, void* output, DWORD outputSize,
                 DWORD* used) override {
    return m_device->Escape(function, input, inputSize, output, outputSize, used);
  }

 private:
  // Private, so outside code can end the object only through Release.
  ~Device() { m_device->Release(); }
  dev::StiDevice* m_device;
  ULONG m_refs = 1;
};

class Service final : public IStillImageW {
 public:
  explicit Service(dev::StillImage* service) : m_service(service) {}
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  // The returned array is m_list's own storage. It stays valid until the next successful call or
  // until the Service is destroyed, so the caller must not free it.
  HRESULT GetDeviceList(DWORD type, DWORD flags, DWORD* count,
                        const STI_DEVICE_INFORMATIONW** list) override {
    if (!count || !list) return dev::sti::kErrInvalidParameter;
    const dev::StiDeviceInformation* devices = nullptr;
    DWORD n = 0;
    // Results go to locals first; the caller's outputs are then cleared before the check, so a
    // failure leaves a count of 0 and a null list.
    HRESULT hr = m_service->GetDeviceList(type, flags, &n, &devices);
    *count = 0;
    *list = nullptr;
    if (hr < 0) return hr;
    // The listed scanners are installed devices: the system's device tree holds their keys.
    for (const dev::AttachedScanner& scanner : dev::AttachedScanners())
      if (scanner.target->Config().connection == dev::Connection::Usb) dev::InstallDeviceKeys(scanner.number);
    // Value-initialised entries leave any field the loop does not set at zero. Refilling the
    // vector also ends the array handed out by an earlier call.
    m_list.assign(n, STI_DEVICE_INFORMATIONW{});
    for (DWORD i = 0; i < n; ++i) {
      STI_DEVICE_INFORMATIONW& out = m_list[i];
      const dev::StiDeviceInformation& in = devices[i];
      out.dwSize = sizeof(out);
      out.dwDeviceType = in.dwDeviceType;
      std::memcpy(out.szDeviceInternalName, in.szDeviceInternalName, sizeof(out.szDeviceInternalName));
      // Ends the name at element 127 even if the source filled the whole array.
      out.szDeviceInternalName[127] = 0;
      out.dwGenericCapabilities = in.dwGenericCapabilities;
      out.dwHardwareConfiguration = in.dwHardwareConfiguration;
      out.pszVendorDescription = in.pszVendorDescription;
      out.pszDeviceDescription = in.pszDeviceDescription;
      out.pszPortName = in.pszPortName;
      out.pszPropProvider = in.pszPropProvider;
      out.pszLocalName = in.pszLocalName;
    }
    *count = n;
    *list = m_list.data();
    return hr;
  }
  HRESULT CreateDevice(const char16_t* name, DWORD mode, IStiDevice** device, void* outer) override {
    if (!device) return dev::sti::kErrInvalidParameter;
    *device = nullptr;
    dev::StiDevice* inner = nullptr;
    HRESULT hr = m_service->CreateDevice(name, mode, &inner, outer);
    if (hr < 0) return hr;
    auto* wrapped = new (std::nothrow) Device(inner);
    if (!wrapped) {
      // No wrapper exists to own the inner device, so its reference must be given back here.
      inner->Release();
      return static_cast<HRESULT>(0x8007000Eu);  // out of memory
    }
    *device = wrapped;
    return hr;
  }
  HRESULT GetSTILaunchInformation(char16_t* deviceName, DWORD* eventCode, char16_t* eventName) override {
    return m_service->GetSTILaunchInformation(deviceName, eventCode, eventName);
  }
  HRESULT GetDeviceValue(const char16_t* deviceName, const char16_t* valueName, DWORD* type, BYTE* data,
                         DWORD* size) override {
    return m_service->GetDeviceValue(deviceName, valueName, type, data, size);
  }

 private:
  ~Service() { m_service->Release(); }
  dev::StillImage* m_service;
  ULONG m_refs = 1;
  // Backs the pointer GetDeviceList hands out, so it must live as long as the Service.
  std::vector<STI_DEVICE_INFORMATIONW> m_list;
};

HRESULT StiCreateInstanceW(HINSTANCE instance, DWORD version, IStillImageW** service, void* outer) {
  if (!service) return dev::sti::kErrInvalidParameter;
  *service = nullptr;
  dev::StillImage* inner = nullptr;
  HRESULT hr = dev::StiCreateInstance(instance, version, &inner, outer);
  if (hr < 0) return hr;
  auto* wrapped = new (std::nothrow) Service(inner);
  if (!wrapped) {
    // As in CreateDevice, the inner object would otherwise be left without an owner.
    inner->Release();
    return static_cast<HRESULT>(0x8007000Eu);
  }
  *service = wrapped;
  return hr;
}

// The version text repeats the numbers in kVersion, so the two must change together.
const km::platform::VersionString kStrings[] = {
    {"FileVersion", "6.1.7600.16385"},
    {"ProductName", "Still Image service"},
};
const km::platform::VersionRecord kVersion = {
    {6, 1, 7600, 16385}, {6, 1, 7600, 16385}, 0, 0x00040004u, 2, 0, 0x0409, 1200, kStrings, 2};

}  // namespace

// The first argument is null because this module needs no work when it is loaded or unloaded.
KM_MODULE_EXPORTS(nullptr, &kVersion, km::platform::Export("StiCreateInstanceW", &StiCreateInstanceW))
