// The KM-310's capability record (INQUIRY page 0xF0, 40 bytes), its wait for a scanner that is
// still becoming ready, and the connection that forgets the previous scanner's identity.
#include <mutex>

#include "classlib/DriverLog.h"
#include "driver/commands/CommandBlocks.h"
#include "driver/object/PelmoDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"

namespace {

// The page 0xF0 as the KM-310 reports it; multi-byte values big-endian, resolutions in dots per
// inch, window sizes in basic-resolution units.
class PelmoCapabilityPage : public SDKCmdC {
 public:
  SDKCmdByteC PeripheralDeviceType{this, "PeripheralDeviceType"};
  SDKCmdByteC PageNumber{this, "PageNumber"};
  SDKCmdByteC JIS_Version{this, "JIS_Version"};
  SDKCmdBytesC reserved_754{this, "reserved_754", 1};
  SDKCmdByteC PageLength{this, "PageLength"};
  SDKCmdWordC Basic_X_Resolution{this, "Basic_X_Resolution"};
  SDKCmdWordC Basic_Y_Resolution{this, "Basic_Y_Resolution"};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC ResStepY{this, "ResStepY", 0x0F};
  SDKCmdBitsC ResStepX{this, "ResStepX", 0xF0};
  SDKCmdWordC Maximum_X_Resolution{this, "Maximum_X_Resolution"};
  SDKCmdWordC Maximum_Y_Resolution{this, "Maximum_Y_Resolution"};
  SDKCmdWordC Minimum_X_Resolution{this, "Minimum_X_Resolution"};
  SDKCmdWordC Minimum_Y_Resolution{this, "Minimum_Y_Resolution"};
  SDKCmdWordC StandardResolution{this, "StandardResolution"};
  SDKCmdDwordC WindowWidth{this, "WindowWidth"};
  SDKCmdDwordC WindowLength{this, "WindowLength"};
  SDKCmdByteC Function{this, "Function"};
  SDKCmdBitFieldC bitfield29{this};
  SDKCmdBitsC MICR{this, "MICR", 0x10};
  SDKCmdBitsC Endorser{this, "Endorser", 0x20};
  SDKCmdBitsC Imprinter{this, "Imprinter", 0x40};
  SDKCmdBitsC Barcode{this, "Barcode", 0x80};
  SDKCmdBitFieldC bitfield30{this};
  SDKCmdBitsC Endorser2{this, "Endorser2", 0x20};
  SDKCmdBitsC Imprinter2{this, "Imprinter2", 0x40};
  SDKCmdBitFieldC bitfield31{this};
  SDKCmdBitsC USS{this, "USS", 0x40};
  SDKCmdBitsC FB{this, "FB", 0x80};
  SDKCmdBytesC reserved_784{this, "reserved_784", 2};
  SDKCmdDwordC SDRAMSize{this, "SDRAMSize"};
  SDKCmdByteC CompressionFunction{this, "CompressionFunction"};
  SDKCmdBytesC reserved_787{this, "reserved_787", 1};
  SDKCmdEndC end{this, "pInquiryData"};
};

constexpr uint8_t kPelmoPageSize = 40;
// The KM-310's widest window whatever the page says: 8.51 inches at the basic resolution 600.
constexpr int32_t kPelmoWindowWidth = 5104;
// What a simulated connection reports.
constexpr uint16_t kSimulatedBasicResolution = 600;
constexpr uint32_t kSimulatedWindowWidth = 5577;
constexpr uint32_t kSimulatedWindowLength = 8400;
constexpr uint32_t kSimulatedMemory = 134217728;

constexpr int32_t kReadyTries = 4;
constexpr DWORD kFirstReadyPause = 100;

// The KM-310's page has no option words: the record's are the model's option units as the
// private record keeps them (bit n for unit n + 1), of which the KM-310 has none.
void PutOptionUnits(InquiryInfo& info, const DriverPrivateData* pRecord) {
  const LONG lUnits = pRecord ? pRecord->m_lOptionUnits : 0;
  for (int i = 0; i < 4; ++i) info.alOptionUnit[i] = (lUnits >> i) & 1;
}

[[noreturn]] void ThrowInquiryLogged(int iLine, int32_t iCode) {
  LogPrintf("PelmoInquiry(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

}  // namespace

void PelmoDriverC::Open(const char* pszConnection) {
  ForgetDeviceIdentity();
  SDKDriverC::Open(pszConnection);
}

InquiryInfo* PelmoDriverC::Inquiry(InquiryInfo* pDestination, bool bForce) {
  // Held while the record is read and copied, so no reader sees a refresh half-written.
  std::lock_guard<std::recursive_mutex> hold(m_IdentityLock);
  if (m_bInquiryInfoRead && !bForce) {
    *pDestination = m_InquiryInfo;
    PutOptionUnits(*pDestination, pM.get());
    return pDestination;
  }
  CapabilitiesCDB cdb;
  cdb.AllocationLength.Set(kPelmoPageSize);
  PelmoCapabilityPage page;
  // The device is open only once the driver is started; before, the page keeps its zeros.
  const bool bRead = m_bStarted;
  if (bRead) ReadData(&cdb, &page, 0);
  WriteLog("Inquiry");
  if (IsSimulated()) {
    page.Basic_X_Resolution.Set(kSimulatedBasicResolution);
    page.Basic_Y_Resolution.Set(kSimulatedBasicResolution);
    page.WindowWidth.Set(kSimulatedWindowWidth);
    page.WindowLength.Set(kSimulatedWindowLength);
    page.SDRAMSize.Set(kSimulatedMemory);
    page.Imprinter.Set(0);
  }
  InquiryInfo info = {};
  info.wBasicXResolution = page.Basic_X_Resolution.Get();
  info.wBasicYResolution = page.Basic_Y_Resolution.Get();
  info.ucXResolutionStep = page.ResStepX.Get();
  info.ucYResolutionStep = page.ResStepY.Get();
  info.wMaxXResolution = page.Maximum_X_Resolution.Get();
  info.wMaxYResolution = page.Maximum_Y_Resolution.Get();
  info.wMinXResolution = page.Minimum_X_Resolution.Get();
  info.wMinYResolution = page.Minimum_Y_Resolution.Get();
  info.wStandardResolution = page.StandardResolution.Get();
  info.lWindowWidth = kPelmoWindowWidth;
  info.lWindowLength = static_cast<int32_t>(page.WindowLength.Get());
  info.ucFunction = page.Function.Get();
  info.lImprinter = page.Imprinter.Get();
  info.lImprinter2 = page.Imprinter2.Get();
  // A page without a basic resolution is no record: the next call reads the scanner again.
  if (info.wBasicXResolution == 0 || info.wBasicYResolution == 0) {
    m_bInquiryInfoRead = false;
    ThrowInquiryLogged(__LINE__, ZON_ERR_RESOLUTION);
  }
  info.lUss = page.USS.Get();
  info.dwSdramSize = page.SDRAMSize.Get();
  m_InquiryInfo = info;
  if (bRead) m_bInquiryInfoRead = true;
  *pDestination = m_InquiryInfo;
  PutOptionUnits(*pDestination, pM.get());
  return pDestination;
}

int32_t PelmoDriverC::CheckUnitReady() {
  int32_t result = 0;
  DWORD dwPause = kFirstReadyPause;
  for (int32_t i = 0; i < kReadyTries; ++i) {
    result = TestUnitReady();
    if (result != ZON_ERR_NOTREADY) return result;
    Sleep(dwPause);
    dwPause *= 2;
  }
  return result;
}
