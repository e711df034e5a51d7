// The dialog library's dialogs are made from templates built here: a DLGTEMPLATEEX of a modal,
// centred popup with a caption, a system menu and the caller's font, and its items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/interfaces/ruvdlg.h"
#include "platform/types.h"

namespace km::ruvdlg {

// The standard classes by ordinal, and the id of an item nobody addresses.
inline constexpr WORD kButtonClass = 0x80;
inline constexpr WORD kEditClass = 0x81;
inline constexpr WORD kStaticClass = 0x82;
inline constexpr int kStaticNoId = 0xFFFF;

// One item: a standard class by ordinal, or a class of its own by name (className not empty).
// Position and size in dialog units; the style adds to WS_CHILD | WS_VISIBLE.
struct DialogItem {
  WORD wClass;
  int id;
  DWORD dwStyle;
  std::string text;
  short x, y, cx, cy;
  std::string className = {};
};

// The template's bytes (little-endian, items on 4-byte boundaries). An empty face is
// "MS Sans Serif", a point size of 0 or less 8.
std::vector<uint8_t> BuildDialogTemplate(const std::string& title, const char* pszFace, int32_t lPointSize, short cx,
                                         short cy, const std::vector<DialogItem>& items);

// The caller's text of an English literal (through its text callback), or the literal.
std::string CallerText(const ColorDialogCaller& caller, const char* pszText);

}  // namespace km::ruvdlg
