// The page-processing settings a user turns on together, in every combination: blank skip,
// automatic size, deskew, text-direction recognition and hole removal, each on and off, on each
// paper (A5, A4, Letter, legal, and a batch of mixed sizes), one- and two-sided, in line art,
// grey and colour. Each case scans one batch through ZonMain as km310-scan does: a straight sheet
// punched through (its back blank, or a blank sheet after it when one-sided), a skewed sheet and
// a turned one (a quarter turn where the paper fits the feeder so, else upside down). Every page
// is compared with its paper: the side it names and which sides blank skip keeps, its size, how
// straight it is, which way up and where its ink lies, and the punch holes. Beside the table, for
// each mode and side setting one punched sheet of another size with its blank back, which blank
// skip drops once the holes are removed, with automatic size and deskew on.
//
// The table is generated; each test file instantiates one mode and one side setting of it, so
// ctest runs the parts in processes of their own.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pagetruth {

enum class ComboMode { LineArt, Grey, Colour };

// One case of the table.
struct ComboCase {
  std::string name;
  ComboMode mode = ComboMode::Grey;
  bool twoSided = false;
  std::string paper;  // the generated sides, front and back in turn when two-sided
  bool blankSkip = false, autoSize = false, deskew = false, direction = false, holeRemoval = false;
};

inline void PrintTo(const ComboCase& c, std::ostream* out) { *out << c.name; }

// Every combination of the five settings x the papers, for one mode and side setting.
std::vector<ComboCase> ComboCases(ComboMode mode, bool twoSided);

// Scans the case and checks every page against its paper (gtest failures).
void RunComboCase(const ComboCase& c);

}  // namespace pagetruth
