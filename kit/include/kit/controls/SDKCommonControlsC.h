// SDKCommonControlsC: the common-controls library ("comctl32.dll") loaded at run time. The kit's
// dialog engine holds one while its control classes are registered (SDKControlClassesC): the
// first one of the process initialises the common controls; each keeps the address of
// _TrackMouseEvent and passes the image-list calls through, each looked up by name when it is
// called. A module's version is read once for the whole process. A missing library or function
// gives the fixed answer of each operation.
#pragma once

#include <cstdint>

#include "platform/modules.h"
#include "platform/types.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi.h"
#include "platform/ui/imagelist.h"

class SDKCommonControlsC {
 public:
  SDKCommonControlsC();
  ~SDKCommonControlsC();
  SDKCommonControlsC(const SDKCommonControlsC&) = delete;
  SDKCommonControlsC& operator=(const SDKCommonControlsC&) = delete;

  HMODULE GetModule() const { return m_hModule; }
  // The library is loaded and the common controls of the process are initialised.
  bool IsInitialised() const;

  // _TrackMouseEvent of the library; FALSE when it has none.
  BOOL TrackMouseEvent(TRACKMOUSEEVENT* pEvent);

  // The version of a module file, read once for the process: {major, minor} of its most
  // significant version word; true when either is not 0 ({0, 0} and false without a version
  // record).
  bool GetFileVersion(const char* pszFile, int32_t& iMajor, int32_t& iMinor);
  // For tests: every version is read again at its next use.
  static void ForgetFileVersions();

  // The image-list functions (answers without the library or function: 0, 0, 0, -1, -1, 0, 0,
  // 0, 0 and CLR_NONE).
  HIMAGELIST ImageListCreate(int cx, int cy, UINT flags, int cInitial, int cGrow);
  HIMAGELIST ImageListLoadImage(HINSTANCE hi, LPCSTR pszImage, int cx, int cGrow, COLORREF crMask);
  HIMAGELIST ImageListLoadBitmap(HINSTANCE hi, LPCSTR pszBitmap, int cx, int cGrow);
  int ImageListAdd(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
  int ImageListAddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
  BOOL ImageListDestroy(HIMAGELIST himl);
  int ImageListGetImageCount(HIMAGELIST himl);
  BOOL ImageListGetImageInfo(HIMAGELIST himl, int i, void* pImageInfo);
  BOOL ImageListDraw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
  COLORREF ImageListSetBkColor(HIMAGELIST himl, COLORREF clrBk);

 private:
  FARPROC Function(const char* pszName) const;

  HMODULE m_hModule = nullptr;
  // Kept by each object, not once for the process: the address lies in the library this object
  // holds, and one kept for the process would outlive the library its first holder freed.
  BOOL (*m_pfnTrackMouseEvent)(TRACKMOUSEEVENT*) = nullptr;
};
