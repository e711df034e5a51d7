// The kit's exported push functions: the defaults and the gamma and dither table readers.
#include "kit/controls/SDKPushFunctions.h"

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"

namespace {

// Push functions that reset the tags to their defaults or load gamma and dither tables from a
// file. The small reader functions fix the tag numbers and pass them to ReadGamma or ReadDither,
// which look the tags up and hand them to the driver together with the window. Without a driver or
// the main table tag nothing is loaded, and the result is 0 in either case. The table at the end
// pairs the functions with their exported names.
int32_t ReadGamma(SDKDriverBaseC* pDriver, HWND hwnd, uint16_t wTable, uint16_t wLength) {
  if (!pDriver) return 0;
  if (SDKTagBaseC* table = pDriver->FindTag(wTable))
    pDriver->LoadGammaFile(table, pDriver->FindTag(wLength), reinterpret_cast<uintptr_t>(hwnd));
  return 0;
}

// Only the pattern tag is required; the row and column tags go on as FindTag returned them.
int32_t ReadDither(SDKDriverBaseC* pDriver, HWND hwnd, uint16_t wPattern, uint16_t wRows, uint16_t wColumns) {
  if (!pDriver) return 0;
  if (SDKTagBaseC* pattern = pDriver->FindTag(wPattern))
    pDriver->LoadDitherFile(pattern, pDriver->FindTag(wRows), pDriver->FindTag(wColumns),
                            reinterpret_cast<uintptr_t>(hwnd));
  return 0;
}

}  // namespace

int32_t SDKDefaultFunc(SDKDriverBaseC* pDriver, HWND) {
  if (!pDriver) return 0;
  // This one tag must survive the reset, so its value is saved before TagSetDefault and restored
  // after it. The refresh comes last, so that the controls show the restored value.
  SDKTagBaseC* kept = pDriver->FindTag(TAG_USEOLDAFFECTS);
  if (!kept) kept = pDriver->FindTagByName("UseOldAffects");
  if (kept) kept->SaveValue();
  pDriver->TagSetDefault(0);
  if (kept) kept->RestoreValue();
  pDriver->UpdateControls(1);
  return 0;
}

// The B numbers are each one above the A numbers.
int32_t SDKDitherAReadFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return ReadDither(pDriver, hwnd, 0x548, 0x518, 0x538); }
int32_t SDKDitherBReadFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return ReadDither(pDriver, hwnd, 0x549, 0x519, 0x539); }
// In all four gamma readers the length tag is 0x10 below the table tag, as 0x56B and 0x55B here.
int32_t SDKGammaMonoReadFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return ReadGamma(pDriver, hwnd, 0x56B, 0x55B); }
int32_t SDKGammaRedReadFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return ReadGamma(pDriver, hwnd, 0x568, 0x558); }
int32_t SDKGammaGreenReadFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return ReadGamma(pDriver, hwnd, 0x569, 0x559); }
int32_t SDKGammaBlueReadFunc(SDKDriverBaseC* pDriver, HWND hwnd) { return ReadGamma(pDriver, hwnd, 0x56A, 0x55A); }

std::span<const km::platform::ExportEntry> SDKPushFunctionExports() {
  using km::platform::Export;
  // Static, because the returned span only points at the entries. The @8 is the 32-bit stdcall
  // suffix for two 4-byte arguments.
  static const km::platform::ExportEntry entries[] = {
      Export("SDKDefaultFunc", 2, &SDKDefaultFunc),
      Export("_SDKDitherAReadFunc@8", 64, &SDKDitherAReadFunc),
      Export("_SDKDitherBReadFunc@8", 65, &SDKDitherBReadFunc),
      Export("_SDKGammaBlueReadFunc@8", 66, &SDKGammaBlueReadFunc),
      Export("_SDKGammaGreenReadFunc@8", 67, &SDKGammaGreenReadFunc),
      Export("_SDKGammaMonoReadFunc@8", 68, &SDKGammaMonoReadFunc),
      Export("_SDKGammaRedReadFunc@8", 69, &SDKGammaRedReadFunc),
  };
  return entries;
}
