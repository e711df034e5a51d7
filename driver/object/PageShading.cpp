// The shading references a page takes with it when the scanner sends raw lines.
#include "driver/object/GammaShading.h"

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"

namespace {

// The record holds references for this resolution (equal in value) and line size.
bool HoldsReferences(const SHADINGDATA& data, const SDKHostRational& resolution, int32_t lCount) {
  if (data.lResDenominator == 0 || resolution.lDenominator == 0 || data.lCount != lCount) return false;
  if (static_cast<int64_t>(data.lResNumerator) * resolution.lDenominator !=
      static_cast<int64_t>(data.lResDenominator) * resolution.lNumerator)
    return false;
  return true;
}

}  // namespace

const SHADINGDATA& GammaShadingC::ShadingForPage(const SDKHostRational& resolution) {
  const int32_t lCount = m_Host.GetByteSyncOf(SDKRatC(resolution).ToLong());
  if (HoldsReferences(m_ShadingData, resolution, lCount) && HoldsPageReferences(m_ShadingData)) return m_ShadingData;
  // The copy first; it names the scanner it was read from, and another scanner's is replaced.
  LoadShadingData(&m_ShadingData, resolution, false);
  if (m_Host.ServiceDataChanged()) LoadShadingData(&m_ShadingData, resolution, true);
  if (!HoldsPageReferences(m_ShadingData)) {
    LogPrintf("ShadingForPage: the scanner gave no whole shading references at %d dpi; the page is not scanned",
              static_cast<int>(SDKRatC(resolution).ToLong()));
    LogPrintf("GammaShading(%d) : throw %d", __LINE__, static_cast<int>(ZON_ERR_HARDWARE));
    throw ZON_ERR_HARDWARE;
  }
  return m_ShadingData;
}

bool SDKDriverC::LeavesShadingToDriver() {
  try {
    InquiryInfo info{};
    Inquiry(&info, false);
    return (info.ucFunction & kFunctionHostShading) != 0;
  } catch (int32_t) {
    return false;
  }
}
