// Scanner sharing: the share root and its list of shared scanners ("zonshare.ini"), the shares
// themselves, and the network scanners recorded in the kit settings file.
//
// The share root is "<application data>\OPAL Drivers\Network Setup" (before Windows 6:
// "<Windows>\zonvale\shared"). Each shared scanner is a folder of the root, shared under its
// folder name, that holds the scanner's description "zonnets.ini".
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr DWORD SDK_SHARE_PATH_SIZE = 1024;
inline constexpr char SDK_SHARE_INI_NAME[] = "zonshare.ini";
inline constexpr char SDK_SHARE_DESCRIPTION_NAME[] = "zonnets.ini";
inline constexpr char SDK_SHARE_REMARK[] = "OPAL Networking Share";
// The default of every read that must tell a missing entry from an empty one.
inline constexpr char SDK_SHARE_SENTINEL[] = "241929222VNY111013429";
// The names the share root is offered under, in order.
inline constexpr const char* SDK_SHARE_ROOT_NAMES[] = {"ZONSHARE", "ZONNETSH", "ZONELSHR"};
// The elevated share object of the installation and its interface.
inline constexpr char SDK_SHARE_CLASS_ID[] = "{2C10A73B-D522-4ED8-9C87-F383D7D8DF80}";
inline constexpr char SDK_SHARE_INTERFACE_ID[] = "{D46AF01B-130A-4F0E-96AB-957469D0A60A}";
// The elevation program, in the Windows folder.
inline constexpr char SDK_SHARE_ELEVATION_PROGRAM[] = "zonvale\\zonelev.exe";

// Failures of sharing that a caller without a user sees: the request was refused (name taken,
// input incomplete, already recorded), and a folder could not be shared.
inline constexpr int32_t SDK_ERR_SHARE_REFUSED = -4646;
inline constexpr int32_t SDK_ERR_SHARE_FAILED = -4648;

// The share root and the path of its "zonshare.ini" (buffers of SDK_SHARE_PATH_SIZE).
void SDKShareRootPath(char* pszPath);
void SDKShareIniPath(char* pszPath);

// Entry n (from 1) of "Shared Scanners": 0 with its text (possibly empty), -1 when missing.
int32_t SDKReadSharedScanner(int32_t n, char* pszText);
void SDKWriteSharedScanner(int32_t n, const char* pszText);

// Creates the share root and shares it under the first of its names that works, recording the
// name; nothing when the root was shared before. Throws SDK_ERR_SHARE_FAILED when no name works.
void SDKEnsureShareRoot();

// Shares a folder under a name (both in capitals): 0, or a failure code. Refuses a name that
// could reach outside the share table.
int32_t SDKShareFolder(const char* pszPath, const char* pszName, const char* pszRemark);
// Removes a share: 0 or ZON_ERR_OPEN.
int32_t SDKUnshareFolder(const char* pszName);

// True when this is a 32-bit process on a 64-bit system (asked of the kernel module's
// IsWow64Process; false when the kernel has no such function).
bool SDKIsWow64();

// Recorded network scanner n (from 1) of a section of the kit settings file: 0 with its
// connection text and user name (each up to SDK_SHARE_PATH_SIZE), -1 when either key is missing.
int32_t SDKReadNetworkConfig(int32_t n, const char* pszSection, char* pszConnection, char* pszUser);
void SDKWriteNetworkConfig(int32_t n, const char* pszSection, const char* pszConnection, const char* pszUser);

// The network path of a share: "\\host\share" for a host by name, "address:port\share" for an
// address (digits and dots only) with a port. An empty host gives an empty path. 0, or -1 for an
// address without a port. pszPath holds SDK_SHARE_PATH_SIZE characters.
int32_t SDKFormatNetworkPath(char* pszPath, const char* pszHost, int32_t lPort, const char* pszShare);
