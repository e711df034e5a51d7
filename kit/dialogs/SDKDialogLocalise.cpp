// The localisation of dialog pages: texts through the runtime's translations, and a font the
// translation asks for (looked up by its "Face/points" description), with the window and its
// controls rescaled to it. Called inside the driver's resource context.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/text.h"
#include "platform/ui/gdi.h"
#include "platform/ui/lists.h"
#include "platform/ui/text.h"

namespace {

// Translates window texts and fonts, and resizes windows to suit a new font. A window's font is
// turned into a "Face/points" text, that text is sent through SDKLocalise, and a different answer
// is turned back into a font. SDKRescaleToFont then measures the old and new fonts and scales the
// window and its direct children by the ratio. Texts are handled apart from this, by walking the
// children and replacing those whose translation differs.
constexpr char kMeasureText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Room for a face name of up to 31 characters, the slash, the point size and the terminator.
constexpr size_t kFontDescriptionSize = 44;
// Controls that lay their inner windows out again when told their new size.
constexpr const char* kRelayoutClasses[] = {"SDKEdit", "SDKHSlider", "SDKCheckList"};

int32_t DesktopPixelsPerInch() {
  HDC dc = GetDC(nullptr);
  const int32_t dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  // Falls back to the usual 96, as the callers divide by this value.
  return dpi > 0 ? dpi : 96;
}

struct FontMeasure {
  int32_t averageWidth = 0;
  int32_t height = 0;
};

FontMeasure Measure(HFONT hFont) {
  FontMeasure m;
  HDC dc = CreateCompatibleDC(nullptr);
  // With no font given, the measures are those of the default font of a new device context.
  HGDIOBJ old = hFont ? SelectObject(dc, hFont) : nullptr;
  SIZE extent{};
  GetTextExtentPoint32(dc, kMeasureText, static_cast<int>(std::strlen(kMeasureText)), &extent);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  // The text has 52 letters, so this is the average width rounded to the nearest pixel: an extent
  // of 390 gives 15, and (15 + 1) / 2 = 8.
  m.averageWidth = (extent.cx / 26 + 1) / 2;
  m.height = tm.tmHeight;
  return m;
}

void TraceWindow(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  char text[129] = "";
  GetWindowText(hwnd, text, sizeof(text));
  SDKPrintGeneral("{ /*0x%08x*/ %d, %d, %d, %d, \"%s\" },\n",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)), r.left, r.top, r.right, r.bottom, text);
}

HFONT FontOf(HWND hwnd) { return reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0)); }

std::string WindowFontDescription(HWND hwnd) { return SDKFontDescriptionOf(FontOf(hwnd)); }

// The translated font of a description, or null when the translation is the description itself.
HFONT TranslatedFont(const std::string& description) {
  const std::string translated = SDKLocalise(description.c_str());
  if (translated == description) return nullptr;
  return SDKCreateFontFromDescription(translated.c_str());
}

}  // namespace

// A negative height is a character height in pixels and is converted; zero and positive values
// pass unchanged. At 96 dots per inch -11 becomes 11 * 72 / 96 = 8, the fraction being dropped.
int32_t SDKPointsFromHeight(int32_t lHeight) {
  if (lHeight >= 0) return lHeight;
  return -(lHeight * 72 / DesktopPixelsPerInch());
}

// The counterpart for creating fonts: 9 points at 96 dots per inch give -12. The minus sign asks
// for a character height, not a cell height.
int32_t SDKHeightFromPoints(int32_t lPoints) {
  if (lPoints <= 0) return lPoints;
  return -(lPoints * DesktopPixelsPerInch() / 72);
}

// A null font leaves the structure zeroed and gives "/0".
std::string SDKFontDescriptionOf(HFONT hFont) {
  LOGFONT lf{};
  if (hFont) GetObject(hFont, sizeof(lf), &lf);
  char description[kFontDescriptionSize];
  std::snprintf(description, sizeof(description), "%s/%d", lf.lfFaceName, SDKPointsFromHeight(lf.lfHeight));
  return description;
}

// Splits at the first slash. A text without one gives null, so a translation that is not a font
// description changes nothing.
HFONT SDKCreateFontFromDescription(const char* pszDescription) {
  if (!pszDescription) return nullptr;
  const char* slash = std::strchr(pszDescription, '/');
  if (!slash) return nullptr;
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  // Cut to 31 characters, so the zeroed structure keeps its terminator.
  const size_t faceLength = std::min<size_t>(static_cast<size_t>(slash - pszDescription), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, pszDescription, faceLength);
  lf.lfHeight = SDKHeightFromPoints(std::atoi(slash + 1));
  return CreateFontIndirect(&lf);
}

