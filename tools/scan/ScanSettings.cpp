#include "scan/ScanSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "scan/DriverHost.h"
#include "scan/HostTags.h"
#include "scan/TagReport.h"

namespace km::tools {
namespace {

using namespace km::tools::tags;

// The list choices a message shows.
constexpr size_t kChoicesShown = 12;

template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "<number><suffix>" with a whole number; the number, or nothing.
std::optional<uint32_t> NumberBefore(const std::string& text, const std::string& suffix) {
  if (text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  uint32_t n = 0;
  const char* last = text.data() + text.size() - suffix.size();
  const auto [end, error] = std::from_chars(text.data(), last, n);
  if (error != std::errc() || end != last) return std::nullopt;
  return n;
}

// A number as the driver takes it: a whole number for a long setting, an exact fraction for a
// rational one.
struct Number {
  int64_t numerator = 0;
  int64_t denominator = 1;
  double Value() const { return static_cast<double>(numerator) / static_cast<double>(denominator); }
};

// The number n/d in its lowest terms, the denominator positive, when both fit 32 bits.
// The sign and the magnitudes are worked apart, unsigned: the lowest 64-bit number has no
// positive counterpart.
std::optional<Number> Fraction(int64_t n, int64_t d) {
  if (d == 0) return std::nullopt;
  const bool negative = (n < 0) != (d < 0);
  uint64_t un = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  uint64_t ud = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  if (const uint64_t g = std::gcd(un, ud); g > 1) un /= g, ud /= g;
  const uint64_t most = negative ? uint64_t{1} << 31 : uint64_t{INT32_MAX};
  if (un > most || ud > uint64_t{INT32_MAX}) return std::nullopt;
  return Number{negative ? -static_cast<int64_t>(un) : static_cast<int64_t>(un), static_cast<int64_t>(ud)};
}

// The number a text gives a setting of the type when it is read whole: a whole number for a long
// setting; a whole or decimal number, or n/d with d not 0, for a rational one; nothing for any
// other text.
std::optional<Number> NumberOf(const std::string& text, uint16_t type) {
  const char* first = text.data();
  const char* last = first + text.size();
  int64_t n = 0;
  if (type != ZON_TAGTYPE_RATIONAL) {
    const auto [end, error] = std::from_chars(first, last, n);
    if (text.empty() || error != std::errc() || end != last) return std::nullopt;
    return Fraction(n, 1);
  }
  if (const size_t slash = text.find('/'); slash != std::string::npos) {
    int64_t d = 0;
    const auto [nEnd, nError] = std::from_chars(first, first + slash, n);
    const auto [dEnd, dError] = std::from_chars(first + slash + 1, last, d);
    if (slash == 0 || nError != std::errc() || nEnd != first + slash || dError != std::errc() || dEnd != last ||
        slash + 1 == text.size()) {
      return std::nullopt;
    }
    return Fraction(n, d);
  }
  // A decimal number: its digits over a power of ten.
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string digits = point == std::string::npos ? std::string() : text.substr(point + 1);
  if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::string joined = whole + digits;
  const auto [end, error] = std::from_chars(joined.data(), joined.data() + joined.size(), n);
  if (joined.empty() || whole == "-" || error != std::errc() || end != joined.data() + joined.size() ||
      (point != std::string::npos && digits.empty())) {
    return std::nullopt;
  }
  int64_t d = 1;
  for (size_t i = 0; i < digits.size(); ++i) d *= 10;
  return Fraction(n, d);
}

// A number as the messages show it.
std::string Shown(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

bool SameNumber(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

// The value a tag keeps, as a number or a text (neither when the driver does not say).
struct KeptValue {
  uint16_t id = 0;
  std::optional<double> number;
  std::optional<std::string> text;

  bool operator==(const KeptValue& other) const {
    if (number.has_value() != other.number.has_value() || text != other.text) return false;
    return !number || SameNumber(*number, *other.number);
  }
};

// A setting the command line has made: how it was given ("--mode gray", "Gamma=1"), the tags it
// set and the values the driver kept for them.
struct GivenSetting {
  std::string label;
  std::vector<uint16_t> ids;
  std::vector<KeptValue> kept;
  std::string setting;  // what is given ("--mode", "--set BitsPerSample"): given again, its later value wins
};

// The order the settings are made in, for a message about a later one that undoes an earlier one.
constexpr const char kSettingOrder[] =
    " (the settings are made in this order: --resolution, --mode, --source, each --set as given, then -l -t -x -y)";

struct Setter {
  const DriverHost& host;
  SettingFailure& failure;
  // The settings made before the one being set, in order: what may make a tag unavailable.
  std::vector<GivenSetting> given = {};
  // "--source duplex and ScanType=3": both sides asked for with the feeder's scan type, which
  // reads both only with blank skip.
  std::string bothSidesByFeeder = {};

  bool Fail(const std::string& message, bool badValue) {
    failure = SettingFailure{message, badValue};
    return false;
  }

  // "; its choices: ..." for a message about the tag's value, empty when any value goes.
  std::string ChoicesOf(uint16_t id, const std::string& whose = "its") const {
    const std::string choices = ReadChoices(host, id, kChoicesShown).Describe();
    return choices.empty() ? std::string() : "; " + whose + " choices: " + choices;
  }

  bool Refuse(uint16_t id, const std::string& shown) {
    return Fail("not a value " + Label(id) + " takes: " + shown + ChoicesOf(id), true);
  }

  std::string Label(uint16_t id) const {
    const std::string name = TagName(id);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(id));
    return name == "?" ? std::string(hex) : name;
  }

  // A request whose refusal makes the value a bad one.
  bool Request(uint16_t code, uint16_t id, uintptr_t value, const std::string& shown) {
    const int32_t answer = host.Send(code, id, value);
    if (answer >= 0) return true;
    return Fail("the driver refuses " + Label(id) + "=" + shown + ": " + host.Describe(answer), true);
  }

  bool Type(uint16_t id, uint16_t& type) {
    const int32_t answer = host.Send(ZON_TAG_GET_TYPE, id, Addr(&type));
    if (answer >= 0) return true;
    return Fail("the driver has no setting " + Label(id) + ": " + host.Describe(answer), true);
  }

  // Whether the tag's value now is one of its choices: on its list, or within its range; refused
  // with its choices when it is not.
  bool Permitted(uint16_t id, const std::string& shown) {
    uint16_t type = 0;
    if (!Type(id, type)) return false;
    bool ok = true;
    if (type == ZON_TAGTYPE_ASCII) {
      const std::vector<std::string> texts = ChoiceTexts(id);
      const auto current = CurrentText(id);
      ok = texts.empty() || !current || std::find(texts.begin(), texts.end(), *current) != texts.end();
    } else if (const auto current = CurrentNumber(id, type)) {
      ok = Offered(id, type, *current);
    }
    return ok || Refuse(id, shown);
  }

  // A long or rational tag's value now, or nothing when the driver does not say.
  std::optional<double> CurrentNumber(uint16_t id, uint16_t type) const {
    if (type == ZON_TAGTYPE_RATIONAL) {
      int32_t r[2] = {0, 1};
      if (host.Send(ZON_TAG_GET_RATIONAL, id, Addr(r)) < 0 || r[1] == 0) return std::nullopt;
      return static_cast<double>(r[0]) / r[1];
    }
    int32_t l = 0;
    if (host.Send(ZON_TAG_GET_LONG, id, Addr(&l)) < 0) return std::nullopt;
    return l;
  }

  // A text tag's value now, or nothing when the driver does not say.
  std::optional<std::string> CurrentText(uint16_t id) const {
    char current[1024] = "";
    if (host.Send(ZON_TAG_GET_ASCII, id | (static_cast<uintptr_t>(sizeof current - 1) << 16), Addr(current)) < 0) {
      return std::nullopt;
    }
    return std::string(current);
  }

  // The texts of a tag's list of choices (none when it has no list).
  std::vector<std::string> ChoiceTexts(uint16_t id) const {
    std::vector<std::string> texts;
    uint32_t flags = 0;
    if (host.Send(ZON_CHOICE_GET_FLAGS, id, Addr(&flags)) < 0 || !(flags & ZONCHOICEFLAG_LIST)) return texts;
    uint16_t count = 0;
    host.Send(ZON_CHOICE_GET_COUNT, id, Addr(&count));
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t length = 0;
      if (host.Send(ZON_CHOICE_GET_ASCII_LEN, id | (i << 16), Addr(&length)) < 0) continue;
      std::vector<char> entry(static_cast<size_t>(length) + 1, '\0');
      if (host.Send(ZON_CHOICE_GET_ASCII, id | (i << 16), Addr(entry.data())) < 0) continue;
      entry.back() = '\0';
      texts.emplace_back(entry.data());
    }
    return texts;
  }

  // The choice a text names: the choice itself, or the one whose name before " - " is the text
  // ("A4" for "A4 - 210 x 297 mm"), letter case aside; else the text as given.
  std::string ChoiceNamed(uint16_t id, const std::string& value) const {
    const std::string wanted = Lower(value);
    const std::vector<std::string> texts = ChoiceTexts(id);
    for (const std::string& text : texts) {
      if (Lower(text) == wanted) return text;
    }
    for (const std::string& text : texts) {
      const size_t dash = text.find(" - ");
      if (dash != std::string::npos && Lower(text.substr(0, dash)) == wanted) return text;
    }
    return value;
  }

  // A choice's number of a setting of the type, at `index` (ZON_CHOICE_INDEX_FIRST, ..._LAST).
  std::optional<Number> ChoiceAt(uint16_t id, uint16_t type, uint32_t index) const {
    const uintptr_t at = id | (static_cast<uintptr_t>(index & 0xFFFF) << 16);
    if (type == ZON_TAGTYPE_RATIONAL) {
      int32_t r[2] = {0, 1};
      if (host.Send(ZON_CHOICE_GET_RATIONAL, at, Addr(r)) < 0) return std::nullopt;
      return Fraction(r[0], r[1]);
    }
    int32_t l = 0;
    if (host.Send(ZON_CHOICE_GET_LONG, at, Addr(&l)) < 0) return std::nullopt;
    return Fraction(l, 1);
  }

  // The number of the choice whose text is `text`, or nothing.
  std::optional<Number> ChoiceNumber(uint16_t id, uint16_t type, const std::string& text) const {
    const std::vector<std::string> texts = ChoiceTexts(id);
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] == text) return ChoiceAt(id, type, static_cast<uint32_t>(i));
    }
    return std::nullopt;
  }

