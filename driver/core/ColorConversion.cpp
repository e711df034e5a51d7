// Colour conversions through the maker's dialog library.
#include "driver/core/ColorConversion.h"

namespace km::driver {

namespace {

using ConvertProc = int64_t (*)(const uint32_t*, uint32_t*);

// Looks the export up again at each call and keeps no pointer to it. A missing export throws
// kErrNoColorFunction before either buffer is touched; otherwise the library's own result goes
// back unchanged.
int64_t Convert(const LibraryHolderC& library, const char* pszName, const uint32_t* pIn, uint32_t* pOut) {
  auto pfn = reinterpret_cast<ConvertProc>(library.Find(pszName));
  if (!pfn) throw kErrNoColorFunction;
  return pfn(pIn, pOut);
}

}  // namespace

const LibraryHolderC& DialogLibrary() {
  // Built on the first call and kept until the module goes, so the reference stays valid between
  // calls. A load that failed then is not tried again.
  static const LibraryHolderC s_dialogLibrary("ruvdlg.dll");
  return s_dialogLibrary;
}

int64_t ColorRGBtoHSV(const LibraryHolderC& library, const uint32_t* pColor, uint32_t* pHsv) {
  return Convert(library, "ColorRGBtoHSV", pColor, pHsv);
}

int64_t ColorHSVtoRGB(const LibraryHolderC& library, const uint32_t* pHsv, uint32_t* pColor) {
  return Convert(library, "ColorHSVtoRGB", pHsv, pColor);
}

}  // namespace km::driver

int64_t ColorRGBtoHSV(const uint32_t* pColor, uint32_t* pHsv) {
  return km::driver::ColorRGBtoHSV(km::driver::DialogLibrary(), pColor, pHsv);
}

int64_t ColorHSVtoRGB(const uint32_t* pHsv, uint32_t* pColor) {
  return km::driver::ColorHSVtoRGB(km::driver::DialogLibrary(), pHsv, pColor);
}
