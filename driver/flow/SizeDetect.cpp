// Size detection: the paper rectangle, the limit rectangle and the margins the scanner measured
// on the last page, and their record for the current side.
#include <algorithm>
#include <cstdint>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"

namespace {

using km::driver::kSizeBaseResolution;

// What a simulated connection reports for every rectangle read.
constexpr int32_t kSimulatedX = 1000;
constexpr int32_t kSimulatedY = 0;
constexpr int32_t kSimulatedWidth = 4700;
constexpr int32_t kSimulatedLength = 2300;
// The final paper width is cut down to a multiple of this, and it is also the smallest width that
// can come out.
constexpr int32_t kWidthGranule = 12;

// One rectangle in units of 1/kSizeBaseResolution inch. width and length are extents, not the
// right and bottom edges that m_alPaperRect keeps.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t length = 0;
};

// Paper and limit reports both come through here. The signed 32-bit fields let SizeDetect test for
// a length of -1 and for negative extents.
Rect FromReport(const SizeRectData& data) {
  return {static_cast<int32_t>(data.UpperLeftX.Get()), static_cast<int32_t>(data.UpperLeftY.Get()),
          static_cast<int32_t>(data.Width.Get()), static_cast<int32_t>(data.Length.Get())};
}

// Keeps the value as a fraction of an inch, so nothing is rounded until a caller multiplies by its
// resolution.
SDKRatC Inches(int32_t lUnits) { return SDKRatC(lUnits, kSizeBaseResolution); }

}  // namespace

void SDKDriverC::SizeDetectPause(DWORD dwMilliseconds) { Sleep(dwMilliseconds); }

