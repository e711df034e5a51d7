/*
 * Turns the command line of km310-scan into a ScanOptions, holds its help text, and makes the file
 * name of a batch page from a pattern. ParseScanOptions walks the arguments once, its branches
 * drawing values through a few shared lambdas, and only then settles what depends on several
 * options together: the file format first, then the combinations that cannot work. Numbers,
 * lengths and patterns are checked as they are read, while the resolution and the --set values are
 * kept as text. BatchFileName relies on ValidPattern having accepted the pattern, so the two must
 * agree on what a number conversion looks like.
 */
#include "scan/ScanOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "scan/ScanSettings.h"
#include "scan/TagReport.h"

namespace km::tools {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative char other than EOF,
// which bytes above 127 become where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts only text that is a decimal number from end to end: "12x", " 12", "+12" and the empty
// string fail, and so does a number too large for int32_t. Both bounds are inclusive, and `value`
// is written only on success, so a default in it survives a refusal.
bool ParseInt(const std::string& text, int32_t lo, int32_t hi, int32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  int32_t v = 0;
  const auto [end, error] = std::from_chars(first, last, v);
  if (error != std::errc() || end != last || first == last || v < lo || v > hi) return false;
  value = v;
  return true;
}

// Takes 0 to 10000 inclusive, with a point as the decimal sign whatever the locale; "1e3" passes
// as 1000. As with ParseInt, the whole text must be used and `value` is left alone on failure.
bool ParseMillimetres(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  double v = 0;
  const auto [end, error] = std::from_chars(first, last, v);
  // from_chars also reads "inf" and "nan". The isfinite test is what stops nan, since both range
  // comparisons are false for it.
  if (error != std::errc() || end != last || first == last || !std::isfinite(v) || v < 0 || v > 10000) return false;
  value = v;
  return true;
}

// The pattern's number conversions: exactly one "%d" or "%0Nd", and "%%".
bool ValidPattern(const std::string& pattern) {
  int numbers = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // A percent sign that ends the pattern has nothing to convert.
    if (++i >= pattern.size()) return false;
    // Both characters are used up here, so "%%d" is a percent sign and a plain letter d, not a
    // number.
    if (pattern[i] == '%') continue;
    // A zero counts only with one digit and a d right after it: "%03d" passes, while "%0d", "%3d"
    // and "%010d" fall to the branch below and are refused.
    if (pattern[i] == '0' && i + 2 < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i + 1])) &&
        pattern[i + 2] == 'd') {
      // Moves from the zero to the d; the loop's own step then goes past it.
      i += 2;
    } else if (pattern[i] != 'd') {
      return false;
    }
    ++numbers;
  }
  // Without a number, BatchFileName would give every page the same name.
  return numbers == 1;
}

}  // namespace

