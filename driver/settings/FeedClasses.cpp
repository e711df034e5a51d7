// The scan-orientation and non-separation feed settings.
#include <string>

#include "driver/object/SDKDriverC.h"
#include "driver/settings/JpegQualityTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"

namespace {

// The longest page-size name applied again after a turn.
constexpr size_t kOrientationPageSizeMax = 127;

}  // namespace

void NonSeparationFeedC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  if (GetLong(index) == lBefore) return;
  const int32_t lManualFeed = Driver().Tags().ManualFeedEx.GetLong(index);
  Driver().ModelDriver().GetScanMode(lManualFeed, 0);
}

bool RuvScanOrientationC::IsAvailable() { return Driver().Tags().RecognizeDirection.GetLong(0) == 0; }

int32_t RuvScanOrientationC::GetLong(int32_t index) {
  // A driver object other than the model's keeps no DataOrientation of its own: the stored value.
  auto* pModel = dynamic_cast<SDKDriverC*>(&Driver().KitDriver());
  return pModel ? pModel->GetDataOrientationCode() : SDKTagLongC::GetLong(index);
}

void RuvScanOrientationC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = this->GetLong(index);
  Driver().ModelDriver().SetDataOrientationCode(lValue);
  SDKTagLongC::SetLong(index, lValue);
  auto& pageSize = Driver().Tags().PageSize;
  const char* pszPageSize = pageSize.GetAscii();
  std::string text = pszPageSize ? pszPageSize : "";
  if (text.size() > kOrientationPageSizeMax) text.resize(kOrientationPageSizeMax);
  pageSize.SetAscii(text.c_str());
  if (this->GetLong(index) != lBefore) NotifyChanged();
}