void SDKLocaliseWindowText(HWND hwnd) {
  char text[1025] = "";
  GetWindowText(hwnd, text, sizeof(text));
  if (!text[0]) return;
  const std::string translated = SDKLocalise(text);
  // Sets the text only when it differs, which spares the window a needless change and redraw.
  if (std::strcmp(translated.c_str(), text) != 0) SetWindowText(hwnd, translated.c_str());
}

void SDKLocaliseWindowFont(HWND hwnd) {
  if (HFONT font = TranslatedFont(WindowFontDescription(hwnd))) SDKRescaleToFont(hwnd, font);
}

void SDKLocalisePage(HWND hwndPage) {
  SDKLocaliseWindowFont(hwndPage);
  SDKLocaliseWindowText(hwndPage);
  for (HWND c = GetWindow(hwndPage, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) SDKLocaliseWindowText(c);
}

void SDKLocaliseDialogTexts(HWND hwndDialog) {
  for (HWND c = GetWindow(hwndDialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::string cls = SDKWindowClass(c, 31);
    // Only labels and buttons are translated here; the contents of edit fields and lists are data
    // and stay as they are.
    if (lstrcmpi(cls.c_str(), "Static") == 0 || lstrcmpi(cls.c_str(), "Button") == 0) SDKLocaliseWindowText(c);
  }
}

void SDKLocaliseSheetTexts(HWND hwndSheet) {
  SDKLocaliseWindowText(hwndSheet);
  for (HWND c = GetWindow(hwndSheet, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(c);
    // The sheet items' panels keep their texts (the tags they name).
    if (id <= 10 || id > 42) SDKLocaliseWindowText(c);
  }
}

void SDKLocalisePanelFonts(HWND hwndSheet, HWND hwndPage) {
  // The page's own font decides for all panels.
  HFONT font = TranslatedFont(WindowFontDescription(hwndPage));
  if (!font) return;
  for (int32_t start : {11, 21, 31, 41}) {
    for (int32_t id = start;; ++id) {
      HWND panel = GetDlgItem(hwndSheet, id);
      // Ids are taken one after another from each start, so the first missing id ends that run.
      if (!panel) break;
      SDKRescaleToFont(panel, font);
    }
  }
}

void SDKRescaleToFont(HWND hwnd, HFONT hNewFont) {
  HFONT oldFont = FontOf(hwnd);
  // A window that was never given a font answers null; the parent's font is then the measure of
  // its present size.
  if (!oldFont && GetParent(hwnd)) oldFont = FontOf(GetParent(hwnd));
  if (!hNewFont) return;
  const FontMeasure before = Measure(oldFont), after = Measure(hNewFont);
  // Both values are divisors in the scaling below.
  if (before.averageWidth <= 0 || before.height <= 0) return;
  if (GetParent(hwnd)) TraceWindow(GetParent(hwnd));
  TraceWindow(hwnd);

  RECT window{}, client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  // The client rectangle starts at 0, so its right edge is its width and the difference is the
  // frame. Only the client area is scaled: with average widths 6 and 7, a client width of 300
  // becomes 350, and the frame is added back unscaled.
  const int32_t frameX = (window.right - window.left) - client.right;
  const int32_t frameY = (window.bottom - window.top) - client.bottom;
  auto scaleX = [&](int32_t v) { return v * after.averageWidth / before.averageWidth; };
  auto scaleY = [&](int32_t v) { return v * after.height / before.height; };
  SetWindowPos(hwnd, nullptr, 0, 0, scaleX(client.right) + frameX, scaleY(client.bottom) + frameY,
               SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOZORDER);
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(c, &r);
    const std::string cls = SDKWindowClass(c, 31);
    if (lstrcmpi(cls.c_str(), "COMBOBOX") == 0 || lstrcmpi(cls.c_str(), "SDKComboBox") == 0) {
      RECT dropped{};
      SendMessage(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
      // A combo box's window rectangle covers only its closed part, while the height given to
      // SetWindowPos includes the list. Without this the list would lose its room to drop down.
      r.bottom += dropped.bottom - dropped.top;
    }
    // The two points are the rectangle's corners, turned from screen coordinates into the client
    // coordinates that SetWindowPos expects for a child.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    // Edges are scaled, not widths and heights, so controls that shared an edge before still share
    // it after rounding.
    const int32_t left = scaleX(r.left), right = scaleX(r.right), top = scaleY(r.top), bottom = scaleY(r.bottom);
    SetWindowPos(c, nullptr, left, top, right - left, bottom - top, SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOZORDER);
    TraceWindow(c);
    // Only the children are given the font; hwnd itself keeps its old one, so its description
    // still reads as before.
    SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(hNewFont), FALSE);
    for (const char* relayout : kRelayoutClasses) {
      if (lstrcmpi(cls.c_str(), relayout) != 0) continue;
      SendMessage(c, WM_SIZE, SIZE_RESTORED, MAKELPARAM(right - left, bottom - top));
      break;
    }
  }
}
