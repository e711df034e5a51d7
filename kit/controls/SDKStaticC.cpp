// SDKStaticC: a label that goes with a tag, a tag's value, or a fixed text.
#include "kit/controls/SDKStaticC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kit/base/SDKErrors.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/ui/controls.h"

namespace {
// Shows a text in a STATIC child: a label that goes with a tag, the tag's value, or a fixed text.
// ParseText decides which from the control's text, and Update writes the text and lets a tag show,
// hide and enable it. StaticTextCopy makes the terminated copies that ParseText stores, and
// returns null when memory runs out.
char* StaticTextCopy(const char* psz, size_t length) {
  char* copy = new (std::nothrow) char[length + 1];
  if (!copy) return nullptr;
  std::memcpy(copy, psz, length);
  copy[length] = '\0';
  return copy;
}
}  // namespace

void SDKStaticC::Register() { RegisterControlClass("SDKStatic", WndProc, COLOR_MENU + 1); }
void SDKStaticC::Unregister() { UnregisterControlClass("SDKStatic"); }

// A leading # selects a driver string: "#12" and "#-12" both ask for number -12, while "#0" or a #
// without a number gives the version string. Any other text is a tag name with an optional label
// after a question mark: "Gamma?Curve" gives the name "Gamma" and the label "Curve".
void SDKStaticC::ParseText(const char* pszText) {
  const char* text = pszText ? pszText : "";
  if (text[0] == '#') {
    int32_t number = std::atoi(text + 1);
    m_pszLabel = new (std::nothrow) char[kStringTextSize];
    if (!m_pszLabel) return;
    // Emptied first, so that without a driver the label is an empty text and not uninitialised
    // memory.
    m_pszLabel[0] = '\0';
    if (number > 0) number = -number;
    if (number != 0) {
      // GetString writes at most 128 characters of a string-table text.
      if (m_pDriver) m_pDriver->GetString(static_cast<uint32_t>(number), m_pszLabel);
    } else {
      SDKCopyText(m_pszLabel, GetVantorVersionString(), kStringTextSize);
    }
    return;
  }
  size_t nameLength = std::strlen(text);
  // The first question mark separates; later ones belong to the label.
  if (const char* question = std::strchr(text, '?')) {
    m_pszLabel = StaticTextCopy(question + 1, std::strlen(question + 1));
    nameLength = static_cast<size_t>(question - text);
  }
  m_pszTagName = StaticTextCopy(text, nameLength);
}

// Tag information comes first, then a label with a tag, a label alone, and the tag's value. A
// label alone is written at each refresh, without a comparison.
void SDKStaticC::Update() {
  RefreshColors();
  SDKContextGuardC guard(m_pDriver);
  bool shown = true;
  try {
    // A text that follows a tag: shown, hidden and enabled with it, written only when it changed.
    auto follow = [&](const std::string& wanted) {
      if (m_pTag->IsSettable()) {
        // GetWindowText cuts at 1023 characters here, so a longer text compares as different and
        // is written again.
        char current[1024] = "";
        GetWindowText(m_hChild, current, sizeof(current));
        if (wanted != current) SetTexts(wanted.c_str());
        EnableBoth(IsTagEnabled());
        ShowBoth(true);
      } else {
        EnableBoth(false);
        ShowBoth(false);
        shown = false;
      }
    };
    if (m_pTag && m_pDriver && m_pDriver->m_bShowTagInfo) {
      char text[512];
      // A tag with the number 0 is shown by its name instead.
      if (const int32_t id = m_pTag->GetTagID())
        std::snprintf(text, sizeof(text), "Tag#%d", id);
      else
        std::snprintf(text, sizeof(text), "Tag[%s]", m_pTag->GetName());
      SetTexts(text);
    } else if (m_pszLabel && m_pTag) {
      follow(Localise(m_pszLabel));
    } else if (m_pszLabel) {
      SetTexts(Localise(m_pszLabel).c_str());
    } else if (m_pTag) {
      const char* value = m_pTag->GetValueText(0, 0);
      // A tag without a value text shows as empty.
      follow(value ? value : "");
    }
    // In the tag information case shown is still true, so the related items are shown whether or
    // not the tag is settable.
    if (m_pTag) ShowRelatedItems(shown);
  } catch (int32_t code) {
    SDKShowErrorBox(m_pDriver, code);
  }
}

LRESULT SDKStaticC::WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* control = reinterpret_cast<SDKStaticC*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  try {
    switch (uMsg) {
      case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        control = NewControl<SDKStaticC>(create);
        if (!control) return -1;
        const DWORD style = static_cast<DWORD>(create->style) | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        control->m_hChild = CreateChildOver(hwnd, create, "STATIC", style);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        // This procedure sets no text of its own at creation; Update does that.
        return DefWndProc(hwnd, uMsg, wParam, lParam);
      }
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