  // Whether the setting's choices, as the driver answers them, offer the number: on its list, or
  // within its range. A setting that does not answer, or takes any value, offers it. The one
  // reading of a number setting's choices, before a value is set and of the value it keeps.
  bool Offered(uint16_t id, uint16_t type, double wanted) const {
    uint32_t flags = 0;
    if (host.Send(ZON_CHOICE_GET_FLAGS, id, Addr(&flags)) < 0) return true;
    if (flags & ZONCHOICEFLAG_RANGE) {
      const auto lo = ChoiceAt(id, type, ZON_CHOICE_INDEX_FIRST);
      const auto hi = ChoiceAt(id, type, ZON_CHOICE_INDEX_LAST);
      return !lo || !hi || (wanted >= lo->Value() - 1e-9 && wanted <= hi->Value() + 1e-9);
    }
    if (!(flags & ZONCHOICEFLAG_LIST)) return true;
    uint16_t count = 0;
    host.Send(ZON_CHOICE_GET_COUNT, id, Addr(&count));
    for (uint32_t i = 0; i < count; ++i) {
      if (const auto entry = ChoiceAt(id, type, i); entry && SameNumber(entry->Value(), wanted)) return true;
    }
    return count == 0;
  }

  // A choice of the setting other than `now`: the end of its range or the entry of its list
  // furthest along that is not it.
  std::optional<Number> OtherChoice(uint16_t id, uint16_t type, double now) const {
    uint32_t flags = 0;
    if (host.Send(ZON_CHOICE_GET_FLAGS, id, Addr(&flags)) < 0) return std::nullopt;
    std::vector<uint32_t> indexes;
    if (flags & ZONCHOICEFLAG_RANGE) {
      indexes = {static_cast<uint32_t>(ZON_CHOICE_INDEX_LAST), static_cast<uint32_t>(ZON_CHOICE_INDEX_FIRST)};
    } else if (flags & ZONCHOICEFLAG_LIST) {
      uint16_t count = 0;
      host.Send(ZON_CHOICE_GET_COUNT, id, Addr(&count));
      for (uint32_t i = count; i-- > 0;) indexes.push_back(i);
    }
    for (uint32_t index : indexes) {
      if (const auto choice = ChoiceAt(id, type, index); choice && !SameNumber(choice->Value(), now)) return choice;
    }
    return std::nullopt;
  }

