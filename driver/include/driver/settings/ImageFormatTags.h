// The model's image-format settings: the pixel format the host receives.
//   - Mode (by name): samples, bits and palette kind packed in one value, kept in the component
//     tags; its texts are the model's ("Black and White", "%d-level Gray", "%d-bit Color" ...).
//   - SamplesPerPixel (0x115), BitsPerSample (0x102): per window. On the second and later windows
//     of a side whose first window detects the page type (the black-and-white window of the
//     automatic colour detection) they offer 1 only. A change clears the selected preset and tells
//     the scan panel of Brightness and Contrast, whose choices follow the image kind.
//   - PhotoMetric, ScanBitsPerPixel, ColorReductMethod, ColorMap: the kit's.
//   - ModeLimit: the formats withheld; its default is left alone while a dialog that shows the
//     image mode is open.
//   - Compression (0x103): per window, the compressions the model's definitions allow for the
//     image kind; the driver reads 1 for a value outside them.
//   - Group3Options, KFactor, PlanarConfiguration, FillOrder: the kit's, not public.
//   - Dither (0x500): per window, the model's halftone names.
// Mode, SamplesPerPixel, BitsPerSample, Compression and Dither take Window as their index tag
// while the model has more than one window on a side; otherwise one value serves every window.
#pragma once

#include <cstdint>
#include <string>

#include "driver/tagcatalog/PelmoTagC.h"
#include "driver/tagcatalog/PelmoTagDrvC.h"
#include "kit/stdtags/ImageCompressionTags.h"
#include "kit/stdtags/ImageFormatTags.h"
#include "kit/stdtags/ImageModeBaseC.h"
#include "kit/stdtags/ResolutionTags.h"

// Window as the one index tag while the driver has more than one window on a side.
class ImageFormatWindowIndex {
 public:
  SDKIndexTagPair* Get(PelmoTagDriverC& driver, int32_t& iCount);

 private:
  SDKIndexTagPair m_Pair[1] = {{nullptr, "Window"}};
};

class ModeC : public PelmoTagC<ModeBaseC, TagMember::Mode> {
 public:
  // The text of the mode at choice entry n (ModeText).
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override { return m_WindowIndex.Get(Driver(), iCount); }

  // The localised name of a mode value: "Black and White" for 0x101; palette kind 0 or 1 (bits
  // 16-23) "%d-level Gray" (2^bits) with fewer than three samples, "%d-bit Color" (3 x bits) with three; kind 2
  // "%d-Color Optimized Palette" (2^bits); any other kind "%d-Bit Color -> %d-Bit Palette"
  // (bits 24-31, bits). The numbers replace the format's conversions, in order. Valid until the
  // next text of this setting.
  const char* ModeText(int32_t lMode);

 private:
  ImageFormatWindowIndex m_WindowIndex;
  std::string m_Text;
};

class SamplesPerPixelC : public PelmoTagC<SamplesPerPixelBaseC, TagMember::SamplesPerPixel> {
 public:
  // 1 alone on a black-and-white window of automatic colour detection; else the kit's.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override { return m_WindowIndex.Get(Driver(), iCount); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  ImageFormatWindowIndex m_WindowIndex;
};

class BitsPerSampleC : public PelmoTagC<BitsPerSampleBaseC, TagMember::BitsPerSample> {
 public:
  // As SamplesPerPixelC.
  void GetChoice(SDKChoiceHolderC& holder) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void RestoreValue() override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override { return m_WindowIndex.Get(Driver(), iCount); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

 private:
  ImageFormatWindowIndex m_WindowIndex;
};

class PhotoMetricC : public PelmoTagC<PhotoMetricBaseC, TagMember::PhotoMetric> {};

class ScanBitsPerPixelC : public PelmoTagC<ScanBitsPerPixelBaseC, TagMember::ScanBitsPerPixel> {};

class ModeLimitC : public PelmoTagC<ModeLimitBaseC, TagMember::ModeLimit> {
 public:
  // Nothing while dialog 4, 10, 30 or 35 is open; else the kit's.
  void SetDefault() override;
};

class CompressionC : public PelmoTagC<CompressionBaseC, TagMember::Compression> {
 public:
  // The codes the definition of the image kind (1004, 1104, 1204; 1 when absent) enables, in the
  // order 1, 3, 4, 5, 34661, 6; JPEG not while JpegWithheld. 1 alone when the image is of no
  // kind.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // JPEG is not offered: the host's profile forbids it (mode 1, or mode 2 while the driver can
  // scan through the virtual scanner), or spread-size scanning is on.
  bool JpegWithheld();
  // The stored value of the selected window (window 1 for the common one) when the choice holds
  // it, else 1.
  int32_t DriverGetLong(int32_t index) override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override { return m_WindowIndex.Get(Driver(), iCount); }

 private:
  ImageFormatWindowIndex m_WindowIndex;
};

class Group3OptionsC : public PelmoTagC<Group3OptionsBaseC, TagMember::Group3Options> {
 public:
  // 0x124 while the scanner codes G3, else 0 (reached by name).
  int32_t GetTagID() override { return Group3OptionsBaseC::GetTagID(); }
};

class KFactorC : public PelmoTagC<KFactorBaseC, TagMember::KFactor> {};

class PlanarConfigurationC : public PelmoTagC<PlanarConfigurationBaseC, TagMember::PlanarConfiguration> {};

class FillOrderC : public PelmoTagC<FillOrderBaseC, TagMember::FillOrder> {};

class DitherC : public PelmoTagC<DitherBaseC, TagMember::Dither> {
 public:
  // A changed text clears the selected preset and tells the scan panel of Brightness and
  // Contrast.
  void SetAscii(const char* pszText) override;
  void RestoreValue() override;
  SDKIndexTagPair* GetIndexTags(int32_t& iCount) override { return m_WindowIndex.Get(Driver(), iCount); }
  bool IsAvailableOnPanel() override { return PanelAvailable(TagPanelRule::HideOnKinds28); }

  // The code the choice keeps with the current text (1 the first halftone, 2 the second ...); 0
  // when no item has that text.
  int32_t CurrentCode();
  // The second halftone is selected; false when the lookup fails.
  bool IsCode2();

 private:
  ImageFormatWindowIndex m_WindowIndex;
};

class ColorReductMethodC : public PelmoTagC<ColorReductMethodBaseC, TagMember::ColorReductMethod> {};

class ColorMapC : public PelmoTagC<ColorMapBaseC, TagMember::ColorMap> {};

using ModeDrvC = PelmoTagDrvC<ModeC>;
using SamplesPerPixelDrvC = PelmoTagDrvC<SamplesPerPixelC>;
using BitsPerSampleDrvC = PelmoTagDrvC<BitsPerSampleC>;
using PhotoMetricDrvC = PelmoTagDrvC<PhotoMetricC>;
using ScanBitsPerPixelDrvC = PelmoTagDrvC<ScanBitsPerPixelC>;
using ModeLimitDrvC = PelmoTagDrvC<ModeLimitC>;
using CompressionDrvC = PelmoTagDrvC<CompressionC>;
using Group3OptionsDrvC = PelmoTagDrvC<Group3OptionsC>;
using KFactorDrvC = PelmoTagDrvC<KFactorC>;
using PlanarConfigurationDrvC = PelmoTagDrvC<PlanarConfigurationC>;
using FillOrderDrvC = PelmoTagDrvC<FillOrderC>;
using DitherDrvC = PelmoTagDrvC<DitherC>;
using ColorReductMethodDrvC = PelmoTagDrvC<ColorReductMethodC>;
using ColorMapDrvC = PelmoTagDrvC<ColorMapC>;
