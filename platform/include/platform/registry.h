// The registry: a tree of keys holding typed values, under three predefined roots.
//
// Keys live in one SQLite database under the root folder (<root>/registry.db), so every
// process using the same root sees the same registry; each call runs in its own transaction.
// Key and value names are case-insensitive (ASCII) and keep the case they were created with;
// '\' separates the parts of a subkey path. The empty (or null) value name is the key's default
// value. Subkeys enumerate in name order, values in the order they were first written.
//
// An open key is an HKEY from this layer's own table; a handle that was never opened or is
// already closed gives ERROR_INVALID_HANDLE, and a handle whose key was deleted meanwhile gives
// ERROR_KEY_DELETED. A handle keeps the database it was opened in even when the root changes;
// the predefined roots always name the current root's database. Every function is thread-safe
// and returns a LONG error code (ERROR_SUCCESS on success); none sets the last error.
//
// Like the system's own, every registry holds from its first use the values the system keeps in
// it: under HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion the text values
// "ProgramFilesDir" ("C:\Program Files") and "CommonFilesDir" ("C:\Program Files\Common Files"),
// the root's folders of those names. They are written once, where missing, into a database that
// never had them: a value a program changes or deletes afterwards stays as it left it.
#pragma once

#include "platform/errors.h"
#include "platform/types.h"

using REGSAM = DWORD;
using PFILETIME = FILETIME*;
using LSTATUS = LONG;

// Predefined roots. HKEY_CLASSES_ROOT is a tree of its own here.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

// Access rights of a key handle. Reading values and key information needs KEY_QUERY_VALUE,
// enumerating subkeys KEY_ENUMERATE_SUB_KEYS, writing or deleting values KEY_SET_VALUE,
// creating a new subkey KEY_CREATE_SUB_KEY on the parent, and deleting subkeys KEY_SET_VALUE or
// KEY_CREATE_SUB_KEY (any write right); otherwise the call fails with ERROR_ACCESS_DENIED.
// The WOW64 view bits are accepted and ignored (there is one view). The predefined roots
// have every right.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_EXECUTE 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

// Options of RegCreateKeyEx. Volatile keys are stored like the others.
#define REG_OPTION_RESERVED 0x0000u
#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_OPTION_VOLATILE 0x0001u

// Dispositions reported by RegCreateKeyEx.
#define REG_CREATED_NEW_KEY 0x0001u
#define REG_OPENED_EXISTING_KEY 0x0002u

// Value types. Any type number is stored as given; the string types below are stored with
// their terminating NUL (RegSetValueEx adds it when the data lacks it).
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// Type restrictions and options of RegGetValue.
#define RRF_RT_REG_NONE 0x00000001u
#define RRF_RT_REG_SZ 0x00000002u
#define RRF_RT_REG_EXPAND_SZ 0x00000004u
#define RRF_RT_REG_BINARY 0x00000008u
#define RRF_RT_REG_DWORD 0x00000010u
#define RRF_RT_REG_MULTI_SZ 0x00000020u
#define RRF_RT_REG_QWORD 0x00000040u
#define RRF_RT_DWORD 0x00000018u
#define RRF_RT_QWORD 0x00000048u
#define RRF_RT_ANY 0x0000FFFFu
#define RRF_NOEXPAND 0x10000000u
#define RRF_ZEROONFAILURE 0x20000000u


// Creates the subkey (and any missing keys on its path) or opens it when it exists;
// *lpdwDisposition (optional) tells which. An empty or null subkey opens hKey again.
// A subkey path must not start with '\' (ERROR_BAD_PATHNAME), nor contain an empty part, and
// each part is at most 255 characters (ERROR_INVALID_PARAMETER).
LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                    REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                    LPDWORD lpdwDisposition);
// RegCreateKeyEx with all access; an empty or null subkey gives back hKey itself.
LONG RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Opens an existing subkey (ERROR_FILE_NOT_FOUND when missing). An empty or null subkey opens
// hKey again.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
// RegOpenKeyEx with all access; an empty or null subkey gives back hKey itself.
LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
// Closes a handle; closing a predefined root does nothing.
LONG RegCloseKey(HKEY hKey);
// Every call is committed when it returns; this only checks the handle.
LONG RegFlushKey(HKEY hKey);

// Reads a value: its type into *lpType and its bytes into lpData, *lpcbData holding the
// buffer size on entry and the value's size on return. A null lpData asks the size only;
// a buffer too small gives ERROR_MORE_DATA with the needed size (the buffer is left as it was).
LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData);
// Writes (creates or replaces) a value. A replaced value keeps its enumeration position.
LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                   DWORD cbData);
// Reads a value of hKey or of its subkey, restricted to the types named in dwFlags
// (ERROR_UNSUPPORTED_TYPE otherwise). A REG_EXPAND_SZ value is returned with its %NAME%
// references expanded, as REG_SZ, unless RRF_NOEXPAND is given.
LONG RegGetValue(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, LPVOID pvData,
                 LPDWORD pcbData);
LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName);

// Enumerates subkeys by index (name order). *lpcchName holds the buffer size in characters on
// entry and the name's length without its NUL on return; a short buffer gives ERROR_MORE_DATA,
// an index past the end ERROR_NO_MORE_ITEMS.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                  LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
// Enumerates values by index (order of first write), with the same size rules as
// RegEnumKeyEx for the name and as RegQueryValueEx for the data.
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                  LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts and maximum lengths of a key's subkeys and values (name lengths without the NUL,
// data sizes in bytes); every output is optional.
LONG RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                     LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                     PFILETIME lpftLastWriteTime);

// Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED when it has some),
// with its values. The predefined roots cannot be deleted.
LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);
LONG RegDeleteKeyEx(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
// Deletes a subkey with everything below it; a null subkey empties hKey (its subkeys and
// values) and keeps the key itself.
LONG RegDeleteTree(HKEY hKey, LPCSTR lpSubKey);

namespace km::platform {

// Number of open key handles (predefined roots not counted), for leak checks in tests.
size_t OpenRegistryKeyCount();

}  // namespace km::platform
