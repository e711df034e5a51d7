// The "EDIT" class: one line of text, or several (ES_MULTILINE), with a selection, typing, the
// caret keys, a vertical scroll bar for several lines, and the edit notifications.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "controls_impl.h"
#include "extra_classes.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/text.h"

namespace km::platform::ui {
namespace {

// Keeps an edit box's content in the window text itself and stores just the font, the selection,
// the limit, the focus flag and the first shown line in slots. Operations read the text again
// through Text and cut it into lines with LinesOf, so no layout is cached that could go stale.
// Typing, deletion and EM_REPLACESEL run through Replace, which stores the new text, moves the
// caret with Select and notifies the parent; Select in turn scrolls through ShowCaret and
// SetTopLine. The selection end is the caret and the start is its anchor, and either may come
// first.
enum { kEditFont, kSelStart, kSelEnd, kLimit, kFocused, kTopLine };
// Applies while the kLimit slot holds 0, so 0 there means that no limit was set.
constexpr LONG_PTR kDefaultLimit = 30000;
constexpr int kTextLeft = 1;

std::string Text(HWND h) {
  int n = GetWindowTextLength(h);
  // One character longer than the text because GetWindowText also writes the terminating null; the
  // resize below cuts it off again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  GetWindowText(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(n));
  return s;
}

bool IsMultiline(HWND h) { return (GetWindowLong(h, GWL_STYLE) & ES_MULTILINE) != 0; }

// One line as shown: where it starts in the text and how many characters it shows.
struct EditLine {
  size_t start;
  // Line breaks are not counted, but the blank at which a line was wrapped is.
  size_t length;
};

// Wrapping, mouse hits and the drawn caret place characters on a grid of the average width.
// PaintEdit takes the same figure from its own DC, so a change of the grid must reach both places.
struct EditMetrics {
  int charWidth;
  int lineHeight;
};

EditMetrics MetricsOf(HWND h) {
  const TEXTMETRIC tm = FontTextMetrics(reinterpret_cast<HFONT>(Slot(h, kEditFont)));
  // Both values are used as divisors, hence the floor of 1.
  return EditMetrics{std::max<int>(1, tm.tmAveCharWidth), std::max<int>(1, tm.tmHeight)};
}

// The lines of the text: one for a single-line box; for several lines, each paragraph ("\r\n"
// or "\n" ends one), wrapped at the box's width on blanks unless ES_AUTOHSCROLL.
std::vector<EditLine> LinesOf(HWND h, const std::string& s) {
  if (!IsMultiline(h)) return {EditLine{0, s.size()}};
  RECT rc;
  GetClientRect(h, &rc);
  const bool wrap = !(GetWindowLong(h, GWL_STYLE) & ES_AUTOHSCROLL);
  // A client width of 202 and characters 8 wide give (202 - 1 - 1) / 8 = 25 columns. The floor of
  // 1 keeps the wrapping loop moving in a very narrow box.
  const size_t columns = static_cast<size_t>(std::max(1, static_cast<int>(rc.right - kTextLeft - 1) / MetricsOf(h).charWidth));
  std::vector<EditLine> lines;
  size_t at = 0;
  // Runs once for an empty text and once more after a final "\n", so the result holds at least one
  // line, possibly empty. Callers that use size() - 1 rely on that.
  for (;;) {
    size_t end = s.find('\n', at);
    const size_t paragraphEnd = end == std::string::npos ? s.size() : end;
    size_t shown = paragraphEnd;
    // The "\r" is not shown, but it still counts in the offsets, since the next line starts after
    // the "\n".
    if (shown > at && s[shown - 1] == '\r') --shown;
    size_t start = at;
    while (wrap && shown - start > columns) {
      // Looks for the last blank that still lies in this line and cuts after it; a word too long
      // for the line is cut at the width. With 5 columns "ab cdefgh" becomes "ab ", "cdefg" and
      // "h". A blank just past the last column stays on the line, which is then one character
      // longer. The cut lies beyond start in either case, so the loop ends.
      size_t cut = s.rfind(' ', start + columns);
      cut = cut == std::string::npos || cut < start ? start + columns : cut + 1;
      lines.push_back(EditLine{start, cut - start});
      start = cut;
    }
    lines.push_back(EditLine{start, shown - start});
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Finds the last line that starts at or before the index. In "ab\r\ncd" the lines start at 0 and
// 4, so index 3, inside the break, belongs to the first line. At a wrap the index belongs to the
// later line, and an index past the end gives the last one.
size_t LineOf(const std::vector<EditLine>& lines, size_t index) {
  size_t line = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start <= index) line = i;
  return line;
}

int VisibleLines(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  // Counts whole lines: a height of 100 with lines of 16 gives 6. The floor of 1 keeps paging and
  // scrolling to the caret working in a box lower than a line.
  return std::max(1, static_cast<int>(rc.bottom) / MetricsOf(h).lineHeight);
}

void UpdateScrollBar(HWND h, size_t lineCount) {
  if (!(GetWindowLong(h, GWL_STYLE) & WS_VSCROLL)) return;
  // The range is inclusive and starts at 0, hence lineCount - 1. SIF_DISABLENOSCROLL greys the bar
  // instead of hiding it when the text fits; a bar that came and went would change the client
  // width and with it the wrapping.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0,
                static_cast<int>(lineCount) - 1, static_cast<UINT>(VisibleLines(h)),
                static_cast<int>(Slot(h, kTopLine)), 0};
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void SetTopLine(HWND h, LONG_PTR top) {
  if (!IsMultiline(h)) return;
  const std::vector<EditLine> lines = LinesOf(h, Text(h));
  // The last page stays full: 10 lines with 4 visible allow a top line of at most 6, and a text
  // that fits allows just 0.
  const LONG_PTR most = std::max<LONG_PTR>(0, static_cast<LONG_PTR>(lines.size()) - VisibleLines(h));
  top = std::clamp<LONG_PTR>(top, 0, most);
  if (top != Slot(h, kTopLine)) {
    SetSlot(h, kTopLine, top);
    InvalidateRect(h, nullptr, TRUE);
  }
  // Runs even when the top line stays, because the number of lines or the page size may have
  // changed.
  UpdateScrollBar(h, lines.size());
}

// Scrolls a box of several lines until the caret's line shows.
void ShowCaret(HWND h) {
  if (!IsMultiline(h)) return;
  const std::vector<EditLine> lines = LinesOf(h, Text(h));
  const LONG_PTR line = static_cast<LONG_PTR>(LineOf(lines, static_cast<size_t>(Slot(h, kSelEnd))));
  LONG_PTR top = Slot(h, kTopLine);
  if (line < top) top = line;
  if (line >= top + VisibleLines(h)) top = line - VisibleLines(h) + 1;
  SetTopLine(h, top);
}

// A negative end means the end of the text, so 0 and -1 select everything. The ends are not
// sorted: b becomes the caret, which lets Shift with an arrow key extend the selection to the
// left.
void Select(HWND h, LONG_PTR a, LONG_PTR b) {
  LONG_PTR n = static_cast<LONG_PTR>(Text(h).size());
  if (a < 0) a = n;
  if (b < 0) b = n;
  SetSlot(h, kSelStart, std::clamp<LONG_PTR>(a, 0, n));
  SetSlot(h, kSelEnd, std::clamp<LONG_PTR>(b, 0, n));
  InvalidateRect(h, nullptr, TRUE);
  ShowCaret(h);
}

// Replaces the selection with text, within the limit and the style's rules; notifies.
void Replace(HWND h, std::string ins) {
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  // Stops typing, deletion and EM_REPLACESEL without a notification. WM_SETTEXT does not come
  // through here and still works on a read-only box.
  if (style & ES_READONLY) return;
  for (char& c : ins) {
    // The cast to unsigned char is required: toupper and tolower are undefined for negative
    // values, which a plain char may hold.
    if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // One character that is not a digit rejects the whole insertion. An empty one passes, so
  // deletion still works.
  if ((style & ES_NUMBER) && std::any_of(ins.begin(), ins.end(), [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); }))
    return;
  std::string s = Text(h);
  size_t a = static_cast<size_t>(std::min(Slot(h, kSelStart), Slot(h, kSelEnd)));
  size_t b = static_cast<size_t>(std::max(Slot(h, kSelStart), Slot(h, kSelEnd)));
  // substr throws when it starts beyond the end, so both offsets are held within the text.
  a = std::min(a, s.size());
  b = std::min(b, s.size());
  LONG_PTR limit = Slot(h, kLimit) ? Slot(h, kLimit) : kDefaultLimit;
  // The selected part is about to go, so it does not count: a limit of 10 with 9 characters, 2 of
  // them selected, leaves room for 3. The min prevents an unsigned underflow when the text is
  // already over the limit, which WM_SETTEXT does not check.
  size_t room = static_cast<size_t>(limit) - std::min(static_cast<size_t>(limit), s.size() - (b - a));
  if (ins.size() > room) {
    // What fits is still inserted; EN_MAXTEXT goes out before the text changes.
    ins.resize(room);
    Notify(h, EN_MAXTEXT);
  }
  // With nothing to insert or remove there is no EN_CHANGE, as for Backspace at the start of the
  // text.
  if (ins.empty() && a == b) return;
  s = s.substr(0, a) + ins + s.substr(b);
  // Goes straight to DefWindowProc: the WM_SETTEXT case of EditProc would put the caret and the
  // view back to the start and notify a second time.
  DefWindowProc(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()));
  Select(h, static_cast<LONG_PTR>(a + ins.size()), static_cast<LONG_PTR>(a + ins.size()));
  Notify(h, EN_UPDATE);
  Notify(h, EN_CHANGE);
}

void PaintEdit(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  // A read-only rich-edit box keeps the window colour.
  bool grey = ((style & ES_READONLY) && !IsRichEditWindow(h)) || !IsWindowEnabled(h);
  HBRUSH bg;
  if (grey) {
    bg = ControlColors(h, dc, WM_CTLCOLORSTATIC);
  } else {
    HWND parent = GetParent(h);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    bg = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(h)))
                : nullptr;
    if (!bg) bg = GetSysColorBrush(COLOR_WINDOW);
  }
  FillRect(dc, &rc, bg);
  HFONT font = reinterpret_cast<HFONT>(Slot(h, kEditFont));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  std::string s = Text(h);
  // Masks the text before it is laid out or drawn. The length stays the same, as it does for the
  // tabs below, so the selection offsets still fit.
  if (style & ES_PASSWORD) s.assign(s.size(), '*');
  for (char& c : s)
    if (c == '\t') c = ' ';
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const bool multiline = (style & ES_MULTILINE) != 0;
  const std::vector<EditLine> lines = LinesOf(h, s);
  const LONG_PTR top = multiline ? Slot(h, kTopLine) : 0;
  // A single line is centred vertically; several lines start at the top.
  const int firstY = multiline ? 0 : std::max<int>(0, (rc.bottom - tm.tmHeight) / 2);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  // Remembers the colour that the parent or the disabled state settled on, because drawing the
  // selection changes the DC's colour and the next line needs it back.
  const COLORREF ink = GetTextColor(dc);
  const bool focused = Slot(h, kFocused) != 0;
  const LONG_PTR a = std::min(Slot(h, kSelStart), Slot(h, kSelEnd)), b = std::max(Slot(h, kSelStart), Slot(h, kSelEnd));
  for (size_t i = static_cast<size_t>(top); i < lines.size(); ++i) {
    const int y = firstY + static_cast<int>(i - static_cast<size_t>(top)) * tm.tmHeight;
    // Stops at the first line wholly below the client area; one cut by the bottom edge is still
    // drawn.
    if (y >= rc.bottom) break;
    const EditLine& line = lines[i];
    SetTextColor(dc, ink);
    TextOut(dc, kTextLeft, y, s.c_str() + line.start, static_cast<int>(line.length));
    // The selection and the caret show just while the box has the focus.
    if (!focused) continue;
    // The part of the selection on this line, which is then drawn over the plain text. A line of 5
    // characters starting at 10 with 12 to 20 selected gives 12 to 15, that is columns 2 to 5.
    const LONG_PTR from = std::max<LONG_PTR>(a, static_cast<LONG_PTR>(line.start));
    const LONG_PTR to = std::min<LONG_PTR>(b, static_cast<LONG_PTR>(line.start + line.length));
    if (a != b && from < to) {
      RECT sel{kTextLeft + static_cast<LONG>(from - static_cast<LONG_PTR>(line.start)) * tm.tmAveCharWidth, y,
               kTextLeft + static_cast<LONG>(to - static_cast<LONG_PTR>(line.start)) * tm.tmAveCharWidth, y + tm.tmHeight};
      FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOut(dc, sel.left, y, s.c_str() + from, static_cast<int>(to - from));
    }
    const LONG_PTR caret = Slot(h, kSelEnd);
    // The caret is painted as a bar one pixel wide and appears when nothing is selected. LineOf
    // picks one line for it, so at a wrap it is not drawn twice.
    if (a == b && LineOf(lines, static_cast<size_t>(caret)) == i) {
      RECT bar{kTextLeft + static_cast<LONG>(caret - static_cast<LONG_PTR>(line.start)) * tm.tmAveCharWidth, y, 0,
               y + tm.tmHeight};
      bar.right = bar.left + 1;
      FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
    }
  }
  if (oldFont) SelectObject(dc, oldFont);
}