// The text is one string literal, so the caller must not free it. It contains "%d", so it has to
// be printed as plain text and not passed as a printf format. The parser also takes a few
// spellings not listed here, such as simplex, tif, jpg and zip.
const char* ScanUsage() {
  return "Usage: km310-scan [options]\n"
         "Scans a batch of pages on the KM-310 driver, as an image-capture application does, from the\n"
         "simulated scanner, and writes the pages.\n"
         "\n"
         "What to do (default: scan)\n"
         "  -L, --list-devices      list the scanners the driver finds\n"
         "  -A, --all-options       list every setting with its value and choices, once the\n"
         "                          settings of the command line are made\n"
         "      --tag ID|NAME       list one setting, by its id (decimal, or hexadecimal as 0x...)\n"
         "                          or its name as -A shows it\n"
         "  -h, --help              print this text\n"
         "\n"
         "Scanner and driver\n"
         "  -d, --device FILE|NAME  the simulated scanner's set-up file; each further -d FILE\n"
         "                          attaches one more scanner; -d NAME scans with the scanner -L\n"
         "                          lists as NAME (\"STI - 0001\")\n"
         "      --pages DIR         feed the image files of DIR (PNG, TIFF, JPEG, PNM), in name order;\n"
         "                          a file without a resolution is taken at the scan's\n"
         "      --generate LIST     feed generated pages: kind[:size[:angle]],... with the kinds text,\n"
         "                          blank, skew, holes, colour, grey and the sizes PageSize offers\n"
         "                          (letter, legal, a4, a5, \"a5 (rotated)\", a6, b5, b6 ...), <w>x<h>mm,\n"
         "                          <w>x<h>in\n"
         "      --root DIR          root folder of the driver's files (default: KM310_ROOT, else a\n"
         "                          temporary folder removed at exit)\n"
         "      --keep-root         keep the temporary root folder and print where it is\n"
         "      --library FILE      the driver library (default: the one built with this program)\n"
         "  -v, --verbose           the driver's trace on the standard error\n"
         "\n"
         "Settings\n"
         "      --resolution DPI    resolution in dots per inch\n"
         "      --mode MODE         lineart, gray or color, or the driver's own mode text\n"
         "                          (\"Black and White\", \"256-level Gray\", \"24-bit Color\")\n"
         "      --source SIDE       front, back or duplex\n"
         "  -l MM, -t MM            left and top edge of the scan area, in millimetres\n"
         "  -x MM, -y MM            width and height of the scan area, in millimetres\n"
         "      --set NAME=VALUE    any setting by its name as -A lists it: a number of its kind in\n"
         "                          its own unit (the inch settings, XPositionInch..., in inches\n"
         "                          whatever Units selects), or one of its choices by its text\n"
         "                          (\"--set TagBlankSkip=1\", \"--set PageSize=A4\")\n"
         "\n"
         "Output\n"
         "      --format FORMAT     tiff, png, jpeg or pnm (default: from -o's extension, else pnm;\n"
         "                          another extension needs --format)\n"
         "  -o, --output-file FILE  write to FILE (default: the standard output); a TIFF file holds\n"
         "                          every page, the other formats one; a device or FIFO is written\n"
         "                          as it is\n"
         "      --batch[=PATTERN]   one file per page; %d in PATTERN is the page number\n"
         "                          (default: out%d.<format>)\n"
         "      --batch-start N     number of the first page (default 1)\n"
         "      --batch-count N     scan at most N pages\n"
         "      --compression C     lzw, deflate, jpeg or none for grey and colour TIFF pages\n"
         "                          (default lzw; lzw and deflate with the horizontal predictor;\n"
         "                          bi-level pages are always CCITT Group 4)\n"
         "      --jpeg-quality N    1..100 (default 85), for JPEG files and TIFF files with\n"
         "                          --compression jpeg\n"
         "  -p, --progress          a progress line per page and per side dropped as blank, and the\n"
         "                          summary, on the standard error\n"
         "      --report            one line per page written and per side dropped as blank on the\n"
         "                          standard output\n"
         "\n"
         "Exit codes: 0 done; 1 the driver refused a request or the scan failed (pages finished\n"
         "before it are kept); 2 a bad command line, setting value or page file; 3 the root or the\n"
         "driver could not be set up; 4 a file could not be written; 128 + the signal after SIGINT,\n"
         "SIGTERM or SIGHUP (the batch cancelled, pages finished kept) or a closed output pipe.\n";
}

