// SDKImageListC ("SDKImageList"): a button that shows one bitmap per value of a tag; a click or
// Space sets the tag to the next entry of its choice, after the last the first. Text:
// Tag[|mask],Prefix: the bitmap of a value is the resource Prefix followed by the value in
// decimal ("Mode2"), looked for in the driver's resource module, then in the kit's module. A
// value without a bitmap has no image: the control keeps showing the one before.
//
// Properties: mask="1" draws the bitmaps transparently (their top-left colour is the transparent
// one), shrink="1" fits them into the control (area-weighted, never enlarged), shrinkfactor="N"
// takes N percent of that size, center="both|horizontal|vertical" centres them, clear="1" (with
// mask) restores the background before another image is drawn. The images are made at the first
// refresh, from the tag's whole choice, and kept for the control's life.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/controls/SDKCommonControlsC.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"

class SDKImageListC : public SDKCustCtrlC {
 public:
  // flags.
  static constexpr uint32_t kMasked = 0x01;
  static constexpr uint32_t kShrink = 0x02;
  static constexpr uint32_t kCenterHorizontal = 0x04;
  static constexpr uint32_t kCenterVertical = 0x08;
  static constexpr uint32_t kClearBackground = 0x10;

  void Update() override;
  ~SDKImageListC() override;
  void OnPush() override;
  bool ParseProperties(const char* pszText) override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  // A bitmap reduced to w x h (no larger than it) by the share of each source pixel's area that
  // falls into each new pixel: a new bitmap, or null.
  static HBITMAP ReduceBitmap(HBITMAP hSource, int32_t w, int32_t h);

  SDKCommonControlsC m_CommonControls;
  HIMAGELIST m_hImageList = nullptr;
  BITMAP m_BitmapInfo{};
  int32_t m_iCurrent = 0;
  int32_t m_iLastDrawn = -1;
  int32_t m_iCount = 0;
  std::vector<int32_t> m_Values;
  uint32_t m_dwFlags = 0;
  HBITMAP m_hBackground = nullptr;
  int32_t m_iShrinkFactor = 100;

 private:
  void BuildImageList(const char* pszPrefix, int32_t iTargetWidth, int32_t iTargetHeight);
  // The image of a value: the current one when it shows it, else the nearest after it, else
  // before it; -1 when none.
  int32_t FindImage(int32_t lValue) const;
  void Draw(DRAWITEMSTRUCT* pItem);
};
