// CRegistryKey: owns one open registry key and closes it when it goes out of scope.
// Operations that talk to the registry return the registry's status (ERROR_SUCCESS for success);
// the Get... readers turn any failed query into the caller's default (or null). Nothing throws.
#pragma once

#include "platform/registry.h"
#include "platform/types.h"

class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  HKEY GetKey() const { return m_hKey; }
  operator HKEY() const { return m_hKey; }

  // Closes the key when one is open; the close status, or ERROR_SUCCESS when there was none.
  LONG Close();
  // Takes a key as its own without closing the one held; Detach gives it up.
  void Attach(HKEY hKey);
  HKEY Detach();

  // Creates or opens a subkey; only on success is the held key closed and the new one kept.
  LONG Create(HKEY hKeyParent, LPCSTR lpszKeyName, LPSTR lpszClass, DWORD dwOptions,
              REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecAttr, LPDWORD lpdwDisposition);
  // No class, non-volatile, all access, default security.
  LONG Create(HKEY hKeyParent, LPCSTR lpszKeyName);
  LONG CreateCurrentUser(LPCSTR lpszKeyName);
  LONG CreateLocalMachine(LPCSTR lpszKeyName);
  LONG CreateClassesRoot(LPCSTR lpszKeyName);
  // Opens an existing subkey; only on success is the held key closed and the new one kept.
  LONG Open(HKEY hKeyParent, LPCSTR lpszKeyName, REGSAM samDesired = KEY_ALL_ACCESS);

  // Readers of fixed sizes (the value's type is not checked; a shorter value fills the low bytes
  // and leaves the rest 0).
  LONG QueryDWORD(DWORD& dwValue, LPCSTR lpszValueName);
  LONG QueryQWORD(QWORD& qwValue, LPCSTR lpszValueName);
  LONG QueryBlock16(BYTE (&value)[16], LPCSTR lpszValueName);
  // Read up to *pdwCount bytes, which then holds the size read. A string that fills the buffer
  // without its terminating zero fails with ERROR_MORE_DATA.
  LONG QueryString(LPSTR szValue, LPCSTR lpszValueName, DWORD* pdwCount);
  LONG QueryBinary(LPVOID pValue, LPCSTR lpszValueName, DWORD* pdwCount);

  DWORD GetDWORD(LPCSTR lpszValueName, DWORD dwDefault);
  QWORD GetQWORD(LPCSTR lpszValueName, DWORD dwDefaultLow, DWORD dwDefaultHigh);
  // The buffer, or null when the query fails.
  LPSTR GetString(LPCSTR lpszValueName, LPSTR szBuffer, DWORD dwSize);

  LONG SetDWORD(DWORD dwValue, LPCSTR lpszValueName);
  // A string value of the text's length plus its terminating zero.
  LONG SetString(LPCSTR lpszValue, LPCSTR lpszValueName);
  LONG SetBinary(const void* pValue, LPCSTR lpszValueName, DWORD dwSize);
  // The three-text setter: writes nothing and answers ERROR_INVALID_PARAMETER (87).
  LONG SetValue(LPCSTR lpszValue, LPCSTR lpszValueName, LPCSTR lpszKeyName);
  // Writes a string value into a subkey of this key (created when missing).
  LONG SetKeyValue(LPCSTR lpszKeyName, LPCSTR lpszValue, LPCSTR lpszValueName = nullptr);
  static LONG SetKeyValue(HKEY hKeyParent, LPCSTR lpszKeyName, LPCSTR lpszValue,
                          LPCSTR lpszValueName = nullptr);

  LONG DeleteValue(LPCSTR lpszValueName);
  // Deletes a subkey that has no subkeys.
  LONG DeleteSubKey(LPCSTR lpszSubKey);
  // Deletes a subkey with everything below it.
  LONG RecurseDeleteKey(LPCSTR lpszKey);

 private:
  LONG QueryFixed(void* out, DWORD size, LPCSTR lpszValueName);

  HKEY m_hKey = nullptr;
};
