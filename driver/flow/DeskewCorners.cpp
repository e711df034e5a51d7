// The deskew corners of a side: after a page the scanner reports where the sheet's four corners
// lay and the slant of its top edge (READ data type 0x80, id 100). The side's deskew record keeps
// them, relative to the window the side was scanned through, and the filter thread's deskew step
// straightens the page from a copy. With re-sampling on, the scanner counts the corners from the
// paper's own corner in pixels of the window; the record adds the paper's margins in that window,
// so it is relative to the window too, and the page read again through the scanning windows
// (which keep the first window's edges) takes the copy as it is: moving it by the window's place
// as well would count the margin twice and mix device units with pixels.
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

}  // namespace

void SDKDriverC::ImageRotDeskewProccess(int32_t lStep) {
  if (SettingLong(TagMember::RuvDeskew) == 0) return;
  DriverPrivateData& d = *pM;
  SizeDetectMargin();
  DeskewInfo& info = d.m_DeskewInfo[d.m_bFrontSide ? 0 : 1];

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
  const DeskewInfo& info = d.m_DeskewInfo[d.m_bFrontSide ? 0 : 1];
  if (!info.isPrecise) return nullptr;
  auto* copy = new (std::nothrow) DeskewInfo(info);
  if (!copy) {
    LogPrintf("ScanForwardTags(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_NOMEM));
    throw static_cast<int32_t>(ZON_ERR_NOMEM);
  }
  return copy;
}