// The text index under a point of the client area.
LONG_PTR IndexAt(HWND h, POINT p) {
  const std::string s = Text(h);
  const std::vector<EditLine> lines = LinesOf(h, s);
  const EditMetrics m = MetricsOf(h);
  size_t line = 0;
  if (IsMultiline(h)) {
    // A point above the client area counts as the first visible row, and one below the text as the
    // last line.
    const LONG_PTR row = Slot(h, kTopLine) + std::max(0, static_cast<int>(p.y)) / m.lineHeight;
    line = static_cast<size_t>(std::min<LONG_PTR>(row, static_cast<LONG_PTR>(lines.size()) - 1));
  }
  // Adding half a character rounds to the nearer gap between characters: at a width of 8, x = 4
  // gives column 0 and x = 6 gives column 1.
  const LONG_PTR column = std::max(0, (static_cast<int>(p.x) - kTextLeft + m.charWidth / 2) / m.charWidth);
  return static_cast<LONG_PTR>(lines[line].start) + std::min<LONG_PTR>(column, static_cast<LONG_PTR>(lines[line].length));
}

// The caret keys of a box of several lines: Up and Down keep the column, Home and End stay on
// the line (the whole text with Control), PgUp and PgDn move a page of lines.
LONG_PTR MoveInLines(HWND h, WPARAM key, LONG_PTR from) {
  const std::vector<EditLine> lines = LinesOf(h, Text(h));
  const size_t line = LineOf(lines, static_cast<size_t>(from));
  const LONG_PTR column = from - static_cast<LONG_PTR>(lines[line].start);
  const bool control = GetKeyState(VK_CONTROL) & 0x8000;
  auto at = [&](LONG_PTR target) {
    // Moves past either end of the text stop at the first or last line, and a line shorter than
    // the column is entered at its end: column 8 on a line of 3 characters becomes 3.
    const size_t l = static_cast<size_t>(std::clamp<LONG_PTR>(target, 0, static_cast<LONG_PTR>(lines.size()) - 1));
    return static_cast<LONG_PTR>(lines[l].start) + std::min<LONG_PTR>(column, static_cast<LONG_PTR>(lines[l].length));
  };
  const LONG_PTR here = static_cast<LONG_PTR>(line);
  switch (key) {
    case VK_UP: return at(here - 1);
    case VK_DOWN: return at(here + 1);
    case VK_PRIOR: return at(here - VisibleLines(h));
    case VK_NEXT: return at(here + VisibleLines(h));
    case VK_HOME: return control ? 0 : static_cast<LONG_PTR>(lines[line].start);
    case VK_END:
      return control ? static_cast<LONG_PTR>(Text(h).size())
                     : static_cast<LONG_PTR>(lines[line].start + lines[line].length);
  }
  return from;
}

}  // namespace