// For an option given twice the later value wins, except -d and --set, which collect theirs in
// order. Parsing stops at the first error, leaving `options` with whatever earlier arguments set,
// so use it only after true. -h does not end the parse: a bad argument after it still fails.
bool ParseScanOptions(const std::vector<std::string>& args, ScanOptions& options, std::string& error) {
  // These two flags record that the option was typed. The fields in options.write hold a value
  // either way and cannot tell.
  bool compressionGiven = false;
  bool qualityGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    // Only long options carry a value after an equals sign; "-o=x" stays whole and ends as an
    // unknown option. The split is at the first sign, so "--set=PageSize=A4" becomes "--set" with
    // the value "PageSize=A4".
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.erase(eq);
      }
    }
    // Takes the value after the equals sign if there is one, else the next argument, advancing `i`
    // so the loop does not read it as an option. The next argument is taken even when it starts
    // with a dash: this lets "-o -" work, and makes "-o -p" write to a file named "-p". An empty
    // value is refused in both forms.
    auto value = [&](std::string& into) {
      if (inlineValue) {
        into = *inlineValue;
      } else if (i + 1 < args.size()) {
        into = args[++i];
      } else {
        error = arg + " needs a value";
        return false;
      }
      if (into.empty()) {
        error = arg + " needs a value";
        return false;
      }
      return true;
    };
    // Refuses "--verbose=1" and the like, which would otherwise be accepted with the value
    // dropped.
    auto noValue = [&] {
      if (!inlineValue) return true;
      error = arg + " takes no value";
      return false;
    };
    auto millimetres = [&](std::optional<double>& into) {
      std::string text;
      if (!value(text)) return false;
      double v = 0;
      if (!ParseMillimetres(text, v)) {
        error = "not a length in millimetres for " + arg + ": " + text;
        return false;
      }
      into = v;
      return true;
    };
    std::string text;
    if (arg == "-h" || arg == "--help") {
      if (!noValue()) return false;
      options.help = true;
    } else if (arg == "-L" || arg == "--list-devices") {
      if (!noValue()) return false;
      options.listDevices = true;
    } else if (arg == "-A" || arg == "--all-options") {
      if (!noValue()) return false;
      options.listSettings = true;
    } else if (arg == "--tag") {
      if (!value(text)) return false;
      // An id, or the setting's name as -A shows it.
      uint16_t id = 0;
      // The text is tried as an id first, so a name is looked up only when it does not read as
      // one.
      if (!ParseTagId(text, id)) {
        const auto named = TagIdByName(text);
        if (!named) {
          error = "not a setting's id or name: " + text;
          return false;
        }
        // The lookup tells two cases apart: no result for an unknown name, and id 0 for a setting
        // that exists but cannot be read by a host.
        if (*named == 0) {
          error = "the driver keeps " + text + " to itself: a host cannot read it";
          return false;
        }
        id = *named;
      }
      options.tag = id;
    } else if (arg == "--root") {
      if (!value(options.root)) return false;
    } else if (arg == "--keep-root") {
      if (!noValue()) return false;
      options.keepRoot = true;
    } else if (arg == "--library") {
      if (!value(options.library)) return false;
    } else if (arg == "-v" || arg == "--verbose") {
      if (!noValue()) return false;
      options.verbose = true;
    } else if (arg == "-d" || arg == "--device") {
      if (!value(text)) return false;
      options.devices.push_back(text);
    } else if (arg == "--pages") {
      if (!value(options.pagesFolder)) return false;
    } else if (arg == "--generate") {
      if (!value(options.generate)) return false;
    } else if (arg == "--resolution") {
      if (!value(text)) return false;
      options.resolution = text;
    } else if (arg == "--mode") {
      if (!value(text)) return false;
      // Checks the text only; it is stored as typed.
      if (!ParseMode(text)) {
        error = "not a mode: " + text + " (lineart, gray or color)";
        return false;
      }
      options.mode = text;
    } else if (arg == "--source") {
      if (!value(text)) return false;
      const std::string side = Lower(text);
      if (side == "front" || side == "simplex") options.source = ScanSource::Front;
      else if (side == "back") options.source = ScanSource::Back;
      else if (side == "duplex") options.source = ScanSource::Duplex;
      else {
        error = "not a source: " + text + " (front, back or duplex)";
        return false;
      }
    } else if (arg == "-l") {
      if (!millimetres(options.left)) return false;
    } else if (arg == "-t") {
      if (!millimetres(options.top)) return false;
    } else if (arg == "-x") {
      if (!millimetres(options.width)) return false;
    } else if (arg == "-y") {
      if (!millimetres(options.height)) return false;
    } else if (arg == "--set") {
      if (!value(text)) return false;
      const size_t eq = text.find('=');
      // A name is required but the value may be empty: "A=" passes and "=4" does not. Later equals
      // signs stay in the value.
      if (eq == std::string::npos || eq == 0) {
        error = "--set needs NAME=VALUE: " + text;
        return false;
      }
      options.settings.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    } else if (arg == "--format") {
      if (!value(text)) return false;
      const std::string f = Lower(text);
      if (f == "tiff" || f == "tif") options.format = FileFormat::Tiff;
      else if (f == "png") options.format = FileFormat::Png;
      else if (f == "jpeg" || f == "jpg") options.format = FileFormat::Jpeg;
      else if (f == "pnm") options.format = FileFormat::Pnm;
      else {
        error = "not a format: " + text + " (tiff, png, jpeg or pnm)";
        return false;
      }
    } else if (arg == "--compression") {
      if (!value(text)) return false;
      const std::string c = Lower(text);
      if (c == "lzw") options.write.compression = TiffCompression::Lzw;
      else if (c == "deflate" || c == "zip") options.write.compression = TiffCompression::Deflate;
      else if (c == "jpeg" || c == "jpg") options.write.compression = TiffCompression::Jpeg;
      else if (c == "none") options.write.compression = TiffCompression::None;
      else {
        error = "not a compression: " + text + " (lzw, deflate, jpeg or none)";
        return false;
      }
      compressionGiven = true;
    } else if (arg == "--jpeg-quality") {
      if (!value(text)) return false;
      if (!ParseInt(text, 1, 100, options.write.jpegQuality)) {
        error = "not a JPEG quality (1..100): " + text;
        return false;
      }
      qualityGiven = true;
    } else if (arg == "-o" || arg == "--output-file") {
      if (!value(options.output)) return false;
    } else if (arg == "--batch") {
      options.batch = true;
      // The pattern is optional, so it is read only from the "--batch=PATTERN" form. In "--batch
      // out%d.png" the second word is parsed as an argument of its own and refused as unknown.
      if (inlineValue) {
        if (inlineValue->empty() || !ValidPattern(*inlineValue)) {
          error = "a batch pattern needs one %d: " + *inlineValue;
          return false;
        }
        options.batchPattern = *inlineValue;
      }
    } else if (arg == "--batch-start") {
      if (!value(text)) return false;
      // Zero is a valid first page. With the start and the count both at their largest, the last
      // page is number 1999999999, which still fits in int32_t.
      if (!ParseInt(text, 0, 1000000000, options.batchStart)) {
        error = "not a page number: " + text;
        return false;
      }
    } else if (arg == "--batch-count") {
      if (!value(text)) return false;
      int32_t count = 0;
      // Zero is refused; ScanSession::Run reads a page limit of 0 as no limit.
      if (!ParseInt(text, 1, 1000000000, count)) {
        error = "not a page count: " + text;
        return false;
      }
      options.batchCount = count;
    } else if (arg == "-p" || arg == "--progress") {
      if (!noValue()) return false;
      options.progress = true;
    } else if (arg == "--report") {
      if (!noValue()) return false;
      options.report = true;
    } else {
      // Quotes args[i] rather than `arg`, which has lost any "=value" part. Words that belong to
      // no option end here too.
      error = "unknown option: " + args[i];
      return false;
    }
  }

  // Waits until all arguments are read, since --format may come after the name. An explicit format
  // skips the extension check altogether, so "-o x.gif --format png" is accepted.
  if (!options.format) {
    FileFormat fromName = FileFormat::Pnm;
    const std::string& name = options.batch && !options.batchPattern.empty() ? options.batchPattern : options.output;
    if (!name.empty() && name != "-" && FormatFromExtension(name, fromName)) {
      options.format = fromName;
    } else if (!name.empty() && name != "-" && !std::filesystem::path(name).extension().empty()) {
      // A name that asks for a format this program does not write ("x.gif", "x.pdf").
      error = "not a format km310-scan writes: " + std::filesystem::path(name).extension().string() + " (" + name +
              "): give --format tiff, png, jpeg or pnm, or a name ending in .tif, .png, .jpg or .pnm";
      return false;
    }
  }
  // Reached without a format when there is no name, the name is "-", or it has no extension.
  if (!options.format) options.format = FileFormat::Pnm;
  options.write.format = *options.format;
  if (compressionGiven && options.write.format != FileFormat::Tiff) {
    error = "--compression is for TIFF files";
    return false;
  }
  if (qualityGiven && options.write.format != FileFormat::Jpeg &&
      !(options.write.format == FileFormat::Tiff && options.write.compression == TiffCompression::Jpeg)) {
    error = "--jpeg-quality is for JPEG files and TIFF files with --compression jpeg";
    return false;
  }
  if (options.batch) {
    // Even "-o -" counts as an output here.
    if (!options.output.empty()) {
      error = "-o and --batch do not go together: the batch pattern names the files";
      return false;
    }
    // Has to follow the choice of format, which supplies the extension.
    if (options.batchPattern.empty()) options.batchPattern = std::string("out%d.") + FormatExtension(*options.format);
  }
  // Listing and help runs write no page, so --report is let through with them.
  if (options.report && options.Scans() && !options.batch && (options.output.empty() || options.output == "-")) {
    error = "--report shares the standard output with the page: give -o or --batch";
    return false;
  }
  if (!options.pagesFolder.empty() && !options.generate.empty()) {
    error = "--pages and --generate do not go together";
    return false;
  }
  return true;
}

// Copies the pattern, replacing its conversions: "p%03d.png" with 7 gives "p007.png", and
// "100%%-%d" with 7 gives "100%-7".
std::string BatchFileName(const std::string& pattern, int32_t number) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char next = pattern[++i];
    if (next == '%') {
      out += '%';
      continue;
    }
    // Stays 0 for a plain "%d", which means no padding.
    size_t width = 0;
    if (next == '0') {
      // The digit and the d are read without a length check because ValidPattern accepts a zero
      // only when both follow it.
      width = static_cast<size_t>(pattern[++i] - '0');
      ++i;  // the 'd'
    }
    std::string digits = std::to_string(number);
    // The width is a minimum: 1234 under "%03d" stays "1234", so no two page numbers share a name.
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    out += digits;
  }
  return out;
}

}  // namespace km::tools
