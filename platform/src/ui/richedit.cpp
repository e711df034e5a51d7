// The "RICHEDIT" class of the system's "riched32.dll": a multi-line box that shows text and
// cannot be typed into. It keeps its text, lines and scrolling as the edit box does.
#include <strings.h>

#include "controls_impl.h"
#include "extra_classes.h"
#include "platform/ui/controls.h"
#include "platform/version.h"
#include "window_impl.h"

namespace km::platform::ui {
namespace {

constexpr char kRichEditClass[] = "RICHEDIT";
constexpr DWORD kRichEditStyles = ES_MULTILINE | ES_READONLY;

const VersionString kRichEditStrings[] = {{"CompanyName", "KM310 platform"},
                                          {"FileDescription", "Rich Text Edit Control"},
                                          {"FileVersion", "5.31"},
                                          {"OriginalFilename", "RICHED32.DLL"}};

const VersionRecord kRichEditVersion{{5, 31, 23, 0}, {5, 31, 23, 0}, 0, VOS_NT_WINDOWS32, VFT_DLL, 0, 0x0409,
                                     0x04b0, kRichEditStrings, sizeof(kRichEditStrings) / sizeof(kRichEditStrings[0])};

}  // namespace

LRESULT RichEditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_NCCREATE: {
      // Whatever the template asks, the box is read-only and has several lines.
      const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      if ((style & kRichEditStyles) != kRichEditStyles) SetWindowLong(h, GWL_STYLE, static_cast<LONG>(style | kRichEditStyles));
      if (auto* cs = reinterpret_cast<CREATESTRUCT*>(l)) cs->style |= static_cast<LONG>(kRichEditStyles);
      break;
    }
    case EM_SETREADONLY:
      return w ? TRUE : FALSE;
    case WM_STYLECHANGING: {
      struct StyleChange {
        DWORD styleOld, styleNew;
      };
      if (w == static_cast<WPARAM>(GWL_STYLE) && l) reinterpret_cast<StyleChange*>(l)->styleNew |= kRichEditStyles;
      return 0;
    }
    default:
      break;
  }
  return EditProc(h, msg, w, l);
}

bool IsRichEditWindow(HWND h) {
  char name[16] = "";
  return GetClassName(h, name, sizeof name) > 0 && strcasecmp(name, kRichEditClass) == 0;
}

void RegisterRichEditClass(WindowManager& m) {
  auto c = std::make_shared<WindowClass>();
  c->name = kRichEditClass;
  c->atom = 0xC0E0;
  c->proc = RichEditProc;
  c->style = CS_DBLCLKS | CS_PARENTDC;
  c->wndExtra = 6 * kSlot;  // the edit box's slots
  c->builtIn = true;
  m.classes.push_back(c);
}

const ModuleExports* RichEditExports() {
  static const ModuleExports table{nullptr, 0, nullptr, &kRichEditVersion};
  return &table;
}

}  // namespace km::platform::ui
