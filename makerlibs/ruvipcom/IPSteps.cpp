// The step classes and the table of the server's classes.
//
// The filters this server lists but whose image work it does not do (border, halftone and hole
// removal, dilation, erosion, line and noise removal, skeleton, smoothing) keep their name,
// settings and clones and leave the page as it is.
#include "IPSteps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ComObject.h"

namespace km::ipcom {

// Creates the server's objects by class id and carries out the page work of its steps.
// CreateObject looks the id up in kClasses, calls the entry's maker and asks the new object for
// the wanted interface; NewStep and Clone go the same way. Each step is one object with two faces,
// a COM interface for clients and a CStepCore for the server, and CoreOf leads from the first to
// the second. Typed setters, settings text and the settings dialog all write the same m_settings,
// which Run reads afresh on each call.
IUnknown* NewProcessList();
IUnknown* NewImageObject();
IUnknown* NewSettingsDialog();

namespace ip = km::ipcomp;

namespace {

// A step object: the COM side (interface I, answered with its own id) over the server's side.
template <class I>
class CStepObject : public CDispatchImpl<I>, public CStepCore {
 public:
  // Holds the ids by reference and the name by pointer, without copying them, so all three must
  // outlive the object.
  CStepObject(const CLSID& clsid, const char* name, const IID& iid, CIPSettings settings)
      : CStepCore(std::move(settings)), m_clsid(clsid), m_name(name), m_iid(iid) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // The cast matters: the CStepCore part lies at another address than the COM part, and CoreOf
    // turns the void pointer straight back into a CStepCore. Callers must not release what they
    // get here.
    if (riid == IID_CStepCore) {
      if (!ppv) return E_POINTER;
      *ppv = static_cast<CStepCore*>(this);
      return S_OK;
    }
    return this->Answer(riid, ppv, {&ip::IID_IIPStep, &m_iid});
  }
  HRESULT GetName(BSTR* pName) override { return OutText(pName, m_name); }
  // Makes a fresh object of the same class through the class table, then overwrites its default
  // settings with this step's. Other state, such as the last angle of a deskew step, is not
  // carried over.
  HRESULT Clone(IIPStep** ppStep) override {
    if (!ppStep) return E_POINTER;
    *ppStep = NewStep(m_clsid);
    if (!*ppStep) return E_OUTOFMEMORY;
    CoreOf(*ppStep)->Settings() = m_settings;
    return S_OK;
  }
  HRESULT GetSettings(BSTR* pSettings) override { return OutText(pSettings, m_settings.Text()); }
  HRESULT SetSettings(BSTR settings) override {
    return m_settings.Parse(km::platform::TextFromBstr(settings)) ? S_OK : E_INVALIDARG;
  }
  const CLSID& ClassId() const override { return m_clsid; }
  const char* Name() const override { return m_name; }
  IIPStep* Step() override { return this; }

 private:
  const CLSID& m_clsid;
  const char* m_name;
  const IID& m_iid;
};

// The filters answered through the common step interface.
class CFilterStep final : public CStepObject<ip::IIPStep> {
 public:
  enum class Work { None, Invert, Crop };
  CFilterStep(const CLSID& clsid, const char* name, CIPSettings settings, Work work)
      : CStepObject(clsid, name, ip::IID_IIPStep, std::move(settings)), m_work(work) {}

  HRESULT Run(CIPPage& page, CIPFindings&, bool& changed) override {
    if (m_work == Work::Invert) {
      // Complements each byte, so 0 becomes 255 and 200 becomes 55; a second run restores the
      // page.
      for (uint8_t& b : page.data) b = static_cast<uint8_t>(~b);
      changed = true;
    } else if (m_work == Work::Crop) {
      // Margin counts hundredths of an inch: 25 on a 300 dpi page gives 25 * 300 / 100 = 75
      // pixels. The crop stands before the || so that it runs even when changed is already true,
      // and an earlier true is kept.
      changed = CropToContent(page, m_settings.Get("Margin") * page.Dpi() / 100) || changed;
    }
    return S_OK;
  }

