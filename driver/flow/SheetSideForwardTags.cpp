// Forward tags of a sheet side: the step's wrapper, the delivery of the forward-tags record to the
// model's filter thread, and the two page filter flag words the record carries.
#include <memory>

#include "classlib/DriverLog.h"
#include "driver/filter/AddonInfo.h"
#include "driver/filter/FilterThread.h"
#include "driver/flow/ScanStep.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/PointerRecords.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKReadMemoC.h"

void SDKDriverC::ScanForwardTags(uint32_t dwFlags) {
  km::driver::ScanStepScope step(pM->m_dwStepInProgress, km::driver::kStepForwardTags);
  try {
    _ScanForwardTags(dwFlags);
  } catch (int32_t code) {
    pM->m_lLastStepError.store(code);
    LogPrintf("ScanForwardTags(24) : throw %d", static_cast<int>(code));
    throw;
  }
  km::driver::ZeroAddonInfo(pM->m_AddonInfo);
}

void SDKDriverC::_ScanForwardTags(uint32_t dwFlags) { SDKDriverBaseC::ScanForwardTags(dwFlags); }

void PelmoDriverC::_ScanForwardTags(uint32_t dwFlags) { ScanForwardTagsProc(dwFlags); }

namespace {

// The message that carries a page's forward-tags record to the filter thread. The record is the
// message's until the filter takes it (and clears the message) or hands it back; a message the
// pipeline drops on the way (the held messages of a page an error replaces, a skipped page's)
// frees it with itself.
class ForwardTagsMsgC : public SDKMsgTagLongC {
 public:
  explicit ForwardTagsMsgC(ForwardTagsRecord* pRecord)
      : SDKMsgTagLongC(TAG_RV_DRIVER_POINTERTAG, static_cast<void*>(pRecord)) {}
  ~ForwardTagsMsgC() override { km::driver::ReleasePagePointerTag(*this); }
  ForwardTagsMsgC(const ForwardTagsMsgC&) = delete;
  ForwardTagsMsgC& operator=(const ForwardTagsMsgC&) = delete;

  // A copy carries a record of its own, without the blocks the original owns (the shading,
  // gamma, OCR-area and deskew copies are freed with the original's record).
  SDKMsgC* Clone() const override {
    const auto* record = static_cast<const ForwardTagsRecord*>(GetPointer());
    auto copy = std::make_unique<ForwardTagsRecord>(record ? *record : ForwardTagsRecord{});
    copy->lOcrStrPointer = 0;
    copy->lFrontBackShadingPointer = 0;
    copy->lGammaDataPointer = 0;
    copy->lpDeskewInfo = 0;
    auto* msg = new ForwardTagsMsgC(copy.get());
    copy.release();
    return msg;
  }
};

}  // namespace

void SDKDriverC::SendForwardTagsRecord(ForwardTagsRecord* pRecord) {
  std::unique_ptr<ForwardTagsRecord> record(pRecord);
  auto msg = std::make_unique<ForwardTagsMsgC>(record.get());
  record.release();  // the message's payload from here on
  try {
    PutBufferToQueue(&QueueScan(), msg.get());
  } catch (int32_t) {
    // Refused: the message is still ours, and with it the record it points to.
    LogPrintf("delete lpForwardTags 0x%08x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg->GetPointer())));
    km::driver::ReleasePagePointerTag(*msg);
    throw;
  }
  msg.release();
}

namespace {

// TagReadPage's bit that reads the page for the prescan.
constexpr int32_t kStateReadPagePrescanBit = 0x4;
// The pass kind of the forward tags of a scanned page.
constexpr int32_t kStatePassForwardTags = 6;

}  // namespace

void SDKDriverC::BuildScannerState(uint32_t* pdwState, uint32_t* pdwState2, int32_t lPassKind,
                                   bool bIgnoreTextEnhanced) {
  SDKReadMemoC::Scope memo(this);  // the settings are worked out once here
  DriverPrivateData& data = *pM;
  auto on = [this](TagMember member) { return SettingLong(member) != 0; };
  const bool bDeskew = on(TagMember::RuvDeskew);
  const bool bTextEnhanced = on(TagMember::FilterTextEnhanced);
  const bool bReadPagePrescan = (SettingLong(TagMember::TagReadPage) & kStateReadPagePrescanBit) != 0;

  uint32_t s = 0;
  auto set = [&s](int iBit, bool bOn) {
    if (bOn) s |= 1u << iBit;
  };
  set(0, bDeskew);
  set(1, IsDeskewOn());
  bool bAutoSize = on(TagMember::TagAutoSize) && SettingLong(TagMember::TagAutoSizeMedthod) == 1;
  if (bAutoSize && lPassKind == kStatePassForwardTags)
    bAutoSize = (bDeskew && !on(TagMember::TagAutoSizeOption)) || IsPatchCodeDetected(0);
  set(3, bAutoSize);
  set(4, on(TagMember::TagPreScan));
  set(5, bReadPagePrescan);
  set(6, on(TagMember::ContrastAuto));
  set(7, IsBrightnessAutoOn());  // BrightnessAuto counts only where the scanner does it
  set(8, on(TagMember::Margin));
  set(9, on(TagMember::TagNotchErase));
  set(10, on(TagMember::TagGomiErase));
  set(11, data.m_bFrontSide != 0);
  set(12, data.m_CommandData.lPageBitsPerSample == 1 && DitherIsCode2() && (bIgnoreTextEnhanced || !bTextEnhanced));
  set(13, on(TagMember::Gamma));
  set(17, on(TagMember::MedianFilter));
  set(18, !bIgnoreTextEnhanced && bTextEnhanced);
  set(21, on(TagMember::FilterEnhancedColorInternal));
  set(22, IsRotationPageOn());
  set(23, on(TagMember::TagSpreadSize));
  set(24, data.m_bScannerShading != 0);
  set(25, data.m_bScannerGamma != 0);
  set(26, data.m_bScannerEdge != 0);

  uint32_t s2 = 0;
  if (bReadPagePrescan) s2 |= 1u << 0;
  if (on(TagMember::TagPreScan)) s2 |= 1u << 1;
  if (on(TagMember::FilterIncreaseThinLine)) s2 |= 1u << 2;
  if (on(TagMember::TagDeleteHole)) s2 |= 1u << 4;
  if (IsBlankSkipActive(true)) s2 |= 1u << 5;
  if (bDeskew && UsesImageRotation()) s2 |= 1u << 6;

  if (pdwState) *pdwState = s;
  if (pdwState2) *pdwState2 = s2;
}
