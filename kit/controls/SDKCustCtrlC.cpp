// SDKCustCtrlC: the common window procedure of the wrapper classes, binding the tag, value
// validation, related items, colours, focus movement and the module version.
#include "kit/controls/SDKCustCtrlC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKCommonControlsC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint.h"

namespace {

// The rational a display text stands for: "n" or "n/d" (a denominator only right after the
// digits of the numerator).
SDKRatC RationalOfValueText(const char* pszText) {
  // atoi stops at the slash, so "3/4" gives 3 and 4, while "5" gets the denominator 1.
  const int32_t numerator = std::atoi(pszText);
  const char* p = pszText;
  if (*p == '-' || *p == '+') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  const int32_t denominator = (*p == '/' && p != pszText) ? std::atoi(p + 1) : 1;
  return SDKRatC(numerator, denominator);
}

// Tags of these types are read through GetLong and compared as signed 32-bit numbers; type 5 is
// read as a rational instead.
bool IsLongTagType(int32_t type) { return type == 1 || type == 3 || type == 4; }

// Whether a non-negative rational distance is a whole multiple of a rational step: a/b over
// c/d is a whole number exactly when a*d is a multiple of b*c.
bool IsWholeRationalMultiple(const SDKRatC& distance, const SDKRatC& step) {
  // The products are formed in 64 bits because two 32-bit factors can exceed 32 bits. For 3/4 over
  // 1/4, top is 12 and bottom is 4, so the distance is three steps. A zero step gives a zero
  // bottom and the answer false.
  const int64_t top = static_cast<int64_t>(distance.GetNumerator()) * step.GetDenominator();
  const int64_t bottom = static_cast<int64_t>(distance.GetDenominator()) * step.GetNumerator();
  return bottom != 0 && top % bottom == 0;
}

}  // namespace

// The applied colours start equal to the control's own, so RefreshColors repaints only after a
// change. They are initialised from the other two members, which must therefore be declared before
// them.
SDKCustCtrlC::SDKCustCtrlC()
    : m_crTextColor(GetSysColor(COLOR_BTNTEXT)),
      m_crBackColor(GetSysColor(COLOR_BTNFACE)),
      m_crAppliedTextColor(m_crTextColor),
      m_crAppliedBackColor(m_crBackColor) {}

SDKCustCtrlC::~SDKCustCtrlC() {
  delete[] m_pszTagName;
  delete[] m_pszParam;
  delete[] m_pszLabel;
  m_Properties.Clear();
}

HWND SDKCustCtrlC::GetWrapper() const {
  // Without a child there is no wrapper to name, even if the wrapper window already exists.
  if (!m_hChild) return nullptr;
  return m_bChildIsWrapper ? m_hChild : GetParent(m_hChild);
}

void SDKCustCtrlC::Attach(SDKDriverBaseC* pDriver) {
  m_pDriver = pDriver;
  // Without a driver the control stays out of any control list.
  if (pDriver) LinkAfter(pDriver->GetControlList());
}

std::string SDKCustCtrlC::Localise(const char* pszText) const {
  if (!pszText) return std::string();
  SDKContextGuardC guard(m_pDriver);
  return SDKLocalise(pszText);
}

std::string SDKCustCtrlC::TagLabelCaption(const char* pszValue) const {
  char text[512];
  const char* value = pszValue ? pszValue : "";
  // An id of 0 means that the tag has none, and its name is shown instead: "Tag#12  Val=5" or
  // "[name]  Val=5". snprintf cuts a long value to fit the buffer.
  if (const int32_t id = m_pTag ? m_pTag->GetTagID() : 0)
    std::snprintf(text, sizeof(text), "Tag#%d  Val=%s", id, value);
  else
    std::snprintf(text, sizeof(text), "[%s]  Val=%s", m_pTag ? m_pTag->GetName() : "", value);
  return text;
}

std::string SDKCustCtrlC::TagIdCaption() const {
  char text[300];
  if (const int32_t id = m_pTag ? m_pTag->GetTagID() : 0)
    std::snprintf(text, sizeof(text), "Tag#%d", id);
  else
    std::snprintf(text, sizeof(text), "tag[%s]", m_pTag ? m_pTag->GetName() : "");
  return text;
}

