// Reading control texts: the common reader of the descriptor, the properties element, the older
// "<name:value>" blocks and colour values.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kit/controls/SDKCustCtrlC.h"
#include "platform/ui/gdi.h"

namespace {

// Turns the text given to a control into names, numbers and colours. A control's window text is
// split by ParseText into tag name, parameter and label, and the name field can also carry two
// list limits and a mask. An XML properties element goes through Parse and ParseAttributes into an
// owned linked list, from which ParseProperties takes the two colours. FindProperty serves the
// older blocks and works on a copy in a member buffer. Malformed input raises no error: reading
// stops, and what was read before it stays.
constexpr size_t kMaxAttributeText = 1023;
// Bounds the digits read from a mask. The value keeps just its low 32 bits, so further digits push
// earlier ones out.
constexpr size_t kMaxMaskDigits = 1000;

// A heap copy of a text, allocated one byte longer than needed; null for a null or empty text,
// or when there is no memory.
char* OwnedCopyOf(const char* psz, size_t length) {
  // Takes exactly length characters, so an empty field gives an owned empty string, and null from
  // here means that there was no memory. ParseText relies on that difference.
  char* copy = new (std::nothrow) char[length + 2];
  if (!copy) return nullptr;
  std::memcpy(copy, psz, length);
  copy[length] = '\0';
  return copy;
}

char* OwnedPropertyText(const char* psz) {
  // An empty text is held as null, unlike in OwnedCopyOf, so an attribute with an empty value is
  // stored with no value.
  if (!psz || !*psz) return nullptr;
  return OwnedCopyOf(psz, std::strlen(psz));
}

// Compares at most length characters, ASCII letters in any case; a shorter text differs.
bool SameTextNoCase(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // plain char can give for bytes above 127.
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return false;
    // Both characters are equal here, so a zero means that both texts ended together before length
    // was reached.
    if (ca == 0) return true;
  }
  return true;
}

bool StartsWithNoCase(const char* psz, const char* pszPrefix) {
  return SameTextNoCase(psz, pszPrefix, std::strlen(pszPrefix));
}

// A decimal number with an optional "-", up to the first other character; 0 without digits.
int32_t LeadingNumber(const char* psz) {
  bool negative = false;
  if (*psz == '-') {
    negative = true;
    ++psz;
  }
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*psz)); ++psz) {
    value = value * 10 + (*psz - '0');
    // Clamping after each digit keeps the 64-bit product from overflowing however long the digits
    // run: "99999999999" gives 2147483647, and with a "-" it gives -2147483647.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // The terminating zero also ends up here, so loops that stop on a negative result need no
  // separate test for the end of the text.
  return -1;
}

struct NamedColour {
  const char* pszName;
  COLORREF crColour;
};
// COLORREF holds blue, green and red from the high byte down, so red is 0x0000FF. ParseColor takes
// the first name that begins with the value, so the order matters: "gr" means green because green
// stands before gray.
const NamedColour kNamedColours[] = {
    {"red", 0x0000FF},      {"green", 0x00FF00},     {"blue", 0xFF0000},     {"black", 0x000000},
    {"white", 0xFFFFFF},    {"gray", 0x808080},      {"lightgray", 0xC0C0C0}, {"darkgray", 0x404040},
    {"teal", 0x808000},     {"yellow", 0x00FFFF},
};

