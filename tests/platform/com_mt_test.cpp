// COM's least: a thread's initialisation (counted per thread) and the creation of registered
// in-process classes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/com.h"
#include "platform/modules.h"
#include "testsupport/TempRoot.h"

namespace {

// Must stay equal to the texts parsed and compared in ARegisteredClassIsCreatedByItsId.
constexpr GUID kComTestClass = {0x7472B8A5, 0xAD0E, 0x45EA, {0x88, 0x1D, 0x56, 0xFC, 0xC9, 0x65, 0x79, 0x24}};
constexpr IID kComTestInterface = {0x11112222, 0x3333, 0x4444, {1, 2, 3, 4, 5, 6, 7, 8}};

// Live ComTestObjects: raised by the constructor and lowered by the Release that reaches zero, so
// a value above 0 at the end of a test step shows a leak.
std::atomic<int> g_comObjects{0};

class ComTestObject final : public IUnknown {
 public:
  // The object starts with no references; the first comes from a QueryInterface that succeeds.
  ComTestObject() { ++g_comObjects; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!(riid == kComTestInterface || riid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *ppv = this;
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG Release() override {
    // The new count is kept in a local because m_refs is gone once the object has deleted itself,
    // and the return below still needs the number.
    const int left = --m_refs;
    if (left == 0) {
      --g_comObjects;
      delete this;
    }
    return static_cast<ULONG>(left);
  }

 private:
  // Private, so Release is the one way to destroy an object; an instance on the stack would not
  // compile.
  ~ComTestObject() = default;
  std::atomic<int> m_refs{0};
};

class ComTestFactory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The factory is a static that outlives its callers, so AddRef and Release return fixed numbers
  // and count nothing.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new ComTestObject;
    HRESULT hr = object->QueryInterface(riid, ppv);
    if (hr < 0) {
      // After a refused QueryInterface the count is still 0. Raising it to 1 and releasing it to 0
      // runs the normal deletion; a lone Release would reach -1 and leak the object.
      object->AddRef();
      object->Release();
    }
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT ComTestGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  static ComTestFactory factory;
  // Both the class and the requested interface must match, so a request for any interface but
  // IClassFactory is answered as an unregistered class.
  if (!(rclsid == kComTestClass) || !(riid == IID_IClassFactory)) return REGDB_E_CLASSNOTREG;
  *ppv = static_cast<IClassFactory*>(&factory);
  return S_OK;
}

// The first table offers the entry point under the name DllGetClassObject. The second offers the
// same function under another name, which makes a module that can be found but has no class
// objects.
KM_EXPORT_TABLE(ComTestServerExports, nullptr, nullptr,
                km::platform::Export("DllGetClassObject", &ComTestGetClassObject))
KM_EXPORT_TABLE(ComTestEmptyExports, nullptr, nullptr, km::platform::Export("Nothing", &ComTestGetClassObject))

class ComTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // Registering makes the modules known by name only; the class id is tied to a module later,
    // inside the test.
    m_server = km::platform::RegisterModule("COMTEST.DLL", ComTestServerExports());
    m_empty = km::platform::RegisterModule("COMEMPTY.DLL", ComTestEmptyExports());
  }
  void TearDown() override {
    km::platform::UnregisterModule(m_server);
    km::platform::UnregisterModule(m_empty);
  }
  HMODULE m_server = nullptr;
  HMODULE m_empty = nullptr;
};

TEST_F(ComTest, InitialisationIsCountedPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  HRESULT other = E_FAIL;
  // This thread already stands at 2, yet the new thread's first call must answer S_OK. The join
  // comes before other is read, so the two threads do not race on it.
  std::thread([&] {
    other = CoInitialize(nullptr);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  // Two calls match the S_OK and the S_FALSE above, since both of those answers count.
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many does nothing
  // S_OK shows that the extra call did not push the count below zero.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST_F(ComTest, ARegisteredClassIsCreatedByItsId) {
  GUID parsed{};
  // Lower-case digits are accepted, while GuidText writes capitals.
  ASSERT_EQ(km::platform::GuidFromText("{7472b8a5-AD0E-45EA-881D-56FCC9657924}", &parsed), S_OK);
  EXPECT_TRUE(parsed == kComTestClass);
  EXPECT_EQ(km::platform::GuidText(parsed), "{7472B8A5-AD0E-45EA-881D-56FCC9657924}");
  // The last group has 11 digits instead of 12.
  EXPECT_EQ(km::platform::GuidFromText("{7472B8A5-AD0E-45EA-881D-56FCC965792}", &parsed), CO_E_CLASSSTRING);

  void* object = nullptr;
  // The class is not registered yet either, so this answer shows that the thread's initialisation
  // is checked first.
  EXPECT_EQ(CoCreateInstance(kComTestClass, nullptr, CLSCTX_INPROC_SERVER, kComTestInterface, &object),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoCreateInstance(kComTestClass, nullptr, CLSCTX_INPROC_SERVER, kComTestInterface, &object),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(km::platform::RegisterInprocServer(kComTestClass, "COMTEST.DLL"), 0u);
  ASSERT_EQ(CoCreateInstance(kComTestClass, nullptr, CLSCTX_INPROC_SERVER, kComTestInterface, &object), S_OK);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(g_comObjects.load(), 1);
  static_cast<IUnknown*>(object)->Release();
  EXPECT_EQ(g_comObjects.load(), 0);
  // The object is created and then refuses the interface; the count of 0 afterwards depends on the
  // clean-up in CreateInstance.
  EXPECT_EQ(CoCreateInstance(kComTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(g_comObjects.load(), 0);
  // The factory only tests outer for null, so any non-null address serves here.
  auto* outer = reinterpret_cast<IUnknown*>(&parsed);
  EXPECT_EQ(CoCreateInstance(kComTestClass, outer, CLSCTX_INPROC_SERVER, kComTestInterface, &object),
            CLASS_E_NOAGGREGATION);

  // A server that is not there, or has no class objects.
  ASSERT_EQ(km::platform::RegisterInprocServer(kComTestClass, "MISSING.DLL"), 0u);
  EXPECT_EQ(CoCreateInstance(kComTestClass, nullptr, CLSCTX_INPROC_SERVER, kComTestInterface, &object),
            CO_E_DLLNOTFOUND);
  ASSERT_EQ(km::platform::RegisterInprocServer(kComTestClass, "COMEMPTY.DLL"), 0u);
  EXPECT_EQ(CoCreateInstance(kComTestClass, nullptr, CLSCTX_INPROC_SERVER, kComTestInterface, &object),
            CO_E_ERRORINDLL);
  ASSERT_EQ(km::platform::RegisterInprocServer(kComTestClass, ""), 0u);
  EXPECT_EQ(CoCreateInstance(kComTestClass, nullptr, CLSCTX_INPROC_SERVER, kComTestInterface, &object),
            REGDB_E_CLASSNOTREG);
  // The successful creation left an address in object, so null here means that a failing call
  // cleared it.
  EXPECT_EQ(object, nullptr);
  CoUninitialize();
}

}  // namespace
