// Processes: starting programs, waiting for them, their exit codes.
//
// CreateProcess starts a program with posix_spawn and never through a shell: the command line is
// split into an argument vector by the rules of the system the calling code was written for
// (SplitCommandLine). The program is a Windows path mapped under the root (a name without a path
// is looked for in the current directory, then the system and Windows folders; "X.exe" that does
// not exist is also tried as "X", so a host program can stand in for a Windows one). Hosts and
// tests that must start a program of the host itself (an absolute host path such as "/bin/true")
// turn that on with AllowHostPrograms; by default such a path is a Windows path like any other.
//
// The process object is signalled when the program ends; its exit code is STILL_ACTIVE until then,
// the program's exit status after, or 128 + the signal number when a signal ended it.
#pragma once

#include <string>
#include <vector>

#include "platform/threads.h"  // STILL_ACTIVE
#include "platform/types.h"

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

#define DEBUG_PROCESS 0x00000001u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_NO_WINDOW 0x08000000u
#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

typedef struct _STARTUPINFO {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFO, *LPSTARTUPINFO;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// hProcess and hThread are both signalled when the program ends. The environment block, when
// given, is "NAME=value\0...\0\0"; the working folder is a Windows path (default: the current
// directory). Without bInheritHandles the child gets only standard input, output and error.
// Errors: ERROR_FILE_NOT_FOUND (no such program), ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT,
// ERROR_DIRECTORY (bad working folder), ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED
// (CREATE_SUSPENDED, DEBUG_PROCESS).
BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                   LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                   BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                   LPCSTR lpCurrentDirectory, LPSTARTUPINFO lpStartupInfo,
                   LPPROCESS_INFORMATION lpProcessInformation);
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// Kills the program; its exit code becomes uExitCode. ERROR_ACCESS_DENIED when it already ended.
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
DWORD GetProcessId(HANDLE hProcess);
DWORD GetCurrentProcessId();
// A pseudo handle meaning "this process" (never signalled; needs no CloseHandle).
HANDLE GetCurrentProcess();

namespace km::platform {

// Splits a command line into arguments: blanks separate arguments; "..." quotes blanks; inside
// quotes "" is one quote; 2n backslashes before a quote give n backslashes, 2n+1 give n and a
// literal quote; other backslashes are literal. The first argument (the program) ends at the
// first blank, or at the closing quote, with no backslash rules.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Lets CreateProcess take an absolute host path ("/...") as a host program (tests, hosts).
void AllowHostPrograms(bool allow);

}  // namespace km::platform
