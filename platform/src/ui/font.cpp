// Fonts and text output with the built-in bitmap font.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_impl.h"
#include "platform/errors.h"

namespace km::platform::ui {

// Measures and draws text with one fixed bitmap font whose 6 by 13 cell is enlarged by whole
// factors. MetricsOf derives the cell size from the height and weight in the selected LOGFONT, and
// measuring and drawing both start from it so that their results agree. ExtTextOut and DrawText
// look up the DC, take the GDI lock, change the DC state for the duration of the call to set a
// clip, build a Painter and pass each string to DrawString in device coordinates. DrawText first
// splits its text with LayOut, whose lines also carry the positions of the mnemonics.
FontMetrics MetricsOf(const LOGFONT& lf) {
  int h = std::abs(static_cast<int>(lf.lfHeight));
  // Rounds to the nearest multiple of 13 and never goes below 1: height 16 gives 22 / 13 = 1,
  // height 20 gives 26 / 13 = 2. The sign of lfHeight makes no difference.
  int s = h == 0 ? 1 : std::max(1, (h + 6) / 13);
  return FontMetrics{s, lf.lfWeight >= 600, 6 * s, 13 * s, 10 * s};
}

// Without a font object the all-zero fallback applies, which MetricsOf turns into scale 1 and
// normal weight. It is static because the function returns a reference.
const LOGFONT& SelectedFont(const DeviceContext& dc) {
  static const LOGFONT fallback{};
  auto f = ObjectOf(dc.st.font, Kind::Font);
  return f ? f->font : fallback;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

namespace {

// One line of text with the positions of underlined characters (mnemonics).
struct Line {
  std::string text;
  // Indices into text, not pixel positions; LayOut must rebase them whenever it cuts a line.
  std::vector<size_t> underline;
};

// Draws a string whose cell box starts at device point (x, y); the caller holds the lock.
void DrawString(DeviceContext& dc, Painter& p, int x, int y, const std::string& s, const std::vector<size_t>& marks,
                const INT* dx = nullptr) {
  const LOGFONT& lf = SelectedFont(dc);
  FontMetrics m = MetricsOf(lf);
  uint32_t fg = ToPixel(dc.st.text), bg = ToPixel(dc.st.bk);
  int cx = x;
  for (size_t i = 0; i < s.size(); ++i) {
    // dx replaces the advance and the width of the background, while the glyph, underline and
    // strike-out keep the size of the cell.
    int adv = dx ? dx[i] : m.cellW;
    if (dc.st.bkMode == OPAQUE)
      for (int yy = 0; yy < m.cellH; ++yy)
        for (int xx = 0; xx < adv; ++xx) p.Plot(cx + xx, y + yy, bg, R2_COPYPEN);
    const uint8_t* g = Glyph(static_cast<unsigned char>(s[i]));
    if (!g) g = Glyph('?');
    // A glyph has nine rows of five pixels, with bit 4 as the leftmost pixel.
    for (int r = 0; r < 9; ++r) {
      uint8_t bits = g[r];
      if (m.bold) bits |= bits >> 1;  // one more pixel to the right
      for (int c = 0; c < 6; ++c) {
        // Column 5 has no bit of its own. In bold it takes bit 0 of the unwidened row: 10001
        // becomes 11001, and the sixth column is set as well.
        bool on = c < 5 ? (bits >> (4 - c)) & 1 : (m.bold && (g[r] & 1));
        if (!on) continue;
        // Each font pixel becomes a scale by scale block. The glyph starts at cell row 3, which is
        // the internal leading that GetTextMetrics reports.
        for (int sy = 0; sy < m.scale; ++sy)
          for (int sx = 0; sx < m.scale; ++sx) p.Plot(cx + c * m.scale + sx, y + (3 + r) * m.scale + sy, fg, R2_COPYPEN);
      }
    }
    // A font underline covers each character, a mnemonic mark just the character with that index.
    // Both use cell row 11, below the baseline at 10.
    bool under = lf.lfUnderline || std::find(marks.begin(), marks.end(), i) != marks.end();
    if (under)
      for (int xx = 0; xx < m.cellW; ++xx)
        for (int sy = 0; sy < m.scale; ++sy) p.Plot(cx + xx, y + 11 * m.scale + sy, fg, R2_COPYPEN);
    if (lf.lfStrikeOut)
      for (int xx = 0; xx < m.cellW; ++xx)
        for (int sy = 0; sy < m.scale; ++sy) p.Plot(cx + xx, y + 6 * m.scale + sy, fg, R2_COPYPEN);
    cx += adv;
  }
}

int TextWidth(const FontMetrics& m, size_t chars) { return static_cast<int>(chars) * m.cellW; }

}  // namespace

// Stores a copy of the LOGFONT, so the caller's structure may go away after the call.
HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<GdiObject>(Kind::Font);
  o->font = *lf;
  // The caller may have filled the whole array; GetTextFace runs strlen on this name and needs the
  // terminator.
  o->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(AddObject(o));
}

HFONT CreateFont(int h, int w, int esc, int orient, int weight, DWORD italic, DWORD underline, DWORD strike,
                 DWORD charset, DWORD outPrec, DWORD clipPrec, DWORD quality, DWORD pitch, LPCSTR face) {
  // Zeroed first, so the bounded strncpy below leaves the name terminated and a null face leaves
  // it empty.
  LOGFONT lf{};
  lf.lfHeight = h;
  lf.lfWidth = w;
  lf.lfEscapement = esc;
  lf.lfOrientation = orient;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike);
  lf.lfCharSet = static_cast<BYTE>(charset);
  lf.lfOutPrecision = static_cast<BYTE>(outPrec);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrec);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch);
  if (face) strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  auto dc = Dc(hdc);
  if (!dc || !tm) return FALSE;
  GdiGuard g(GdiLock());
  const LOGFONT& lf = SelectedFont(*dc);
  FontMetrics m = MetricsOf(lf);
  *tm = TEXTMETRIC{};
  tm->tmHeight = m.cellH;
  tm->tmAscent = m.ascent;
  // Ascent and descent must add up to the height: 10 + 3 = 13 at scale 1.
  tm->tmDescent = m.cellH - m.ascent;
  tm->tmInternalLeading = 3 * m.scale;
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = m.cellW;
  tm->tmMaxCharWidth = m.cellW;
  tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmItalic = lf.lfItalic;
  tm->tmUnderlined = lf.lfUnderline;
  tm->tmStruckOut = lf.lfStrikeOut;
  tm->tmPitchAndFamily = FF_MODERN;  // fixed pitch: the "variable pitch" bit is clear
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

