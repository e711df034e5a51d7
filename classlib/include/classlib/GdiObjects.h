// Owning wrappers around pens, brushes and bitmaps, and around the device context of a window
// being painted.
//
// A wrapper object creates its drawing object and deletes it when destroyed. Selecting a wrapper
// into a CGdiPaintDC links the two: a wrapper deleted while still selected first puts the
// context's initial object of its kind back, so the context never holds a deleted object, and the
// context hands its initial pen, brush and bitmap back before it is let go.
#pragma once

#include "platform/types.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint.h"

class CGdiPaintDC;

class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Puts the context's initial object back when this one is still selected there, then deletes
  // the drawing object. A failure (a null handle included) shows a box with the last error's
  // number and answers false.
  virtual bool DeleteObject();

  HGDIOBJ GetHandle() const { return m_hObject; }

 protected:
  HGDIOBJ m_hObject = nullptr;

 private:
  friend class CGdiPaintDC;
  CGdiPaintDC* m_pDC = nullptr;          // the context this object is selected into
  HGDIOBJ m_hInitialObject = nullptr;    // the context's initial object of this kind
};

class CGdiPen : public CGdiObject {
 public:
  CGdiPen() = default;
  CGdiPen(int style, int width, COLORREF colour);
  ~CGdiPen() override;
  HPEN GetHandle() const { return static_cast<HPEN>(m_hObject); }
};

class CGdiBrush : public CGdiObject {
 public:
  CGdiBrush() = default;
  CGdiBrush(UINT style, COLORREF colour, ULONG_PTR hatch);
  ~CGdiBrush() override;
  HBRUSH GetHandle() const { return static_cast<HBRUSH>(m_hObject); }
};

class CGdiBitmap : public CGdiObject {
 public:
  CGdiBitmap() = default;
  CGdiBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  explicit CGdiBitmap(const BITMAP& bitmap);
  ~CGdiBitmap() override;
  HBITMAP GetHandle() const { return static_cast<HBITMAP>(m_hObject); }
};

// Paints a window: begins painting on construction and ends it on destruction. Drawing goes to
// the window's client area as a whole (the context of GetDC, not the clipped one of BeginPaint).
class CGdiPaintDC {
 public:
  CGdiPaintDC() = default;
  explicit CGdiPaintDC(HWND window);
  virtual ~CGdiPaintDC();
  CGdiPaintDC(const CGdiPaintDC&) = delete;
  CGdiPaintDC& operator=(const CGdiPaintDC&) = delete;

  HDC GetDC() const { return m_hDC; }
  const PAINTSTRUCT& GetPaintStruct() const { return m_ps; }

  // Each answers the handle that was selected before (null when the context refused the object).
  HGDIOBJ SelectPen(CGdiPen& pen);
  HGDIOBJ SelectBrush(CGdiBrush& brush);
  // Selects the pen, then the brush; answers the brush selected before.
  HGDIOBJ SelectPenAndBrush(CGdiPen& pen, CGdiBrush& brush);
  HGDIOBJ SelectBitmap(CGdiBitmap& bitmap);

  // Fills the rectangle with its right and bottom edges included, in one colour.
  void DrawRect(const RECT& rect, COLORREF colour);

 private:
  friend class CGdiObject;
  // The selected wrapper and the context's initial object of one kind.
  struct Slot {
    CGdiObject* selected = nullptr;
    HGDIOBJ initial = nullptr;
  };
  HGDIOBJ Select(Slot& slot, CGdiObject& object);
  // Forgets the object if it is the selected one of its kind; false when it is not.
  bool Deselect(const CGdiObject& object);

  HDC m_hDC = nullptr;
  HWND m_hWnd = nullptr;
  PAINTSTRUCT m_ps{};
  Slot m_pen;
  Slot m_brush;
  Slot m_bitmap;
};
