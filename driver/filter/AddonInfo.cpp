// The add-on imprint record's start, zero and copy.
#include "driver/filter/AddonInfo.h"

#include <cstring>

namespace {

void ClearAddonFields(AddonInfo& info, const SDKRatC& ratio) {
  info.ratXResolution = ratio;
  info.ratYResolution = ratio;
  info.lScannerOffsetX = info.lScannerOffsetY = 0;
  info.lPaperOffsetX = info.lPaperOffsetY = 0;
  info.lEndorserAddonType = info.lDocumentOrientation = info.lEndorserOrientation = 0;
  info.lEndorserCharacterOrder = info.lFont = info.bEndorserSmallFont = 0;
  info.iEndorserFontSize = info.iEndorserFontResolution = 0;
  std::memset(info.stAddString, 0, sizeof(info.stAddString));
  info.dwColor = 0;
  info.pImage = 0;
  info.lPaperBitMapOffsetX = info.lPaperBitMapOffsetY = 0;
  info.ratMaxWidth = ratio;
  info.ratMaxLength = ratio;
}

}  // namespace

void km::driver::InitializeAddonInfo(AddonInfo& info) {
  ClearAddonFields(info, SDKRatC(0, 1));
  info.lRecordKind = kPointerRecordAddonParam;
}

void km::driver::ZeroAddonInfo(AddonInfo& info) {
  // Plain assignment keeps the terms as they are: 0/0.
  ClearAddonFields(info, SDKRatC(SDKHostRational{0, 0}));
  info.lRecordKind = 0;
}

void km::driver::CopyAddonInfo(AddonInfo& to, const AddonInfo& from) {
  // The assignment copies rationals term by term and the text as its whole array.
  to = from;
}
