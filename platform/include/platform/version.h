// The system's version (GetVersionEx) and the version records of the project's modules
// (GetFileVersionInfo, VerQueryValue).
//
// A module carries its version record in its export table (ModuleExports::version, modules.h).
// GetFileVersionInfo finds the module by the usual module search (a registered in-process module
// by name, else the shared object) and writes the record as one block:
//   offset 0   "KMVI"
//   offset 4   DWORD  size of the block
//   offset 8   VS_FIXEDFILEINFO (13 DWORDs)
//   offset 60  DWORD  translation: language | code page << 16
//   offset 64  DWORD  number of strings, then each string as key NUL value NUL
// all little-endian, padded to a multiple of 4. VerQueryValue reads it with the paths "\",
// "\VarFileInfo\Translation" and "\StringFileInfo\040904b0\FileVersion" (any key, ignoring case).
#pragma once

#include <string>

#include "platform/errors.h"
#include "platform/types.h"

#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u
#define VS_FFI_FILEFLAGSMASK 0x0000003Fu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_UNKNOWN 0x00000000u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFO, *LPOSVERSIONINFO;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEX, *LPOSVERSIONINFOEX;

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

namespace km::platform {

// The Windows version the system reports: 6.1 build 7601 "Service Pack 1" unless set otherwise.
struct WindowsVersion {
  DWORD major = 6;
  DWORD minor = 1;
  DWORD build = 7601;
  std::string servicePack = "Service Pack 1";  // at most 127 characters are reported
  WORD servicePackMajor = 1;
  WORD servicePackMinor = 0;
};
WindowsVersion GetWindowsVersion();
void SetWindowsVersion(const WindowsVersion& version);

}  // namespace km::platform

// dwOSVersionInfoSize must be sizeof(OSVERSIONINFO) or sizeof(OSVERSIONINFOEX).
BOOL GetVersionEx(LPOSVERSIONINFO lpVersionInformation);
// Major version in the low byte, minor in the next, build in the high word.
DWORD GetVersion();

// 0 with ERROR_FILE_NOT_FOUND when there is no such module or file, ERROR_RESOURCE_TYPE_NOT_FOUND
// when it has no version record. *lpdwHandle is set to 0.
DWORD GetFileVersionInfoSize(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
// FALSE with ERROR_INSUFFICIENT_BUFFER when dwLen is below the size.
BOOL GetFileVersionInfo(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// *puLen: 52 bytes for "\", 4 for the translation, characters with the terminator for a string.
BOOL VerQueryValue(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
