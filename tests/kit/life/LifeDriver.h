// A driver with the standard tags a start needs, a scripted device and a definition table the
// test gives. Its tags are the kit's own classes where the kit has them (page size, scan area),
// plain range tags elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/stdtags/PageSizeTags.h"
#include "kit/stdtags/ScanAreaTags.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagDrvC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

namespace lifetest {

// A driver's tag of class Base with a name and, when Base has none, an id.
template <class Base>
class Tag : public SDKTagDrvC<Base> {
 public:
  template <class... A>
  Tag(SDKTagDriverC& driver, std::string tagName, uint16_t id, A&&... args)
      : SDKTagDrvC<Base>(driver, std::forward<A>(args)...), name(std::move(tagName)), m_id(id) {}
  const char* GetName() override { return name.c_str(); }
  int32_t GetTagID() override { return m_id ? m_id : Base::GetTagID(); }
  std::string name;

 private:
  uint16_t m_id;
};

// Whole numbers from a minimum to a maximum, with a default.
class RangeLongBase : public SDKTagLongC {
 public:
  RangeLongBase(int32_t minimum, int32_t maximum, int32_t def) : minValue(minimum), maxValue(maximum), defValue(def) {}
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t minValue, maxValue, defValue;
};

// Rationals from 1 to 2400 in whole steps, with a default.
class RangeRatBase : public SDKTagRatC {
 public:
  explicit RangeRatBase(int32_t def) : defValue(def) {}
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t defValue;
};

using LongTag = Tag<RangeLongBase>;
using RatTag = Tag<RangeRatBase>;
using TextTag = Tag<SDKTagAsciiC>;

class LifeDriverC : public SDKDriverBaseC {
 public:
  LifeDriverC();
  ~LifeDriverC() override;

  const SDKDefValueEntry* GetDefaultValueTable() override { return table.data(); }
  bool IsDialogOpen() override { return false; }

  // The device, scripted.
  void Open(const char* pszConnection) override;
  void Close() override { ++closes; }
  void LockDeviceThrow() override;
  void UnlockDeviceThrow() override { ++unlocks; }
  void DeviceInit(int32_t) override { ++inits; }
  void DeviceUninit() override { ++uninits; }
  int32_t DeviceSetTimeout(int32_t ms) override {
    timeouts.push_back(ms);
    return ms;
  }
  bool DeviceMatch(const char* expected, const char* mask, int32_t length) override;
  bool DeviceIsSimulated() override { return simulated; }
  void DeviceSetSimulated(bool b) override { simulated = b; }
  bool AcceptDevice(const char*) override {
    ++acceptCalls;
    return accept;
  }
  const char* GetModelNameText(int32_t nModel) override;
  // Whether a page lies in the feeder, as the scanner answers it.
  bool ScanPageLoaded(uint32_t) override {
    ++pageQuestions;
    return pageLoaded;
  }
  void ConfigureDialog(uintptr_t) override {
    ++configureDialogs;
    if (onConfigure) onConfigure(*this);
  }

  // The driver CreateDriver made last (null once it is deleted).
  static LifeDriverC* Last();

  // Opens, gives Config_1 the text configText when it is not empty, and starts, as ZonMain
  // would, without a host.
  void OpenAndStart();
  std::string configText = "KM-310 on SIM";

  std::vector<SDKDefValueEntry> table;
  std::vector<std::string> modelNames{"KM-310"};  // resources 150, 151, ...
  std::vector<std::string> opened;
  std::vector<int32_t> timeouts;
  std::string matchedExpected;
  int32_t openError = 0;
  bool match = true;
  bool simulated = false;
  bool accept = true;
  int32_t lockError = 0;
  bool pageLoaded = true;
  int inits = 0, uninits = 0, closes = 0, locks = 0, unlocks = 0, acceptCalls = 0, configureDialogs = 0;
  int pageQuestions = 0;
  std::function<void(LifeDriverC&)> onConfigure;

  // Connection tags.
  TextTag scannerId{*this, "ScannerID", 0x50A};
  TextTag config1{*this, "Config_1", 0x601};
  // Selectors.
  LongTag window{*this, "Window", TAG_WINDOW, 1, 1, 1};
  LongTag subWindow{*this, "SubWindow", TAG_SUBWINDOW, 0, 0, 0};
  // Image tags.
  LongTag mode{*this, "Mode", 0x1500, 0, 10, 0};
  LongTag units{*this, "Units", 0x1501, 0, 3, 1};
  LongTag samples{*this, "SamplesPerPixel", 0x115, 1, 3, 1};
  LongTag bits{*this, "BitsPerSample", 0x102, 1, 16, 1};
  LongTag compression{*this, "Compression", 0x103, 1, 34661, 1};
  LongTag photometric{*this, "PhotoMetric", 0x106, 0, 5, 0};
  LongTag fillOrder{*this, "FillOrder", 0x10A, 1, 2, 1};
  LongTag scanOrientation{*this, "ScanOrientation", 0x113, 0, 8, 1};
  LongTag dataOrientation{*this, "DataOrientation", 0x114, 0, 8, 1};
  RatTag xResolution{*this, "XResolution", 0x11A, 300};
  RatTag yResolution{*this, "YResolution", 0x11B, 300};
  LongTag feeder{*this, "Feeder", TAG_FEEDER, 0, 0x7FFFFFFF, 1};  // a feeder, nothing else
  LongTag brightness{*this, "Brightness", 0x502, 0, 255, 128};
  LongTag contrast{*this, "Contrast", 0x501, 0, 255, 128};
  LongTag brightnessAuto{*this, "BrightnessAuto", 0x1502, 0, 1, 0};
  LongTag brightnessManual{*this, "BrightnessManual", 0x1503, 0, 255, 128};
  LongTag contrastAuto{*this, "ContrastAuto", 0x1504, 0, 1, 0};
  LongTag contrastManual{*this, "ContrastManual", 0x1505, 0, 255, 128};
  // Page size and scan area.
  Tag<PageSizeBaseC> pageSize{*this, "PageSize", 0};
  Tag<DefaultPageSizeBaseC> defaultPageSize{*this, "DefaultPageSize", 0};
  Tag<XPositionInchBaseC> xPositionInch{*this, "XPositionInch", 0};
  Tag<YPositionInchBaseC> yPositionInch{*this, "YPositionInch", 0};
  Tag<ImageWidthInchBaseC> imageWidthInch{*this, "ImageWidthInch", 0};
  Tag<ImageLengthInchBaseC> imageLengthInch{*this, "ImageLengthInch", 0};
  Tag<XPositionBaseC> xPosition{*this, "XPosition", 0};
  Tag<YPositionBaseC> yPosition{*this, "YPosition", 0};
  Tag<ImageWidthBaseC> imageWidth{*this, "ImageWidth", 0};
  Tag<ImageLengthBaseC> imageLength{*this, "ImageLength", 0};
};

// Definition tables: a section for the model (150) with the entries given.
std::vector<SDKDefValueEntry> ModelTable(std::vector<SDKDefValueEntry> entries);

}  // namespace lifetest
