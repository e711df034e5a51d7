// SDKComboBoxC: the drop-down list of a tag's choices.
#include "kit/controls/SDKComboBoxC.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/controls/SDKControlsShared.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/lists.h"

namespace {

// Lets the user pick, or in an editable box type, the value of one tag. WndProc creates a combo
// box inside the control window, FillList loads the tag's listed choices, and Update refills them
// when the choice seems to have changed, then sets the selection and the enabled state. Opening
// the list clears m_bActive, which holds Update off until the list closes and the picked text has
// gone to the tag. Typed text is saved when the focus leaves, tracked by an edited flag that the
// combo boxes share.
constexpr int kComboListHeight = 150;  // the height of the open list

// These types have their choices read as whole numbers; type 5 is read as a rational and
// converted, and other types skip the range check in Update.
bool IsComboLongType(int32_t type) { return type == 1 || type == 3 || type == 4; }

}  // namespace

SDKComboBoxC::SDKComboBoxC() { m_crBackColor = GetSysColor(COLOR_WINDOW); }

void SDKComboBoxC::Register() { RegisterControlClass("SDKComboBox", WndProc, COLOR_WINDOW + 1); }
void SDKComboBoxC::Unregister() { UnregisterControlClass("SDKComboBox"); }

// A combo box sets its closed height itself, so the wrapper copies the child's outer size.
// Resizing the wrapper sends it WM_SIZE, which is why that handler has a guard.
void SDKComboBoxC::FitWrapperToChild() {
  RECT r;
  GetWindowRect(m_hChild, &r);
  SetWindowPos(GetWrapper(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Empties and reloads the list, then selects the tag's value. Errors are shown here and not passed
// on, so callers continue with whatever was loaded.
void SDKComboBoxC::FillList(SDKChoiceBaseC& choice) {
  if (!m_pTag) return;
  SendMessage(m_hChild, CB_RESETCONTENT, 0, 0);
  try {
    const int32_t count = choice.GetCount();
    for (int32_t i = 0; i < count; ++i) {
      // Skipped entries make list positions differ from choice indices, so a row must be found by
      // its text.
      if (!IsListedEntry(choice, i)) continue;
      const std::string text = ListEntryText(m_pTag->GetChoiceText(i, m_dwMask));
      SendMessage(m_hChild, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    const std::string value = ListEntryText(m_pTag->GetValueText(0, m_dwMask));
    // The start index -1 makes the search cover the whole list from the top. It wants the full
    // text but ignores case.
    const LRESULT found = SendMessage(m_hChild, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(value.c_str()));
    if (found >= 0)
      SendMessage(m_hChild, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    else
      SetWindowText(m_hChild, value.c_str());
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

void SDKComboBoxC::Update() {
  // Inactive means that the list is open; refilling it now would change the rows under the user's
  // hand.
  if (!m_bActive || !m_pTag) return;
  bool shown = true;
  try {
    m_pTag->SetDialogWindow(GetParent(GetWrapper()));
    if (!m_pTag->IsSettable()) {
      // A child counts as invisible while its dialog is still hidden, so the first update hides
      // the box without relying on that test.
      if (IsWindowVisible(m_hChild) || m_bFirstUpdate) {
        EnableBoth(false);
        ShowBoth(false);
      }
      shown = false;
    } else {
      SDKChoiceHolderC holder;
      m_pTag->GetChoice(holder);
      SDKChoiceBaseC& choice = holder.Ref();
      const int32_t count = choice.GetCount();
      HWND focus = GetFocus();
      bool rebuild = false;
      if (!IsWindowVisible(m_hChild)) {
        ShowBoth(true);
        // The number of rows is compared with the full choice count, so a box that is shown again
        // is refilled whenever the two differ.
        if (count != SendMessage(m_hChild, CB_GETCOUNT, 0, 0)) rebuild = true;
      }
      // A box the user is in keeps its text and selection through a plain refresh.
      if (!m_pDriver->m_bRefreshing && focus && (focus == m_hChild || IsChild(m_hChild, focus))) return;
      const bool available = m_pTag->IsAvailable();
      if ((IsWindowEnabled(m_hChild) != 0) != available) rebuild = true;
      const int32_t type = m_pTag->GetType();
      if (count > 0 && (IsComboLongType(type) || type == 5)) {
        const int32_t first = type == 5 ? choice.GetRational(0).ToLong() : static_cast<int32_t>(choice.GetLong(0));
        const int32_t last = type == 5 ? choice.GetRational(count - 1).ToLong() : static_cast<int32_t>(choice.GetLong(count - 1));
        // The first and last values stand in for the whole choice: ends of 10 and 50 that become
        // 10 and 80 force a refill.
        if (first != m_lLastFirst || last != m_lLastLast) rebuild = true;
        m_lLastFirst = first;
        m_lLastLast = last;
      }
      char value[256] = "";
      SDKCopyText(value, ListEntryText(m_pTag->GetValueText(0, m_dwMask)).c_str(), sizeof(value));
      LRESULT found = SendMessage(m_hChild, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value));
      if (found < 0 || rebuild) {
        char text[256] = "";
        GetWindowText(m_hChild, text, sizeof(text));
        // A value missing from the list may be typed text. If the box shows it already and the row
        // count fits, the list stays as it is, which spares a needless refill.
        const bool unchanged = !rebuild && std::strcmp(text, value) == 0 && SendMessage(m_hChild, CB_GETCOUNT, 0, 0) == count;
        if (!unchanged) {
          FillList(choice);
          found = SendMessage(m_hChild, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value));
        }
      } else if (found != SendMessage(m_hChild, CB_GETCURSEL, 0, 0)) {
        SendMessage(m_hChild, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
      }
      // A parameter that starts with '1' locks the box, but only in list-only mode; an editable
      // box ignores it.
      const bool locked = m_pszParam && m_pszParam[0] == '1' && m_bListOnly;
      EnableBoth(available && !m_pDriver->m_bScanning.load() && !m_pTag->IgnoredForWindow() && !locked);
      if (found >= 0) SendMessage(m_hChild, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    }
    ShowRelatedItems(shown);
    m_bFirstUpdate = 0;
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
    m_bFirstUpdate = 0;
  }
}

LRESULT SDKComboBoxC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKComboBoxC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKComboBoxC>(create);
        if (!control) return -1;
        char text[256] = "";
        GetWindowText(hwnd, text, sizeof(text));
        // A percent sign in the window text selects the editable style; without one the user can
        // only pick from the list.
        const bool editable = std::strchr(text, '%') != nullptr;
        control->m_bListOnly = editable ? 0 : 1;
        const DWORD style = (editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST) | WS_VSCROLL | WS_CHILD | WS_VISIBLE |
                            WS_TABSTOP | static_cast<DWORD>(create->style);
        control->m_hChild = CreateWindowEx(0, "COMBOBOX", "", style, 0, 0, create->cx + 3, create->cy, hwnd, nullptr,
                                           create->hInstance, nullptr);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        if (DefWndProc(hwnd, uMsg, wParam, lParam) < 0) return -1;
        if (!control->m_pTag) return 0;
        SDKChoiceHolderC holder;
        control->m_pTag->GetChoice(holder);
        control->FillList(holder.Ref());
        control->ShowCreatedValue();
        // Set last, so that the next Update applies the hidden state even if the dialog is not
        // visible yet.
        control->m_bFirstUpdate = 1;
        return 0;
      }
      case WM_COMMAND: {
        if (!control || !control->m_pTag) return -1;
        switch (HIWORD(wParam)) {
          case CBN_SETFOCUS:
            // Cleared on entry and set by typing, so that leaving an untouched box does not write
            // its text back to the tag.
            SDKControlsShared().bComboEdited = false;
            break;
          case CBN_EDITCHANGE:
            SDKControlsShared().bComboEdited = true;
            break;
          case CBN_KILLFOCUS:
            if (SDKControlsShared().bComboEdited && control->HasListFilter()) {
              char text[256] = "";
              GetWindowText(control->m_hChild, text, sizeof(text));
              control->m_pTag->SetText(text, 0);
              control->m_bActive = 1;
              control->m_pDriver->UpdateControls(0);
            }
            break;
          case CBN_DROPDOWN: {
            SDKChoiceHolderC holder;
            control->m_pTag->GetChoice(holder);
            control->FillList(holder.Ref());
            // Refilled first, so the opened list shows the present choices, and then frozen until
            // it closes.
            control->m_bActive = 0;
            return 0;
          }
          case CBN_CLOSEUP:
          case CBN_SELENDOK: {
            // Both notifications can follow one pick, so this code may run twice; it reads the
            // selection afresh each time.
            control->m_bActive = 1;
            const LRESULT selected = SendMessage(control->m_hChild, CB_GETCURSEL, 0, 0);
            if (selected >= 0) {
              const LRESULT length = SendMessage(control->m_hChild, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
              // One extra byte holds the terminator. A text of 5 characters gets 6 bytes and is
              // cut back to 5 once it has been read.
              std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
              SendMessage(control->m_hChild, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
              text.resize(std::strlen(text.c_str()));
              // In tag-label mode the entries carry the tag's label before "] ".
              const size_t bracket = text.find(']');
              // For "Tag] 25" the bracket is at 3, so 5 characters go and "25" remains. A bracket
              // at the very end leaves an empty text.
              if (control->m_pDriver->m_bShowTagInfo && bracket != std::string::npos)
                text.erase(0, std::min(text.size(), bracket + 2));
              control->m_pTag->SetText(text.c_str(), control->m_dwMask);
            }
            control->m_pDriver->UpdateControls(0);
            return 0;
          }
        }
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORSTATIC:
        return AnswerColours(control, hwnd, uMsg, wParam, lParam);
      case WM_WINDOWPOSCHANGED:
        if (control && control->m_hChild && control->HasListFilter())
          SendMessage(control->m_hChild, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      case WM_SIZE: {
        if (wParam != SIZE_RESTORED || !control || !control->m_hChild) {
          // Any other size type goes to the default procedure of the child and of the wrapper.
          if (control && control->m_hChild) DefWindowProc(control->m_hChild, uMsg, wParam, lParam);
          return DefWindowProc(hwnd, uMsg, wParam, lParam);
        }
        std::atomic<bool>& sizing = SDKControlsShared().bComboSizing;
        // FitWrapperToChild resizes the wrapper and so lands here again; the guard ends that round
        // at once.
        if (sizing) return 0;
        sizing = true;
        // The height given to a combo box includes its open list. The closed part keeps its own
        // height, and the wrapper is then fitted to that.
        MoveWindow(control->m_hChild, 0, 0, LOWORD(lParam), kComboListHeight, TRUE);
        control->FitWrapperToChild();
        sizing = false;
        return 0;
      }
      case WM_SETFONT: {
        const LRESULT answer = DefWndProc(hwnd, uMsg, wParam, lParam);
        // The closed height follows the font, so it is measured after the default handling.
        if (control && control->m_hChild) control->FitWrapperToChild();
        return answer;
      }
      default:
        return DefWndProc(hwnd, uMsg, wParam, lParam);
    }
  } catch (int32_t code) {
    SDKShowErrorBox(control ? control->m_pDriver : nullptr, code);
    return 0;
  }
}
