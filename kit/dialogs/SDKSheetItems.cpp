// Sheet items: the queue of panels for the next property sheet, the driver's operations that
// fill it, and the reader of a panel's dialog template.
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/text.h"
#include "platform/ui/resources.h"

namespace {

// Queues the panels that the next property sheet is to show, and turns a panel's dialog template
// into a list of controls. The driver's two operations fill a record and hand it to the sheet
// engine's list, which gives the item an identifier built from its side and its place there. Later
// the template resource is found and parsed field by field through a bounds-checked cursor, and a
// group box and a dividing line may be added. The control list counts only after a successful
// read, since a failed parse can leave it half filled.
constexpr size_t kMaxItemText = 1023;
// A name's index is its side number, so the order must match the identifier ranges that the layout
// walks: top, left, right, bottom.
constexpr char kSideNames[4][8] = {"top", "left", "right", "bottom"};

// A cursor over a template's bytes that never reads past them.
class TemplateReader {
 public:
  TemplateReader(const uint8_t* pBytes, size_t iSize) : m_pBytes(pBytes), m_iSize(iSize) {}
  bool Word(uint16_t& value) {
    if (m_iAt + 2 > m_iSize) return false;
    value = static_cast<uint16_t>(m_pBytes[m_iAt] | (m_pBytes[m_iAt + 1] << 8));
    m_iAt += 2;
    return true;
  }
  bool Dword(uint32_t& value) {
    uint16_t low = 0, high = 0;
    // The low word comes first: 0x0044 then 0x5000 give 0x50000044. If only the high word is
    // missing, the cursor has already moved, so callers give up on a failure.
    if (!Word(low) || !Word(high)) return false;
    value = low | (static_cast<uint32_t>(high) << 16);
    return true;
  }
  bool Short(int16_t& value) {
    uint16_t w = 0;
    if (!Word(w)) return false;
    value = static_cast<int16_t>(w);
    return true;
  }
  bool Skip(size_t count) {
    // m_iAt never exceeds m_iSize, so this subtraction cannot wrap, while m_iAt + count could.
    if (count > m_iSize - m_iAt) return false;
    m_iAt += count;
    return true;
  }
  // A text of UTF-16 characters ended by a zero, in the ANSI code page (at most 1,023
  // characters kept).
  bool Text(std::string& text) {
    std::u16string wide;
    for (;;) {
      uint16_t c = 0;
      if (!Word(c)) return false;
      if (c == 0) break;
      // Characters past the limit are still read, so the cursor ends behind the terminator, where
      // the next field starts.
      if (wide.size() < kMaxItemText) wide.push_back(static_cast<char16_t>(c));
    }
    text = km::platform::FromUtf16(wide, CP_ACP);
    return true;
  }
  // A name or an ordinal (0xFFFF and the number, given as "#<n>"); an empty field is "".
  bool NameOrOrdinal(std::string& text, uint16_t& ordinal) {
    ordinal = 0;
    if (m_iAt + 2 > m_iSize) return false;
    // Only a look ahead: any word but 0xFFFF already belongs to the text, so Text must read it
    // again.
    const uint16_t first = static_cast<uint16_t>(m_pBytes[m_iAt] | (m_pBytes[m_iAt + 1] << 8));
    if (first == 0xFFFF) {
      m_iAt += 2;
      if (!Word(ordinal)) return false;
      text = "#" + std::to_string(ordinal);
      return true;
    }
    return Text(text);
  }
  // Counts from the template's first byte: offset 18 skips 2, offset 20 skips 0.
  bool AlignDword() { return Skip((4 - m_iAt % 4) % 4); }

 private:
  const uint8_t* m_pBytes;
  size_t m_iSize;
  size_t m_iAt = 0;
};

// Null for any other number; Parse then keeps the "#n" form, which CreateItemPanels turns into a
// class atom.
const char* OrdinalClass(uint16_t ordinal) {
  switch (ordinal) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    case 0x84: return "SCROLLBAR";
    case 0x85: return "COMBOBOX";
    default: return nullptr;
  }
}

