// The settings of a driver instance as the driver itself writes them into a settings file: what
// the check mode compares between a fresh and a reused instance.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kit/base/ZonCodes.h"
#include "platform/paths.h"
#include "scan/DriverHost.h"

namespace km::fuzz {

inline std::string SavedSettings(const km::tools::DriverHost& host) {
  static const char kFile[] = "C:\\Fuzz\\saved settings.ini";
  static const char kSection[] = "Fuzz";
  const std::string hostPath = km::platform::MapPath(kFile).value_or("");
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::filesystem::remove(hostPath);
  const int32_t answer =
      host.Send(ZON_TAG_SAVE_FILE, reinterpret_cast<uintptr_t>(kSection), reinterpret_cast<uintptr_t>(kFile));
  std::ifstream in(hostPath, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(hostPath);
  return "answer " + std::to_string(answer) + "\n" + saved;
}

}  // namespace km::fuzz
