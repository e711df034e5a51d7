/*
 * Writes a window's picture to a named PNG file, creating the target folder first; a failed save
 * is a non-fatal test failure, so the path comes back either way.
 */
#include "testsupport/Snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ui/snapshot.h"

namespace km::test {

std::string SaveSnapshot(HWND hwnd, const std::string& name) {
  const char* dir = std::getenv("KM310_SNAPSHOT_DIR");
  std::filesystem::path out = dir ? std::filesystem::path(dir)
                                  : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  const std::string path = (out / (name + ".png")).string();
  EXPECT_TRUE(km::platform::ui::SaveWindowPng(hwnd, path)) << path;
  return path;
}

}  // namespace km::test