 private:
  // Cuts the page to the box of its dark pixels and a margin; false when it has none.
  static bool CropToContent(CIPPage& page, int32_t margin) {
    std::vector<uint8_t> dark(static_cast<size_t>(page.width));
    // These start values mean that nothing has been found: the first dark pixel replaces x0 and
    // x1, and y0 stays -1 on a page without any.
    int32_t x0 = page.width, x1 = -1, y0 = -1, y1 = -1;
    for (int32_t y = 0; y < page.length; ++y) {
      RowDark(page, y, 128, dark.data());
      int32_t first = 0, last = page.width - 1;
      while (first < page.width && !dark[static_cast<size_t>(first)]) ++first;
      // A row without dark pixels does not widen the box. Leaving here also guarantees that the
      // search from the right below meets a dark pixel before it runs off the row.
      if (first == page.width) continue;
      while (!dark[static_cast<size_t>(last)]) --last;
      x0 = std::min(x0, first);
      x1 = std::max(x1, last);
      if (y0 < 0) y0 = y;
      y1 = y;
    }
    if (y0 < 0) return false;
    // Turns the box into counts of lines to cut from each side. With 1000 rows, the last dark row
    // 899 and a margin of 20, the bottom loses 1000 - 1 - 899 - 20 = 80 rows; a margin wider than
    // the light edge gives 0.
    CIPBorder cut{std::max(0, y0 - margin), std::max(0, page.length - 1 - y1 - margin), std::max(0, x0 - margin),
                  std::max(0, page.width - 1 - x1 - margin)};
    if (cut.top == 0 && cut.bottom == 0 && cut.left == 0 && cut.right == 0) return false;
    RemoveBorder(page, cut, 0);
    return true;
  }

  Work m_work;
};

// Bar-code detection; the second generation also reads codes printed upside down.
class CBarcodeStep final : public CStepObject<ip::IIPBarcodeDetection> {
 public:
  // One class serves both generations: the flag picks the class id, name and interface id
  // together, and Run later passes it to FindBarcodes as the permission to read both ways.
  explicit CBarcodeStep(bool second)
      : CStepObject(second ? ip::CLSID_BarcodeDetectionV2 : ip::CLSID_BarcodeDetection,
                    second ? ip::kBarcodeV2Name : ip::kBarcodeName,
                    second ? ip::IID_IIPBarcodeDetectionV2 : ip::IID_IIPBarcodeDetection,
                    CIPSettings{{"CodeTypes", ip::kCodeTypeCode39 | ip::kCodeTypeCode128}}),
        m_second(second) {}
  KM_IPCOM_RESERVED(11)
  KM_IPCOM_RESERVED(12)
  KM_IPCOM_RESERVED(13)
  KM_IPCOM_RESERVED(14)
  KM_IPCOM_RESERVED(15)
  KM_IPCOM_RESERVED(16)
  KM_IPCOM_RESERVED(17)
  KM_IPCOM_RESERVED(18)
  KM_IPCOM_RESERVED(19)
  HRESULT SetCodeTypes(LONG mask) override {
    m_settings.Set("CodeTypes", mask);
    return S_OK;
  }
  HRESULT GetCodeTypes(LONG* pMask) override {
    if (!pMask) return E_POINTER;
    *pMask = m_settings.Get("CodeTypes");
    return S_OK;
  }
  bool IsBarcode() const override { return true; }
  // The changed flag has no name here because detection only adds to the findings; the page and
  // the caller's flag stay as they were.
  HRESULT Run(CIPPage& page, CIPFindings& findings, bool&) override {
    FindBarcodes(page, m_settings.Get("CodeTypes"), m_second, findings);
    return S_OK;
  }

