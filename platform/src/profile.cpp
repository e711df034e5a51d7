// The profile-file functions over profile::Document: read the file, look up or edit, write it
// back atomically.
#include "platform/profile.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "profile_document.h"

using km::platform::profile::Document;

namespace km::platform {

std::string ProfilePath(const std::string& fileName) {
  if (fileName.find_first_of("\\/:") != std::string::npos) return fileName;
  return FolderPath(Folder::Windows) + "\\" + fileName;
}

}  // namespace km::platform

namespace {

std::mutex& ProfileLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Loads a profile file; a missing file is an empty document. False (last error set) when the
// file exists but cannot be read, or the name is refused.
bool Load(LPCSTR fileName, std::string& path, Document& doc, bool& missing) {
  missing = false;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  path = km::platform::ProfilePath(fileName);
  std::string bytes;
  if (!km::platform::ReadWholeFile(path, bytes)) {
    DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return false;
    missing = true;
  }
  doc = Document::Parse(bytes);
  return true;
}

bool HasLineBreak(LPCSTR text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Copies one value: its length when it fits, else nSize-1 characters and ERROR_MORE_DATA.
DWORD CopyValue(const std::string& value, LPSTR out, DWORD size) {
  if (value.size() < size) {
    std::memcpy(out, value.c_str(), value.size() + 1);
    return static_cast<DWORD>(value.size());
  }
  std::memcpy(out, value.data(), size - 1);
  out[size - 1] = '\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 1;
}

// Copies "a\0b\0\0": its length without the last NUL when it fits, else as much as fits
// followed by two NULs, nSize-2 and ERROR_MORE_DATA.
DWORD CopyList(const std::vector<std::string>& items, LPSTR out, DWORD size) {
  std::string all;
  for (const auto& item : items) {
    all += item;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = '\0';
    if (all.empty() && size > 1) out[1] = '\0';
    return static_cast<DWORD>(all.size());
  }
  SetLastError(ERROR_MORE_DATA);
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// The value as the calling code sees it: one pair of matching quotes removed.
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

BOOL Store(const std::string& path, const Document& doc) {
  return km::platform::WriteFileAtomically(path, doc.Serialise()) ? TRUE : FALSE;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                              LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path;
  Document doc;
  bool missing = false;
  bool loaded = Load(lpFileName, path, doc, missing);  // else the last error says why
  if (loaded) SetLastError(missing ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
  if (!lpAppName) return CopyList(loaded ? doc.SectionNames() : std::vector<std::string>{},
                                  lpReturnedString, nSize);
  if (!lpKeyName) return CopyList(loaded ? doc.KeyNames(lpAppName) : std::vector<std::string>{},
                                  lpReturnedString, nSize);
  if (loaded) {
    if (auto value = doc.Value(lpAppName, lpKeyName))
      return CopyValue(Unquote(*value), lpReturnedString, nSize);
  }
  if (loaded) SetLastError(ERROR_FILE_NOT_FOUND);
  // The default loses its trailing blanks.
  std::string def = lpDefault ? lpDefault : "";
  def.erase(def.find_last_not_of(' ') + 1);
  return CopyValue(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  std::string value;
  {
    std::lock_guard<std::mutex> g(ProfileLock());
    std::string path;
    Document doc;
    bool missing = false;
    if (!Load(lpFileName, path, doc, missing)) return static_cast<UINT>(nDefault);
    auto found = doc.Value(lpAppName, lpKeyName);
    if (!found) return static_cast<UINT>(nDefault);
    value = Unquote(*found);
  }
  if (value.empty()) return static_cast<UINT>(nDefault);
  size_t i = 0;
  bool negative = false;
  if (value[i] == '-' || value[i] == '+') negative = value[i++] == '-';
  UINT n = 0;  // wraps like the 32-bit original
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    n = n * 10u + static_cast<UINT>(value[i] - '0');
  return negative ? 0u - n : n;
}

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                               LPCSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return TRUE;  // a flush: nothing is cached
  if (!lpAppName) return Refuse(ERROR_INVALID_PARAMETER);
  if (HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) || HasLineBreak(lpString))
    return Refuse(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path;
  Document doc;
  bool missing = false;
  if (!Load(lpFileName, path, doc, missing)) return FALSE;
  bool changed;
  if (!lpKeyName) changed = doc.DeleteSection(lpAppName);
  else if (!lpString) changed = doc.DeleteKey(lpAppName, lpKeyName);
  else changed = doc.Set(lpAppName, lpKeyName, lpString);
  return changed ? Store(path, doc) : TRUE;
}

DWORD GetPrivateProfileSection(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                               LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return CopyList({}, lpReturnedString, nSize);
  }
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path;
  Document doc;
  bool missing = false;
  bool loaded = Load(lpFileName, path, doc, missing);
  if (loaded) SetLastError(doc.HasSection(lpAppName) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return CopyList(loaded ? doc.SectionLines(lpAppName) : std::vector<std::string>{},
                  lpReturnedString, nSize);
}

BOOL WritePrivateProfileSection(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName || HasLineBreak(lpAppName)) return Refuse(ERROR_INVALID_PARAMETER);
  std::vector<std::string> lines;
  for (const char* p = lpString; p && *p; p += std::strlen(p) + 1) {
    if (HasLineBreak(p)) return Refuse(ERROR_INVALID_PARAMETER);
    lines.emplace_back(p);
  }
  std::lock_guard<std::mutex> g(ProfileLock());
  std::string path;
  Document doc;
  bool missing = false;
  if (!Load(lpFileName, path, doc, missing)) return FALSE;
  bool changed = lpString ? doc.ReplaceSection(lpAppName, lines) : doc.DeleteSection(lpAppName);
  return changed ? Store(path, doc) : TRUE;
}

DWORD GetPrivateProfileSectionNames(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  return GetPrivateProfileString(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD GetProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                       LPSTR lpReturnedString, DWORD nSize) {
  return GetPrivateProfileString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize,
                                 "win.ini");
}

UINT GetProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
  return GetPrivateProfileInt(lpAppName, lpKeyName, nDefault, "win.ini");
}

BOOL WriteProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
  return WritePrivateProfileString(lpAppName, lpKeyName, lpString, "win.ini");
}
