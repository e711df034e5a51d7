// Profile (.ini) files with Win32 semantics.
//
// A file name without a folder is looked for in the Windows folder (C:\Windows). Sections and
// keys match ignoring case; spaces around names, '=' and values are dropped; one pair of quotes
// around a value is removed when a single value is read. Comment lines (';'), blank lines and the
// order of everything else are kept when a file is rewritten. Every write replaces the whole file
// atomically (a temporary beside it, then a rename), and a section, key or value containing a
// CR or LF is refused with ERROR_INVALID_PARAMETER, so that no caller can smuggle lines in.
// All functions are thread-safe (one lock for the process), and a write's read-change-write holds
// the file's folder locked against the writers of other processes: flock on the folder's lock file
// in the root's lock folder ("<root>/.mutex/.profile-<folder>"), readable and writable by this user
// alone; one of another user or not a regular file refuses the write (ERROR_ACCESS_DENIED). A write waits for the lock in turn for up
// to 10 seconds (ERROR_SHARING_VIOLATION after that, ERROR_OPERATION_ABORTED once EndLockWaits has
// ended the waits); reads of the process go on meanwhile. A file that is not a regular file (a folder, a FIFO, a
// device) is neither read nor replaced: reads give the default, writes fail, with
// ERROR_ACCESS_DENIED.
//
// Buffer rules, as the calling code expects them:
//  - a single value returns the number of characters copied; a value cut to fit returns nSize-1;
//  - a list ("a\0b\0\0": section names, key names, "key=value" lines) returns its length without
//    the final NUL; a list cut to fit ends with two NULs and returns nSize-2.
// A cut sets ERROR_MORE_DATA; a missing file, section or key (the default is returned) sets
// ERROR_FILE_NOT_FOUND.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bounded_numbers.h"
#include "platform/types.h"

namespace km::platform {

// A number as GetPrivateProfileInt reads it (blanks, a sign and the decimal digits that follow;
// what comes after them is not read, so "1e6" is 1, and "0x1000" and a text without digits 0),
// but whole: a number past 32 bits keeps its value.
ProfileNumber ReadProfileNumber(std::string_view text);
// The number of a key, read whole; none when the file, the section or the key is missing or the
// value is empty (where GetPrivateProfileInt answers its default).
std::optional<ProfileNumber> GetPrivateProfileNumber(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpFileName);

// The Windows path a profile function uses for a file name ("setscan.ini" ->
// "C:\Windows\setscan.ini"; names with a folder or drive stay as they are).
std::string ProfilePath(const std::string& fileName);

// Reads one value, changes it and writes it back under one hold of the folder's write lock, so
// that processes counting in one key lose no change: `change` gets the value (nullopt when the
// key is missing) and answers the new one (nullopt removes the key). FALSE, the last error set,
// when the file could not be read or written.
BOOL UpdatePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpFileName,
                                const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change);

// A write of this process that failed for its file (its folder's lock refused or kept by another
// process, the file unreadable or not replaced), not for what it would write: the file's Windows
// path and the error, the first failure of each file.
struct FailedProfileWrite {
  std::string file;
  DWORD error = 0;
};
std::vector<FailedProfileWrite> FailedProfileWrites();

}  // namespace km::platform

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                              LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// Leading digits of the value with an optional sign (negative values come back as their
// two's complement); a value without digits gives 0; a missing or empty value the default. A
// number past what 32 bits hold, signed or unsigned, is held at the nearest end of that span
// (0xFFFFFFFF, 0x80000000), never wrapped into it; GetPrivateProfileNumber reads it whole.
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
// Null key: removes the section. Null value: removes the key. Creates file and section as needed.
// With everything null it only flushes (nothing is cached) and succeeds.
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                               LPCSTR lpFileName);
// The section's lines as "key=value\0...\0\0".
DWORD GetPrivateProfileSection(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                               LPCSTR lpFileName);
// Replaces the section's entries with the lines of lpString ("key=value\0...\0\0"); comments in
// the section stay. Null lpString removes the section.
BOOL WritePrivateProfileSection(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionNames(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);

// The same on "win.ini" in the Windows folder.
DWORD GetProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                       LPSTR lpReturnedString, DWORD nSize);
UINT GetProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
BOOL WriteProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);