struct SystemColour {
  const char* pszName;
  int iIndex;
};
// The index is kept instead of the colour, so GetSysColor gives the scheme in force when the value
// is parsed. Some names are synonyms for one index, such as COLOR_3DFACE and COLOR_BTNFACE.
const SystemColour kSystemColours[] = {
    {"COLOR_3DDKSHADOW", COLOR_3DDKSHADOW},
    {"COLOR_3DFACE", COLOR_3DFACE},
    {"COLOR_BTNFACE", COLOR_BTNFACE},
    {"COLOR_3DHILIGHT", COLOR_3DHILIGHT},
    {"COLOR_3DHIGHLIGHT", COLOR_3DHIGHLIGHT},
    {"COLOR_BTNHILIGHT", COLOR_BTNHILIGHT},
    {"COLOR_BTNHIGHLIGHT", COLOR_BTNHIGHLIGHT},
    {"COLOR_3DLIGHT", COLOR_3DLIGHT},
    {"COLOR_3DSHADOW", COLOR_3DSHADOW},
    {"COLOR_BTNSHADOW", COLOR_BTNSHADOW},
    {"COLOR_ACTIVEBORDER", COLOR_ACTIVEBORDER},
    {"COLOR_ACTIVECAPTION", COLOR_ACTIVECAPTION},
    {"COLOR_APPWORKSPACE", COLOR_APPWORKSPACE},
    {"COLOR_BACKGROUND", COLOR_BACKGROUND},
    {"COLOR_DESKTOP", COLOR_DESKTOP},
    {"COLOR_BTNTEXT", COLOR_BTNTEXT},
    {"COLOR_CAPTIONTEXT", COLOR_CAPTIONTEXT},
    {"COLOR_GRAYTEXT", COLOR_GRAYTEXT},
    {"COLOR_HIGHLIGHT", COLOR_HIGHLIGHT},
    {"COLOR_HIGHLIGHTTEXT", COLOR_HIGHLIGHTTEXT},
    {"COLOR_INACTIVEBORDER", COLOR_INACTIVEBORDER},
    {"COLOR_INACTIVECAPTION", COLOR_INACTIVECAPTION},
    {"COLOR_INACTIVECAPTIONTEXT", COLOR_INACTIVECAPTIONTEXT},
    {"COLOR_INFOBK", COLOR_INFOBK},
    {"COLOR_INFOTEXT", COLOR_INFOTEXT},
    {"COLOR_MENU", COLOR_MENU},
    {"COLOR_MENUTEXT", COLOR_MENUTEXT},
    {"COLOR_SCROLLBAR", COLOR_SCROLLBAR},
    {"COLOR_WINDOW", COLOR_WINDOW},
    {"COLOR_WINDOWFRAME", COLOR_WINDOWFRAME},
    {"COLOR_WINDOWTEXT", COLOR_WINDOWTEXT},
};

// Whether a name begins with the value (the value's length compared, in any case).
bool NameBeginsWith(const char* pszName, const char* pszValue, size_t length) {
  return SameTextNoCase(pszName, pszValue, length);
}

}  // namespace

// ---- SDKControlProperty ----

SDKCustCtrlC::SDKControlProperty::SDKControlProperty(const char* pszName, const char* pszValue) {
  // A property without a name gets no value either.
  SetName(pszName);
  if (m_pszName) SetValue(pszValue);
}

SDKCustCtrlC::SDKControlProperty::~SDKControlProperty() {
  delete[] m_pszName;
  delete[] m_pszValue;
}

void SDKCustCtrlC::SDKControlProperty::SetName(const char* pszName) {
  // The old text is freed before the new one is copied, so pszName must not point into it. The
  // same holds for SetValue.
  delete[] m_pszName;
  m_pszName = OwnedPropertyText(pszName);
}

void SDKCustCtrlC::SDKControlProperty::SetValue(const char* pszValue) {
  delete[] m_pszValue;
  m_pszValue = OwnedPropertyText(pszValue);
}

// ---- SDKControlProperties ----

SDKCustCtrlC::SDKControlProperties::~SDKControlProperties() { Clear(); }

void SDKCustCtrlC::SDKControlProperties::Clear() {
  while (m_pFirst) {
    // The link is read before the delete, because it lies inside the property being freed. A
    // property's destructor frees just its two texts, not its successors.
    SDKControlProperty* next = m_pFirst->m_pNext;
    delete m_pFirst;
    m_pFirst = next;
  }
}

const char* SDKCustCtrlC::SDKControlProperties::FindXml(const char* pszText) {
  if (!pszText) return nullptr;
  for (const char* p = std::strchr(pszText, '<'); p; p = std::strchr(p + 1, '<'))
    if (StartsWithNoCase(p, "<?xml")) return p;
  return nullptr;
}

bool SDKCustCtrlC::SDKControlProperties::Parse(const char* pszText) {
  // The old list goes first, so a failed parse leaves no properties behind.
  Clear();
  const char* xml = FindXml(pszText);
  if (!xml) return false;
  // The trailing blank is part of the match, so "<properties>" and longer element names are passed
  // over.
  static constexpr char kElement[] = "<properties ";
  // The search starts one character past the declaration's own "<". The first element that
  // qualifies is read and ends the loop.
  for (const char* p = std::strchr(xml + 1, '<'); p; p = std::strchr(p + 1, '<')) {
    if (!StartsWithNoCase(p, kElement)) continue;
    // Only an element whose text ends in "/>" is read (the last "/" of what follows).
    const char* slash = std::strrchr(p, '/');
    if (!slash || slash[1] != '>') continue;
    ParseAttributes(p + std::strlen(kElement));
    break;
  }
  // An element without a single stored attribute counts as a failure too.
  return m_pFirst != nullptr;
}

