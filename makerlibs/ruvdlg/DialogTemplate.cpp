// Dialog templates of the dialog library, written field by field.
#include "DialogTemplate.h"

#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace km::ruvdlg {

namespace {

constexpr int kTextMax = 256;

// Collects the template's bytes in order; each writer appends at the end, so the calls must follow
// the layout exactly.
class TemplateWriter {
 public:
  void Word(WORD v) {
    m_bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    m_bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Dword(DWORD v) {
    Word(static_cast<WORD>(v & 0xFFFF));
    Word(static_cast<WORD>(v >> 16));
  }
  void Byte(BYTE v) { m_bytes.push_back(v); }
  // 8-bit text as UTF-16 code units (the dialog texts are Latin-1 at most), terminated.
  void Text(const std::string& text) {
    // The unsigned type matters: byte 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9.
    for (unsigned char c : text) Word(c);
    Word(0);
  }
  void Align4() {
    while (m_bytes.size() % 4) m_bytes.push_back(0);
  }
  std::vector<uint8_t> Take() { return std::move(m_bytes); }

 private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace

std::vector<uint8_t> BuildDialogTemplate(const std::string& title, const char* pszFace, int32_t lPointSize, short cx,
                                         short cy, const std::vector<DialogItem>& items) {
  TemplateWriter w;
  // Version 1 and the signature 0xFFFF mark the extended layout; without them the bytes would be
  // read as a plain DLGTEMPLATE.
  w.Word(1);
  w.Word(0xFFFF);
  w.Dword(0);  // help id
  w.Dword(WS_EX_DLGMODALFRAME);
  w.Dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER);
  w.Word(static_cast<WORD>(items.size()));
  // Position 0, 0, since DS_CENTER places the dialog.
  w.Word(0);
  w.Word(0);
  w.Word(static_cast<WORD>(cx));
  w.Word(static_cast<WORD>(cy));
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.Text(title);
  // The font fields, from here to the face name, are present because the style holds DS_SETFONT.
  w.Word(static_cast<WORD>(lPointSize > 0 ? lPointSize : 8));
  w.Word(400);  // weight
  w.Byte(0);    // italic
  w.Byte(0);    // character set
  w.Text(pszFace && *pszFace ? pszFace : "MS Sans Serif");
  for (const DialogItem& item : items) {
    // Texts vary in length, so each item is padded anew, counted from the template's start.
    w.Align4();
    w.Dword(0);  // help id
    w.Dword(0);  // extended style
    w.Dword(WS_CHILD | WS_VISIBLE | item.dwStyle);
    w.Word(static_cast<WORD>(item.x));
    w.Word(static_cast<WORD>(item.y));
    w.Word(static_cast<WORD>(item.cx));
    w.Word(static_cast<WORD>(item.cy));
    w.Dword(static_cast<DWORD>(item.id));
    // 0xFFFF announces a class ordinal in place of a name.
    if (item.className.empty()) {
      w.Word(0xFFFF);
      w.Word(item.wClass);
    } else {
      w.Text(item.className);
    }
    w.Text(item.text);
    w.Word(0);  // no creation data
  }
  return w.Take();
}

std::string CallerText(const ColorDialogCaller& caller, const char* pszText) {
  if (!caller.pfnText) return pszText;
  char buffer[kTextMax] = "";
  const int32_t n = caller.pfnText(pszText, buffer, sizeof buffer, caller.pContext);
  // Zero or a negative count means no text of the caller's, so the literal stands.
  if (n <= 0) return pszText;
  // Ends the text even when the callback has filled the whole buffer.
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

}  // namespace km::ruvdlg