 private:
  bool m_second;
};

class CPatchcodeStep final : public CStepObject<ip::IIPPatchcodeDetection> {
 public:
  // The default 0x3F sets bits 0 to 5, so all six patch codes are looked for; 0x20 would leave the
  // T code alone.
  CPatchcodeStep()
      : CStepObject(ip::CLSID_PatchcodeDetection, ip::kPatchcodeName, ip::IID_IIPPatchcodeDetection,
                    CIPSettings{{"Codes", 0x3F}}) {}
  HRESULT Run(CIPPage& page, CIPFindings& findings, bool&) override {
    FindPatchcodes(page, m_settings.Get("Codes"), findings);
    return S_OK;
  }
};

class CDeskewStep final : public CStepObject<ip::IIPDeskew> {
 public:
  CDeskewStep()
      : CStepObject(ip::CLSID_Deskew, ip::kDeskewName, ip::IID_IIPDeskew,
                    CIPSettings{{"AutoAngle", 1}, {"MaxAngle", 100}, {"FillColor", 0xFFFFFF}, {"Direction", 2}}) {}
  // Reports what the last Run measured, in hundredths of a degree, even when that Run then left
  // the page unturned. It is 0 before the first Run and after one with AutoAngle off.
  HRESULT GetSkewAngle(LONG* p) override { return Out(p, m_lastAngle); }
  KM_IPCOM_RESERVED(12)
  KM_IPCOM_RESERVED(13)
  KM_IPCOM_RESERVED(14)
  KM_IPCOM_RESERVED(15)
  KM_IPCOM_RESERVED(16)
  KM_IPCOM_RESERVED(17)
  KM_IPCOM_RESERVED(18)
  KM_IPCOM_RESERVED(19)
  KM_IPCOM_RESERVED(20)
  KM_IPCOM_RESERVED(21)
  HRESULT SetAutoAngle(LONG on) override { return Put("AutoAngle", on != 0 ? 1 : 0); }
  HRESULT GetAutoAngle(LONG* p) override { return Out(p, m_settings.Get("AutoAngle")); }
  HRESULT SetMaxAngle(LONG tenths) override {
    // The unit is tenths of a degree, so the range is 0.1 to 45 degrees; a value outside it is
    // refused and the old one kept.
    return tenths >= 1 && tenths <= 450 ? Put("MaxAngle", tenths) : E_INVALIDARG;
  }
  HRESULT GetMaxAngle(LONG* p) override { return Out(p, m_settings.Get("MaxAngle")); }
  KM_IPCOM_RESERVED(26)
  HRESULT SetFillColor(COLORREF color) override { return Put("FillColor", static_cast<int32_t>(color & 0xFFFFFF)); }
  HRESULT GetFillColor(COLORREF* p) override {
    if (!p) return E_POINTER;
    *p = static_cast<COLORREF>(m_settings.Get("FillColor"));
    return S_OK;
  }
  HRESULT SetDirection(LONG direction) override {
    return direction >= 1 && direction <= 3 ? Put("Direction", direction) : E_INVALIDARG;
  }
  HRESULT GetDirection(LONG* p) override { return Out(p, m_settings.Get("Direction")); }

  HRESULT Run(CIPPage& page, CIPFindings&, bool& changed) override {
    m_lastAngle = 0;
    if (!m_settings.Get("AutoAngle")) return S_OK;
    // Clamped again because settings text and the dialog store numbers without the range check of
    // SetMaxAngle: a MaxAngle of 900 from text is used as 450.
    const int32_t maxTenths = std::clamp(m_settings.Get("MaxAngle"), 1, 450);
    m_lastAngle = MeasureSkew(page, maxTenths);
    const int32_t direction = m_settings.Get("Direction");
    // Direction 1 corrects only clockwise skew (positive angles) and 3 only the opposite; 2, the
    // default, corrects both. A skew of -120 is thus measured but left alone under direction 1.
    if ((direction == 1 && m_lastAngle < 0) || (direction == 3 && m_lastAngle > 0)) return S_OK;
    if (std::abs(m_lastAngle) < 5) return S_OK;  // below 0.05 degrees the turn moves nothing
    // TurnPage turns against the angle it is given, so the measured skew goes in with its own
    // sign: 150 turns the page by -1.5 degrees.
    page = TurnPage(page, m_lastAngle, static_cast<COLORREF>(m_settings.Get("FillColor")));
    changed = true;
    return S_OK;
  }

