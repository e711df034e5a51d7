// Reading dialog templates field by field.
#include "dialog_template.h"

#include <cstring>

#include "resources_impl.h"

namespace km::platform::ui {
namespace {

// Decodes the bytes of a dialog template, in either of its two layouts, into a DialogTemplate and
// its items. Reader moves a bounds-checked position through little-endian fields; after one failed
// read the later ones yield zero, so ParseDialogTemplate can read a run of fields and test Ok()
// once after the header and once per item. Fields must be read in exactly the stored order, since
// each read decides where the next begins. The items' creation data points into the input bytes,
// which must outlive the result.
class Reader {
 public:
  Reader(const uint8_t* b, size_t n) : m_b(b), m_n(n) {}
  bool Ok() const { return m_ok; }
  size_t Pos() const { return m_pos; }
  const uint8_t* Here() const { return m_b + m_pos; }
  WORD Word() {
    if (m_pos + 2 > m_n) return Fail();
    WORD v = static_cast<WORD>(m_b[m_pos] | (m_b[m_pos + 1] << 8));
    m_pos += 2;
    return v;
  }
  DWORD Dword() {
    // Read in its own statement because the low word comes first; two Word() calls in one
    // expression would have no fixed order.
    DWORD lo = Word();
    return lo | (static_cast<DWORD>(Word()) << 16);
  }
  BYTE Byte() {
    if (m_pos + 1 > m_n) return static_cast<BYTE>(Fail());
    return m_b[m_pos++];
  }
  std::string Text() {
    std::u16string s;
    for (;;) {
      WORD c = Word();
      // A text cut off before its zero ends here through m_ok instead of looping on.
      if (!m_ok || c == 0) break;
      s += static_cast<char16_t>(c);
    }
    return Narrow(s.data(), s.size());
  }
  // A name or ordinal field: empty, "#<n>", or text.
  std::string NameOrOrdinal() {
    if (m_pos + 2 > m_n) return std::string(1, static_cast<char>(Fail()));
    // Looks at the word without consuming it, since it may be the first character of a text.
    WORD first = static_cast<WORD>(m_b[m_pos] | (m_b[m_pos + 1] << 8));
    if (first == 0) {
      m_pos += 2;
      return "";
    }
    // 0xFFFF marks an ordinal in the next word: the bytes FF FF 80 00 give "#128".
    if (first == 0xFFFF) {
      m_pos += 2;
      return "#" + std::to_string(Word());
    }
    return Text();
  }
  void Skip(size_t n) {
    if (m_pos + n > m_n) Fail();
    else m_pos += n;
  }
  void Align4() {
    // Alignment counts from the start of the template, not from the memory address: position 6
    // moves to 8.
    size_t mis = m_pos % 4;
    if (mis) Skip(4 - mis);
  }

 private:
  WORD Fail() {
    m_ok = false;
    // Moving to the end makes later field reads fail too, so nothing is decoded from a wrong
    // position.
    m_pos = m_n;
    return 0;
  }
  const uint8_t* m_b;
  size_t m_n;
  size_t m_pos = 0;
  bool m_ok = true;
};

std::string ClassName(const std::string& c) {
  static const char* kNames[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  if (c.size() > 1 && c[0] == '#') {
    unsigned long n = std::stoul(c.substr(1));
    // The names stand in ordinal order from 0x80: "#130" is 0x82, index 2, "STATIC". Other
    // ordinals keep their "#<n>" form.
    if (n >= 0x80 && n <= 0x85) return kNames[n - 0x80];
  }
  return c;
}

}  // namespace

// On false, t may hold the fields read so far and must not be used.
bool ParseDialogTemplate(const uint8_t* bytes, size_t size, DialogTemplate& t) {
  if (!bytes) return false;
  Reader r(bytes, size);
  t = DialogTemplate{};
  WORD version = r.Word(), signature = r.Word();
  // The extended layout starts with these two marker words. In the older one the same four bytes
  // are the style, which is put back together from them below.
  t.extended = version == 1 && signature == 0xFFFF;
  WORD count;
  if (t.extended) {
    t.help = r.Dword();
    t.exStyle = r.Dword();
    t.style = r.Dword();
  } else {
    t.style = version | (static_cast<DWORD>(signature) << 16);
    t.exStyle = r.Dword();
  }
  count = r.Word();
  t.x = static_cast<short>(r.Word());
  t.y = static_cast<short>(r.Word());
  t.cx = static_cast<short>(r.Word());
  t.cy = static_cast<short>(r.Word());
  t.menu = r.NameOrOrdinal();
  t.cls = r.NameOrOrdinal();
  t.caption = r.Text();
  // The font fields are present only with this style bit; reading them without it would shift
  // everything after.
  if (t.style & 0x40) {  // DS_SETFONT
    t.pointSize = r.Word();
    if (t.extended) {
      t.weight = r.Word();
      t.italic = r.Byte();
      t.charset = r.Byte();
    }
    t.face = r.Text();
  }
  if (!r.Ok()) return false;
  for (WORD i = 0; i < count; ++i) {
    // Padding comes before each item, so the last one may end unaligned.
    r.Align4();
    DialogItem it;
    // The two layouts store the styles in opposite order.
    if (t.extended) {
      it.help = r.Dword();
      it.exStyle = r.Dword();
      it.style = r.Dword();
    } else {
      it.style = r.Dword();
      it.exStyle = r.Dword();
    }
    it.x = static_cast<short>(r.Word());
    it.y = static_cast<short>(r.Word());
    it.cx = static_cast<short>(r.Word());
    it.cy = static_cast<short>(r.Word());
    it.id = t.extended ? r.Dword() : r.Word();
    it.cls = ClassName(r.NameOrOrdinal());
    it.text = r.NameOrOrdinal();
    // The creation data: its size counts the size word itself in the older layout.
    WORD extra = r.Word();
    // In the older layout a stored 6 means 4 bytes of data, and 0 or 1 means none.
    if (!t.extended) extra = extra >= 2 ? static_cast<WORD>(extra - 2) : 0;
    // Taken before the size is checked; Skip and the Ok() test below reject data running past the
    // end before the item is kept.
    it.data = r.Here();
    it.dataSize = extra;
    r.Skip(extra);
    if (!r.Ok()) return false;
    t.items.push_back(it);
  }
  return true;
}

}  // namespace km::platform::ui
