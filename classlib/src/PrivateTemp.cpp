/*
 * Creates or reuses a per-user folder below the temp directory, and hands out its path only after
 * checking that it is a real directory and restricting it to its owner.
 */
#include "classlib/PrivateTemp.h"

#include <filesystem>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The login name, kept to characters that are safe in a file name.
std::string UserName() {
  char name[64] = {};
  std::string safe;
  // A result as large as the buffer means the name did not fit; it is then ignored and the
  // fallback name is used.
  if (GetEnvironmentVariable("USER", name, sizeof name) < sizeof name) {
    for (const char* p = name; *p; ++p) {
      const char c = *p;
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
      safe += ok ? c : '_';
    }
  }
  return safe.empty() || safe == "." || safe == ".." ? "user" : safe;
}

}  // namespace

bool GetPrivateTempFolder(std::string& folder) {
  char temp[MAX_PATH];
  const DWORD n = GetTempPath(sizeof temp, temp);
  if (n == 0) return false;
  // When the buffer is too small, the call returns the size it needs instead of filling it.
  if (n >= sizeof temp) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::string path = temp;
  if (path.back() != '\\') path += '\\';
  path += "KM310-" + UserName();
  if (!CreateDirectory(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return false;

  auto host = km::platform::MapPath(path);
  if (!host) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status does not follow links, so a link standing in the folder's place is refused by
  // the type test.
  const fs::file_status status = fs::symlink_status(*host, ec);
  if (ec || status.type() != fs::file_type::directory) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Setting the mode also proves ownership: it fails unless this user owns the folder.
  fs::permissions(*host, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Written only on success, with a closing backslash.
  folder = path + '\\';
  return true;
}
