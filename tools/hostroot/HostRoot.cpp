#include "tools/HostRoot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/sync.h"

namespace km::tools {
namespace fs = std::filesystem;

namespace {

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Refuses a folder another user could change: one that belongs to neither this user nor root, or
// that others may write without its sticky bit. Another user who can write a folder can rename an
// entry of theirs over the driver library or the settings between their set-up and their load; in
// a sticky folder such as /tmp they cannot touch the entries of others. The root and the folders
// in it (`own`) are this user's alone: theirs, and writable by nobody else, sticky or not, for in
// a sticky folder others may still make the entries the driver reads (a registry, a lock file).
// `what` names the folder in the message.
void CheckFolder(const fs::path& folder, const std::string& what, bool own) {
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) throw std::runtime_error("cannot use " + what + ": " + std::strerror(errno));
  auto refuse = [&](const std::string& reason) {
    throw std::runtime_error("unsafe " + what + ": " + reason + "; another user could replace the driver's files");
  };
  if (!S_ISDIR(st.st_mode)) refuse("not a folder");
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    refuse("it belongs to user " + std::to_string(st.st_uid) + ", neither you nor root");
  }
  if (own && st.st_uid != geteuid()) refuse("it belongs to user " + std::to_string(st.st_uid) + ", not you");
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (own || (st.st_mode & S_ISVTX) == 0)) {
    refuse(std::string((st.st_mode & S_IWOTH) ? "others" : "its group") + " may write it (mode " + ModeText(st.st_mode) + ")");
  }
}

// Checks every folder of a real path (no link in it) from "/" down to `folder`, which is `target`
// or a folder on its path; `role` says what `target` is ("root folder"). The folders from `own`
// down (the root, when it is known) are held to the root's own rule.
void CheckFolders(const fs::path& folder, const std::string& role, const fs::path& target, const fs::path& own = {}) {
  const std::string named = role + " " + target.string();
  auto onPath = [&named](const fs::path& at) { return "folder " + at.string() + " on the path of the " + named; };
  auto inOwn = [&own](const fs::path& at) {
    if (own.empty()) return false;
    const fs::path rest = at.lexically_relative(own);
    return !rest.empty() && *rest.begin() != "..";
  };
  fs::path at = folder.root_path();
  for (const auto& part : folder.relative_path()) {
    CheckFolder(at, onPath(at), inOwn(at));
    at /= part;
  }
  CheckFolder(folder, folder == target ? named : onPath(folder), inOwn(folder));
}

// Refuses a root any entry of which belongs to another user (a registry, a settings or lock file,
// a library, a folder another user made while the root was open to others), or holds a folder
// others may write: the driver trusts what it finds there. Links are not followed: the root's own
// links are this user's.
void CheckRootEntries(const fs::path& root) {
  // The lock folder, where the driver's settings writes and named mutexes take their locks, is
  // a folder of this user or they all fail: one that is a link or a file is named at once.
  const fs::path locks = root / ".mutex";
  struct stat lockFolder {};
  if (lstat(locks.c_str(), &lockFolder) == 0 && !S_ISDIR(lockFolder.st_mode)) {
    throw std::runtime_error("cannot use the root folder " + root.string() + ": its lock folder " + locks.string() +
                             " is not a folder (a link or a file); the driver could neither lock nor keep its settings");
  }
  std::error_code error;
  fs::recursive_directory_iterator entries(root, fs::directory_options::none, error);
  for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
    const fs::path& at = entries->path();
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0) continue;  // gone meanwhile
    if (S_ISDIR(st.st_mode)) {
      CheckFolder(at, "folder " + at.string() + " in the root folder " + root.string(), true);
    } else if (st.st_uid != geteuid()) {
      throw std::runtime_error("unsafe file " + at.string() + " in the root folder " + root.string() +
                               ": it belongs to user " + std::to_string(st.st_uid) +
                               ", not you; another user could replace the driver's files");
    }
  }
  if (error) throw std::runtime_error("cannot use the root folder " + root.string() + ": " + error.message());
}