// The width depends on the count alone, so the characters are not read: 5 characters at scale 1
// give 30 by 13.
BOOL GetTextExtentPoint32(HDC hdc, LPCSTR s, int c, LPSIZE size) {
  auto dc = Dc(hdc);
  if (!dc || !size || c < 0 || (!s && c)) return FALSE;
  GdiGuard g(GdiLock());
  FontMetrics m = MetricsOf(SelectedFont(*dc));
  *size = SIZE{TextWidth(m, static_cast<size_t>(c)), m.cellH};
  return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR s, int c, LPSIZE size) { return GetTextExtentPoint32(hdc, s, c, size); }

int GetTextFace(HDC hdc, int c, LPSTR name) {
  auto dc = Dc(hdc);
  if (!dc) return 0;
  GdiGuard g(GdiLock());
  const char* face = SelectedFont(*dc).lfFaceName;
  int len = static_cast<int>(strlen(face));
  // The size query counts the terminator; the copying path below returns the length without it.
  if (!name) return len + 1;
  if (c <= 0) return 0;
  // c is the buffer size with the terminator, so a seven-letter name and c = 5 copy four letters
  // and a zero.
  int n = std::min(len, c - 1);
  memcpy(name, face, static_cast<size_t>(n));
  name[n] = 0;
  return n;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR s, UINT c, const INT* dx) {
  auto dc = Dc(hdc);
  if (!dc || (!s && c)) return FALSE;
  GdiGuard g(GdiLock());
  FontMetrics m = MetricsOf(SelectedFont(*dc));
  UINT align = dc->st.textAlign;
  if (align & TA_UPDATECP) {
    x = dc->st.pos.x;
    y = dc->st.pos.y;
  }
  int width = 0;
  for (UINT i = 0; i < c; ++i) width += dx ? dx[i] : m.cellW;
  int left = x, top = y;
  // TA_CENTER contains the TA_RIGHT bit, so the full mask must be tested first. TA_BASELINE and
  // TA_BOTTOM below overlap in the same way.
  if ((align & TA_CENTER) == TA_CENTER) left -= width / 2;
  else if (align & TA_RIGHT) left -= width;
  if ((align & TA_BASELINE) == TA_BASELINE) top -= m.ascent;
  else if (align & TA_BOTTOM) top -= m.cellH;
  if (align & TA_UPDATECP) dc->st.pos.x = (align & TA_RIGHT) ? x - width : x + width;

  // Taken after the current position has moved, so putting it back undoes the clip and background
  // mode but keeps the move.
  DcState saved = dc->st;
  if (rc && (options & ETO_CLIPPED)) {
    POINT a = ToDevice(*dc, rc->left, rc->top), b = ToDevice(*dc, rc->right, rc->bottom);
    RECT clip{a.x, a.y, b.x, b.y};
    // Intersecting lets ETO_CLIPPED narrow an existing clip but not widen it.
    if (dc->st.hasClip) IntersectRect(&dc->st.clip, &dc->st.clip, &clip);
    else dc->st.clip = clip;
    dc->st.hasClip = true;
  }
  // Must follow the clip change, because a Painter holds its clip rectangle from construction on.
  Painter p(*dc);
  if (rc && (options & ETO_OPAQUE)) {
    POINT a = ToDevice(*dc, rc->left, rc->top), b = ToDevice(*dc, rc->right, rc->bottom);
    for (int yy = a.y; yy < b.y; ++yy)
      for (int xx = a.x; xx < b.x; ++xx) p.Plot(xx, yy, ToPixel(dc->st.bk), R2_COPYPEN);
    // The rectangle is already filled; opaque cells would paint background beyond its edges.
    dc->st.bkMode = TRANSPARENT;
  }
  POINT d = ToDevice(*dc, left, top);
  DrawString(*dc, p, d.x, d.y, std::string(s ? s : "", c), {}, dx);
  POINT pos = dc->st.pos;
  dc->st = saved;
  dc->st.pos = pos;
  return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR s, int c) {
  // A negative count would turn into a huge one in the cast to UINT.
  if (c < 0) return FALSE;
  return ExtTextOut(hdc, x, y, 0, nullptr, s, static_cast<UINT>(c), nullptr);
}