void SDKCustCtrlC::FollowTag() {
  if (!m_pTag) return;
  if (m_pTag->IsSettable()) {
    ShowBoth(true);
    // The child must have its enabled state before ShowRelatedItems runs, because the related
    // items copy that state from it.
    EnableBoth(IsTagEnabled());
    ShowRelatedItems(true);
  } else {
    HideWithRelatedItems();
  }
}

void SDKCustCtrlC::HideWithRelatedItems() {
  // Disabling comes first for the same reason as in FollowTag: the related items take over the
  // child's state.
  EnableBoth(false);
  ShowBoth(false);
  if (m_pTag) ShowRelatedItems(false);
}

void SDKCustCtrlC::SetTexts(const char* pszText) {
  if (m_hChild) SetWindowText(m_hChild, pszText);
  if (HWND wrapper = GetWrapper()) SetWindowText(wrapper, pszText);
}

void SDKCustCtrlC::ShowBoth(bool bShow) {
  if (m_hChild) ShowWindow(m_hChild, bShow ? SW_SHOW : SW_HIDE);
  if (HWND wrapper = GetWrapper()) ShowWindow(wrapper, bShow ? SW_SHOW : SW_HIDE);
}

HWND SDKCustCtrlC::CreateChildOver(HWND hWrapper, const CREATESTRUCT* pCreate, const char* pszClass, DWORD dwStyle) {
  // The child covers the wrapper's whole area and takes over its control id, which CREATESTRUCT
  // carries in hMenu for a child window.
  return CreateWindowEx(0, pszClass, "", dwStyle, 0, 0, pCreate->cx, pCreate->cy, hWrapper, pCreate->hMenu,
                        pCreate->hInstance, nullptr);
}

void SDKCustCtrlC::EnableBoth(bool bEnable) {
  if (m_hChild) EnableWindow(m_hChild, bEnable);
  if (HWND wrapper = GetWrapper()) EnableWindow(wrapper, bEnable);
}

SDKCommonControlsC* SDKCustCtrlC::GetCommonControls() const {
  // Null when there is no driver or the driver has no control classes, so callers must test the
  // result.
  return m_pDriver && m_pDriver->m_pControlClasses ? m_pDriver->m_pControlClasses->GetCommonControls() : nullptr;
}

int32_t SDKCustCtrlC::ChoiceCount() {
  if (!m_pTag) return 0;
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  return holder->GetCount();
}

bool SDKCustCtrlC::IsListedEntry(SDKChoiceBaseC& choice, int32_t i) {
  const int32_t type = m_pTag->GetType();
  // Needs a tag. The first and last entries stay listed whatever the limits are, as do all entries
  // of type 2.
  if (i == 0 || i == choice.GetCount() - 1 || !HasListFilter() || type == 2) return true;
  int64_t value;
  if (IsLongTagType(type))
    value = static_cast<int32_t>(choice.GetLong(i));
  else if (type == 5)
    value = choice.GetRational(i).ToLong();
  else
    return false;
  // Zero is left out before it can become the divisor in the next test.
  if (value == 0) return false;
  // Meeting one limit is enough, and -1 turns a limit off. With m_lDivisorOf 48, 16 is listed and
  // 20 is not; with m_lMultipleOf 4, 20 is listed as well.
  if (m_lDivisorOf != -1 && m_lDivisorOf % value == 0) return true;
  return m_lMultipleOf != -1 && m_lMultipleOf != 0 && value % m_lMultipleOf == 0;
}

std::string SDKCustCtrlC::ListEntryText(const char* pszText) const {
  const char* text = pszText ? pszText : "";
  // The plain text is returned at full length; only the form with tag information is cut to 255
  // characters.
  if (!m_pDriver || !m_pDriver->m_bShowTagInfo || !m_pTag) return text;
  char shown[256];
  if (const int32_t id = m_pTag->GetTagID())
    std::snprintf(shown, sizeof(shown), "[tag#%d] %s", id, text);
  else
    std::snprintf(shown, sizeof(shown), "[tag<%s>] %s", m_pTag->GetName(), text);
  return shown;
}

void SDKCustCtrlC::ShowCreatedValue() {
  // Needs a tag, which is used without a test. Entry text and window text are made by the same
  // function, so they carry the same tag prefix.
  SetTexts(ListEntryText(m_pTag->GetValueText(0, m_dwMask)).c_str());
  if (m_pTag->IsSettable()) return;
  EnableBoth(false);
  ShowBoth(false);
}

