// The compression, bit-order, palette and halftone tags. Compression, Group3Options, KFactor,
// FillOrder and PlanarConfiguration are not public: the host reaches them by id, the dialogs do
// not list them.
#pragma once

#include <cstdint>

#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"

// The driver side's planar configuration of a scanner that does not deliver chunky data itself;
// the page handling treats it like 1 (chunky).
inline constexpr int32_t SDK_PLANAR_CHUNKY_BY_DRIVER = 5000;

// Compression (0x103): the model supplies choices and values.
class CompressionBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x103; }
  bool IsPublic() override { return false; }
};

// Group3Options (0x124): 0 one-dimensional, 1 two-dimensional coding. Without G3 coding the tag
// has id 0 and is hidden from the host.
class Group3OptionsBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override;
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// KFactor (0x50C): 0 to 255, default 4; available for G3 compression only.
class KFactorBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x50C; }
  bool IsPublic() override { return false; }
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 4; }
};

// FillOrder (0x10A): always 1 for the host; the driver side asks for the scanner's own.
class FillOrderBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x10A; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t DriverGetLong(int32_t index) override;
};

// PlanarConfiguration (0x11C): 1 chunky, 2 planar; available for three-sample images.
class PlanarConfigurationBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x11C; }
  bool IsPublic() override { return false; }
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t DriverGetLong(int32_t index) override;
  void GetDisabledValue(SDKLongC& value) override { value = 1; }
};

// ColorReductMethod (0x103F): 2 or 3 (optimised palette); available for palette images of a
// scanner with the extra palette codes.
class ColorReductMethodBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x103F; }
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override { value = 0; }
};

// Dither (0x500), a text: the scanner's dither names; available for bitonal images only and
// "None" (localised) otherwise.
class DitherBaseC : public SDKTagAsciiC {
 public:
  int32_t GetTagID() override { return 0x500; }
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetDisabledValue() override;
};

// ColorMap (0x140): computed, never stored. An 8-bit palette is a 6 x 6 x 6 colour cube in three
// blocks of 256 eight-bit levels (red, green, blue); any other palette has three blocks of 16
// entries of which 0-7 are the colours of a 1-bit RGB palette in 16-bit levels.
class ColorMapBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x140; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetDefault() override {}
};
