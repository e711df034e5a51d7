// SDKHotLinkC: a tag's value as a hyperlink that opens its target.
#include "kit/controls/SDKHotLinkC.h"

#include <cstring>
#include <new>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/shell.h"
#include "platform/ui/controls.h"
#include "platform/ui/resources.h"
#include "platform/ui/text.h"

namespace {

// The hand's AND and XOR masks, one 32-bit row each, the leftmost pixel in the top bit.
constexpr uint32_t kHandAndMask[32] = {
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFF3FFFF, 0xFFE1FFFF, 0xFFE1FFFF,
    0xFFE1FFFF, 0xFFE1FFFF, 0xFFE07FFF, 0xFFE00FFF, 0xFFE003FF, 0xFFE001FF, 0xFE0000FF, 0xFE0000FF,
    0xFE0000FF, 0xFF0000FF, 0xFF8000FF, 0xFF8000FF, 0xFFC000FF, 0xFFC001FF, 0xFFE001FF, 0xFFE001FF,
    0xFFF003FF, 0xFFF003FF, 0xFFF003FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
// Windows combines the two masks pixel by pixel: AND 1 with XOR 0 leaves the screen as it is,
// while AND 0 paints black for XOR 0 and white for XOR 1. A change to the shape therefore has to
// be made in both tables.
constexpr uint32_t kHandXorMask[32] = {
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x000C0000, 0x000C0000,
    0x000C0000, 0x000C0000, 0x000C0000, 0x000D8000, 0x000DB000, 0x000DB400, 0x002DB600, 0x00CFF600,
    0x00EFFE00, 0x006FFE00, 0x002FFE00, 0x003FFE00, 0x001FFE00, 0x001FFC00, 0x000FFC00, 0x000FFC00,
    0x0007F800, 0x0007F800, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000};

// Rows stored with their most significant byte first.
void StoreHandRows(const uint32_t (&rows)[32], uint8_t (&bytes)[128]) {
  // The shifts run 24, 16, 8, 0, so 0x12345678 is stored as 12 34 56 78. Copying the words as they
  // lie in memory would reverse each row's four bytes on a little-endian machine.
  for (size_t i = 0; i < 32; ++i)
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(rows[i] >> (24 - 8 * b));
}

}  // namespace

SDKHotLinkC::SDKHotLinkC() { m_crTextColor = SDK_HOTLINK_COLOR; }

// Both handles are made on first use in WndProc, so null here means that the message which makes
// them never came or that the creation failed.
SDKHotLinkC::~SDKHotLinkC() {
  if (m_hHandCursor) DestroyCursor(m_hHandCursor);
  if (m_hUnderlineFont) DeleteObject(m_hUnderlineFont);
}

void SDKHotLinkC::Register() { RegisterControlClass("SDKHotLink", WndProc, COLOR_MENU + 1); }
void SDKHotLinkC::Unregister() { UnregisterControlClass("SDKHotLink"); }

// Builds a new 32 by 32 cursor with its hot spot at x 13, y 7. The caller owns the handle; WndProc
// keeps it in m_hHandCursor for the destructor to destroy.
HCURSOR SDKHotLinkC::CreateHandCursor() {
  uint8_t andPlane[128], xorPlane[128];
  StoreHandRows(kHandAndMask, andPlane);
  StoreHandRows(kHandXorMask, xorPlane);
  return CreateCursor(SDKGetModuleInstance(), 13, 7, 32, 32, andPlane, xorPlane);
}

// Splits at the first comma, so "Home,a,b" gives the tag name "Home" and the target "a,b". Without
// a comma the whole text is the name and the target stays empty; null is read as an empty text.
void SDKHotLinkC::ParseText(const char* pszText) {
  std::string text = pszText ? pszText : "";
  m_szTarget[0] = '\0';
  const size_t comma = text.find(',');
  if (comma != std::string::npos) {
    SDKCopyText(m_szTarget, text.c_str() + comma + 1, sizeof(m_szTarget));
    text.resize(comma);
  }
  delete[] m_pszTagName;
  // A failed allocation leaves null in the field instead of the pointer just freed.
  m_pszTagName = new (std::nothrow) char[text.size() + 1];
  if (m_pszTagName) std::memcpy(m_pszTagName, text.c_str(), text.size() + 1);
}

// Brings the window in line with the tag: a settable tag is shown with its current text, another
// one is disabled and hidden, and the related items follow the same decision.
void SDKHotLinkC::Update() {
  if (!m_pTag) return;
  RefreshColors();
  try {
    bool shown = true;
    if (m_pTag->IsSettable()) {
      // IsWindowVisible is also false while a parent window is hidden, so ShowBoth can be called
      // again for a child that is already marked visible.
      if (!IsWindowVisible(m_hChild)) ShowBoth(true);
      const bool available = m_pTag->IsAvailable();
      const bool enabled = IsWindowEnabled(m_hChild) != 0;
      // True when the window's enabled state and the tag's availability disagree, in either
      // direction; the text is then written again even if it is the same.
      const bool changed = (!enabled && available) || (enabled && !available);
      char shownText[1024] = "";
      GetWindowText(m_hChild, shownText, sizeof(shownText));
      const char* value = m_pTag->GetValueText(0, m_dwMask);
      if (!value) value = "";
      // Writing the text only on a difference spares the window a repaint on updates that change
      // nothing.
      if (std::strcmp(shownText, value) != 0 || changed) SetTexts(value);
      EnableBoth(IsTagEnabled());
    } else {
      if (IsWindowVisible(m_hChild)) {
        EnableBoth(false);
        ShowBoth(false);
      }
      shown = false;
    }
    ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKHotLinkC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE stores the pointer; messages sent earlier in the window's creation arrive
  // without a control, hence the checks below.
  auto* control = reinterpret_cast<SDKHotLinkC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKHotLinkC>(create);
        if (!control) return -1;
        const DWORD style = static_cast<DWORD>(create->style) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        control->m_hChild = CreateChildOver(hwnd, create, "STATIC", style);
        // Stored before DefWndProc is called, because that call is given only the window handle
        // and the control can be reached only through it.
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        if (DefWndProc(hwnd, uMsg, wParam, lParam) < 0) return -1;
        // The first text is set here without Update, and a tag that is not settable starts hidden.
        if (control->m_pTag) {
          const char* value = control->m_pTag->GetValueText(0, control->m_dwMask);
          control->SetTexts(value ? value : "");
          if (!control->m_pTag->IsSettable()) {
            control->EnableBoth(false);
            control->ShowBoth(false);
          }
        }
        return 0;
      }
      case WM_SETCURSOR: {
        // The default handling goes first, since any cursor it sets would otherwise replace the
        // hand.
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (control) {
          // Made once and reused; if creation fails, the next WM_SETCURSOR tries again.
          if (!control->m_hHandCursor) control->m_hHandCursor = CreateHandCursor();
          if (control->m_hHandCursor) SetCursor(control->m_hHandCursor);
        }
        return answer;
      }
      case WM_SETFONT: {
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (control && control->m_hChild) {
          // The underlined font is derived from the font the child has at the first WM_SETFONT,
          // and later messages apply that same font again.
          if (!control->m_hUnderlineFont) {
            LOGFONT font{};
            auto current = reinterpret_cast<HGDIOBJ>(SendMessage(control->m_hChild, WM_GETFONT, 0, 0));
            // A control answers WM_GETFONT with null while it uses the system font, so that font's
            // description is the fallback.
            if (!current || !GetObject(current, sizeof(font), &font)) GetObject(GetStockObject(SYSTEM_FONT), sizeof(font), &font);
            font.lfUnderline = 1;
            control->m_hUnderlineFont = CreateFontIndirect(&font);
          }
          if (control->m_hUnderlineFont)
            SendMessage(control->m_hChild, WM_SETFONT, reinterpret_cast<WPARAM>(control->m_hUnderlineFont), FALSE);
        }
        return answer;
      }
      case WM_LBUTTONDOWN:
        if (control) ShellExecute(nullptr, "open", control->m_szTarget, nullptr, nullptr, SW_SHOWNORMAL);
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORSTATIC:
        return AnswerColours(control, hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    // control is still null if the failure came before WM_CREATE had made it.
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