LRESULT SDKCustCtrlC::AnswerColours(SDKCustCtrlC* pControl, HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The default handling runs first, so the colours set afterwards on the device context in wParam
  // are the ones that remain. Its result is still returned as the answer to the message.
  const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
  if (pControl) {
    SetTextColor(reinterpret_cast<HDC>(wParam), pControl->GetTextColor());
    SetBkColor(reinterpret_cast<HDC>(wParam), pControl->GetBackColor());
  }
  return answer;
}

int32_t SDKCustCtrlC::FindValueIndex(uint32_t dwMask) {
  if (!m_pTag) return -1;
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  const int32_t count = holder->GetCount();
  char current[64] = "";
  SDKCopyText(current, m_pTag->GetValueText(0, dwMask), sizeof(current));
  // Texts are compared as their first 63 characters.
  auto entryIs = [&](int32_t i) {
    char entry[sizeof(current)] = "";
    SDKCopyText(entry, m_pTag->GetChoiceText(i, dwMask), sizeof(entry));
    return std::strcmp(entry, current) == 0;
  };
  // Longer lists are often evenly spaced, so the index is first worked out from the first two
  // entries. With 10, 20, 30 and so on, the value 50 gives (50 - 10) / (20 - 10) = 4. The guess
  // counts only if the text there matches; otherwise the scan below decides.
  if (count > 10) {
    const int64_t value = std::atoi(current);
    const int64_t first = std::atoi(m_pTag->GetChoiceText(0, dwMask));
    const int64_t second = std::atoi(m_pTag->GetChoiceText(1, dwMask));
    // Equal leading numbers would make the divisor zero.
    if (first != second) {
      const int64_t guess = (value - first) / (second - first);
      if (guess >= 0 && guess < count && entryIs(static_cast<int32_t>(guess))) return static_cast<int32_t>(guess);
    }
  }
  for (int32_t i = 0; i < count; ++i)
    if (entryIs(i)) return i;
  return -1;
}

bool SDKCustCtrlC::IsTagEnabled() {
  // A missing driver counts as not scanning, while a missing tag counts as disabled.
  return m_pTag && m_pTag->IsAvailable() && !(m_pDriver && m_pDriver->m_bScanning.load()) &&
         !m_pTag->IgnoredForWindow();
}

int32_t SDKCustCtrlC::HostResultOf(int32_t lCode) const {
  // Codes from -65536 to -1 are moved to the high half and the error tag fills the low half: -5
  // with tag 3 becomes 0xFFFB0003. Other codes pass unchanged. The shift is done unsigned, as
  // shifting a negative number is not portable.
  if (lCode < -65536 || lCode > -1 || !m_pDriver) return lCode;
  return static_cast<int32_t>((static_cast<uint32_t>(lCode) << 16) | m_pDriver->m_wErrorTag);
}

void SDKCustCtrlC::SetOpenerCaption(const char* pszFallback) {
  SDKContextGuardC guard(m_pDriver);
  // Tag information wins over the control's own label, and the label over the fallback. With none
  // of them the caption stays as it is.
  if (m_pDriver && m_pDriver->m_bShowTagInfo && m_pTag)
    SetTexts(TagIdCaption().c_str());
  else if (m_pszLabel)
    SetTexts(Localise(m_pszLabel).c_str());
  else if (pszFallback)
    SetTexts(Localise(pszFallback).c_str());
}

void SDKCustCtrlC::WriteValueText() {
  SDKContextGuardC guard(m_pDriver);
  // Needs a tag and a driver. Windows notifies the window losing the focus before SetFocus
  // returns, so its handling is finished before the tag is written.
  if (m_hChild) SetFocus(m_hChild);
  try {
    m_pTag->SetText(Localise(m_pszParam).c_str(), m_dwMask);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, HostResultOf(code));
  }
  // Runs after a refused value too, so the controls are updated either way.
  m_pDriver->UpdateControls(0);
}