  // A long or rational tag's value now as the driver gives it, or nothing.
  std::optional<Number> ExactNow(uint16_t id, uint16_t type) const {
    int32_t r[2] = {0, 1};
    if (type == ZON_TAGTYPE_RATIONAL) {
      if (host.Send(ZON_TAG_GET_RATIONAL, id, Addr(r)) < 0) return std::nullopt;
      return Fraction(r[0], r[1]);
    }
    if (host.Send(ZON_TAG_GET_LONG, id, Addr(r)) < 0) return std::nullopt;
    return Number{r[0], 1};
  }

  // Sets a number as a number of the setting's kind: no unit of the driver's texts applies.
  int32_t SendNumber(uint16_t id, uint16_t type, const Number& n) const {
    if (type == ZON_TAGTYPE_RATIONAL) {
      int32_t r[2] = {static_cast<int32_t>(n.numerator), static_cast<int32_t>(n.denominator)};
      return host.Send(ZON_TAG_SET_RATIONAL, id, Addr(r));
    }
    return host.Send(ZON_TAG_SET_LONG, id, static_cast<uint32_t>(static_cast<int32_t>(n.numerator)));
  }

  // Whether the setting reads the number after it is set to it.
  bool Keeps(uint16_t id, uint16_t type, const Number& n) const {
    if (SendNumber(id, type, n) < 0) return false;
    const auto now = CurrentNumber(id, type);
    return now && SameNumber(*now, n.Value());
  }