// The real path of `path` (made absolute), every link on it resolved as the system resolves it
// and each of them this user's or root's: a link another user made first (in a sticky folder such
// as /tmp, where anyone may make an entry) would put the folder where they chose. Unless
// `mustExist`, the part that does not exist yet is kept as written, "x/../y" in it taken by its
// text. Throws naming the link of another user, a missing folder, or a loop of links.
fs::path CheckedRealPath(const fs::path& path, const std::string& role, bool mustExist) {
  constexpr int kMostLinks = 40;  // as the system follows
  auto cannot = [&](const std::string& why) {
    return std::runtime_error("cannot use the " + role + " " + path.string() + ": " + why);
  };
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) throw cannot(error.message());
  const fs::path parts = absolute.relative_path();
  std::deque<fs::path> rest(parts.begin(), parts.end());
  fs::path at = absolute.root_path();
  bool missing = false;
  int links = 0;
  while (!rest.empty()) {
    const fs::path part = rest.front();
    rest.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    struct stat st {};
    if (!missing && lstat(next.c_str(), &st) != 0) {
      if ((errno != ENOENT) || mustExist) throw cannot(std::strerror(errno));
      missing = true;
    }
    if (missing || !S_ISLNK(st.st_mode)) {
      at = next;
      continue;
    }
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      throw std::runtime_error("unsafe link " + next.string() + " on the path of the " + role + " " + path.string() +
                               ": it belongs to user " + std::to_string(st.st_uid) +
                               ", neither you nor root; another user could choose the driver's files");
    }
    if (++links > kMostLinks) throw cannot(std::strerror(ELOOP));
    const fs::path target = fs::read_symlink(next, error);
    if (error) throw cannot(error.message());
    const fs::path targetParts = target.relative_path();
    rest.insert(rest.begin(), targetParts.begin(), targetParts.end());
    if (target.is_absolute()) at = target.root_path();
  }
  return at;
}

// The real path of a folder that exists, every link resolved (each this user's or root's).
fs::path RealFolder(const fs::path& folder, const std::string& role) { return CheckedRealPath(folder, role, true); }

// A descriptor, closed with its scope unless released.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

