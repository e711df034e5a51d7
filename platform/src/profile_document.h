// A profile file held as its lines, so that a rewrite keeps comments, blank lines and order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace km::platform::profile {

class Document {
 public:
  // Reads the bytes of a file (LF or CR LF line ends; a leading UTF-8 byte order mark is kept).
  static Document Parse(std::string_view bytes);
  // The file's bytes; lines end as the file's first line did (CR LF for a new file).
  std::string Serialise() const;

  // Section names as written, first occurrence of each (ignoring case).
  std::vector<std::string> SectionNames() const;
  bool HasSection(std::string_view section) const;
  // Key names of the first section of that name, first occurrence of each.
  std::vector<std::string> KeyNames(std::string_view section) const;
  // The section's entries as "key=value" (or the bare text of a line without '=').
  std::vector<std::string> SectionLines(std::string_view section) const;
  // The trimmed value of the first matching key, quotes not yet removed.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Edits; each returns whether the document changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);
  bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

 private:
  enum class Kind { Other, Section, Entry };
  struct Line {
    Kind kind = Kind::Other;
    std::string text;   // the line as it stands in the file
    std::string name;   // section name or key, trimmed
    std::string value;  // entry value, trimmed
    bool hasEquals = false;
  };
  static Line ParseLine(std::string text);
  static Line EntryLine(std::string_view key, std::string_view value);

  // Index of the first header of the section, or npos; its body runs to BodyEnd.
  size_t FindSection(std::string_view section) const;
  size_t BodyEnd(size_t header) const;
  size_t FindKey(size_t header, std::string_view key) const;
  void AppendSection(std::string_view section);

  std::vector<Line> m_lines;
  std::string m_bom;
  std::string m_newline = "\r\n";
  bool m_finalNewline = true;
};

}  // namespace km::platform::profile
