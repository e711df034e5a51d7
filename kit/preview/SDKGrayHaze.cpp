// GrayHaze, OutGrayHaze and InGrayHaze: the grey veil of the preview image window.
#include "kit/preview/SDKGrayHaze.h"

#include <algorithm>

#include "kit/base/SDKTrace.h"

namespace {

// Lays a translucent grey veil over parts of a preview picture with the system's AlphaBlend. The
// shared base class loads that function, decides in CheckNeeds whether there is anything to draw,
// and makes the grey bitmap. The outer veil covers the whole outer rectangle and then puts the
// clip area back from a copy, so MakeClipWindow must have saved that copy before Step runs. The
// inner veil covers just the clip area and grows denser with each successful step, up to a cap.
constexpr COLORREF kHazeColour = 0xC0C0C0;
constexpr char kBlendLibrary[] = "Msimg32.dll";

bool HazeRectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

bool HazeRectsSame(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A value outside 0 to 255 takes the default, not the nearest limit: 300 does not become 255.
int32_t BlendValue(int32_t v, int32_t fallback) { return v < 0 || v > 255 ? fallback : v; }

}  // namespace

void SDKGrayHazeSettings::Set(uint8_t enabled, uint8_t clipEnabled, int32_t blendOnPreview, int32_t blendInClip,
                              int32_t step) {
  const SDKGrayHazeSettings defaults;
  bEnabled = enabled;
  bClipEnabled = clipEnabled;
  lBlendOnPreview = BlendValue(blendOnPreview, defaults.lBlendOnPreview);
  lBlendInClip = BlendValue(blendInClip, defaults.lBlendInClip);
  lStep = BlendValue(step, defaults.lStep);
}

GrayHaze::GrayHaze(const SDKGrayHazeSettings* pSettings, HDC hTarget, const RECT& rcOuter, const RECT& rcClip)
    : m_rcOuter(rcOuter), m_rcClip(rcClip), m_hTarget(hTarget), m_pSettings(pSettings) {
  SDKPrintGeneral("GrayHaze::GrayHaze\n");
  // The system's own library, never one of the same name beside the host or in its folder.
  m_hMsimg32 = LoadLibraryEx(kBlendLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m_hMsimg32) m_pfnAlphaBlend = reinterpret_cast<AlphaBlendProc>(GetProcAddress(m_hMsimg32, "AlphaBlend"));
}

GrayHaze::~GrayHaze() {
  SDKPrintGeneral("GrayHaze::~GrayHaze\n");
  // A bitmap cannot be deleted while selected into a device context, so the old one goes back in
  // first.
  if (m_hOldHazeBitmap) SelectObject(m_hHazeDC, m_hOldHazeBitmap);
  if (m_hHazeBitmap) DeleteObject(m_hHazeBitmap);
  if (m_hHazeDC) DeleteDC(m_hHazeDC);
  if (m_hOldClipBitmap) SelectObject(m_hClipDC, m_hOldClipBitmap);
  if (m_hClipBitmap) DeleteObject(m_hClipBitmap);
  if (m_hClipDC) DeleteDC(m_hClipDC);
  if (m_hMsimg32) FreeLibrary(m_hMsimg32);
}

// Failing here is the normal way to draw nothing: no AlphaBlend, an empty rectangle, or a clip
// equal to the outer rectangle, which leaves nothing to veil around it. The Step methods call it
// first because later steps use m_pSettings and m_pfnAlphaBlend unchecked.
bool GrayHaze::CheckNeeds() {
  const bool go = m_pSettings && m_pSettings->bEnabled && m_hMsimg32 && m_pfnAlphaBlend && !HazeRectEmpty(m_rcOuter) &&
                  !HazeRectEmpty(m_rcClip) && !HazeRectsSame(m_rcOuter, m_rcClip);
  SDKPrintGeneral("GrayHaze::CheckNeeds %s\n", go ? "go" : "skip");
  return go;
}

bool GrayHaze::CreateGrayHazeDC() {
  SDKPrintGeneral("GrayHaze::CreateGrayHazeDC\n");
  m_hHazeDC = CreateCompatibleDC(m_hTarget);
  return m_hHazeDC != nullptr;
}

bool GrayHaze::CreateClipDC() {
  SDKPrintGeneral("GrayHaze::CreateClipDC\n");
  m_hClipDC = CreateCompatibleDC(m_hTarget);
  return m_hClipDC != nullptr;
}

bool GrayHaze::CreateClip() {
  SDKPrintGeneral("GrayHaze::CreateClip\n");
  const int w = m_rcClip.right - m_rcClip.left, h = m_rcClip.bottom - m_rcClip.top;
  // Made from the target, because a new memory context holds a one-pixel monochrome bitmap and a
  // bitmap compatible with it would lose the colours.
  m_hClipBitmap = CreateCompatibleBitmap(m_hTarget, w, h);
  if (!m_hClipBitmap) return false;
  m_hOldClipBitmap = SelectObject(m_hClipDC, m_hClipBitmap);
  return BitBlt(m_hClipDC, 0, 0, w, h, m_hTarget, m_rcClip.left, m_rcClip.top, SRCCOPY) != FALSE;
}

bool GrayHaze::ApplyClip() {
  SDKPrintGeneral("GrayHaze::ApplyClip\n");
  if (!m_hClipDC || !m_hClipBitmap) return false;
  return BitBlt(m_hTarget, m_rcClip.left, m_rcClip.top, m_rcClip.right - m_rcClip.left,
                m_rcClip.bottom - m_rcClip.top, m_hClipDC, 0, 0, SRCCOPY) != FALSE;
}

bool GrayHaze::MakeClipWindow() {
  SDKPrintGeneral("GrayHaze::MakeClipWindow\n");
  return CheckNeeds() && CreateClipDC() && CreateClip();
}

bool GrayHaze::FillHaze(int w, int h) {
  m_hHazeBitmap = CreateCompatibleBitmap(m_hTarget, w, h);
  if (!m_hHazeBitmap) return false;
  m_hOldHazeBitmap = SelectObject(m_hHazeDC, m_hHazeBitmap);
  HBRUSH brush = CreateSolidBrush(kHazeColour);
  // An early return leaves the bitmap selected; the destructor puts the old one back.
  if (!brush) return false;
  HGDIOBJ old = SelectObject(m_hHazeDC, brush);
  const bool filled = PatBlt(m_hHazeDC, 0, 0, w, h, PATCOPY) != FALSE;
  // The brush must be out of the context before it is deleted.
  SelectObject(m_hHazeDC, old);
  DeleteObject(brush);
  return filled;
}

bool GrayHaze::Blend(int x, int y, int w, int h, int32_t lAlpha) {
  // Alpha is one constant for the whole area: 0 leaves the picture as it is, 255 covers it with
  // solid grey.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(std::clamp(lAlpha, 0, 255)), 0};
  return m_pfnAlphaBlend(m_hTarget, x, y, w, h, m_hHazeDC, 0, 0, w, h, blend) != FALSE;
}

OutGrayHaze::OutGrayHaze(const SDKGrayHazeSettings* pSettings, HDC hTarget, const RECT& rcOuter, const RECT& rcClip)
    : GrayHaze(pSettings, hTarget, rcOuter, rcClip) {
  SDKPrintGeneral("OutGrayHaze::OutGrayHaze\n");
}

OutGrayHaze::~OutGrayHaze() { SDKPrintGeneral("OutGrayHaze::~OutGrayHaze\n"); }

bool OutGrayHaze::Step() {
  SDKPrintGeneral("OutGrayHaze::Do\n");
  // ApplyClip comes last, over the veil; without a saved copy it fails, and Step returns false
  // with the veil already drawn.
  return CheckNeeds() && CreateGrayHazeDC() && CreateGrayHaze() && ApplyGrayHaze() && ApplyClip();
}

bool OutGrayHaze::CreateGrayHaze() {
  SDKPrintGeneral("OutGrayHaze::CreateGrayHaze\n");
  return FillHaze(m_rcOuter.right - m_rcOuter.left, m_rcOuter.bottom - m_rcOuter.top);
}

bool OutGrayHaze::ApplyGrayHaze() {
  SDKPrintGeneral("OutGrayHaze::ApplyGrayHaze %d\n", m_pSettings->lBlendOnPreview);
  return Blend(0, 0, m_rcOuter.right - m_rcOuter.left, m_rcOuter.bottom - m_rcOuter.top,
               m_pSettings->lBlendOnPreview);
}

InGrayHaze::InGrayHaze(const SDKGrayHazeSettings* pSettings, int32_t lIndex, HDC hTarget, const RECT& rcOuter,
                       const RECT& rcClip)
    : GrayHaze(pSettings, hTarget, rcOuter, rcClip), m_lIndex(lIndex) {
  SDKPrintGeneral("InGrayHaze::InGrayHaze %d\n", lIndex);
}

InGrayHaze::~InGrayHaze() { SDKPrintGeneral("InGrayHaze::~InGrayHaze\n"); }

bool InGrayHaze::Step() {
  SDKPrintGeneral("InGrayHaze::Step %d\n", m_lIndex);
  if (!CheckNeeds() || !CreateGrayHazeDC() || !CreateGrayHaze() || !ApplyGrayHaze()) return false;
  // Moves on only after a completed step, which includes one where bClipEnabled is off and nothing
  // was blended.
  ++m_lIndex;
  return true;
}

bool InGrayHaze::CreateGrayHaze() {
  SDKPrintGeneral("InGrayHaze::CreateGrayHaze\n");
  return FillHaze(m_rcClip.right - m_rcClip.left, m_rcClip.bottom - m_rcClip.top);
}

bool InGrayHaze::ApplyGrayHaze() {
  if (!m_pSettings->bClipEnabled) return true;
  // A blend of 40 with a step of 20 gives 40, 60 and 80 for index 0, 1 and 2. The sum is 64-bit so
  // that a large index reaches the cap of 255 instead of overflowing.
  const int64_t alpha = std::min<int64_t>(static_cast<int64_t>(m_pSettings->lBlendInClip) +
                                              static_cast<int64_t>(m_pSettings->lStep) * m_lIndex,
                                          255);
  SDKPrintGeneral("InGrayHaze::ApplyGrayHaze %d step %d\n", static_cast<int32_t>(alpha), m_lIndex);
  return Blend(m_rcClip.left, m_rcClip.top, m_rcClip.right - m_rcClip.left, m_rcClip.bottom - m_rcClip.top,
               static_cast<int32_t>(alpha));
}
