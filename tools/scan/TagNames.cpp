// The names of the driver's tags by id, from the driver's own member table, with the ids a host
// names some of them by (the driver answers its tag list in those).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <strings.h>

#include "driver/object/PreDispatch.h"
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

// Settings the member table reaches by name only (id 0) that the driver's tag table numbers all
// the same, so a host reaches them by these ids: the scan area in inches and the preview's snap.
constexpr NamedTag kTableNumbered[] = {{0x0010, "SnapCoords"},     {0x0011, "XPositionInch"},
                                       {0x0012, "YPositionInch"},  {0x0013, "ImageWidthInch"},
                                       {0x0014, "ImageLengthInch"}};

// The id a host uses for a driver id, and the driver id behind a host id (the id itself when the
// two agree).
uint16_t HostId(uint16_t driverId) {
  for (const auto* pair = km::driver::TagIdConversionTable; pair->iHostId != 0; ++pair)
    if (static_cast<uint16_t>(pair->iDriverId) == driverId) return static_cast<uint16_t>(pair->iHostId);
  return driverId;
}

uint16_t DriverId(uint16_t hostId) {
  for (const auto* pair = km::driver::TagIdConversionTable; pair->iHostId != 0; ++pair)
    if (static_cast<uint16_t>(pair->iHostId) == hostId) return static_cast<uint16_t>(pair->iDriverId);
  return hostId;
}

}  // namespace

std::string TagName(uint16_t id) {
  if (id == 0) return "?";  // tags reached by name only carry no id
  for (const NamedTag& t : kTableNumbered)
    if (t.id == id) return t.name;
  const uint16_t driverId = DriverId(id);
  const auto* it =
      std::find_if(std::begin(kNames), std::end(kNames), [driverId](const NamedTag& t) { return t.id == driverId; });
  return it == std::end(kNames) ? "?" : it->name;
}

std::string TagUnit(uint16_t id) {
  for (const NamedTag& t : kTableNumbered)
    if (t.id == id && std::string_view(t.name).ends_with("Inch")) return "inches";
  return {};
}

std::optional<uint16_t> TagIdByName(const std::string& name) {
  for (const NamedTag& t : kTableNumbered)
    if (strcasecmp(t.name, name.c_str()) == 0) return t.id;
  const auto* it = std::find_if(std::begin(kNames), std::end(kNames),
                                [&name](const NamedTag& t) { return strcasecmp(t.name, name.c_str()) == 0; });
  if (it == std::end(kNames)) return std::nullopt;
  return HostId(it->id);
}

}  // namespace km::tools
