// Network scanners recorded in the kit settings file, and the network paths they use.
#include <cstdio>
#include <cstring>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/network/SDKNetworkShares.h"

namespace {

// Each recorded scanner is a pair of numbered keys, connection and user name, in the section of
// its driver module. Callers walk the numbers upwards from 1 until the read function reports a
// missing entry, so both keys are written together and a blank pair still counts as present. The
// path function supplies the text that callers put into the connection value.
struct EntryKeys {
  char szConnection[32];
  char szUser[32];
};

EntryKeys KeysOf(int32_t n) {
  EntryKeys keys{};
  // Numbers are padded to three digits, so 7 gives "Network.Connection/007"; larger numbers simply
  // grow.
  std::snprintf(keys.szConnection, sizeof keys.szConnection, "Network.Connection/%03ld", static_cast<long>(n));
  std::snprintf(keys.szUser, sizeof keys.szUser, "Network.UserName/%03ld", static_cast<long>(n));
  return keys;
}

bool IsAddress(const char* pszHost) { return std::strspn(pszHost, "0123456789.") == std::strlen(pszHost); }

}  // namespace

// Both buffers must hold SDK_SHARE_PATH_SIZE bytes. The sentinel is the default value, which tells
// a missing key (-1) from a blank one (0).
int32_t SDKReadNetworkConfig(int32_t n, const char* pszSection, char* pszConnection, char* pszUser) {
  const EntryKeys keys = KeysOf(n);
  SDKIniGetString(pszSection, keys.szConnection, SDK_SHARE_SENTINEL, pszConnection, SDK_SHARE_PATH_SIZE);
  SDKIniGetString(pszSection, keys.szUser, SDK_SHARE_SENTINEL, pszUser, SDK_SHARE_PATH_SIZE);
  const bool missing = std::strcmp(pszConnection, SDK_SHARE_SENTINEL) == 0 || std::strcmp(pszUser, SDK_SHARE_SENTINEL) == 0;
  return missing ? -1 : 0;
}

void SDKWriteNetworkConfig(int32_t n, const char* pszSection, const char* pszConnection, const char* pszUser) {
  const EntryKeys keys = KeysOf(n);
  SDKIniWriteString(pszSection, keys.szConnection, pszConnection);
  SDKIniWriteString(pszSection, keys.szUser, pszUser);
}

int32_t SDKFormatNetworkPath(char* pszPath, const char* pszHost, int32_t lPort, const char* pszShare) {
  const char* host = pszHost ? pszHost : "";
  const char* share = pszShare ? pszShare : "";
  if (!host[0]) {
    pszPath[0] = '\0';
    return 0;
  }
  if (!IsAddress(host)) {
    std::snprintf(pszPath, SDK_SHARE_PATH_SIZE, "\\\\%s\\%s", host, share);
    return 0;
  }
  // An address needs a port; on this failure pszPath is left untouched.
  if (lPort == 0) return -1;
  std::snprintf(pszPath, SDK_SHARE_PATH_SIZE, "%s:%ld\\%s", host, static_cast<long>(lPort), share);
  return 0;
}