namespace {

// A control class of the module: its procedure, style and background brush.
void RegisterModuleClass(const char* pszName, WNDPROC pfnProc, HBRUSH hBackground, UINT uStyle) {
  WNDCLASS wc{};
  wc.style = uStyle;
  wc.hInstance = SDKGetModuleInstance();
  wc.lpfnWndProc = pfnProc;
  wc.lpszClassName = pszName;
  wc.hbrBackground = hBackground;
  // The result is not examined: registering a name again fails and leaves the existing class in
  // place.
  RegisterClass(&wc);
}

}  // namespace

void SDKCustCtrlC::RegisterControlClass(const char* pszName, WNDPROC pfnProc, int iBackground, UINT uStyle) {
  // Windows accepts a system colour index plus one in place of a brush handle. The number is
  // passed on as given, so the caller adds the one.
  RegisterModuleClass(pszName, pfnProc, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(iBackground)), uStyle);
}

void SDKCustCtrlC::RegisterStockBrushClass(const char* pszName, WNDPROC pfnProc, int iStockBrush, UINT uStyle) {
  // Stock brushes belong to the system and need no deletion.
  RegisterModuleClass(pszName, pfnProc, static_cast<HBRUSH>(GetStockObject(iStockBrush)), uStyle);
}

void SDKCustCtrlC::ToggleWrapperFocus(HWND hWrapper) {
  HWND parent = GetParent(hWrapper);
  RECT r{};
  GetWindowRect(hWrapper, &r);
  // DrawFocusRect draws in the parent's client coordinates, so the screen rectangle is converted
  // as two points, then widened by one pixel to lie around the wrapper.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  InflateRect(&r, 1, 1);
  HDC dc = GetDC(parent);
  // DrawFocusRect inverts pixels, so a second call with the same rectangle removes the frame.
  // Calls must come in pairs, with the wrapper unmoved between them.
  DrawFocusRect(dc, &r);
  ReleaseDC(parent, dc);
}

// Windows refuses this while a window of the class still exists, so the controls must be destroyed
// first.
void SDKCustCtrlC::UnregisterControlClass(const char* pszName) { UnregisterClass(pszName, SDKGetModuleInstance()); }

// ---- DefWndProc ----

LRESULT SDKCustCtrlC::DefWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The control pointer must already be in the window's user data when WM_CREATE arrives here;
  // without it the messages get default handling.
  auto* control = reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const LRESULT answer = DefWindowProc(hwnd, uMsg, wParam, lParam);
        if (!control) return answer;
        SDKDriverBaseC* driver = SDKGetDialogDriver();
        control->Attach(driver);
        // The child may have been created after the wrapper received its font, so the remembered
        // font is passed on now.
        if (control->m_hChild)
          SendMessage(control->m_hChild, WM_SETFONT, reinterpret_cast<WPARAM>(control->m_hFont), TRUE);
        char text[256] = "";
        GetWindowText(hwnd, text, sizeof(text));
        // The XML part is cut off before parsing, since ParseText would otherwise take it into the
        // label or another field.
        if (const char* xml = FindXml(text)) text[xml - text] = '\0';
        control->ParseText(text);
        if (control->m_pszTagName && *control->m_pszTagName) {
          // A named tag cannot be looked up without a driver. The handler below reports this with
          // the tag's name.
          if (!driver) throw ZON_ERR_NOTAG;
          control->m_pTag = driver->GetTagByName(control->m_pszTagName);
        }
        // Comes last, when driver, texts and tag are in place. A control without a tag name gets
        // here with no tag bound.
        control->Update();
        return answer;
      }
      case WM_DESTROY:
        if (control) {
          // The pointer is cleared first, because further messages such as WM_NCDESTROY still
          // arrive after the control is gone. Unlinking before the delete keeps the driver's list
          // from holding a freed control. The window owns the control, so it must come from new.
          SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
          control->Unlink();
          delete control;
        }
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
      case WM_SETFOCUS:
        if (control && control->m_hChild) {
          SetFocus(control->m_hChild);
          return 0;
        }
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
      case WM_ENABLE:
        if (control && control->m_hChild) EnableWindow(control->m_hChild, static_cast<BOOL>(wParam));
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
      case WM_SETFONT:
        if (control) {
          // Remembered even without a child, so that WM_CREATE can pass it on.
          control->m_hFont = reinterpret_cast<HFONT>(wParam);
          if (control->m_hChild) {
            SendMessage(control->m_hChild, WM_SETFONT, wParam, TRUE);
            InvalidateRect(control->m_hChild, nullptr, FALSE);
          }
        }
        return 0;
      case WM_GETFONT:
        return control ? reinterpret_cast<LRESULT>(control->m_hFont) : 0;
      case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
      case WM_WINDOWPOSCHANGED: {
        const LRESULT answer = DefWindowProc(hwnd, uMsg, wParam, lParam);
        if (!control) return answer;
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // The child stays at the wrapper's origin and takes its size. The original flags are
        // passed on, so a change that leaves the size alone or only shows or hides the wrapper has
        // the same effect on the child.
        if (control->m_hChild && pos)
          SetWindowPos(control->m_hChild, pos->hwndInsertAfter, 0, 0, pos->cx, pos->cy,
                       pos->flags | SWP_NOOWNERZORDER | SWP_NOZORDER);
        return 0;
      }
      // The dialog manager and callers address the wrapper, but the child knows the answer, so
      // these messages are forwarded to it.
      case WM_GETDLGCODE:
      case BM_GETCHECK:
      case BM_SETCHECK:
      case BM_GETSTATE:
      case BM_SETSTATE:
      case BM_SETSTYLE:
      case BM_CLICK:
      case BM_GETIMAGE:
      case BM_SETIMAGE:
      case 0x0152:  // CB_GETDROPPEDCONTROLRECT
        if (control && control->m_hChild) return SendMessage(control->m_hChild, uMsg, wParam, lParam);
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWindowProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    if (control && (code == ZON_ERR_PARAM || code == ZON_ERR_NOTAG) && control->m_pszTagName) {
      char text[512];
      std::snprintf(text, sizeof(text), "Can't find tag (%s)", control->m_pszTagName);
      MessageBox(nullptr, text, "VNKIT Create Control", MB_ICONINFORMATION);
      // As the answer to WM_CREATE, -1 makes Windows destroy the new window.
      return -1;
    }
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return DefWindowProc(hwnd, uMsg, wParam, lParam);
  }
}