namespace {

// Splits text into lines: mnemonic prefixes, tabs, hard breaks and word wrapping.
std::vector<Line> LayOut(const std::string& text, UINT fmt, int maxWidth, const FontMetrics& m) {
  // Starts with one line, so empty text still has a height and DrawText may call front().
  std::vector<Line> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    // Fetched again for each character, since emplace_back can move the lines.
    Line& cur = lines.back();
    if (!(fmt & DT_NOPREFIX) && ch == '&') {
      // "Save && &Exit" becomes "Save & Exit" with index 7 marked. A single & at the end of the
      // text is dropped.
      if (i + 1 < text.size() && text[i + 1] == '&') {
        if (!(fmt & DT_PREFIXONLY)) cur.text += '&';
        ++i;
      } else if (i + 1 < text.size()) {
        if (!(fmt & DT_HIDEPREFIX)) cur.underline.push_back(cur.text.size());
      }
      continue;
    }
    if (ch == '\r' || ch == '\n') {
      if (fmt & DT_SINGLELINE) continue;
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    if (ch == '\t' && (fmt & DT_EXPANDTABS)) {
      // Adds at least one space, up to the next multiple of 8: length 3 gets five, length 8 gets
      // eight.
      do cur.text += ' ';
      while (cur.text.size() % 8);
      continue;
    }
    cur.text += ch;
  }
  if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE) || maxWidth <= 0) return lines;
  size_t perLine = std::max<size_t>(1, static_cast<size_t>(maxWidth / m.cellW));
  std::vector<Line> wrapped;
  for (auto& l : lines) {
    size_t start = 0;
    if (l.text.size() <= perLine) {
      wrapped.push_back(l);
      continue;
    }
    while (start < l.text.size()) {
      size_t len = l.text.size() - start;
      size_t next = l.text.size();
      if (len > perLine) {
        // The search includes the position just past the last cell, as a space there is not drawn.
        // With 7 cells, "one two three" is cut at index 7 into "one two" and "three".
        size_t cut = l.text.rfind(' ', start + perLine);
        // rfind can return a space in front of start that an earlier part has used up; cut - start
        // would then wrap around.
        if (cut == std::string::npos || cut <= start) {
          // A word longer than the line stays whole on a line of its own.
          size_t end = l.text.find(' ', start);
          if (end == std::string::npos) end = l.text.size();
          len = end - start;
          next = end + 1;
        } else {
          len = cut - start;
          next = cut + 1;
        }
      }
      Line part;
      part.text = l.text.substr(start, len);
      // Marks move with their part: index 8 in "one two three" becomes index 0 of "three".
      for (size_t u : l.underline)
        if (u >= start && u < start + len) part.underline.push_back(u - start);
      wrapped.push_back(part);
      start = next;
    }
  }
  return wrapped;
}

}  // namespace

