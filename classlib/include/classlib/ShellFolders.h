// The user's and the machine's special folders, asked of the shell's own libraries: each is loaded
// from the System folder for the one lookup and freed again, so a missing library or lookup is an
// answer like any other, never a failure of the caller. The hardware-error log and the driver's
// settings ask them here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

// SHGetFolderPathA of "SHFolder.dll" with these arguments: its result, TYPE_E_CANTLOADLIBRARY
// when the library cannot be loaded, TYPE_E_DLLFUNCTIONNOTFOUND when it lacks the function. The
// path (MAX_PATH characters) is written only by the function.
HRESULT CallSHGetFolderPath(HWND hwnd, int iFolder, HANDLE hToken, DWORD dwFlags, char* pszPath);

// The folder iFolder (a shell folder id), made when it is missing: "shell32.dll" is asked first,
// "shfolder.dll" when it cannot be loaded or finds nothing; in each, SHGetSpecialFolderPathA when
// it has it and it succeeds, else SHGetFolderPathA with the create flag, whose result of 0 or more
// is a success. False when neither library gives the path.
bool FindSpecialFolder(int iFolder, std::string& path);
