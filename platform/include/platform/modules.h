// Dynamic modules: LoadLibrary, GetProcAddress, FreeLibrary and their relatives.
//
// A module name such as "RUVIP.DLL" or "C:\Program Files\Common Files\Tarvex\RUVIP.DLL" names a
// shared object of the same base name with ".so" ("RUVIP.so", matched ignoring case):
//   - with a folder, in that folder (mapped under the root);
//   - bare, in the folder of the main module, the current directory, the System folder
//     (C:\Windows\System32) and the Windows folder, in this order (PATH is not searched).
// A name without an extension gets ".DLL", as on Windows.
//
// Exports are never found with dlsym of C++ names. Every module shared object of this project has
// one C function, km_module_exports, that answers its export table (names such as
// "_AREADIALOG_start@8", ordinals, an optional attach/detach entry and an optional version
// record). A module source declares it in a few lines:
//
//   KM_MODULE_EXPORTS(DllMain, &kVersion,
//                     km::platform::Export("ZonMain", &ZonMain),
//                     km::platform::Export(23, &ChainSend))
//
// Code linked into the program or into a library registers its own table with RegisterModule and
// gets an HMODULE for it. HMODULE values come from the layer's own table, never from dlopen.
// A module is loaded once: further loads count references, the last FreeLibrary unloads it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/errors.h"
#include "platform/types.h"

// The generic address of an export; cast it to the function's real type before calling.
using FARPROC = void (*)();

#ifndef MAKEINTRESOURCE
// An ordinal (or resource number) passed where a name is expected: a value below 0x10000.
#define MAKEINTRESOURCE(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif

// Reasons given to a module's attach/detach entry.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// LoadLibraryEx flags.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010u
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020u
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u

namespace km::platform {

// One export: a name, an ordinal, or both.
struct ExportEntry {
  const char* name;  // null for an export by ordinal only
  WORD ordinal;      // 0 when the export has no ordinal
  FARPROC address;
};

template <class F>
ExportEntry Export(const char* name, F* function) {
  return {name, 0, reinterpret_cast<FARPROC>(function)};
}
template <class F>
ExportEntry Export(WORD ordinal, F* function) {
  return {nullptr, ordinal, reinterpret_cast<FARPROC>(function)};
}
template <class F>
ExportEntry Export(const char* name, WORD ordinal, F* function) {
  return {name, ordinal, reinterpret_cast<FARPROC>(function)};
}

// A string of a module's version record ("FileVersion", "ProductName"...).
struct VersionString {
  const char* key;
  const char* value;
};

// A module's version record, as GetFileVersionInfo and VerQueryValue present it.
struct VersionRecord {
  WORD fileVersion[4];     // major, minor, build, revision
  WORD productVersion[4];  // major, minor, build, revision
  DWORD fileFlags;
  DWORD fileOS;
  DWORD fileType;
  DWORD fileSubtype;
  WORD language;  // 0x0409
  WORD codePage;  // 1200 (0x04b0) or 1252: with 0x0409 the strings live under "040904b0"
  const VersionString* strings;
  size_t stringCount;
};

// Called with DLL_PROCESS_ATTACH on the first load and DLL_PROCESS_DETACH on the last free.
// FALSE from the attach call fails the load with ERROR_DLL_INIT_FAILED.
//
// A process that ends normally (exit, or a return from main) unloads the libraries it still
// holds: each one loaded as code gets its DLL_PROCESS_DETACH notice, the last loaded first, with
// a reserved argument that is not null (kProcessEnding as an address). The notices run before the exit handlers
// of anything made before the library's load finished, so the objects a library makes while it
// loads are still there for its notice; what it makes later and needs then must outlive the exit
// (as the platform's own state does). The libraries stay mapped; a FreeLibrary after the notices
// only lowers the count. A process that ends by a signal or _exit, and a forked child that exits
// without having loaded a library itself, give no notices.
using ModuleAttachProc = BOOL (*)(HINSTANCE module, DWORD reason, LPVOID reserved);
inline constexpr uintptr_t kProcessEnding = 1;

// What a module answers about itself.
struct ModuleExports {
  const ExportEntry* exports;
  size_t exportCount;
  ModuleAttachProc attach;       // null: none
  const VersionRecord* version;  // null: the module has no version record
};

// The symbol every module shared object defines (extern "C").
inline constexpr const char kModuleExportsSymbol[] = "km_module_exports";
using ModuleExportsProc = const ModuleExports* (*)();

// Registers code linked into this process as a module. name is a file name ("KM310.DLL", placed
// in the System folder) or a full Windows path. A name already registered keeps its handle and
// takes the new table. The module is never unloaded; its attach entry is not called.
HMODULE RegisterModule(const std::string& name, const ModuleExports* exports);
// Removes a registered module (tests). FALSE for an unknown or loaded (not registered) handle.
bool UnregisterModule(HMODULE module);

// The main module: GetModuleHandle(NULL). Its file name defaults to "C:\Windows\<program>.exe";
// a host or a test may give its own path and export table (null keeps the table as it is).
HMODULE SetMainModule(const std::string& windowsPath, const ModuleExports* exports);

// The export table of a module, or null with ERROR_INVALID_HANDLE for an unknown handle.
const ModuleExports* ModuleTable(HMODULE module);

// Host path of a companion file ("KM310.loc") looked up like a bare module name: in the folder of
// the main module, the current directory, the System folder and the Windows folder; a name with a
// folder is taken as it is. Empty with ERROR_FILE_NOT_FOUND when there is no such file.
std::string SearchModuleFolders(const std::string& fileName);

// Number of references held on a module (0 for an unknown handle). For tests.
int ModuleReferenceCount(HMODULE module);

// The entry `hostPath` under the root (a link a host made to a library it checked) is loaded from
// `fd`, the descriptor of the bytes checked (a host passes a sealed copy of them), whatever the
// path names by the time of the load: a library swapped in or written after the check is never
// loaded. Takes `fd`; a descriptor a library was
// loaded from stays open for the rest of the process (the system's loader names the library by it).
void PinModuleFile(const std::string& hostPath, int fd);

}  // namespace km::platform

