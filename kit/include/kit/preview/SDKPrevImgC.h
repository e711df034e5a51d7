// SDKPrevImgC ("SDKPrevImg"): the preview control's image window. The host's paint callback
// (ZON_DRV_SET_PAINT_CALLBACK) paints the image and keeps the view: the window opens it (1),
// reads the image's resolution and size (3), writes the zoom ratio, the visible position and the
// view mode (4), paints (5), picks a colour (6) and closes it (2). Scroll bars, shown only while
// a colour is picked, move the visible position.
//
// Over the image it draws the scan areas (Window 1 .. WindowCountFront, -1 .. -WindowCountBack,
// each with its sub-areas 1 .. SubWindowCount) and veils all but the current one; the mouse
// selects, moves, resizes and draws areas, the preview control's keys add, delete and step them,
// and every change is written to the area's inch settings at once. Anything that selects another
// area puts Window and SubWindow back before it returns.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kit/tags/SDKRatC.h"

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

  // The zoom (NewZoom, at most MaxZoom) written to the host with the visible position, and the
  // scroll bars set to the visible part.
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
  static constexpr int32_t kMaxZoom = 32768;
  static constexpr int32_t kNoArea = 999;

  // ---- Area geometry (page pixels at the owner's resolution; client pixels of this window) ----
  RECT GetAreaRect(int32_t w, int32_t s);
  // Rounded to the nearest pixel; a page extent or client extent of 0 maps to the empty rectangle.
  RECT PageToClient(const RECT& r);
  // With bScaleSize the size follows the client rectangle (at most the page); without it the
  // size is that of the last area drawn or dragged. Held inside the page.
  RECT ClientToPage(const RECT& r, bool bScaleSize);
  // x, y, width, length in inches: exactly, or snapped to the grid of Units (1 eighths of an
  // inch, 2 whole millimetres, 3 points; any other unit leaves the outputs as they are).
  void PixelsToInches(const RECT& r, SDKRatC out[4]);
  void PixelsToUnits(const RECT& r, SDKRatC out[4]);
  static void PixelsToUnits(const RECT& r, int32_t lUnits, const SDKRatC& xres, const SDKRatC& yres, SDKRatC out[4]);
  void SetAreaRect(RECT r, int32_t w, int32_t s, bool bKeepWidth);
  // A sub-area kept at least 20 pixels inside its area (page pixels).
  static void ClampSubRect(const RECT& area, RECT& sub);
  // A sub-area at least a quarter inch square and inside its area (inches).
  static void ClampSubArea(const SDKRatC& aw, const SDKRatC& al, SDKRatC& x, SDKRatC& y, SDKRatC& sw, SDKRatC& sl);
  void CacheWindowRects();
  void InvalidateChangedWindows();
  void InvalidateWindow(int32_t w, int32_t s);

  // ---- Hit tests (client pixels) ----
  static uint32_t HitTestHandles(const RECT& r, int x, int y);
  static uint32_t HitTestBorders(const RECT& r, int x, int y);
  static bool HitTestRect(RECT r, int x, int y, bool bCurrent, uint32_t dwCurrent, uint32_t dwOther, uint32_t* pFlags,
                          RECT* pRect);
  int32_t HitTestWindow(int x, int y, int32_t w, uint32_t* pFlags, RECT* pRect);
  int32_t HitTestSubWindow(int x, int y, int32_t w, int32_t s, uint32_t* pFlags, RECT* pRect);
  int32_t hitTestSubWindowBorder(int x, int y, uint32_t* pFlags, RECT* pRect, int32_t* pWindow);
  int32_t hitTestSubWindows(int x, int y, uint32_t* pFlags, RECT* pRect, int32_t* pWindow);
  int32_t hitTest(int x, int y, uint32_t* pFlags, RECT* pRect, int32_t* pSubWindow);
  // The cursor for hit flags; answers the cursor set (null when it stays as it is).
  HCURSOR SetAreaCursor(uint32_t dwFlags);

  // ---- Editing ----
  void DragWindow(int32_t w);
  void SizeWindow(int32_t w);
  bool CanAddWindow(bool bFromMouse, int32_t* pIndex);
  bool CanAddSubWindow(int32_t* pIndex);
  void AddWindow();
  void AddSubWindow();
  void DeleteWindow(int32_t w, bool bFromKey);
  void DeleteSubWindow(int32_t w, int32_t s);
  void ResetWindow(int32_t w, int32_t s);
  void SelectNextWindow(bool bForward, int32_t lKind);
  void OnArrowKey(WPARAM wKey);

  // ---- Drawing ----
  void paintWindows(HDC dc, const RECT& rcClient);
  RECT paintWindow(HDC dc, const RECT& rcClient, int32_t w);
  void paintSubWindows(HDC dc, const RECT& rcArea, int32_t w);
  void paintSubWindow(HDC dc, const RECT& rcArea, int32_t w, int32_t s);
  void paintHandles(HDC dc, const RECT& r, bool bMarks);
  void paintNewWindow(HDC dc);
  void paintPickCross(HDC dc, const RECT& rcClient);
  void EndMove(int32_t w);
  void EndResize(int32_t w);
  void DragSubWindow(HDC dc, const RECT& rcArea, RECT& rcSub, int32_t w, int32_t s, bool bAfter);

  // Label font helpers.
  static int32_t FontPointsFromHeight(int32_t lHeight);
  static int32_t FontHeightFromPoints(int32_t lPoints);
  static HFONT CreateFontFromSpec(const char* pszText);
  // Areas are edited unless the dialog keeps them fixed (dialog flag 0x8000).
  bool AreasEditable() const;

  HWND m_hwnd = nullptr;
  SDKPreviewC* m_pOwner = nullptr;
  int32_t m_lWindow = 1;
  int32_t m_lSubWindow = 0;
  int32_t m_lMode = 0;  // 0 idle, 1 move, 2 resize, 3 draw an area, 4 move a sub-area, 7 colour pick
  int32_t m_lZoom = 1;
  int32_t m_bSavedRulers = 0;
  int32_t m_bUndoArmed = 0;
  int32_t m_lSavedPickFlag = 0;
  int32_t m_lSavedColor[3] = {};
  int32_t m_lPickX = 0;
  int32_t m_lPickY = 0;

  HFONT m_hLabelFont = nullptr;
  HPEN m_hFramePen = nullptr;
  RECT m_rcLastArea{};
  RECT m_rcDragStart{};
  uint32_t m_dwDragFlags = 0;
  int32_t m_lGrabX = 0;
  int32_t m_lGrabY = 0;
  int32_t m_lPrevX = -1;
  int32_t m_lPrevY = -1;
  int32_t m_lCurX = 0;
  int32_t m_lCurY = 0;
  int32_t m_bReleased = 0;
  int32_t m_lDragWindow = 0;
  int32_t m_lDragSubWindow = 0;
  int32_t m_lLabelExtent = 0;
  int32_t m_lSubLabelExtent = 0;
  // The areas' pixel rectangles before the current drag step (index i for area i or -i; in
  // single-window mode record 0 with the Window and SubWindow it was taken with).
  std::vector<RECT> m_FrontRects;
  std::vector<RECT> m_BackRects;
  int32_t m_lFrontCount = 0;
  int32_t m_lBackCount = 0;
  int32_t m_lCachedWindow = 0;
  int32_t m_lCachedSubWindow = 0;
  // The areas' page rectangles read during one paint (while m_bPaintRects is set).
  std::vector<std::pair<int32_t, RECT>> m_PaintRects;
  bool m_bPaintRects = false;

 private:
  bool SingleWindow() const;
  void Select(int32_t w, int32_t s);

 public:
  // The window procedure's mouse steps (client pixels, the message's key states).
  void MouseDown(int x, int y, WPARAM wKeys);
  void MouseMove(int x, int y, WPARAM wKeys);
  void MouseUp(int x, int y);

 private:
  void StartDrag(int x, int y, uint32_t dwFlags, int32_t lMode);
  // One step of a move or resize: the new client rectangle written to area w (the Window the
  // caller saved stays selected for it), then drawn where the driver put it.
  void WriteDragStep(int32_t w, RECT n, bool bScaleSize, bool bKeepWidth);
  RECT AreaClientRect(int32_t w);
  RECT SubAreaClientRect(int32_t w, int32_t s);
  void RulerMarks(const RECT& r);
  // Area w's page rectangle, read once per paint.
  RECT PaintAreaRect(int32_t w);
  void ArrowKey(WPARAM wKey);

 protected:
  // The zoom for a refresh, on the scale where the fitted image is lFit (lWidth: the client's
  // width): here from the zoom-step setting.
  virtual int64_t NewZoom(int32_t lFit, int64_t lWidth);
  virtual int32_t MaxZoom() const { return kMaxZoom; }
  // Whether the scroll bars stay shown after a zoom: here only while a colour is picked.
  virtual bool KeepsScrollBars() const { return m_lMode == 7; }
  // After the bars' page is set and before the visible position is written (lPreviousZoom: the
  // zoom before; lWidth, lHeight: the client's size).
  virtual void MoveView(int64_t lPreviousZoom, int64_t lWidth, int64_t lHeight) {
    (void)lPreviousZoom, (void)lWidth, (void)lHeight;
  }
  // Drawn over the host's image: the colour-pick cross, or the areas unless the dialog hides them.
  virtual void PaintOverImage(HDC dc, const RECT& rcClient);
  // WM_CREATE: the window's object (its creation parameter) bound to it, the bars' range set and
  // the bars shown or hidden; null without an object.
  static SDKPrevImgC* Attach(HWND hwnd, LPARAM lCreate);
  void Paint();
  // A scroll-bar code (or an arrow key's page) applied to one bar, then every control refreshed.
  void Scroll(int iBar, int iCode);
  // Every control refreshed, the preview's view too.
  void RequestRefresh();
};