 private:
  HRESULT Put(const char* name, int32_t value) {
    m_settings.Set(name, value);
    return S_OK;
  }
  static HRESULT Out(LONG* p, int32_t value) {
    if (!p) return E_POINTER;
    *p = value;
    return S_OK;
  }
  int32_t m_lastAngle = 0;
};

class CBlackBorderStep final : public CStepObject<ip::IIPBlackBorderRemoval> {
 public:
  CBlackBorderStep()
      : CStepObject(ip::CLSID_BlackBorderRemoval, ip::kBlackBorderName, ip::IID_IIPBlackBorderRemoval,
                    CIPSettings{{"FillMode", 0},
                                {"ColorThreshold", 97},
                                {"ColorContrast", 70},
                                {"GreyThreshold", 100},
                                {"GreyContrast", 100}}) {}
  KM_IPCOM_RESERVED(11)
  KM_IPCOM_RESERVED(12)
  KM_IPCOM_RESERVED(13)
  KM_IPCOM_RESERVED(14)
  KM_IPCOM_RESERVED(15)
  KM_IPCOM_RESERVED(16)
  KM_IPCOM_RESERVED(17)
  KM_IPCOM_RESERVED(18)
  KM_IPCOM_RESERVED(19)
  KM_IPCOM_RESERVED(20)
  KM_IPCOM_RESERVED(21)
  KM_IPCOM_RESERVED(22)
  HRESULT SetFillMode(LONG mode) override { return Put("FillMode", mode); }
  HRESULT GetFillMode(LONG* p) override {
    if (!p) return E_POINTER;
    *p = m_settings.Get("FillMode");
    return S_OK;
  }
  HRESULT SetColorThreshold(SHORT v) override { return Put("ColorThreshold", v); }
  HRESULT GetColorThreshold(SHORT* p) override { return Out(p, "ColorThreshold"); }
  HRESULT SetColorContrast(SHORT v) override { return Put("ColorContrast", v); }
  HRESULT GetColorContrast(SHORT* p) override { return Out(p, "ColorContrast"); }
  HRESULT SetGreyThreshold(SHORT v) override { return Put("GreyThreshold", v); }
  HRESULT GetGreyThreshold(SHORT* p) override { return Out(p, "GreyThreshold"); }
  HRESULT SetGreyContrast(SHORT v) override { return Put("GreyContrast", v); }
  HRESULT GetGreyContrast(SHORT* p) override { return Out(p, "GreyContrast"); }

  HRESULT Run(CIPPage& page, CIPFindings&, bool& changed) override {
    // Three samples per pixel select the colour pair of settings, anything else the grey pair;
    // with the defaults that is 97 and 70 against 100 and 100.
    const bool colour = page.spp == 3;
    const CIPBorder border = FindBorder(page, m_settings.Get(colour ? "ColorThreshold" : "GreyThreshold"),
                                        m_settings.Get(colour ? "ColorContrast" : "GreyContrast"));
    // Without a border on any side the page is not touched, and changed keeps what an earlier step
    // set.
    if (border.top || border.bottom || border.left || border.right) {
      RemoveBorder(page, border, m_settings.Get("FillMode"));
      changed = true;
    }
    return S_OK;
  }

