// SDKRulerC ("SDKRuler"): the thin ruler above (horizontal) or left of (vertical) the preview
// image. Its scale maps the page width onto the image window's client width in the unit of the
// Units setting (0 pixels, 1 inches, 2 centimetres, 3 points), labelled from the ruler's own
// top-left edge; a dashed XOR marker follows the pointer over the image, and dashed XOR marks
// stand at the edges of the area being dragged.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"
#include "platform/ui/window.h"

class SDKPreviewC;

class SDKRulerC {
 public:
  SDKRulerC() = default;
  virtual ~SDKRulerC();
  SDKRulerC(const SDKRulerC&) = delete;
  SDKRulerC& operator=(const SDKRulerC&) = delete;

  // Repaints when Units, the page size or the ruler's extent changed since the last paint.
  virtual void Refresh();
  // The marker at x - 1 (horizontal) or y - 1 (vertical) of an image-window point; (0, 0) takes it
  // away.
  void MovePositionMarker(int x, int y);
  // Marks the edges of a rectangle in image-window coordinates (null: none).
  void SetSelectionMarks(const RECT* pRect);

  // The level of a unit's table whose ticks fit a scale of s pixels a unit on a ruler
  // extentEnd pixels long (the last level that fits, else level 0).
  static int ChooseLevel(int32_t lUnits, double s, int32_t lExtentEnd);
  // The label step (in sub-units) and divisor of a level.
  static int32_t LabelStep(int32_t lUnits, int iLevel);
  static int32_t Divisor(int32_t lUnits, int iLevel);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

  HWND m_hwnd = nullptr;
  SDKPreviewC* m_pOwner = nullptr;
  bool m_bHorizontal = false;
  int32_t m_lMarker = -1;
  int32_t m_lExtentStart = 0;
  int32_t m_lExtentEnd = 0;
  RECT m_rcSelection{-1, -1, -1, -1};
  int32_t m_lUnits = 0;
  int32_t m_lPageWidth = 0;
  int32_t m_lPageLength = 0;

 private:
  void Paint(HDC dc);
  void DrawScale(HDC dc);
  void DrawMarkLine(HDC dc, int32_t lPosition);
  double PixelsPerInch() const;
  int32_t ImageClientWidth() const;
};
