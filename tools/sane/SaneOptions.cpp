/*
 * Offers a scanner driver's settings to a SANE frontend as numbered options and turns the
 * frontend's choices back into driver settings. The option list is built once; Refresh then asks
 * the driver for types, limits and choices, and does so again after each accepted change, since
 * one setting can move another's limits. Values are read from the driver itself, while m_wanted
 * keeps what the frontend has asked for so far. Control checks a new value, adds it to a copy of
 * m_wanted, has Make apply the whole copy from the driver's starting state, and keeps the copy if
 * that succeeds. Snapshots taken before and after tell the frontend what else changed.
 */
#include "sane/SaneOptions.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "kit/base/ZonCodes.h"
#include "sane/SaneLog.h"
#include "scan/DriverHost.h"
#include "scan/HostTags.h"
#include "scan/ScanSettings.h"
#include "scan/TagReport.h"

namespace km::sane {

using km::tools::DriverHost;
using km::tools::ScanOptions;
using km::tools::ScanSource;
using km::tools::TagChoices;

namespace {

using namespace km::tools::tags;

// The settings the well-known options make, which are not offered again by their own names; and
// the compression, which the backend keeps at none.
constexpr uint16_t kCoveredTags[] = {kImageWidth,  kImageLength, kBitsPerSample,  kCompression,    kSamplesPerPixel,
                                     kXResolution, kYResolution, kXPosition,      kYPosition,      kScanType,
                                     0x11,         0x12,         kImageWidthInch, kImageLengthInch};

// The paper the feeder takes at most, when the driver does not say: 8.5 x 14 in.
constexpr double kWidestMm = 215.9;
constexpr double kLongestMm = 355.6;

// Refresh offers these texts, Get answers with them and Control compares against them, so all
// three must use the same spelling.
constexpr const char kSourceFront[] = "ADF Front";
constexpr const char kSourceBack[] = "ADF Back";
constexpr const char kSourceDuplex[] = "ADF Duplex";

// The driver's messages carry a pointer as an integer parameter; the object pointed to must live
// until the Send returns.
template <class T>
uintptr_t Addr(T* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// Packs the tag id into the low 16 bits and the index into the 16 above: id 0x0100 with index 2
// gives 0x00020100. The mask keeps an index from spilling past its half, so 0x10000 would count as
// 0.
uintptr_t TagParam(uint16_t id, uint32_t index = 0) { return id | (static_cast<uintptr_t>(index & 0xFFFF) << 16); }

// "3/2" or "3" as a number.
double NumberText(const std::string& text) {
  // strtod stops at the first character that is no part of the number: for "3/2" it gives 3 and
  // leaves end at the slash, and the rest gives 2, so the result is 1.5. A zero denominator, or
  // text that holds no number, gives 0.
  char* end = nullptr;
  const double n = std::strtod(text.c_str(), &end);
  if (end && *end == '/') {
    const double d = std::strtod(end + 1, nullptr);
    return d != 0 ? n / d : 0;
  }
  return n;
}

// SANE's fixed numbers have 16 bits after the point and a signed 16-bit whole part, so the clamp
// keeps the conversion from overflowing the word. 215.9 becomes 14149222.
SANE_Word Fixed(double v) { return SANE_FIX(std::clamp(v, -32767.0, 32767.0)); }

// A number of a tag's kind as km310-scan's settings read it: whole, or a decimal for a rational.
std::string DecimalText(double v) {
  // "%.6f" writes a decimal point every time, which stops the stripping of zeros there: "0.500000"
  // becomes "0.5", and "300.000000" becomes "300." and then "300", not "3".
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  std::string out = text;
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return out;
}

// The tag's type picks the message: a rational comes back as numerator and denominator, any other
// type as a 32-bit whole number. A negative answer or a zero denominator gives nothing, and each
// caller picks its own fallback. The index selects one value of a table.
std::optional<double> TagNumber(const DriverHost& host, uint16_t id, uint16_t type, uint32_t index = 0) {
  if (type == ZON_TAGTYPE_RATIONAL) {
    int32_t r[2] = {0, 1};
    if (host.Send(ZON_TAG_GET_RATIONAL, TagParam(id, index), Addr(r)) < 0 || r[1] == 0) return std::nullopt;
    return static_cast<double>(r[0]) / r[1];
  }
  int32_t v = 0;
  if (host.Send(ZON_TAG_GET_LONG, TagParam(id, index), Addr(&v)) < 0) return std::nullopt;
  return v;
}

std::optional<std::string> TagText(const DriverHost& host, uint16_t id) {
  // For text, the upper half of the parameter carries the room in the buffer instead of an index:
  // 1023 characters, with the last byte kept for the terminator set below.
  char text[1024] = "";
  if (host.Send(ZON_TAG_GET_ASCII, TagParam(id, sizeof text - 1), Addr(text)) < 0) return std::nullopt;
  text[sizeof text - 1] = '\0';
  return std::string(text);
}

// Compares as numbers and not as text, so that "1" and "1/1" are the same choice; the small
// tolerance absorbs the rounding of a division. An empty list offers nothing.
bool Offers(const TagChoices& choices, double value) {
  return std::any_of(choices.values.begin(), choices.values.end(),
                     [value](const std::string& v) { return std::fabs(NumberText(v) - value) < 1e-9; });
}

bool IsCovered(uint16_t id) {
  return std::find(std::begin(kCoveredTags), std::end(kCoveredTags), id) != std::end(kCoveredTags);
}

// The largest size of the scan area in millimetres from an inch setting's choices.
double LargestMm(const DriverHost& host, uint16_t inchTag, double fallback) {
  // A range alone tells a largest size. An upper end of "17/2" inches is 8.5, so 215.9 mm; a list,
  // or an end that reads as zero or less, gives the fallback.
  const TagChoices choices = km::tools::ReadChoices(host, inchTag, 0);
  if (choices.kind != TagChoices::Kind::Range) return fallback;
  const double inches = NumberText(choices.last);
  return inches > 0 ? inches * 25.4 : fallback;
}

// The settings a driver groups under processing: the page steps and filters.
bool IsProcessing(const std::string& name) {
  // rfind at position 0 tests the start of the name alone, so a name with "Filter" further in
  // stays among the driver settings.
  return name.rfind("Tag", 0) == 0 || name.rfind("Ruv", 0) == 0 || name.rfind("Filter", 0) == 0;
}

}  // namespace

// Makes a lower-case name of letters, digits and single dashes: "XResolution" becomes
// "x-resolution" and "Page_Size" becomes "page-size". Other characters turn into one dash, and
// none is left at the start or end. A name without a letter or digit gives an empty text.
std::string SaneName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // The cctype functions take values of an unsigned char; a plain char above 127 could be
    // negative and is outside what they accept.
    const auto c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) {
      if (!out.empty() && out.back() != '-') out += '-';
      continue;
    }
    // A word begins at a capital after a small letter or a digit, or at the last capital of a
    // run followed by a small letter ("JPEGQuality": jpeg-quality).
    const bool upper = std::isupper(c) != 0;
    // The test for a dash already written keeps a separator followed by a capital from giving two.
    if (upper && i > 0 && !out.empty() && out.back() != '-') {
      const auto before = static_cast<unsigned char>(name[i - 1]);
      const bool nextLower = i + 1 < name.size() && std::islower(static_cast<unsigned char>(name[i + 1]));
      if (std::islower(before) || std::isdigit(before) || (std::isupper(before) && nextLower)) out += '-';
    }
    out += static_cast<char>(std::tolower(c));
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

DeviceOptions::DeviceOptions(const DriverHost& host) : m_host(host) {
  // The settings as the driver started: each new value makes the frontend's settings again from
  // these.
  m_host.Send(ZON_TAG_SAVE_VALUE, 0);
  Build();
}

// The next device opened finds the driver's settings as it started.
DeviceOptions::~DeviceOptions() { m_host.Send(ZON_TAG_RESTORE_VALUE, 0); }

// The position in m_options is the option number the frontend uses, so the order here is part of
// the interface. Refresh runs at the end, once the list has its full length, because the
// descriptors it fills point into the strings and arrays of the options themselves.
void DeviceOptions::Build() {
  auto add = [this](Kind kind, const char* name, const char* title, const char* description, SANE_Value_Type type,
                    SANE_Unit unit) -> Option& {
    Option& o = m_options.emplace_back();
    o.kind = kind;
    o.name = name;
    o.title = title;
    o.description = description;
    o.d.type = type;
    o.d.unit = unit;
    // One word is the starting size; Refresh sets the size of strings and tables from what the
    // driver holds. A group carries no value, so its size and capabilities are zero.
    o.d.size = type == SANE_TYPE_GROUP ? 0 : static_cast<SANE_Int>(sizeof(SANE_Word));
    o.d.cap = type == SANE_TYPE_GROUP ? 0 : SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    return o;
  };
  // SANE expects the number of options as option 0. Without the soft-select capability Control
  // refuses to set it.
  add(Kind::Count, SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS, SANE_TYPE_INT, SANE_UNIT_NONE)
      .d.cap = SANE_CAP_SOFT_DETECT;
  add(Kind::Group, "", SANE_TITLE_SCAN_MODE, "", SANE_TYPE_GROUP, SANE_UNIT_NONE);
  add(Kind::Mode, SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_DESC_SCAN_MODE, SANE_TYPE_STRING, SANE_UNIT_NONE);
  add(Kind::Resolution, SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION, SANE_DESC_SCAN_RESOLUTION, SANE_TYPE_INT,
      SANE_UNIT_DPI);
  add(Kind::Source, SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE, SANE_DESC_SCAN_SOURCE, SANE_TYPE_STRING,
      SANE_UNIT_NONE);
  add(Kind::Group, "", SANE_TITLE_GEOMETRY, "", SANE_TYPE_GROUP, SANE_UNIT_NONE);
  add(Kind::TlX, SANE_NAME_SCAN_TL_X, SANE_TITLE_SCAN_TL_X, SANE_DESC_SCAN_TL_X, SANE_TYPE_FIXED, SANE_UNIT_MM);
  add(Kind::TlY, SANE_NAME_SCAN_TL_Y, SANE_TITLE_SCAN_TL_Y, SANE_DESC_SCAN_TL_Y, SANE_TYPE_FIXED, SANE_UNIT_MM);
  add(Kind::BrX, SANE_NAME_SCAN_BR_X, SANE_TITLE_SCAN_BR_X, SANE_DESC_SCAN_BR_X, SANE_TYPE_FIXED, SANE_UNIT_MM);
  add(Kind::BrY, SANE_NAME_SCAN_BR_Y, SANE_TITLE_SCAN_BR_Y, SANE_DESC_SCAN_BR_Y, SANE_TYPE_FIXED, SANE_UNIT_MM);
  // Page width and page height must stay next to each other in this order: Control finds the other
  // side of the page at the next or the previous option number.
  add(Kind::PageWidth, SANE_NAME_PAGE_WIDTH, SANE_TITLE_PAGE_WIDTH, SANE_DESC_PAGE_WIDTH, SANE_TYPE_FIXED,
      SANE_UNIT_MM);
  add(Kind::PageHeight, SANE_NAME_PAGE_HEIGHT, SANE_TITLE_PAGE_HEIGHT, SANE_DESC_PAGE_HEIGHT, SANE_TYPE_FIXED,
      SANE_UNIT_MM);

  // Every setting the driver offers but those above, the page steps in a group of their own.
  int32_t answer = 0;
  // A failed listing is logged and the build goes on with whatever ids came back, so the
  // well-known options above remain usable.
  std::vector<uint16_t> ids = km::tools::ListTags(m_host, answer);
  if (answer < 0) Debug(1, "listing the driver's settings failed: " + m_host.Describe(answer));
  // Reading DocumentDetected loads a sheet into the scanner to see whether there is one: a
  // frontend reads every option, so it is no option, and the scan takes the sheet as it comes.
  const auto loadsSheet = km::tools::TagIdByName("DocumentDetected");
  // When the driver's names hold no such setting, loadsSheet is empty and equals no id, so the
  // comparison removes nothing.
  std::erase_if(ids, [&loadsSheet](uint16_t id) { return id == 0 || IsCovered(id) || id == loadsSheet; });
  // A SANE group holds the options that follow it up to the next group, so the ids are walked
  // twice: first those that are not processing, then those that are. Each remaining id lands in
  // one of the two.
  for (const bool processing : {false, true}) {
    add(Kind::Group, "", processing ? "Processing" : "Driver settings", "", SANE_TYPE_GROUP, SANE_UNIT_NONE);
    for (uint16_t id : ids) {
      std::string driverName = km::tools::TagName(id);
      if (IsProcessing(driverName) != processing) continue;
      // A tag without a name, given as "?", goes by its number: id 0x9001 becomes "tag-0x9001".
      // That text is also its driverName, under which Control hands the setting on.
      char hex[16];
      std::snprintf(hex, sizeof hex, "tag-0x%04x", static_cast<unsigned>(id));
      const std::string name = driverName == "?" ? std::string(hex) : SaneName(driverName);
      // The integer type given here lasts until Refresh asks the driver for the tag's real one.
      Option& o = add(Kind::Tag, "", "", "", SANE_TYPE_INT, SANE_UNIT_NONE);
      o.tag = id;
      o.driverName = driverName == "?" ? hex : driverName;
      o.name = name;
      o.title = o.driverName;
      char about[96];
      std::snprintf(about, sizeof about, "The driver's setting %s (0x%04X)", o.driverName.c_str(),
                    static_cast<unsigned>(id));
      o.about = about;
      o.description = about;
    }
  }
  Refresh();
}

// A setting the driver takes one value of alone now is not available (the scan area where the
// scanner measures each sheet): its option is inactive.
void DeviceOptions::Fixes(Option& o, uint16_t id) const {
  // Cleared first, so that an option inactive under an earlier setting comes back once the driver
  // offers a choice again. An id of 0 means that no setting decides, and the option stays active.
  o.d.cap &= ~SANE_CAP_INACTIVE;
  if (id == 0) return;
  const TagChoices choices = km::tools::ReadChoices(m_host, id, 0);
  if ((choices.kind == TagChoices::Kind::List && choices.count == 1) ||
      (choices.kind == TagChoices::Kind::Range && choices.first == choices.last)) {
    o.d.cap |= SANE_CAP_INACTIVE;
  }
}

// Rebuilds each option's limits from the driver's present state. It adds and removes no option, so
// numbers stay valid, but the arrays and texts behind a descriptor are replaced, and a frontend
// must read them again after a change.
void DeviceOptions::Refresh() {
  for (Option& o : m_options) {
    // The constraint is dropped before the arrays are emptied, so an option that gets none this
    // time does not go on pointing at the old ones.
    o.d.constraint_type = SANE_CONSTRAINT_NONE;
    o.words.clear();
    o.strings.clear();
    o.stringList.clear();
    auto strings = [&o](std::vector<std::string> texts) {
      // The texts move into the option before their pointers are taken, since the descriptor
      // refers to the option's own copies; taking them earlier would leave pointers into the
      // moved-from strings. The list ends with a null pointer, and the size leaves room for the
      // terminator: with "ADF Duplex" as the longest choice it is 11.
      o.strings = std::move(texts);
      size_t longest = 0;
      for (const std::string& s : o.strings) {
        o.stringList.push_back(s.c_str());
        longest = std::max(longest, s.size());
      }
      o.stringList.push_back(nullptr);
      o.d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
      o.d.constraint.string_list = o.stringList.data();
      o.d.size = static_cast<SANE_Int>(longest + 1);
    };
    auto range = [&o](SANE_Word min, SANE_Word max, SANE_Word quant) {
      o.range = {min, max, quant};
      o.d.constraint_type = SANE_CONSTRAINT_RANGE;
      o.d.constraint.range = &o.range;
    };
    switch (o.kind) {
      case Kind::Count:
      case Kind::Group: break;
      case Kind::Mode: {
        // A mode stands on two settings, the samples per pixel and the bits per sample, and is
        // offered when the driver lists both of its values. With samples 1 and 3 and bits 8 alone,
        // gray and color are offered and lineart is not.
        const TagChoices samples = km::tools::ReadChoices(m_host, kSamplesPerPixel, 0);
        const TagChoices bits = km::tools::ReadChoices(m_host, kBitsPerSample, 0);
        std::vector<std::string> modes;
        if (Offers(samples, 1) && Offers(bits, 1)) modes.emplace_back(SANE_VALUE_SCAN_MODE_LINEART);
        if (Offers(samples, 1) && Offers(bits, 8)) modes.emplace_back(SANE_VALUE_SCAN_MODE_GRAY);
        if (Offers(samples, 3) && Offers(bits, 8)) modes.emplace_back(SANE_VALUE_SCAN_MODE_COLOR);
        strings(modes);
        break;
      }
      case Kind::Resolution: {
        const TagChoices dpi = km::tools::ReadChoices(m_host, kXResolution, 0);
        if (dpi.kind == TagChoices::Kind::Range) {
          range(static_cast<SANE_Word>(std::lround(NumberText(dpi.first))),
                static_cast<SANE_Word>(std::lround(NumberText(dpi.last))),
                static_cast<SANE_Word>(std::lround(NumberText(dpi.step))));
        } else if (dpi.kind == TagChoices::Kind::List) {
          // A SANE word list starts with its own length. The 0 holds that place until the values
          // are in: 200, 300 and 600 give {3, 200, 300, 600}. The pointer is taken last because
          // growing the vector can move it.
          o.words.push_back(0);
          for (const std::string& v : dpi.values) o.words.push_back(static_cast<SANE_Word>(std::lround(NumberText(v))));
          o.words[0] = static_cast<SANE_Word>(o.words.size() - 1);
          o.d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
          o.d.constraint.word_list = o.words.data();
        }
        break;
      }
      case Kind::Source: {
        const TagChoices types = km::tools::ReadChoices(m_host, kScanType, 0);
        std::vector<std::string> sources;
        if (Offers(types, kScanTypeFeeder)) sources.emplace_back(kSourceFront);
        if (Offers(types, kScanTypeBackOnly)) sources.emplace_back(kSourceBack);
        if (Offers(types, kScanTypeDuplex)) sources.emplace_back(kSourceDuplex);
        strings(sources);
        break;
      }
      case Kind::TlX:
      case Kind::BrX:
      case Kind::PageWidth:
        // Both corners and the page width run from 0 to the widest scan; a step of 0 means that
        // the frontend may give any value between.
        range(0, Fixed(LargestMm(m_host, kImageWidthInch, kWidestMm)), 0);
        // The corners follow the driver's image width and go inactive when it is fixed. The page
        // width is set through the page size, so no tag is passed and it stays active.
        Fixes(o, o.kind == Kind::PageWidth ? 0 : kImageWidth);
        break;
      case Kind::TlY:
      case Kind::BrY:
      case Kind::PageHeight:
        range(0, Fixed(LargestMm(m_host, kImageLengthInch, kLongestMm)), 0);
        Fixes(o, o.kind == Kind::PageHeight ? 0 : kImageLength);
        break;
      case Kind::Tag: {
        // A setting the driver cannot answer for now is inactive.
        uint16_t type = 0;
        int32_t length = 0;
        // Both the type and the length must be answered. The capabilities are then written whole,
        // which also gives soft select back to an option that was a table before.
        const bool answers = m_host.Send(ZON_TAG_GET_TYPE, TagParam(o.tag), Addr(&type)) >= 0 &&
                             m_host.Send(ZON_TAG_GET_LENGTH, TagParam(o.tag), Addr(&length)) >= 0;
        o.tagType = type;
        o.d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT | (answers ? 0 : SANE_CAP_INACTIVE);
        o.d.unit = o.driverName.find("Resolution") != std::string::npos ? SANE_UNIT_DPI : SANE_UNIT_NONE;
        if (!answers) {
          // An option that cannot be answered still needs a valid type and size, as the frontend
          // may read its descriptor; it gets no constraint.
          o.d.type = SANE_TYPE_INT;
          o.d.size = sizeof(SANE_Word);
          break;
        }
        Fixes(o, o.tag);
        const TagChoices choices = km::tools::ReadChoices(m_host, o.tag, 0);
        if (choices.kind == TagChoices::Kind::List && !choices.values.empty() && type != ZON_TAGTYPE_ASCII) {
          o.description = o.about + "; its choices: " + choices.Listed();
        } else {
          o.description = o.about;
        }
        if (type == ZON_TAGTYPE_ASCII) {
          o.d.type = SANE_TYPE_STRING;
          const size_t now = TagText(m_host, o.tag).value_or("").size();
          if (choices.kind == TagChoices::Kind::List && !choices.values.empty()) {
            std::vector<std::string> texts;
            // The driver's text choices come in quotes, which are cut off here: a frontend must
            // see and send back the bare text, and Get returns it bare too.
            for (const std::string& v : choices.values) texts.push_back(v.size() >= 2 ? v.substr(1, v.size() - 2) : v);
            strings(texts);
          }
          // A frontend sizes its buffer by this number, so it must hold the longest choice, the
          // present text and the terminator, and at least 256 bytes for text typed in freely. A
          // present text of 20 characters gives 256, one of 300 gives 301.
          o.d.size = std::max<SANE_Int>(o.d.size, static_cast<SANE_Int>(std::max<size_t>(now + 1, 256)));
          break;
        }
        const bool rational = type == ZON_TAGTYPE_RATIONAL;
        o.d.type = rational ? SANE_TYPE_FIXED : SANE_TYPE_INT;
        // A table of several values (a gamma table) is shown whole and set by the driver alone.
        o.d.size = static_cast<SANE_Int>(sizeof(SANE_Word) * static_cast<size_t>(std::max(length, 1)));
        if (length > 1) {
          // Without soft select Control refuses a new value, so a table needs no constraint and
          // the case ends here.
          o.d.cap = SANE_CAP_SOFT_DETECT;
          break;
        }
        // Limits must be in the same unit as the option's value: for a rational "3/2" gives the
        // fixed number 98304, for a whole setting the text is rounded to the nearest integer.
        auto word = [rational](const std::string& text) {
          return rational ? Fixed(NumberText(text)) : static_cast<SANE_Word>(std::lround(NumberText(text)));
        };
        if (choices.kind == TagChoices::Kind::Range) {
          range(word(choices.first), word(choices.last), word(choices.step));
        } else if (choices.kind == TagChoices::Kind::List && !choices.values.empty()) {
          // A whole setting with just the choices 0 and 1 becomes a switch. SANE_FALSE and
          // SANE_TRUE are 0 and 1 as well, so Control can pass the word on unchanged.
          if (!rational && choices.values.size() == 2 && Offers(choices, 0) && Offers(choices, 1)) {
            o.d.type = SANE_TYPE_BOOL;
            break;
          }
          o.words.push_back(0);
          for (const std::string& v : choices.values) o.words.push_back(word(v));
          o.words[0] = static_cast<SANE_Word>(o.words.size() - 1);
          o.d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
          o.d.constraint.word_list = o.words.data();
        }
        break;
      }
    }
    // Set last, since the description may have been assigned anew above and its old text may be
    // gone.
    o.d.name = o.name.c_str();
    o.d.title = o.title.c_str();
    o.d.desc = o.description.c_str();
  }
}

// A number outside the list gives null. The descriptor remains the option's own, and Refresh
// rewrites it in place.
const SANE_Option_Descriptor* DeviceOptions::Descriptor(SANE_Int option) const {
  if (option < 0 || option >= Count()) return nullptr;
  return &m_options[static_cast<size_t>(option)].d;
}

namespace {

// The scan area as the driver keeps it, in millimetres: left, top, right, bottom.
struct AreaMm {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The driver keeps the area in pixels, so it depends on the resolution: at 300 dpi a position of
// 150 and a width of 2400 give a left edge of 12.7 mm and a right edge of 215.9 mm. Without a
// resolution there is nothing to divide by, and the area is all zeros.
AreaMm ReadArea(const DriverHost& host) {
  AreaMm area;
  const double xDpi = TagNumber(host, kXResolution, ZON_TAGTYPE_RATIONAL).value_or(0);
  const double yDpi = TagNumber(host, kYResolution, ZON_TAGTYPE_RATIONAL).value_or(0);
  if (xDpi <= 0 || yDpi <= 0) return area;
  const double x = TagNumber(host, kXPosition, ZON_TAGTYPE_LONG).value_or(0);
  const double y = TagNumber(host, kYPosition, ZON_TAGTYPE_LONG).value_or(0);
  const double w = TagNumber(host, kImageWidth, ZON_TAGTYPE_LONG).value_or(0);
  const double h = TagNumber(host, kImageLength, ZON_TAGTYPE_LONG).value_or(0);
  return {x * 25.4 / xDpi, y * 25.4 / yDpi, (x + w) * 25.4 / xDpi, (y + h) * 25.4 / yDpi};
}

// The page size's width and height in millimetres from its text ("A4 - 210 x 297 mm",
// "Letter - 8.5 x 11 in"); nothing when the text gives none.
std::optional<std::pair<double, double>> PageSizeMm(const std::string& text) {
  double w = 0, h = 0;
  char unit[8] = "";
  const size_t dash = text.find(" - ");
  // Three fields must be read after the dash. The width of 7 in "%7s" leaves room for the
  // terminator in the 8-byte unit.
  if (dash == std::string::npos || std::sscanf(text.c_str() + dash + 3, "%lf x %lf %7s", &w, &h, unit) != 3)
    return std::nullopt;
  // An unknown unit gives a scale of 0, which the next line turns into no size. "Letter - 8.5 x 11
  // in" gives 215.9 x 279.4.
  const double scale = std::strcmp(unit, "in") == 0 ? 25.4 : std::strcmp(unit, "mm") == 0 ? 1.0 : 0.0;
  if (scale == 0 || w <= 0 || h <= 0) return std::nullopt;
  return std::pair{w * scale, h * scale};
}

}  // namespace

// Writes at most o.d.size bytes, so the caller's buffer must be that large. A value the driver
// fails to answer is replaced by a default, not reported as an error.
SANE_Status DeviceOptions::Get(const Option& o, void* value) const {
  auto word = [value](SANE_Word w) {
    *static_cast<SANE_Word*>(value) = w;
    return SANE_STATUS_GOOD;
  };
  auto text = [value, &o](const std::string& s) {
    // Text longer than the option's size is cut so that the terminator fits.
    const size_t n = std::min(s.size(), static_cast<size_t>(std::max(o.d.size, 1)) - 1);
    std::memcpy(value, s.data(), n);
    static_cast<char*>(value)[n] = '\0';
    return SANE_STATUS_GOOD;
  };
  switch (o.kind) {
    case Kind::Count: return word(Count());
    case Kind::Group: return SANE_STATUS_INVAL;
    case Kind::Mode: {
      // Three samples mean color whatever the bits are; otherwise one bit is lineart and any other
      // depth gray. Samples 1 and bits 8 read as gray.
      const double samples = TagNumber(m_host, kSamplesPerPixel, ZON_TAGTYPE_LONG).value_or(1);
      const double bits = TagNumber(m_host, kBitsPerSample, ZON_TAGTYPE_LONG).value_or(1);
      return text(samples == 3 ? SANE_VALUE_SCAN_MODE_COLOR
                  : bits == 1  ? SANE_VALUE_SCAN_MODE_LINEART
                               : SANE_VALUE_SCAN_MODE_GRAY);
    }
    case Kind::Resolution:
      return word(static_cast<SANE_Word>(std::lround(km::tools::ScanResolution(m_host).value_or(0))));
    case Kind::Source: {
      // Blank skip on both sides scans with the feeder's scan type: the side given stands.
      ScanSource source = ScanSource::Front;
      if (m_wanted.source) {
        source = *m_wanted.source;
      } else {
        const double type = TagNumber(m_host, kScanType, ZON_TAGTYPE_LONG).value_or(kScanTypeFeeder);
        source = type == kScanTypeDuplex ? ScanSource::Duplex : type == kScanTypeBackOnly ? ScanSource::Back : source;
      }
      return text(source == ScanSource::Duplex ? kSourceDuplex
                  : source == ScanSource::Back ? kSourceBack
                                               : kSourceFront);
    }
    case Kind::TlX: return word(Fixed(ReadArea(m_host).left));
    case Kind::TlY: return word(Fixed(ReadArea(m_host).top));
    case Kind::BrX: return word(Fixed(ReadArea(m_host).right));
    case Kind::BrY: return word(Fixed(ReadArea(m_host).bottom));
    case Kind::PageWidth:
    case Kind::PageHeight: {
      // The page's sides come from the text of the driver's page size. Where there is no such
      // setting, or its text tells no size, the far edges of the scan area stand in for them.
      const auto id = km::tools::TagIdByName("PageSize");
      const auto size = id ? PageSizeMm(TagText(m_host, *id).value_or("")) : std::nullopt;
      if (!size) return word(Fixed(o.kind == Kind::PageWidth ? ReadArea(m_host).right : ReadArea(m_host).bottom));
      return word(Fixed(o.kind == Kind::PageWidth ? size->first : size->second));
    }
    case Kind::Tag: {
      // This refusal is for driver settings; the corners answer even while inactive, since the
      // area they show can still be read.
      if (o.d.cap & SANE_CAP_INACTIVE) return SANE_STATUS_INVAL;
      if (o.d.type == SANE_TYPE_STRING) return text(TagText(m_host, o.tag).value_or(""));
      auto* words = static_cast<SANE_Word*>(value);
      // The descriptor's size tells how many values there are, 1 for a plain number, and each is
      // fetched by its index. One that fails to read becomes 0.
      const size_t count = static_cast<size_t>(o.d.size) / sizeof(SANE_Word);
      for (size_t i = 0; i < count; ++i) {
        const double v = TagNumber(m_host, o.tag, o.tagType, static_cast<uint32_t>(i)).value_or(0);
        words[i] = o.d.type == SANE_TYPE_FIXED ? Fixed(v) : static_cast<SANE_Word>(std::lround(v));
      }
      return SANE_STATUS_GOOD;
    }
  }
  return SANE_STATUS_INVAL;
}

// The option's value with its activity and constraint, to tell a change.
std::string DeviceOptions::ValueText(const Option& o) const {
  // The capabilities and limits come first, so an option that turns inactive or gets other choices
  // counts as changed even when its value stays. Groups and inactive options end there, without a
  // value being read.
  std::string text = std::to_string(o.d.cap) + ":" + std::to_string(o.range.min) + "," + std::to_string(o.range.max);
  for (SANE_Word w : o.words) text += "," + std::to_string(w);
  for (const std::string& s : o.strings) text += "," + s;
  if (o.d.type == SANE_TYPE_GROUP || (o.d.cap & SANE_CAP_INACTIVE)) return text;
  std::string bytes(static_cast<size_t>(std::max(o.d.size, 1)), '\0');
  Get(o, bytes.data());
  if (o.d.type == SANE_TYPE_STRING) bytes.resize(std::strlen(bytes.c_str()));
  return text + ":" + bytes;
}

// Entries stand at their option numbers. As Refresh keeps the list's length, two snapshots can be
// compared entry by entry.
std::vector<std::string> DeviceOptions::Snapshot() const {
  std::vector<std::string> values;
  for (const Option& o : m_options) values.push_back(ValueText(o));
  return values;
}

bool DeviceOptions::Make(const ScanOptions& wanted, std::string& failure) const {
  // Going back to the starting state first means that the result depends on `wanted` alone, not on
  // what was set before. The new save right after keeps that state at hand for the next call and
  // for the destructor. On false the driver may be left between two states, so the caller has to
  // make its earlier settings again.
  m_host.Send(ZON_TAG_RESTORE_VALUE, 0);
  m_host.Send(ZON_TAG_SAVE_VALUE, 0);
  km::tools::SettingFailure refused;
  if (km::tools::ApplySettings(m_host, wanted, refused)) return true;
  failure = refused.message;
  return false;
}

km::tools::PageLayout DeviceOptions::PageEstimate() const {
  km::tools::PageLayout page;
  // A negative answer is raised to 0 before the cast, since converting a negative double to an
  // unsigned type is undefined. Failed reads give a size of 0 and one sample of one bit.
  auto number = [this](uint16_t id, double fallback) {
    return std::max(TagNumber(m_host, id, ZON_TAGTYPE_LONG).value_or(fallback), 0.0);
  };
  page.width = static_cast<uint32_t>(number(kImageWidth, 0));
  page.height = static_cast<uint32_t>(number(kImageLength, 0));
  page.samples = static_cast<uint16_t>(number(kSamplesPerPixel, 1));
  page.bits = static_cast<uint16_t>(number(kBitsPerSample, 1));
  return page;
}

// Compression is not among the frontend's options, so it is set here directly. Make returns the
// driver to its starting state, so this belongs after the last change of an option. A refusal is
// logged and does not reach the caller.
void DeviceOptions::KeepUncompressed() const {
  if (const int32_t answer = m_host.Send(ZON_TAG_SET_LONG, kCompression, 1); answer < 0)
    Debug(1, "the driver keeps its compression: " + m_host.Describe(answer));
}

// Reads or sets one option. A set runs in a fixed order: check the value, build the new settings,
// take a snapshot, apply, refresh, compare. Refusals before Make leave the driver untouched.
SANE_Status DeviceOptions::Control(SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
  if (info) *info = 0;
  if (option < 0 || option >= Count() || !value) return SANE_STATUS_INVAL;
  Option& o = m_options[static_cast<size_t>(option)];
  if (action == SANE_ACTION_GET_VALUE) return Get(o, value);
  // Automatic setting is not supported, so any action but get and set is refused, as are options
  // without soft select: the count, the groups and the tables.
  if (action != SANE_ACTION_SET_VALUE || !(o.d.cap & SANE_CAP_SOFT_SELECT) || (o.d.cap & SANE_CAP_INACTIVE))
    return SANE_STATUS_INVAL;

  // The value as given, checked against the option's constraint.
  SANE_Word word = *static_cast<const SANE_Word*>(value);
  // Kept as the frontend gave it, before it is moved into the limits, so that the end of the
  // method can tell whether the result differs. 300 mm against a range up to 215.9 mm becomes
  // 215.9 and is reported as inexact.
  const SANE_Word asked = word;
  std::string given;
  if (o.d.type == SANE_TYPE_STRING) {
    // The search for the terminator stops at the option's size, so text without one is not read
    // beyond it.
    given.assign(static_cast<const char*>(value),
                 strnlen(static_cast<const char*>(value), static_cast<size_t>(o.d.size)));
    if (o.d.constraint_type == SANE_CONSTRAINT_STRING_LIST &&
        std::find(o.strings.begin(), o.strings.end(), given) == o.strings.end()) {
      Debug(1, o.name + ": not one of its choices: " + given);
      return SANE_STATUS_INVAL;
    }
  } else if (o.d.type == SANE_TYPE_BOOL) {
    if (word != SANE_FALSE && word != SANE_TRUE) return SANE_STATUS_INVAL;
  } else if (o.d.constraint_type == SANE_CONSTRAINT_RANGE) {
    // As SANE's backends do, a number outside the range is taken as its nearest end, which the
    // frontend is told (a frontend's default of the largest area, say, as it read it before
    // another setting moved it).
    word = std::clamp(word, o.range.min, o.range.max);
  } else if (o.d.constraint_type == SANE_CONSTRAINT_WORD_LIST && o.words.size() > 1) {
    // And a number off the list as the nearest of the list.
    word = *std::min_element(o.words.begin() + 1, o.words.end(), [word](SANE_Word a, SANE_Word b) {
      return std::llabs(int64_t{a} - word) < std::llabs(int64_t{b} - word);
    });
  }
  const double number = o.d.type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : word;
  // The area an option has already changes nothing (frontends set the area they read, which the
  // driver may hold fixed).
  if (o.kind >= Kind::TlX && o.kind <= Kind::PageHeight) {
    // The test above relies on the corners and page sides standing together in Kind, TlX first and
    // PageHeight last. Comparing bytes works because a value the frontend read was made by the
    // same conversion. The limits have been applied by now, so a number outside them can match as
    // well, and is then reported as inexact.
    std::string now(static_cast<size_t>(std::max(o.d.size, 1)), '\0');
    Get(o, now.data());
    if (o.d.type == SANE_TYPE_STRING
            ? std::string(now.c_str()) == given
            : o.d.size == sizeof(SANE_Word) && std::memcmp(now.data(), &word, sizeof word) == 0) {
      if (info && word != asked) *info = SANE_INFO_INEXACT;
      if (word != asked) *static_cast<SANE_Word*>(value) = word;
      return SANE_STATUS_GOOD;
    }
  }

  // The change is made on a copy, and m_wanted stays as it was until the driver has taken
  // everything.
  ScanOptions wanted = m_wanted;
  // Read before Make resets the driver, as the edge that is not being moved has to come from the
  // present area.
  const AreaMm area = ReadArea(m_host);
  // Replaces an earlier value of the same name in its place, so each name occurs once and the
  // settings keep the order in which they were first given.
  auto setting = [&wanted](const std::string& name, const std::string& text) {
    const auto it = std::find_if(wanted.settings.begin(), wanted.settings.end(),
                                 [&name](const auto& s) { return s.first == name; });
    if (it != wanted.settings.end()) {
      it->second = text;
    } else {
      wanted.settings.emplace_back(name, text);
    }
  };
  switch (o.kind) {
    case Kind::Mode:
      // The check against the choices has already passed, so whatever is neither lineart nor gray
      // is color; the source below falls to the front in the same way.
      wanted.mode = given == SANE_VALUE_SCAN_MODE_LINEART ? "lineart"
                    : given == SANE_VALUE_SCAN_MODE_GRAY  ? "gray"
                                                          : "color";
      break;
    case Kind::Resolution: wanted.resolution = std::to_string(word); break;
    case Kind::Source:
      wanted.source = given == kSourceDuplex ? ScanSource::Duplex
                      : given == kSourceBack ? ScanSource::Back
                                             : ScanSource::Front;
      break;
    // A corner moves one edge of the area; the other stays where it is.
    case Kind::TlX:
      // With the right edge at 215.9 mm, a new left edge of 10 gives a width of 205.9. The width
      // is set along with the left edge, since otherwise the right edge would move too.
      wanted.left = number;
      wanted.width = area.right - number;
      break;
    case Kind::BrX:
      wanted.left = area.left;
      wanted.width = number - area.left;
      break;
    case Kind::TlY:
      wanted.top = number;
      wanted.height = area.bottom - number;
      break;
    case Kind::BrY:
      wanted.top = area.top;
      wanted.height = number - area.top;
      break;
    case Kind::PageWidth:
    case Kind::PageHeight: {
      // The page size of the driver's list that has this side, and the other as it is now.
      const auto id = km::tools::TagIdByName("PageSize");
      SANE_Word other = 0;
      Get(m_options[static_cast<size_t>(option + (o.kind == Kind::PageWidth ? 1 : -1))], &other);
      const double w = o.kind == Kind::PageWidth ? number : SANE_UNFIX(other);
      const double h = o.kind == Kind::PageWidth ? SANE_UNFIX(other) : number;
      // Without a page size setting the list is empty, no name is found and the value is refused
      // below.
      const TagChoices sizes = id ? km::tools::ReadChoices(m_host, *id, 0) : TagChoices{};
      std::string named;
      for (const std::string& quoted : sizes.values) {
        const std::string text = quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : quoted;
        const auto mm = PageSizeMm(text);
        // Sides may differ by less than 1 mm, as inch sizes and fixed numbers seldom give whole
        // millimetres: 279 finds Letter's 279.4. If several sizes match, the last one listed is
        // taken.
        if (mm && std::fabs(mm->first - w) < 1 && std::fabs(mm->second - h) < 1) named = text;
      }
      if (named.empty()) {
        char size[64];
        std::snprintf(size, sizeof size, "%.1f x %.1f mm", w, h);
        Debug(1, o.name + ": no page size of the driver is " + size);
        return SANE_STATUS_INVAL;
      }
      setting("PageSize", named);
      break;
    }
    case Kind::Tag:
      // Every kind of value goes to the driver as text: a fixed 1.5 as "1.5", a switch as "0" or
      // "1".
      setting(o.driverName, o.d.type == SANE_TYPE_STRING  ? given
                            : o.d.type == SANE_TYPE_FIXED ? DecimalText(number)
                                                          : std::to_string(word));
      break;
    case Kind::Count:
    case Kind::Group: return SANE_STATUS_INVAL;
  }
  // A left edge of 220 mm against a right edge of 215.9 gives a width of -4.1 and is refused here,
  // before the driver is touched.
  if ((wanted.width && *wanted.width <= 0) || (wanted.height && *wanted.height <= 0)) {
    Debug(1, o.name + ": the area's far corner lies before its near one");
    return SANE_STATUS_INVAL;
  }

  // Must be taken before Make, which changes the values it reads from the driver.
  const std::vector<std::string> before = Snapshot();
  std::string failure;
  if (!Make(wanted, failure)) {
    Debug(1, o.name + ": " + failure);
    std::string again;
    // The failed attempt has already reset the driver, so the last accepted settings are applied
    // again. The options need no refresh, as m_wanted has not changed.
    if (!Make(m_wanted, again)) Debug(1, "the settings made before cannot be made again: " + again);
    return SANE_STATUS_INVAL;
  }
  m_wanted = std::move(wanted);
  Debug(2, "set " + o.name);
  // The limits must be renewed before the second snapshot, or changes in them would go unnoticed.
  Refresh();
  const std::vector<std::string> after = Snapshot();
  SANE_Int changes = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    // The option being set is left out here, since the frontend knows that it changed. Any other
    // difference tells the frontend to read all options and the page parameters again.
    if (i != static_cast<size_t>(option) && after[i] != before[i])
      changes |= SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS;
  }
  // The value the driver keeps, where it is not the one given.
  std::string kept(static_cast<size_t>(std::max(o.d.size, 1)), '\0');
  Get(o, kept.data());
  // The comparison is with the number first asked for, so a value moved into its limits counts as
  // different, just like one the driver rounded.
  const bool same = o.d.type == SANE_TYPE_STRING ? std::string(kept.c_str()) == given
                    : o.d.size == sizeof(SANE_Word)
                        ? std::memcmp(kept.data(), &asked, sizeof asked) == 0
                        : std::memcmp(kept.data(), value, static_cast<size_t>(o.d.size)) == 0;
  // The value in force goes back into the frontend's own buffer, along with the flag that says it
  // is not exact.
  if (!same) {
    changes |= SANE_INFO_INEXACT | SANE_INFO_RELOAD_PARAMS;
    if (o.d.type == SANE_TYPE_STRING) {
      std::memcpy(value, kept.c_str(), std::strlen(kept.c_str()) + 1);
    } else {
      std::memcpy(value, kept.data(), static_cast<size_t>(o.d.size));
    }
  }
  // A new value of the option itself can change the page to expect, as a higher resolution gives
  // more pixels, so the parameters are to be read again.
  if (after[static_cast<size_t>(option)] != before[static_cast<size_t>(option)]) changes |= SANE_INFO_RELOAD_PARAMS;
  if (info) *info = changes;
  return SANE_STATUS_GOOD;
}

}  // namespace km::sane
