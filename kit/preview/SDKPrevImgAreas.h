// What the image window's area code shares: the area settings read and written by name, and the
// guard that puts Window and SubWindow back.
#pragma once

#include <cstdint>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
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
// The largest value the setting's choice allows (its last entry); 0 without the setting.
inline int32_t Largest(SDKDriverBaseC* d, SDKStdTag t) {
  SDKTagBaseC* tag = Tag(d, t);
  if (!tag) return 0;
  SDKChoiceHolderC holder;
  tag->GetChoice(holder);
  return holder->GetLong(ZON_CHOICE_INDEX_LAST);
}
inline SDKRatC LargestRat(SDKDriverBaseC* d, SDKStdTag t) {
  SDKTagBaseC* tag = Tag(d, t);
  if (!tag) return SDKRatC(0, 1);
  SDKChoiceHolderC holder;
  tag->GetChoice(holder);
  return holder->GetRational(ZON_CHOICE_INDEX_LAST);
}

// Remembers Window and SubWindow (when active) and puts back whichever changed when it goes,
// thrown code or not. A selection costs the driver a fresh look at every setting, so values
// already in place are not written again.
class AreaGuard {
 public:
  AreaGuard(SDKDriverBaseC* d, bool bActive)
      : m_pWindow(bActive ? Tag(d, StdTagWindow) : nullptr), m_pSub(bActive ? Tag(d, StdTagSubWindow) : nullptr) {
    if (m_pWindow) m_lWindow = m_pWindow->GetLong(0);
    if (m_pSub) m_lSub = m_pSub->GetLong(0);
  }
  ~AreaGuard() {
    try {
      if (m_pWindow && m_pWindow->GetLong(0) != m_lWindow) m_pWindow->SetLong(0, m_lWindow);
      if (m_pSub && m_pSub->GetLong(0) != m_lSub) m_pSub->SetLong(0, m_lSub);
    } catch (int32_t) {
    }
  }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  SDKTagBaseC* m_pWindow;
  SDKTagBaseC* m_pSub;
  int32_t m_lWindow = 0;
  int32_t m_lSub = 0;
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
