/*
 * Asks the driver about its tags through DriverHost::Send and turns the answers into text. Each
 * request packs a tag id, with an index or length where one is needed, into one number and passes
 * the address of a local that takes the answer. The helpers turn a negative answer into a thrown
 * Failure; ReadTag and ReadChoices catch it, while ListTags checks its answers itself. The type is
 * asked for first, because it decides which requests fetch the values and choices. The print
 * functions work from finished reports and send nothing.
 */
#include "scan/TagReport.h"

#include <algorithm>
#include <numeric>
#include <charconv>
#include <cstdio>
#include <vector>

#include "scan/DriverHost.h"
#include "kit/base/ZonCodes.h"

namespace km::tools {
namespace {

// The first parameter of a tag request: the tag id, and an index or length in the high half.
uintptr_t TagParam(uint16_t id, uint32_t high = 0) { return id | (static_cast<uintptr_t>(high & 0xFFFF) << 16); }

template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}

std::string TypeName(uint16_t type) {
  switch (type) {
    case ZON_TAGTYPE_BYTE: return "byte";
    case ZON_TAGTYPE_ASCII: return "text";
    case ZON_TAGTYPE_SHORT: return "short";
    case ZON_TAGTYPE_LONG: return "long";
    case ZON_TAGTYPE_RATIONAL: return "rational";
    default: return "type " + std::to_string(type);
  }
}

// n/d in its lowest terms; n alone for a whole number.
std::string RationalText(const int32_t (&r)[2]) {
  // Widened to 64 bits so that negating the lowest int32_t cannot overflow.
  int64_t n = r[0], d = r[1];
  // The test g > 1 also keeps 0/0, whose gcd is 0, from dividing by zero. 300/-2 has gcd 2 and
  // becomes 150/-1, then the sign moves up: -150/1, shown as "-150".
  if (const int64_t g = std::gcd(n, d); g > 1) n /= g, d /= g;
  if (d < 0) n = -n, d = -d;
  return d == 1 ? std::to_string(n) : std::to_string(n) + "/" + std::to_string(d);
}

// A failed request: the driver's text for its answer.
struct Failure {
  int32_t answer;
};

// Only negative answers are failures; zero and positive ones pass. The exception must be caught
// within this source file, as its type is local to it.
void Check(int32_t answer) {
  if (answer < 0) throw Failure{answer};
}

// One number of a tag or of its choices: a value or choice of a long or a rational tag.
std::string Number(const DriverHost& host, uint16_t longCode, uint16_t rationalCode, bool rational,
                   uint16_t id, uint32_t index) {
  if (rational) {
    int32_t r[2] = {0, 1};
    Check(host.Send(rationalCode, TagParam(id, index), Addr(r)));
    return RationalText(r);
  }
  int32_t v = 0;
  Check(host.Send(longCode, TagParam(id, index), Addr(&v)));
  return std::to_string(v);
}

// The driver's text of a choice; nothing when it has none to give.
std::string ChoiceText(const DriverHost& host, uint16_t id, uint32_t index) {
  uint16_t length = 0;
  if (host.Send(ZON_CHOICE_GET_ASCII_LEN, TagParam(id, index), Addr(&length)) < 0) return {};
  // One char more than the driver's length, so there is room for the terminator and back() is
  // valid even for length 0.
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  if (host.Send(ZON_CHOICE_GET_ASCII, TagParam(id, index), Addr(buffer.data())) < 0) return {};
  buffer.back() = '\0';
  return buffer.data();
}

// A number with the driver's text for it beside it when the two differ: "3 (Feeder)".
std::string WithText(const std::string& number, const std::string& text) {
  return text.empty() || text == number ? number : number + " (" + text + ")";
}

// `total` may exceed the items given when a limit cut them: three items of ten end in ", ... (10
// in all)".
std::string Joined(const std::vector<std::string>& items, size_t total) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  if (total > items.size()) out += ", ... (" + std::to_string(total) + " in all)";
  return out;
}

// The tag's value(s): a text tag's quoted, or the numbers shown; `total` the count of numbers.
std::vector<std::string> ReadValues(const DriverHost& host, uint16_t id, uint16_t type, size_t limit, size_t& total) {
  int32_t length = 0;
  Check(host.Send(ZON_TAG_GET_LENGTH, TagParam(id), Addr(&length)));
  if (type == ZON_TAGTYPE_ASCII) {
    // The buffer size travels in the upper 16 bits of the parameter, so it must not pass 0xFFFF:
    // 70000 is sent as 65535, where masking alone would have told the driver 4464.
    const auto size = static_cast<uint32_t>(std::clamp<int32_t>(length, 1, 0xFFFF));
    std::vector<char> buffer(size + 1, '\0');
    Check(host.Send(ZON_TAG_GET_ASCII, TagParam(id, size), Addr(buffer.data())));
    buffer.back() = '\0';
    // A text counts as one value whatever its length, so Joined adds no "in all" to it.
    total = 1;
    return {"\"" + std::string(buffer.data()) + "\""};
  }
  const bool rational = type == ZON_TAGTYPE_RATIONAL;
  total = static_cast<size_t>(std::max(length, 0));
  // Limits only what is read; `total` keeps the full count so that Joined can tell how many there
  // are.
  const size_t shown = limit ? std::min(total, limit) : total;
  std::vector<std::string> values;
  for (size_t i = 0; i < shown; ++i)
    values.push_back(Number(host, ZON_TAG_GET_LONG, ZON_TAG_GET_RATIONAL, rational, id, static_cast<uint32_t>(i)));
  return values;
}

