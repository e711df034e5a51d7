// A driver for the image and orientation tag suites: it owns the kit's image and orientation
// tags (with the names and choices the model's classes would add), the scan-area tags in inches,
// and a ModeLimit tag. Its start initialises the tags, fills the standard values a small scanner
// would have and the tag pointers, and defaults every tag. CreateDriver makes one of these.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/stdtags/ImageCompressionTags.h"
#include "kit/stdtags/ImageFormatTags.h"
#include "kit/stdtags/ImageModeBaseC.h"
#include "kit/stdtags/OrientationTags.h"
#include "kit/tags/SDKTagDrvC.h"

namespace imagetest {

// A driver member class with a name; with windowed set before the start it keeps a value per
// window.
template <class Base>
class Named : public SDKTagDrvC<Base> {
 public:
  template <class... Args>
  Named(SDKTagDriverC& driver, std::string name, Args&&... args)
      : SDKTagDrvC<Base>(driver, std::forward<Args>(args)...), m_name(std::move(name)) {}
  const char* GetName() override { return m_name.c_str(); }
  SDKIndexTagPair* GetIndexTags(int32_t& count) override {
    count = windowed ? 1 : 0;
    return windowed ? &m_window : nullptr;
  }

  bool windowed = false;

 private:
  std::string m_name;
  SDKIndexTagPair m_window{nullptr, "Window"};
};

// A long tag with an id and a range choice, as the fixture's plain tags.
class RangeTag : public SDKTagLongC {
 public:
  RangeTag(int32_t id, int32_t minimum, int32_t maximum, int32_t def)
      : m_id(id), m_min(minimum), m_max(maximum), m_def(def) {}
  int32_t GetTagID() override { return m_id; }
  void GetChoice(SDKChoiceHolderC& holder) override;

 private:
  int32_t m_id, m_min, m_max, m_def;
};

// A long tag with an id that takes any value.
class AnyTag : public SDKTagLongC {
 public:
  explicit AnyTag(int32_t id) : m_id(id) {}
  int32_t GetTagID() override { return m_id; }

 private:
  int32_t m_id;
};

// The model's DataOrientation offers the four quarter turns.
class DataOrientationTag : public DataOrientationBaseC {
 public:
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class ImageTestDriverC : public SDKDriverBaseC {
 public:
  ImageTestDriverC();
  ~ImageTestDriverC() override;

  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return m_bInDialog != 0; }
  // Fills the standard values, runs the creator's configuration, then readies the tags.
  void StartDriver() override;
  bool PageSizeFits() override { return pageFits; }

  bool pageFits = true;

  Named<RangeTag> window{*this, "Window", TAG_WINDOW, -1, 2, 0};
  Named<ModeBaseC> mode{*this, "Mode"};
  Named<SamplesPerPixelBaseC> samples{*this, "SamplesPerPixel"};
  Named<BitsPerSampleBaseC> bits{*this, "BitsPerSample"};
  Named<PhotoMetricBaseC> photo{*this, "PhotoMetric"};
  Named<ScanBitsPerPixelBaseC> scanBits{*this, "ScanBitsPerPixel"};
  Named<ColorReductMethodBaseC> reduct{*this, "ColorReductMethod"};
  Named<AnyTag> modeLimit;
  Named<CompressionBaseC> compression{*this, "Compression"};
  Named<Group3OptionsBaseC> group3{*this, "Group3Options"};
  Named<KFactorBaseC> kFactor{*this, "KFactor"};
  Named<FillOrderBaseC> fillOrder{*this, "FillOrder"};
  Named<PlanarConfigurationBaseC> planar{*this, "PlanarConfiguration"};
  Named<DitherBaseC> dither{*this, "Dither"};
  Named<ColorMapBaseC> colorMap{*this, "ColorMap"};
  Named<ScanOrientationBaseC> scanOrientation{*this, "ScanOrientation"};
  Named<DataOrientationTag> dataOrientation{*this, "DataOrientation"};
  Named<PageOrientationBaseC> pageOrientation{*this, "PageOrientation"};
  Named<FeedOrientationBaseC> feedOrientation{*this, "FeedOrientation"};
  Named<TotalOrientationBaseC> totalOrientation{*this, "TotalOrientation"};
  Named<RangeTag> xInch;
  Named<RangeTag> yInch;
  Named<RangeTag> widthInch;
  Named<RangeTag> lengthInch;

  // Called with every driver CreateDriver makes; the configuration runs inside its start,
  // after the standard values are filled and before the tags are readied.
  static void OnCreate(std::function<void(ImageTestDriverC&)> configure);
  std::function<void(ImageTestDriverC&)> configure;
};

}  // namespace imagetest