SDKCustCtrlC::SDKControlProperty* SDKCustCtrlC::SDKControlProperties::Find(const char* pszName) const {
  if (!pszName) return nullptr;
  const size_t length = std::strlen(pszName);
  // The compared length is that of pszName, so the first stored name that begins with it is the
  // match. The null test covers a property whose name could not be copied.
  for (SDKControlProperty* p = m_pFirst; p; p = p->m_pNext)
    if (p->GetName() && SameTextNoCase(p->GetName(), pszName, length)) return p;
  return nullptr;
}

void SDKCustCtrlC::SDKControlProperties::Store(const char* pszName, const char* pszValue) {
  // A repeated name replaces the earlier value and keeps its place in the list.
  if (SDKControlProperty* existing = Find(pszName)) {
    existing->SetValue(pszValue);
    return;
  }
  auto* property = new (std::nothrow) SDKControlProperty(pszName, pszValue);
  if (!property) return;
  // Walking the address of each link lets an empty list and a filled one be extended by the same
  // assignment, and keeps the properties in text order.
  SDKControlProperty** end = &m_pFirst;
  while (*end) end = &(*end)->m_pNext;
  *end = property;
}

void SDKCustCtrlC::SDKControlProperties::ParseAttributes(const char* pszText) {
  // For textcolor="red"/> the states run Name, ExpectQuote at "=", InValue at the first quote,
  // Name again at the second, where the pair is stored, then ExpectClose at "/". Pairs stored
  // before an error stay in the list.
  enum class State { Name, ExpectQuote, InValue, ExpectClose };
  State state = State::Name;
  char name[kMaxAttributeText + 1] = "";
  char value[kMaxAttributeText + 1] = "";
  size_t nameLength = 0, valueLength = 0;
  char quote = 0;
  for (const char* p = pszText ? pszText : ""; *p; ++p) {
    const char c = *p;
    const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
    switch (state) {
      case State::Name:
        // Blanks are skipped inside a name as well as around it, so "text color" is read as
        // "textcolor".
        if (blank) break;
        if (c == '=') {
          if (nameLength == 0) return;
          state = State::ExpectQuote;
        } else if (c == '/') {
          nameLength = 0;  // a name without a value is dropped
          name[0] = '\0';
          state = State::ExpectClose;
        } else if (c == '"' || c == '\'' || c == '>') {
          return;
        } else if (nameLength < kMaxAttributeText) {
          name[nameLength++] = c;
          name[nameLength] = '\0';
        }
        break;
      case State::ExpectQuote:
        if (blank) break;
        if (c != '"' && c != '\'') return;
        // Only the same quote character closes the value, so the other kind can stand inside it.
        quote = c;
        valueLength = 0;
        value[0] = '\0';
        state = State::InValue;
        break;
      case State::InValue:
        if (c == quote) {
          Store(name, value);
          nameLength = 0;
          name[0] = '\0';
          state = State::Name;
        } else if (valueLength < kMaxAttributeText) {
          value[valueLength++] = c;
          value[valueLength] = '\0';
        }
        break;
      case State::ExpectClose:
        if (blank) break;
        return;  // ">" ends the element; anything else is an error; both end the reading
    }
  }
}

// ---- SDKCustCtrlC: the texts ----

void SDKCustCtrlC::ParseText(const char* pszText) {
  // Splits "name,param,label". The members are assigned without freeing earlier texts, so this is
  // meant to run once on a new control, as WM_CREATE does.
  const char* text = pszText ? pszText : "";
  const char* firstComma = std::strchr(text, ',');
  size_t fieldOneLength = std::strlen(text);
  bool stop = false;
  if (firstComma) {
    fieldOneLength = static_cast<size_t>(firstComma - text);
    const char* secondComma = std::strchr(firstComma + 1, ',');
    if (secondComma) {
      // The label is all that follows the second comma, so it may contain commas itself. If a copy
      // fails, reading stops and the tag name stays unset.
      m_pszLabel = OwnedCopyOf(secondComma + 1, std::strlen(secondComma + 1));
      stop = !m_pszLabel;
      if (!stop) {
        m_pszParam = OwnedCopyOf(firstComma + 1, static_cast<size_t>(secondComma - firstComma - 1));
        stop = !m_pszParam;
      }
    } else {
      m_pszParam = OwnedCopyOf(firstComma + 1, std::strlen(firstComma + 1));
      stop = !m_pszParam;
    }
  }
  if (stop) return;

  // Field 1: [%n%]name[%m][|mask]
  const char* begin = text;
  const char* end = text + fieldOneLength;
  if (const char* bar = static_cast<const char*>(std::memchr(begin, '|', fieldOneLength))) {
    const char* mask = bar + 1;
    // The prefix is optional and the digits are hexadecimal either way, so "10" gives 16.
    if (mask < end && *mask == '0') ++mask;
    if (mask < end && (*mask == 'x' || *mask == 'X')) ++mask;
    uint32_t value = 0;
    for (size_t digits = 0; mask < end && digits < kMaxMaskDigits; ++mask, ++digits) {
      const int d = HexDigitValue(*mask);
      if (d < 0) break;
      value = value * 16 + static_cast<uint32_t>(d);
    }
    m_dwMask = value;
    end = bar;
  }
  if (begin < end && *begin == '%') {
    const char* second = static_cast<const char*>(std::memchr(begin + 1, '%', static_cast<size_t>(end - begin - 1)));
    if (second) {
      m_lDivisorOf = LeadingNumber(begin + 1);
      begin = second + 1;
    }
  }
  if (const char* percent = static_cast<const char*>(std::memchr(begin, '%', static_cast<size_t>(end - begin)))) {
    // This may look past end, but LeadingNumber stops at the first character that is not a digit,
    // such as the "|" or the comma.
    m_lMultipleOf = LeadingNumber(percent + 1);
    end = percent;
  }
  m_pszTagName = OwnedCopyOf(begin, static_cast<size_t>(end - begin));
}

