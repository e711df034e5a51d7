// The deskew corners of a side: after a page the scanner reports where the sheet's four corners
// lay and the slant of its top edge (READ data type 0x80, id 100). The side's deskew record keeps
// them, relative to the window the side was scanned through, and the filter thread's deskew step
// straightens the page from a copy. With re-sampling on, the scanner counts the corners from the
// paper's own corner in pixels of the window; the record adds the paper's margins in that window,
// so it is relative to the window too. The copy a page takes is counted from the window that page
// is read through: the same window as a rule (the scanning windows keep the first window's
// edges), but under automatic size the page is read again through a window around the measured
// paper, and its copy moves by the distance between the two windows' corners, in its own unit.
#include <cstdint>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "driver/filter/FilterThread.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"

namespace {

// value x rational, truncated toward zero.
int32_t DeskewTimesRational(int64_t llValue, const SDKRatC& rational) {
  if (rational.GetDenominator() == 0) return 0;
  return static_cast<int32_t>(llValue * rational.GetNumerator() / rational.GetDenominator());
}

// A copy of a side's corners counted from the window its page is read through now: under
// automatic size the page is read again through a window around the measured paper, not the
// whole-width window the corners were measured through.
void DeskewToPageWindow(DeskewInfo& copy, const LONG alMeasuredWindow[2], const SideRasterRecord& page) {
  const int64_t unit = copy.lUnit;
  const int32_t dx = static_cast<int32_t>((int64_t{alMeasuredWindow[0]} - page.lUpperLeftX) * unit /
                                          km::driver::kSizeBaseResolution);
  const int32_t dy = static_cast<int32_t>((int64_t{alMeasuredWindow[1]} - page.lUpperLeftY) * unit /
                                          km::driver::kSizeBaseResolution);
  for (DeskewPoint* corner : {&copy.leftTop, &copy.rightTop, &copy.leftBottom, &copy.rightBottom}) {
    corner->x += dx;
    corner->y += dy;
  }
}

}  // namespace

