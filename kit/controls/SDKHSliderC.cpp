// SDKHSliderC: the trackbar over a tag's choices, its label row and its drop-down form.
#include "kit/controls/SDKHSliderC.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/controls/SDKControlsShared.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/timeapi.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"

namespace {

// Lets the user pick one of a tag's choices with a trackbar, either inside a dialog or as a popup
// below an edit box. WndProc creates the trackbar from the parsed properties, and OnScroll turns
// its notifications into a choice index, writes that entry's text to the tag and asks the driver
// for a refresh. Update works the other way, setting range, position and labels from the tag. A
// label row belongs to the form inside a dialog; the popup's trackbar is subclassed with
// DropDownProc, which closes it.
constexpr DWORD kPageStepMs = 150;  // page steps by held keys: at most one per this time
constexpr char kSliderProcProperty[] = "SliderOriginalProc";

// True if text starts with prefix, whatever the case. A shorter text fails at its terminating
// zero, so nothing behind it is read.
bool BeginsNoCaseSlider(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) return false;
  return true;
}

// The copy belongs to the caller, who frees it with delete[]; it is null when memory runs out.
char* SliderTextCopy(const std::string& text) {
  char* copy = new (std::nothrow) char[text.size() + 4];
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

SIZE TextExtent(HDC dc, const char* text) {
  SIZE size{0, 0};
  GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
  return size;
}

}  // namespace

void SDKHSliderC::Register() { RegisterControlClass("SDKHSlider", WndProc, COLOR_BTNFACE + 1); }
void SDKHSliderC::Unregister() { UnregisterControlClass("SDKHSlider"); }

SDKHSliderC::~SDKHSliderC() {
  delete[] m_pszLowText;
  delete[] m_pszHighText;
}

