// The grey veil of the preview image window: after the areas are drawn, every other area is
// blended with grey of its own (InGrayHaze), then the whole window is blended once more with the
// current area cut out (OutGrayHaze), whose pixels were saved before any veil was laid. The blend
// is the AlphaBlend of "Msimg32.dll", loaded from the System folder; without it there is no veil.
#pragma once

#include <cstdint>

#include "kit/preview/SDKGrayHazeSettings.h"
#include "platform/modules.h"
#include "platform/ui/gdi.h"

class GrayHaze {
 public:
  GrayHaze(const SDKGrayHazeSettings* pSettings, HDC hTarget, const RECT& rcOuter, const RECT& rcClip);
  virtual ~GrayHaze();
  GrayHaze(const GrayHaze&) = delete;
  GrayHaze& operator=(const GrayHaze&) = delete;

  virtual bool Step() = 0;
  virtual bool CreateGrayHaze() = 0;
  virtual bool ApplyGrayHaze() = 0;

  // Whether there is anything to do: settings on, the blend at hand, both rectangles non-empty
  // and different.
  bool CheckNeeds();
  bool CreateGrayHazeDC();
  bool CreateClipDC();
  bool CreateClip();
  bool ApplyClip();
  // Saves the clip rectangle's pixels before any veil is laid.
  bool MakeClipWindow();

  using AlphaBlendProc = BOOL (*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

 protected:
  // A bitmap of w x h filled with the veil's grey, selected into the haze device context.
  bool FillHaze(int w, int h);
  bool Blend(int x, int y, int w, int h, int32_t lAlpha);

  RECT m_rcOuter{};
  RECT m_rcClip{};
  HDC m_hTarget = nullptr;
  HDC m_hHazeDC = nullptr;
  HDC m_hClipDC = nullptr;
  HBITMAP m_hHazeBitmap = nullptr;
  HGDIOBJ m_hOldHazeBitmap = nullptr;
  HBITMAP m_hClipBitmap = nullptr;
  HGDIOBJ m_hOldClipBitmap = nullptr;
  const SDKGrayHazeSettings* m_pSettings = nullptr;
  AlphaBlendProc m_pfnAlphaBlend = nullptr;
  HMODULE m_hMsimg32 = nullptr;
};

// The veil over the whole window, the clip rectangle (the current area) copied back unveiled.
class OutGrayHaze : public GrayHaze {
 public:
  OutGrayHaze(const SDKGrayHazeSettings* pSettings, HDC hTarget, const RECT& rcOuter, const RECT& rcClip);
  ~OutGrayHaze() override;
  bool Step() override;
  bool CreateGrayHaze() override;
  bool ApplyGrayHaze() override;
};

// The veil over one other area, darker with each area in drawing order.
class InGrayHaze : public GrayHaze {
 public:
  InGrayHaze(const SDKGrayHazeSettings* pSettings, int32_t lIndex, HDC hTarget, const RECT& rcOuter,
             const RECT& rcClip);
  ~InGrayHaze() override;
  bool Step() override;
  bool CreateGrayHaze() override;
  bool ApplyGrayHaze() override;
  int32_t Index() const { return m_lIndex; }

 private:
  int32_t m_lIndex = 0;
};
