// The names of the driver's tags by id, from the driver's own member table.
#include <algorithm>
#include <array>
#include <string>
#include <strings.h>

#include "scan/TagReport.h"

namespace km::tools {
namespace {

struct NamedTag {
  uint16_t id;
  const char* name;
};

constexpr NamedTag kNames[] = {
#define PELMO_TAG(Name, Id, Type, Public, Sticky, Family, Twain, Flags) {Id, #Name},
#include "driver/tagcatalog/TagMembers.def"
#undef PELMO_TAG
};

}  // namespace

std::string TagName(uint16_t id) {
  if (id == 0) return "?";  // tags reached by name only carry no id
  const auto* it = std::find_if(std::begin(kNames), std::end(kNames), [id](const NamedTag& t) { return t.id == id; });
  return it == std::end(kNames) ? "?" : it->name;
}

std::optional<uint16_t> TagIdByName(const std::string& name) {
  const auto* it = std::find_if(std::begin(kNames), std::end(kNames),
                                [&name](const NamedTag& t) { return strcasecmp(t.name, name.c_str()) == 0; });
  if (it == std::end(kNames)) return std::nullopt;
  return it->id;
}

}  // namespace km::tools
