// Saves a window as PNG for a person to look at: beside the test program in "snapshots", or in the
// folder KM310_SNAPSHOT_DIR names. Answers the file's path; fails the test when it cannot be saved.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/snapshot.h"

namespace km::test {

inline std::string SaveSnapshot(HWND hwnd, const std::string& name) {
  const char* dir = std::getenv("KM310_SNAPSHOT_DIR");
  const std::filesystem::path out =
      dir ? std::filesystem::path(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  const std::string path = (out / (name + ".png")).string();
  EXPECT_TRUE(km::platform::ui::SaveWindowPng(hwnd, path)) << path;
  return path;
}

}  // namespace km::test
