// Private: the compiler of the resource text format, shared by the library (resources given
// at run time) and the build-time generator (platform/tools/km310rc.cpp). Plain C++ with no
// other part of the library, so that the generator can build it on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace km::platform::ui::rc {

struct Resource {
  std::string type;  // "#<n>" for numbered types
  std::string name;  // "#<n>" for numbered names
  uint16_t language;
  std::vector<uint8_t> data;
};

// Compiles resource text; false with "line N: message" in error for text that does not compile.
bool Compile(const std::string& text, std::vector<Resource>& out, std::string& error);

// UTF-8 text to UTF-16 code units (invalid bytes become U+FFFD).
std::u16string Utf8ToUtf16(const std::string& s);

}  // namespace km::platform::ui::rc
