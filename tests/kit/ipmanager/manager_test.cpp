// The image-processing manager on its own: what the driver's start gives it, the bar-code type ids
// and their bits, the type tag both ways, the settings texts from the components (and without
// them), and the report of found codes into a recording chain element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IPTestDriver.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/ipmanager/CIPManager.h"
#include "platform/com.h"
#include "testhost/TestHost.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

namespace ip = km::ipcomp;
using iptest::IPTestDriverC;

// ---- Fake results, as a component would answer them ----

template <class I>
class IPManagerFake : public I {
 public:
  // Clears the out pointer before the check, so a refused caller is left with null. Besides the
  // two base interfaces only the id given to the constructor is accepted, which lets a test hand
  // over an object of the wrong kind.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!(riid == IID_IUnknown || riid == IID_IDispatch || riid == m_iid)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  // Only counts and never deletes, because the fakes live on the test's stack. A count of 0 would
  // go unnoticed here, so the tests compare refs afterwards.
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Starts at 1 for the test's own hold; code that pairs each AddRef with a Release brings it back
  // to 1.
  int refs = 1;

 protected:
  explicit IPManagerFake(const IID& iid) : m_iid(iid) {}
  static HRESULT Long(LONG* p, LONG v) {
    *p = v;
    return S_OK;
  }

 private:
  IID m_iid;
};

class FakeBarcode final : public IPManagerFake<ip::IIPBarcodeResult> {
 public:
  // Keeps the pointer, not a copy, so the text must outlive the fake; the tests pass string
  // literals.
  FakeBarcode(LONG mask, const char* text) : IPManagerFake(ip::IID_IIPBarcodeResult), m_mask(mask), m_text(text) {}
  HRESULT GetText(BSTR* p) override {
    *p = km::platform::BstrFromText(m_text);
    return S_OK;
  }
  HRESULT GetCodeType(LONG* p) override { return Long(p, m_mask); }
  // The four places differ from one another, so a report that swapped two of them, say width 33
  // and height 44, would fail the comparison.
  HRESULT GetLeft(LONG* p) override { return Long(p, 11); }
  HRESULT GetTop(LONG* p) override { return Long(p, 22); }
  HRESULT GetWidth(LONG* p) override { return Long(p, 33); }
  HRESULT GetHeight(LONG* p) override { return Long(p, 44); }

 private:
  LONG m_mask;
  const char* m_text;
};

// An item: its name (null: GetName fails) and a text value, or an object, or a value that fails.
class FakeItem final : public IPManagerFake<ip::IIPResultItem> {
 public:
  FakeItem(const char* name, const char* text, IUnknown* object = nullptr)
      : IPManagerFake(ip::IID_IIPResultItem), m_name(name), m_text(text), m_object(object) {}
  HRESULT GetName(BSTR* p) override {
    if (!m_name) return E_FAIL;
    *p = km::platform::BstrFromText(m_name);
    return S_OK;
  }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  // The object wins over the text when both are set. With neither, the call fails and leaves the
  // variant empty, since VariantInit has already run.
  HRESULT GetValue(VARIANT* p) override {
    VariantInit(p);
    if (m_object) {
      p->vt = VT_UNKNOWN;
      p->punkVal = m_object;
      // The variant carries a reference of its own, which the receiver gives back by clearing it;
      // the bar-code test checks that the count returns to 1.
      m_object->AddRef();
    } else if (m_text) {
      p->vt = VT_BSTR;
      p->bstrVal = km::platform::BstrFromText(m_text);
    } else {
      return E_FAIL;
    }
    return S_OK;
  }

 private:
  const char* m_name;
  const char* m_text;
  IUnknown* m_object;
};

