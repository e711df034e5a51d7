// The simulator's settings: defaults and the small config file.
#include "devsim/Config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "devsim/CodePages.h"
#include "platform/paths.h"

namespace km::devsim {

namespace {

// Reads the simulator's settings from text. LoadConfigFile maps the path, reads the file and hands
// the text to ParseConfig, which splits it into "key = value" lines, checks each value and stores
// it in a SimConfig. ParsePageRecipe does the same for one generated sheet. The parsing helpers
// return nothing for bad input, and the first bad line ends ParseConfig with a message, so a
// half-read configuration is never returned.
std::string Trim(std::string s) {
  // Takes unsigned char because std::isspace is undefined for negative char values.
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
  // base() points just past the last character that is not a space. A string of spaces is already
  // empty by now, so nothing more is erased.
  s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
  return s;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Empty parts in the middle are kept, so "a::b" gives three. An empty string gives none, and a
// separator at the very end adds no part, so callers must check the count before indexing.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(Trim(part));
  return parts;
}

// An unsigned number, decimal or 0x-hexadecimal.
std::optional<uint32_t> ParseUnsigned(const std::string& text) {
  std::string t = Trim(text);
  int base = 10;
  // A bare "0x" is not stripped and fails below, because reading it as decimal stops at the x.
  // "0x1F" becomes "1F" in base 16, which is 31.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t = t.substr(2);
    base = 16;
  }
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  // The whole text must be used up, so "12abc" is refused. Signs and values above 32 bits are
  // refused as well.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

// A finite decimal number: "nan" and the infinities, which from_chars reads, are no size or angle.
std::optional<double> ParseNumber(const std::string& text) {
  const std::string t = Trim(text);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // As in ParseUnsigned, trailing characters make the text invalid.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Unknown words and empty text give no value rather than false, so a typing error is reported.
std::optional<bool> ParseBool(const std::string& text) {
  const std::string t = Lower(Trim(text));
  if (t == "1" || t == "yes" || t == "true" || t == "on") return true;
  if (t == "0" || t == "no" || t == "false" || t == "off") return false;
  return std::nullopt;
}

// Named paper: the sizes the KM-310's page-size setting offers, by the name before its " - ",
// in 1/1200 inch. "(JIS)" may be left out of a B size's name.
struct NamedPaper {
  // Must be in the form PaperName produces, or the entry can never match.
  const char* name;
  int32_t width;
  int32_t length;
};
// Letter is 8.5 x 11 inch, so 10200 x 13200. A4's 210 mm is 210 / 25.4 * 1200 = 9921.
constexpr NamedPaper kNamedPapers[] = {
    {"letter", 10200, 13200},       {"legal", 10200, 16800},
    {"a4", 9921, 14031},            {"a5", 6992, 9921},
    {"a5 (rotated)", 9921, 6992},   {"a6", 4961, 6992},
    {"a6 (rotated)", 6992, 4961},   {"b5 (jis)", 8598, 12142},
    {"b6 (jis)", 6047, 8598},       {"b6 (jis) (rotated)", 8598, 6047},
    {"scanner's maximum", 10209, 16800},
};

// A name in the form the table holds it: lower case, single spaces, "(jis)" after a B size.
std::string PaperName(const std::string& text) {
  std::string name;
  for (char c : Lower(Trim(text))) {
    // Skips leading and repeated spaces, so "A5   (Rotated)" still matches.
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += c;
  }
  // "b6 (rotated)" becomes "b6 (jis) (rotated)". Without a space, find returns npos and min moves
  // the insertion to the end, so "b5" becomes "b5 (jis)".
  if (name.size() >= 2 && name[0] == 'b' && name.find("(jis)") == std::string::npos)
    name.insert(std::min(name.find(' '), name.size()), " (jis)");
  return name;
}

// A paper size name or "<w>x<h>mm" / "<w>x<h>in", in 1/1200 inch.
std::optional<std::pair<int32_t, int32_t>> ParseSize(const std::string& text) {
  const std::string t = Lower(Trim(text));
  const std::string named = PaperName(text);
  // Names are tried before dimensions, and the result is width first, then length.
  for (const NamedPaper& paper : kNamedPapers) {
    if (named == paper.name) return std::pair{paper.width, paper.length};
  }
  double perUnit = 0;
  std::string dims;
  if (t.size() > 2 && t.ends_with("mm")) {
    // One inch is 25.4 mm, so a millimetre is about 47.24 units.
    perUnit = 1200.0 / 25.4;
    dims = t.substr(0, t.size() - 2);
  } else if (t.size() > 2 && t.ends_with("in")) {
    perUnit = 1200.0;
    dims = t.substr(0, t.size() - 2);
  } else {
    return std::nullopt;
  }
  // Neither unit suffix contains an x, so the first one found separates width from length.
  const auto x = dims.find('x');
  if (x == std::string::npos) return std::nullopt;
  auto w = ParseNumber(dims.substr(0, x));
  auto h = ParseNumber(dims.substr(x + 1));
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  // "210x297mm" gives 9921.26 and 14031.50 units, stored as 9921 and 14031, the same as the
  // table's A4. Sides under 12 units, 1/100 inch, are refused below.
  const double wu = *w * perUnit, hu = *h * perUnit;
  // At most 28 inch a side: larger paper does not pass the feeder.
  if (wu < 12 || hu < 12 || wu > 33600 || hu > 33600) return std::nullopt;
  // Both values are positive here, so adding 0.5 before the cast rounds to the nearest unit.
  return std::pair{static_cast<int32_t>(wu + 0.5), static_cast<int32_t>(hu + 0.5)};
}

}  // namespace

std::vector<std::string> PaperSizeNames() {
  std::vector<std::string> names;
  for (const NamedPaper& paper : kNamedPapers) names.emplace_back(paper.name);
  return names;
}

// Three sheets with default recipes. ParseConfig starts from a plain SimConfig instead, so these
// sheets are not mixed with those a config file asks for.
SimConfig DefaultConfig() {
  SimConfig c;
  c.generated = {PageRecipe{}, PageRecipe{}, PageRecipe{}};
  return c;
}

// Reads "kind[:size[:extra]]". The extra part is the text of a bar code or the angle of another
// sheet, so "a4" alone is no recipe but "text:a4:90" is.
std::optional<PageRecipe> ParsePageRecipe(const std::string& text) {
  auto parts = Split(text, ':');
  // Because the colon separates parts, bar code text cannot contain one: it would make a fourth
  // part and be refused.
  if (parts.empty() || parts.size() > 3) return std::nullopt;
  PageRecipe recipe;
  const std::string kind = Lower(parts[0]);
  if (kind == "text") recipe.kind = PageKind::Text;
  else if (kind == "blank") recipe.kind = PageKind::Blank;
  else if (kind == "skew") recipe.kind = PageKind::Skewed;
  else if (kind == "holes") recipe.kind = PageKind::Holes;
  else if (kind == "colour" || kind == "color") recipe.kind = PageKind::Colour;
  else if (kind == "grey" || kind == "gray") recipe.kind = PageKind::Grey;
  else if (kind == "code39") recipe.kind = PageKind::Code39;
  else if (kind == "code128") recipe.kind = PageKind::Code128;
  else if (kind.size() == 6 && kind.rfind("patch", 0) == 0) {
    recipe.kind = PageKind::Patch;
    // The sixth character selects the patch code in upper case, so "patcht" and "PatchT" both give
    // "T".
    recipe.code = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(kind[5]))));
    // Refuses characters that have no bar pattern, so a recipe with this kind can be printed.
    if (!IsCodeText(recipe.kind, recipe.code)) return std::nullopt;
  } else return std::nullopt;
  if (recipe.kind == PageKind::Code39 || recipe.kind == PageKind::Code128) {
    // The text keeps its case, unlike the kind. Without a third part, "KM310" is printed.
    recipe.code = parts.size() == 3 ? parts[2] : "KM310";
    if (!IsCodeText(recipe.kind, recipe.code)) return std::nullopt;
    // Drops the code text, so the angle check below does not try to read it as a number.
    parts.resize(std::min<size_t>(parts.size(), 2));
  }
  // Without a size the recipe keeps its default dimensions. A size that is present but empty, as
  // in "text::90", is an error.
  if (parts.size() >= 2) {
    auto size = ParseSize(parts[1]);
    if (!size) return std::nullopt;
    recipe.widthUnits = size->first;
    recipe.lengthUnits = size->second;
  }
  // The default slant, set before the optional angle so that a given angle replaces it.
  if (recipe.kind == PageKind::Skewed) recipe.angleDegrees = 3.0;
  if (parts.size() == 3) {
    // A skewed sheet's slant, or the quarter turn another sheet is fed with (clockwise).
    auto angle = ParseNumber(parts[2]);
    if (!angle) return std::nullopt;
    // A skewed sheet takes -45 to 45 degrees, while other sheets take only 0, 90, 180 or 270:
    // "skew:a4:5" is accepted and "text:a4:5" is not.
    if (recipe.kind == PageKind::Skewed ? (*angle < -45 || *angle > 45)
                                        : (*angle != 0 && *angle != 90 && *angle != 180 && *angle != 270)) {
      return std::nullopt;
    }
    recipe.angleDegrees = *angle;
  }
  return recipe;
}

