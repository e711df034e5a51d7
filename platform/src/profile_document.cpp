/*
 * Edits INI-style text while leaving untouched lines as they were. Parse cuts the bytes into lines
 * and ParseLine sorts them into headers, entries and the rest; Serialise joins the same list back
 * in order. Lookups go through FindSection and then BodyEnd or FindKey, which give indexes into
 * that list. An insert or erase makes earlier indexes stale, so each edit looks them up afresh.
 * Lookups by name ignore case and stop at the first hit, so a repeated section or key further down
 * stays in the file but is not reached.
 */
#include "profile_document.h"

#include <strings.h>

#include <algorithm>

namespace km::platform::profile {

namespace {

constexpr size_t npos = std::string::npos;

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  // The lengths are compared first because a string_view need not end in a NUL.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (SameName(n, name)) return;
  names.push_back(name);
}

}  // namespace

Document::Line Document::ParseLine(std::string text) {
  Line line;
  std::string_view t = Trim(text);
  if (t.empty() || t[0] == ';') {
    line.kind = Kind::Other;
  } else if (t[0] == '[') {
    line.kind = Kind::Section;
    std::string_view inner = t.substr(1);
    size_t close = inner.find(']');
    // "[ Main ] x" gives "Main", and so does "[Main" without its closing bracket.
    line.name = Trim(close == npos ? inner : inner.substr(0, close));
  } else {
    line.kind = Kind::Entry;
    size_t eq = t.find('=');
    line.hasEquals = eq != npos;
    // Only the first '=' splits the line: "a = b = c" gives name "a" and value "b = c". Without
    // one, eq is npos and the whole text becomes the name.
    line.name = Trim(t.substr(0, eq));
    if (line.hasEquals) line.value = Trim(t.substr(eq + 1));
  }
  // The move has to come last, since t and the views cut from it point into text.
  line.text = std::move(text);
  return line;
}

Document::Line Document::EntryLine(std::string_view key, std::string_view value) {
  std::string text(key);
  text += '=';
  text += value;
  // Going through ParseLine keeps the fields in step with the text: a value " b " is written as
  // given but held as "b".
  return ParseLine(std::move(text));
}

Document Document::Parse(std::string_view bytes) {
  Document doc;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.m_bom = bytes.substr(0, 3);
    bytes.remove_prefix(3);
  }
  // One line per line end and one after the last: the lines are not moved as the list grows.
  doc.m_lines.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  bool first = true;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    bool crlf = !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    // The first line alone sets the line end, so a file with mixed ends is written back in that
    // one style.
    if (first && lf != npos) doc.m_newline = crlf ? "\r\n" : "\n";
    first = false;
    doc.m_lines.push_back(ParseLine(std::string(line)));
    // The last pass decides: "a\nb" leaves this false and "a\nb\n" leaves it true.
    doc.m_finalNewline = lf != npos;
    if (lf == npos) break;
    bytes.remove_prefix(lf + 1);
  }
  return doc;
}

std::string Document::Serialise() const {
  std::string out = m_bom;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    out += m_lines[i].text;
    if (i + 1 < m_lines.size() || m_finalNewline) out += m_newline;
  }
  return out;
}

size_t Document::FindSection(std::string_view section) const {
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i].kind == Kind::Section && SameName(m_lines[i].name, section)) return i;
  }
  return npos;
}

size_t Document::BodyEnd(size_t header) const {
  size_t i = header + 1;
  while (i < m_lines.size() && m_lines[i].kind != Kind::Section) ++i;
  return i;
}

size_t Document::FindKey(size_t header, std::string_view key) const {
  for (size_t i = header + 1, end = BodyEnd(header); i < end; ++i) {
    if (m_lines[i].kind == Kind::Entry && SameName(m_lines[i].name, key)) return i;
  }
  return npos;
}

std::vector<std::string> Document::SectionNames() const {
  std::vector<std::string> names;
  for (const Line& l : m_lines)
    if (l.kind == Kind::Section) AddOnce(names, l.name);
  return names;
}