// The style is read once on entry, so the cases below work with the bits as they were when the
// message arrived.
LRESULT EditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  const bool multiline = (style & ES_MULTILINE) != 0;
  switch (msg) {
    case WM_CREATE:
      if (multiline) UpdateScrollBar(h, LinesOf(h, Text(h)).size());
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (multiline) {
        code |= DLGC_WANTALLKEYS;
        // Enter belongs to the dialog's default button unless the box wants it.
        const MSG* m = reinterpret_cast<const MSG*>(l);
        // The parameter is null when the dialog manager asks in general and not about one message.
        // Enter is tested both as a key and as a character, since either could otherwise reach the
        // box.
        if (m && (m->message == WM_KEYDOWN || m->message == WM_CHAR) && (m->wParam == VK_RETURN || m->wParam == '\r') &&
            !(style & ES_WANTRETURN))
          code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
      }
      return code;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      PaintEdit(h, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      SetSlot(h, kEditFont, static_cast<LONG_PTR>(w));
      // A new font changes both the wrapping and the number of visible lines, so the top line is
      // limited again and the scroll bar updated. WM_SIZE does the same for a new width or height.
      if (multiline) SetTopLine(h, Slot(h, kTopLine));
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return Slot(h, kEditFont);
    case WM_SIZE:
      if (multiline) SetTopLine(h, Slot(h, kTopLine));
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, w, l);
      // The text is already stored here, and the view goes to the top before Select measures it.
      // No limit, case or digit rule applies on this path.
      SetSlot(h, kTopLine, 0);
      Select(h, 0, 0);
      if (multiline) SetTopLine(h, 0);
      Notify(h, EN_UPDATE);
      Notify(h, EN_CHANGE);
      return r;
    }
    case WM_SETFOCUS:
      SetSlot(h, kFocused, 1);
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      SetSlot(h, kFocused, 0);
      InvalidateRect(h, nullptr, TRUE);
      Notify(h, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      // Takes the focus before placing the caret; both ends of the selection then go to the
      // clicked position.
      SetFocus(h);
      const LONG_PTR at = IndexAt(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      Select(h, at, at);
      return 0;
    }
    case WM_CHAR:
      if (w == 8) {  // backspace
        if (Slot(h, kSelStart) == Slot(h, kSelEnd) && Slot(h, kSelEnd) > 0) {
          LONG_PTR back = Slot(h, kSelEnd) - 1;
          const std::string s = Text(h);
          // Takes a "\r\n" pair as one step: in "ab\r\ncd" with the caret at 4, the selection
          // becomes 2 to 4 and Replace removes both characters.
          if (back > 0 && s[static_cast<size_t>(back)] == '\n' && s[static_cast<size_t>(back) - 1] == '\r') --back;
          SetSlot(h, kSelStart, back);
        }
        Replace(h, "");
      } else if (multiline && w == '\r') {
        Replace(h, "\r\n");
      } else if (multiline && w == '\t') {
        Replace(h, "\t");
      } else if (w >= 32 && w < 256) {
        Replace(h, std::string(1, static_cast<char>(w)));
      }
      return 0;
    case WM_KEYDOWN: {
      LONG_PTR end = Slot(h, kSelEnd), n = static_cast<LONG_PTR>(Text(h).size());
      bool shift = GetKeyState(VK_SHIFT) & 0x8000;
      LONG_PTR to = end;
      switch (w) {
        case VK_LEFT: to = std::max<LONG_PTR>(0, end - 1); break;
        case VK_RIGHT: to = std::min(n, end + 1); break;
        case VK_HOME: to = multiline ? MoveInLines(h, w, end) : 0; break;
        case VK_END: to = multiline ? MoveInLines(h, w, end) : n; break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
          if (!multiline) return 0;
          to = MoveInLines(h, w, end);
          break;
        case VK_DELETE:
          // With no selection, the character after the caret is selected first, so that Replace
          // has something to remove. At the end of the text nothing is selected and Replace
          // returns without notifying.
          if (Slot(h, kSelStart) == end && end < n) SetSlot(h, kSelEnd, end + 1);
          Replace(h, "");
          return 0;
        default: return 0;
      }
      // With Shift the anchor stays and the caret moves; without it both go to the new place,
      // which drops the selection.
      Select(h, shift ? Slot(h, kSelStart) : to, to);
      return 0;
    }
    case WM_VSCROLL: {
      if (!multiline) return 0;
      const LONG_PTR top = Slot(h, kTopLine), page = VisibleLines(h);
      switch (LOWORD(w)) {
        case SB_LINEUP: SetTopLine(h, top - 1); break;
        case SB_LINEDOWN: SetTopLine(h, top + 1); break;
        case SB_PAGEUP: SetTopLine(h, top - page); break;
        case SB_PAGEDOWN: SetTopLine(h, top + page); break;
        case SB_TOP: SetTopLine(h, 0); break;
        // A number beyond the last line will do, because SetTopLine limits it to the last full
        // page.
        case SB_BOTTOM: SetTopLine(h, 0x7FFFFFFF); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetTopLine(h, HIWORD(w)); break;
        default: return 0;
      }
      Notify(h, EN_VSCROLL);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (!multiline) return DefWindowProc(h, msg, w, l);
      // The wheel distance is signed, hence the cast. 120 is one notch and moves three lines: -240
      // gives -6, so the top line grows by 6. The division comes first, so a turn of less than a
      // notch moves nothing.
      SetTopLine(h, Slot(h, kTopLine) - static_cast<SHORT>(HIWORD(w)) / 120 * 3);
      return 0;
    case EM_GETSEL: {
      // Reports the ends in order, so the caller cannot tell which one is the caret. The return
      // value packs them into 16 bits apiece; longer texts need the two pointers.
      LONG_PTR a = std::min(Slot(h, kSelStart), Slot(h, kSelEnd)), b = std::max(Slot(h, kSelStart), Slot(h, kSelEnd));
      if (w) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(a);
      if (l) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(b);
      return MAKELRESULT(a, b);
    }
    case EM_SETSEL:
      // A start of -1 removes the selection and keeps the caret.
      if (static_cast<int>(w) == -1)
        Select(h, Slot(h, kSelEnd), Slot(h, kSelEnd));
      else
        Select(h, static_cast<LONG_PTR>(static_cast<int>(w)), l);
      return 0;
    case EM_REPLACESEL:
      // A null pointer counts as an empty string and so deletes the selection.
      Replace(h, l ? reinterpret_cast<const char*>(l) : "");
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit and is stored as a number, because 0 in the slot would
      // mean the default.
      SetSlot(h, kLimit, w ? static_cast<LONG_PTR>(w) : 0x7FFFFFFE);
      return 0;
    case EM_GETLIMITTEXT:
      return Slot(h, kLimit) ? Slot(h, kLimit) : kDefaultLimit;
    case EM_SETREADONLY:
      SetWindowLong(h, GWL_STYLE, w ? static_cast<LONG>(style | ES_READONLY) : static_cast<LONG>(style & ~ES_READONLY));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(LinesOf(h, Text(h)).size());
    case EM_LINEINDEX: {
      const std::vector<EditLine> lines = LinesOf(h, Text(h));
      const LONG_PTR line = static_cast<int>(w) == -1 ? static_cast<LONG_PTR>(LineOf(lines, static_cast<size_t>(Slot(h, kSelEnd))))
                                                      : static_cast<LONG_PTR>(static_cast<int>(w));
      // A line number outside the text gives -1; a request for -1 was already turned into the
      // caret's line above.
      if (line < 0 || line >= static_cast<LONG_PTR>(lines.size())) return -1;
      return static_cast<LRESULT>(lines[static_cast<size_t>(line)].start);
    }
    case EM_LINEFROMCHAR: {
      const std::vector<EditLine> lines = LinesOf(h, Text(h));
      const LONG_PTR index = static_cast<int>(w) == -1 ? Slot(h, kSelEnd) : static_cast<LONG_PTR>(static_cast<int>(w));
      // A negative index other than -1 counts as 0, since the cast to size_t would otherwise make
      // it huge and pick the last line.
      return static_cast<LRESULT>(LineOf(lines, static_cast<size_t>(std::max<LONG_PTR>(0, index))));
    }
    case EM_LINELENGTH: {
      const std::vector<EditLine> lines = LinesOf(h, Text(h));
      const LONG_PTR index = static_cast<int>(w) == -1 ? Slot(h, kSelEnd) : static_cast<LONG_PTR>(static_cast<int>(w));
      // The message carries a character index, not a line number, so the line is looked up first.
      return static_cast<LRESULT>(lines[LineOf(lines, static_cast<size_t>(std::max<LONG_PTR>(0, index)))].length);
    }
    case EM_GETFIRSTVISIBLELINE:
      return Slot(h, kTopLine);
    case EM_LINESCROLL:
      // Scrolls by the signed line count in l; the horizontal amount in w is not used.
      SetTopLine(h, Slot(h, kTopLine) + static_cast<int>(l));
      return multiline;
    case EM_SCROLLCARET:
      ShowCaret(h);
      return TRUE;
  }
  return DefWindowProc(h, msg, w, l);
}

}  // namespace km::platform::ui
