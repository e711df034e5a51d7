// Version texts of modules: a string of the version record, and the ASPI layer's version.
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/commands/DriverScsiIo.h"
#include "platform/modules.h"
#include "platform/version.h"

// Copies one text from a module's version record, and uses that to report the version of the ASPI
// library. False means that a step failed; the output is written only on success.
bool GetFileVersionString(const char* pszFileName, const char* pszKey, char* pszOut,
                          uint32_t dwOutMax) {
  if (!pszFileName || !pszKey || !pszOut || dwOutMax == 0) return false;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(pszFileName, &handle);
  if (size == 0) return false;
  std::vector<BYTE> info(size);
  if (!GetFileVersionInfo(pszFileName, handle, size, info.data())) return false;
  WORD* translation = nullptr;
  UINT length = 0;
  // The first four bytes are two words, language and code page, which name the string table:
  // 0x0409 and 0x04B0 give 040904b0.
  if (!VerQueryValue(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
                     &length) ||
      !translation || length < 4) {
    return false;
  }
  char query[128];
  snprintf(query, sizeof(query), "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], pszKey);
  char* value = nullptr;
  if (!VerQueryValue(info.data(), query, reinterpret_cast<LPVOID*>(&value), &length) || !value) {
    return false;
  }
  size_t n = strnlen(value, length);
  // Longer text is cut to leave room for the terminating zero: a buffer of 8 takes 7 chars.
  if (n > dwOutMax - 1) n = dwOutMax - 1;
  memcpy(pszOut, value, n);
  pszOut[n] = '\0';
  return true;
}

bool GetAspiVersion(char* pszOut, uint32_t dwOutMax) {
  // The flag limits the search to the system directory.
  HMODULE library = LoadLibraryEx("wnaspi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) return false;
  // One zeroed byte beyond the 260 passed below keeps the path terminated.
  char path[261] = {};
  GetModuleFileName(library, path, 260);
  bool found = GetFileVersionString(path, "FileVersion", pszOut, dwOutMax);
  FreeLibrary(library);
  return found;
}
