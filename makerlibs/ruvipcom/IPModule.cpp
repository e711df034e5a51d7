// The component server's module: its class factory, its registration as an installation makes it
// (every class under HKEY_CLASSES_ROOT "CLSID\{id}\InprocServer32", the module's full path), and
// the count of its live objects.
#include <atomic>

#include "ComObject.h"
#include "IPSteps.h"
#include "platform/modules.h"
#include "platform/ui/resources.h"

// Binds the server to its module: attaching records the instance handle and registers the
// resources, and detaching undoes both. The exported functions hand out class factories, write or
// clear the registration and tell whether objects are still alive. A request for a class runs from
// DllGetClassObject through a CClassFactory to CreateObject, with the class id carried in the
// factory. ServerClasses() decides both which ids are answered and which are registered. Attaching
// must come before DllRegisterServer, which takes the module's path from the recorded handle.
extern const km::platform::ui::ResourceTable kRuvIPComResources;

namespace km::ipcom {

namespace {

std::atomic<HINSTANCE>& Instance() {
  static std::atomic<HINSTANCE> instance{nullptr};
  return instance;
}

class CClassFactory final : public IClassFactory {
 public:
  // The factory counts itself as a live object, so DllCanUnloadNow answers S_FALSE as long as a
  // caller still holds one.
  explicit CClassFactory(const CLSID& clsid) : m_clsid(clsid) { ++LiveObjects(); }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown || riid == IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv) *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateObject(m_clsid, riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~CClassFactory() { --LiveObjects(); }
  CLSID m_clsid;
  std::atomic<ULONG> m_refs{1};
};

BOOL AttachServer(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Instance() = instance;
    km::platform::ui::RegisterModuleResources(instance, kRuvIPComResources);
  } else if (reason == DLL_PROCESS_DETACH) {
    km::platform::ui::UnregisterModuleResources(instance);
    Instance() = nullptr;
  }
  return TRUE;
}

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An unknown id is refused here, before a factory exists that could not make its object.
  bool known = false;
  for (const CLSID& c : ServerClasses()) known = known || c == rclsid;
  if (!known) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new CClassFactory(rclsid);
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  // The factory starts with one reference and a successful QueryInterface adds the caller's.
  // Dropping the first leaves the caller as sole owner, or deletes the factory when riid was
  // refused.
  factory->Release();
  return hr;
}

HRESULT DllRegisterServer() {
  char path[MAX_PATH] = "";
  if (!GetModuleFileName(Instance(), path, sizeof path)) return E_FAIL;
  for (const CLSID& c : ServerClasses())
    if (km::platform::RegisterInprocServer(c, path) != ERROR_SUCCESS) return E_FAIL;
  return S_OK;
}

HRESULT DllUnregisterServer() {
  for (const CLSID& c : ServerClasses()) km::platform::RegisterInprocServer(c, "");
  return S_OK;
}

HRESULT DllCanUnloadNow() { return LiveObjects() == 0 ? S_OK : S_FALSE; }

int32_t ComponentObjectCount() { return LiveObjects(); }

}  // namespace

// A static inside the function is made at its first use, so the count is ready whichever object
// asks first.
std::atomic<int>& LiveObjects() {
  static std::atomic<int> count{0};
  return count;
}

HINSTANCE ServerInstance() { return Instance(); }

}  // namespace km::ipcom

using km::platform::Export;
KM_MODULE_EXPORTS(&km::ipcom::AttachServer, nullptr, Export("DllGetClassObject", &km::ipcom::DllGetClassObject),
                  Export("DllRegisterServer", &km::ipcom::DllRegisterServer),
                  Export("DllUnregisterServer", &km::ipcom::DllUnregisterServer),
                  Export("DllCanUnloadNow", &km::ipcom::DllCanUnloadNow),
                  Export("ComponentObjectCount", &km::ipcom::ComponentObjectCount))