// Declares the module's export table and its km_module_exports entry point.
#define KM_MODULE_EXPORTS(attachProc, versionRecord, ...)                                \
  extern "C" __attribute__((visibility("default"))) const ::km::platform::ModuleExports* \
  km_module_exports() {                                                                  \
    static const ::km::platform::ExportEntry entries[] = {__VA_ARGS__};                  \
    static const ::km::platform::ModuleExports table{                                    \
        entries, sizeof(entries) / sizeof(entries[0]), attachProc, versionRecord};       \
    return &table;                                                                       \
  }

// Declares an export table under a function name of one's own, for RegisterModule.
#define KM_EXPORT_TABLE(function, attachProc, versionRecord, ...)                  \
  const ::km::platform::ModuleExports* function() {                                \
    static const ::km::platform::ExportEntry entries[] = {__VA_ARGS__};            \
    static const ::km::platform::ModuleExports table{                              \
        entries, sizeof(entries) / sizeof(entries[0]), attachProc, versionRecord}; \
    return &table;                                                                 \
  }

// NULL with ERROR_MOD_NOT_FOUND when no file is found, ERROR_BAD_EXE_FORMAT for a shared object
// without an export table, ERROR_DLL_INIT_FAILED when its attach entry refuses.
HMODULE LoadLibrary(LPCSTR lpLibFileName);
// LOAD_LIBRARY_AS_DATAFILE (and the image-resource forms) loads the module for its version
// record only: no attach call, and GetProcAddress refuses it. LOAD_LIBRARY_SEARCH_SYSTEM32 takes a
// bare name as the file of that name in the System folder, never through the search order, so a
// file of the same name in the current directory or beside the program is not loaded in its place
// (the way to load the system's own services). Unknown flags: ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryEx(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// By name (case-sensitive) or by ordinal (MAKEINTRESOURCE(n)); NULL with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);
// A module already loaded or registered, without a new reference; NULL: the main module.
HMODULE GetModuleHandle(LPCSTR lpModuleName);
// The module's Windows path; truncated to nSize - 1 characters with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
