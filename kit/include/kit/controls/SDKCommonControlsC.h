// SDKCommonControlsC: the common-controls library ("comctl32.dll") loaded at run time. The kit's
// dialog engine holds one while its control classes are registered (SDKControlClassesC): it
// initialises the common controls once, keeps the address of _TrackMouseEvent and the library's
// version, and passes the image-list calls through, each looked up by name when it is called.
// A missing library or function gives the fixed answer of each operation.
#pragma once

#include <cstdint>
#include <string>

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
  bool IsInitialised() const { return m_bInitialised; }

  // _TrackMouseEvent of the library; FALSE when it has none.
  BOOL TrackMouseEvent(TRACKMOUSEEVENT* pEvent);

  // The version of a module file, read once: {major, minor} of its most significant version
  // word; true when either is not 0 ({0, 0} and false without a version record).
  bool GetFileVersion(const char* pszFile, int32_t& iMajor, int32_t& iMinor);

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
  bool m_bInitialised = false;
  BOOL (*m_pfnTrackMouseEvent)(TRACKMOUSEEVENT*) = nullptr;
  bool m_bVersionRead = false;
  std::string m_strVersionFile;
  int32_t m_iVersionMajor = 0;
  int32_t m_iVersionMinor = 0;
};
