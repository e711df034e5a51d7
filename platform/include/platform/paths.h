// Windows-style paths mapped under one root folder.
//
// The root is the environment variable KM310_ROOT, else $XDG_DATA_HOME/km310, else
// ~/.local/share/km310; tests set their own with SetRoot. Under it the Windows folders live:
//   C:\X\Y          -> <root>/C/X/Y        (any drive letter, case kept)
//   \X\Y            -> <root>/C/X/Y        (rooted path on the current drive, C:)
//   X\Y (relative)  -> <current directory>/X/Y, the current directory being C:\ by default
// Separators may be '\' or '/'. A path whose ".." would climb above its drive is refused with
// ERROR_ACCESS_DENIED; so is a path with an embedded NUL or an empty component name.
#pragma once

#include <optional>
#include <string>

#include "platform/types.h"

struct stat;

namespace km::platform {

// The root folder as a host path (no trailing slash). Created on first use.
std::string Root();
// Replaces the root (empty: back to the environment); creates it. Used by tests and hosts.
// `scratch`: the host removes the root when it ends, so what is written under it is never waited
// for on its way to the disk (settings files, copies and the registry are not synced).
void SetRoot(const std::string& hostPath, bool scratch = false);
// Whether the root is one its host removes when it ends (SetRoot's `scratch`).
bool RootIsScratch();

// Maps a Windows path to a host path under the root. On refusal returns nullopt and sets the
// last error (ERROR_ACCESS_DENIED for "..", ERROR_INVALID_NAME for a malformed path).
std::optional<std::string> MapPath(const std::string& windowsPath);
// The same for a caller that looks at the file next: when the path names an existing entry in the
// case written, exact is set and entry holds that entry's lstat (a link is not followed).
std::optional<std::string> MapPath(const std::string& windowsPath, struct ::stat& entry,
                                   bool& exact);

// Normalises a Windows path to its full form "C:\X\Y" (backslashes, no "." or "..").
std::optional<std::string> FullWindowsPath(const std::string& windowsPath);

// Known folders, as Windows paths (the caller maps them when it opens files).
enum class Folder {
  Windows,             // C:\Windows
  System,              // C:\Windows\System32
  AppData,             // C:\Users\user\AppData\Roaming
  LocalAppData,        // C:\Users\user\AppData\Local
  CommonAppData,       // C:\ProgramData
  Temp,                // C:\Users\user\AppData\Local\Temp
  ProgramFiles,        // C:\Program Files
  CommonFiles,         // C:\Program Files\Common Files
  Desktop,             // C:\Users\user\Desktop
  Personal,            // C:\Users\user\Documents
};
std::string FolderPath(Folder folder);

}  // namespace km::platform

// Shell folder ids of the folders above, as SHGetFolderPath takes them.
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILES_COMMON 0x002b
#define CSIDL_FLAG_CREATE 0x8000

// Writes the folder's Windows path (MAX_PATH buffer); S_OK (0) or E_INVALIDARG for an unknown id.
HRESULT SHGetFolderPath(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
BOOL SHGetSpecialFolderPath(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate);
UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize);
UINT GetSystemDirectory(LPSTR lpBuffer, UINT uSize);
DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);
DWORD GetCurrentDirectory(DWORD nBufferLength, LPSTR lpBuffer);
BOOL SetCurrentDirectory(LPCSTR lpPathName);
DWORD GetFullPathName(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
DWORD GetEnvironmentVariable(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
BOOL SetEnvironmentVariable(LPCSTR lpName, LPCSTR lpValue);
