// The common-controls library as the kit's controls use it.
#include "kit/controls/SDKCommonControlsC.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/version.h"

namespace {
// Loads the common controls library at run time and calls its image list functions through
// addresses looked up by name. Each object holds its own reference to the library, while the
// initialisation runs once per process. If the library or a function is absent, the wrappers
// return a fixed failure value instead of calling, so users need to check results, not the load
// itself. File versions are read on demand and kept in a cache that threads share under a lock.
constexpr char kComctlName[] = "comctl32.dll";

// Set once the first object of the process that loaded the library has initialised the common
// controls; a second object made meanwhile on another thread waits for that initialisation.
std::atomic<bool> g_bCommonControlsInitialised{false};
std::once_flag g_CommonControlsOnce;

// The versions read, one pair per file, for the whole process (any thread may ask).
struct FileVersionCache {
  std::mutex lock;
  std::map<std::string, std::pair<int32_t, int32_t>> versions;
};

FileVersionCache& FileVersions() {
  // Built on the first call, which the language makes thread-safe, so the cache needs no separate
  // set-up.
  static FileVersionCache cache;
  return cache;
}

// Gives 0 and 0 when the file has no readable version block. The major number is the high half of
// the word: 0x0006000A becomes 6 and 10.
std::pair<int32_t, int32_t> ReadFileVersion(const std::string& file) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(file.c_str(), &handle);
  std::vector<uint8_t> block(size);
  void* fixed = nullptr;
  UINT length = 0;
  if (!size || !GetFileVersionInfo(file.c_str(), handle, size, block.data()) ||
      !VerQueryValue(block.data(), "\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return {0, 0};
  VS_FIXEDFILEINFO info;
  // The pointer leads into the byte block, which ends with this function, so the fields are copied
  // out first.
  std::memcpy(&info, fixed, sizeof(info));
  return {static_cast<int32_t>(info.dwFileVersionMS >> 16), static_cast<int32_t>(info.dwFileVersionMS & 0xFFFF)};
}

}  // namespace

SDKCommonControlsC::SDKCommonControlsC() {
  m_hModule = LoadLibrary(kComctlName);
  // Leaves before the once-flag is used, so a later object that does load the library can still
  // run the initialisation.
  if (!m_hModule) return;
  using InitProc = BOOL (*)(const INITCOMMONCONTROLSEX*);
  std::call_once(g_CommonControlsOnce, [this] {
    if (auto init = reinterpret_cast<InitProc>(Function("InitCommonControlsEx"))) {
      const INITCOMMONCONTROLSEX record{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
      init(&record);
    }
    // Set even if the function was not found: the flag says that the step is done, not that it
    // succeeded.
    g_bCommonControlsInitialised = true;
  });
  m_pfnTrackMouseEvent = reinterpret_cast<BOOL (*)(TRACKMOUSEEVENT*)>(Function("_TrackMouseEvent"));
}

// Needs both this object's own library handle and the process-wide flag, so an object whose load
// failed answers false even after another has succeeded.
bool SDKCommonControlsC::IsInitialised() const { return m_hModule && g_bCommonControlsInitialised.load(); }

SDKCommonControlsC::~SDKCommonControlsC() {
  if (m_hModule) FreeLibrary(m_hModule);
}

// The addresses hold only while the library is loaded, so they must not be kept beyond this
// object's life.
FARPROC SDKCommonControlsC::Function(const char* pszName) const {
  return m_hModule ? GetProcAddress(m_hModule, pszName) : nullptr;
}

BOOL SDKCommonControlsC::TrackMouseEvent(TRACKMOUSEEVENT* pEvent) {
  return m_pfnTrackMouseEvent ? m_pfnTrackMouseEvent(pEvent) : FALSE;
}

// Returns false for version 0.0, which also stands for a failed read. A null name is looked up as
// an empty one.
bool SDKCommonControlsC::GetFileVersion(const char* pszFile, int32_t& iMajor, int32_t& iMinor) {
  const std::string file = pszFile ? pszFile : "";
  FileVersionCache& cache = FileVersions();
  std::pair<int32_t, int32_t> version;
  {
    const std::lock_guard<std::mutex> hold(cache.lock);
    const auto found = cache.versions.find(file);
    // The lock is held during the read, so two threads asking for one file read it once. Failures
    // are cached too and stay until ForgetFileVersions is called.
    version = found != cache.versions.end() ? found->second : (cache.versions[file] = ReadFileVersion(file));
  }
  iMajor = version.first;
  iMinor = version.second;
  return iMajor != 0 || iMinor != 0;
}

void SDKCommonControlsC::ForgetFileVersions() {
  FileVersionCache& cache = FileVersions();
  const std::lock_guard<std::mutex> hold(cache.lock);
  cache.versions.clear();
}

HIMAGELIST SDKCommonControlsC::ImageListCreate(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  auto f = reinterpret_cast<HIMAGELIST (*)(int, int, UINT, int, int)>(Function("ImageList_Create"));
  return f ? f(cx, cy, flags, cInitial, cGrow) : nullptr;
}

HIMAGELIST SDKCommonControlsC::ImageListLoadImage(HINSTANCE hi, LPCSTR pszImage, int cx, int cGrow,
                                                  COLORREF crMask) {
  auto f = reinterpret_cast<HIMAGELIST (*)(HINSTANCE, LPCSTR, int, int, COLORREF, UINT, UINT)>(
      Function("ImageList_LoadImageA"));
  // Pixels of the mask colour become transparent; cGrow is the number of images by which the list
  // is enlarged when it is full.
  return f ? f(hi, pszImage, cx, cGrow, crMask, 0, 0) : nullptr;
}

HIMAGELIST SDKCommonControlsC::ImageListLoadBitmap(HINSTANCE hi, LPCSTR pszBitmap, int cx, int cGrow) {
  auto f = reinterpret_cast<HIMAGELIST (*)(HINSTANCE, LPCSTR, int, int, COLORREF, UINT, UINT)>(
      Function("ImageList_LoadImageA"));
  // With CLR_DEFAULT the top left pixel supplies the mask colour, so the caller names none.
  return f ? f(hi, pszBitmap, cx, cGrow, CLR_DEFAULT, 0, 0x1020) : nullptr;
}

int SDKCommonControlsC::ImageListAdd(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  auto f = reinterpret_cast<int (*)(HIMAGELIST, HBITMAP, HBITMAP)>(Function("ImageList_Add"));
  // The library also reports a failed add as -1, so one test covers both cases.
  return f ? f(himl, hbmImage, hbmMask) : -1;
}

int SDKCommonControlsC::ImageListAddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  auto f = reinterpret_cast<int (*)(HIMAGELIST, HBITMAP, COLORREF)>(Function("ImageList_AddMasked"));
  return f ? f(himl, hbmImage, crMask) : -1;
}

BOOL SDKCommonControlsC::ImageListDestroy(HIMAGELIST himl) {
  auto f = reinterpret_cast<BOOL (*)(HIMAGELIST)>(Function("ImageList_Destroy"));
  return f ? f(himl) : FALSE;
}

int SDKCommonControlsC::ImageListGetImageCount(HIMAGELIST himl) {
  auto f = reinterpret_cast<int (*)(HIMAGELIST)>(Function("ImageList_GetImageCount"));
  // A count of 0 can mean an empty list or a missing function.
  return f ? f(himl) : 0;
}

BOOL SDKCommonControlsC::ImageListGetImageInfo(HIMAGELIST himl, int i, void* pImageInfo) {
  auto f = reinterpret_cast<BOOL (*)(HIMAGELIST, int, IMAGEINFO*)>(Function("ImageList_GetImageInfo"));
  // The caller must pass the address of an IMAGEINFO; the untyped pointer gives the compiler no
  // means to check it.
  return f ? f(himl, i, static_cast<IMAGEINFO*>(pImageInfo)) : FALSE;
}

BOOL SDKCommonControlsC::ImageListDraw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
  auto f = reinterpret_cast<BOOL (*)(HIMAGELIST, int, HDC, int, int, UINT)>(Function("ImageList_Draw"));
  return f ? f(himl, i, hdcDst, x, y, fStyle) : FALSE;
}

COLORREF SDKCommonControlsC::ImageListSetBkColor(HIMAGELIST himl, COLORREF clrBk) {
  auto f = reinterpret_cast<COLORREF (*)(HIMAGELIST, COLORREF)>(Function("ImageList_SetBkColor"));
  // CLR_NONE can also be the genuine previous colour, so it is no sure sign of failure.
  return f ? f(himl, clrBk) : CLR_NONE;
}