// Measures the paper and clips it to the limit in base units, then stores it for the side chosen
// by m_bFrontSide. pOut may be null; the side's record and the margins are written all the same.
// Record and pOut are filled before the window check, so after a throw they hold the rejected
// rectangle.
void SDKDriverC::SizeDetect(km::driver::ScanRect* pOut, int32_t /*lUnused*/) {
  using namespace km::driver;
  WriteLog("SCSI SizeDetect Start");
  InquiryInfo info{};
  Inquiry(&info, false);
  if (pOut) *pOut = ScanRect{};
  // Cleared before the first read, so a throw further down leaves no margins of an earlier page
  // for the size notice to add.
  for (SDKRatC& margin : pM->m_PaperMargins) margin = SDKRatC(0, 1);
  const bool simulated = SDKDevC::IsSimulated();
  const Rect simulatedRect{kSimulatedX, kSimulatedY, kSimulatedWidth, kSimulatedLength};

  // A rectangle the scanner could not measure takes the last window sent.
  auto replaceEmpty = [&](Rect& r, int iLineZero, int iLineNegative) {
    // The product is taken in 64 bits because two 32-bit extents can overflow. Two negative
    // extents multiply to a positive number, hence the separate test below.
    const bool zero = static_cast<int64_t>(r.width) * r.length == 0;
    const bool negative = r.width < 0 && r.length < 0;
    if (!zero && !negative) return;
    // Only the message speaks of a throw; the run goes on with the substitute rectangle.
    LogPrintf("ReSampling(%d) : throw %d", zero ? iLineZero : iLineNegative, static_cast<int>(ZON_ERR_SOFTWARE));
    r = {0, 0, pM->m_CommandData.SentWindow.lWidth, pM->m_CommandData.SentWindow.lLength};
  };

  Rect paper;
  bool found = false;
  // The pause falls between tries, not after the last one. The simulated rectangle passes on the
  // first try.
  for (int32_t i = 0; i < kSizeDetectTries && !found; ++i) {
    if (simulated) {
      paper = simulatedRect;
    } else {
      SizeDetectData data;
      ReadPaperSize(data);
      paper = FromReport(data);
    }
    // A length of 0 with a real width still ends the loop; replaceEmpty then swaps in the sent
    // window.
    found = paper.width != 0 && paper.length != -1;
    if (!found && i + 1 < kSizeDetectTries) SizeDetectPause(kSizeDetectPauseMs);
  }
  // With no usable answer the scanner's whole window stands for the paper, scaled from its basic
  // resolution to base units: a basic resolution of half the base doubles the extents, and a
  // reported 0 counts as the base itself.
  if (!found) {
    const int32_t basicX = info.wBasicXResolution ? info.wBasicXResolution : kSizeBaseResolution;
    const int32_t basicY = info.wBasicYResolution ? info.wBasicYResolution : kSizeBaseResolution;
    paper = {0, 0, kSizeBaseResolution / basicX * info.lWindowWidth, kSizeBaseResolution / basicY * info.lWindowLength};
  }
  replaceEmpty(paper, 1914, 1917);

  Rect limit;
  if (simulated) {
    limit = simulatedRect;
  } else {
    SizeDetectData2 data;
    ReadSizeLimit(data);
    limit = FromReport(data);
  }
  // Must come before the clipping below, which would shrink the paper to nothing against an empty
  // limit.
  replaceEmpty(limit, 1914, 1917);

  // The margin around the paper, kept inside the limit rectangle.
  const int32_t m = kSizeBaseResolution * SettingLong(TagMember::Marginmm) * 10 / 254;
  Rect r = paper;
  r.x = std::max(r.x - m, 0);
  r.y = std::max(r.y - m, limit.y);
  // Both margins are added even if the left one was stopped at 0. With x 30, width 1000 and m 50,
  // x becomes 0 and width 1100, so the right edge lies 70 past the paper's 1030.
  r.width += 2 * m;
  if (r.x + r.width > limit.x + limit.width) r.width = limit.x + limit.width - r.x;
  r.length += 2 * m;
  if (r.y + r.length > limit.y + limit.length) r.length = limit.y + limit.length - r.y;
  // Rounding down keeps the right edge inside the limit: 4700 becomes 4692. A width below 12 drops
  // to 0 and is raised to one granule.
  r.width -= r.width % kWidthGranule;
  if (r.width == 0) r.width = kWidthGranule;

  const int32_t side = pM->m_bFrontSide ? 0 : 1;
  // The side's record holds corners: x 1000, y 0, width 4692, length 2300 are stored as 1000, 0,
  // 5692, 2300.
  LONG* pRect = pM->m_alPaperRect[side];
  pRect[0] = r.x;
  pRect[1] = r.y;
  pRect[2] = r.x + r.width;
  pRect[3] = r.y + r.length;
  if (pOut) {
    pOut->paper[0] = Inches(r.x);
    pOut->paper[1] = Inches(r.y);
    pOut->paper[2] = Inches(r.width);
    pOut->paper[3] = Inches(r.length);
    pOut->limit[0] = Inches(limit.x);
    pOut->limit[1] = Inches(limit.y);
    pOut->limit[2] = Inches(limit.width);
    pOut->limit[3] = Inches(limit.length);
    pOut->bValid = 1;
  }

  // The result must lie inside the scanner's window (the length with 10 mm to spare each way).
  if (info.wBasicXResolution != 0 &&
      static_cast<int64_t>(r.x + r.width) * info.wBasicXResolution / kSizeBaseResolution > info.lWindowWidth) {
    // Reached when the right edge, converted to the scanner's basic resolution, passes the window
    // width; an equal value is accepted. A basic resolution of 0 skips the test.
    LogPrintf("ReSampling(%d) : throw %d", 1970, static_cast<int>(ZON_ERR_SOFTWARE));
    throw ZON_ERR_SOFTWARE;
  }
  if (info.wBasicYResolution != 0 && static_cast<int64_t>(r.y + r.length) * info.wBasicYResolution /
                                             kSizeBaseResolution >
                                         static_cast<int64_t>(info.lWindowLength) + kSizeLengthSlack) {
    LogPrintf("ReSampling(%d) : throw %d", 1974, static_cast<int>(ZON_ERR_SOFTWARE));
    throw ZON_ERR_SOFTWARE;
  }
  if (GetWriteLogMode() != 0) {
    WriteLog("SizeDetect return");
    LogPrintf("  UpperLeftX=%d  UpperLeftY=%d  Width=%d  Length=%d", static_cast<int>(r.x), static_cast<int>(r.y),
              static_cast<int>(r.width), static_cast<int>(r.length));
  }
  if (SettingLong(TagMember::RuvDeskew) != 0 || SettingLong(TagMember::TagAutoSize) != 0) {
    SizeDetectMargin();
  } else {
    for (SDKRatC& margin : pM->m_PaperMargins) margin = SDKRatC(0, 1);
  }
  WriteLog("SCSI SizeDetect End");
}