void SDKDriverC::ImageRotDeskewProccess(int32_t lStep) {
  if (SettingLong(TagMember::RuvDeskew) == 0) return;
  DriverPrivateData& d = *pM;
  SizeDetectMargin();
  const int32_t side = d.m_bFrontSide ? 0 : 1;
  DeskewInfo& info = d.m_DeskewInfo[side];

  if (!info.isPrecise) {
    DeskewSizeDetectData data;
    try {
      ReadDeskewSize(data);
    } catch (int32_t code) {
      LogPrintf("ImageRotDeskewProccess Error %d", static_cast<int>(code));
      LogPrintf("ImageRotDeskewProccess(%d) : throw %d", __LINE__, static_cast<int>(code));
      throw;
    }
    // The scanner measures from its own origin in base units; the record keeps the corners from
    // the window's upper-left corner. A re-sampled page starts at the paper's margins instead.
    const SentWindowRecord& w = d.m_CommandData.SentWindow;
    int32_t offX = w.lUpperLeftX;
    int32_t offY = w.lUpperLeftY;
    int32_t lUnit = km::driver::kSizeBaseResolution;
    // Without re-sampling the corners are read after the side's page and belong to the window
    // it was read through; with it, to the window of the pass that read them (the margins are
    // that window's), which a page read later through another window must make up for.
    const SideRasterRecord& read = d.m_CommandData.aSideRaster[side];
    d.m_alDeskewWindow[side][0] = read.lUpperLeftX;
    d.m_alDeskewWindow[side][1] = read.lUpperLeftY;
    if (d.m_CommandData.ReSamplingMode.IsOn()) {
      offX = -DeskewTimesRational(w.lXResolution, d.m_PaperMargins[0]);
      offY = -DeskewTimesRational(w.lYResolution, d.m_PaperMargins[1]);
      lUnit = w.lXResolution;
    }
    auto value = [](const SDKCmdDwordC& field) { return static_cast<int32_t>(field.Get()); };
    info.lRecordKind = kPointerRecordDeskewParam;
    info.leftTop = {value(data.LeftTopX) - offX, value(data.LeftTopY) - offY};
    info.rightTop = {value(data.RightTopX) - offX, value(data.RightTopY) - offY};
    info.leftBottom = {value(data.LeftBottomX) - offX, value(data.LeftBottomY) - offY};
    info.rightBottom = {value(data.RightBottomX) - offX, value(data.RightBottomY) - offY};
    info.slantVector = {value(data.SlantVecterX), value(data.SlantVecterY)};
    info.lUnit = lUnit;
    info.isPrecise = 1;
    LogPrintf("ImageRotDeskewProccess : corners from (%d, %d) to (%d, %d) less (%d, %d), at %d",
              static_cast<int>(value(data.LeftTopX)), static_cast<int>(value(data.LeftTopY)),
              static_cast<int>(value(data.RightBottomX)), static_cast<int>(value(data.RightBottomY)),
              static_cast<int>(offX), static_cast<int>(offY), static_cast<int>(lUnit));
  }
  if (lStep == 0) return;

  std::unique_ptr<DeskewInfo> copy(new (std::nothrow) DeskewInfo(info));
  if (!copy) {
    LogPrintf("ImageRotDeskewProccess(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
    throw static_cast<int32_t>(ZON_ERR_NOMEM);
  }
  DeskewToPageWindow(*copy, d.m_alDeskewWindow[side], d.m_CommandData.aSideRaster[side]);
  auto msg = std::make_unique<SDKMsgTagLongC>(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(copy.get()));
  copy.release();  // the message's payload from here on; the filter side owns it
  try {
    PutBufferToQueue(&QueueScan(), msg.get());
  } catch (int32_t) {
    km::driver::ReleasePagePointerTag(*msg);
    throw;
  }
  msg.release();
}

DeskewInfo* SDKDriverC::CopyDeskewInfoForPage() {
  const DriverPrivateData& d = *pM;
  const int32_t side = d.m_bFrontSide ? 0 : 1;
  const DeskewInfo& info = d.m_DeskewInfo[side];
  if (!info.isPrecise) return nullptr;
  auto* copy = new (std::nothrow) DeskewInfo(info);
  if (!copy) {
    LogPrintf("ScanForwardTags(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
    throw static_cast<int32_t>(ZON_ERR_NOMEM);
  }
  DeskewToPageWindow(*copy, d.m_alDeskewWindow[side], d.m_CommandData.aSideRaster[side]);
  return copy;
}

void SDKDriverC::ReadDeskewCornersForPage() {
  DriverPrivateData& d = *pM;
  const int32_t side = d.m_bFrontSide ? 0 : 1;
  DeskewInfo& info = d.m_DeskewInfo[side];
  // With re-sampling on, the scanner counts the corners in whole pixels of the window they are
  // read through: read after a pass at another resolution than the window the page now comes
  // through (the blank test's or the size's 100 dpi, the text direction's 300), they are cut
  // twice, there and again at the page's resolution, and straighten the page into a sheet a line
  // and a column short. They are read again through the page's own window.
  // Only while the window last sent is the side's own page window, which the scanner counts in;
  // with hole removal the punch-hole pass's windows come between (its corners stay as read).
  const int32_t lPageResolution = d.m_CommandData.aSideRaster[side].lResolution;
  const SentWindowRecord& sent = d.m_CommandData.SentWindow;
  const bool pageWindow = sent.lXResolution == lPageResolution && (sent.lWindowIdentifier & 1) == side &&
                          SettingLong(TagMember::TagDeleteHole) == 0;
  if (info.isPrecise && d.m_CommandData.ReSamplingMode.IsOn() && lPageResolution > 0 && pageWindow &&
      info.lUnit != lPageResolution && SettingLong(TagMember::RuvDeskew) != 0) {
    info.Clear();
    ImageRotDeskewProccess(0);
  }
}
