// The resource text format compiler: dialogs as DLGTEMPLATEEX, string tables, icons, cursors
// and bitmaps from pixel rows, and raw data, all serialised field by field, little-endian.
#include "rc_compiler.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace km::platform::ui::rc {
namespace {

// Compiles resource text into a list of binary Resource entries. Compile builds a Parser, which
// splits the whole text into tokens at once; Run then takes one keyword at a time and hands over
// to the method that reads that statement and serialises it with the Put helpers. Strings gather
// in m_strings and are written out after the last statement, because one block can be filled from
// several tables. Syntax and range errors throw Failure with a line number, which Compile turns
// into false and a message. The caller's list is assigned only at the end of Run, so a failed
// compile leaves it as it was.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Tok { Word, Number, String, End };

// text keeps the spelling from the source even for a Number, which Image needs for colours; number
// has meaning only for that kind.
struct Token {
  Tok kind;
  std::string text;
  int64_t number = 0;
  int line = 0;
};

// Splits the text into tokens; '#' starts a comment unless it starts a "#<n>" word.
std::vector<Token> Lex(const std::string& s) {
  std::vector<Token> out;
  int line = 1;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    // Commas only separate, like blanks, so they are optional between values.
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++i;
      continue;
    }
    // "#12" goes on to be read as a word, while "# 12" is a comment to the end of the line.
    if (c == '#' && !(i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '"') {
      std::string v;
      ++i;
      for (;;) {
        // A string must close on the line where it opened.
        if (i >= s.size() || s[i] == '\n') throw Failure("line " + std::to_string(line) + ": unterminated string");
        char d = s[i++];
        if (d == '"') break;
        if (d != '\\') {
          v += d;
          continue;
        }
        if (i >= s.size()) throw Failure("line " + std::to_string(line) + ": bad escape");
        char e = s[i++];
        switch (e) {
          case 'n': v += '\n'; break;
          case 'r': v += '\r'; break;
          case 't': v += '\t'; break;
          case '\\': v += '\\'; break;
          case '"': v += '"'; break;
          // Takes exactly two digits, so \x41B is "A" followed by "B". It adds a raw byte, not a
          // code point: in text that is later converted to UTF-16, an e with acute accent has to
          // be written as its UTF-8 bytes, \xC3\xA9.
          case 'x': {
            if (i + 2 > s.size() || !std::isxdigit(static_cast<unsigned char>(s[i])) ||
                !std::isxdigit(static_cast<unsigned char>(s[i + 1])))
              throw Failure("line " + std::to_string(line) + ": bad \\x escape");
            v += static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16));
            i += 2;
            break;
          }
          default: throw Failure("line " + std::to_string(line) + ": bad escape \\" + std::string(1, e));
        }
      }
      out.push_back(Token{Tok::String, v, 0, line});
      continue;
    }
    // The character here is no blank, comma or quote, so the word has at least one character and
    // the loop moves on.
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ',' && s[i] != '"') ++i;
    std::string w = s.substr(start, i - start);
    char* end = nullptr;
    errno = 0;
    // Base 0 reads 0x10 as 16 and 010 as 8. The whole word must be consumed and fit 64 bits, or it
    // stays a Word, as "12ab" does; so does "+5", because of the test on its first character.
    long long n = std::strtoll(w.c_str(), &end, 0);
    if (!w.empty() && end && *end == 0 && errno == 0 && (std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-'))
      out.push_back(Token{Tok::Number, w, n, line});
    else
      out.push_back(Token{Tok::Word, w, 0, line});
  }
  // The End token is always last, and Next does not step past it, so Peek has a token to return at
  // any time.
  out.push_back(Token{Tok::End, "", 0, line});
  return out;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

void PutText16(std::vector<uint8_t>& b, const std::string& s, bool terminate = true) {
  for (char16_t u : Utf8ToUtf16(s)) Put16(b, u);
  if (terminate) Put16(b, 0);
}

// Counts from the start of the buffer, so it aligns correctly only when b holds the resource from
// its first byte.
void Align4(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// A name or an ordinal as dialog templates hold them: empty, 0xFFFF + number, or text.
void PutNameOrOrdinal(std::vector<uint8_t>& b, const std::string& s) {
  if (s.empty()) {
    Put16(b, 0);
  } else if (s[0] == '#' && s.size() > 1 && std::isdigit(static_cast<unsigned char>(s[1]))) {
    Put16(b, 0xFFFF);
    // "#130" is written as FFFF 0082. A number too large for stoul throws std::out_of_range, which
    // Compile catches too.
    Put16(b, static_cast<uint32_t>(std::stoul(s.substr(1))) & 0xFFFF);
  } else {
    PutText16(b, s);
  }
}

class Parser {
 public:
  // All the text is split before parsing begins, so an unterminated string near the end is
  // reported ahead of a syntax error near the start.
  explicit Parser(const std::string& text) : m_tokens(Lex(text)) {}

  void Run(std::vector<Resource>& out) {
    while (Peek().kind != Tok::End) {
      std::string kw = Word("a resource keyword");
      // Applies to the statements that follow, until the next language statement.
      if (kw == "language") m_language = static_cast<uint16_t>(Number("a language id"));
      else if (kw == "stringtable") StringTable();
      else if (kw == "dialog") Dialog();
      else if (kw == "icon") Image(kIcon);
      else if (kw == "cursor") Image(kCursor);
      else if (kw == "bitmap") Image(kBitmap);
      else if (kw == "rcdata") RcData();
      else Fail("unknown keyword '" + kw + "'");
    }
    // The map is ordered by language and then block number, so the string blocks come out sorted,
    // after all other resources.
    for (auto& [key, strings] : m_strings) {
      std::vector<uint8_t> block;
      for (const auto& s : strings) {
        std::u16string u = Utf8ToUtf16(s);
        // Each of the sixteen strings is a length in UTF-16 units and then the units, with no
        // terminator. An id without a string still takes its place as a length of 0, since readers
        // find a string by counting.
        Put16(block, static_cast<uint32_t>(u.size()));
        for (char16_t c : u) Put16(block, c);
      }
      // Needs no check for duplicates, as map keys are unique. It takes the language from the key,
      // because m_language holds whatever was set last.
      m_out.push_back(Resource{"#6", "#" + std::to_string(key.second), key.first, block});
    }
    out = std::move(m_out);
  }

 private:
  enum ImageKind { kIcon, kCursor, kBitmap };

  const Token& Peek() const { return m_tokens[m_pos]; }
  // The reference stays valid while parsing goes on, because m_tokens does not change after
  // construction.
  const Token& Next() {
    const Token& t = m_tokens[m_pos];
    if (t.kind != Tok::End) ++m_pos;
    return t;
  }
  // Names the line of the last token taken, so a check made on Peek reports the token before the
  // one it looked at.
  [[noreturn]] void Fail(const std::string& msg) const {
    throw Failure("line " + std::to_string(m_tokens[m_pos > 0 ? m_pos - 1 : 0].line) + ": " + msg);
  }
  std::string Word(const char* what) {
    const Token& t = Next();
    if (t.kind != Tok::Word) Fail(std::string("expected ") + what);
    return t.text;
  }
  int64_t Number(const char* what) {
    const Token& t = Next();
    if (t.kind != Tok::Number) Fail(std::string("expected ") + what);
    return t.number;
  }
  int16_t Short(const char* what) {
    int64_t n = Number(what);
    if (n < -32768 || n > 32767) Fail(std::string(what) + " out of range");
    return static_cast<int16_t>(n);
  }
  // Takes signed and unsigned spellings of 32 bits: -1 and 4294967295 both give 0xFFFFFFFF.
  uint32_t Dword(const char* what) {
    int64_t n = Number(what);
    if (n < -2147483648LL || n > 0xFFFFFFFFLL) Fail(std::string(what) + " out of range");
    return static_cast<uint32_t>(n);
  }
  std::string String(const char* what) {
    const Token& t = Next();
    if (t.kind != Tok::String) Fail(std::string("expected ") + what + " in quotes");
    return t.text;
  }
  // A resource name: a word, or a number written as "#<n>".
  std::string Name() {
    const Token& t = Next();
    if (t.kind == Tok::Number) {
      if (t.number < 1 || t.number > 0xFFFF) Fail("resource number out of range");
      // The number 5 and the word #5 thus name the same resource.
      return "#" + std::to_string(t.number);
    }
    if (t.kind != Tok::Word && t.kind != Tok::String) Fail("expected a resource name");
    return t.text;
  }
  // Takes the token only when it matches, so callers can test for optional words in turn. Case
  // matters, and a quoted "end" does not match.
  bool Accept(const char* word) {
    if (Peek().kind == Tok::Word && Peek().text == word) {
      ++m_pos;
      return true;
    }
    return false;
  }
  // Names are compared without regard to case within one type and language, so "About" and "ABOUT"
  // clash there, while the same name in another language is accepted.
  void Add(const std::string& type, const std::string& name, std::vector<uint8_t> data) {
    for (auto& r : m_out)
      if (r.type == type && r.language == m_language && r.name.size() == name.size() &&
          std::equal(r.name.begin(), r.name.end(), name.begin(),
                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
        Fail("resource '" + name + "' defined twice");
    m_out.push_back(Resource{type, name, m_language, std::move(data)});
  }

  void StringTable() {
    while (!Accept("end")) {
      if (Peek().kind == Tok::End) Fail("stringtable without end");
      int64_t id = Number("a string id");
      if (id < 0 || id > 0xFFFF) Fail("string id out of range");
      std::string text = String("the string");
      // Id 100 goes to block 100 / 16 + 1 = 7, slot 4. Giving the same id again in the same
      // language replaces the text.
      auto& block = m_strings[{m_language, static_cast<uint32_t>(id / 16 + 1)}];
      // Sizes a new block; for one that already exists it changes nothing, so earlier strings
      // stay.
      block.resize(16);
      block[static_cast<size_t>(id % 16)] = text;
    }
  }

  struct Item {
    uint32_t help = 0, exStyle = 0, style = 0, id = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string cls, text;
  };

  static bool StandardClass(const std::string& c, std::string& ordinal) {
    // The order matters: the index added to 0x80 is the class ordinal, so "edit" in any case gives
    // "#129". A new name cannot simply be put in between.
    static const char* kNames[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    for (int i = 0; i < 6; ++i) {
      bool same = c.size() == strlen(kNames[i]);
      for (size_t k = 0; same && k < c.size(); ++k)
        same = std::toupper(static_cast<unsigned char>(c[k])) == kNames[i][k];
      if (same) {
        ordinal = "#" + std::to_string(0x80 + i);
        return true;
      }
    }
    return false;
  }

  // Reads options in any order until a word that is none of them, which stays for the caller. A
  // style given here replaces the control's default style as a whole and is not merged with it, so
  // the default bits that are still wanted must be repeated.
  void ItemOptions(Item& it) {
    for (;;) {
      if (Accept("style")) it.style = Dword("a style");
      else if (Accept("exstyle")) it.exStyle = Dword("an extended style");
      else if (Accept("help")) it.help = Dword("a help id");
      else return;
    }
  }

  void Placement(Item& it) {
    it.x = Short("x");
    it.y = Short("y");
    it.cx = Short("width");
    it.cy = Short("height");
  }

  // Text of a control: quoted text, a bare name (an icon's), or "#<n>" for a resource number.
  std::string ControlText() {
    // An unquoted number is neither a Word nor a String and is refused, so a text made of digits
    // needs quotes.
    if (Peek().kind == Tok::Word) return Next().text;
    return String("the control text");
  }

  void Dialog() {
    std::string name = Name();
    int16_t x = Short("x"), y = Short("y"), cx = Short("width"), cy = Short("height");
    uint32_t style = 0x80C800C0u, exStyle = 0, help = 0;
    std::string caption, cls, menu, face;
    uint16_t points = 0, weight = 0;
    uint8_t italic = 0, charset = 1;
    bool font = false;
    std::vector<Item> items;
    struct Short_ {
      const char* word;
      const char* cls;
      uint32_t style;
      bool text;
    };
    // The text flag tells whether the control's text comes before its id in the source; edittext
    // is the one entry without it.
    static const Short_ kShort[] = {
        {"defpushbutton", "BUTTON", 0x50010001u, true}, {"pushbutton", "BUTTON", 0x50010000u, true},
        {"ltext", "STATIC", 0x50020000u, true},         {"rtext", "STATIC", 0x50020002u, true},
        {"ctext", "STATIC", 0x50020001u, true},         {"groupbox", "BUTTON", 0x50000007u, true},
        {"checkbox", "BUTTON", 0x50010002u, true},      {"autocheckbox", "BUTTON", 0x50010003u, true},
        {"radiobutton", "BUTTON", 0x50000004u, true},   {"autoradiobutton", "BUTTON", 0x50000009u, true},
        {"edittext", "EDIT", 0x50810080u, false},       {"icon", "STATIC", 0x50000003u, true}};
    for (;;) {
      if (Peek().kind == Tok::End) Fail("dialog without end");
      std::string kw = Word("a dialog keyword");
      if (kw == "end") break;
      // A style, exstyle or help directly after a control is taken by ItemOptions for that
      // control, so the dialog's own must not stand there.
      if (kw == "style") style = Dword("a style");
      else if (kw == "exstyle") exStyle = Dword("an extended style");
      else if (kw == "help") help = Dword("a help id");
      else if (kw == "caption") caption = String("the caption");
      else if (kw == "class") cls = String("the class name");
      else if (kw == "menu") menu = Name();
      else if (kw == "font") {
        font = true;
        int64_t p = Number("a point size");
        if (p < 1 || p > 0x7FFF) Fail("point size out of range");
        points = static_cast<uint16_t>(p);
        face = String("the face name");
        // These may follow in any order or be left out; the first other word ends the font
        // statement.
        for (;;) {
          if (Accept("weight")) weight = static_cast<uint16_t>(Number("a weight"));
          else if (Accept("italic")) italic = static_cast<uint8_t>(Number("0 or 1"));
          else if (Accept("charset")) charset = static_cast<uint8_t>(Number("a character set"));
          else break;
        }
      } else if (kw == "control") {
        Item it;
        // The long form reads id, class, text and placement; the short forms below read text first
        // and then the id.
        it.id = Dword("a control id");
        const Token& c = Next();
        if (c.kind != Tok::Word && c.kind != Tok::String) Fail("expected a control class");
        it.cls = c.text;
        it.text = ControlText();
        Placement(it);
        it.style = 0x50000000u;
        ItemOptions(it);
        items.push_back(it);
      } else {
        const Short_* sh = nullptr;
        // The short words are matched exactly, in lower case.
        for (const auto& s : kShort)
          if (kw == s.word) sh = &s;
        if (!sh) Fail("unknown dialog keyword '" + kw + "'");
        Item it;
        it.cls = sh->cls;
        if (sh->text) it.text = ControlText();
        it.id = Dword("a control id");
        Placement(it);
        it.style = sh->style;
        ItemOptions(it);
        items.push_back(it);
      }
    }
    // Must come before the style is written below, because the bit tells a reader whether font
    // fields follow the caption.
    if (font) style |= 0x40;  // DS_SETFONT
    // The count is stored in 16 bits.
    if (items.size() > 0xFFFF) Fail("too many controls");
    std::vector<uint8_t> b;
    // Version 1 and the 0xFFFF signature mark the extended template, which has another field order
    // than the plain one.
    Put16(b, 1);
    Put16(b, 0xFFFF);
    Put32(b, help);
    Put32(b, exStyle);
    Put32(b, style);
    Put16(b, static_cast<uint32_t>(items.size()));
    for (int16_t v : {x, y, cx, cy}) Put16(b, static_cast<uint16_t>(v));
    PutNameOrOrdinal(b, menu);
    PutNameOrOrdinal(b, cls);
    PutText16(b, caption);
    // The bit can also come from a style statement with no font statement. The fields must be
    // written then too, with default values, or a reader would take the first control's bytes for
    // a font.
    if (style & 0x40) {
      Put16(b, font ? points : 8);
      Put16(b, weight);
      b.push_back(italic);
      b.push_back(charset);
      PutText16(b, font ? face : "MS Shell Dlg");
    }
    for (const auto& it : items) {
      // Each control starts on a 4-byte boundary: a buffer of 50 bytes is padded to 52 first.
      Align4(b);
      Put32(b, it.help);
      Put32(b, it.exStyle);
      Put32(b, it.style);
      for (int16_t v : {it.x, it.y, it.cx, it.cy}) Put16(b, static_cast<uint16_t>(v));
      Put32(b, it.id);
      std::string ordinal;
      // Standard classes are stored as ordinals, others by name.
      PutNameOrOrdinal(b, StandardClass(it.cls, ordinal) ? ordinal : it.cls);
      PutNameOrOrdinal(b, it.text);
      Put16(b, 0);  // no creation data
    }
    Add("#5", name, std::move(b));
  }

  // Pixel rows with a palette of characters; "none" marks transparent pixels (icons, cursors).
  void Image(ImageKind kind) {
    std::string name = Name();
    int64_t w = Number("a width"), h = Number("a height");
    // The limit also lets the group entry below hold the size in a single byte, with 256 as the
    // one special case.
    if (w < 1 || h < 1 || w > 256 || h > 256) Fail("image size out of range (1 to 256)");
    int64_t hx = 0, hy = 0;
    if (kind == kCursor) {
      hx = Number("the hot spot x");
      hy = Number("the hot spot y");
      if (hx < 0 || hy < 0 || hx >= w || hy >= h) Fail("hot spot outside the cursor");
    }
    std::map<char, int64_t> palette;  // -1: transparent
    std::vector<std::string> rows;
    for (;;) {
      if (Peek().kind == Tok::End) Fail("image without end");
      std::string kw = Word("palette, row or end");
      if (kw == "end") break;
      if (kw == "palette") {
        std::string key = String("a palette character");
        // One byte in fact: a character outside ASCII takes several bytes in UTF-8 and is refused.
        if (key.size() != 1) Fail("a palette key is one character");
        const Token& v = Next();
        if (v.kind == Tok::Word && v.text == "none") {
          if (kind == kBitmap) Fail("bitmaps have no transparent colour");
          palette[key[0]] = -1;
        } else if (v.kind == Tok::Word || v.kind == Tok::Number) {
          // The spelling is used, not the number, since the lexer does not read colours as
          // hexadecimal: 001122 arrives as octal 594, while 00ff00 arrives as a Word.
          std::string hex = v.text;
          if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            Fail("a colour is six hexadecimal digits RRGGBB or none");
          // Giving a key again replaces its colour for rows already read as well, because rows are
          // turned into pixels only after the end.
          palette[key[0]] = std::stoll(hex, nullptr, 16);
        } else {
          Fail("expected a colour");
        }
      } else if (kw == "row") {
        std::string r = String("a row of pixels");
        if (static_cast<int64_t>(r.size()) != w) Fail("a row must be as long as the image is wide");
        // A palette line must therefore come before the first row that uses its character.
        for (char c : r)
          if (!palette.count(c)) Fail(std::string("pixel '") + c + "' is not in the palette");
        rows.push_back(r);
      } else {
        Fail("unknown image keyword '" + kw + "'");
      }
    }
    if (static_cast<int64_t>(rows.size()) != h) Fail("the number of rows must equal the height");
    int iw = static_cast<int>(w), ih = static_cast<int>(h);
    // A DIB: 40-byte header, 32-bit pixels bottom-up, then (icons, cursors) the AND mask.
    std::vector<uint8_t> dib;
    bool masked = kind != kBitmap;
    Put32(dib, 40);
    Put32(dib, static_cast<uint32_t>(iw));
    // Icons and cursors count the colour rows and the mask rows together, so 32 rows are declared
    // as 64.
    Put32(dib, static_cast<uint32_t>(masked ? 2 * ih : ih));
    Put16(dib, 1);
    Put16(dib, 32);
    Put32(dib, 0);
    // One bit per pixel, rounded up to whole 32-bit units: a width of 32 takes 4 bytes a row, a
    // width of 33 takes 8.
    size_t maskStride = ((static_cast<size_t>(iw) + 31) / 32) * 4;
    // For a 32 by 32 icon this is 32 * 32 * 4 + 4 * 32 = 4224 bytes.
    Put32(dib, static_cast<uint32_t>(size_t(iw) * size_t(ih) * 4 + (masked ? maskStride * size_t(ih) : 0)));
    for (int i = 0; i < 4; ++i) Put32(dib, 0);
    for (int y = ih - 1; y >= 0; --y)
      for (int x = 0; x < iw; ++x) {
        int64_t c = palette[rows[static_cast<size_t>(y)][static_cast<size_t>(x)]];
        // Opaque pixels get a full alpha byte; transparent ones are zero in colour and alpha and
        // are marked in the mask as well.
        uint32_t px = c < 0 ? 0 : (0xFF000000u | static_cast<uint32_t>(c));
        Put32(dib, px);
      }
    if (masked)
      for (int y = ih - 1; y >= 0; --y) {
        std::vector<uint8_t> line(maskStride, 0);
        // A set bit means transparent, with the leftmost pixel in the highest bit: x = 10 sets
        // 0x20 in byte 1. Rows run bottom-up, as the colours do.
        for (int x = 0; x < iw; ++x)
          if (palette[rows[static_cast<size_t>(y)][static_cast<size_t>(x)]] < 0)
            line[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        dib.insert(dib.end(), line.begin(), line.end());
      }
    if (kind == kBitmap) {
      Add("#2", name, std::move(dib));
      return;
    }
    // One counter serves icons and cursors in all languages, so each image gets a number of its
    // own, starting at 1.
    uint16_t id = ++m_imageId;
    std::vector<uint8_t> image;
    // A cursor's image begins with its hot spot, ahead of the header; the size written to the
    // group below includes these 4 bytes.
    if (kind == kCursor) {
      Put16(image, static_cast<uint32_t>(hx));
      Put16(image, static_cast<uint32_t>(hy));
    }
    image.insert(image.end(), dib.begin(), dib.end());
    std::vector<uint8_t> group;
    // The group is what the name refers to: a header with the kind and a count of one, then an
    // entry that describes the image and points to it by number.
    Put16(group, 0);
    Put16(group, kind == kIcon ? 1 : 2);
    Put16(group, 1);
    if (kind == kIcon) {
      // The field is one byte, so 256 is stored as 0.
      group.push_back(static_cast<uint8_t>(iw == 256 ? 0 : iw));
      group.push_back(static_cast<uint8_t>(ih == 256 ? 0 : ih));
      group.push_back(0);
      group.push_back(0);
    } else {
      // Cursor entries hold 16-bit sizes, and the height is doubled as in the image's own header.
      Put16(group, static_cast<uint32_t>(iw));
      Put16(group, static_cast<uint32_t>(2 * ih));
    }
    // One plane and 32 bits, the same as in the image header, which these two must match.
    Put16(group, 1);
    Put16(group, 32);
    Put32(group, static_cast<uint32_t>(image.size()));
    Put16(group, id);
    // Bypasses Add because the number is the parser's own. If the name turns out to be taken on
    // the next line, the exception discards m_out with this image in it.
    m_out.push_back(Resource{kind == kIcon ? "#3" : "#1", "#" + std::to_string(id), m_language, std::move(image)});
    Add(kind == kIcon ? "#14" : "#12", name, std::move(group));
  }

  void RcData() {
    std::string name = Name();
    std::vector<uint8_t> b;
    for (;;) {
      if (Peek().kind == Tok::End) Fail("rcdata without end");
      std::string kw = Word("bytes, text or end");
      if (kw == "end") break;
      if (kw == "text") {
        std::string t = String("the text");
        // The string's bytes go in as they are, with no terminator and no conversion to UTF-16; a
        // closing zero has to be written with bytes.
        b.insert(b.end(), t.begin(), t.end());
      } else if (kw == "bytes") {
        // The run ends at the first token that is not a number, which the outer loop then reads as
        // a keyword.
        while (Peek().kind == Tok::Number) {
          int64_t v = Next().number;
          if (v < 0 || v > 255) Fail("a byte is 0 to 255");
          b.push_back(static_cast<uint8_t>(v));
        }
      } else {
        Fail("unknown rcdata keyword '" + kw + "'");
      }
    }
    Add("#10", name, std::move(b));
  }

  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  uint16_t m_language = 0x0409;
  uint16_t m_imageId = 0;
  // Keyed by language and block number; each value holds the sixteen strings of that block.
  std::map<std::pair<uint16_t, uint32_t>, std::vector<std::string>> m_strings;
  std::vector<Resource> m_out;
};

}  // namespace

// Decodes one sequence at a time. A byte that cannot start a sequence, or a sequence that is cut
// short or broken, gives one U+FFFD and moves on by a single byte, so decoding picks up again at
// the next good character and no input makes it fail.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    // The high bits of the first byte give the length, and the rest of it the top bits of the code
    // point.
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F;
      n = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07;
      n = 4;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // Keeps the loop below from reading past the end when the last sequence is cut short.
    bool ok = i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) ok = false;
      else cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += n;
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
      // DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Sets error only on failure and out only on success, and returns which of the two happened.
bool Compile(const std::string& text, std::vector<Resource>& out, std::string& error) {
  try {
    Parser p(text);
    p.Run(out);
    return true;
  } catch (const Failure& f) {
    error = f.what();
    return false;
  } catch (const std::exception& e) {
    // Reached by library exceptions, such as std::out_of_range from stoul; their message carries
    // no line number.
    error = e.what();
    return false;
  }
}

}  // namespace km::platform::ui::rc