// Later lines override earlier ones for single settings, while generated pages and fault rules are
// added to lists. The caller may pass a null error to go without the message.
std::optional<SimConfig> ParseConfig(const std::string& text, std::string* error) {
  SimConfig c;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) -> std::optional<SimConfig> {
    // Uses the line being read. Blank and comment lines count too, so the number matches what an
    // editor shows.
    if (error) *error = "line " + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    // A comment after a value needs a space before its #, so a value such as "scans#2" stays
    // whole.
    if (auto hash = line.find(" #"); hash != std::string::npos) line.erase(hash);
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Only the first equals sign separates, so a value may contain others.
    const auto eq = line.find('=');
    if (eq == std::string::npos) return fail("expected key = value");
    const std::string key = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    // Reads the current line's value and accepts it only from lo to hi, both included.
    auto number32 = [&](uint32_t lo, uint32_t hi) -> std::optional<uint32_t> {
      auto v = ParseUnsigned(value);
      if (!v || *v < lo || *v > hi) return std::nullopt;
      return v;
    };
    if (key == "pages") {
      if (value.empty()) return fail("empty page folder");
      c.pagesFolder = value;
    } else if (key == "generate") {
      // Sheets are appended in order, and several lines of this kind add up. An empty value adds
      // nothing.
      for (const auto& item : Split(value, ',')) {
        auto recipe = ParsePageRecipe(item);
        if (!recipe) return fail("bad page \"" + item + "\"");
        c.generated.push_back(*recipe);
      }
    } else if (key == "repeat") {
      auto v = number32(1, 10000);
      // The upper limit of 10000 is itself accepted.
      if (!v) return fail("bad repeat");
      c.repeat = *v;
    } else if (key == "dpi") {
      auto v = number32(50, 1200);
      if (!v) return fail("bad dpi");
      c.dpi = static_cast<int32_t>(*v);
    } else if (key == "duplex" || key == "uss" || key == "cover_open" || key == "busy" || key == "raw_shading") {
      auto v = ParseBool(value);
      if (!v) return fail("bad switch " + key);
      // The last branch stands for "busy", so a switch added to the condition above also needs a
      // branch here.
      if (key == "duplex") c.duplex = *v;
      else if (key == "uss") c.uss = *v;
      else if (key == "raw_shading") c.rawShading = *v;
      else if (key == "cover_open") c.faults.coverOpen = *v;
      else c.faults.busy = *v;
    } else if (key == "alignment") {
      const std::string v = Lower(value);
      if (v != "center" && v != "centre" && v != "left") return fail("bad alignment");
      // Both spellings of centre give true; only "left" turns it off.
      c.centred = v != "left";
    } else if (key == "backing") {
      auto v = number32(0, 255);
      if (!v) return fail("bad backing");
      c.backing = static_cast<uint8_t>(*v);
    } else if (key == "connection") {
      const std::string v = Lower(value);
      if (v != "usb" && v != "scsi") return fail("bad connection");
      c.connection = v == "usb" ? Connection::Usb : Connection::Scsi;
    } else if (key == "scsi_id") {
      auto v = number32(0, 15);
      if (!v) return fail("bad scsi_id");
      c.scsiId = static_cast<uint8_t>(*v);
    } else if (key == "jpeg_restart") {
      auto v = number32(1, 65535);
      if (!v) return fail("bad jpeg_restart");
      c.jpegRestartInterval = static_cast<uint16_t>(*v);
    } else if (key == "escape_flag") {
      auto v = ParseUnsigned(value);
      // Any 32-bit value is accepted, zero included.
      if (!v) return fail("bad escape_flag");
      c.escapeFlag = *v;
    } else if (key == "size_width_zero") {
      auto v = number32(0, 1000000);
      if (!v) return fail("bad size_width_zero");
      c.faults.paperSizeZeroReads = *v;
    } else if (key == "not_ready_tests") {
      auto v = number32(0, 1000000);
      if (!v) return fail("bad not_ready_tests");
      c.faults.notReadyTests = *v;
    } else if (key == "not_ready") {
      auto v = number32(0, 1000000);
      if (!v) return fail("bad not_ready");
      c.faults.notReadyCount = *v;
    } else if (key == "jam_at" || key == "double_feed_at" || key == "hardware_error_at") {
      auto v = number32(1, 1000000);
      // Sheets are counted from 1, so zero is refused.
      if (!v) return fail("bad sheet number for " + key);
      // The last branch relies on the condition above and means "hardware_error_at".
      if (key == "jam_at") c.faults.jamAtSheet = *v;
      else if (key == "double_feed_at") c.faults.doubleFeedAtSheet = *v;
      else c.faults.hardwareErrorAtSheet = *v;
    } else if (key == "hardware_error") {
      auto v = ParseUnsigned(value);
      // Zero is refused here, unlike in escape_flag.
      if (!v || *v == 0) return fail("bad hardware_error");
      c.faults.hardwareErrorCode = *v;
    } else if (key == "short_side") {
      auto parts = Split(value, ':');
      // The number of parts is checked before either is indexed; a wrong count leaves both values
      // empty and fails below. The byte count may be zero, the side may not.
      auto side = parts.size() == 2 ? ParseUnsigned(parts[0]) : std::nullopt;
      auto bytes = parts.size() == 2 ? ParseUnsigned(parts[1]) : std::nullopt;
      if (!side || !bytes || *side == 0) return fail("bad short_side");
      c.faults.shortSide = *side;
      c.faults.shortSideBytes = *bytes;
    } else if (key == "hang") {
      auto parts = Split(value, ':');
      auto op = parts.size() == 3 ? ParseUnsigned(parts[0]) : std::nullopt;
      auto nth = parts.size() == 3 ? ParseUnsigned(parts[1]) : std::nullopt;
      auto ms = parts.size() == 3 ? ParseUnsigned(parts[2]) : std::nullopt;
      // The parts are opcode, occurrence and milliseconds: "0x28:3:5000" holds the third 0x28
      // command for five seconds. Occurrences start at 1, and the longest delay is 600000 ms, ten
      // minutes.
      if (!op || *op > 0xFF || !nth || *nth == 0 || !ms || *ms > 600000) return fail("bad hang");
      c.faults.hangs.push_back(HangRule{static_cast<uint8_t>(*op), *nth, *ms});
    } else if (key == "sense") {
      auto parts = Split(value, ':');
      // This check must come before the loop, which would otherwise write past the six elements of
      // v.
      if (parts.size() != 5 && parts.size() != 6) return fail("bad sense");
      std::optional<uint32_t> v[6];
      for (size_t i = 0; i < parts.size(); ++i) v[i] = ParseUnsigned(parts[i]);
      // The parts are opcode, occurrence, sense key, ASC, ASCQ and an optional information value.
      // A sense key has four bits, hence the limit of 0x0F.
      if (!v[0] || *v[0] > 0xFF || !v[1] || *v[1] == 0 || !v[2] || *v[2] > 0x0F || !v[3] || *v[3] > 0xFF || !v[4] ||
          *v[4] > 0xFF || (parts.size() == 6 && !v[5])) {
        return fail("bad sense");
      }
      SenseRule rule;
      rule.opcode = static_cast<uint8_t>(*v[0]);
      rule.occurrence = *v[1];
      rule.key = static_cast<uint8_t>(*v[2]);
      rule.asc = static_cast<uint8_t>(*v[3]);
      rule.ascq = static_cast<uint8_t>(*v[4]);
      // The sixth part's presence sets the flag, whatever its value: "0x28:1:0:0:0:512" gives ili
      // with information 512, and a sixth part of 0 still sets it.
      rule.ili = parts.size() == 6;
      rule.information = rule.ili ? *v[5] : 0;
      c.faults.senses.push_back(rule);
    } else if (key == "abort") {
      auto parts = Split(value, ':');
      auto op = parts.size() == 2 ? ParseUnsigned(parts[0]) : std::nullopt;
      auto nth = parts.size() == 2 ? ParseUnsigned(parts[1]) : std::nullopt;
      // Opcode and occurrence follow the same limits as in "hang".
      if (!op || *op > 0xFF || !nth || *nth == 0) return fail("bad abort");
      c.faults.aborts.push_back(AbortRule{static_cast<uint8_t>(*op), *nth});
    } else if (key == "short_read") {
      auto parts = Split(value, ':');
      auto code = parts.size() == 2 ? ParseUnsigned(parts[0]) : std::nullopt;
      auto bytes = parts.size() == 2 ? ParseUnsigned(parts[1]) : std::nullopt;
      if (!code || *code > 0xFF || !bytes || *bytes == 0) return fail("bad short_read");
      // Only one rule may exist for each data type code. The other fault lists accept several
      // rules for one opcode.
      for (ShortReadRule& rule : c.faults.shortReads) {
        if (rule.dataTypeCode == *code) return fail("short_read given twice for one data type code");
      }
      c.faults.shortReads.push_back(ShortReadRule{static_cast<uint8_t>(*code), *bytes});
    } else if (key == "basic_resolution") {
      auto parts = Split(value, ':');
      if (parts.empty() || parts.size() > 2) return fail("bad basic_resolution");
      auto x = ParseUnsigned(parts[0]);
      // A single number serves both directions: "300" means 300 x 300, while "300:600" sets them
      // apart.
      auto y = parts.size() == 2 ? ParseUnsigned(parts[1]) : x;
      // Both values are stored in 16-bit fields, so larger ones are refused rather than cut.
      if (!x || *x > 0xFFFF || !y || *y > 0xFFFF) return fail("bad basic_resolution");
      c.capabilities.basicXResolution = static_cast<uint16_t>(*x);
      c.capabilities.basicYResolution = static_cast<uint16_t>(*y);
    } else if (key == "window_width") {
      auto v = ParseUnsigned(value);
      if (!v) return fail("bad window_width");
      c.capabilities.windowWidth = *v;
    } else if (key == "identifier") {
      auto v = ParseUnsigned(value);
      if (!v) return fail("bad identifier");
      c.identifier = *v;
    } else {
      // An unknown key is an error, so a misspelt setting does not pass unnoticed.
      return fail("unknown key \"" + key + "\"");
    }
  }
  return c;
}

std::optional<SimConfig> LoadConfigFile(const std::string& windowsPath, std::string* error) {
  // No result means the path cannot be mapped to the host; the file is then not opened.
  auto host = km::platform::MapPath(windowsPath);
  if (!host) {
    if (error) *error = "config path refused: " + windowsPath;
    return std::nullopt;
  }
  // Binary mode leaves the text as it is; the carriage return of a Windows line ending is removed
  // later by Trim.
  std::ifstream in(*host, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read config file " + windowsPath;
    return std::nullopt;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Exactly 65536 bytes are still accepted. The check comes after reading, so it limits what is
  // parsed, not what is read.
  if (text.size() > 65536) {
    if (error) *error = "config file too large: " + windowsPath;
    return std::nullopt;
  }
  // From here on, errors carry a line number instead of the path.
  return ParseConfig(text, error);
}

}  // namespace km::devsim
