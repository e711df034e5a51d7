/*
 * Fills an InfoOptions from the argument list and holds the help text. The parser walks the
 * arguments once, left to right, and stops at the first one it cannot take, with the reason in the
 * error string. Options read before that point stay set, so the result counts only when the parser
 * returns true.
 */
#include "info/Options.h"

#include "info/TagReport.h"

namespace km::tools {

const char* InfoUsage() {
  return "Usage: km310-info [options]\n"
         "Opens a KM-310 driver on the simulated scanner and prints the scanner's identity and\n"
         "every tag with its type, current value and choices.\n"
         "\n"
         "  --root DIR      root folder for the driver's files (default: KM310_ROOT, else a\n"
         "                  temporary folder removed at exit)\n"
         "  --keep-root     keep the temporary root folder and print where it is\n"
         "  --tag ID        print only this tag (decimal, or hexadecimal as 0x...)\n"
         "  --library FILE  the driver library to load (default: the one built with this program)\n"
         "  --help          print this text\n";
}

bool ParseInfoOptions(const std::vector<std::string>& args, InfoOptions& options, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the argument after the current one and moves the index onto it, so the loop does not
    // read the value again as an option. A missing or empty value is an error, but one that begins
    // with dashes is taken as it is.
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--keep-root") {
      options.keepRoot = true;
    } else if (arg == "--root") {
      if (!value(options.root)) return false;
    } else if (arg == "--library") {
      if (!value(options.library)) return false;
    } else if (arg == "--tag") {
      std::string text;
      if (!value(text)) return false;
      uint16_t id = 0;
      if (!ParseTagId(text, id)) {
        error = "not a tag id: " + text;
        return false;
      }
      options.tag = id;
    } else {
      error = "unknown option: " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace km::tools