int DrawText(HDC hdc, LPCSTR s, int c, LPRECT rc, UINT fmt) {
  auto dc = Dc(hdc);
  if (!dc || !rc || !s) return 0;
  std::string text = c < 0 ? std::string(s) : std::string(s, strnlen(s, static_cast<size_t>(c)));
  GdiGuard g(GdiLock());
  FontMetrics m = MetricsOf(SelectedFont(*dc));
  int width = rc->right - rc->left;
  auto lines = LayOut(text, fmt, width, m);
  if ((fmt & DT_END_ELLIPSIS) && (fmt & DT_SINGLELINE) && !(fmt & DT_CALCRECT)) {
    auto& l = lines.front();
    // Three cells must fit, or keep would wrap below zero. A width of 60 at 6 per cell keeps 7
    // characters plus the dots.
    if (TextWidth(m, l.text.size()) > width && width >= 3 * m.cellW) {
      size_t keep = static_cast<size_t>(width / m.cellW) - 3;
      l.text = l.text.substr(0, keep) + "...";
    }
  }
  int textW = 0;
  for (auto& l : lines) textW = std::max(textW, TextWidth(m, l.text.size()));
  int textH = static_cast<int>(lines.size()) * m.cellH;
  // Measuring draws nothing and moves just the right and bottom edges.
  if (fmt & DT_CALCRECT) {
    rc->right = rc->left + textW;
    rc->bottom = rc->top + textH;
    return textH;
  }
  int y = rc->top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = rc->top + (rc->bottom - rc->top - m.cellH) / 2;
    else if (fmt & DT_BOTTOM) y = rc->bottom - m.cellH;
  }
  DcState saved = dc->st;
  if (!(fmt & DT_NOCLIP)) {
    POINT a = ToDevice(*dc, rc->left, rc->top), b = ToDevice(*dc, rc->right, rc->bottom);
    RECT clip{a.x, a.y, b.x, b.y};
    if (dc->st.hasClip) IntersectRect(&dc->st.clip, &dc->st.clip, &clip);
    else dc->st.clip = clip;
    dc->st.hasClip = true;
  }
  Painter p(*dc);
  if (!(fmt & DT_PREFIXONLY)) {
    for (size_t i = 0; i < lines.size(); ++i) {
      int w = TextWidth(m, lines[i].text.size());
      int x = rc->left;
      if (fmt & DT_CENTER) x = rc->left + (width - w) / 2;
      else if (fmt & DT_RIGHT) x = rc->right - w;
      POINT d = ToDevice(*dc, x, y + static_cast<int>(i) * m.cellH);
      DrawString(*dc, p, d.x, d.y, lines[i].text, lines[i].underline);
    }
  }
  dc->st = saved;
  // With vertical alignment the result runs from rc->top to the bottom of the text: an offset of 4
  // and a height of 13 give 17.
  return (fmt & (DT_VCENTER | DT_BOTTOM)) && (fmt & DT_SINGLELINE) ? y - rc->top + textH : textH;
}

LONG GetDialogBaseUnits() { return MAKELONG(6, 13); }

int MulDivInt(int a, int b, int c) {
  if (c == 0) return -1;
  long long r = static_cast<long long>(a) * b;
  long long q = r / c, rem = r % c;
  // Rounds halves away from zero: 7 / 2 gives 4 and -7 / 2 gives -4. The sign comes from r and c
  // because q may be 0.
  if (2 * std::llabs(rem) >= std::llabs(static_cast<long long>(c))) q += ((r < 0) != (c < 0)) ? -1 : 1;
  return static_cast<int>(q);
}