bool SDKCustCtrlC::ParseProperties(const char* pszText) {
  if (!m_Properties.Parse(pszText)) return false;
  // A colour that is not given keeps the value it had.
  if (const char* text = GetProperty("textcolor")) m_crTextColor = ParseColor(text);
  if (const char* back = GetProperty("backcolor")) m_crBackColor = ParseColor(back);
  return true;
}

const char* SDKCustCtrlC::GetProperty(const char* pszName) const {
  const SDKControlProperty* property = m_Properties.Find(pszName);
  return property ? property->GetValue() : nullptr;
}

COLORREF SDKCustCtrlC::ParseColor(const char* pszValue) {
  const char* value = pszValue ? pszValue : "";
  const size_t length = std::strlen(value);
  // Names are tried before numbers, named colours before system ones.
  for (const NamedColour& named : kNamedColours)
    if (NameBeginsWith(named.pszName, value, length)) return named.crColour;
  for (const SystemColour& system : kSystemColours)
    if (NameBeginsWith(system.pszName, value, length)) return GetSysColor(system.iIndex);
  if (value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    COLORREF colour = 0;
    // The digits are taken in COLORREF order, so "0xFF0000" is blue, not red.
    for (const char* p = value + 2; HexDigitValue(*p) >= 0; ++p) colour = colour * 16 + static_cast<COLORREF>(HexDigitValue(*p));
    return colour;
  }
  // Anything else is read as a decimal COLORREF, so "255" is red and a text without leading digits
  // gives 0, black.
  return static_cast<COLORREF>(std::atoi(value));
}

const char* SDKCustCtrlC::SkipToProperties(const char* pszText, int32_t iCount, char cSeparator) {
  if (!pszText || !*pszText) return nullptr;
  const char* p = pszText;
  // With fewer than iCount separators, the search for "<" starts after the last one found.
  for (int32_t i = 0; i < iCount; ++i) {
    const char* next = std::strchr(p, cSeparator);
    if (!next) break;
    p = next + 1;
  }
  return std::strchr(p, '<');
}

const char* SDKCustCtrlC::FindProperty(const char* pszText, const char* pszName, int32_t iCount, char cSeparator) {
  const char* start = SkipToProperties(pszText, iCount, cSeparator);
  if (!start || !pszName) return nullptr;
  // The caller's text stays untouched, and the result points into this buffer, so the next
  // successful search start overwrites it. Text beyond the buffer is not searched.
  std::strncpy(m_szFoundBlock, start, sizeof(m_szFoundBlock) - 1);
  m_szFoundBlock[sizeof(m_szFoundBlock) - 1] = '\0';
  const size_t nameLength = std::strlen(pszName);
  for (char* block = std::strchr(m_szFoundBlock, '<'); block; block = std::strchr(block + 1, '<')) {
    char* close = std::strchr(block, '>');
    if (!close) return nullptr;
    const char* colon = static_cast<const char*>(std::memchr(block, ':', static_cast<size_t>(close - block)));
    const char* nameEnd = colon ? colon : close;
    // The name must match in full and in case. Looking for "size" in "<size:12>" compares the four
    // characters before the colon and returns "<size:12", with the closing ">" cut off.
    if (static_cast<size_t>(nameEnd - block - 1) == nameLength && std::strncmp(block + 1, pszName, nameLength) == 0) {
      *close = '\0';
      return block;
    }
  }
  return nullptr;
}