bool Document::HasSection(std::string_view section) const { return FindSection(section) != npos; }

std::vector<std::string> Document::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  size_t h = FindSection(section);
  if (h == npos) return names;
  for (size_t i = h + 1, end = BodyEnd(h); i < end; ++i)
    if (m_lines[i].kind == Kind::Entry) AddOnce(names, m_lines[i].name);
  return names;
}

std::vector<std::string> Document::SectionLines(std::string_view section) const {
  std::vector<std::string> lines;
  size_t h = FindSection(section);
  if (h == npos) return lines;
  const size_t end = BodyEnd(h);
  lines.reserve(end - h - 1);
  for (size_t i = h + 1; i < end; ++i) {
    const Line& l = m_lines[i];
    if (l.kind != Kind::Entry) continue;
    std::string& line = lines.emplace_back();
    line.reserve(l.name.size() + 1 + l.value.size());
    line += l.name;
    if (l.hasEquals) line.append(1, '=').append(l.value);
  }
  return lines;
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) const {
  size_t h = FindSection(section);
  if (h == npos) return std::nullopt;
  size_t k = FindKey(h, key);
  if (k == npos) return std::nullopt;
  // An entry without '=' yields an empty string; nullopt is kept for a missing section or key.
  return m_lines[k].value;
}

void Document::AppendSection(std::string_view section) {
  std::string text = "[";
  text += section;
  text += ']';
  m_lines.push_back(ParseLine(std::move(text)));
  m_finalNewline = true;
}

bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
  size_t h = FindSection(section);
  if (h == npos) {
    AppendSection(section);
    m_lines.push_back(EntryLine(key, value));
    return true;
  }
  size_t k = FindKey(h, key);
  if (k != npos) {
    Line& l = m_lines[k];
    // The stored value is trimmed, so the new one is trimmed for the comparison. The hasEquals
    // test makes setting a bare "key" to "" a change, into "key=".
    if (l.hasEquals && l.value == Trim(value)) return false;
    l = EntryLine(l.name, value);  // keeps the key as the file spells it
    return true;
  }
  // A new key goes after the section's last entry, before any comments that lead the next one.
  size_t at = h + 1;
  // With the header at 3, entries at 4 and 6 and a comment at 7, at ends as 7; without entries it
  // stays right behind the header.
  for (size_t i = h + 1, end = BodyEnd(h); i < end; ++i)
    if (m_lines[i].kind == Kind::Entry) at = i + 1;
  m_lines.insert(m_lines.begin() + static_cast<ptrdiff_t>(at), EntryLine(key, value));
  if (at == m_lines.size() - 1) m_finalNewline = true;
  return true;
}

bool Document::DeleteKey(std::string_view section, std::string_view key) {
  size_t h = FindSection(section);
  if (h == npos) return false;
  size_t k = FindKey(h, key);
  if (k == npos) return false;
  m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(k));
  return true;
}

bool Document::DeleteSection(std::string_view section) {
  size_t h = FindSection(section);
  if (h == npos) return false;
  m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(h),
                m_lines.begin() + static_cast<ptrdiff_t>(BodyEnd(h)));
  return true;
}

bool Document::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
  size_t h = FindSection(section);
  if (h == npos) {
    AppendSection(section);
    for (const auto& l : lines) m_lines.push_back(ParseLine(l));
    return true;
  }
  // The new entries take the place of the first old one; comments and blank lines stay.
  size_t at = npos;
  for (size_t i = BodyEnd(h); i-- > h + 1;) {
    if (m_lines[i].kind != Kind::Entry) continue;
    m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(i));
    at = i;
  }
  if (at == npos) at = h + 1;
  std::vector<Line> added;
  for (const auto& l : lines) added.push_back(ParseLine(l));
  m_lines.insert(m_lines.begin() + static_cast<ptrdiff_t>(at), added.begin(), added.end());
  // If the insertion reaches the end of the list, the last line gets a line end even where the
  // file had none.
  m_finalNewline = m_finalNewline || at + added.size() == m_lines.size();
  return true;
}

}  // namespace km::platform::profile
