// Automation's least: counted UTF-16 texts and their 8-bit form, variants and their conversions,
// and OleRun.
#include <gtest/gtest.h>

#include <string>

#include "platform/com.h"

namespace {

// An object that counts its references; answers IDispatch only when asked to.
class AutomationCounted final : public IDispatch {
 public:
  // The flag is fixed at construction and decides whether QueryInterface grants IDispatch, so one
  // class serves as both the object that converts and the one that refuses.
  explicit AutomationCounted(bool dispatch) : m_dispatch(dispatch) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || (m_dispatch && riid == IID_IDispatch)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    // A refusal hands out null and takes no reference, so the caller has nothing to release.
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  // Reaching zero deletes nothing: the objects live on a test's stack, and refs can still be read
  // after the last release.
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  // Starts at 1 for the test's own reference, so balanced calls bring it back to 1.
  int refs = 1;

 private:
  bool m_dispatch;
};

TEST(ComAutomationTest, TextsKeepTheirCountAndTheirAnsiCharacters) {
  BSTR text = km::platform::BstrFromText("Caf\xE9 \x80 1");  // e acute and the euro sign of 1252
  ASSERT_NE(text, nullptr);
  // Eight characters: C, a, f, e acute, space, euro, space, 1. The accent is therefore at index 3,
  // the euro at 5, and index 8 is the terminator, which the count leaves out.
  EXPECT_EQ(SysStringLen(text), 8u);
  EXPECT_EQ(text[3], u'\u00E9');
  EXPECT_EQ(text[5], u'\u20AC');
  EXPECT_EQ(text[8], 0);
  EXPECT_EQ(km::platform::TextFromBstr(text), "Caf\xE9 \x80 1");
  SysFreeString(text);

  // A counted text may hold a 0; null is the empty text.
  const OLECHAR withZero[] = {u'a', 0, u'b'};
  BSTR counted = SysAllocStringLen(withZero, 3);
  EXPECT_EQ(SysStringLen(counted), 3u);
  // The length is given because a std::string built from the bare literal would end at the 0.
  EXPECT_EQ(km::platform::TextFromBstr(counted), std::string("a\0b", 3));
  SysFreeString(counted);
  // Null gives null back rather than an allocated empty text, and the length, conversion and free
  // calls below accept it.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(km::platform::BstrFromText(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(km::platform::TextFromBstr(nullptr), "");
  SysFreeString(nullptr);
}

TEST(ComAutomationTest, VariantsConvertBetweenTheirTypes) {
  // number is used just when from is VT_I4, and text when it is VT_BSTR. The wanted values are
  // compared after a success only. 2147483647 is the largest LONG, so the row one above it must
  // fail instead of wrapping.
  struct Case {
    const char* name;
    VARTYPE from;
    LONG number;
    const char* text;
    VARTYPE to;
    HRESULT hr;
    LONG wantNumber;
    const char* wantText;
  } cases[] = {
      {"number to text", VT_I4, -42, nullptr, VT_BSTR, S_OK, 0, "-42"},
      {"text to number", VT_BSTR, 0, "2147483647", VT_I4, S_OK, 2147483647, nullptr},
      {"text past the range", VT_BSTR, 0, "2147483648", VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"text that is no number", VT_BSTR, 0, "12a", VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"empty text", VT_BSTR, 0, "", VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"text to text", VT_BSTR, 0, "PATCH2", VT_BSTR, S_OK, 0, "PATCH2"},
      {"nothing to a number", VT_EMPTY, 0, nullptr, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {"a type outside the list", VT_I4, 1, nullptr, 7, DISP_E_BADVARTYPE, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = c.from;
    if (c.from == VT_I4) src.lVal = c.number;
    if (c.from == VT_BSTR) src.bstrVal = km::platform::BstrFromText(c.text);
    EXPECT_EQ(VariantChangeType(&dst, &src, 0, c.to), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(dst.vt, c.to);
      if (c.to == VT_I4) {
        EXPECT_EQ(dst.lVal, c.wantNumber);
      }
      if (c.to == VT_BSTR) {
        EXPECT_EQ(km::platform::TextFromBstr(dst.bstrVal), c.wantText);
      }
    } else {
      // A failed conversion leaves the target as VariantInit made it, so clearing it below is
      // harmless.
      EXPECT_EQ(dst.vt, VT_EMPTY);
    }
    // A conversion in place replaces the value.
    if (c.hr == S_OK) {
      EXPECT_EQ(VariantChangeType(&src, &src, 0, c.to), S_OK);
      EXPECT_EQ(src.vt, c.to);
    }
    // src may have changed type in place, so it is cleared through its current vt rather than by
    // freeing the text it began with.
    EXPECT_EQ(VariantClear(&src), S_OK);
    EXPECT_EQ(VariantClear(&dst), S_OK);
  }
}

TEST(ComAutomationTest, ObjectsInVariantsAreCountedAndReleased) {
  AutomationCounted dispatch(true), plain(false);
  VARIANT v, out;
  VariantInit(&v);
  VariantInit(&out);
  v.vt = VT_DISPATCH;
  v.pdispVal = &dispatch;
  // A variant owns the reference it holds and VariantClear gives it back, so storing the pointer
  // by hand needs this AddRef. The count goes from 1 to 2 here, to 3 with the converted copy, and
  // back to 1 after both clears.
  dispatch.AddRef();
  ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.vt, VT_UNKNOWN);
  EXPECT_EQ(dispatch.refs, 3);
  EXPECT_EQ(VariantClear(&out), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(dispatch.refs, 1);

  // An object without IDispatch does not become one.
  v.vt = VT_UNKNOWN;
  v.punkVal = &plain;
  plain.AddRef();
  EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_DISPATCH), E_NOINTERFACE);
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(plain.refs, 1);
}

TEST(ComAutomationTest, OleRunRunsAnyObjectButNull) {
  AutomationCounted object(false);
  EXPECT_EQ(OleRun(&object), S_OK);
  EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
  // 0x17 is 1 + 2 + 4 + 0x10: in-process server, in-process handler, local server and remote
  // server.
  EXPECT_EQ(CLSCTX_ALL, 0x17u);
}

}  // namespace
