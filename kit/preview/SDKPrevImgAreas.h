// What the image window's area code shares: the area settings read and written by name, and the
// guard that puts Window and SubWindow back.
#pragma once

#include <cstdint>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/geometry.h"

namespace sdkprevimg {

inline SDKTagBaseC* Tag(SDKDriverBaseC* d, SDKStdTag t) { return d ? d->StdTag(t) : nullptr; }

// 0 (or 0/1) when the driver has no such setting; a write to a missing setting does nothing.
inline int32_t Long(SDKDriverBaseC* d, SDKStdTag t) {
  SDKTagBaseC* tag = Tag(d, t);
  return tag ? tag->GetLong(0) : 0;
}
inline void SetLong(SDKDriverBaseC* d, SDKStdTag t, int32_t v) {
  if (SDKTagBaseC* tag = Tag(d, t)) tag->SetLong(0, v);
}
inline SDKRatC Rat(SDKDriverBaseC* d, SDKStdTag t) {
  SDKTagBaseC* tag = Tag(d, t);
  return tag ? tag->GetRational(0) : SDKRatC(0, 1);
}
inline void SetRat(SDKDriverBaseC* d, SDKStdTag t, const SDKRatC& v) {
  if (SDKTagBaseC* tag = Tag(d, t)) tag->SetRational(0, v);
}
// The largest value the setting's choice allows; 0 without the setting.
inline int32_t Largest(SDKDriverBaseC* d, SDKStdTag t) {
  SDKTagBaseC* tag = Tag(d, t);
  return tag ? tag->GetLong(0xFFFE) : 0;
}

// Saves Window and SubWindow (when active) and restores them when it goes, thrown code or not.
class AreaGuard {
 public:
  AreaGuard(SDKDriverBaseC* d, bool bActive)
      : m_pWindow(bActive ? Tag(d, StdTagWindow) : nullptr), m_pSub(bActive ? Tag(d, StdTagSubWindow) : nullptr) {
    if (m_pWindow) m_pWindow->SaveValue();
    if (m_pSub) m_pSub->SaveValue();
  }
  ~AreaGuard() {
    try {
      if (m_pSub) m_pSub->RestoreValue();
      if (m_pWindow) m_pWindow->RestoreValue();
    } catch (int32_t) {
    }
  }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  SDKTagBaseC* m_pWindow;
  SDKTagBaseC* m_pSub;
};

inline bool SameArea(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline int32_t HalfPerimeter(const RECT& r) { return r.right + r.bottom - r.left - r.top; }

// The eight handle squares of a rectangle, in the order they are hit-tested, with their flags.
struct HandleSquare {
  uint32_t dwFlag;
  RECT rc;
};
void HandleSquares(const RECT& r, HandleSquare out[8]);

// A thrown code inside painting or a hit test: a box with no owner, then the caller goes on.
void ShowAreaError(int32_t lCode, const char* pszCaption);

}  // namespace sdkprevimg