class FakeResults final : public IPManagerFake<ip::IIPResults> {
 public:
  explicit FakeResults(std::vector<ip::IIPResultItem*> items) : IPManagerFake(ip::IID_IIPResults), m_items(std::move(items)) {}
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Item(LONG i, ip::IIPResultItem** pp) override {
    // Items count from 1, as in COM collections: i = 1 reads m_items[0], while 0 and size + 1
    // fail. Testing i < 1 first keeps a negative index from being cast to a huge size_t.
    if (i < 1 || static_cast<size_t>(i) > m_items.size() || !m_items[static_cast<size_t>(i - 1)]) return E_FAIL;
    *pp = m_items[static_cast<size_t>(i - 1)];
    (*pp)->AddRef();
    return S_OK;
  }
  HRESULT Count(LONG* p) override { return Long(p, static_cast<LONG>(m_items.size())); }

 private:
  // Borrowed pointers: the items must live as long as this list, and only Item adds a reference,
  // for its caller.
  std::vector<ip::IIPResultItem*> m_items;
};

// Answers nothing but GetResults; the page's own properties return E_NOTIMPL, so a report that
// depended on them would show up here.
class FakeResult final : public IPManagerFake<ip::IIPResult> {
 public:
  explicit FakeResult(ip::IIPResults* results) : IPManagerFake(ip::IID_IIPResult), m_results(results) {}
  HRESULT GetWidth(LONG*) override { return E_NOTIMPL; }
  HRESULT GetLength(LONG*) override { return E_NOTIMPL; }
  HRESULT GetBitsPerSample(LONG*) override { return E_NOTIMPL; }
  HRESULT GetSamplesPerPixel(LONG*) override { return E_NOTIMPL; }
  HRESULT GetPageTags(ULONG_PTR*) override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT OpenReader(void*) override { return E_NOTIMPL; }
  HRESULT GetResults(ip::IIPResults** pp) override {
    *pp = m_results;
    m_results->AddRef();
    return S_OK;
  }

 private:
  ip::IIPResults* m_results;
};

class IPManagerTest : public km::test::TempRootTest {
 protected:
  // Accepts S_FALSE as well as S_OK, since COM may already be started on this thread; both count
  // as a start that TearDown has to pair with CoUninitialize.
  void SetUp() override { ASSERT_GE(CoInitialize(nullptr), 0); }
  void TearDown() override { CoUninitialize(); }

  // The messages a report sends, as "L<tag>=<value>", "A<tag>=<text>" and "B".
  std::vector<std::string> Report(ip::IIPResultItem* item) {
    km::testhost::ChainElement next;
    std::vector<std::string> texts;
    // The text is copied while its message is being handled, because the recorded message keeps
    // only the pointer in param2, which need not be valid once the sender goes on.
    next.AnswerWith(ZON_TAG_SET_ASCII, [&texts](const km::testhost::ChainMessage& m) {
      const char* text = reinterpret_cast<const char*>(m.param2);
      texts.push_back(text ? text : "(null)");
      return 0;
    });
    FakeResults results({item});
    FakeResult result(&results);
    const SDKNextElement record{next.Function(), 0, next.Handle(), 0};
    m_manager.ReportResults(&result, record);
    std::vector<std::string> out;
    // Pairs the nth text message with the nth copied text; at() throws if the two ever fall out of
    // step.
    size_t text = 0;
    for (const auto& m : next.Messages()) {
      const std::string tag = std::to_string(m.param1 & 0xFFFF);
      // Only the low 16 bits of code and param1 are compared, and the value is narrowed to a
      // signed 32-bit number so that a negative one prints as such.
      if ((m.code & 0xFFFF) == ZON_TAG_SET_LONG) out.push_back("L" + tag + "=" + std::to_string(static_cast<int32_t>(m.param2)));
      if ((m.code & 0xFFFF) == ZON_TAG_SET_ASCII) out.push_back("A" + tag + "=" + texts.at(text++));
      if ((m.code & 0xFFFF) == ZON_DRV_BARDATAREADY) out.push_back("B");
    }
    // Every reference the manager took must be back by now. When ReportResults throws, these two
    // checks are not reached.
    EXPECT_EQ(results.refs, 1);
    EXPECT_EQ(result.refs, 1);
    return out;
  }

  km::testhost::TestHost m_host;
  IPTestDriverC m_driver;
  // Declared after m_driver, whose address it takes: members are built in order and destroyed in
  // reverse, so the driver outlives the manager.
  CIPManager m_manager{&m_driver};
};

