// SDKUpdateImgC ("SDKUpdateImg"): the update control's image window. The host's paint callback
// paints the image, as in the preview image window; here both scroll bars are always shown and pan
// the view, and a rectangle dragged with the left button and confirmed with the right one zooms
// into that part of the image (at most 16384 on the scale where the fitted image is the fit
// value). The zoom ratio (0x1000) and the visible position (0x11E, 0x11F) are written to the
// host. The zoom lasts through the zoom-step setting (0x1694): without it every refresh fits the
// image again. No areas, haze, rulers or colour picking.
#pragma once

#include <cstdint>

#include "kit/preview/SDKPrevImgC.h"

class SDKUpdateC;

class SDKUpdateImgC : public SDKPrevImgC {
 public:
  SDKUpdateImgC() = default;
  ~SDKUpdateImgC() override;

  // Reads the current area, recomputes the zoom from the zoom step and repaints.
  void Refresh() override;
  // The zoom from the zoom step, or (bFromRect) from the rubber band, which also sets the step.
  void UpdateZoom(bool bFromRect);

  // Scan areas from the keyboard: kind 0 the Tab rule, 1 sub-areas, 2 areas.
  void SelectNextWindow(bool bForward, int32_t lKind);
  void DeleteWindow(int32_t lWindow, bool bFromKey);
  void DeleteSubWindow(int32_t lWindow, int32_t lSubWindow);
  void ResetWindow(int32_t lWindow, int32_t lSubWindow);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  SDKUpdateC* Control() const;

  static constexpr int32_t kMaxZoom = 16384;

  // The rubber band in client coordinates.
  int32_t m_lStartX = 0;
  int32_t m_lStartY = 0;
  int32_t m_lEndX = 0;
  int32_t m_lEndY = 0;
  uint8_t m_bRectShown = 0;
  uint8_t m_bDragging = 0;

 private:
  void Paint();
  // A scroll-bar code (or an arrow key's page) applied to one bar, then every control refreshed.
  void Scroll(int iBar, int iCode);
  void RequestRefresh();
};