// Fills m_PaperMargins in the order left, top, right, bottom, as fractions of an inch. They are
// zeroed first, so a failing read leaves no old margins.
void SDKDriverC::SizeDetectMargin() {
  WriteLog("SCSI SizeDetect Start");
  for (SDKRatC& margin : pM->m_PaperMargins) margin = SDKRatC(0, 1);
  // Read on a simulated connection too: the simulation answers no margins.
  MarginData data;
  ReadMargins(data);
  const int32_t values[4] = {static_cast<int32_t>(data.Left.Get()), static_cast<int32_t>(data.Top.Get()),
                             static_cast<int32_t>(data.Right.Get()), static_cast<int32_t>(data.Bottom.Get())};
  for (int i = 0; i < 4; ++i) pM->m_PaperMargins[i] = Inches(values[i]);
  if (GetWriteLogMode() != 0)
    LogPrintf("  MarginLeft=%d  MarginTop=%d  MarginRight=%d  MarginBottom=%d", static_cast<int>(values[0]),
              static_cast<int>(values[1]), static_cast<int>(values[2]), static_cast<int>(values[3]));
}

// A null pOut still runs the whole detection, with its records, margins and exceptions; only the
// conversion to pixels is left out.
void SDKDriverC::SizeDetectPixels(PixelRect* pOut) {
  km::driver::ScanRect rect;
  SizeDetect(&rect, 0);
  if (!pOut) return;
  // The paper rectangle at the current X resolution, along both axes.
  ScanAreaInch paper;
  paper.ratXPosition = rect.paper[0];
  paper.ratYPosition = rect.paper[1];
  paper.ratWidth = rect.paper[2];
  paper.ratLength = rect.paper[3];
  ScanArea pixels;
  ScanAreaInchToPixel(paper, pixels, 0);
  *pOut = PixelRect{pixels.lXPosition, pixels.lYPosition, pixels.lWidth, pixels.lLength};
}

// Stores the measured paper in m_HardPaperSizeDetect and derives the current side's scan area from
// it. The returned pointer refers to m_ScanArea in the driver's own data, so the caller must not
// free it.
ScanArea* SDKDriverC::SizeDetectProc(int32_t /*lUnused*/, int32_t lXResolution, int32_t lYResolution) {
  for (SDKRatC& value : pM->m_HardPaperSizeDetect) value = SDKRatC(0, 1);
  km::driver::ScanRect result;
  try {
    SizeDetect(&result, 0);
  } catch (int32_t code) {
    LogPrintf("SizeDetect throw %d", static_cast<int>(code));
    LogPrintf("ReSampling(1086) : throw %d", static_cast<int>(code));
    throw;
  }
  for (int i = 0; i < 4; ++i) pM->m_HardPaperSizeDetect[i] = result.paper[i];
  const int32_t side = pM->m_bFrontSide ? 0 : 1;
  // Keeps only the first valid detection of a side, so a later pass over the same sheet does not
  // replace it.
  if (SettingLong(TagMember::TagSpreadSize) != 0 && !pM->m_SpreadSizeDetect[side].bValid)
    pM->m_SpreadSizeDetect[side] = result;
  ScanArea& area = pM->m_ScanArea[side];
  // The area carries just the size; the paper's offset stays in m_HardPaperSizeDetect[0] and [1].
  area.lXPosition = 0;
  area.lYPosition = 0;
  const SDKRatC& width = pM->m_HardPaperSizeDetect[2];
  const SDKRatC& length = pM->m_HardPaperSizeDetect[3];
  // Multiplied in 64 bits before the division, which truncates: 17/2 inches at 300 dpi give 2550
  // pixels.
  area.lWidth = static_cast<int32_t>(static_cast<int64_t>(lXResolution) * width.GetNumerator() / width.GetDenominator());
  area.lLength = static_cast<int32_t>(static_cast<int64_t>(lYResolution) * length.GetNumerator() / length.GetDenominator());
  area.lResolution = lXResolution;
  area.lYResolution = lYResolution;
  // Marks the side's size as known; SizeNotice and the re-sampling path of SpreadSizeProc skip
  // detection while it is set.
  area.bSizeNotice = 1;
  return &area;
}
