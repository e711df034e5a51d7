// The module table: loaded shared objects and registered in-process modules behind HMODULE values.
#include "platform/modules.h"
#include "platform/memory.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/paths.h"
#include "threads_internal.h"
#include "ui/comctl32_module.h"
#include "ui/extra_classes.h"
#include "ui/hhctrl_module.h"

namespace km::platform {
namespace {

struct Module {
  HMODULE handle = nullptr;
  std::string windowsPath;  // full Windows path, "C:\Windows\System32\VN1.DLL"
  std::string baseName;     // "VN1.DLL"
  std::string hostPath;     // the shared object; empty for a registered module
  void* library = nullptr;  // dlopen handle; null for a registered module
  const ModuleExports* exports = nullptr;
  int references = 0;
  bool registered = false;
  bool dataOnly = false;
  uint64_t loadOrder = 0;     // when its load finished (attach included), from 1; 0 while loading
};

// Answers FALSE for the process: this build has no 32-bit emulation layer to report.
BOOL IsWow64Process(HANDLE, BOOL* wow64) {
  if (!wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *wow64 = FALSE;
  return TRUE;
}

// What callers look up in "kernel32" at run time rather than link against.
KM_EXPORT_TABLE(Kernel32Exports, nullptr, nullptr, Export("IsWow64Process", &IsWow64Process),
                Export("GlobalMemoryStatusEx", &GlobalMemoryStatusEx),
                Export("GlobalMemoryStatus", &GlobalMemoryStatus))

// The shell's folder lookups, as "shell32.dll" and "shfolder.dll" offer them to programs that
// load them.
KM_EXPORT_TABLE(Shell32Exports, nullptr, nullptr, Export("SHGetSpecialFolderPathA", &SHGetSpecialFolderPath),
                Export("SHGetFolderPathA", &SHGetFolderPath))
KM_EXPORT_TABLE(ShFolderExports, nullptr, nullptr, Export("SHGetFolderPathA", &SHGetFolderPath))

struct ModuleState {
  std::recursive_mutex lock;  // attach entries may call back into the table
  std::vector<std::unique_ptr<Module>> modules;
  uintptr_t nextHandle = 0x10000000;
  Module* main = nullptr;
  uint64_t loads = 0;   // libraries whose load finished
  // The process whose exit gives the unload notices (the last to load one). Read without the lock:
  // a forked child may find the lock held for ever by a thread of its parent it has no copy of.
  std::atomic<pid_t> exitOwner{0};
  bool exiting = false;  // the process's end has given the notices: nothing is unloaded any more
  bool exitHookLive = false;  // the exit hook's one registration is in place (PlaceExitHookLocked)
  // Root entries loaded from the descriptor of the file a host checked (PinModuleFile), by their
  // host path made normal; and the descriptors a library was loaded from, which stay open.
  std::map<std::string, int> pinned;
  std::set<int> loadedFrom;
};

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string BaseOf(const std::string& windowsPath) {
  size_t sep = windowsPath.find_last_of("\\/:");
  return sep == std::string::npos ? windowsPath : windowsPath.substr(sep + 1);
}

std::string FolderOf(const std::string& windowsPath) {
  size_t sep = windowsPath.find_last_of('\\');
  if (sep == std::string::npos) return std::string();
  return sep == 2 ? windowsPath.substr(0, 3) : windowsPath.substr(0, sep);
}

std::string ProgramName() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "program.exe";
  std::string path(buf, static_cast<size_t>(n));
  std::string base = path.substr(path.find_last_of('/') + 1);
  return base.find('.') == std::string::npos ? base + ".exe" : base;
}

Module* AddLocked(ModuleState& s, std::unique_ptr<Module> m) {
  m->handle = reinterpret_cast<HMODULE>(s.nextHandle);
  s.nextHandle += 0x10000;
  s.modules.push_back(std::move(m));
  return s.modules.back().get();
}

// A system library that is part of the platform: loaded from the start, never unloaded.
void AddSystemModule(ModuleState& s, const char* pszName, const ModuleExports* exports) {
  auto m = std::make_unique<Module>();
  m->windowsPath = FolderPath(Folder::System) + "\\" + pszName;
  m->baseName = pszName;
  m->exports = exports;
  m->registered = true;
  m->references = 1;
  AddLocked(s, std::move(m));
}

ModuleState& ModulesData() {
  static ModuleState* state = [] {
    auto* s = new ModuleState;
    auto main = std::make_unique<Module>();
    main->windowsPath = FolderPath(Folder::Windows) + "\\" + ProgramName();
    main->baseName = BaseOf(main->windowsPath);
    main->registered = true;
    main->references = 1;
    s->main = AddLocked(*s, std::move(main));
    auto k32 = std::make_unique<Module>();
    k32->windowsPath = FolderPath(Folder::System) + "\\KERNEL32.DLL";
    k32->baseName = "KERNEL32.DLL";
    k32->exports = Kernel32Exports();
    k32->registered = true;
    k32->references = 1;
    AddLocked(*s, std::move(k32));
    auto comctl = std::make_unique<Module>();
    comctl->windowsPath = FolderPath(Folder::System) + "\\COMCTL32.DLL";
    comctl->baseName = "COMCTL32.DLL";
    comctl->exports = ui::CommonControlsExports();
    comctl->registered = true;
    comctl->references = 1;
    AddLocked(*s, std::move(comctl));
    AddSystemModule(*s, "HHCTRL.OCX", ui::HtmlHelpExports());
    AddSystemModule(*s, "RICHED32.DLL", ui::RichEditExports());
    AddSystemModule(*s, "SHELL32.DLL", Shell32Exports());
    AddSystemModule(*s, "SHFOLDER.DLL", ShFolderExports());
    return s;
  }();
  return *state;
}

// The process ends normally: every library still loaded as code gets its unload notice, the one
// whose load finished last first, as the system does for a process that ends. Its registration is
// moved after every load (PlaceExitHookLocked), so it runs before the exit handlers of the objects
// that load made. A forked child runs its parent's registration when it exits: it gives no notice
// unless it loaded a library itself, and leaves the table's lock alone (another thread of the
// parent may have held it at the fork).
void NotifyLoadedModulesAtExit() {
  auto& s = ModulesData();
  if (s.exitOwner.load() != getpid()) return;
  std::vector<Module*> loaded;
  {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (s.exiting) return;
    s.exiting = true;  // from here nothing is unloaded: entries and their code stay
    for (auto& m : s.modules) {
      if (m->library && !m->dataOnly && m->loadOrder != 0 && m->exports->attach) loaded.push_back(m.get());
    }
  }
  internal::NoteProcessEnding();
  std::sort(loaded.begin(), loaded.end(), [](const Module* a, const Module* b) { return a->loadOrder > b->loadOrder; });
  // Outside the table's lock (the entries stay, as nothing is unloaded now): a notice takes the
  // locks of its library, which may call on the table while they are held.
  for (Module* m : loaded) m->exports->attach(m->handle, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(kProcessEnding));
}

// What the exit hook is registered for: no library, a token of its own that retires it alone.
char g_exitHookToken;
// Set while this thread retires the hook's registration, which runs it.
thread_local bool t_retiringExitHook = false;

void ExitHook(void*) {
  if (!t_retiringExitHook) NotifyLoadedModulesAtExit();
}

// Puts the exit hook's one registration after every exit handler registered so far, where a
// library still loaded as code needs it: it must run before the exit handlers of what the last
// load made, so each load moves it there, and an unload moves it back past the handlers that load
// freed. The registration before is retired (a run that does nothing, its entry freed), so loads
// and unloads without end add no entry: an entry registered again after every load would keep
// each freed handler of an unloaded library from ever being used again.
void PlaceExitHookLocked(ModuleState& s) {
  if (s.exiting) return;  // the notices are given: no registration matters any more
  if (s.exitHookLive) {
    t_retiringExitHook = true;
    abi::__cxa_finalize(&g_exitHookToken);
    t_retiringExitHook = false;
    s.exitHookLive = false;
  }
  const bool needed = std::any_of(s.modules.begin(), s.modules.end(), [](const std::unique_ptr<Module>& m) {
    return m->library && !m->dataOnly && m->loadOrder != 0 && m->exports->attach;
  });
  // No room for it: the process ends without notices.
  if (needed) s.exitHookLive = abi::__cxa_atexit(&ExitHook, nullptr, &g_exitHookToken) == 0;
}

// A library's load has finished: it is last in the order of the notices at the process's end.
void NoteLoadedLocked(ModuleState& s, Module* m) {
  m->loadOrder = ++s.loads;
  s.exitOwner = getpid();
  PlaceExitHookLocked(s);
}

std::string NormalHostPath(const std::string& hostPath) {
  return std::filesystem::path(hostPath).lexically_normal().string();
}

// The name the system's loader opens for a shared object: the checked file's descriptor for a
// pinned entry (through this process's own descriptor folder, which a sanitizer's symbolizer
// started from this process can still open), else its path.
std::string LoadNameLocked(ModuleState& s, const std::string& hostPath, int* fd) {
  const auto pin = s.pinned.find(NormalHostPath(hostPath));
  *fd = pin == s.pinned.end() ? -1 : pin->second;
  if (*fd < 0) return hostPath;
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(*fd);
}

Module* FindByHandleLocked(ModuleState& s, HMODULE h) {
  if (!h) return s.main;
  for (auto& m : s.modules)
    if (m->handle == h) return m.get();
  return nullptr;
}

// A module name split the way the loader reads it.
struct ModuleName {
  std::string folder;  // Windows folder, empty for a bare name
  std::string base;    // file name with its extension (".DLL" added when there was none)
  std::string stem;    // base without the extension
  std::string extension;
};

std::optional<ModuleName> ParseName(const char* name) {
  if (!name || !*name) return std::nullopt;
  std::string text(name);
  ModuleName n;
  size_t sep = text.find_last_of("\\/");
  if (sep != std::string::npos) {
    n.folder = sep == 0 ? "\\" : text.substr(0, sep);
    if (n.folder.size() == 2 && n.folder[1] == ':') n.folder += "\\";
    n.base = text.substr(sep + 1);
  } else if (text.size() > 2 && text[1] == ':') {
    n.folder = text.substr(0, 2);
    n.base = text.substr(2);
  } else {
    n.base = text;
  }
  if (n.base.empty()) return std::nullopt;
  if (n.base.back() == '.')
    n.base.pop_back();  // "NAME." means no extension
  else if (n.base.find('.') == std::string::npos)
    n.base += ".DLL";
  if (n.base.empty()) return std::nullopt;
  size_t dot = n.base.find_last_of('.');
  n.stem = dot == std::string::npos ? n.base : n.base.substr(0, dot);
  n.extension = dot == std::string::npos ? std::string() : n.base.substr(dot);
  if (n.stem.empty()) return std::nullopt;
  return n;
}

std::vector<std::string> SearchFoldersLocked(ModuleState& s) {
  std::vector<std::string> folders;
  folders.push_back(FolderOf(s.main->windowsPath));
  char cur[MAX_PATH + 1];
  DWORD n = GetCurrentDirectory(sizeof(cur), cur);
  if (n > 0 && n < sizeof(cur)) folders.emplace_back(cur);
  folders.push_back(FolderPath(Folder::System));
  folders.push_back(FolderPath(Folder::Windows));
  return folders;
}

bool IsRegularFile(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file "name" in a Windows folder, as {host path, Windows path}, when it exists.
std::optional<std::pair<std::string, std::string>> FileInFolder(const std::string& folder,
                                                                const std::string& name) {
  auto full = FullWindowsPath(folder.back() == '\\' ? folder + name : folder + "\\" + name);
  if (!full) return std::nullopt;
  struct stat entry;
  bool exact = false;
  auto host = MapPath(*full, entry, exact);
  if (!host) return std::nullopt;
  // An entry found as written and not a link is the file itself: its lstat says what it is.
  const bool regular =
      exact && !S_ISLNK(entry.st_mode) ? S_ISREG(entry.st_mode) : IsRegularFile(*host);
  if (!regular) return std::nullopt;
  // Report the name with the case the file has on disk.
  std::string onDisk = host->substr(host->find_last_of('/') + 1);
  std::string dir = FolderOf(*full);
  return std::make_pair(*host, dir + (dir.back() == '\\' ? "" : "\\") + onDisk);
}

// Finds the shared object of a module name: {host path, Windows path of the module}.
std::optional<std::pair<std::string, std::string>> ResolveLocked(ModuleState& s,
                                                                 const ModuleName& n) {
  std::vector<std::string> folders;
  if (!n.folder.empty())
    folders.push_back(n.folder);
  else
    folders = SearchFoldersLocked(s);
  for (auto& folder : folders) {
    if (auto found = FileInFolder(folder, n.stem + ".so")) {
      // The module keeps the extension it was asked for: RuvIP.so loaded as "ruvip.dll" is
      // "...\RuvIP.dll".
      std::string win = found->second;
      win = win.substr(0, win.size() - 3) + n.extension;
      return std::make_pair(found->first, win);
    }
  }
  return std::nullopt;
}

// A module already in the table that the name designates.
Module* FindByNameLocked(ModuleState& s, const ModuleName& n, bool allowDataOnly) {
  std::optional<std::string> full;
  if (!n.folder.empty()) {
    full = FullWindowsPath(n.folder.back() == '\\' ? n.folder + n.base : n.folder + "\\" + n.base);
    if (!full) return nullptr;
  }
  // A module loaded as code serves a data-file load too; a data-file load never serves code.
  Module* data = nullptr;
  for (auto& m : s.modules) {
    if (!(full ? SameText(m->windowsPath, *full) : SameText(m->baseName, n.base))) continue;
    if (!m->dataOnly) return m.get();
    if (!data) data = m.get();
  }
  return allowDataOnly ? data : nullptr;
}

bool LooksLikeElf(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  bool elf = read(fd, magic, 4) == 4 && std::memcmp(magic,
                                                    "\x7f"
                                                    "ELF",
                                                    4) == 0;
  close(fd);
  return elf;
}

// Why a file the loader could not load failed: not found, not a shared object, or a file that
// cannot be opened at all (named as such: no descriptor left, no permission).
DWORD LoadError(const std::string& hostPath) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case EMFILE:
      case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
      case EACCES:
      case EPERM: return ERROR_ACCESS_DENIED;
      default: return ERROR_BAD_EXE_FORMAT;
    }
  }
  close(fd);
  return LooksLikeElf(hostPath) ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT;
}