  // Whether the driver takes the number as another value of its own (a preset level): from
  // another of the setting's choices, which the setting keeps, the number moves it. The setting
  // is left as the number sets it.
  bool Moves(uint16_t id, uint16_t type, const Number& n, double now) const {
    const auto other = OtherChoice(id, type, now);
    if (!other || !Keeps(id, type, *other)) {
      SendNumber(id, type, n);
      return false;
    }
    if (SendNumber(id, type, n) < 0) return false;
    const auto moved = CurrentNumber(id, type);
    return moved && !SameNumber(*moved, other->Value());
  }

  // A value given as a text, read whole: a number of the setting's kind, or one of its choices
  // by its text ("Duplex" for ScanType, "A4" for "A4 - 210 x 297 mm"). A number goes to the
  // driver as a number, in the setting's own unit as its choices give it (the inch settings in
  // inches whatever Units selects), and is taken when the setting keeps it. One it does not keep
  // is refused: unavailable with a setting given before it, which put back to its default lets
  // the setting keep it, or with the settings in force; but a value the driver turns into
  // another of its own (Brightness's -2, -1 and 0 are its preset levels) is taken as it keeps it.
  bool Text(uint16_t id, const std::string& value) {
    uint16_t type = 0;
    if (!Type(id, type)) return false;
    const std::string choice = ChoiceNamed(id, value);
    if (type != ZON_TAGTYPE_ASCII) {
      std::optional<Number> wanted = NumberOf(value, type);
      if (!wanted) {
        wanted = ChoiceNumber(id, type, choice);
        if (!wanted) return Refuse(id, value);  // neither: the driver is not asked at all
      }
      if (!Offered(id, type, wanted->Value())) {
        // Off the choices the settings made before leave it: named when one of them is the cause.
        const auto stays = CurrentNumber(id, type);
        if (const auto cause = UnavailableWith(id, type, *wanted, std::nullopt); cause && stays)
          return Unavailable(id, value, *cause, *stays);
        return Refuse(id, value);
      }
      const int32_t answer = SendNumber(id, type, *wanted);
      if (answer < 0) return Fail("the driver refuses " + Label(id) + "=" + value + ": " + host.Describe(answer), true);
      const auto now = CurrentNumber(id, type);
      if (!now || SameNumber(wanted->Value(), *now)) return true;
      if (const auto cause = UnavailableWith(id, type, *wanted, *now)) return Unavailable(id, value, *cause, *now);
      if (Moves(id, type, *wanted, *now)) return true;
      return Unavailable(id, value, "these settings", *now);
    }
    // A text setting with a list takes one of its choices: a text the driver leaves unused is a bad value.
    if (!Request(ZON_TAG_SET_ASCII, id, Addr(choice.c_str()), value) || !Permitted(id, value)) return false;
    if (ChoiceTexts(id).empty() || CurrentText(id).value_or(choice) == choice) return true;
    return Refuse(id, value);
  }

