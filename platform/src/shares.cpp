// The computer's share table, kept in the registry, and the computer's name.
#include "platform/shares.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "platform/bounded_numbers.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace km::platform {
namespace {

// Under HKEY_LOCAL_MACHINE, with one subkey per share, named after it. The subkey holds Path,
// Remark and Grantee as REG_SZ and Rights as REG_DWORD.
constexpr char kSharesKey[] = "System\\Shares";

// An open registry key, closed at the end of the scope.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (m_key) RegCloseKey(m_key);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // For one open call per object: a second would overwrite the handle, and the first would never
  // be closed.
  HKEY* Out() { return &m_key; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// The name must have passed IsValidShareName; a backslash in it would address a deeper key.
std::string ShareKeyPath(const std::string& name) { return std::string(kSharesKey) + "\\" + name; }

// stat follows links, so a link to a folder counts as one.
bool IsFolder(const std::string& hostPath) {
  struct stat st{};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks for the size first, then for the data. A missing value, another type and an empty text all
// come back as an empty string.
std::string ReadText(HKEY key, const char* value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return {};
  std::string text(size, '\0');
  if (RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) != ERROR_SUCCESS) {
    return {};
  }
  // The stored size counts the terminating NUL, so "C:\Data" arrives as 8 bytes and is cut to 7.
  // strnlen also copes with data stored without a NUL.
  text.resize(strnlen(text.c_str(), text.size()));
  return text;
}

DWORD ReadDword(HKEY key, const char* value) {
  DWORD type = 0, data = 0, size = sizeof data;
  if (RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return 0;
  }
  return data;
}

LONG WriteText(HKEY key, const char* value, const std::string& text) {
  return RegSetValueEx(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
}

// Gives nothing only if the subkey cannot be opened; missing texts are left empty. The record's
// name is the one passed in, spelled as the caller spelled it.
std::optional<ShareRecord> ReadShare(HKEY shares, const std::string& name) {
  Key key;
  if (RegOpenKeyEx(shares, name.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return std::nullopt;
  ShareRecord share;
  share.name = name;
  share.path = ReadText(key.Get(), "Path");
  share.remark = ReadText(key.Get(), "Remark");
  share.grantee = ReadText(key.Get(), "Grantee");
  constexpr const BoundedNumber& kRights = RowOf(kPlatformNumbers, "Rights");
  // The value is read under pszKey but AddShare writes it under the literal "Rights", so the two
  // must stay the same. A missing value enters TakeBounded as 0.
  share.rights = static_cast<DWORD>(TakeBounded(kRights, ReadDword(key.Get(), kRights.pszKey)).llValue);
  return share;
}

}  // namespace

bool IsValidShareName(const std::string& name) {
  if (name.empty() || name.size() > kMaxShareNameLength) return false;
  // Two dots are refused anywhere, as in "a..b", while a single dot inside a name, as in "a.b", is
  // allowed.
  if (name == "." || name.find("..") != std::string::npos) return false;
  for (char c : name) {
    // Refusing control characters first matters to strchr below, which would match a NUL with the
    // end of its list. Bytes from 0x80 up pass.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (std::strchr("\\/:*?\"<>|", c)) return false;
  }
  return true;
}

DWORD AddShare(const ShareRecord& share) {
  if (!IsValidShareName(share.name)) return ERROR_INVALID_NAME;
  if (share.grantee.empty() || (share.rights & (ACCESS_READ | ACCESS_WRITE)) == 0) return ERROR_INVALID_PARAMETER;
  // The host path serves only to check the folder; the record keeps share.path as given.
  auto folder = MapPath(share.path);
  if (!folder) return ERROR_INVALID_NAME;
  if (!IsFolder(*folder)) return ERROR_PATH_NOT_FOUND;

  Key key;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, ShareKeyPath(share.name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key.Out(), &disposition);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  // RegCreateKeyEx also succeeds on an existing key, so the disposition tells the two apart in the
  // same call that creates it. An existing share is left unchanged, and names that differ only in
  // ASCII case count as the same.
  if (disposition == REG_OPENED_EXISTING_KEY) return ERROR_ALREADY_EXISTS;
  const DWORD rights = share.rights & (ACCESS_READ | ACCESS_WRITE);
  if ((rc = WriteText(key.Get(), "Path", share.path)) != ERROR_SUCCESS ||
      (rc = WriteText(key.Get(), "Remark", share.remark)) != ERROR_SUCCESS ||
      (rc = WriteText(key.Get(), "Grantee", share.grantee)) != ERROR_SUCCESS ||
      (rc = RegSetValueEx(key.Get(), "Rights", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&rights),
                          sizeof rights)) != ERROR_SUCCESS) {
    // Removes the half-written share, so that a later attempt is not refused as already existing.
    // rc still holds the write error that is returned.
    RegDeleteTree(HKEY_LOCAL_MACHINE, ShareKeyPath(share.name).c_str());
    return static_cast<DWORD>(rc);
  }
  return ERROR_SUCCESS;
}

DWORD DeleteShare(const std::string& name) {
  // Also protects the rest of the table, since RegDeleteTree removes whatever subtree the built
  // path names.
  if (!IsValidShareName(name)) return ERROR_INVALID_NAME;
  LONG rc = RegDeleteTree(HKEY_LOCAL_MACHINE, ShareKeyPath(name).c_str());
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_NOT_FOUND;
  return static_cast<DWORD>(rc);
}

std::optional<ShareRecord> FindShare(const std::string& name) {
  if (!IsValidShareName(name)) return std::nullopt;
  // Through the list, so that the name comes back as it was created.
  for (ShareRecord& share : ListShares()) {
    if (strcasecmp(share.name.c_str(), name.c_str()) == 0) return std::move(share);
  }
  return std::nullopt;
}

std::vector<ShareRecord> ListShares() {
  std::vector<ShareRecord> list;
  Key shares;
  // The key is first created along with the first share, so failing to open it gives an empty
  // list.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSharesKey, 0, KEY_READ, shares.Out()) != ERROR_SUCCESS) return list;
  char name[256];
  // A share that cannot be read is skipped, whereas the first failing RegEnumKey ends the list.
  for (DWORD i = 0; RegEnumKey(shares.Get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    if (auto share = ReadShare(shares.Get(), name)) list.push_back(std::move(*share));
  }
  return list;
}

}  // namespace km::platform

// Gives the host name up to its first dot, in capitals and cut to MAX_COMPUTERNAME_LENGTH. For
// "build-7.lan" that is "BUILD-7": a buffer of 8 is needed, and nSize returns 7 on success but 8,
// with the NUL, when the buffer is too small or null.
BOOL GetComputerName(LPSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char host[256] = "";
  // The last byte is kept out of the call and stays 0, so the text is terminated even if
  // gethostname truncates it.
  if (::gethostname(host, sizeof host - 1) != 0 || !host[0]) std::strcpy(host, "localhost");
  std::string name(host, strcspn(host, "."));
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!lpBuffer || *nSize <= name.size()) {
    *nSize = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}
