// Image lists of the common-controls module "comctl32.dll": a row of images of one size, each
// with a mask when the list is created with ILC_MASK, drawn by index. The functions are exports
// of the module (GetProcAddress finds them by these names; ImageList_LoadImage also as
// "ImageList_LoadImageA").
//
// The images keep their colours as they are (the surfaces are true colour); the colour-depth
// flags are recorded and answered, not applied. A mask pixel that is set (white) is transparent.
// A handle that is not a live image list is refused (null, FALSE, -1, 0 or CLR_NONE).
#pragma once

#include "platform/types.h"
#include "platform/ui/gdi.h"
#include "platform/ui/handles.h"

struct _IMAGELIST;
typedef struct _IMAGELIST* HIMAGELIST;

// Creation flags.
#define ILC_MASK 0x00000001u
#define ILC_COLOR 0x00000000u
#define ILC_COLORDDB 0x000000FEu
#define ILC_COLOR4 0x00000004u
#define ILC_COLOR8 0x00000008u
#define ILC_COLOR16 0x00000010u
#define ILC_COLOR24 0x00000018u
#define ILC_COLOR32 0x00000020u

// Drawing styles: ILD_NORMAL draws a masked image over the background colour, or transparently
// while that is CLR_NONE; ILD_TRANSPARENT always transparently; ILD_MASK the mask alone (black
// where the image is, white where it is transparent); ILD_IMAGE the image without its mask;
// ILD_BLEND25 and ILD_BLEND50 mix a quarter or half of the highlight colour into the image.
#define ILD_NORMAL 0x00000000u
#define ILD_TRANSPARENT 0x00000001u
#define ILD_BLEND25 0x00000002u
#define ILD_FOCUS ILD_BLEND25
#define ILD_BLEND50 0x00000004u
#define ILD_SELECTED ILD_BLEND50
#define ILD_BLEND ILD_BLEND50
#define ILD_MASK 0x00000010u
#define ILD_IMAGE 0x00000020u

typedef struct _IMAGEINFO {
  HBITMAP hbmImage;  // the list's images side by side (the list keeps it)
  HBITMAP hbmMask;   // their masks, or null for a list without masks
  int Unused1;
  int Unused2;
  RECT rcImage;      // the image's place in both bitmaps
} IMAGEINFO, *LPIMAGEINFO;

// cx, cy: the size of every image (1 to 4096); cInitial images are made room for, cGrow more
// each time the list is full. Null for a size out of range.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// Adds the images a bitmap holds side by side (its width / cx, at least one; a narrower or
// lower bitmap fills the top-left part, the rest black); the mask bitmap gives their masks in
// a list with masks (none: nothing transparent). Answers the index of the first, or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
// As ImageList_Add, the masks made from a colour: its pixels become transparent, and black in
// the list's copy of the image. CLR_DEFAULT takes the colour of the bitmap's top-left pixel. A
// list without masks adds the images as they are.
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
BOOL ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo);
// The colour ILD_NORMAL draws behind masked images: CLR_NONE (at first) draws nothing there.
// Answers the colour before.
COLORREF ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
COLORREF ImageList_GetBkColor(HIMAGELIST himl);
// A list from a bitmap resource (uType IMAGE_BITMAP; uFlags as LoadImage's): images cx wide
// and as high as the bitmap, side by side; masked by crMask unless it is CLR_NONE (CLR_DEFAULT:
// the top-left pixel's colour). Null when there is no such bitmap, or for another type.
HIMAGELIST ImageList_LoadImage(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow, COLORREF crMask, UINT uType,
                               UINT uFlags);

namespace km::platform::ui {
// Number of image lists alive (for leak checks in tests).
size_t ImageListCount();
}  // namespace km::platform::ui