void EraseLocked(ModuleState& s, Module* m) {
  s.modules.erase(std::remove_if(s.modules.begin(), s.modules.end(),
                                 [m](const std::unique_ptr<Module>& p) { return p.get() == m; }),
                  s.modules.end());
}

constexpr DWORD kDataFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE;
constexpr DWORD kKnownFlags = kDataFlags | DONT_RESOLVE_DLL_REFERENCES | LOAD_WITH_ALTERED_SEARCH_PATH |
                              LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_SEARCH_SYSTEM32;

}  // namespace

HMODULE RegisterModule(const std::string& name, const ModuleExports* exports) {
  auto& s = ModulesData();
  auto n = ParseName(name.c_str());
  if (!n) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto full = FullWindowsPath((n->folder.empty() ? FolderPath(Folder::System) : n->folder) + "\\" +
                              n->base);
  if (!full) return nullptr;
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (auto& m : s.modules) {
    if (m->registered && SameText(m->windowsPath, *full)) {
      m->exports = exports;
      return m->handle;
    }
  }
  auto m = std::make_unique<Module>();
  m->windowsPath = *full;
  m->baseName = n->base;
  m->exports = exports;
  m->registered = true;
  m->references = 1;
  return AddLocked(s, std::move(m))->handle;
}

bool UnregisterModule(HMODULE module) {
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Module* m = module ? FindByHandleLocked(s, module) : nullptr;
  if (!m || !m->registered || m == s.main) return false;
  EraseLocked(s, m);
  return true;
}

