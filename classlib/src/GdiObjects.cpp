/*
 * Owns GDI pens, brushes and bitmaps and tracks which of them a window's painting context has
 * selected. Context and object point at each other: a slot per kind names the selected object, and
 * the object names its context. Whichever goes first clears the link, and the context's initial
 * object is selected again, so an object is not deleted while that context still holds it.
 */
#include "classlib/GdiObjects.h"

#include <cstdio>

#include "platform/errors.h"
#include "platform/msgbox.h"

// ---- Drawing objects ----

CGdiObject::~CGdiObject() = default;

bool CGdiObject::DeleteObject() {
  if (m_pDC) {
    // Still selected: the context takes its initial object back before this one goes.
    if (m_pDC->Deselect(*this) && m_hInitialObject) SelectObject(m_pDC->m_hDC, m_hInitialObject);
    m_pDC = nullptr;
  }
  HGDIOBJ handle = m_hObject;
  m_hObject = nullptr;
  if (!::DeleteObject(handle)) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(GetLastError()));
    MessageBox(nullptr, text, nullptr, MB_TOPMOST);
    return false;
  }
  return true;
}

CGdiPen::CGdiPen(int style, int width, COLORREF colour) { m_hObject = CreatePen(style, width, colour); }
CGdiPen::~CGdiPen() { DeleteObject(); }

CGdiBrush::CGdiBrush(UINT style, COLORREF colour, ULONG_PTR hatch) {
  LOGBRUSH lb{style, colour, hatch};
  m_hObject = CreateBrushIndirect(&lb);
}
CGdiBrush::~CGdiBrush() { DeleteObject(); }

CGdiBitmap::CGdiBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  m_hObject = CreateBitmap(width, height, planes, bitsPerPixel, bits);
}
CGdiBitmap::CGdiBitmap(const BITMAP& bitmap) {
  m_hObject = CreateBitmap(bitmap.bmWidth, bitmap.bmHeight, bitmap.bmPlanes, bitmap.bmBitsPixel, bitmap.bmBits);
}
CGdiBitmap::~CGdiBitmap() { DeleteObject(); }

// ---- The painting context ----

CGdiPaintDC::CGdiPaintDC(HWND window) {
  if (!window) return;
  m_hWnd = window;
  m_hDC = ::GetDC(window);
  BeginPaint(window, &m_ps);
}

CGdiPaintDC::~CGdiPaintDC() {
  for (Slot* slot : {&m_pen, &m_brush, &m_bitmap}) {
    // Objects may outlive the context; without this their deletion would reach into a destroyed
    // one.
    if (slot->selected) slot->selected->m_pDC = nullptr;
    slot->selected = nullptr;
  }
  if (m_hDC) {
    for (Slot* slot : {&m_pen, &m_brush, &m_bitmap})
      if (slot->initial) SelectObject(m_hDC, slot->initial);
  }
  if (m_hWnd) EndPaint(m_hWnd, &m_ps);
  if (m_hWnd && m_hDC) ReleaseDC(m_hWnd, m_hDC);
  m_hWnd = nullptr;
  m_hDC = nullptr;
}

// Selecting pen A and then pen B returns the initial pen and then A, but the slot keeps the
// initial pen from the first call, and both pens remember it for their deletion.
HGDIOBJ CGdiPaintDC::Select(Slot& slot, CGdiObject& object) {
  if (slot.selected) slot.selected->m_pDC = nullptr;
  if (object.m_pDC && object.m_pDC != this) object.m_pDC->Deselect(object);
  slot.selected = &object;
  object.m_pDC = this;
  HGDIOBJ previous = SelectObject(m_hDC, object.m_hObject);
  // The first object of the kind that the context takes shows what it held at first.
  if (!slot.initial) slot.initial = previous;
  object.m_hInitialObject = slot.initial;
  return previous;
}

// Clears the record only; putting another handle into the device context is left to the caller.
bool CGdiPaintDC::Deselect(const CGdiObject& object) {
  for (Slot* slot : {&m_pen, &m_brush, &m_bitmap}) {
    if (slot->selected == &object) {
      slot->selected = nullptr;
      return true;
    }
  }
  return false;
}

HGDIOBJ CGdiPaintDC::SelectPen(CGdiPen& pen) { return Select(m_pen, pen); }
HGDIOBJ CGdiPaintDC::SelectBrush(CGdiBrush& brush) { return Select(m_brush, brush); }
HGDIOBJ CGdiPaintDC::SelectBitmap(CGdiBitmap& bitmap) { return Select(m_bitmap, bitmap); }

// Only the previous brush is returned; the previous pen is not reported.
HGDIOBJ CGdiPaintDC::SelectPenAndBrush(CGdiPen& pen, CGdiBrush& brush) {
  SelectPen(pen);
  return SelectBrush(brush);
}

// The local pen and brush are destroyed on return, which selects the initial ones again, so a
// caller's own pen or brush must be selected anew afterwards.
void CGdiPaintDC::DrawRect(const RECT& rect, COLORREF colour) {
  CGdiBrush brush(BS_SOLID, colour, 0);
  CGdiPen pen(PS_SOLID, 1, colour);
  SelectPenAndBrush(pen, brush);
  // Rectangle leaves out the right and bottom edges, so 1 is added to include them: left 10 and
  // right 19 fill ten columns.
  Rectangle(m_hDC, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
}
