// What a host can learn about the driver's tags through ZonMain: the list of tags, and for each
// its type, current value and choices, formatted as text for a table.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace km::tools {

class DriverHost;

struct TagReport {
  uint16_t id = 0;
  std::string name;     // the tag's name, "?" for an id the program does not know
  std::string type;     // "long", "rational", "text", ...
  std::string value;    // the current value(s)
  std::string choices;  // "list: a, b" / "range: min..max step s" / "any"
  std::string error;    // the driver's text when a request failed, else empty
};

// A tag's choices as the driver answers them.
struct TagChoices {
  enum class Kind { None, Any, Range, List };
  Kind kind = Kind::None;
  std::string first, last, step;     // a range's bounds and step
  std::vector<std::string> values;   // a list's values read (numbers, or quoted texts of a text tag)
  std::vector<std::string> texts;    // the driver's text of each number, where it gives one
  size_t count = 0;                  // the list's whole length
  std::string unit;                  // the unit of the numbers ("inches"), empty for plain numbers

  // The list with each number's text beside it: "0 (Automatic), 3 (Feeder), 4 (Duplex)".
  std::string Listed() const;
  // For a message: the list, or "-3 to 255" for a range; empty when any value goes.
  std::string Describe() const;
};

// The choices of a tag, `listLimit` list items at most (0: all); none when the driver does not
// answer.
TagChoices ReadChoices(const DriverHost& host, uint16_t id, size_t listLimit);

// The tags the instance offers, in its order; the failing answer in `answer` (else 0).
std::vector<uint16_t> ListTags(const DriverHost& host, int32_t& answer);

// Reads one tag with every choice. `valueLimit` caps the values shown of a tag of several (0: all).
TagReport ReadTag(const DriverHost& host, uint16_t id, size_t valueLimit);

// The tag's name as the driver names it, or "?".
std::string TagName(uint16_t id);

// The unit of a tag's numbers where they are lengths: "inches" for the scan area in inches
// (XPositionInch, YPositionInch, ImageWidthInch, ImageLengthInch), whatever Units selects for
// the driver's texts; empty for any other tag.
std::string TagUnit(uint16_t id);

// The id of the tag the driver names so (letter case aside): the id, 0 for a setting the driver
// reaches by name only (a host cannot), nothing for a name the driver does not have.
std::optional<uint16_t> TagIdByName(const std::string& name);

// Parses a tag id: decimal, or hexadecimal with "0x"; false when it is not one.
bool ParseTagId(const std::string& text, uint16_t& id);

// A table with one row per tag: id, name, type, value, choices.
void PrintTagTable(std::ostream& out, const std::vector<TagReport>& tags);
// One tag, one field per line.
void PrintTag(std::ostream& out, const TagReport& tag);

}  // namespace km::tools