// The range flag is tested before the list flag, so a tag with both is read as a range. With none
// of the three flags the kind stays None. A failed number request throws and loses the whole
// result, while a missing choice text only leaves an empty string.
TagChoices ReadChoicesOf(const DriverHost& host, uint16_t id, uint16_t type, size_t limit) {
  TagChoices choices;
  uint32_t flags = 0;
  Check(host.Send(ZON_CHOICE_GET_FLAGS, TagParam(id), Addr(&flags)));
  const bool rational = type == ZON_TAGTYPE_RATIONAL;
  if (flags & ZONCHOICEFLAG_RANGE) {
    auto bound = [&](int32_t index) {
      return Number(host, ZON_CHOICE_GET_LONG, ZON_CHOICE_GET_RATIONAL, rational, id, static_cast<uint32_t>(index));
    };
    choices.kind = TagChoices::Kind::Range;
    choices.first = bound(ZON_CHOICE_INDEX_FIRST);
    choices.last = bound(ZON_CHOICE_INDEX_LAST);
    choices.step = bound(ZON_CHOICE_INDEX_STEP);
  } else if (flags & ZONCHOICEFLAG_LIST) {
    uint16_t count = 0;
    Check(host.Send(ZON_CHOICE_GET_COUNT, TagParam(id), Addr(&count)));
    choices.kind = TagChoices::Kind::List;
    choices.count = count;
    const size_t shown = limit ? std::min<size_t>(count, limit) : count;
    for (size_t i = 0; i < shown; ++i) {
      const auto index = static_cast<uint32_t>(i);
      if (type == ZON_TAGTYPE_ASCII) {
        choices.values.push_back("\"" + ChoiceText(host, id, index) + "\"");
        // A text choice has no second text, but `texts` must stay as long as `values`: Listed and
        // ReadTag use one index for both.
        choices.texts.emplace_back();
      } else {
        choices.values.push_back(Number(host, ZON_CHOICE_GET_LONG, ZON_CHOICE_GET_RATIONAL, rational, id, index));
        choices.texts.push_back(ChoiceText(host, id, index));
      }
    }
  } else if (flags & ZONCHOICEFLAG_ANY) {
    choices.kind = TagChoices::Kind::Any;
  }
  return choices;
}

}  // namespace

// Asks tag 0, whose length is the number of tags and whose values are their ids. It stops at the
// first failure and returns the ids read up to then, so the caller has to look at `answer` to know
// whether the list is whole.
std::vector<uint16_t> ListTags(const DriverHost& host, int32_t& answer) {
  std::vector<uint16_t> ids;
  int32_t count = 0;
  answer = host.Send(ZON_TAG_GET_LENGTH, TagParam(0), Addr(&count));
  for (int32_t i = 0; answer >= 0 && i < count; ++i) {
    int32_t id = 0;
    answer = host.Send(ZON_TAG_GET_LONG, TagParam(0, static_cast<uint32_t>(i)), Addr(&id));
    if (answer >= 0) ids.push_back(static_cast<uint16_t>(id));
  }
  // Positive answers count as success and are given to the caller as 0.
  if (answer > 0) answer = 0;
  return ids;
}

