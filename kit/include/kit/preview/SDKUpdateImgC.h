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

  // The zoom into the rubber band (its width becomes the window's), which also sets the zoom step;
  // the view then starts at the band's corner.
  void ZoomToBand();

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

 protected:
  int64_t NewZoom(int32_t lFit, int64_t lWidth) override;
  int32_t MaxZoom() const override { return kMaxZoom; }
  bool KeepsScrollBars() const override { return true; }
  void MoveView(int64_t lPreviousZoom, int64_t lWidth, int64_t lHeight) override;
  // The rubber band, while one is shown over the host's image.
  void PaintOverImage(HDC dc, const RECT& rcClient) override;

 private:
  bool m_bZoomToBand = false;
};
