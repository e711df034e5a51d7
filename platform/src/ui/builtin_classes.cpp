// The system's own window classes: dialogs, the standard controls and the common controls,
// under the names GetClassName answers ("Button", "Static", "Edit", "ListBox", "ComboBox",
// "ScrollBar"...), the rich-edit box and the maker's plain child classes; names are matched
// without regard to case.
#include "controls_impl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "common_controls.h"
#include "extra_classes.h"
#include "list_box.h"
#include "scroll_bar.h"
#include "window_impl.h"

namespace km::platform::ui {

void RegisterBuiltInClasses(WindowManager& m) {
  struct Def {
    const char* name;
    ATOM atom;
    WNDPROC proc;
    UINT style;
    int extra;
  };
  const Def defs[] = {
      {"#32770", 0x8002, DefDlgProc, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA},
      {"Button", 0xC0F0, ButtonProc, CS_DBLCLKS | CS_PARENTDC, 3 * kSlot},
      {"Static", 0xC0F1, StaticProc, CS_DBLCLKS | CS_PARENTDC, 2 * kSlot},
      {"Edit", 0xC0F2, EditProc, CS_DBLCLKS | CS_PARENTDC, 6 * kSlot},
      {"ScrollBar", 0xC0F3, ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, 1 * kSlot},
      {"ListBox", 0xC0F4, ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 1 * kSlot},
      {"ComboBox", 0xC0F5, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, 1 * kSlot},
      {"ComboLBox", 0xC0F6, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, 1 * kSlot},
      {"SysTabControl32", 0xC0F8, TabControlProc, CS_DBLCLKS | CS_PARENTDC, 2 * kSlot},
      {"msctls_trackbar32", 0xC0F9, TrackbarProc, CS_DBLCLKS | CS_PARENTDC, 1 * kSlot},
      {"msctls_updown32", 0xC0FA, UpDownProc, CS_DBLCLKS | CS_PARENTDC, 1 * kSlot},
      {"SysListView32", 0xC0FB, ListViewProc, CS_DBLCLKS | CS_PARENTDC, 1 * kSlot},
      {"tooltips_class32", 0xC0FC, ToolTipProc, CS_DBLCLKS | CS_SAVEBITS, 1 * kSlot},
  };
  for (const auto& d : defs) {
    auto c = std::make_shared<WindowClass>();
    c->name = d.name;
    c->atom = d.atom;
    c->proc = d.proc;
    c->style = d.style;
    c->wndExtra = d.extra;
    c->builtIn = true;
    m.classes.push_back(c);
  }
  RegisterRichEditClass(m);
  RegisterPlainChildClasses(m);
}

}  // namespace km::platform::ui