// Copies a field of the item's text into a record's buffer (cut to the buffer).
void CopyField(char* pszTarget, size_t iSize, const std::string& field) { SDKCopyText(pszTarget, field.c_str(), iSize); }

}  // namespace

// ---- The queue ----

int32_t SheetItemList::Add(SDKSheetItemRecord& record) {
  const int32_t side = record.lSide & 3;
  // An eleventh item would take the identifiers of the next side.
  if (m_nSide[side] >= SDK_SHEET_ITEMS_PER_SIDE) return 0;
  // The third item of side 2 gets the first identifier plus 22. The layout finds panels by ranges
  // starting at 11, 21, 31 and 41, so this formula and those numbers must change together.
  const int32_t id = SDK_SHEET_FIRST_ITEM + SDK_SHEET_ITEMS_PER_SIDE * side + m_nSide[side];
  record.lItemId = id;
  SheetItem item;
  item.dialogName = record.szDialogName;
  item.label = record.szLabel;
  item.controlText = record.szControlText;
  item.lSide = record.lSide;
  item.lItemId = id;
  m_Items.push_back(std::move(item));
  ++m_nSide[side];
  return id;
}

// The counts must go with the items: numbering that went on from the old count would leave a
// side's first identifier unused, and the layout stops at the first one missing.
void SheetItemList::Clear() {
  m_Items.clear();
  for (int32_t& n : m_nSide) n = 0;
}

// ---- The driver's operations ----

int32_t SDKDriverBaseC::AddSheetItem(const char* pszDialogName, int32_t lSide, const char* pszLabel) {
  if (!m_bStarted) return 0;
  SDKSheetItemRecord record;
  CopyField(record.szDialogName, sizeof(record.szDialogName), pszDialogName ? pszDialogName : "");
  CopyField(record.szLabel, sizeof(record.szLabel), pszLabel ? pszLabel : "");
  record.lSide = lSide;
  return SheetEngine().m_Items.Add(record);
}

int32_t SDKDriverBaseC::AddSheetItemSpec(const char* pszItem) {
  if (!m_bStarted) return 0;
  // Every comma separates a field: control text, side, dialog name, label.
  std::string fields[4];
  const std::string item = pszItem ? pszItem : "";
  size_t field = 0;
  for (char c : item) {
    if (c == ',') {
      // A fourth comma ends the reading, so the rest is dropped and field never indexes past
      // fields[3].
      if (++field == 4) break;
      continue;
    }
    fields[field] += c;
  }
  // Side and dialog name are required; a null or empty item ends here too.
  if (fields[1].empty() || fields[2].empty()) throw ZON_ERR_SOFTWARE;
  SDKSheetItemRecord record;
  CopyField(record.szControlText, sizeof(record.szControlText), fields[0]);
  CopyField(record.szDialogName, sizeof(record.szDialogName), fields[2]);
  CopyField(record.szLabel, sizeof(record.szLabel), fields[3]);
  // An unknown side name leaves the item at the top. Case is ignored but blanks are not trimmed,
  // so " left" is unknown.
  record.lSide = SheetTop;
  for (int32_t side = 0; side < 4; ++side)
    if (lstrcmpi(fields[1].c_str(), kSideNames[side]) == 0) record.lSide = side;
  return SheetEngine().m_Items.Add(record);
}

// ---- Panel templates ----

bool SheetItemTemplate::Read(HMODULE hModule, const std::string& name, const SheetItem& item, SDKDriverBaseC* pDriver) {
  HRSRC resource = FindResource(hModule, name.c_str(), RT_DIALOG);
  if (!resource) return false;
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(hModule, resource)));
  const DWORD size = SizeofResource(hModule, resource);
  return bytes && Parse(bytes, size, item, pDriver);
}

