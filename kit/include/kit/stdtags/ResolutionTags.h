// The kit's built-in classes of the resolution and preview tags, and of four small tags that only
// fix an id, a default or their flags.
//
// XResolution and YResolution offer the resolutions of the driver's resolution sets for the
// current image type. Setting the horizontal resolution sets the vertical one too; a model whose Y
// set follows X (kind 2) keeps the two equal whichever is set. When UseOldAffects is on, a change
// of resolution puts the scan area in inches back to its defaults.
#pragma once

#include <cstdint>

#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

class SDKDriverBaseC;

inline constexpr uint16_t TAG_XRESOLUTION = 0x11A;
inline constexpr uint16_t TAG_YRESOLUTION = 0x11B;
inline constexpr uint16_t TAG_PREVIEWRESOLUTION = 0x14FD;
inline constexpr uint16_t TAG_PREVIEWMODE = 0x1523;
inline constexpr uint16_t TAG_PREVIEWCALLBACK = 0x691;
inline constexpr uint16_t TAG_MODELIMIT = 0x14FB;

class XResolutionBaseC : public SDKTagRatC {
 public:
  int32_t GetTagID() override { return TAG_XRESOLUTION; }
  // The X set of the current image type: a range (kind 0) or a list (kind 1); any other kind is a
  // table error (ZON_ERR_SOFTWARE).
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores the value, sets YResolution to it and, with UseOldAffects on, resets the inch area
  // when the store changed the stored terms (a store of the terms held changes no area).
  void SetRational(int32_t index, const SDKRatC& value) override;

 private:
  uint8_t m_bBusy = 0;  // ends the mutual calls when Y follows X
};

class YResolutionBaseC : public SDKTagRatC {
 public:
  int32_t GetTagID() override { return TAG_YRESOLUTION; }
  // The Y set of the current image type, or, when Y follows X, the X choice filtered through
  // this tag's own choice modifications.
  void GetChoice(SDKChoiceHolderC& holder) override;
  // When Y follows X, XResolution's value at the index.
  SDKRatC GetRational(int32_t index) override;
  // Stores the value; then sets XResolution to it when Y follows X, else, with UseOldAffects on,
  // resets the inch area when the store changed the stored terms.
  void SetRational(int32_t index, const SDKRatC& value) override;
  // True when the driver's Y set of the current image type follows the X resolution.
  bool FollowsX();
};

// PreviewResolution: the one value of the model's preview resolution for the image type while
// fast preview is on (PreviewSpeed not 0), else 0/1.
class PreviewResolutionBaseC : public SDKTagRatC {
 public:
  int32_t GetTagID() override { return TAG_PREVIEWRESOLUTION; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// PreviewMode: as PreviewResolution, with the model's preview mode, else 0.
class PreviewModeBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_PREVIEWMODE; }
  bool IsPublic() override { return true; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// PreviewSpeed (found by name): 0 or 1, default 1 (fast); choice 0 reads "Normal", any other
// "Fast".
class PreviewSpeedBaseC : public SDKTagLongC {
 public:
  bool IsPublic() override { return true; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

// PreviewCallback: the runtime handle of the host's preview callback (0 for none); an unknown
// handle is refused with ZON_ERR_PARAM. The value survives every reset to the defaults.
class PreviewCallbackBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_PREVIEWCALLBACK; }
  bool IsPublic() override { return false; }
  void SetLong(int32_t index, int32_t lValue) override;
  void SetDefault() override {}
};

// ModeLimit: any value, default 0.
class ModeLimitBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_MODELIMIT; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// UseOldAffects: 0 or 1, default 1; while 1 a change of resolution resets the inch area.
class UseOldAffectsBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_USEOLDAFFECTS; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

class ScannerIDBaseC : public SDKTagAsciiC {
 public:
  int32_t GetTagID() override { return TAG_SCANNERID; }
  bool IsPublic() override { return false; }
};