// ---- Values ----

bool SDKCustCtrlC::IsValidValueText(const char* pszText) {
  if (!m_pTag || !pszText) return false;
  SDKChoiceHolderC holder;
  m_pTag->GetChoice(holder);
  const SDKChoiceBaseC& choice = holder.Ref();
  const uint32_t flags = choice.GetFlags();
  // A list, or any non-zero mask, accepts just the exact texts of the choice's entries. This test
  // comes before the range test, so a masked value is never judged by its number.
  if ((flags & ZONCHOICEFLAG_LIST) || m_dwMask != 0) {
    const int32_t count = choice.GetCount();
    for (int32_t i = 0; i < count; ++i) {
      const char* entry = m_pTag->GetChoiceText(i, m_dwMask);
      if (entry && std::strcmp(entry, pszText) == 0) return true;
    }
    return false;
  }
  if (flags & ZONCHOICEFLAG_RANGE) {
    const int32_t type = m_pTag->GetType();
    if (IsLongTagType(type)) {
      const int64_t value = std::atoi(pszText);
      // In a range choice, these three indexes give the minimum, the maximum and the step instead
      // of an entry.
      const int64_t minimum = static_cast<int32_t>(choice.GetLong(0xFFFF));
      const int64_t maximum = static_cast<int32_t>(choice.GetLong(0xFFFE));
      const int64_t step = static_cast<int32_t>(choice.GetLong(0xFFFD));
      if (value < minimum || value > maximum) return false;
      if (step == 0 || step == 1) return true;
      // Steps count from the minimum, not from zero: with minimum 10 and step 20, 50 is accepted
      // and 40 is not.
      return (value - minimum) % step == 0;
    }
    if (type == 5) {
      const SDKRatC value = RationalOfValueText(pszText);
      const SDKRatC minimum = choice.GetRational(0xFFFF);
      const SDKRatC maximum = choice.GetRational(0xFFFE);
      const SDKRatC step = choice.GetRational(0xFFFD);
      // Besides rejecting values outside the range, this makes the distance passed on below
      // non-negative, as IsWholeRationalMultiple expects.
      if (value < minimum || value > maximum) return false;
      if (step == SDKRatC(0, 1) || step == SDKRatC(1, 1)) return true;
      // The distance from the minimum must be a whole number of steps; a step below one (1/2)
      // is tested as exactly as any other.
      return IsWholeRationalMultiple(value - minimum, step);
    }
    return false;
  }
  return (flags & ZONCHOICEFLAG_ANY) != 0;
}

