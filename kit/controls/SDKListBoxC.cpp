// SDKListBoxC: the list box of a tag's choices.
#include "kit/controls/SDKListBoxC.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/lists.h"

namespace {
// Fills a Windows list box child with the texts of a tag's choices, keeps the selection on the
// tag's value, and writes a picked entry back to the tag. Creation fills the list once and asks
// for a full check at the first paint. After that, Update compares the entry count, the enabled
// state and a small signature of the choices with what it last saw, and refills only on a
// difference. A pick travels the other way, from WM_COMMAND to the tag and then to the driver,
// which updates its controls.
bool IsListLongType(int32_t type) { return type == 1 || type == 3 || type == 4; }
}  // namespace

SDKListBoxC::SDKListBoxC() { m_crBackColor = GetSysColor(COLOR_WINDOW); }

void SDKListBoxC::Register() { RegisterControlClass("SDKListBox", WndProc, COLOR_BTNFACE + 1); }
void SDKListBoxC::Unregister() { UnregisterControlClass("SDKListBox"); }

// The search starts at -1, so it covers the whole list and needs a full match, though letter case
// is ignored. Without a match the old selection stays. LB_SETCURSEL raises no LBN_SELCHANGE, so
// following the tag here never writes back to it.
void SDKListBoxC::Select(const char* pszValue) {
  const LRESULT found = SendMessage(m_hChild, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(pszValue));
  if (found >= 0) SendMessage(m_hChild, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

// Empties the list before refilling it, which also drops the selection, so the tag's value is
// selected again at the end. An error code thrown midway is shown here and not passed on, so
// callers carry on with the entries added so far.
void SDKListBoxC::FillList(SDKChoiceBaseC& choice) {
  SendMessage(m_hChild, LB_RESETCONTENT, 0, 0);
  try {
    const int32_t count = choice.GetCount();
    for (int32_t i = 0; i < count; ++i) {
      // Skipped choices make list positions differ from choice indexes, so the rest of the class
      // matches entries by text.
      if (!IsListedEntry(choice, i)) continue;
      const std::string text = ListEntryText(m_pTag->GetChoiceText(i, m_dwMask));
      SendMessage(m_hChild, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    Select(ListEntryText(m_pTag->GetValueText(0, m_dwMask)).c_str());
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

void SDKListBoxC::Update() {
  if (!m_pTag) return;
  RefreshColors();
  HWND wrapper = GetWrapper();
  m_pTag->SetDialogWindow(GetParent(wrapper));
  try {
    // A refresh with the refreshing flag (the timer control refreshes with it) asks the tag
    // whether its list may be rebuilt now; a tag that answers no keeps the control as it is.
    if (m_pDriver && (m_pDriver->m_bRefreshing || m_pDriver->m_bTimerRefresh) && !m_pTag->CanRefresh()) return;
    bool shown = true;
    if (!m_pTag->IsSettable()) {
      EnableBoth(false);
      ShowBoth(false);
      shown = false;
    } else {
      // IsWindowVisible also looks at the parent windows, so this branch runs as well while the
      // dialog itself is still hidden.
      if (!IsWindowVisible(m_hChild)) ShowBoth(true);
      SDKChoiceHolderC holder;
      m_pTag->GetChoice(holder);
      SDKChoiceBaseC& choice = holder.Ref();
      const int32_t count = choice.GetCount();
      const bool available = m_pTag->IsAvailable();
      bool rebuild = SendMessage(m_hChild, LB_GETCOUNT, 0, 0) != count || m_bFirstPaint ||
                     (IsWindowEnabled(m_hChild) != 0) != available;
      // Cleared before the refill so that later paints do not call Update again. The hidden and
      // refused-refresh paths above leave it set, and the next paint then tries once more.
      m_bFirstPaint = 0;
      const int32_t type = m_pTag->GetType();
      // Numeric lists are recognised by their two end values. If 100, 200, 300 becomes 100, 200,
      // 400, the count still matches but the last value differs, so the list is refilled. The
      // count test keeps count - 1 from becoming -1.
      if (count > 0 && (IsListLongType(type) || type == 5)) {
        const int32_t first = type == 5 ? choice.GetRational(0).ToLong() : static_cast<int32_t>(choice.GetLong(0));
        const int32_t last = type == 5 ? choice.GetRational(count - 1).ToLong() : static_cast<int32_t>(choice.GetLong(count - 1));
        if (first != m_lFirstSignature || last != m_lLastSignature) rebuild = true;
        m_lFirstSignature = first;
        m_lLastSignature = last;
      } else if (type == 2) {
        // A text list's signature is the sum of its characters.
        int32_t sum = 0;
        // Entries "A4" and "A5" give 65 + 52 + 65 + 53 = 235. The signed char cast makes bytes
        // above 127 count as negative whatever the default char type is; a null text adds nothing.
        for (int32_t i = 0; i < count; ++i)
          for (const char* p = m_pTag->GetChoiceText(i, 0); p && *p; ++p) sum += static_cast<signed char>(*p);
        if (sum != m_lFirstSignature) rebuild = true;
        m_lFirstSignature = sum;
      }
      const std::string value = ListEntryText(m_pTag->GetValueText(0, m_dwMask));
      const LRESULT found =
          SendMessage(m_hChild, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
      if (found < 0 || rebuild) {
        char text[100] = "";
        GetWindowText(m_hChild, text, sizeof(text));
        // A value missing from the list does not force a refill by itself: the list stays when no
        // rebuild is due, the child's window text already equals the value and the counts agree.
        const bool unchanged = !rebuild && value == text && SendMessage(m_hChild, LB_GETCOUNT, 0, 0) == count;
        if (!unchanged) {
          FillList(choice);
          Select(value.c_str());
        }
      } else if (found != SendMessage(m_hChild, LB_GETCURSEL, 0, 0)) {
        SendMessage(m_hChild, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
      }
      RECT r;
      GetWindowRect(m_hChild, &r);
      // The wrapper takes the child's outer size and keeps its position, as SWP_NOMOVE ignores the
      // zeros. Edges at 200 and 320 give a width of 120.
      SetWindowPos(wrapper, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      EnableBoth(available && !m_pDriver->m_bScanning.load() && !m_pTag->IgnoredForWindow());
    }
    ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKListBoxC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKListBoxC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKListBoxC>(create);
        if (!control) return -1;
        control->m_bFirstPaint = 0;
        // LBS_NOTIFY is what makes the list box send LBN_SELCHANGE and LBN_DBLCLK.
        // LBS_NOINTEGRALHEIGHT keeps the requested height instead of cutting it to whole entries.
        const DWORD style = static_cast<DWORD>(create->style) | WS_CHILD | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
        control->m_hChild = CreateWindowEx(create->dwExStyle | WS_EX_CLIENTEDGE, "LISTBOX", "", style, 0, 0, create->cx,
                                           create->cy, hwnd, nullptr, create->hInstance, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        if (DefWndProc(hwnd, uMsg, wParam, lParam) < 0) return -1;
        if (!control->m_pTag) return 0;
        SDKChoiceHolderC holder;
        control->m_pTag->GetChoice(holder);
        control->FillList(holder.Ref());
        control->ShowCreatedValue();
        // Set last, once the list is filled, so that the first WM_PAINT runs Update with a forced
        // rebuild. A control without a tag has returned earlier and never gets here.
        control->m_bFirstPaint = 1;
        return 0;
      }
      case WM_PAINT:
        if (control && control->m_bFirstPaint) control->Update();
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_COMMAND: {
        if (!control || !control->m_pTag) return -1;
        switch (HIWORD(wParam)) {
          case LBN_SELCHANGE: {
            SDKChoiceHolderC holder;
            control->m_pTag->GetChoice(holder);
            const LRESULT selected = SendMessage(control->m_hChild, LB_GETCURSEL, 0, 0);
            if (selected != LB_ERR && selected < holder->GetCount() &&
                SendMessage(control->m_hChild, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0) > 0) {
              const LRESULT length = SendMessage(control->m_hChild, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
              // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra
              // character. For "75" the length is 2, the buffer 3, and the resize brings it back
              // to 2.
              std::string text(static_cast<size_t>(length) + 1, '\0');
              SendMessage(control->m_hChild, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
              text.resize(static_cast<size_t>(length));
              control->m_pTag->SetText(text.c_str(), control->m_dwMask);
              control->m_pDriver->UpdateControls(0);
            }
            return DefWndProc(hwnd, uMsg, wParam, lParam);
          }
          case LBN_DBLCLK:
            if (control->m_pszParam) {
              // Default handling comes before the named function is run. If no function is found
              // under that name, the controls are still updated.
              const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
              if (SDKDialogHandler push = SDKFindPushFunction(control->m_pDriver->GetModuleHandle(), control->m_pszParam))
                push(control->m_pDriver, hwnd);
              control->m_pDriver->UpdateControls(1);
              return answer;
            }
            break;
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSTATIC:
        return AnswerColours(control, hwnd, uMsg, wParam, lParam);
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