TEST_F(IPManagerTest, TheDriversStartGivesTheManagerItsModes) {
  struct Case {
    int32_t key13100, key13200, key12050, key13150;
    bool componentMode;
    int32_t version;
    uint8_t settingsFlag;
  } cases[] = {
      {0, 0, 1, 2, false, 1, 0},  // nothing allowed: the defaults
      {1, 0, 1, 2, true, 1, 0},
      {0, 3, 1, 2, true, 2, 1},
      {0, 1, 2, 2, false, 2, 0},  // 12050 other than 1: no component mode
  };
  for (const Case& c : cases) {
    IPTestDriverC driver;
    driver.key13100 = c.key13100;
    driver.key13200 = c.key13200;
    driver.key12050 = c.key12050;
    driver.key13150 = c.key13150;
    // The keys are set before this call, as the start is what turns them into modes. In the third
    // case 13200 = 3 with 12050 = 1 gives component mode, version 2 and flag 1.
    driver.StartDriver();
    ASSERT_NE(driver.m_pIPManager, nullptr);
    EXPECT_EQ(driver.m_pIPManager->GetComponentMode(), c.componentMode);
    EXPECT_EQ(driver.m_pIPManager->GetBarcodeVersion(), c.version);
    EXPECT_EQ(driver.m_pIPManager->GetSettingsFlag(), c.settingsFlag);
  }
}

TEST_F(IPManagerTest, TypeIdsAndBitsFollowTheTable) {
  // Compared in order, including the closing 0. Component mode cuts the list to its first twelve
  // ids, again followed by a 0.
  const std::vector<int32_t> all = {1, 2, 3, 4, 8, 12, 13, 14, 15, 18, 21, 22, 31, 33, 17, 6, 34, 35, 5, 36, 32, 0};
  EXPECT_EQ(m_manager.GetBarcodeTypeIds(), all);
  m_manager.SetComponentMode(true);
  EXPECT_EQ(m_manager.GetBarcodeTypeIds(), (std::vector<int32_t>{1, 2, 3, 4, 8, 12, 13, 14, 15, 18, 21, 22, 0}));

  // Bit 0x01 stands for type 4 and 0x02 for type 3, so 0x3 gives two ids.
  m_manager.SetTypesFromMask(0x3);
  EXPECT_EQ(m_manager.GetBarcodeTypeCount(), 2);
  EXPECT_TRUE(m_manager.HasBarcodeType(3));
  EXPECT_TRUE(m_manager.HasBarcodeType(4));
  m_manager.ClearBarcodeTypes();
  m_manager.AddBarcodeType(4);
  m_manager.AddBarcodeType(1);
  // Type 4 gives 0x01 and type 1 gives 0x20, together 0x21, whatever the order they were added in.
  EXPECT_EQ(m_manager.GetTypeMask(), 0x21u);
  m_manager.SetTypesFromMask(0);
  EXPECT_EQ(m_manager.GetBarcodeTypeCount(), 0);
  EXPECT_EQ(m_manager.GetTypeMask(), 0u);
  // The list holds 32 ids.
  for (int i = 0; i < 40; ++i) m_manager.AddBarcodeType(1);
  // Repeated ids each take a place, so the same id fills the list; the last eight of the 40 are
  // dropped without an error.
  EXPECT_EQ(m_manager.GetBarcodeTypeCount(), 32);
}