HMODULE SetMainModule(const std::string& windowsPath, const ModuleExports* exports) {
  auto& s = ModulesData();
  auto full = FullWindowsPath(windowsPath);
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (full) {
    s.main->windowsPath = *full;
    s.main->baseName = BaseOf(*full);
  }
  if (exports) s.main->exports = exports;
  return s.main->handle;
}

const ModuleExports* ModuleTable(HMODULE module) {
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Module* m = FindByHandleLocked(s, module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return m->exports;
}

std::string SearchModuleFolders(const std::string& fileName) {
  auto& s = ModulesData();
  std::vector<std::string> folders;
  std::string base = fileName;
  size_t sep = fileName.find_last_of("\\/");
  if (sep != std::string::npos) {
    folders.push_back(sep == 0 ? "\\" : fileName.substr(0, sep));
    base = fileName.substr(sep + 1);
  } else {
    std::lock_guard<std::recursive_mutex> g(s.lock);
    folders = SearchFoldersLocked(s);
  }
  if (!base.empty()) {
    for (auto& folder : folders)
      if (auto found = FileInFolder(folder, base)) return found->first;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::string();
}

void PinModuleFile(const std::string& hostPath, int fd) {
  if (fd < 0) return;
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto [pin, added] = s.pinned.try_emplace(NormalHostPath(hostPath), fd);
  if (added) return;
  struct stat was {}, now {};
  const bool same = fstat(pin->second, &was) == 0 && fstat(fd, &now) == 0 && was.st_dev == now.st_dev &&
                    was.st_ino == now.st_ino;
  if (same) {
    close(fd);
    return;
  }
  // A descriptor a library was loaded from stays open: a new file under its number would be taken
  // for that library.
  if (!s.loadedFrom.count(pin->second)) close(pin->second);
  pin->second = fd;
}

int ModuleReferenceCount(HMODULE module) {
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Module* m = module ? FindByHandleLocked(s, module) : nullptr;
  return m ? m->references : 0;
}

}  // namespace km::platform

using namespace km::platform;

HMODULE LoadLibrary(LPCSTR lpLibFileName) { return LoadLibraryEx(lpLibFileName, nullptr, 0); }

HMODULE LoadLibraryEx(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags) {
  auto n = ParseName(lpLibFileName);
  if (!n || hFile || (dwFlags & ~kKnownFlags)) {
    SetLastError(n ? ERROR_INVALID_PARAMETER : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A system library: the bare name stands for the file in the System folder, by full path.
  if ((dwFlags & LOAD_LIBRARY_SEARCH_SYSTEM32) && n->folder.empty()) n->folder = FolderPath(Folder::System);
  bool dataOnly = (dwFlags & kDataFlags) != 0;
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (Module* m = FindByNameLocked(s, *n, dataOnly)) {
    ++m->references;
    return m->handle;
  }
  auto found = ResolveLocked(s, *n);
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Module* same = nullptr;
  for (auto& m : s.modules) {
    if (m->hostPath != found->first || (m->dataOnly && !dataOnly)) continue;
    if (!same || same->dataOnly) same = m.get();
  }
  if (same) {
    ++same->references;
    return same->handle;
  }
  int pinnedFd = -1;
  const std::string loadName = LoadNameLocked(s, found->first, &pinnedFd);
  void* library = dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    SetLastError(LoadError(loadName));
    return nullptr;
  }
  if (pinnedFd >= 0) s.loadedFrom.insert(pinnedFd);
  auto entry = reinterpret_cast<ModuleExportsProc>(dlsym(library, kModuleExportsSymbol));
  const ModuleExports* exports = entry ? entry() : nullptr;
  if (!exports) {
    dlclose(library);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto fresh = std::make_unique<Module>();
  fresh->windowsPath = found->second;
  fresh->baseName = BaseOf(found->second);
  fresh->hostPath = found->first;
  fresh->library = library;
  fresh->exports = exports;
  fresh->references = 1;
  fresh->dataOnly = dataOnly;
  Module* m = AddLocked(s, std::move(fresh));
  if (!dataOnly && exports->attach && !exports->attach(m->handle, DLL_PROCESS_ATTACH, nullptr)) {
    EraseLocked(s, m);
    dlclose(library);
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
  }
  if (!dataOnly) NoteLoadedLocked(s, m);
  return m->handle;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Module* m = FindByHandleLocked(s, hModule);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (lpProcName && m->exports && !m->dataOnly) {
    bool byOrdinal = IS_INTRESOURCE(lpProcName);
    WORD ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(lpProcName));
    for (size_t i = 0; i < m->exports->exportCount; ++i) {
      const ExportEntry& e = m->exports->exports[i];
      bool hit = byOrdinal ? (ordinal != 0 && e.ordinal == ordinal)
                           : (e.name && std::strcmp(e.name, lpProcName) == 0);
      if (hit) return e.address;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Module* m = hLibModule ? FindByHandleLocked(s, hLibModule) : nullptr;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m->registered) {
    if (m->references > 1) --m->references;  // the registration's own reference stays
    return TRUE;
  }
  if (s.exiting) {
    // The process is ending and has given its notices: the library stays as it is.
    if (m->references > 0) --m->references;
    return TRUE;
  }
  if (--m->references > 0) return TRUE;
  if (!m->dataOnly && m->exports->attach)
    m->exports->attach(m->handle, DLL_PROCESS_DETACH, nullptr);
  void* library = m->library;
  EraseLocked(s, m);
  dlclose(library);
  PlaceExitHookLocked(s);
  return TRUE;
}

HMODULE GetModuleHandle(LPCSTR lpModuleName) {
  auto& s = ModulesData();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (!lpModuleName) return s.main->handle;
  auto n = ParseName(lpModuleName);
  Module* m = n ? FindByNameLocked(s, *n, false) : nullptr;
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return m->handle;
}

DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string path;
  {
    auto& s = ModulesData();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Module* m = FindByHandleLocked(s, hModule);
    if (!m) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = m->windowsPath;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= nSize) {
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}
