// The tag-value rows of the pre-dispatch: what the model answers or changes for a long-valued
// setting before the kit's tag handling sees it. "Clears the mark" means the page-size mark of a
// TWAIN host (g_bPageSizeSet); a row that answers writes the value for the host and stops the
// message, one that continues lets the kit handle it (with the value as the row left it).
#include "driver/object/PreDispatchTags.h"

#include <cstring>

#include "driver/commands/PanelCommands.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PreDispatch.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

namespace km::driver {

namespace {

constexpr uint16_t kIdImageWidth = 0x100;
constexpr uint16_t kIdImageLength = 0x101;
constexpr uint16_t kIdDataOrientation = 0x114;
constexpr uint16_t kIdScanType = 0x514;
constexpr uint16_t kIdDetectJobSep = 0x5A7;
constexpr uint16_t kIdWindowCountBack = 0x6AB;
constexpr uint16_t kIdWindowCountFront = 0x6AC;
constexpr uint16_t kIdCropDetect = 0x71D;
constexpr uint16_t kIdScannerPanelCounter = 0x736;
constexpr uint16_t kIdScannerTotalCounter = 0x737;
constexpr uint16_t kIdExtendedTag = 0x757;
constexpr uint16_t kIdManualFeedEx = 0x85C;
constexpr uint16_t kIdTwainScanMode = 0x14F3;
constexpr uint16_t kId1518 = 0x1518;
constexpr uint16_t kIdDetectPageType = 0x16A0;
constexpr uint16_t kIdScannerConnected = 0x1728;

// Orientation for the host's values (ConvertOrientationValue).
constexpr int32_t kFromHost = 1;

struct GammaMirror {
  uint16_t wFront;
  TagMember back;
};
constexpr GammaMirror kGammaMirrors[] = {
    {0x568, TagMember::GammaRedBack},
    {0x569, TagMember::GammaGreenBack},
    {0x56A, TagMember::GammaBlueBack},
    {0x56B, TagMember::GammaGrayBack},
};

uint16_t TagIdIn(uintptr_t lParam1) { return static_cast<uint16_t>(lParam1 & 0xFFFF); }
// The value index of a request, as the kit's tag handling takes it.
uint16_t IndexOf(uintptr_t lParam1) { return static_cast<uint16_t>((lParam1 >> 16) & 0xFFFF); }
int32_t ValueIn(uintptr_t lParam2) { return static_cast<int32_t>(static_cast<uint32_t>(lParam2)); }

// Writes the answer where the second parameter points.
void Answer(uintptr_t lParam2, int32_t lValue, int32_t& lResult) {
  if (lParam2 == 0) throw ZON_ERR_PARAM;
  std::memcpy(reinterpret_cast<void*>(lParam2), &lValue, sizeof lValue);
  lResult = 0;
}

SDKTagBaseC& Tag(SDKDriverC& driver, TagMember member) { return driver.Tags().Member(member); }
bool IsTwainHost(const SDKDriverC& driver) { return driver.pM->m_bTwainMode != 0; }
bool IsColorDetectionOff(const SDKDriverC& driver) {
  return (driver.pM->m_AppInfo.Get(AppInfo::CapabilityFlags) & AppInfo::kNoColorDetection) != 0;
}
bool IsWindowCount(uint16_t wTag) { return wTag == kIdWindowCountFront || wTag == kIdWindowCountBack; }
bool IsImageSize(uint16_t wTag) { return wTag == kIdImageWidth || wTag == kIdImageLength; }

// Orientation 1 and 3 lay the page's width along the image width, 2 and 4 its length.
bool Across(int32_t lOrientation) { return lOrientation == 1 || lOrientation == 3; }
bool Down(int32_t lOrientation) { return lOrientation == 2 || lOrientation == 4; }

// The margin to take off each edge of a size: the Marginmm setting at the resolution, in whole
// pixels.
int32_t MarginPixels(SDKDriverC& driver, TagMember resolution) {
  const SDKRatC millimetres(Tag(driver, TagMember::Marginmm).GetLong(0));
  const SDKRatC inches = millimetres / SDKRatC(254, 10);
  return (inches * Tag(driver, resolution).GetRational(0)).ToLong();
}

// The largest window count the tag offers: its range's maximum, or the scanner's largest count
// of that side when the tag offers no range.
int32_t LargestWindowCount(SDKDriverC& driver, uint16_t wTag) {
  const bool front = wTag == kIdWindowCountFront;
  SDKChoiceHolderC holder;
  Tag(driver, front ? TagMember::WindowCountFront : TagMember::WindowCountBack).GetChoice(holder);
  if (holder.Get() && holder->GetFlags() != ZONCHOICEFLAG_ANY) return holder->GetLong(ZON_CHOICE_INDEX_LAST);
  return front ? driver.pM->m_nWindowCountFrontMax : driver.pM->m_nWindowCountBackMax;
}

// Colour detection for colour-and-grey scans: the first window of each side in colour, the
// second in grey (bi-level after No).
void AskGrayAcd(SDKDriverC& driver) {
  if (SettingsIni::GetInt(kOptionsSection, "GrayACD", 0) == 0) return;
  const bool gray = MessageBox(GetActiveWindow(), kGrayAcdText, kGrayAcdCaption, MB_YESNO) == IDYES;
  struct WindowMode {
    int32_t lWindow;
    int32_t lSamples;
    int32_t lBits;
  };
  const WindowMode modes[] = {
      {1, 3, 8},
      {2, 1, gray ? 8 : 1},
      {-1, 3, 8},
      {-2, 1, gray ? 8 : 1},
  };
  WindowGuard guard(driver);
  for (const WindowMode& mode : modes) {
    guard.Select(mode.lWindow);
    Tag(driver, TagMember::SamplesPerPixel).SetLong(0, mode.lSamples);
    Tag(driver, TagMember::BitsPerSample).SetLong(0, mode.lBits);
  }
}

}  // namespace

int32_t ComputeImageSize(SDKDriverC& driver, bool bLength, uint16_t wIndex) {
  try {
    if (driver.m_dwCustomFilterThreadId == 0) {
      driver.ScanReadPanel();
      try {
        InquiryInfo info{};
        driver.Inquiry(&info, false);
      } catch (int32_t) {
        // The capabilities are read again where the size needs them.
      }
    }
    if (!bLength && IsTwainHost(driver) && Tag(driver, TagMember::TagAutoSize).GetLong(0) != 0)
      return driver.IsRotationPageOn() ? driver.LengthToDeviceUnits(0) : driver.WidthToDeviceUnits(0);
    if (driver.pM->m_AppInfo.Get(AppInfo::FixedImageSize) == 1) return 1;

    const int32_t iRecognize = Tag(driver, TagMember::RecognizeDirection).GetLong(0) != 0 ? 1 : 0;
    int32_t range[4] = {};
    driver.GetPageSizeRangePixels(range, 0, iRecognize);
    ImageTerritoryData area;
    driver.ComputeScanArea(&area, range, 0, iRecognize, 0);
    const int32_t lOrientation = Tag(driver, TagMember::DataOrientation).GetLong(0);
    const int32_t lAlong = bLength ? area.ImageLengthPLUS : area.ImageWidthPLUS;
    const int32_t lAcross = bLength ? area.ImageWidthPLUS : area.ImageLengthPLUS;
    if (Across(lOrientation)) return lAlong;
    if (Down(lOrientation)) return lAcross;
    return 0;
  } catch (int32_t) {
    // The size the settings hold; a rotated page swaps the two.
    const bool useLength = bLength != driver.IsRotationPageOn();
    return Tag(driver, useLength ? TagMember::ImageLength : TagMember::ImageWidth).GetLong(wIndex);
  }
}

bool PreDispatchSpreadDefault(SDKDriverC& driver, uint16_t wTagID, int32_t& lValue) {
  if (!IsImageSize(wTagID)) return false;
  if (PreDispatchTagValue(driver, TagMember::TagSpreadSize) == 0 ||
      PreDispatchTagValue(driver, TagMember::ScanningSide) != 0 ||
      PreDispatchTagValue(driver, TagMember::TagBlankSkip) != 0)
    return false;
  const bool bLength = wTagID == kIdImageLength;
  const bool rotated = driver.IsRotationPageOn();
  lValue = ComputeImageSize(driver, bLength != rotated, 0);
  const int32_t lOrientation = PreDispatchTagValue(driver, TagMember::DataOrientation);
  if (bLength ? Down(lOrientation) : Across(lOrientation)) lValue *= 2;
  return true;
}

bool PreDispatchTagGetLong(SDKDriverC& driver, uintptr_t, uint16_t, uintptr_t& lParam1, uintptr_t& lParam2,
                           int32_t& lResult) {
  const uint16_t wTag = TagIdIn(lParam1);
  const uint16_t wIndex = IndexOf(lParam1);
  switch (wTag) {
    case kIdImageWidth:
    case kIdImageLength: {
      // A TWAIN host that has just set the page size reads the sizes the kit keeps.
      if (g_bPageSizeSet) return true;
      int32_t lValue = 0;
      if (!PreDispatchSpreadDefault(driver, wTag, lValue))
        lValue = ComputeImageSize(driver, wTag == kIdImageLength, wIndex);
      Answer(lParam2, lValue, lResult);
      return false;
    }
    case kIdScanType:
      // Manual feeding reads as the feeder to the host.
      Answer(lParam2, driver.Tags().ScanType.GetHostScanType(wIndex), lResult);
      return false;
    case kIdWindowCountFront:
      Answer(lParam2, driver.Tags().WindowCountFront.GetEffectiveCount(), lResult);
      return false;
    case kIdWindowCountBack:
      Answer(lParam2, driver.Tags().WindowCountBack.GetEffectiveCount(), lResult);
      return false;
    case kIdManualFeedEx:
      // The feeder's state is fresh when the kit reads it.
      driver.TestUnitReadyWait(-1, -1);
      return true;
    case kIdScannerConnected: {
      // While a batch runs the scanner is there; no command disturbs the scan.
      int32_t lValue = 1;
      if (!driver.m_PageFlow.ScanThreadRunning() && driver.TestUnitReady() != 0) lValue = 0;
      Answer(lParam2, lValue, lResult);
      return false;
    }
    case kIdDetectPageType:
      if (!IsColorDetectionOff(driver)) return true;
      Answer(lParam2, 0, lResult);
      return false;
    default:
      g_bPageSizeSet = false;
      return true;
  }
}

bool PreDispatchTagSetLong(SDKDriverC& driver, uintptr_t, uint16_t, uintptr_t& lParam1, uintptr_t& lParam2,
                           int32_t& lResult) {
  g_bPageSizeSet = false;
  const uint16_t wTag = TagIdIn(lParam1);
  const uint16_t wIndex = IndexOf(lParam1);
  const int32_t lValue = ValueIn(lParam2);
  auto setValue = [&lParam2](int32_t lNew) { lParam2 = static_cast<uint32_t>(lNew); };

  switch (wTag) {
    case kIdImageWidth:
    case kIdImageLength: {
      // The host asks for the page; the kit keeps the image inside the margins.
      const TagMember resolution = wTag == kIdImageWidth ? TagMember::XResolution : TagMember::YResolution;
      setValue(lValue - 2 * MarginPixels(driver, resolution));
      lResult = 0;
      return true;
    }
    case kIdDataOrientation:
      setValue(driver.ConvertOrientationValue(lValue, kFromHost));
      return true;
    case kIdScanType:
      // Under manual feeding the host's feeder is the feeder already, its flatbed ends manual
      // feeding.
      driver.Tags().ScanType.SetHostScanType(wIndex, lValue);
      lResult = 0;
      return false;
    case kIdDetectJobSep:
      if (lValue != 0) AppInfo::SetBatchSepApp(1);
      return true;
    case kIdWindowCountFront:
    case kIdWindowCountBack:
      if (lValue > 1 && lValue <= LargestWindowCount(driver, wTag)) AppInfo::SetMultiStreamApp(1);
      if (wTag == kIdWindowCountFront) {
        driver.Tags().WindowCountFront.SetFromHost(wIndex, lValue);
      } else {
        driver.Tags().WindowCountBack.SetFromHost(wIndex, lValue);
      }
      lResult = 0;
      return false;
    case kIdCropDetect:
      if (lValue == 1) setValue(2);
      return true;
    case kIdScannerPanelCounter:
    case kIdScannerTotalCounter: {
      const TagMember member =
          wTag == kIdScannerPanelCounter ? TagMember::ScannerPanelCounter : TagMember::ScannerTotalCounter;
      if (Tag(driver, member).IsAvailable()) driver.WriteCounter(member, lValue);
      return true;
    }
    case kIdExtendedTag:
      // The host hands its 16-byte record over as a registered handle; an unknown one is refused
      // (nothing probes the memory behind a value).
      if (!km::runtime::ResolveHostObject(static_cast<uint32_t>(lValue), km::runtime::HostObjectKind::Record)) {
        lResult = HostErrorOf(driver, ZON_ERR_PARAM);
        return false;
      }
      return true;
    case kIdTwainScanMode:
      driver.pM->m_iTwainScanMode = lValue;
      return true;
    case kId1518:
      driver.pM->m_bTag1518Set = 1;
      return true;
    case kIdDetectPageType:
      if (lValue != 0) AskGrayAcd(driver);
      return true;
    default:
      for (const GammaMirror& mirror : kGammaMirrors)
        if (wTag == mirror.wFront) Tag(driver, mirror.back).SetLong(wIndex, lValue);
      return true;
  }
}

bool PreDispatchTagGetLongDefault(SDKDriverC& driver, uintptr_t, uint16_t, uintptr_t& lParam1, uintptr_t& lParam2,
                                  int32_t& lResult) {
  const uint16_t wTag = TagIdIn(lParam1);
  int32_t lValue = 0;
  if (IsImageSize(wTag) && PreDispatchSpreadDefault(driver, wTag, lValue)) {
    Answer(lParam2, lValue, lResult);
    return false;
  }
  if (IsWindowCount(wTag) && driver.pM->m_bSingleWindow) {
    Answer(lParam2, 1, lResult);
    return false;
  }
  return true;
}

}  // namespace km::driver

int32_t SDKDriverC::WriteCounter(TagMember member, int32_t lValue) {
  try {
    if (member == TagMember::ScannerTotalCounter) {
      if (!pM->m_TotalCounter.bEnabled) return 0;
      ServiceDataRecord record{};
      if (ReadServiceData(&record) == 0) return 0;
      record.lSheetCount = lValue;
      return SendServiceData(&record);
    }
    if (member == TagMember::ScannerPanelCounter) {
      if (!pM->m_PanelCounter.bEnabled) return 0;
      PanelCommands().Send(PanelItem::kPanelCounter, 0, static_cast<uint32_t>(lValue));
      return 1;
    }
  } catch (int32_t) {
    // A counter the scanner did not take reads back as it was.
  }
  return 0;
}
