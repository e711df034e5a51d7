// The share root, its list of shared scanners, and sharing and unsharing folders.
#include "kit/network/SDKNetworkShares.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/shares.h"
#include "platform/text.h"

namespace {

// All shared scanners live below one root folder, which is itself shared and holds an ini file
// with the root's share name and the numbered list of scanners. Every function works out the root
// path afresh, so no state is kept in memory. SDKEnsureShareRoot has to run before scanners are
// added, since it creates the folder and records the share name. Sharing and unsharing need
// administrator rights and go through a separate program in a 32-bit process on 64-bit Windows, or
// else through an elevated object.
constexpr char kOptions[] = "Options";
constexpr char kShareNameKey[] = "Share Name";
constexpr char kSharedScanners[] = "Shared Scanners";

// An empty path also gets a backslash.
void AppendBackslash(std::string& path) {
  if (path.empty() || path.back() != '\\') path += '\\';
}

std::string WindowsFolder() {
  char folder[SDK_SHARE_PATH_SIZE] = "";
  GetWindowsDirectory(folder, sizeof folder);
  return folder;
}

// These numbers are not padded: entry 3 has the key "Share3".
std::string SharedScannerKey(int32_t n) {
  char key[32];
  std::snprintf(key, sizeof key, "Share%ld", static_cast<long>(n));
  return key;
}

std::string Upper(const char* pszText) {
  std::string text = pszText ? pszText : "";
  CharUpperBuff(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::string ElevationProgram() {
  std::string program = WindowsFolder();
  AppendBackslash(program);
  return program + SDK_SHARE_ELEVATION_PROGRAM;
}

// Runs the elevation program and maps its end to the kit's result.
int32_t RunElevation(const std::vector<std::string>& arguments) {
  // Starts as a failure, so an exit code that was never filled in cannot pass for success.
  DWORD exitCode = 1;
  if (!km::platform::RunElevatedProgram(ElevationProgram(), arguments, &exitCode)) return ZON_ERR_OPEN;
  return exitCode == 0 ? 0 : ZON_ERR_OPEN;
}

// Binds the installation's elevated share object (the window is unused: no prompt is shown here).
HRESULT SDKCreateElevatedObject(HWND, const char* pszClassId, const char* pszInterfaceId,
                                std::unique_ptr<km::platform::ElevatedShareObject>& object) {
  // The "Elevation:Administrator!new:" prefix is the COM moniker that asks Windows to create the
  // class with administrator rights.
  const std::string moniker = std::string("Elevation:Administrator!new:") + pszClassId;
  return km::platform::BindElevatedShareObject(km::platform::ToUtf16(moniker), pszInterfaceId, object);
}

}  // namespace

// From Vista on the root lies in the user's application data folder, with a folder below the
// Windows folder as the fallback; older systems use the Windows folder directly. pszPath must hold
// SDK_SHARE_PATH_SIZE bytes.
void SDKShareRootPath(char* pszPath) {
  std::string root;
  if (SDKIsVistaOrLater()) {
    char folder[SDK_SHARE_PATH_SIZE] = "";
    if (SHGetFolderPath(nullptr, CSIDL_APPDATA, nullptr, 0, folder) == 0) {
      root = folder;
      AppendBackslash(root);
      root += "OPAL Drivers\\Network Setup";
    } else {
      root = WindowsFolder() + "\\zonvale";
    }
  } else {
    root = WindowsFolder();
    AppendBackslash(root);
    root += "zonvale\\shared";
  }
  SDKCopyText(pszPath, root.c_str(), SDK_SHARE_PATH_SIZE);
}

void SDKShareIniPath(char* pszPath) {
  char root[SDK_SHARE_PATH_SIZE];
  SDKShareRootPath(root);
  SDKCopyText(pszPath, (std::string(root) + "\\" + SDK_SHARE_INI_NAME).c_str(), SDK_SHARE_PATH_SIZE);
}

// Returns -1 only when the key is missing. A blanked entry returns 0 with an empty text, so loops
// over the list run past it.
int32_t SDKReadSharedScanner(int32_t n, char* pszText) {
  char ini[SDK_SHARE_PATH_SIZE];
  SDKShareIniPath(ini);
  GetPrivateProfileString(kSharedScanners, SharedScannerKey(n).c_str(), SDK_SHARE_SENTINEL, pszText,
                          SDK_SHARE_PATH_SIZE, ini);
  return std::strcmp(pszText, SDK_SHARE_SENTINEL) == 0 ? -1 : 0;
}

void SDKWriteSharedScanner(int32_t n, const char* pszText) {
  char ini[SDK_SHARE_PATH_SIZE];
  SDKShareIniPath(ini);
  WritePrivateProfileString(kSharedScanners, SharedScannerKey(n).c_str(), pszText, ini);
}

// Creates the folders on every call, but shares the root only while the ini file has no share name
// for it.
void SDKEnsureShareRoot() {
  char root[SDK_SHARE_PATH_SIZE];
  SDKShareRootPath(root);
  const std::string path = root;
  // Creates the parents one by one, skipping the drive: for C:\A\B the first backslash is passed
  // over, the loop creates C:\A, and the call after it creates C:\A\B.
  for (size_t at = path.find('\\'); at != std::string::npos;) {
    at = path.find('\\', at + 1);
    if (at != std::string::npos) SDKCreateFolder(path.substr(0, at).c_str());
  }
  SDKCreateFolder(root);

  char ini[SDK_SHARE_PATH_SIZE];
  SDKShareIniPath(ini);
  char name[SDK_SHARE_PATH_SIZE] = "";
  GetPrivateProfileString(kOptions, kShareNameKey, "", name, sizeof name, ini);
  if (name[0]) return;
  for (const char* candidate : SDK_SHARE_ROOT_NAMES) {
    if (SDKShareFolder(root, candidate, SDK_SHARE_REMARK) == 0) {
      // Recorded only after the share succeeded, because a recorded name keeps later calls from
      // trying again.
      WritePrivateProfileString(kOptions, kShareNameKey, candidate, ini);
      return;
    }
  }
  throw SDK_ERR_SHARE_FAILED;
}

// Returns 0 on success. The name is checked before anything is handed to the elevated side, and
// both path and name go there in upper case.
int32_t SDKShareFolder(const char* pszPath, const char* pszName, const char* pszRemark) {
  const std::string path = Upper(pszPath);
  const std::string name = Upper(pszName);
  const std::string remark = pszRemark ? pszRemark : "";
  if (!km::platform::IsValidShareName(name)) return ZON_ERR_PARAM;

  if (!SDKIsVistaOrLater()) {
    // The older systems' share functions are not part of this system.
    return ZON_ERR_OPEN;
  }
  // The program tells its tasks apart by the first argument: "S" is followed by path, name and
  // remark, "U" in SDKUnshareFolder by the name alone.
  if (SDKIsWow64()) return RunElevation({"S", path, name, remark});

  std::unique_ptr<km::platform::ElevatedShareObject> object;
  if (SDKCreateElevatedObject(nullptr, SDK_SHARE_CLASS_ID, SDK_SHARE_INTERFACE_ID, object) != S_OK) return ZON_ERR_OPEN;
  const HRESULT hr = object->ShareFolder(km::platform::ToUtf16(path), km::platform::ToUtf16(name),
                                         km::platform::ToUtf16(remark));
  return hr == S_OK ? 0 : ZON_ERR_OPEN;
}

// Older systems report success here although SDKShareFolder fails on them: it never creates a
// share there, so there is none to remove.
int32_t SDKUnshareFolder(const char* pszName) {
  const std::string name = pszName ? pszName : "";
  if (!km::platform::IsValidShareName(name)) return ZON_ERR_OPEN;
  if (!SDKIsVistaOrLater()) return 0;
  if (SDKIsWow64()) return RunElevation({"U", name});

  std::unique_ptr<km::platform::ElevatedShareObject> object;
  if (SDKCreateElevatedObject(nullptr, SDK_SHARE_CLASS_ID, SDK_SHARE_INTERFACE_ID, object) != S_OK) return ZON_ERR_OPEN;
  return object->RemoveShare(km::platform::ToUtf16(name)) == S_OK ? 0 : ZON_ERR_OPEN;
}

bool SDKIsWow64() {
  using IsWow64Proc = BOOL (*)(HANDLE, BOOL*);
  HMODULE kernel = GetModuleHandle("KERNEL32.DLL");
  if (!kernel) return false;
  // Looked up at run time, because a system without this function could not load a module that
  // imports it directly. Its absence means that the process does not run under WOW64.
  auto query = reinterpret_cast<IsWow64Proc>(GetProcAddress(kernel, "IsWow64Process"));
  BOOL wow64 = FALSE;
  return query && query(GetCurrentProcess(), &wow64) && wow64;
}
