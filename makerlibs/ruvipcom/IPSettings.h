// A step's settings: named whole numbers with their defaults, and their text "Name=value;...".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace km::ipcom {

class CIPSettings {
 public:
  CIPSettings() = default;
  CIPSettings(std::initializer_list<std::pair<const char*, int32_t>> defaults);

  int32_t Get(const char* name) const;
  void Set(const char* name, int32_t value);
  // "Name=value" for each setting in order, joined by ";"; empty for a step without settings.
  std::string Text() const;
  // Takes the values a text gives (decimal, or 0x hexadecimal; names as the step has them, each at
  // most once); the others keep theirs. False, with nothing changed, for a text it cannot read.
  bool Parse(const std::string& text);
  bool Empty() const { return m_values.empty(); }

 private:
  std::vector<std::pair<std::string, int32_t>> m_values;
};

}  // namespace km::ipcom