// The bytes of a checked file as they are now, in a sealed memory file that nobody can change:
// the file itself stays writable by its owner, who may let another user write it for a moment
// after the check, and whoever holds a descriptor of it from then could change what is loaded.
// Takes `fd`; answers the memory file's descriptor, or throws naming the file and the reason. A
// process whose file-size limit is below the library's size cannot write such a copy either
// (the limit holds for memory files too): it loads the checked file itself, as opened then.
int SealedCopy(int fd, const std::string& named) {
  Descriptor source{fd};
  Descriptor copy{memfd_create("km310-module", MFD_CLOEXEC | MFD_ALLOW_SEALING)};
  int error = copy.fd < 0 ? errno : 0;
  if (!error && lseek(source.fd, 0, SEEK_SET) != 0) error = errno;
  std::vector<char> buffer(1 << 16);
  while (!error) {
    const ssize_t n = read(source.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    for (ssize_t done = 0; !error && done < n;) {
      const ssize_t w = write(copy.fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno != EINTR) error = errno;
      if (w > 0) done += w;
    }
  }
  if (!error && fcntl(copy.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) error = errno;
  if (error == EFBIG) return source.Release();
  if (error) throw std::runtime_error("cannot keep a copy of " + named + ": " + std::strerror(error));
  return copy.Release();
}

// A file checked to be linked into the root: its real path, which the link names, and a sealed
// copy of the bytes of the file opened, which is what the checks looked at and what the platform
// loads.
struct CheckedFile {
  fs::path real;
  Descriptor opened;
};

// Opens a file that is to be linked into the root and checks it as the driver will load it: a
// regular file of this user or root that nobody else may write, every folder above it this
// user's or root's and writable by nobody else, sticky ones aside (no one may rename another's
// entry there). What is checked is the file opened, at its real path, which the link then names.
CheckedFile CheckedFileToLink(const fs::path& file) {
  const std::string named = file.string();
  Descriptor opened{open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  struct stat st {};
  if (opened.fd < 0) {
    // A file that is there but cannot be opened is named with the reason, never as missing.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) throw std::runtime_error("missing file: " + named);
    throw std::runtime_error("cannot open " + named + ": " + std::strerror(error));
  }
  if (fstat(opened.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw std::runtime_error("missing file: " + named);
  auto refuse = [&](const std::string& reason) {
    throw std::runtime_error("unsafe file " + named + ": " + reason + "; another user could replace the driver's files");
  };
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    refuse("it belongs to user " + std::to_string(st.st_uid) + ", neither you nor root");
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refuse(std::string((st.st_mode & S_IWOTH) ? "others" : "its group") + " may write it (mode " + ModeText(st.st_mode) + ")");
  }
  const fs::path real = CheckedRealPath(file, "file", true);
  struct stat there {};
  if (stat(real.c_str(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
    throw std::runtime_error("cannot link " + named + ": it was replaced while it was checked");
  }
  CheckFolders(real.parent_path(), "file", real);
  return CheckedFile{real, Descriptor{SealedCopy(opened.Release(), named)}};
}

// Makes the folders of a path that are missing, each in a folder checked first and none of them
// writable by others whatever the mask; `role` names the path's end ("root folder").
void MakeFolders(const fs::path& whole, const std::string& role, const fs::path& own = {}) {
  fs::path at;
  for (const auto& part : whole) {
    if (part.empty()) continue;  // after the last "/" of "dir/"
    const fs::path parent = at;
    at /= part;
    struct stat st {};
    if (lstat(at.c_str(), &st) == 0) continue;
    CheckFolders(RealFolder(parent, "folder"), role, whole, own);
    if (mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) {
      throw std::runtime_error("cannot make the " + role + " " + at.string() + ": " + std::strerror(errno));
    }
  }
}

std::string MakeTemporaryFolder() {
  const fs::path parent = RealFolder(fs::temp_directory_path(), "temporary folder");
  CheckFolders(parent, "temporary folder", parent);
  std::string pattern = (parent / "km310-root-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a temporary root folder in " + pattern);
  return buffer.data();
}

}  // namespace

namespace {

// The descriptors a run holds at once at its busiest: the libraries of the root (each a sealed
// copy), the scanner services, the settings and lock files, the page files, with room to spare.
constexpr rlim_t kLeastDescriptors = 64;

// A process allowed fewer descriptors than a run needs would fail somewhere along the way, named
// as whatever could not be opened there: its soft limit is raised where the hard one allows, and
// otherwise the run is refused, saying so.
void EnsureDescriptors() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kLeastDescriptors) return;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kLeastDescriptors) {
    limit.rlim_cur = kLeastDescriptors;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
  }
  throw std::runtime_error("too many open files: the process may open " + std::to_string(limit.rlim_cur) +
                           " files at once (ulimit -n), fewer than the " + std::to_string(kLeastDescriptors) +
                           " a run needs");
}

}  // namespace

HostRoot::HostRoot(const std::string& folder, bool keep) : m_temporary(folder.empty()), m_keep(keep) {
  EnsureDescriptors();
  if (m_temporary) {
    m_path = MakeTemporaryFolder();
  } else {
    // The folder as the system finds it, resolved once ("link/../x" is x beside the link's
    // target): the folder made is the folder checked and used.
    const fs::path resolved = CheckedRealPath(folder, "root folder", false);
    MakeFolders(resolved, "root folder");
    m_path = RealFolder(resolved, "root folder").string();
  }
  try {
    CheckFolders(m_path, "root folder", m_path, m_path);
    CheckRootEntries(m_path);
  } catch (...) {
    if (m_temporary) rmdir(m_path.c_str());
    throw;
  }
  // A temporary root that goes at the end is the platform's scratch: nothing in it is synced.
  km::platform::SetRoot(m_path, !IsKept());
}

HostRoot::~HostRoot() {
  if (IsKept()) return;
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

void HostRoot::Install(const std::string& hostFile, const std::string& windowsFolder,
                       const std::string& asName) const {
  CheckedFile checked = CheckedFileToLink(hostFile);
  const fs::path& from = checked.real;
  const fs::path folder = Folder(windowsFolder);
  const fs::path to = folder / (asName.empty() ? fs::path(hostFile).filename().string() : asName);
  // A library is loaded from the file checked, never again by its path, where another could be
  // by then (its folder open to others for a moment).
  auto pin = [&] { km::platform::PinModuleFile(to.string(), checked.opened.Release()); };
  std::error_code absent;
  if (fs::is_symlink(to, absent) && fs::read_symlink(to, absent) == from && !absent) {  // installed
    pin();
    return;
  }
  // A link to the host file, made under a name of its own and renamed over the old entry: a
  // module another host has loaded from the root is never written to, only unlinked.
  const fs::path made = to.string() + ".new-" + std::to_string(getpid());
  std::error_code error;
  fs::remove(made, error);
  if (!error) fs::create_symlink(from, made, error);
  if (!error) fs::rename(made, to, error);
  if (error) {
    std::error_code ignored;
    fs::remove(made, ignored);
    throw std::runtime_error("cannot install " + hostFile + " as " + to.string() + ": " + error.message());
  }
  pin();
}

fs::path HostRoot::Folder(const std::string& windowsFolder) const {
  const auto mapped = km::platform::MapPath(windowsFolder);
  if (!mapped) throw std::runtime_error("not a folder under the root: " + windowsFolder);
  MakeFolders(fs::path(*mapped).lexically_normal(), "folder", m_path);
  // Its real path, every folder of which only this user (or root) may change, and the folders
  // from the root down this user alone.
  const fs::path real = RealFolder(*mapped, "folder");
  CheckFolders(real, "folder", real, m_path);
  return real;
}

void HostRoot::InstallModules(const std::string& hostFolder, const std::string& windowsFolder) const {
  std::error_code error;
  int linked = 0;
  for (const auto& entry : fs::directory_iterator(hostFolder, error)) {
    if (entry.path().extension() != ".so") continue;
    Install(entry.path().string(), windowsFolder);
    ++linked;
  }
  if (error || linked == 0) throw std::runtime_error("no modules in " + hostFolder);
}

namespace {

// "cannot write the settings file <its host path>: <why>" for a write of a settings file (its
// Windows path) that failed with `error`.
std::string WriteFailure(const std::string& windowsPath, DWORD error) {
  const auto file = km::platform::MapPath(windowsPath);
  return "cannot write the settings file " + file.value_or(windowsPath) +
         (error == ERROR_ACCESS_DENIED        ? ": not a regular file this user may write, or its folder's lock file is not"
          : error == ERROR_SHARING_VIOLATION ? ": another process kept it locked"
          : error == ERROR_OPERATION_ABORTED ? ": the wait for its lock was ended"
                                             : ": error " + std::to_string(error));
}

// Throws for a write of a settings file that failed, naming the file and why.
void SettingWritten(BOOL written, const std::string& file = "setscan.ini") {
  if (written) return;
  throw std::runtime_error(WriteFailure(km::platform::ProfilePath(file), GetLastError()));
}

}  // namespace

void HostRoot::DefaultSetting(const std::string& section, const std::string& key, const std::string& value) const {
  char current[256] = "";
  GetPrivateProfileString(section.c_str(), key.c_str(), "", current, sizeof current, "setscan.ini");
  if (current[0] == '\0') SettingWritten(WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), "setscan.ini"));
}

std::optional<std::string> HostRoot::Setting(const std::string& section, const std::string& key,
                                             const std::string& file) const {
  // A default no value can have tells a missing key from an empty one.
  constexpr const char kMissing[] = "\x01";
  char current[256] = "";
  GetPrivateProfileString(section.c_str(), key.c_str(), kMissing, current, sizeof current, file.c_str());
  if (std::string(current) == kMissing) return std::nullopt;
  return std::string(current);
}

std::vector<std::string> HostRoot::FailedSettingWrites() const {
  std::vector<std::string> failures;
  for (const auto& write : km::platform::FailedProfileWrites()) failures.push_back(WriteFailure(write.file, write.error));
  return failures;
}

std::vector<std::string> HostRoot::RefusedLockFiles() const {
  std::vector<std::string> refusals;
  for (const auto& refused : km::platform::RefusedLockFiles()) {
    const mode_t type = refused.mode & S_IFMT;
    const std::string what = type == 0          ? "it cannot be made in the lock folder"
                             : S_ISLNK(type)    ? "it is a link, not a regular file"
                             : S_ISFIFO(type)   ? "it is a FIFO, not a regular file"
                             : S_ISDIR(type)    ? "it is a folder, not a regular file"
                             : S_ISCHR(type) || S_ISBLK(type) ? "it is a device, not a regular file"
                             : !S_ISREG(type)   ? "it is a socket, not a regular file"
                             : refused.owner != geteuid() ? "it belongs to user " + std::to_string(refused.owner) + ", not you"
                                                          : "this user cannot open it to read and write, alone";
    refusals.push_back("cannot use the lock file " + refused.file + ": " + what);
  }
  return refusals;
}

void HostRoot::SetSetting(const std::string& section, const std::string& key,
                          const std::optional<std::string>& value, const std::string& file) const {
  SettingWritten(WritePrivateProfileString(section.c_str(), key.c_str(), value ? value->c_str() : nullptr, file.c_str()),
                 file);
}

}  // namespace km::tools
