// The common dialogs, headless: modal dialogs of the window system that a modal script answers.
//
// The open-file dialog has a "File name" box and the folder it looks in. The user types one
// name, or several names each in double quotes when the dialog allows several; names without a
// folder are taken from the folder shown. Results follow Win32: one file gives its full path in
// lpstrFile; several give the folder and then each name, every text zero-terminated and the list
// ended by an empty text.
//
// The colour dialog shows the 48 basic colours, the caller's 16 custom colours, the colour
// chosen with its Red, Green and Blue boxes, and "Add to Custom Colors" (always open: the
// spectrum of the full dialog is left out). A click on a swatch chooses its colour (a custom
// swatch also becomes the place the next "Add" stores to); typing in the boxes mixes a colour.
// OK hands the colour in rgbResult and the custom colours back.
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

// Colour dialog options.
#define CC_RGBINIT 0x00000001u       // start on rgbResult (else black)
#define CC_FULLOPEN 0x00000002u
#define CC_PREVENTFULLOPEN 0x00000004u
#define CC_SHOWHELP 0x00000008u
#define CC_ENABLEHOOK 0x00000010u
#define CC_SOLIDCOLOR 0x00000080u
#define CC_ANYCOLOR 0x00000100u

// Control ids of the colour dialog (the swatch boxes are drawn by the dialog itself).
#define COLOR_RED 706
#define COLOR_GREEN 707
#define COLOR_BLUE 708
#define COLOR_CURRENT 709
#define COLOR_ADD 712
#define COLOR_BOX1 720
#define COLOR_CUSTOM1 721

struct CHOOSECOLOR {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;      // in with CC_RGBINIT; out: the colour chosen
  COLORREF* lpCustColors;  // 16 colours, in and out
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};
using LPCHOOSECOLOR = CHOOSECOLOR*;

// TRUE when the user chose a colour with OK; FALSE for a cancel (CommDlgExtendedError 0) or a
// bad record (CDERR_STRUCTSIZE, or CDERR_INITIALIZATION without custom colours).
BOOL ChooseColor(LPCHOOSECOLOR lpcc);

namespace km::platform::ui {
// Test access: the rectangle (dialog client coordinates) of swatch `index` of a colour dialog's
// box COLOR_BOX1 (0..47, row by row) or COLOR_CUSTOM1 (0..15); FALSE for another window or index.
BOOL ColorDialogSwatchRect(HWND dialog, int box, int index, RECT* rect);
}  // namespace km::platform::ui
