/*
 * Wraps one registry key handle, which the destructor closes. Create, Open or Attach supplies the
 * handle, and the query, set and delete methods then work on it. Most results are the registry's
 * own status codes; the Get methods turn a failure into a default or null instead. Work on other
 * keys goes through a local object, so its handle is closed on every return path.
 */
#include "classlib/RegistryKey.h"

#include <cstring>

CRegistryKey::~CRegistryKey() { Close(); }

LONG CRegistryKey::Close() {
  LONG status = ERROR_SUCCESS;
  if (m_hKey) {
    status = RegCloseKey(m_hKey);
    // Cleared whatever the status, so a second Close does nothing and returns ERROR_SUCCESS.
    m_hKey = nullptr;
  }
  return status;
}

// A handle already held is overwritten without being closed, so Close or Detach must come first.
void CRegistryKey::Attach(HKEY hKey) { m_hKey = hKey; }

HKEY CRegistryKey::Detach() {
  HKEY h = m_hKey;
  m_hKey = nullptr;
  return h;
}

LONG CRegistryKey::Create(HKEY hKeyParent, LPCSTR lpszKeyName, LPSTR lpszClass, DWORD dwOptions,
                          REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecAttr,
                          LPDWORD lpdwDisposition) {
  DWORD disposition = 0;
  HKEY hKey = nullptr;
  const LONG status = RegCreateKeyEx(hKeyParent, lpszKeyName, 0, lpszClass, dwOptions, samDesired,
                                     lpSecAttr, &hKey, &disposition);
  if (lpdwDisposition) *lpdwDisposition = disposition;
  if (status == ERROR_SUCCESS) {
    // The old key is closed only once the new one exists. A failure thus keeps the current key,
    // and hKeyParent may be this object's own handle.
    Close();
    m_hKey = hKey;
  }
  return status;
}

LONG CRegistryKey::Create(HKEY hKeyParent, LPCSTR lpszKeyName) {
  return Create(hKeyParent, lpszKeyName, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                nullptr);
}

LONG CRegistryKey::CreateCurrentUser(LPCSTR lpszKeyName) {
  return Create(HKEY_CURRENT_USER, lpszKeyName);
}

LONG CRegistryKey::CreateLocalMachine(LPCSTR lpszKeyName) {
  return Create(HKEY_LOCAL_MACHINE, lpszKeyName);
}

LONG CRegistryKey::CreateClassesRoot(LPCSTR lpszKeyName) {
  return Create(HKEY_CLASSES_ROOT, lpszKeyName);
}

LONG CRegistryKey::Open(HKEY hKeyParent, LPCSTR lpszKeyName, REGSAM samDesired) {
  HKEY hKey = nullptr;
  const LONG status = RegOpenKeyEx(hKeyParent, lpszKeyName, 0, samDesired, &hKey);
  if (status == ERROR_SUCCESS) {
    Close();
    m_hKey = hKey;
  }
  return status;
}

// size must not exceed the 16 bytes of the buffer. A longer value fails and leaves out untouched;
// a shorter one is filled up with zero bytes, because the buffer starts cleared and size bytes are
// copied.
LONG CRegistryKey::QueryFixed(void* out, DWORD size, LPCSTR lpszValueName) {
  BYTE buffer[16] = {};
  DWORD count = size;
  const LONG status = RegQueryValueEx(m_hKey, lpszValueName, nullptr, nullptr, buffer, &count);
  if (status == ERROR_SUCCESS) std::memcpy(out, buffer, size);
  return status;
}

LONG CRegistryKey::QueryDWORD(DWORD& dwValue, LPCSTR lpszValueName) {
  return QueryFixed(&dwValue, sizeof dwValue, lpszValueName);
}

LONG CRegistryKey::QueryQWORD(QWORD& qwValue, LPCSTR lpszValueName) {
  return QueryFixed(&qwValue, sizeof qwValue, lpszValueName);
}

LONG CRegistryKey::QueryBlock16(BYTE (&value)[16], LPCSTR lpszValueName) {
  return QueryFixed(value, sizeof value, lpszValueName);
}

// pdwCount holds the room in bytes on entry and the value's size on return. Registry strings may
// be stored without a terminator, so one is added where there is room. With room for 4, a stored
// "abc" without its terminator gets one, while "abcd" is cut to "abc" and reported as
// ERROR_MORE_DATA.
LONG CRegistryKey::QueryString(LPSTR szValue, LPCSTR lpszValueName, DWORD* pdwCount) {
  if (!szValue || !pdwCount || *pdwCount == 0) return ERROR_INVALID_PARAMETER;
  const DWORD room = *pdwCount;
  const LONG status = RegQueryValueEx(m_hKey, lpszValueName, nullptr, nullptr,
                                      reinterpret_cast<LPBYTE>(szValue), pdwCount);
  if (status != ERROR_SUCCESS) return status;
  if (*pdwCount < room) {
    szValue[*pdwCount] = '\0';
  } else if (szValue[room - 1] != '\0') {
    szValue[room - 1] = '\0';
    return ERROR_MORE_DATA;
  }
  return ERROR_SUCCESS;
}

