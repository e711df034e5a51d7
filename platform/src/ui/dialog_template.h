// Private: dialog templates read from DLGTEMPLATEEX or DLGTEMPLATE bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/ui/dialog.h"

namespace km::platform::ui {

struct DialogItem {
  DWORD help = 0, exStyle = 0, style = 0, id = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string cls;   // the class name ("BUTTON" for ordinal 0x80...), or "#<n>" for other ordinals
  std::string text;  // "#<n>" for a resource ordinal
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
};

struct DialogTemplate {
  bool extended = false;
  DWORD help = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, cls, caption;
  WORD pointSize = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::string face;
  std::vector<DialogItem> items;
};

// Reads a template of at most `size` bytes; false when it is cut short or malformed.
bool ParseDialogTemplate(const uint8_t* bytes, size_t size, DialogTemplate& out);

// The dialog manager on parsed templates: a module's template by name, a modeless dialog and a
// modal one (as CreateDialogParam and DialogBoxParam).
bool FindDialogTemplate(HINSTANCE inst, LPCSTR name, DialogTemplate& t);
HWND CreateDialogFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);

}  // namespace km::platform::ui
