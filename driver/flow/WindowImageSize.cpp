// The image sizes of both sides' windows, worked out from the settings into the sides' size
// records.
#include <cstdlib>

#include "driver/flow/FlowTrace.h"
#include "driver/object/SDKDriverC.h"
#include "driver/object/WindowHelpers.h"
#include "kit/base/ZonCodes.h"

void SDKDriverC::GetImageSizeOfWindow(ScanArea* pFront, ScanArea* pBack, int32_t /*lUnused*/) {
  if (!pFront || !pBack) {
    KM_TRACE_THROW(ZON_ERR_UNKNOWN);
    throw ZON_ERR_UNKNOWN;
  }
  // Each side's window: +n for the front, -n for the back (the other way round with the sides
  // reversed), n the window selected on entry; the selection is put back on every exit.
  WindowGuard guard(*this);
  const int32_t n = guard.Saved() == 0 ? 1 : std::abs(guard.Saved());
  const bool bReverse = SettingLong(TagMember::ReverseScanType) != 0;
  ScanArea sizes[2];
  for (int side = 0; side < 2; ++side) {
    guard.Select((side == 1) != bReverse ? -n : n);
    ScanArea& size = sizes[side];
    size.lResolution = SettingResolution(TagMember::XResolution);
    size.lYResolution = SettingResolution(TagMember::YResolution);
    if (size.lResolution <= 0 || size.lYResolution <= 0) {
      KM_TRACE_THROW(ZON_ERR_RESOLUTION);
      throw ZON_ERR_RESOLUTION;
    }
    size.lXPosition = SettingLong(TagMember::XPosition);
    size.lYPosition = SettingLong(TagMember::YPosition);
    size.lWidth = SettingLong(TagMember::ImageWidth);
    size.lLength = SettingLong(TagMember::ImageLength);
    size.bSizeNotice = 1;
  }
  *pFront = sizes[0];
  *pBack = sizes[1];
  LogPrintf("GetImageSizeOfWindow front %dx%d back %dx%d", static_cast<int>(pFront->lWidth),
            static_cast<int>(pFront->lLength), static_cast<int>(pBack->lWidth), static_cast<int>(pBack->lLength));
}