  // The setting given earlier on the command line that makes `id` leave the number unused: the
  // one whose settings, put back to their defaults, let `id` take it: keep it, or move to
  // another value than the one it `stays` at (a number the driver turns into a level of its own).
  // Each is set back as it was after the look, and `id` to what it was; nothing when none does it
  // alone.
  std::optional<std::string> UnavailableWith(uint16_t id, uint16_t type, const Number& wanted,
                                             std::optional<double> stays) const {
    const auto before = ExactNow(id, type);
    for (auto it = given.rbegin(); it != given.rend(); ++it) {
      if (std::find(it->ids.begin(), it->ids.end(), id) != it->ids.end()) continue;
      std::vector<std::tuple<uint16_t, uint16_t, Number>> was;
      for (uint16_t other : it->ids) {
        uint16_t otherType = 0;
        if (host.Send(ZON_TAG_GET_TYPE, other, Addr(&otherType)) < 0 || otherType == ZON_TAGTYPE_ASCII) continue;
        int32_t r[2] = {0, 1};
        int32_t l = 0;
        if (otherType == ZON_TAGTYPE_RATIONAL && host.Send(ZON_TAG_GET_RATIONAL, other, Addr(r)) >= 0) {
          if (const auto v = Fraction(r[0], r[1])) was.emplace_back(other, otherType, *v);
        } else if (otherType != ZON_TAGTYPE_RATIONAL && host.Send(ZON_TAG_GET_LONG, other, Addr(&l)) >= 0) {
          was.emplace_back(other, otherType, Number{l, 1});
        }
      }
      if (was.empty()) continue;
      for (const auto& [other, otherType, v] : was) host.Send(ZON_TAG_SET_DEFAULT, other, 0);
      bool frees = Offered(id, type, wanted.Value()) && SendNumber(id, type, wanted) >= 0;
      if (frees) {
        const auto freed = CurrentNumber(id, type);
        frees = freed && (SameNumber(*freed, wanted.Value()) || (stays && !SameNumber(*freed, *stays)));
      }
      for (const auto& [other, otherType, v] : was) SendNumber(other, otherType, v);
      if (before) SendNumber(id, type, *before);
      if (frees) return it->label;
    }
    return std::nullopt;
  }

  // The refusal of a value an unavailable setting leaves unused, naming what makes it so.
  bool Unavailable(uint16_t id, const std::string& shown, const std::string& cause, double stays) {
    const std::string label = Label(id);
    return Fail("the driver leaves " + label + "=" + shown + " unused: " + label + " is unavailable with " + cause +
                    " (it stays at " + Shown(stays) + ")",
                true);
  }

  // The value `id` keeps now.
  KeptValue KeptNow(uint16_t id) const {
    KeptValue now{id, std::nullopt, std::nullopt};
    uint16_t type = 0;
    if (host.Send(ZON_TAG_GET_TYPE, id, Addr(&type)) < 0) return now;
    if (type == ZON_TAGTYPE_ASCII) {
      now.text = CurrentText(id);
    } else {
      now.number = CurrentNumber(id, type);
    }
    return now;
  }

  static std::string ShownKept(const KeptValue& value) {
    if (value.text) return "\"" + *value.text + "\"";
    return value.number ? Shown(*value.number) : std::string("another value");
  }