TEST_F(IPManagerTest, TheTypeTagGivesAndTakesTheList) {
  iptest::TypeListTag& tag = m_driver.types;
  tag.values = {1, 0, 8, 4, 12, 0};
  m_manager.LoadTypesFromTag(&tag);
  EXPECT_TRUE(m_manager.IsTypeTagBound());
  EXPECT_EQ(m_manager.GetTypeMask(), 0x20u | 0x01u | 0x08u);  // 1, 4, 12; 0 and 8 skipped
  // Back in table order, the 8 it held after them, zeros up to the default count.
  tag.values = {8, 0, 0};
  // The manager dropped the 8 when loading, so it can only come from what the tag holds at this
  // moment: 1, 4, 12 from the list, then 8, then two zeros to make six.
  m_manager.StoreTypesToTag(&tag);
  EXPECT_EQ(tag.values, (std::vector<int32_t>{1, 4, 12, 8, 0, 0}));
  // A longer tag comes back to its default count.
  tag.values.assign(9, 5);
  m_manager.StoreTypesToTag(&tag);
  EXPECT_EQ(tag.values, (std::vector<int32_t>{1, 4, 12, 0, 0, 0}));
  // More ids than the tag holds: what fits, and nothing past its end.
  tag.defaults = 2;
  // With two places, 1 and 4 are written and 12 is left out; writesPastEnd would count a write
  // beyond them.
  m_manager.StoreTypesToTag(&tag);
  EXPECT_EQ(tag.values, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(tag.writesPastEnd, 0);
  // A tag of more ids than the list holds gives it 32.
  tag.values.assign(50, 2);
  m_manager.LoadTypesFromTag(&tag);
  EXPECT_EQ(m_manager.GetBarcodeTypeCount(), 32);
  // No tag: the list stays, unbound.
  m_manager.LoadTypesFromTag(nullptr);
  EXPECT_FALSE(m_manager.IsTypeTagBound());
  EXPECT_EQ(m_manager.GetBarcodeTypeCount(), 32);
}

// The driver's bar-code selection: its type list tag (0x69C, a tag this test's driver has and the
// model has not) into its manager's list, 0 and 8 left out, 32 at most; a driver without the tag
// leaves its manager's list as it is.
TEST_F(IPManagerTest, TheDriverTakesItsBarcodeSelectionFromTheTypeTag) {
  // The driver makes its own manager here, so the start has to come before m_pIPManager is used;
  // the fixture's m_manager plays no part.
  m_driver.StartDriver();
  CIPManager& manager = *m_driver.m_pIPManager;
  manager.AddBarcodeType(35);
  // The 0 in the middle is skipped and does not end the list, as the 2 behind it is still taken.
  // The 35 added before must go, because the selection replaces the list.
  m_driver.types.values = {13, 0, 8, 2, 0};
  m_driver.LoadIPSelection();
  EXPECT_EQ(manager.GetBarcodeTypeCount(), 2);
  EXPECT_TRUE(manager.HasBarcodeType(13) && manager.HasBarcodeType(2));
  EXPECT_FALSE(manager.HasBarcodeType(35));
  m_driver.types.values.assign(40, 4);
  m_driver.LoadIPSelection();
  EXPECT_EQ(manager.GetBarcodeTypeCount(), 32);

  class NoTypesDriver : public SDKDriverBaseC {
   public:
    const SDKDefValueEntry* GetDefaultValueTable() override { return m_table; }
    bool IsDialogOpen() override { return false; }
    SDKDefValueEntry m_table[1] = {};
  } plain;
  // Makes the manager without the full driver start, which this bare driver with its empty default
  // table does not need.
  plain.StartImageProcessing();
  plain.m_pIPManager->AddBarcodeType(35);
  plain.LoadIPSelection();
  EXPECT_EQ(plain.m_pIPManager->GetBarcodeTypeCount(), 1);
  EXPECT_TRUE(plain.m_pIPManager->HasBarcodeType(35));
}

TEST_F(IPManagerTest, SettingsTextsComeFromTheComponentsWhileThereAreNone) {
  // An empty text counts as none, so the getter gives null and not "".
  m_manager.SetProcessListText("");
  EXPECT_EQ(m_manager.GetProcessListText(), nullptr);
  // No component installed: nothing to ask.
  EXPECT_EQ(m_manager.GetBarcodeSettings(), nullptr);
  m_manager.SetPatchcodeSettings(true, nullptr);
  EXPECT_EQ(m_manager.GetPatchcodeSettings(), nullptr);

  // The manager has already been asked in vain by now; the answers below show that a failed
  // attempt is not remembered.
  km::test::InstallComponentServer(m_root);
  ASSERT_NE(m_manager.GetBarcodeSettings(), nullptr);
  EXPECT_STREQ(m_manager.GetBarcodeSettings(), "CodeTypes=33");
  m_manager.SetPatchcodeSettings(true, "");
  ASSERT_NE(m_manager.GetPatchcodeSettings(), nullptr);
  EXPECT_STREQ(m_manager.GetPatchcodeSettings(), "Codes=63");
  // With false the given text stands as it is, and a null stays null even though the component
  // could answer.
  m_manager.SetPatchcodeSettings(false, "Codes=2");
  EXPECT_STREQ(m_manager.GetPatchcodeSettings(), "Codes=2");
  m_manager.SetPatchcodeSettings(false, nullptr);
  EXPECT_EQ(m_manager.GetPatchcodeSettings(), nullptr);
  // A class without its key is not installed.
  m_manager.SetBarcodeSettings(nullptr);
  ASSERT_EQ(km::platform::RegisterInprocServer(ip::CLSID_BarcodeDetection, ""), 0u);
  EXPECT_EQ(m_manager.GetBarcodeSettings(), nullptr);
  // Version 2 asks another class, one still registered, so the text is there again.
  m_manager.SetBarcodeVersion(2);
  EXPECT_STREQ(m_manager.GetBarcodeSettings(), "CodeTypes=33");
}

TEST_F(IPManagerTest, PatchCodesAreReportedAsTheirTypeAndTextAfterZeroPlaces) {
  // The order matters: 1734 comes before 1733 here, while a bar code sends 1733 first. The zeros
  // go out even for a letter that gives no patch type.
  const std::vector<std::string> zeros = {"L1731=0", "L1732=0", "L1734=0", "L1733=0"};
  struct Case {
    const char* value;
    std::vector<std::string> then;
  } cases[] = {
      {"2", {"L1730=9", "A1735=PATCH2", "B"}},
      {"3", {"L1730=10", "A1735=PATCH3", "B"}},
      {"T", {"L1730=11", "A1735=PATCHT", "B"}},
      {"6", {}},  // another letter: the zeros only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    FakeItem item("Patchcode", c.value);
    std::vector<std::string> expected = zeros;
    expected.insert(expected.end(), c.then.begin(), c.then.end());
    EXPECT_EQ(Report(&item), expected);
  }
}

TEST_F(IPManagerTest, BarCodesAreReportedWithTheFirstTypeTheirMaskMatches) {
  // 0x21 holds the bits of types 4 and 1, and type 1 is reported because it stands earlier in the
  // table. A mask without a match drops only the 1730 message; text and place still follow.
  struct Case {
    const char* name;
    LONG mask;
    std::vector<std::string> expected;
  } cases[] = {
      {"a mask of two bits", 0x21,
       {"L1730=1", "A1735=KM-7", "L1731=11", "L1732=22", "L1733=33", "L1734=44", "B"}},
      {"Code 128", 0x01, {"L1730=4", "A1735=KM-7", "L1731=11", "L1732=22", "L1733=33", "L1734=44", "B"}},
      {"a mask of no row", 0x40000000, {"A1735=KM-7", "L1731=11", "L1732=22", "L1733=33", "L1734=44", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBarcode code(c.mask, "KM-7");
    FakeItem item("Barcode", nullptr, &code);
    EXPECT_EQ(Report(&item), c.expected);
    EXPECT_EQ(code.refs, 1);
  }
  // Items that are neither, or that cannot be read, send nothing.
  FakeItem other("Signature", "x"), nameless(nullptr, "2"), empty("Barcode", nullptr);
  EXPECT_TRUE(Report(&other).empty());
  EXPECT_TRUE(Report(&nameless).empty());
  EXPECT_TRUE(Report(&empty).empty());
  // A bar code whose value is not a bar-code result is a component error.
  FakeResults notACode({});
  FakeItem wrong("Barcode", nullptr, &notACode);
  EXPECT_THROW(Report(&wrong), SDKComponentErrorC);
}

}  // namespace