 private:
  HRESULT Put(const char* name, int32_t value) {
    m_settings.Set(name, value);
    return S_OK;
  }
  HRESULT Out(SHORT* p, const char* name) const {
    if (!p) return E_POINTER;
    *p = static_cast<SHORT>(m_settings.Get(name));
    return S_OK;
  }
};

// Pairs a class id with a function that makes the object; the maker hands over one reference,
// which CreateObject releases.
struct ClassEntry {
  const CLSID* clsid;
  IUnknown* (*make)();
};

// CStepCore is no COM interface itself, so the way to IUnknown leads through the step's own COM
// side.
IUnknown* AsUnknown(CStepCore* core) { return core->Step(); }

// A filter listed without a work argument gets Work::None, and its Run then succeeds without
// touching the page.
IUnknown* Filter(const CLSID& clsid, const char* name, CIPSettings settings,
                 CFilterStep::Work work = CFilterStep::Work::None) {
  return AsUnknown(new CFilterStep(clsid, name, std::move(settings), work));
}

// The one list behind both creation and registration: a class added here can be created and
// appears in ServerClasses, in this order. The lambdas capture nothing, which lets them convert to
// the plain function pointers of ClassEntry.
const ClassEntry kClasses[] = {
    {&ip::CLSID_ProcessList, [] { return NewProcessList(); }},
    {&ip::CLSID_Image, [] { return NewImageObject(); }},
    {&ip::CLSID_SettingsDialog, [] { return NewSettingsDialog(); }},
    {&ip::CLSID_BarcodeDetection, [] { return AsUnknown(new CBarcodeStep(false)); }},
    {&ip::CLSID_BarcodeDetectionV2, [] { return AsUnknown(new CBarcodeStep(true)); }},
    {&ip::CLSID_PatchcodeDetection, [] { return AsUnknown(new CPatchcodeStep); }},
    {&ip::CLSID_Deskew, [] { return AsUnknown(new CDeskewStep); }},
    {&ip::CLSID_BlackBorderRemoval, [] { return AsUnknown(new CBlackBorderStep); }},
    {&ip::CLSID_Crop, [] { return Filter(ip::CLSID_Crop, "Crop", {{"Margin", 0}}, CFilterStep::Work::Crop); }},
    {&ip::CLSID_BorderRemoval, [] { return Filter(ip::CLSID_BorderRemoval, "BorderRemoval", {}); }},
    {&ip::CLSID_Dilation, [] { return Filter(ip::CLSID_Dilation, "Dilation", {{"Size", 1}}); }},
    {&ip::CLSID_Erosion, [] { return Filter(ip::CLSID_Erosion, "Erosion", {{"Size", 1}}); }},
    {&ip::CLSID_HalftoneRemoval, [] { return Filter(ip::CLSID_HalftoneRemoval, "HalftoneRemoval", {}); }},
    {&ip::CLSID_HoleRemoval, [] { return Filter(ip::CLSID_HoleRemoval, "HoleRemoval", {}); }},
    {&ip::CLSID_InvertImage,
     [] { return Filter(ip::CLSID_InvertImage, "InvertImage", {}, CFilterStep::Work::Invert); }},
    {&ip::CLSID_LineRemoval, [] { return Filter(ip::CLSID_LineRemoval, "LineRemoval", {{"MinLength", 100}}); }},
    {&ip::CLSID_NoiseRemoval, [] { return Filter(ip::CLSID_NoiseRemoval, "NoiseRemoval", {{"MaxSize", 2}}); }},
    {&ip::CLSID_Skeleton, [] { return Filter(ip::CLSID_Skeleton, "Skeleton", {}); }},
    {&ip::CLSID_Smoothing, [] { return Filter(ip::CLSID_Smoothing, "Smoothing", {{"Level", 1}}); }},
};

}  // namespace

CStepCore* CoreOf(IUnknown* step) {
  void* core = nullptr;
  // A step that does not know the private id fails the query, which is how objects of other
  // servers are told apart. The pointer returned is borrowed and is good only while the step
  // lives.
  if (!step || step->QueryInterface(IID_CStepCore, &core) < 0) return nullptr;
  return static_cast<CStepCore*>(core);
}

HRESULT CreateObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& entry : kClasses) {
    if (!(*entry.clsid == clsid)) continue;
    IUnknown* object = entry.make();
    if (!object) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives up the maker's reference. After a successful query the caller's own reference keeps
    // the object alive; after a failed one this call destroys it.
    object->Release();
    return hr;
  }
  return REGDB_E_CLASSNOTREG;
}

IIPStep* NewStep(REFCLSID clsid) {
  void* step = nullptr;
  // Null covers an unknown id as well as a listed class that is no step, such as the settings
  // dialog, which does not answer IIPStep.
  return CreateObject(clsid, ip::IID_IIPStep, &step) >= 0 ? static_cast<IIPStep*>(step) : nullptr;
}

const std::vector<CLSID>& ServerClasses() {
  // Built once, on the first call, and kept for the life of the module, so the returned reference
  // stays valid.
  static const std::vector<CLSID> classes = [] {
    std::vector<CLSID> out;
    for (const ClassEntry& entry : kClasses) out.push_back(*entry.clsid);
    return out;
  }();
  return classes;
}

}  // namespace km::ipcom
