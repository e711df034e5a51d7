// The component server as an installation leaves it: its classes registered by their ids with the
// module's full path, a class without its key not installed; every step's name, settings text and
// clone; and the processing list's positions, removal and text form.
#include <string>
#include <vector>

#include "IPComTest.h"
#include "platform/modules.h"
#include "testsupport/MakerModules.h"

namespace {

using ipcomtest::IPComTest;
using ipcomtest::Text;
namespace ip = km::ipcomp;

// Creates the component server's classes through COM and checks what a client sees: which ids can
// be created, what each step says about itself, and how a list orders, saves and restores its
// steps. Step and List hand out a reference that the test has to Release, and give null if
// creation fails, which is why the tests check the pointer before using it. Name and Settings turn
// the returned string into a std::string, and Names walks a whole list, so one expectation can
// compare a complete order or settings text.
class IPComServerTest : public IPComTest {
 protected:
  ip::IIPStep* Step(const CLSID& clsid) { return Create<ip::IIPStep>(clsid, ip::IID_IIPStep); }
  ip::IIPProcessList* List() { return Create<ip::IIPProcessList>(ip::CLSID_ProcessList, ip::IID_IIPProcessList); }
  static std::string Name(ip::IIPStep* step) {
    BSTR name = nullptr;
    EXPECT_EQ(step->GetName(&name), S_OK);
    return Text(name);
  }
  static std::string Settings(ip::IIPStep* step) {
    BSTR text = nullptr;
    EXPECT_EQ(step->GetSettings(&text), S_OK);
    return Text(text);
  }
  // Gives back the result instead of expecting S_OK, because the tests also pass texts that must
  // be refused. The string stays the caller's, so it is freed here whatever the answer.
  static HRESULT SetSettings(ip::IIPStep* step, const char* text) {
    BSTR b = km::platform::BstrFromText(text);
    const HRESULT hr = step->SetSettings(b);
    SysFreeString(b);
    return hr;
  }
  // Positions in a list count from 1, so the loop runs to n inclusive. Item hands out a reference
  // each time, released once the name is read; if Count fails, n stays 0 and the result is empty.
  static std::vector<std::string> Names(ip::IIPProcessList* list) {
    std::vector<std::string> out;
    LONG n = 0;
    EXPECT_EQ(list->Count(&n), S_OK);
    for (LONG i = 1; i <= n; ++i) {
      ip::IIPStep* s = nullptr;
      EXPECT_EQ(list->Item(i, &s), S_OK);
      out.push_back(Name(s));
      s->Release();
    }
    return out;
  }
};

TEST_F(IPComServerTest, ClassesAreRegisteredWithTheFullPathAndAMissingKeyIsNotInstalled) {
  EXPECT_EQ(km::platform::InprocServerOf(ip::CLSID_Deskew), km::test::ComponentServerPath());
  EXPECT_EQ(km::platform::InprocServerOf(ip::CLSID_Smoothing), km::test::ComponentServerPath());
  void* p = nullptr;
  // In process only: a request for servers of other kinds alone finds none.
  EXPECT_EQ(CoCreateInstance(ip::CLSID_Deskew, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  // An empty path leaves the class with no server to load, so creating it fails just as for an id
  // that was never registered, and p stays null.
  ASSERT_EQ(km::platform::RegisterInprocServer(ip::CLSID_PatchcodeDetection, ""), 0u);
  EXPECT_EQ(CoCreateInstance(ip::CLSID_PatchcodeDetection, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);
  // A class the server does not have.
  ASSERT_EQ(km::platform::RegisterInprocServer(GUID{1, 2, 3, {4}}, km::test::ComponentServerPath()), 0u);
  // Here the id does lead to a module, so it is the module that refuses: CLASS_E_CLASSNOTAVAILABLE
  // instead of REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(GUID{1, 2, 3, {4}}, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
            CLASS_E_CLASSNOTAVAILABLE);
  // An interface a class does not answer.
  EXPECT_EQ(CoCreateInstance(ip::CLSID_Deskew, nullptr, CLSCTX_INPROC_SERVER, ip::IID_IIPBarcodeDetection, &p),
            E_NOINTERFACE);
}

TEST_F(IPComServerTest, EveryStepHasItsNameSettingsAndClone) {
  struct Case {
    const CLSID& clsid;
    const char* name;
    // The text of a newly created step, that is its defaults; empty for a step without settings.
    const char* settings;
    const char* changed;  // a settings text the step takes
  } cases[] = {
      {ip::CLSID_BarcodeDetection, "BinaryBarcodeDetection", "CodeTypes=33", "CodeTypes=1"},
      {ip::CLSID_BarcodeDetectionV2, "BinaryBarcodeDetectionV2", "CodeTypes=33", "CodeTypes=0x20"},
      {ip::CLSID_PatchcodeDetection, "BinaryPatchcodeDetection", "Codes=63", "Codes=2"},
      {ip::CLSID_Deskew, "Deskew", "AutoAngle=1;MaxAngle=100;FillColor=16777215;Direction=2", "Direction=3"},
      {ip::CLSID_BlackBorderRemoval, "BlackOverscanRemoval",
       "FillMode=0;ColorThreshold=97;ColorContrast=70;GreyThreshold=100;GreyContrast=100", "FillMode=1;GreyContrast=90"},
      {ip::CLSID_Crop, "Crop", "Margin=0", "Margin=25"},
      {ip::CLSID_BorderRemoval, "BorderRemoval", "", ""},
      {ip::CLSID_Dilation, "Dilation", "Size=1", "Size=3"},
      {ip::CLSID_Erosion, "Erosion", "Size=1", "Size=2"},
      {ip::CLSID_HalftoneRemoval, "HalftoneRemoval", "", ""},
      {ip::CLSID_HoleRemoval, "HoleRemoval", "", ""},
      {ip::CLSID_InvertImage, "InvertImage", "", ""},
      {ip::CLSID_LineRemoval, "LineRemoval", "MinLength=100", "MinLength=40"},
      {ip::CLSID_NoiseRemoval, "NoiseRemoval", "MaxSize=2", "MaxSize=4"},
      {ip::CLSID_Skeleton, "Skeleton", "", ""},
      {ip::CLSID_Smoothing, "Smoothing", "Level=1", "Level=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ip::IIPStep* step = Step(c.clsid);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Name(step), c.name);
    EXPECT_EQ(Settings(step), c.settings);
    EXPECT_EQ(SetSettings(step, c.changed), S_OK);
    // Read back instead of taken from the table: a changed text may name only some of the settings
    // or write a number in hexadecimal, while the step answers with all of them in its own form.
    const std::string changed = Settings(step);
    // A text it cannot read changes nothing.
    for (const char* bad : {"Unknown=1", "Size", "Size=x", "Size=1;Size=2", "=4"})
      EXPECT_EQ(SetSettings(step, bad), E_INVALIDARG) << bad;
    // Dilation shows why this matters: it stands at Size=3, and "Size=1;Size=2" begins with a pair
    // that is valid alone. The repeated name must refuse the whole text, so the step may not apply
    // pairs while it is still reading.
    EXPECT_EQ(Settings(step), changed);
    ip::IIPStep* clone = nullptr;
    ASSERT_EQ(step->Clone(&clone), S_OK);
    EXPECT_NE(clone, step);
    EXPECT_EQ(Name(clone), c.name);
    // Compared with the changed settings, not the defaults, so a clone that was merely a new step
    // of the same class would fail wherever the two differ.
    EXPECT_EQ(Settings(clone), changed);
    clone->Release();
    step->Release();
  }
}

TEST_F(IPComServerTest, AListKeepsItsStepsInPlaceAndTheirSettingsInItsText) {
  ip::IIPProcessList* list = List();
  ASSERT_NE(list, nullptr);
  // The test keeps its own reference to each step until the end, so removing steps or clearing the
  // list cannot leave these pointers dangling.
  ip::IIPStep* deskew = Step(ip::CLSID_Deskew);
  ip::IIPStep* crop = Step(ip::CLSID_Crop);
  ip::IIPStep* code = Step(ip::CLSID_BarcodeDetectionV2);
  // Differs from the default of 0, so the saved text and the restored step can prove that the
  // setting went with the step.
  EXPECT_EQ(SetSettings(crop, "Margin=12"), S_OK);
  // The order grows from Crop, to Crop and the bar code step, to Deskew, Crop and the bar code
  // step. With three steps in place, 4 is the last position Insert takes, so 5 is refused.
  EXPECT_EQ(list->Insert(crop, 1), S_OK);
  EXPECT_EQ(list->Insert(code, 2), S_OK);   // count + 1 appends
  EXPECT_EQ(list->Insert(deskew, 1), S_OK);  // 1 goes first
  EXPECT_EQ(list->Insert(deskew, 5), DISP_E_BADINDEX);
  EXPECT_EQ(list->Insert(nullptr, 1), E_POINTER);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Deskew", "Crop", "BinaryBarcodeDetectionV2"}));
  LONG at = -1;
  BSTR name = km::platform::BstrFromText("Crop");
  // Looks the step up by its name and answers with its position counted from 1, here 2.
  EXPECT_EQ(list->IndexOf(name, &at), S_OK);
  SysFreeString(name);
  EXPECT_EQ(at, 2);

  BSTR text = nullptr;
  ASSERT_EQ(list->GetText(&text), S_OK);
  // The string itself is still needed: it goes back into SetText below and is freed only after
  // that.
  const std::string saved = km::platform::TextFromBstr(text);
  EXPECT_NE(saved.find("{E0534517-728E-4D88-9739-A922AAD33C69}:Margin=12"), std::string::npos) << saved;

  VARIANT index;
  VariantInit(&index);
  index.vt = VT_I4;
  index.lVal = 1;
  EXPECT_EQ(list->Remove(index), S_OK);  // later steps move up
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Crop", "BinaryBarcodeDetectionV2"}));
  // Two steps are left, so 3 is one past the end. Insert would take that position to append, but
  // Remove takes only existing ones.
  index.lVal = 3;
  EXPECT_EQ(list->Remove(index), DISP_E_BADINDEX);
  EXPECT_EQ(list->Clear(), S_OK);
  EXPECT_TRUE(Names(list).empty());

  // The text gives the same steps with their settings back.
  ASSERT_EQ(list->SetText(text), S_OK);
  SysFreeString(text);
  // The text was saved before the removal, so Deskew is back in first place as well.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Deskew", "Crop", "BinaryBarcodeDetectionV2"}));
  ip::IIPStep* restored = nullptr;
  ASSERT_EQ(list->Item(2, &restored), S_OK);
  EXPECT_EQ(Settings(restored), "Margin=12");
  restored->Release();
  // Until this call the pointer still holds the address of the step just released; the null after
  // it shows that Item clears its result when it fails.
  EXPECT_EQ(list->Item(4, &restored), DISP_E_BADINDEX);
  EXPECT_EQ(restored, nullptr);

  // A text it cannot read keeps the steps before the fault.
  BSTR broken = km::platform::BstrFromText(
      "{A41AFC58-D28F-4ABF-BBA4-4BB76426E051}:Direction=1|{E0534517-728E-4D88-9739-A922AAD33C69}:Margin=oops|"
      "{683CD6A8-1E1D-43D0-8F3C-2B84D61DB4EB}:");
  // The three earlier steps are gone and only Deskew from the new text stays: reading stops at the
  // margin that is no number, so the id after it is not added either.
  EXPECT_EQ(list->SetText(broken), E_INVALIDARG);
  SysFreeString(broken);
  EXPECT_EQ(Names(list), std::vector<std::string>{"Deskew"});
  BSTR empty = km::platform::BstrFromText("");
  // An empty text is valid and stands for a list without steps, unlike the broken one above.
  EXPECT_EQ(list->SetText(empty), S_OK);
  SysFreeString(empty);
  EXPECT_TRUE(Names(list).empty());

  deskew->Release();
  crop->Release();
  code->Release();
  list->Release();
}

}  // namespace