  // Takes the setting just made as given, with the values the driver keeps for its tags, once
  // every setting made before it still keeps the values it gave: one that a later setting undoes
  // is refused, the later one named, whatever the order; an option and a --set of a tag it sets
  // too are two settings, which agree only on the same value. The same setting given again
  // replaces its earlier value.
  bool Given(const std::string& label, const std::vector<uint16_t>& ids, const std::string& setting = {}) {
    GivenSetting latest{label, ids, {}, setting.empty() ? label : setting};
    for (uint16_t id : ids) latest.kept.push_back(KeptNow(id));
    for (GivenSetting& earlier : given) {
      if (earlier.setting == latest.setting) earlier.kept.clear();
      for (const KeptValue& was : earlier.kept) {
        const KeptValue now = KeptNow(was.id);
        if (now == was) continue;
        // Both sides with the feeder's scan type, which reads both when blank skip is on: known
        // once every setting is made.
        if (earlier.setting == "--source" && was.id == kScanType && was.number == kScanTypeDuplex &&
            now.number == kScanTypeFeeder) {
          bothSidesByFeeder = earlier.label + " and " + label;
          continue;
        }
        return Fail("the driver leaves " + earlier.label + " unused: " + label + ", made after it, sets " +
                        Label(was.id) + " to " + ShownKept(now) + kSettingOrder,
                    true);
      }
    }
    given.push_back(std::move(latest));
    return true;
  }

  // The program's own change of a tag a setting gave: its value as the driver keeps it now.
  void Retake(uint16_t id) {
    for (GivenSetting& earlier : given)
      for (KeptValue& value : earlier.kept)
        if (value.id == id) value = KeptNow(id);
  }

  // Sets a number and makes sure the driver keeps it.
  bool Kept(uint16_t id, int32_t value) {
    if (!Long(id, value)) return false;
    const auto now = CurrentNumber(id, ZON_TAGTYPE_LONG);
    if (now && SameNumber(*now, value)) return true;
    return Refuse(id, std::to_string(value));
  }

  // Whether a number is among a list tag's choices.
  bool Offers(uint16_t id, int32_t value) const {
    const TagChoices choices = ReadChoices(host, id, 0);
    if (choices.kind != TagChoices::Kind::List) return true;
    return std::find(choices.values.begin(), choices.values.end(), std::to_string(value)) != choices.values.end();
  }

  // The modes the scanner's sample and bit choices make, as --mode names them.
  std::string ModesOffered() const {
    const TagChoices samples = ReadChoices(host, kSamplesPerPixel, 0);
    const TagChoices bits = ReadChoices(host, kBitsPerSample, 0);
    std::string modes;
    auto add = [&modes](const std::string& mode) { modes += (modes.empty() ? "" : ", ") + mode; };
    for (const std::string& s : samples.values) {
      for (const std::string& b : bits.values) {
        if (s == "1" && b == "1") add("lineart");
        else if (s == "1" && b == "8") add("gray");
        else if (s == "1" && (b == "2" || b == "4")) add(std::to_string(1 << std::stoi(b)) + "-level Gray");
        else if (s == "3" && b == "8") add("color");
      }
    }
    return modes;
  }

  bool Long(uint16_t id, int32_t value) {
    uint16_t type = 0;
    const std::string shown = std::to_string(value);
    return Type(id, type) && Request(ZON_TAG_SET_LONG, id, static_cast<uint32_t>(value), shown) &&
           Permitted(id, shown);
  }

  bool Resolution(uint16_t id, double& dpi) {
    int32_t r[2] = {0, 1};
    const int32_t answer = host.Send(ZON_TAG_GET_RATIONAL, id, Addr(r));
    if (answer < 0) return Fail("reading " + Label(id) + " failed: " + host.Describe(answer), false);
    dpi = r[1] != 0 ? static_cast<double>(r[0]) / r[1] : 0.0;
    if (dpi > 0) return true;
    return Fail("the driver has no resolution to measure the scan area with", false);
  }
};

}  // namespace

std::optional<ModeFormat> ParseMode(const std::string& text) {
  const std::string mode = Lower(text);
  if (mode == "lineart" || mode == "binary" || mode == "bw" || mode == "black and white") return ModeFormat{1, 1};
  if (mode == "gray" || mode == "grey") return ModeFormat{1, 8};
  if (mode == "color" || mode == "colour") return ModeFormat{3, 8};
  if (const auto levels = NumberBefore(mode, "-level gray")) {
    for (uint16_t bits : {1, 2, 4, 8}) {
      if (*levels == (1u << bits)) return ModeFormat{1, bits};
    }
  }
  if (const auto bits = NumberBefore(mode, "-bit color"); bits && *bits == 24) return ModeFormat{3, 8};
  return std::nullopt;
}

