// The system version setting and the version records of modules.
#include "platform/version.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/modules.h"
#include "platform/paths.h"

namespace km::platform {
namespace {

// Holds the system version setting behind a mutex and turns the version record of a module into a
// byte block that can be queried. GetFileVersionInfoSize and GetFileVersionInfo each build that
// block anew through BlockOf. A caller asks for the size, provides a buffer, has it filled and
// passes it to VerQueryValue, which answers pointers into that same buffer. BuildBlock and
// VerQueryValue must agree on the layout given by the offsets below.
struct VersionState {
  std::mutex lock;
  WindowsVersion version;
};

// Made on first use, which C++ guards against concurrent callers, and never deleted, so it still
// exists while static objects are destroyed at exit.
VersionState& VersionData() {
  static VersionState* s = new VersionState;
  return *s;
}

constexpr char kMagic[4] = {'K', 'M', 'V', 'I'};
// The magic takes bytes 0 to 3 and the total size bytes 4 to 7.
constexpr size_t kFixedOffset = 8;
// The fixed part is 13 DWORDs, 52 bytes, so the translation is at 60, the string count at 64 and
// the first string at 68.
constexpr size_t kTranslationOffset = kFixedOffset + sizeof(VS_FIXEDFILEINFO);
constexpr size_t kStringsOffset = kTranslationOffset + 8;

// Writes the low byte first, as GetDword reads it; the four bytes must already exist in the
// vector.
void PutDword(std::vector<uint8_t>& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

DWORD GetDword(const uint8_t* b) {
  return DWORD{b[0]} | DWORD{b[1]} << 8 | DWORD{b[2]} << 16 | DWORD{b[3]} << 24;
}

std::vector<uint8_t> BuildBlock(const VersionRecord& r) {
  std::vector<uint8_t> b(kStringsOffset, 0);
  std::memcpy(b.data(), kMagic, 4);
  // The order must be that of VS_FIXEDFILEINFO, because VerQueryValue hands these bytes out as
  // that structure. Version 6.1.7601.5 becomes 0x00060001 and 0x1DB10005.
  const DWORD fixed[13] = {
      VS_FFI_SIGNATURE,
      VS_FFI_STRUCVERSION,
      DWORD{r.fileVersion[0]} << 16 | r.fileVersion[1],
      DWORD{r.fileVersion[2]} << 16 | r.fileVersion[3],
      DWORD{r.productVersion[0]} << 16 | r.productVersion[1],
      DWORD{r.productVersion[2]} << 16 | r.productVersion[3],
      VS_FFI_FILEFLAGSMASK,
      r.fileFlags,
      r.fileOS,
      r.fileType,
      r.fileSubtype,
      0,
      0,
  };
  for (int i = 0; i < 13; ++i) PutDword(b, kFixedOffset + 4 * i, fixed[i]);
  // Language 0x0409 with code page 1252 (0x04E4) gives 0x04E40409, so the language comes first in
  // memory.
  PutDword(b, kTranslationOffset, DWORD{r.language} | DWORD{r.codePage} << 16);
  DWORD count = 0;
  for (size_t i = 0; i < r.stringCount; ++i) {
    const auto& s = r.strings[i];
    // A pair lacking either half is left out and not counted, since the reader relies on the count
    // matching the pairs written.
    if (!s.key || !s.value) continue;
    // The terminators are copied too: VerQueryValue finds the next string by them.
    b.insert(b.end(), s.key, s.key + std::strlen(s.key) + 1);
    b.insert(b.end(), s.value, s.value + std::strlen(s.value) + 1);
    ++count;
  }
  PutDword(b, kTranslationOffset + 4, count);
  // Rounds up to a multiple of 4, for example 70 to 72, before the size is stored, so the stored
  // size includes the padding.
  b.resize((b.size() + 3) & ~size_t{3}, 0);
  PutDword(b, 4, static_cast<DWORD>(b.size()));
  return b;
}

// The version block of a module file; sets the last error when there is none.
std::optional<std::vector<uint8_t>> BlockOf(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  HMODULE m = LoadLibraryEx(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) {
    // A file that exists but is no module has no version record.
    auto host = MapPath(fileName);
    struct stat st;
    bool exists = host && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
    SetLastError(exists ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  const ModuleExports* table = ModuleTable(m);
  std::optional<std::vector<uint8_t>> block;
  // The block is a copy, built while the module is still loaded.
  if (table && table->version) block = BuildBlock(*table->version);
  FreeLibrary(m);
  // Set after FreeLibrary, so that call cannot replace the error code.
  if (!block) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return block;
}

}  // namespace

WindowsVersion GetWindowsVersion() {
  auto& s = VersionData();
  std::lock_guard<std::mutex> g(s.lock);
  return s.version;
}

void SetWindowsVersion(const WindowsVersion& version) {
  auto& s = VersionData();
  std::lock_guard<std::mutex> g(s.lock);
  s.version = version;
}

}  // namespace km::platform

using namespace km::platform;

BOOL GetVersionEx(LPOSVERSIONINFO info) {
  // The caller must fill in the size beforehand; it tells which of the two structures follows, and
  // only the larger one gets the extended fields.
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEX))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowsVersion v = GetWindowsVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::snprintf(info->szCSDVersion, sizeof(info->szCSDVersion), "%s", v.servicePack.c_str());
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEX)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEX>(info);
    ex->wServicePackMajor = v.servicePackMajor;
    ex->wServicePackMinor = v.servicePackMinor;
    ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

DWORD GetVersion() {
  WindowsVersion v = GetWindowsVersion();
  // Version 6.1.7601 gives 0x1DB10106: major in the lowest byte, minor in the next, build above.
  // The 15-bit mask keeps the top bit clear.
  return (v.major & 0xFF) | (v.minor & 0xFF) << 8 | (v.build & 0x7FFF) << 16;
}

DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  auto block = BlockOf(lptstrFilename);
  return block ? static_cast<DWORD>(block->size()) : 0;
}

BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto block = BlockOf(lptstrFilename);
  if (!block) return FALSE;
  // A short buffer is refused whole; nothing is copied in part.
  if (dwLen < block->size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpData, block->data(), block->size());
  return TRUE;
}

// The answers point into pBlock and last only as long as that buffer, which must hold a block as
// GetFileVersionInfo fills it.
BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (!pBlock || !lpSubBlock || !lplpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* b = static_cast<const uint8_t*>(pBlock);
  if (std::memcmp(b, kMagic, 4) != 0) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  DWORD size = GetDword(b + 4);
  auto answer = [&](const void* p, UINT len) {
    *lplpBuffer = const_cast<void*>(p);
    if (puLen) *puLen = len;
    return TRUE;
  };
  std::string path(lpSubBlock);
  if (path == "\\" || path.empty()) return answer(b + kFixedOffset, sizeof(VS_FIXEDFILEINFO));
  if (strcasecmp(path.c_str(), "\\VarFileInfo\\Translation") == 0)
    return answer(b + kTranslationOffset, 4);
  static constexpr char kStrings[] = "\\StringFileInfo\\";
  constexpr size_t kPrefix = sizeof(kStrings) - 1;
  // For "\StringFileInfo\040904e4\ProductName" the prefix is 16 characters, the hex digits take 16
  // to 23, the backslash is at 24 and the key starts at 25. The size test demands a key of at
  // least one character.
  if (path.size() > kPrefix + 9 && strncasecmp(path.c_str(), kStrings, kPrefix) == 0 &&
      path[kPrefix + 8] == '\\') {
    DWORD translation = GetDword(b + kTranslationOffset);
    char expected[9];
    std::snprintf(expected, sizeof(expected), "%04x%04x", translation & 0xFFFF, translation >> 16);
    std::string key = path.substr(kPrefix + 9);
    // Only the block's own translation matches, language before code page; case is ignored, so
    // 040904E4 works too.
    if (strncasecmp(path.c_str() + kPrefix, expected, 8) == 0) {
      DWORD count = GetDword(b + kTranslationOffset + 4);
      const char* p = reinterpret_cast<const char*>(b + kStringsOffset);
      const char* end = reinterpret_cast<const char*>(b + size);
      // The count ends the walk before the zero padding, which would otherwise read as empty
      // strings. The first of two equal keys wins.
      for (DWORD i = 0; i < count && p < end; ++i) {
        const char* value = p + std::strlen(p) + 1;
        size_t valueLength = std::strlen(value);
        if (strcasecmp(p, key.c_str()) == 0)
          return answer(value, static_cast<UINT>(valueLength + 1));
        p = value + valueLength + 1;
      }
    }
  }
  // Unknown paths, other translations and missing keys all end here, with *lplpBuffer left as it
  // was.
  if (puLen) *puLen = 0;
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return FALSE;
}
