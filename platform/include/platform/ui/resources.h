// Module resources: dialogs (DLGTEMPLATEEX bytes), string tables, icons, cursors, bitmaps and
// raw data, found by module, type, name and language as Win32 finds them.
//
// A module's resources are written in the project's resource text format (see
// platform/tools/README.md) and compiled at build time into a table of entries that the module
// registers under its HMODULE. Names are matched without regard to case; a number is written
// "#123" or passed as MAKEINTRESOURCE(123).
#pragma once

#include <cstddef>
#include <string>

#include "platform/text.h"
#include "platform/types.h"
#include "platform/ui/gdi.h"
#include "platform/ui/handles.h"

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)


#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_ERROR IDI_HAND
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_INFORMATION IDI_ASTERISK
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_LOADTRANSPARENT 0x0020
#define LR_DEFAULTSIZE 0x0040
#define LR_VGACOLOR 0x0080
#define LR_LOADMAP3DCOLORS 0x1000
#define LR_CREATEDIBSECTION 0x2000
#define LR_SHARED 0x8000
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

typedef struct _ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// Finding and reading. FindResource looks for the user's language, then the primary language
// with a neutral sublanguage, then the neutral language, then US English, then any.
HRSRC FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HRSRC FindResourceEx(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);
// Copies string table entry uID as 8-bit text; answers its length (0 when absent).
int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// Icons, cursors and bitmaps; a null module gives the system's own icons and cursors.
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName);
// A bitmap is a 32-bit device bitmap unless LR_CREATEDIBSECTION asks for a DIB section: that
// keeps the depth of the stored image (GetObject answers it), and one of 32 bits hands out its
// bits (bmBits) bottom-up as a DIB does. LR_VGACOLOR keeps the colours as they are (the surfaces
// are true colour).
HANDLE LoadImage(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
// A monochrome cursor from an AND and an XOR plane (rows of nWidth bits, most significant bit
// leftmost, each row padded to 16 bits), as Win32 combines them: AND 0 and XOR 0 black, 0 and 1
// white, 1 and 0 the screen, 1 and 1 the screen inverted. GetIconInfo gives the AND plane as
// the mask and the XOR plane as a 32-bit colour bitmap (black and white). Null for a size
// outside 1 to 256 or a missing plane; DestroyCursor frees it.
HCURSOR CreateCursor(HINSTANCE hInst, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const void* pvANDPlane,
                     const void* pvXORPlane);
HICON CreateIconIndirect(PICONINFO piconinfo);
BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo);
BOOL DestroyIcon(HICON hIcon);
BOOL DestroyCursor(HCURSOR hCursor);
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags);

namespace km::platform::ui {

// One compiled resource: type and name are texts, "#<n>" for numbers.
struct ResourceEntry {
  const char* type;
  const char* name;
  WORD language;
  const uint8_t* data;
  uint32_t size;
};

struct ResourceTable {
  const ResourceEntry* entries;
  size_t count;
};

// Registers a module's resources; the table must outlive the registration (generated tables
// are static). Registering again under the same module adds to what is there.
void RegisterModuleResources(HMODULE module, const ResourceTable& table);
// Compiles resource text at run time and registers the result (the bytes are kept); false
// with a message naming the line for text that does not compile.
bool RegisterModuleResourcesFromText(HMODULE module, const std::string& text, std::string* error);
void UnregisterModuleResources(HMODULE module);

// The language FindResource tries first (the user's default language, 1033 unless set).
void SetResourceLanguage(LANGID language);
LANGID ResourceLanguage();

}  // namespace km::platform::ui
