// What a host puts under its root before it loads the driver: the driver library as the System
// folder's KM310 module, the scanner services, the maker's helper libraries and the model's
// settings (kept when the root has its own).
#pragma once

#include <string>

#include "tools/HostRoot.h"

namespace km::tools {

// The connection of the simulated scanner: the first Still Image device of the services.
inline constexpr const char kSimulatedConnection[] = "STI - 0000";
// The driver's module name, as a host loads it ("KM310.DLL").
inline constexpr const char kDriverModuleName[] = "KM310";

// `serviceFolder` holds sti.so and wnaspi32.so, `makerFolder` the maker's libraries. Throws
// std::runtime_error naming a file that is missing or cannot be linked.
void PrepareDriverRoot(const HostRoot& root, const std::string& library, const std::string& serviceFolder,
                       const std::string& makerFolder);

}  // namespace km::tools