LONG CRegistryKey::QueryBinary(LPVOID pValue, LPCSTR lpszValueName, DWORD* pdwCount) {
  return RegQueryValueEx(m_hKey, lpszValueName, nullptr, nullptr, static_cast<LPBYTE>(pValue),
                         pdwCount);
}

// A failed read gives the default, so a caller cannot tell a missing value from one that equals
// it.
DWORD CRegistryKey::GetDWORD(LPCSTR lpszValueName, DWORD dwDefault) {
  DWORD value = 0;
  return QueryDWORD(value, lpszValueName) == ERROR_SUCCESS ? value : dwDefault;
}

QWORD CRegistryKey::GetQWORD(LPCSTR lpszValueName, DWORD dwDefaultLow, DWORD dwDefaultHigh) {
  QWORD value = 0;
  if (QueryQWORD(value, lpszValueName) == ERROR_SUCCESS) return value;
  // Widened before the shift, which would otherwise exceed the 32-bit type: high 1 and low 2 give
  // 0x100000002.
  return (static_cast<QWORD>(dwDefaultHigh) << 32) | dwDefaultLow;
}

// A string that does not fit also returns null, although the buffer may have been written.
LPSTR CRegistryKey::GetString(LPCSTR lpszValueName, LPSTR szBuffer, DWORD dwSize) {
  DWORD count = dwSize;
  return QueryString(szBuffer, lpszValueName, &count) == ERROR_SUCCESS ? szBuffer : nullptr;
}

LONG CRegistryKey::SetDWORD(DWORD dwValue, LPCSTR lpszValueName) {
  BYTE bytes[4];
  std::memcpy(bytes, &dwValue, 4);
  return RegSetValueEx(m_hKey, lpszValueName, 0, REG_DWORD, bytes, 4);
}

LONG CRegistryKey::SetString(LPCSTR lpszValue, LPCSTR lpszValueName) {
  if (!lpszValue) return ERROR_INVALID_PARAMETER;
  // The size includes the terminator, which belongs to REG_SZ data.
  return RegSetValueEx(m_hKey, lpszValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                       static_cast<DWORD>(std::strlen(lpszValue) + 1));
}

LONG CRegistryKey::SetBinary(const void* pValue, LPCSTR lpszValueName, DWORD dwSize) {
  return RegSetValueEx(m_hKey, lpszValueName, 0, REG_BINARY, static_cast<const BYTE*>(pValue),
                       dwSize);
}

LONG CRegistryKey::SetValue(LPCSTR, LPCSTR, LPCSTR) { return ERROR_INVALID_PARAMETER; }

LONG CRegistryKey::SetKeyValue(LPCSTR lpszKeyName, LPCSTR lpszValue, LPCSTR lpszValueName) {
  return SetKeyValue(m_hKey, lpszKeyName, lpszValue, lpszValueName);
}

LONG CRegistryKey::SetKeyValue(HKEY hKeyParent, LPCSTR lpszKeyName, LPCSTR lpszValue,
                               LPCSTR lpszValueName) {
  CRegistryKey key;
  LONG status = key.Create(hKeyParent, lpszKeyName);
  if (status != ERROR_SUCCESS) return status;
  return key.SetString(lpszValue, lpszValueName);
}

LONG CRegistryKey::DeleteValue(LPCSTR lpszValueName) {
  return RegDeleteValue(m_hKey, lpszValueName);
}

LONG CRegistryKey::DeleteSubKey(LPCSTR lpszSubKey) { return RegDeleteKey(m_hKey, lpszSubKey); }

// Works depth first, because RegDeleteKey does not remove a key that still has subkeys. The first
// error ends the work, and subkeys deleted before it stay deleted.
LONG CRegistryKey::RecurseDeleteKey(LPCSTR lpszKey) {
  CRegistryKey key;
  LONG status = key.Open(m_hKey, lpszKey, KEY_READ | KEY_WRITE);
  if (status != ERROR_SUCCESS) return status;
  for (;;) {
    char name[256];
    DWORD length = sizeof name;
    // The index stays 0: each pass deletes the first subkey and the next one takes its place, so
    // counting up would skip some.
    status = RegEnumKeyEx(key.m_hKey, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return status;
    status = key.RecurseDeleteKey(name);
    if (status != ERROR_SUCCESS) return status;
  }
  // The key's own handle is closed before the key is deleted through its parent.
  key.Close();
  return DeleteSubKey(lpszKey);
}