bool ApplySettings(const DriverHost& host, const ScanOptions& options, SettingFailure& failure) {
  Setter set{host, failure};
  if (options.resolution) {
    if (!set.Text(kXResolution, *options.resolution) || !set.Text(kYResolution, *options.resolution) ||
        !set.Given("--resolution " + *options.resolution, {kXResolution, kYResolution}, "--resolution")) {
      return false;
    }
  }
  if (options.mode) {
    const auto format = ParseMode(*options.mode);
    if (!format) return set.Fail("not a mode: " + *options.mode + " (lineart, gray or color)", true);
    // A mode the scanner does not have is left unused by the driver, which would then scan in the
    // mode it keeps.
    SettingFailure unused;
    Setter quiet{host, unused};
    if (!quiet.Kept(kSamplesPerPixel, format->samples) || !quiet.Kept(kBitsPerSample, format->bits)) {
      const std::string modes = set.ModesOffered();
      return set.Fail("not a mode the scanner takes: " + *options.mode + (modes.empty() ? "" : "; its modes: " + modes),
                      true);
    }
    if (!set.Given("--mode " + *options.mode, {kSamplesPerPixel, kBitsPerSample}, "--mode")) return false;
  }
  if (options.source == ScanSource::Back && !set.Offers(kScanType, kScanTypeBackOnly)) {
    return set.Fail("the scanner cannot scan the back side alone (" + set.Label(kScanType) + " " +
                        std::to_string(kScanTypeBackOnly) + ")" + set.ChoicesOf(kScanType, set.Label(kScanType) + "'s"),
                    true);
  }
  if (options.source) {
    const int32_t type = *options.source == ScanSource::Duplex ? kScanTypeDuplex
                         : *options.source == ScanSource::Back ? kScanTypeBackOnly
                                                                : kScanTypeFeeder;
    // A scan type the scanner does not offer is left unused by the driver, which would then scan
    // the sides of the type it keeps.
    if (!set.Kept(kScanType, type)) return false;
    if (!set.Given(std::string("--source ") + (*options.source == ScanSource::Duplex ? "duplex"
                                               : *options.source == ScanSource::Back ? "back"
                                                                                      : "front"),
                   {kScanType}, "--source")) {
      return false;
    }
  }
  bool scanTypeGiven = false;
  const auto blankSkip = TagIdByName("TagBlankSkip");
  const bool scanTypeSet = std::any_of(options.settings.begin(), options.settings.end(),
                                       [](const auto& s) { return TagIdByName(s.first) == kScanType; });
  for (const auto& [name, value] : options.settings) {
    const auto id = TagIdByName(name);
    if (!id) return set.Fail("the driver has no setting " + name, true);
    if (*id == 0) return set.Fail("the driver keeps " + name + " to itself: a host cannot set it", true);
    if (!set.Text(*id, value) || !set.Given(name + "=" + value, {*id}, "--set " + TagName(*id))) return false;
    scanTypeGiven = scanTypeGiven || *id == kScanType;
    // Both sides with blank skip take the feeder's scan type as soon as blank skip is on, so that
    // the blank-skip settings given after it (its level, BlankSkipSlice) are made where they apply.
    if (blankSkip && *id == *blankSkip && !scanTypeSet && options.source == ScanSource::Duplex &&
        set.CurrentNumber(*id, ZON_TAGTYPE_LONG).value_or(0) != 0 &&
        set.CurrentNumber(kScanType, ZON_TAGTYPE_LONG) == kScanTypeDuplex && set.Offers(kScanType, kScanTypeFeeder)) {
      if (!set.Kept(kScanType, kScanTypeFeeder)) return false;
      set.Retake(kScanType);
    }
  }
  // Blank sides are skipped on both sides by the feeder scan type, which reads both sides when
  // blank skip is on; the duplex scan type keeps every side. No scan type skips blank fronts
  // alone: fronts asked for with blank skip would bring the backs that are not blank too.
  const bool skipping = blankSkip && set.CurrentNumber(*blankSkip, ZON_TAGTYPE_LONG).value_or(0) != 0;
  if (!skipping && !set.bothSidesByFeeder.empty()) {
    return set.Fail(set.bothSidesByFeeder + " do not go together: " + set.Label(kScanType) + "=" +
                        std::to_string(kScanTypeFeeder) + " reads the fronts alone unless blank skip (" +
                        (blankSkip ? set.Label(*blankSkip) : std::string("TagBlankSkip")) + "=1) is on",
                    true);
  }
  if (skipping && options.source == ScanSource::Front) {
    return set.Fail("--source front and " + set.Label(*blankSkip) + "=1 do not go together: blank skip reads both "
                        "sides of every sheet and keeps each side that is not blank, backs too; give --source "
                        "duplex to skip blank sides, or leave " + set.Label(*blankSkip) + " off to scan fronts only",
                    true);
  }
  // A blank-skip level given before blank skip was on was made where it did not apply (the level
  // the blank test reads follows BlankSkipSlice only while blank skip is on): made again.
  if (skipping) {
    for (const auto& [name, value] : options.settings) {
      const auto id = TagIdByName(name);
      if (id && TagName(*id).rfind("BlankSkipSlice", 0) == 0 && !set.Text(*id, value)) return false;
    }
  }
  if (skipping && set.CurrentNumber(kScanType, ZON_TAGTYPE_LONG) == kScanTypeDuplex) {
    const std::string skipping = set.Label(kScanType) + "=" + std::to_string(kScanTypeFeeder);
    if (scanTypeGiven) {
      return set.Fail("blank sides are kept with " + set.Label(kScanType) + "=" + std::to_string(kScanTypeDuplex) +
                          ": give --set " + skipping + " to skip them on both sides",
                      true);
    }
    if (!set.Offers(kScanType, kScanTypeFeeder)) {
      return set.Fail("the scanner has no scan type that skips blank sides on both sides: leave " +
                          set.Label(*blankSkip) + " off or scan one side",
                      true);
    }
    if (!set.Kept(kScanType, kScanTypeFeeder)) return false;
    set.Retake(kScanType);
  }
  if (options.left || options.top || options.width || options.height) {
    double xDpi = 0, yDpi = 0;
    if (!set.Resolution(kXResolution, xDpi) || !set.Resolution(kYResolution, yDpi)) return false;
    auto pixels = [](double mm, double dpi) { return static_cast<int32_t>(std::lround(mm / 25.4 * dpi)); };
    // The edges first: the largest size depends on them. The driver keeps the area inside the
    // page size and no smaller than its least size: a value it moves is a bad value, not another
    // area scanned without a word.
    auto area = [&](const std::optional<double>& mm, const char* option, uint16_t id, double dpi) {
      if (!mm) return true;
      const int32_t wanted = pixels(*mm, dpi);
      if (!set.Long(id, wanted)) return false;
      // A pixel off is the rounding of a size in millimetres that ends at the page's edge.
      const auto now = set.CurrentNumber(id, ZON_TAGTYPE_LONG);
      if (!now || std::fabs(*now - wanted) <= 1) return set.Given(std::string(option) + " " + Shown(*mm), {id}, option);
      char text[160];
      if (*now > wanted) {
        std::snprintf(text, sizeof text, "the scan area is smaller than the scanner takes: %s %g mm, at least %.1f mm",
                      option, *mm, *now * 25.4 / dpi);
      } else {
        std::snprintf(text, sizeof text, "the scan area reaches past the page: %s %g mm, the page allows %.1f mm",
                      option, *mm, *now * 25.4 / dpi);
      }
      return set.Fail(text, true);
    };
    if (!area(options.left, "-l", kXPosition, xDpi) || !area(options.top, "-t", kYPosition, yDpi) ||
        !area(options.width, "-x", kImageWidth, xDpi) || !area(options.height, "-y", kImageLength, yDpi)) {
      return false;
    }
  }
  return true;
}

std::optional<double> ScanResolution(const DriverHost& host) {
  int32_t r[2] = {0, 1};
  if (host.Send(ZON_TAG_GET_RATIONAL, kXResolution, Addr(r)) < 0 || r[1] == 0 || r[0] <= 0) return std::nullopt;
  return static_cast<double>(r[0]) / r[1];
}

}  // namespace km::tools
