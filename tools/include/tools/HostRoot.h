// The private root folder of a host program: every Windows path of the platform layer maps
// under it. A host puts there what the driver needs before loading it: the driver library, the
// scanner services, the maker's helper libraries and the model's settings. The libraries are
// links to the host's own files, so a root is set up in a few milliseconds and a root set up
// once is reused as it is.
//
// Only this user may change what the driver loads from a root: the root, every folder on its path
// and every folder the host installs into must belong to this user or to root, and must not be
// writable by others unless sticky (as /tmp is, where no one may rename another's entries); so
// must every link on the way to the root, and every file linked into it and the folders above
// that file. Anything else is refused, the folder or file named, before a file of the root is used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace km::tools {

class HostRoot {
 public:
  // Uses `folder` when given (created when missing, never removed); otherwise makes a new
  // temporary folder, removed on destruction unless `keep`. Makes its real path (every link
  // resolved) the platform root. Throws std::runtime_error when the folder cannot be made, or
  // when it or a folder on its path is one another user could change.
  HostRoot(const std::string& folder, bool keep);
  ~HostRoot();
  HostRoot(const HostRoot&) = delete;
  HostRoot& operator=(const HostRoot&) = delete;

  const std::string& Path() const { return m_path; }
  bool IsTemporary() const { return m_temporary; }
  bool IsKept() const { return !m_temporary || m_keep; }

  // Links a host file into a Windows folder under the root, as `asName` when given. A link that
  // names the file already stays; any other entry of that name is replaced by a new link renamed
  // over it, so a module a running host has loaded is never written to. The link names the real
  // path of the file, checked as it is opened; a module is loaded from the file opened and
  // checked, whatever the path names later (km::platform::PinModuleFile). Throws
  // std::runtime_error naming the file when it is missing or cannot be linked, or naming the file
  // or folder when another user could change it.
  void Install(const std::string& hostFile, const std::string& windowsFolder,
               const std::string& asName = {}) const;
  // Links every "*.so" of a host folder into a Windows folder under the root; throws as
  // Install does, and when the folder holds none.
  void InstallModules(const std::string& hostFolder, const std::string& windowsFolder) const;
  // Writes key=value into a section of "setscan.ini" in the Windows folder unless the key
  // is there already, so that a configured root keeps its own settings. Throws
  // std::runtime_error naming the file when it cannot be written (not a regular file, read-only).
  void DefaultSetting(const std::string& section, const std::string& key, const std::string& value) const;
  // The value of a key of a settings file, "setscan.ini" in the Windows folder unless a Windows
  // path names another; nothing when it is not there.
  std::optional<std::string> Setting(const std::string& section, const std::string& key,
                                     const std::string& file = "setscan.ini") const;
  // Writes key=value into that file; nothing removes the key. Throws as DefaultSetting does when
  // the file cannot be written.
  void SetSetting(const std::string& section, const std::string& key, const std::optional<std::string>& value,
                  const std::string& file = "setscan.ini") const;
  // Every settings file of the root that a write of this process (the driver's own too) failed to
  // change, as "cannot write the settings file <file>: <why>", once each.
  std::vector<std::string> FailedSettingWrites() const;
  // Every lock file of the root's lock folder that an open of a named mutex (the driver's start)
  // refused for not being a regular file of this user's, as "cannot use the lock file <file>:
  // <what it is>", once each.
  std::vector<std::string> RefusedLockFiles() const;

 private:
  // The real path of a Windows folder under the root, made when missing and checked.
  std::filesystem::path Folder(const std::string& windowsFolder) const;

  std::string m_path;
  bool m_temporary = false;
  bool m_keep = false;
};

}  // namespace km::tools
