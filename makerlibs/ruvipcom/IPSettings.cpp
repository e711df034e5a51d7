// Reading and writing a step's settings text.
#include "IPSettings.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>

namespace km::ipcom {

// Keeps a step's whole-number settings as an ordered list of name and value pairs. The constructor
// with defaults is what adds names: reading an unknown name gives 0 and setting one does nothing.
// Text writes the list in order as decimal numbers, and Parse reads such text back onto the
// current values.
CIPSettings::CIPSettings(std::initializer_list<std::pair<const char*, int32_t>> defaults) {
  for (const auto& [name, value] : defaults) m_values.emplace_back(name, value);
}

int32_t CIPSettings::Get(const char* name) const {
  for (const auto& [n, v] : m_values)
    if (n == name) return v;
  return 0;
}

void CIPSettings::Set(const char* name, int32_t value) {
  for (auto& [n, v] : m_values)
    if (n == name) v = value;
}

std::string CIPSettings::Text() const {
  std::string out;
  for (const auto& [n, v] : m_values) {
    if (!out.empty()) out += ';';
    out += n + "=" + std::to_string(v);
  }
  return out;
}

bool CIPSettings::Parse(const std::string& text) {
  // Works on a copy, so that a bad item late in the text leaves the earlier ones unapplied too.
  // Empty text changes nothing and succeeds.
  std::vector<std::pair<std::string, int32_t>> values = m_values;
  std::set<std::string> seen;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) return false;
    const std::string name = item.substr(0, eq), number = item.substr(eq + 1);
    const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    char* stop = nullptr;
    errno = 0;
    const long long v = std::strtoll(number.c_str() + (hex ? 2 : 0), &stop, hex ? 16 : 10);
    if (*stop != '\0' || errno != 0 || v < std::numeric_limits<int32_t>::min() ||
        v > (hex ? 0xFFFFFFFFll : std::numeric_limits<int32_t>::max()))
      return false;
    if (!seen.insert(name).second) return false;
    bool known = false;
    for (auto& [n, value] : values) {
      if (n != name) continue;
      // Hexadecimal may fill all 32 bits: 0xFFFFFFFF passes the check as 4294967295 and is stored
      // as -1, which Text then writes as -1.
      value = static_cast<int32_t>(static_cast<uint32_t>(v));
      known = true;
    }
    if (!known) return false;
  }
  m_values = std::move(values);
  return true;
}

}  // namespace km::ipcom
