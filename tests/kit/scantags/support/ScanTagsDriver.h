// A driver made of the kit's built-in standard tags, as a model's driver would derive them, with
// the standard values and the tag pointers set the way the driver's start sets them. Tests open
// it through ZonMain (CreateDriver makes one) and change its values between requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/device/SDKDevC.h"
#include "kit/stdtags/BrightnessTags.h"
#include "kit/stdtags/ConnectionTags.h"
#include "kit/stdtags/FeederTags.h"
#include "kit/stdtags/ResolutionTags.h"
#include "kit/stdtags/ScanControlTags.h"
#include "kit/stdtags/WindowTags.h"
#include "kit/tags/SDKTagDrvC.h"

namespace scantags {

// A driver's tag of a built-in class: the model's class adds the name.
template <class Base>
class Tag : public SDKTagDrvC<Base> {
 public:
  template <class... Args>
  Tag(SDKTagDriverC& driver, const char* pszName, Args&&... args)
      : SDKTagDrvC<Base>(driver, std::forward<Args>(args)...), m_pszName(pszName) {}
  const char* GetName() override { return m_pszName; }

 private:
  const char* m_pszName;
};

// The model's Window: windows -2 .. 2.
class WindowC : public WindowBaseC {
 public:
  int32_t GetTagID() override { return TAG_WINDOW; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// The model's SubWindow: 0 .. maximum (the kit's own list {0} while maximum is negative).
class SubWindowC : public SubWindowBaseC {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t maximum = -1;
};

// The model's ScanType: the seven scan types.
class ScanTypeC : public ScanTypeBaseC {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// A plain long or rational tag with a range and a default.
class RangeLongC : public SDKTagLongC {
 public:
  RangeLongC(uint16_t id, int32_t lMin, int32_t lMax, int32_t lDefault)
      : m_id(id), m_min(lMin), m_max(lMax), m_def(lDefault) {}
  int32_t GetTagID() override { return m_id; }
  void GetChoice(SDKChoiceHolderC& holder) override;

 private:
  uint16_t m_id;
  int32_t m_min, m_max, m_def;
};

class InchC : public SDKTagRatC {
 public:
  explicit InchC(SDKRatC def) : m_def(def) {}
  void GetChoice(SDKChoiceHolderC& holder) override;

 private:
  SDKRatC m_def;
};

// A device whose connections and identities the test gives: a connection matches the model
// whose string id it names. Enumeration and rescans are counted.
class ScriptedDeviceC : public SDKDevC {
 public:
  struct Connection {
    std::string name;
    int32_t model;  // the string id of the model it belongs to
  };
  void Init(int32_t) override { ++inits; }
  int32_t SetTimeout(int32_t ms) override { return timeout = ms; }
  void RescanBus() override { ++rescans; }
  uint32_t GetAspiFileVersion() override { return aspiVersion; }
  void IterateBegin() override;
  bool IterateNext(const char*& pszName, const char*& pszDescription) override;
  bool Match(const char*, const char*, int32_t) override;

  std::vector<Connection> connections;
  int32_t failAt = -1;  // IterateNext throws ZON_ERR_HARDWARE at this connection
  int inits = 0;
  int rescans = 0;
  uint32_t aspiVersion = 0;  // the ASPI layer's file version the device reports
  int iterations = 0;
  int32_t timeout = 0;
  bool listingSeen = false;  // the driver's listing flag was set during the enumeration

 private:
  size_t m_next = 0;
};

// The connection tag with the device and the model names the test gives.
class Config_1C : public Config_1BaseC {
 public:
  SDKDevC* GetDevice() override { return device; }
  bool GetModelName(int32_t id, std::string& name) override;
  SDKDevC* device = nullptr;
  std::vector<std::string> models{"KM-310"};  // string ids 150, 151, ...
};

class ScanTagsDriverC;

// Every tag of the driver, in registration order.
struct TagSet {
  explicit TagSet(ScanTagsDriverC& d);

  // Window selector tags.
  Tag<WindowC> window;
  Tag<SubWindowC> subWindow;
  Tag<WindowCountFrontBaseC> windowCountFront;
  Tag<WindowCountBackBaseC> windowCountBack;
  Tag<SubWindowCountBaseC> subWindowCount;
  Tag<UnitsBaseC> units;
  Tag<SnapCoordsBaseC> snapCoords;
  // Image format tags the brightness and contrast rules read.
  SDKTagDrvC<RangeLongC> samplesPerPixel;
  SDKTagDrvC<RangeLongC> bitsPerSample;
  SDKTagDrvC<RangeLongC> photoMetric;
  // Resolution, preview and the inch area.
  Tag<XResolutionBaseC> xResolution;
  Tag<YResolutionBaseC> yResolution;
  Tag<UseOldAffectsBaseC> useOldAffects;
  Tag<InchC> xPositionInch;
  Tag<InchC> yPositionInch;
  Tag<InchC> imageWidthInch;
  Tag<InchC> imageLengthInch;
  Tag<PreviewSpeedBaseC> previewSpeed;
  Tag<PreviewResolutionBaseC> previewResolution;
  Tag<PreviewModeBaseC> previewMode;
  Tag<PreviewCallbackBaseC> previewCallback;
  Tag<ModeLimitBaseC> modeLimit;
  Tag<ScannerIDBaseC> scannerId;
  // Brightness and contrast.
  Tag<BrightnessBaseC> brightness;
  Tag<BrightnessAutoBaseC> brightnessAuto;
  Tag<BrightnessManualBaseC> brightnessManual;
  Tag<ContrastBaseC> contrast;
  Tag<ContrastAutoBaseC> contrastAuto;
  Tag<ContrastManualBaseC> contrastManual;
  // Scan control and dialog tags.
  Tag<ConfigurationsBaseC> configurations;
  Tag<ScanAheadBaseC> scanAhead;
  Tag<ScanAheadMaxPagesBaseC> scanAheadMaxPages;
  Tag<ScanAheadPagesBaseC> scanAheadPages;
  Tag<YieldProcBaseC> yieldProc;
  Tag<NopageTimeoutBaseC> nopageTimeout;
  Tag<ExtendedDialogBaseC> extendedDialog;
  Tag<MoreSettingsBaseC> moreSettings;
  Tag<BufsizeBaseC> bufsize;
  Tag<FeederBaseC> feeder;
  Tag<ScanTypeC> scanType;
  Tag<TwainScanModeBaseC> twainScanMode;
  Tag<MaxPagesBaseC> maxPages;
  // Connection.
  Tag<Config_1C> config1;
  Tag<RescanBaseC> rescan;
  // Feeder, separator and timer.
  Tag<BellBaseC> bell;
  Tag<MaxTimeBaseC> maxTime;
  Tag<ManualTimeoutBaseC> manualTimeout;
  Tag<DetectJobSepBaseC> detectJobSep;
  Tag<DisableTimerBaseC> disableTimer;
};

class ScanTagsDriverC : public SDKDriverBaseC {
 public:
  ScanTagsDriverC();
  ~ScanTagsDriverC() override;

  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return false; }
  // The settings dialog only: no More and no extended dialog.
  void GetDialogName(int32_t iKind, char* pszName, uint8_t* pbSheet, uint32_t* pdwFlags) override {
    SDKDriverBaseC::GetDialogName(iKind, pszName, pbSheet, pdwFlags);
    if (iKind != 0 && pszName) pszName[0] = '\0';
  }
  // Initialises the tags, finds the tags the driver reaches directly, then sets the defaults.
  void StartDriver() override;
  void EndDriver() override;
  void LockDeviceThrow() override {}
  void UnlockDeviceThrow() override {}

  // Resolution sets: kind 0 {default, min, max, step} or kind 1 {default, values...}, the same
  // for every image type; kind 2 for Y makes Y follow X.
  void SetResolutions(int32_t kind, std::vector<SDKRatC> x, int32_t yKind, std::vector<SDKRatC> y);

  std::unique_ptr<TagSet> tags;
  int scanStops = 0;
  void SetScanStop() override {
    ++scanStops;
    SDKDriverBaseC::SetScanStop();
  }

  // The driver ZonMain made last, and a hook called with every new driver.
  static ScanTagsDriverC* Last();
  static void OnCreate(std::function<void(ScanTagsDriverC&)> setup);
};

}  // namespace scantags