// A failed request ends the reading but not the report: `error` is set and what was filled in
// before stays. Value and choices are assigned only after the last request, so they are empty
// then; the type is empty too if asking for it was what failed.
TagReport ReadTag(const DriverHost& host, uint16_t id, size_t valueLimit) {
  TagReport tag;
  tag.id = id;
  tag.name = TagName(id);
  try {
    uint16_t type = 0;
    Check(host.Send(ZON_TAG_GET_TYPE, TagParam(id), Addr(&type)));
    tag.type = TypeName(type);
    // The value first: the driver works some lists out as it answers the value (the scanners).
    size_t total = 0;
    std::vector<std::string> values = ReadValues(host, id, type, valueLimit, total);
    // Reads the list without a limit, so that the current value can be found among the choices
    // wherever it stands.
    const TagChoices choices = ReadChoicesOf(host, id, type, 0);
    if (total == 1 && type != ZON_TAGTYPE_ASCII) {
      // A single number with the text of the choice it is.
      const auto it = std::find(choices.values.begin(), choices.values.end(), values.front());
      // Both sides were formatted by Number, so equal numbers have equal text: value "3" matches
      // choice "3" and becomes "3 (Feeder)". A range leaves `values` empty and so never matches.
      if (it != choices.values.end()) values.front() = WithText(values.front(), choices.texts[it - choices.values.begin()]);
    }
    tag.value = Joined(values, total);
    switch (choices.kind) {
      case TagChoices::Kind::Range:
        tag.choices = "range " + choices.first + ".." + choices.last + " step " + choices.step;
        break;
      case TagChoices::Kind::List: tag.choices = "list " + choices.Listed(); break;
      case TagChoices::Kind::Any: tag.choices = "any"; break;
      case TagChoices::Kind::None: tag.choices = "-"; break;
    }
    if (const std::string unit = TagUnit(id); !unit.empty()) {
      tag.value += " (" + unit + ")";
      tag.choices += " (" + unit + ")";
    }
  } catch (const Failure& failure) {
    tag.error = host.Describe(failure.answer);
  }
  return tag;
}

std::string TagChoices::Listed() const {
  std::vector<std::string> items;
  for (size_t i = 0; i < values.size(); ++i) items.push_back(WithText(values[i], texts[i]));
  return Joined(items, count);
}

// A step of 1 or 0 goes unsaid: 0, 100 and step 5 give "0 to 100 in steps of 5", step 1 just "0 to
// 100". Any and None both give an empty text.
std::string TagChoices::Describe() const {
  switch (kind) {
    case Kind::Range:
      return first + " to " + last + (unit.empty() ? "" : " " + unit) +
             (step == "1" || step == "0" ? "" : " in steps of " + step);
    case Kind::List: return Listed();
    default: return {};
  }
}

// A failure drops whatever was read and gives kind None, which a caller cannot tell from a tag
// without choice flags.
TagChoices ReadChoices(const DriverHost& host, uint16_t id, size_t listLimit) {
  try {
    uint16_t type = 0;
    Check(host.Send(ZON_TAG_GET_TYPE, TagParam(id), Addr(&type)));
    TagChoices choices = ReadChoicesOf(host, id, type, listLimit);
    choices.unit = TagUnit(id);
    return choices;
  } catch (const Failure&) {
    return {};
  }
}

// "0x100" and "256" both give 256. A bare "0x" is too short to count as hexadecimal and fails as a
// decimal at the x. `id` is written only on success.
bool ParseTagId(const std::string& text, uint16_t& id) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  // Refuses overflow, trailing characters such as "12a", empty text and values beyond 16 bits; 0
  // is refused too, being the id ListTags uses for the list itself.
  if (error != std::errc() || end != last || first == last || value == 0 || value > 0xFFFF) return false;
  id = static_cast<uint16_t>(value);
  return true;
}

void PrintTagTable(std::ostream& out, const std::vector<TagReport>& tags) {
  // The starting widths are those of the headings "name" and "value".
  size_t nameWidth = 4;
  size_t valueWidth = 5;
  for (const auto& t : tags) {
    nameWidth = std::max(nameWidth, t.name.size());
    // Capped at 40 so that one long value does not widen every row; pad never cuts, so such a
    // value only pushes its own row's choices to the right.
    valueWidth = std::max(valueWidth, std::min<size_t>(t.value.size(), 40));
  }
  auto pad = [](const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
  };
  out << pad("id", 6) << "  " << pad("name", nameWidth) << "  " << pad("type", 8) << "  "
      << pad("value", valueWidth) << "  choices\n";
  for (const auto& t : tags) {
    // Six characters for "0x" and four digits, and the terminator.
    char id[8];
    std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(t.id));
    out << id << "  " << pad(t.name, nameWidth) << "  ";
    // A failed tag shows its error in place of value and choices, with the type if it was learnt.
    if (!t.error.empty()) {
      out << pad(t.type.empty() ? "-" : t.type, 8) << "  " << "error: " << t.error << "\n";
      continue;
    }
    out << pad(t.type, 8) << "  " << pad(t.value, valueWidth) << "  " << t.choices << "\n";
  }
}

void PrintTag(std::ostream& out, const TagReport& t) {
  char id[8];
  std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(t.id));
  out << "id       " << id << " (" << t.id << ")\n"
      << "name     " << t.name << "\n";
  if (!t.type.empty()) out << "type     " << t.type << "\n";
  // Value and choices are empty after a failure, so the error ends the output.
  if (!t.error.empty()) {
    out << "error    " << t.error << "\n";
    return;
  }
  out << "value    " << t.value << "\n"
      << "choices  " << t.choices << "\n";
}

}  // namespace km::tools
