// The open-file dialog, headless: a modal dialog of the window system with a "File name" box
// and the folder it looks in. The user types one name, or several names each in double quotes
// when the dialog allows several; names without a folder are taken from the folder shown.
//
// Results follow Win32: one file gives its full path in lpstrFile; several give the folder and
// then each name, every text zero-terminated and the list ended by an empty text.
#pragma once

#include "platform/types.h"
#include "platform/ui/window.h"

// Options.
#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

// Extended errors (CommDlgExtendedError).
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_BUFFERTOOSMALL 0x3003u

// Control ids of the dialog.
#define IDC_OFN_FILENAME 0x0480
#define IDC_OFN_FOLDER 0x0440
#define IDC_OFN_FILTER 0x0441

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;        // pairs of texts (description, patterns), ended by an empty text
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;        // 1-based
  LPSTR lpstrFile;           // in: the initial name; out: the result
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;         // null: "Open"
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};
using LPOPENFILENAME = OPENFILENAME*;

// FALSE when cancelled or on failure (CommDlgExtendedError tells which; 0 for a cancel).
BOOL GetOpenFileName(LPOPENFILENAME lpofn);
DWORD CommDlgExtendedError();