bool SheetItemTemplate::Parse(const uint8_t* pBytes, size_t iSize, const SheetItem& item, SDKDriverBaseC* pDriver) {
  m_Controls.clear();
  TemplateReader in(pBytes, iSize);
  uint16_t version = 0, signature = 0, count = 0;
  if (!in.Word(version) || !in.Word(signature)) return false;
  // An extended template has 0xFFFF as its second word. In a plain one the same four bytes are the
  // style, so both words are read before the form is known.
  m_bExtended = signature == 0xFFFF;
  if (m_bExtended) {
    if (!in.Dword(m_dwHelpId) || !in.Dword(m_dwExStyle) || !in.Dword(m_dwStyle)) return false;
  } else {
    m_dwStyle = version | (static_cast<uint32_t>(signature) << 16);
    if (!in.Dword(m_dwExStyle)) return false;
  }
  if (!in.Word(count) || !in.Short(m_x) || !in.Short(m_y) || !in.Short(m_cx) || !in.Short(m_cy)) return false;
  std::string menu, cls, caption;
  uint16_t ordinal = 0;
  if (!in.NameOrOrdinal(menu, ordinal) || !in.NameOrOrdinal(cls, ordinal) || !in.Text(caption)) return false;
  // A template with a menu, class or caption is refused, and CreateItemPanels then passes over the
  // item.
  if (!menu.empty() || !cls.empty() || !caption.empty()) return false;
  if (m_dwStyle & DS_SETFONT) {
    if (!in.Word(m_wPointSize)) return false;
    if (m_bExtended && !in.Skip(4)) return false;  // weight, italic, character set
    if (!in.Text(m_strFace)) return false;
  }

  // Width and height are placeholders: CreateItemPanels puts in the panel's width less 8 pixels
  // and the tab control's client height.
  if (!item.label.empty()) {
    SheetItemControl box;
    box.kind = SheetItemControl::GroupBox;
    box.className = "BUTTON";
    box.text = pDriver ? pDriver->LocaliseText(item.label.c_str()) : item.label;
    box.dwStyle = 0x50000007;
    box.x = 4;
    box.cx = 80;
    box.cy = 32;
    box.lId = -1;
    m_Controls.push_back(box);
  }
  for (uint16_t i = 0; i < count; ++i) {
    SheetItemControl c;
    c.bExtended = m_bExtended;
    if (!in.AlignDword()) return false;
    uint32_t id = 0;
    if (m_bExtended) {
      if (!in.Dword(c.dwHelpId) || !in.Dword(c.dwExStyle) || !in.Dword(c.dwStyle)) return false;
    } else {
      if (!in.Dword(c.dwStyle) || !in.Dword(c.dwExStyle)) return false;
    }
    if (!in.Short(c.x) || !in.Short(c.y) || !in.Short(c.cx) || !in.Short(c.cy)) return false;
    if (m_bExtended) {
      if (!in.Dword(id)) return false;
    } else {
      uint16_t shortId = 0;
      if (!in.Word(shortId)) return false;
      // Widened without a sign: 0xFFFF in a plain template becomes 65535, not -1.
      id = shortId;
    }
    c.lId = static_cast<int32_t>(id);
    if (!in.NameOrOrdinal(c.className, ordinal)) return false;
    if (ordinal) {
      if (const char* name = OrdinalClass(ordinal)) c.className = name;
    }
    if (!in.NameOrOrdinal(c.text, ordinal)) return false;
    uint16_t extra = 0;
    if (!in.Word(extra) || !in.Skip(extra)) return false;
    m_Controls.push_back(c);
  }
  // Added last because StretchPanels looks for the line as the panel's last child and knows it by
  // the 0x10 style bit. The width of 300 gives way to the sheet's client width in
  // CreateItemPanels.
  if ((item.lSide & 3) == SheetTop || (item.lSide & 3) == SheetBottom) {
    SheetItemControl line;
    line.kind = SheetItemControl::Line;
    line.className = "STATIC";
    line.dwStyle = 0x50000010;
    line.y = static_cast<int16_t>(m_cy - 2);
    line.cx = 300;
    line.cy = 1;
    line.lId = -1;
    m_Controls.push_back(line);
  }
  return true;
}
