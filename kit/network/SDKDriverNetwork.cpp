// The driver's network operations: sharing its scanner with other computers, stopping a share,
// and recording or forgetting a network scanner. The user's input comes from the network tags;
// an operation whose tag the driver lacks fails with ZON_ERR_NOTAG before it changes anything.
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/network/SDKNetworkShares.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/shares.h"
#include "platform/text.h"

namespace {

// Sharing a scanner leaves traces in three places that belong together: a folder that is also a
// Windows share, a description file inside it, and a numbered entry in the list of the share root.
// The code fills them in that order, and takes them away only after the description file shows
// that the share belongs to this driver. Network scanners go into a second numbered list, kept
// under the module name. In both lists a removed entry is blanked and its number used again, so
// that a scan from 1 to the first missing entry still meets every later one.
constexpr char kSettings[] = "Settings";
constexpr size_t kPartSize = 256;  // model and connection parts: at most 255 characters

constexpr char kNameTaken[] =
    "There appears to already be a scanner shared by that name.  Please choose another name.";
constexpr char kCannotShare[] =
    "The scanner can't be shared with that name.  There may already be a shared resource with that name.  "
    "Please choose another name.";
constexpr char kIncomplete[] = "Incorrect information or not enough information provided to create a connection.";
constexpr char kAlreadyRecorded[] =
    "There appears to already be a network scanner configured with that name.  Please choose another name.";

// Only bit 0 counts: 3 asks for message boxes, 2 does not, and the callers then report by return
// code alone.
bool Interactive(uintptr_t lParam2) { return (static_cast<uint32_t>(lParam2) & 0x01u) != 0; }

// Returns a reference, so callers need no null test; a missing tag leaves by exception, not by
// return code.
SDKTagBaseC& NetworkTag(const SDKDriverBaseC& driver, SDKStdTag eTag) {
  SDKTagBaseC* tag = driver.StdTag(eTag);
  if (!tag) throw ZON_ERR_NOTAG;
  return *tag;
}

// Constructing a std::string from a null pointer is undefined, so a null text becomes an empty one
// here.
std::string Text(const char* pszText) { return pszText ? pszText : ""; }

std::string Upper(std::string text) {
  CharUpperBuff(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// A box without owner, captioned "Network Scanner".
void ShowNetworkBox(const char* pszText, UINT uIcon) {
  MessageBox(nullptr, SDKLocalise(pszText).c_str(), SDKLocalise("Network Scanner").c_str(), MB_OK | uIcon);
}

// The module name marks ownership: it is the "Driver" value of a share's description file and the
// section that holds this driver's network scanners.
std::string ModuleName() {
  char name[260];
  SDKGetModuleName(name);
  return name;
}

// The folder of a shared scanner and its description file.
struct ScannerFolder {
  std::string folder;
  std::string description;
};
// Joins paths and checks nothing, so a caller must have passed the name through IsValidShareName
// first. With the root C:\R, the share SCAN gets the folder C:\R\SCAN.
ScannerFolder FolderOf(const std::string& shareName) {
  char root[SDK_SHARE_PATH_SIZE];
  SDKShareRootPath(root);
  ScannerFolder where;
  where.folder = std::string(root) + "\\" + shareName;
  where.description = where.folder + "\\" + SDK_SHARE_DESCRIPTION_NAME;
  return where;
}

// Gives an empty text until SDKEnsureShareRoot has recorded the name under which the root is
// shared.
std::string ReadShareRootName() {
  char ini[SDK_SHARE_PATH_SIZE];
  SDKShareIniPath(ini);
  char name[SDK_SHARE_PATH_SIZE] = "";
  GetPrivateProfileString("Options", "Share Name", "", name, sizeof name, ini);
  return name;
}

std::string ComputerName() {
  char name[SDK_SHARE_PATH_SIZE] = "";
  DWORD size = sizeof name;
  if (!GetComputerName(name, &size)) name[0] = '\0';
  return name;
}

std::string Decimal(int32_t lValue) {
  // The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(lValue));
  return text;
}

}  // namespace

// The names are separated by "|". NetworkManagerDialog appends a title after a comma, and only if
// this text holds no comma itself.
const char* SDKDriverBaseC::GetNetworkPageNames() { return "PPG_SCANNETWORK|PPG_SCANLOCAL"; }

// Checks the name, makes sure that the root is shared, shares a new folder below it, describes the
// scanner there and finally lists it. Every refusal comes before the description file is written,
// so a failed attempt does not make the name count as taken.
int32_t SDKDriverBaseC::NetworkShareScanner(uintptr_t lParam2) {
  const bool interactive = Interactive(lParam2);
  const std::string shareName = Text(NetworkTag(*this, StdTagNetworkAddShareName).GetAscii());
  const int32_t lTimeout = NetworkTag(*this, StdTagNetworkAddTimeout).GetLong(0);
  const std::string local = Text(NetworkTag(*this, StdTagNetworkLocalConfig).GetAscii());
  // "None" in any letter case means that no local scanner is chosen, so there is nothing to share.
  if (lstrcmpi(local.c_str(), "None") == 0) return ZON_ERR_PARAM;

  // The name becomes a folder of the share root and a share: nothing that could leave either.
  if (!km::platform::IsValidShareName(shareName)) {
    if (interactive) {
      SDKContextGuardC context(this);
      ShowNetworkBox(kCannotShare, MB_ICONINFORMATION);
    }
    return ZON_ERR_PARAM;
  }

  // The text has the form "model on connection" and is split at the first " on ". "X100 on USB"
  // gives on = 4, the model "X100" and, from position 8, the connection "USB". Without the
  // separator the whole text is the model and the connection stays empty.
  const size_t on = local.find(" on ");
  std::string model = local.substr(0, on);
  std::string connection = on == std::string::npos ? std::string() : local.substr(on + 4);
  if (model.size() >= kPartSize) model.resize(kPartSize - 1);
  if (connection.size() >= kPartSize) connection.resize(kPartSize - 1);

  // Must run before the folder is made and before the root's share name is read below. It throws
  // SDK_ERR_SHARE_FAILED when the root cannot be shared under any of its names.
  SDKEnsureShareRoot();
  SDKContextGuardC context(this);

  const ScannerFolder where = FolderOf(shareName);
  // The description file, not the folder, decides whether a name is taken; a folder left without
  // one can be used again.
  if (GetFileAttributes(where.description.c_str()) != INVALID_FILE_ATTRIBUTES) {
    if (!interactive) return SDK_ERR_SHARE_REFUSED;
    ShowNetworkBox(kNameTaken, MB_ICONINFORMATION);
    return ZON_ERR_PARAM;
  }
  SDKCreateFolder(where.folder.c_str());
  if (SDKShareFolder(where.folder.c_str(), shareName.c_str(), SDK_SHARE_REMARK) != 0) {
    if (!interactive) return SDK_ERR_SHARE_FAILED;
    ShowNetworkBox(kCannotShare, MB_ICONINFORMATION);
    return ZON_ERR_PARAM;
  }

  // Points into where.description, which must stay unchanged while the values are written.
  const char* file = where.description.c_str();
  WritePrivateProfileString(kSettings, "Driver", ModuleName().c_str(), file);
  WritePrivateProfileString(kSettings, "Model", model.c_str(), file);
  WritePrivateProfileString(kSettings, "Connection", connection.c_str(), file);
  WritePrivateProfileString(kSettings, "Timeout", Decimal(lTimeout).c_str(), file);
  const std::string location = "\\\\" + ComputerName() + "\\" + ReadShareRootName() + "\\" + SDK_SHARE_INI_NAME;
  WritePrivateProfileString(kSettings, "ZonNetINILoc", location.c_str(), file);

  // The first free entry of the list takes the share's name.
  const std::string registered = Upper(shareName);
  char entry[SDK_SHARE_PATH_SIZE];
  // Ends at a blank entry or, at the latest, at the first number that has no entry, which extends
  // the list by one.
  for (int32_t n = 1;; ++n) {
    if (SDKReadSharedScanner(n, entry) != 0 || entry[0] == '\0') {
      SDKWriteSharedScanner(n, registered.c_str());
      break;
    }
  }
  return 0;
}

// lParam1 points to the share name as text. A null pointer throws, an invalid name returns
// ZON_ERR_PARAM, and a share of another driver is left alone with the result 0.
int32_t SDKDriverBaseC::NetworkStopSharingScanner(uintptr_t lParam1, uintptr_t) {
  if (lParam1 == 0) throw ZON_ERR_PARAM;
  const std::string shareName = Upper(reinterpret_cast<const char*>(lParam1));
  // A name that is no share name names no folder of the share root either.
  if (!km::platform::IsValidShareName(shareName)) return ZON_ERR_PARAM;

  const ScannerFolder where = FolderOf(shareName);
  char driver[SDK_SHARE_PATH_SIZE] = "";
  // A missing description file yields an empty driver name, which fails the comparison below just
  // as another driver's name does.
  GetPrivateProfileString(kSettings, "Driver", "", driver, sizeof driver, where.description.c_str());
  if (lstrcmpi(driver, ModuleName().c_str()) != 0) return 0;  // another driver's share

  // RemoveDirectory removes only an empty folder, so the description file has to go first.
  DeleteFile(where.description.c_str());
  SDKUnshareFolder(shareName.c_str());
  RemoveDirectory(where.folder.c_str());

  char entry[SDK_SHARE_PATH_SIZE];
  for (int32_t n = 1; SDKReadSharedScanner(n, entry) == 0; ++n) {
    if (lstrcmpi(entry, shareName.c_str()) == 0) {
      // Blanked, not removed: with entries A, B and C, stopping B leaves number 2 blank, C is
      // still found at 3, and the next share takes number 2.
      SDKWriteSharedScanner(n, "");
      break;
    }
  }
  return 0;
}

// Builds the network path from server and share, refuses a path that is already recorded, and
// writes the rest to the first free entry of this module's section.
int32_t SDKDriverBaseC::NetworkAddConfig(uintptr_t lParam2) {
  const bool interactive = Interactive(lParam2);
  SDKContextGuardC context(this);
  const std::string section = ModuleName();

  const int32_t lServerType = NetworkTag(*this, StdTagNetworkAddServerType).GetLong(0);
  const std::string share = Text(NetworkTag(*this, StdTagNetworkAddShareName).GetAscii());
  const std::string user = Text(NetworkTag(*this, StdTagNetworkAddUserName).GetAscii());
  char path[SDK_SHARE_PATH_SIZE] = "";
  bool valid = km::platform::IsValidShareName(share);
  // Type 0 takes a server name and passes port 0, so a numeric address given as the name is
  // refused by SDKFormatNetworkPath. Any other type reads the address and port tags.
  if (lServerType == 0) {
    const std::string server = Text(NetworkTag(*this, StdTagNetworkAddServerName).GetAscii());
    valid = valid && !server.empty() && SDKFormatNetworkPath(path, server.c_str(), 0, share.c_str()) == 0;
  } else {
    const std::string address = Text(NetworkTag(*this, StdTagNetworkAddServerIP).GetAscii());
    const int32_t lPort = NetworkTag(*this, StdTagNetworkAddServerPort).GetLong(0);
    valid = valid && !address.empty() && lPort >= 1 && lPort <= 65535 &&
            SDKFormatNetworkPath(path, address.c_str(), lPort, share.c_str()) == 0;
  }
  if (!valid) {
    if (!interactive) return SDK_ERR_SHARE_REFUSED;
    ShowNetworkBox(kIncomplete, 0);
    return ZON_ERR_CANCEL;
  }

  char connection[SDK_SHARE_PATH_SIZE];
  // The recorded text carries the module name in front: module ABC and path \\PC1\SCAN give "ABC
  // on Network - \\PC1\SCAN". The duplicate test below compares this whole text.
  SDKCopyText(connection, (section + " on Network - " + path).c_str(), sizeof connection);

  char recorded[SDK_SHARE_PATH_SIZE];
  char recordedUser[SDK_SHARE_PATH_SIZE];
  // The whole list is searched before a place is chosen, because a duplicate may stand behind a
  // blank entry.
  for (int32_t n = 1; SDKReadNetworkConfig(n, section.c_str(), recorded, recordedUser) == 0; ++n) {
    if (lstrcmpi(recorded, connection) == 0) {
      if (!interactive) return SDK_ERR_SHARE_REFUSED;
      ShowNetworkBox(kAlreadyRecorded, 0);
      return ZON_ERR_CANCEL;
    }
  }
  int32_t n = 1;
  // An entry is free when it is missing or when both its texts are blank; one with only a user
  // name still counts as used.
  while (SDKReadNetworkConfig(n, section.c_str(), recorded, recordedUser) == 0 &&
         (recorded[0] != '\0' || recordedUser[0] != '\0')) {
    ++n;
  }
  SDKWriteNetworkConfig(n, section.c_str(), connection, user.c_str());
  return 0;
}

int32_t SDKDriverBaseC::NetworkDeleteConfig(uintptr_t) {
  SDKTagBaseC& tag = NetworkTag(*this, StdTagNetworkNetworkConfig);
  const std::string current = Text(tag.GetAscii());
  int32_t n = 0;
  {
    SDKChoiceHolderC choices;
    tag.GetChoice(choices);
    // The position in the choice list serves directly as the entry number, so the list must keep
    // the order of the recorded entries.
    if (choices.Get()) n = choices->FindAscii(current.c_str(), nullptr);
  }
  // Entries count from 1: a text that names no recorded scanner forgets nothing.
  if (n > 0) SDKWriteNetworkConfig(n, ModuleName().c_str(), "", "");
  SDKChoiceHolderC rebuilt;
  tag.GetChoice(rebuilt);
  return 0;
}