// Reads up to four fields parted by commas: tag name, page size, ticks and thumb size. Whatever
// follows a fourth comma is ignored, and an empty number field changes nothing.
void SDKHSliderC::ParseText(const char* pszText) {
  const std::string text = pszText ? pszText : "";
  std::string fields[4];
  size_t at = 0;
  int n = 0;
  // When the loop ends early, n is the index of the last field read. A text with two commas, such
  // as "name,5,10", leaves n at 2, so page size and ticks are looked at and the thumb size is not.
  for (; n < 4; ++n) {
    const size_t comma = text.find(',', at);
    fields[n] = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  delete[] m_pszTagName;
  m_pszTagName = SliderTextCopy(fields[0]);
  // The numbers count only where the properties left them at 0.
  if (n >= 1 && !fields[1].empty() && m_lPageSize == 0) m_lPageSize = std::atoi(fields[1].c_str());
  if (n >= 2 && !fields[2].empty() && m_lTicks == 0) m_lTicks = std::atoi(fields[2].c_str());
  if (n >= 3 && !fields[3].empty() && m_lThumbSize == 0) m_lThumbSize = std::atoi(fields[3].c_str());
}

// True means the property form was read. The older form returns false and yields only the label
// switch here.
bool SDKHSliderC::ParseProperties(const char* pszText) {
  if (!SDKCustCtrlC::ParseProperties(pszText)) {
    if (FindProperty(pszText, "label", 1, ',')) m_bShowLabels = 1;
    return false;
  }
  if (const char* label = GetProperty("label"); label && label[0] == '1') {
    m_bShowLabels = 1;
    if (const char* ticks = GetProperty("labelticks"); ticks && ticks[0] == '1') m_bLabelTicks = 1;
  }
  if (const char* low = GetProperty("lowtext")) m_pszLowText = SliderTextCopy(Localise(low));
  if (const char* high = GetProperty("hightext")) m_pszHighText = SliderTextCopy(Localise(high));
  // "auto" is stored as -1. A plain "10" is the distance between ticks in entries, whereas "@10"
  // is the number of intervals to divide the range into, which SetTickFrequency turns into a
  // distance.
  if (const char* ticks = GetProperty("ticks")) {
    if (BeginsNoCaseSlider(ticks, "auto")) {
      m_lTicks = -1;
    } else {
      if (ticks[0] == '@') {
        m_bTicksAcross = 1;
        ++ticks;
      }
      m_lTicks = std::atoi(ticks);
    }
  }
  if (const char* line = GetProperty("linesize")) m_lLineSize = std::atoi(line);
  if (const char* page = GetProperty("pagesize")) {
    if (BeginsNoCaseSlider(page, "ticks")) {
      m_bPageIsTicks = 1;
      // -1 marks a page as long as the tick distance; PageStep resolves it. With the "@" form
      // SetTickFrequency puts the worked-out distance in its place.
      m_lPageSize = -1;
    } else {
      m_lPageSize = std::atoi(page);
    }
  }
  if (const char* thumb = GetProperty("thumbsize")) m_lThumbSize = std::atoi(thumb);
  if (const char* position = GetProperty("position"); position && BeginsNoCaseSlider(position, "top")) m_lLabelsOnTop = 1;
  return true;
}

// Sends the tick distance to the trackbar. The "@" form depends on the number of choices, so this
// has to run again when that number changes.
void SDKHSliderC::SetTickFrequency() {
  int32_t frequency = m_lTicks;
  if (m_bTicksAcross && m_lTicks > 0 && m_pTag) {
    const int32_t intervals = ChoiceCount() - 1;
    if (intervals > 0) {
      const int32_t spacing = intervals / m_lTicks;
      // Rounds an odd distance up to an even one: 101 choices with "@4" give 100 / 4 = 25 and so
      // 26, while "@10" gives 10 and stays 10.
      frequency = (spacing + 1) & ~1;
      if (m_bPageIsTicks) m_lPageSize = frequency;
    }
  }
  SendMessage(m_hChild, TBM_SETTICFREQ, static_cast<WPARAM>(frequency), 0);
}

// Entries moved by one page step. Without a page size it is a tenth of the choices and at least 1,
// so 45 choices give 4 and 8 give 1.
int32_t SDKHSliderC::PageStep(int32_t iCount) const {
  const int32_t tenth = iCount / 10 > 1 ? iCount / 10 : 1;
  if (m_lPageSize > 0) return m_lPageSize;
  if (m_lPageSize == 0) return tenth;
  // "pagesize" "ticks" without the "@" form: the page is the tick spacing.
  if (m_lTicks > 0) return m_lTicks;
  // Automatic ticks stand at single entries, so a page that follows them is 1.
  return m_lTicks == -1 ? 1 : tenth;
}

void SDKHSliderC::EnableAll(bool bEnable) {
  HWND wrapper = GetWrapper();
  if (!wrapper) return;
  EnableWindow(wrapper, bEnable);
  // Walks the wrapper's children so that the labels are greyed and restored together with the
  // trackbar.
  for (HWND child = GetWindow(wrapper, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) EnableWindow(child, bEnable);
  if (m_hChild && GetParent(m_hChild) != wrapper) EnableWindow(m_hChild, bEnable);  // the drop-down's own window
}

// Turns a trackbar notification into the index of the wanted entry and sets the tag to it. Gives
// -1 without a tag and 0 otherwise; a code not listed in the switch leaves the index unchanged and
// ends early.
LRESULT SDKHSliderC::OnScroll(int iCode, int iThumb) {
  if (!m_pTag) return -1;
  const int32_t count = ChoiceCount();
  const int32_t current = FindValueIndex(0);
  // A value that is not among the choices offers no entry to step from.
  if (current < 0) return 0;
  const int32_t page = PageStep(count);
  int32_t next = current;
  const DWORD now = GetTickCount();
  // The page steps of every slider of the process share their times.
  SDKControlsSharedC& shared = SDKControlsShared();
  switch (iCode) {
    case TB_LINEUP: next = current - m_lLineSize; break;
    case TB_LINEDOWN: next = current + m_lLineSize; break;
    case TB_PAGEUP:
      // The flag tells whether a time has been stored at all. The unsigned difference stays right
      // when the tick count wraps: from 0xFFFFFFF0 to 5 is 21 ms. Up and down keep separate times,
      // so a change of direction is not held back.
      if (!shared.bSliderPageUpTaken || now - shared.dwSliderPageUpTick >= kPageStepMs) {
        shared.bSliderPageUpTaken = true;
        shared.dwSliderPageUpTick = now;
        next = current - page;
      }
      break;
    case TB_PAGEDOWN:
      if (!shared.bSliderPageDownTaken || now - shared.dwSliderPageDownTick >= kPageStepMs) {
        shared.bSliderPageDownTaken = true;
        shared.dwSliderPageDownTick = now;
        next = current + page;
      }
      break;
    case TB_TOP: next = static_cast<int32_t>(SendMessage(m_hChild, TBM_GETRANGEMIN, 0, 0)); break;
    case TB_BOTTOM: next = static_cast<int32_t>(SendMessage(m_hChild, TBM_GETRANGEMAX, 0, 0)); break;
    case TB_THUMBPOSITION:
    case TB_THUMBTRACK: next = iThumb; break;
  }
  if (next > count - 1) next = count - 1;
  if (next < 0) next = 0;
  // Tracking has already set the tag by the time the thumb is let go, so the final position equals
  // the current one; it is still passed on to place the thumb and refresh the controls.
  if (next == current && iCode != TB_THUMBPOSITION) return 0;
  // While the user drags, the trackbar moves the thumb itself and is left alone.
  if (iCode != TB_THUMBTRACK) SendMessage(m_hChild, TBM_SETPOS, TRUE, next);
  try {
    char text[64] = "";
    SDKCopyText(text, m_pTag->GetChoiceText(next, 0), sizeof(text));
    m_pTag->SetText(text, 0);
  } catch (int32_t code) {
    // The error is handled here and not in WndProc, so the refresh below still runs and the
    // controls show what the tag really holds.
    SDKShowErrorBox(m_pDriver, HostResultOf(code));
  }
  m_pDriver->UpdateControls(0);
  return 0;
}

// Brings visibility, enabling, range, position and labels in line with the tag. Each trackbar
// setting is compared first and sent only when it differs, apart from the empty range of a
// disabled tag.
void SDKHSliderC::Update() {
  if (!m_pTag) return;
  bool shown = true;
  try {
    HWND wrapper = GetWrapper();
    m_pTag->SetDialogWindow(GetParent(wrapper));
    if (!m_pTag->IsSettable()) {
      EnableAll(false);
      ShowWindow(m_hChild, SW_HIDE);
      ShowWindow(wrapper, SW_HIDE);
      shown = false;
    } else {
      const int32_t count = ChoiceCount();
      ShowWindow(m_hChild, SW_SHOW);
      ShowWindow(wrapper, SW_SHOW);
      // A single entry leaves nothing to choose, so the slider stays visible but disabled, and its
      // related items are still shown.
      if (count < 2) {
        EnableAll(false);
        ShowRelatedItems(true);
        return;
      }
      EnableAll(true);
      int32_t current = FindValueIndex(0);
      if (!IsTagEnabled()) {
        // An empty range parks the thumb at the start, so no stale position shows while the tag is
        // disabled. The range test below restores it later.
        SendMessage(m_hChild, TBM_SETRANGE, FALSE, MAKELPARAM(0, 0));
        EnableAll(false);
      } else {
        if (SendMessage(m_hChild, TBM_GETRANGEMIN, 0, 0) != 0 || SendMessage(m_hChild, TBM_GETRANGEMAX, 0, 0) != count - 1) {
          SendMessage(m_hChild, TBM_SETRANGE, FALSE, MAKELPARAM(0, count - 1));
          // A new range changes the tick distance of the "@" form.
          SetTickFrequency();
        }
        if (current < 0) current = 0;
        if (SendMessage(m_hChild, TBM_GETPOS, 0, 0) != current) SendMessage(m_hChild, TBM_SETPOS, TRUE, current);
        if (m_bShowLabels) {
          // Renews an end label from the tag, but leaves a label with a fixed text alone. Equal
          // text is not set again, which saves a repaint.
          auto follow = [&](HWND label, const char* fixed, int32_t index) {
            if (fixed || !label) return;
            char wanted[64] = "", shownText[64] = "";
            SDKCopyText(wanted, m_pTag->GetChoiceText(index, 0), sizeof(wanted));
            GetWindowText(label, shownText, sizeof(shownText));
            if (std::strcmp(wanted, shownText) != 0) SetWindowText(label, wanted);
          };
          // As indexes, 0xFFFF stands for the lowest entry and 0xFFFE for the highest.
          follow(m_hLowLabel, m_pszLowText, 0xFFFF);
          follow(m_hHighLabel, m_pszHighText, 0xFFFE);
          // Returns at once when the tick labels exist; otherwise it makes them as soon as there
          // are enough ticks.
          MakeTickLabels();
        }
      }
    }
    ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

// Makes the two end labels and the tick labels in a row above or below the trackbar. Runs once,
// from WM_CREATE, after the trackbar has its range and ticks, because the tick labels are read
// from them.
void SDKHSliderC::MakeLabelRow(const CREATESTRUCT& create) {
  HWND wrapper = GetWrapper();
  // The label texts are read with availability ignored. The driver's setting is remembered here
  // and put back at the end, since it affects more than this control.
  const bool fullChoice = m_pDriver && m_pDriver->GetIgnoreAvailability();
  if (m_pDriver) m_pDriver->SetIgnoreAvailability(true);
  HFONT font = reinterpret_cast<HFONT>(SendMessage(GetParent(wrapper), WM_GETFONT, 0, 0));
  RECT client;
  GetClientRect(m_hChild, &client);
  const int y = m_lLabelsOnTop ? 0 : client.bottom;
  m_iLabelId = static_cast<int>(reinterpret_cast<uintptr_t>(create.hMenu));
  m_hLabelInstance = create.hInstance;
  // Each end label takes half the row: with a width of 200 the low one covers the first 100, and
  // the high one ends at the trackbar's right edge with its text set to the right.
  const int half = create.cx / 2;
  m_hLowLabel = CreateWindowEx(0, "STATIC", m_pTag ? m_pTag->GetChoiceText(0xFFFF, 0) : "", WS_CHILD | WS_VISIBLE, 0, y,
                               half, LabelRowHeight(), wrapper, create.hMenu, create.hInstance, nullptr);
  m_hHighLabel = CreateWindowEx(0, "STATIC", m_pTag ? m_pTag->GetChoiceText(0xFFFE, 0) : "",
                                WS_CHILD | WS_VISIBLE | SS_RIGHT, client.right - half, y, half, LabelRowHeight(), wrapper,
                                create.hMenu, create.hInstance, nullptr);
  for (HWND label : {m_hLowLabel, m_hHighLabel})
    if (label) SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (m_pszLowText && m_hLowLabel) SetWindowText(m_hLowLabel, m_pszLowText);
  if (m_pszHighText && m_hHighLabel) SetWindowText(m_hHighLabel, m_pszHighText);
  MakeTickLabels();
  if (m_lLabelsOnTop) {
    RECT r;
    GetWindowRect(m_hChild, &r);
    MapWindowPoints(nullptr, wrapper, reinterpret_cast<POINT*>(&r), 2);
    // The trackbar was created at the top of the wrapper, so it moves down by one row to make room
    // for the labels.
    MoveWindow(m_hChild, r.left, r.top + LabelRowHeight(), r.right - r.left, r.bottom - r.top, TRUE);
  }
  if (m_pDriver) m_pDriver->SetIgnoreAvailability(fullChoice);
}

void SDKHSliderC::MakeTickLabels() {
  // m_hTickLabel holds the last label made, so a non-null handle means the row is there already
  // and must not be made twice.
  if (!m_bLabelTicks || !m_hHighLabel || m_hTickLabel || !m_pTag) return;
  const LRESULT ticks = SendMessage(m_hChild, TBM_GETNUMTICS, 0, 0);
  // TBM_GETNUMTICS counts the first and last tick, while the position array and TBM_GETTICPOS
  // leave them out. With 11 ticks there are 9 interior ones, and j runs from 0 to 8; with 2 or
  // fewer there are none.
  if (ticks <= 2) return;
  const auto* positions = reinterpret_cast<const DWORD*>(SendMessage(m_hChild, TBM_GETPTICS, 0, 0));
  if (!positions) return;
  HWND wrapper = GetWrapper();
  HFONT font = reinterpret_cast<HFONT>(SendMessage(m_hLowLabel, WM_GETFONT, 0, 0));
  RECT client;
  GetClientRect(m_hChild, &client);
  const int y = m_lLabelsOnTop ? 0 : client.bottom;
  HDC dc = GetDC(m_hChild);
  // The texts are measured in this device context, so it needs the font the labels will be drawn
  // in, or they would be cut off or stand off centre.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // One label per interior tick: the text of the entry the tick stands at, centred under it.
  for (LRESULT j = 0; j < ticks - 2; ++j) {
    char text[64] = "";
    SDKCopyText(text, m_pTag->GetChoiceText(static_cast<int32_t>(positions[j]), 0), sizeof(text));
    const LRESULT centre = SendMessage(m_hChild, TBM_GETTICPOS, static_cast<WPARAM>(j), 0);
    const SIZE extent = TextExtent(dc, text);
    // A tick at 60 with a text 14 wide starts its label at 53. The trackbar begins at the
    // wrapper's left side, so its tick positions serve as wrapper positions.
    HWND label = CreateWindowEx(0, "STATIC", text, WS_CHILD | WS_VISIBLE, static_cast<int>(centre) - extent.cx / 2, y,
                                extent.cx, LabelRowHeight(), wrapper,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(m_iLabelId)), m_hLabelInstance, nullptr);
    if (label) {
      SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      // Above the end labels, whose halves of the row cover the ticks' places.
      SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      m_hTickLabel = label;
    }
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(m_hChild, dc);
  // The trackbar stays the wrapper's first child.
  if (m_hTickLabel) SetWindowPos(m_hChild, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Stands in front of the trackbar's own procedure in the drop-down form. It closes the popup on a
// press outside it, on Tab, Enter or Escape, and on Alt with Up or Down.
LRESULT SDKHSliderC::DropDownProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKHSliderC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  auto own = reinterpret_cast<WNDPROC>(GetProp(hwnd, kSliderProcProperty));
  if (control) {
    switch (uMsg) {
      case WM_LBUTTONDOWN: {
        ReleaseCapture();
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The captured mouse also reports presses outside the window, with coordinates that may be
        // negative. They are turned into screen coordinates to compare with the window rectangle.
        ClientToScreen(hwnd, &p);
        RECT r;
        GetWindowRect(hwnd, &r);
        if (!PtInRect(&r, p)) {
          // Destroys the wrapper, whose WM_DESTROY may take this trackbar along, so the message
          // must not be passed on afterwards.
          DestroyWindow(control->GetWrapper());
          return 0;
        }
        break;
      }
      case WM_LBUTTONUP: {
        // The trackbar gives up the mouse capture when the button is released, so its own handling
        // runs first and the capture is taken again after it. Without that, the next press outside
        // would not arrive here. The window may be gone by then, hence the test.
        const LRESULT answer = CallWindowProc(own, hwnd, uMsg, wParam, lParam);
        if (IsWindow(hwnd)) SetCapture(hwnd);
        return answer;
      }
      case WM_KEYUP:
        if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) {
          DestroyWindow(control->GetWrapper());
          return 0;
        }
        if (wParam == VK_MENU) SDKControlsShared().bSliderAltDown = false;
        break;
      case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is down. The state is kept for the arrow key that follows in a
        // later message.
        if (wParam == VK_MENU) SDKControlsShared().bSliderAltDown = (lParam & (LPARAM(1) << 29)) != 0;
        if ((wParam == VK_UP || wParam == VK_DOWN) && SDKControlsShared().bSliderAltDown) {
          DestroyWindow(control->GetWrapper());
          return 0;
        }
        break;
    }
  }
  return own ? CallWindowProc(own, hwnd, uMsg, wParam, lParam) : DefWindowProc(hwnd, uMsg, wParam, lParam);
}

LRESULT SDKHSliderC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKHSliderC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKHSliderC>(create);
        if (!control) return -1;
        // The slider is horizontal whatever style was asked for.
        DWORD style = static_cast<DWORD>(create->style) & ~static_cast<DWORD>(TBS_VERT);
        if (control->m_bShowLabels) {
          style |= TBS_AUTOTICKS;
          HWND parent = GetParent(hwnd);
          HDC dc = GetWindowDC(parent);
          HFONT font = reinterpret_cast<HFONT>(SendMessage(parent, WM_GETFONT, 0, 0));
          HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
          // Measured in the dialog's font before the trackbar is created, whose height has to
          // leave room for the label row.
          GetTextExtentPoint32(dc, "M", 1, &control->m_LabelSize);
          if (old) SelectObject(dc, old);
          ReleaseDC(parent, dc);
        }
        if (control->m_lTicks != 0) style |= TBS_AUTOTICKS;
        const bool popup = (style & WS_POPUP) != 0;
        if (!popup) style |= WS_CHILD;
        // A popup is placed in screen coordinates and takes the position asked for; a child starts
        // at the wrapper's corner.
        control->m_hChild = CreateWindowEx(create->dwExStyle, TRACKBAR_CLASS, "", style | WS_VISIBLE | TBS_FIXEDLENGTH,
                                           popup ? create->x : 0, popup ? create->y : 0, create->cx,
                                           create->cy - control->LabelRowHeight(), hwnd, create->hMenu,
                                           create->hInstance, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        if (answer < 0) return -1;
        const int32_t count = control->m_pTag ? control->ChoiceCount() : 0;
        // The range comes before the ticks, which are spread over it; without choices it is 0 to
        // 0.
        SendMessage(control->m_hChild, TBM_SETRANGE, FALSE, MAKELPARAM(0, count > 0 ? count - 1 : 0));
        SendMessage(control->m_hChild, TBM_SETPAGESIZE, 0, 0);  // the control takes its own page steps
        if (control->m_lTicks > 0 && (style & TBS_AUTOTICKS)) control->SetTickFrequency();
        if (control->m_lThumbSize != 0)
          SendMessage(control->m_hChild, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(control->m_lThumbSize), 0);
        if (popup) {
          // The capture lets DropDownProc see presses outside the popup, which close it.
          SetCapture(control->m_hChild);
          // The old procedure and the object are stored before the exchange, because DropDownProc
          // looks up both for each message.
          SetProp(control->m_hChild, kSliderProcProperty,
                  reinterpret_cast<HANDLE>(GetWindowLongPtr(control->m_hChild, GWLP_WNDPROC)));
          control->m_pfnOldTrackbarProc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(control->m_hChild, GWLP_WNDPROC));
          SetWindowLongPtr(control->m_hChild, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
          SetWindowLongPtr(control->m_hChild, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DropDownProc));
        } else if (control->m_bShowLabels) {
          control->MakeLabelRow(*create);
        }
        return answer;
      }
      case WM_DESTROY:
        // A drop-down's trackbar is a window of its own: it goes with the slider.
        if (control && control->m_hChild && GetParent(control->m_hChild) != hwnd) {
          HWND trackbar = control->m_hChild;
          // Messages the trackbar gets while it is destroyed then find no object in DropDownProc
          // and go straight to its own procedure.
          SetWindowLongPtr(trackbar, GWLP_USERDATA, 0);
          control->m_hChild = nullptr;
          DestroyWindow(trackbar);
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_SIZE: {
        // Only a slider with a label row is laid out here.
        if (!control || !control->m_hLowLabel) return DefWndProc(hwnd, uMsg, wParam, lParam);
        const int width = LOWORD(lParam), height = HIWORD(lParam);
        HDC dc = GetDC(hwnd);
        HFONT font = reinterpret_cast<HFONT>(SendMessage(control->m_hLowLabel, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        GetTextExtentPoint32(dc, "M", 1, &control->m_LabelSize);
        if (old) SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        RECT labelClient, channel;
        GetClientRect(control->m_hLowLabel, &labelClient);
        // The labels line up with the channel the thumb runs in, not with the window. A channel
        // from 10 to 190 gives a half of 90, so the low label starts at 10 and the high one at
        // 100.
        SendMessage(control->m_hChild, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        const int y = control->m_lLabelsOnTop ? 0 : height - labelClient.bottom;
        const int half = (channel.right - channel.left) / 2;
        const int row = control->LabelRowHeight();
        MoveWindow(control->m_hLowLabel, channel.left, y, half, row, TRUE);
        MoveWindow(control->m_hHighLabel, channel.right - half, y, half, row, TRUE);
        // Labels at the top push the trackbar down by one row; otherwise it starts at 0 and the
        // row lies below it.
        MoveWindow(control->m_hChild, 0, y != 0 ? 0 : row, width, height - row - 1, TRUE);
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_HSCROLL:
        if (!control) return 0;
        // The scroll code is in the low half; the thumb position is in the high half and gets its
        // sign back.
        return control->OnScroll(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam))) < 0 ? -1 : 0;
      case TBM_SETTHUMBLENGTH:
        // Meant for the trackbar (the edit box's drop button sizes its thumb so).
        if (control && control->m_hChild) return SendMessage(control->m_hChild, uMsg, wParam, lParam);
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