// ---- Colours, related items, focus ----

COLORREF SDKCustCtrlC::GetTextColor() {
  // The tag's colour takes precedence; SDK_TAG_NO_COLOR stands for none, and the control's own
  // colour is then used. GetBackColor follows the same rule.
  const COLORREF tagColour = m_pTag ? m_pTag->GetTextColor() : SDK_TAG_NO_COLOR;
  return tagColour != SDK_TAG_NO_COLOR ? tagColour : m_crTextColor;
}

COLORREF SDKCustCtrlC::GetBackColor() {
  const COLORREF tagColour = m_pTag ? m_pTag->GetBackColor() : SDK_TAG_NO_COLOR;
  return tagColour != SDK_TAG_NO_COLOR ? tagColour : m_crBackColor;
}

void SDKCustCtrlC::RefreshColors() {
  const COLORREF text = GetTextColor();
  const COLORREF back = GetBackColor();
  // Without this test each update would repaint the child even when nothing had changed.
  if (text == m_crAppliedTextColor && back == m_crAppliedBackColor) return;
  m_crAppliedTextColor = text;
  m_crAppliedBackColor = back;
  if (m_hChild) InvalidateRect(m_hChild, nullptr, FALSE);
}

void SDKCustCtrlC::ShowRelatedItems(bool bShow) {
  if (!m_pTag) return;
  // Related items are looked up by id in the wrapper's parent, beside the wrapper.
  HWND page = GetParent(GetWrapper());
  const BOOL enabled = m_hChild && IsWindowEnabled(m_hChild);
  for (int32_t i = 0;; ++i) {
    const int32_t id = m_pTag->GetRelatedItem(i);
    // An id of 0 ends the list, while an id with no window on the page is merely skipped.
    if (id == 0) break;
    HWND item = page ? GetDlgItem(page, id) : nullptr;
    if (!item) continue;
    EnableWindow(item, enabled);
    ShowWindow(item, bShow ? SW_SHOW : SW_HIDE);
  }
}

int32_t SDKCustCtrlC::MoveFocus(bool bFromWrapper) {
  HWND start = bFromWrapper ? GetWrapper() : m_hChild;
  if (!start) return 0;
  HWND focus = GetFocus();
  // The focus is moved only if this control holds it, so a focus elsewhere is left alone and 0 is
  // returned.
  if (focus != start && focus != m_hChild) return 0;
  auto takes = [](HWND w) {
    return IsWindowVisible(w) && IsWindowEnabled(w) && (GetWindowLong(w, GWL_STYLE) & WS_TABSTOP);
  };
  // Siblings after the start are tried first, nearest first, then those before it. The first one
  // that is visible, enabled and a tab stop gets the focus; if there is none, the error code is
  // returned.
  for (UINT direction : {static_cast<UINT>(GW_HWNDNEXT), static_cast<UINT>(GW_HWNDPREV)}) {
    for (HWND w = GetWindow(start, direction); w; w = GetWindow(w, direction)) {
      if (!takes(w)) continue;
      SetFocus(w);
      return 0;
    }
  }
  return ZON_ERR_UNKNOWN;
}

// ---- Module versions ----

bool SDKCustCtrlC::GetFileVersion(const char* pszFile, int32_t& iMajor, int32_t& iMinor) {
  // Both numbers are zeroed first, so they are defined even when there are no common controls to
  // ask.
  iMajor = iMinor = 0;
  SDKCommonControlsC* common = GetCommonControls();
  return common && common->GetFileVersion(pszFile, iMajor, iMinor);
}

bool SDKCustCtrlC::IsVersionAtLeast(const char* pszFile, int32_t iMajor, int32_t iMinor) {
  int32_t major = 0, minor = 0;
  // An unknown version counts as too old.
  if (!GetFileVersion(pszFile, major, minor)) return false;
  // The parts are compared as whole numbers: 5.10 satisfies 5.9, and 6.0 satisfies 5.81 through
  // the major number alone.
  return major > iMajor || (major == iMajor && minor >= iMinor);
}
