// SDKPrevImgC ("SDKPrevImg"): the preview control's image window. The host's paint callback
// (ZON_DRV_SET_PAINT_CALLBACK) paints the image and keeps the view: the window opens it (1),
// reads the image's resolution and size (3), writes the zoom ratio, the visible position and the
// view mode (4), paints (5), picks a colour (6) and closes it (2). Scroll bars, shown only while
// a colour is picked, move the visible position.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

class SDKPreviewC;
class SDKDriverBaseC;

class SDKPrevImgC {
 public:
  SDKPrevImgC() = default;
  virtual ~SDKPrevImgC();
  SDKPrevImgC(const SDKPrevImgC&) = delete;
  SDKPrevImgC& operator=(const SDKPrevImgC&) = delete;

  // ---- Virtual operations, in slot order ----
  // Reads the area, recomputes the zoom and repaints (nothing while an area is dragged).
  virtual void Refresh();
  virtual void SelectColorBegin();
  virtual void SelectColorEnd(bool bKeep);
  // The colour under a client point into 0x16E0-0x16E2: 0, or ZON_ERR_SOFTWARE.
  virtual int32_t PickColor(int32_t x, int32_t y);

  void UpdateZoom();
  // Values of the host's view: nothing without a callback. Read places hold two 32-bit values.
  int32_t GetImageValue(uint32_t dwId, int32_t* pValue);
  int32_t SetImageValue(uint32_t dwId, uint32_t dwValue);
  void Undo();
  static int32_t ZoomFromStep(int32_t lStep, int32_t lFit);
  static int32_t StepFromZoom(int32_t lZoom, int32_t lFit);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  SDKDriverBaseC* Driver() const;
  // The host's callback with the driver's user value; 0 answered without a callback.
  bool HasCallback() const;
  int32_t CallHost(uint32_t dwCode, uint32_t dwData);

  static constexpr int32_t kPickOff = 654321;

  HWND m_hwnd = nullptr;
  SDKPreviewC* m_pOwner = nullptr;
  int32_t m_lWindow = 1;
  int32_t m_lSubWindow = 0;
  int32_t m_lMode = 0;  // 0 idle, 7 colour pick
  int32_t m_lZoom = 1;
  int32_t m_bSavedRulers = 0;
  int32_t m_bUndoArmed = 0;
  int32_t m_lSavedPickFlag = 0;
  int32_t m_lSavedColor[3] = {};
  int32_t m_lPickX = 0;
  int32_t m_lPickY = 0;

 private:
  void Paint();
  void Scroll(int iBar, int iCode);
  void ArrowKey(WPARAM wKey);
};
