// The scanner's capability page (INQUIRY page 0xF0) and the largest transfer of the connection.
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/commands/CommandBlocks.h"
#include "driver/commands/DriverCommands.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/device/AspiInterface.h"
#include "platform/modules.h"

namespace {

// Reads the capability page into an InquiryInfo and works out how many bytes one transfer may
// carry. pInquiryData gives the page its layout; Inquiry fills it from the device, replaces some
// values in simulation, and keeps the result in a member guarded by the same identity lock as the
// standard inquiry. GetMaxTransferBytes uses fixed sizes for a still-image device and asks the
// ASPI layer otherwise, with 64 KB as the fallback.
class pInquiryData : public SDKCmdC {
 public:
  SDKCmdByteC PeripheralDeviceType{this, "PeripheralDeviceType"};
  SDKCmdByteC PageNumber{this, "PageNumber"};
  SDKCmdByteC JIS_Version{this, "JIS_Version"};
  SDKCmdBytesC reserved_1505{this, "reserved_1505", 1};
  SDKCmdByteC PageLength{this, "PageLength"};
  SDKCmdWordC Basic_X_Resolution{this, "Basic_X_Resolution"};
  SDKCmdWordC Basic_Y_Resolution{this, "Basic_Y_Resolution"};
  SDKCmdBitFieldC bitfield{this};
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
  SDKCmdByteC InstalledOption{this, "InstalledOption"};
  SDKCmdEndC end{this, "pInquiryData"};
};

// 8388604 bytes, 4 short of 8 MB.
constexpr int32_t kStiMaxTransfer = 0x7FFFFC;
constexpr int32_t kFallbackTransfer = 0x10000;

uint32_t Le32(const BYTE* p) {
  // Lowest byte first: 00 00 01 00 reads as 65536. Widening before the shift keeps a high top byte
  // out of the sign bit of int.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// The host adapter's largest transfer as the ASPI layer reports it, or -1.
int64_t AspiMaxTransfer(uint8_t ucHostAdapter) {
  // The flag limits the search to the system directory, so a DLL of that name beside the program
  // is not loaded. If it is missing, -1 leads the caller to the fallback.
  HMODULE hAspi = LoadLibraryEx("wnaspi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!hAspi) return -1;
  int64_t result = -1;
  auto pfnSend = reinterpret_cast<PFN_SendASPI32Command>(GetProcAddress(hAspi, "SendASPI32Command"));
  if (pfnSend) {
    SRB_HAInquiry srb;
    std::memset(&srb, 0, sizeof(srb));
    srb.SRB_Cmd = aspi::SC_HA_INQUIRY;
    srb.SRB_HaId = ucHostAdapter;
    pfnSend(&srb);
    // Any other status leaves -1, since the reply fields are then not filled in reliably.
    if (srb.SRB_Status == aspi::SS_COMP) {
      result = Le32(srb.HA_Unique + 4);
      char szVersion[32] = {};
      if (GetAspiVersion(szVersion, sizeof(szVersion)) && std::strcmp(szVersion, "4.50") >= 0) {
        // From "4.50" on the limit comes from a count of 4096-byte blocks, less one: 17 gives
        // 65536. A count of 0 gives -4096, which the caller replaces by the fallback. The 64-bit
        // arithmetic keeps a large count from wrapping before that test.
        result = (int64_t{Le32(srb.HA_Unique + 8)} - 1) * 4096;
      }
    }
  }
  FreeLibrary(hAspi);
  return result;
}

}  // namespace

int32_t DriverCommandsC::GetMaxTransferBytes(uint8_t ucHostAdapter) {
  int64_t result = -1;
  if (IsStiDevice()) {
    if (Transport().SupportsLargeTransfers()) {
      result = kStiMaxTransfer;
      LogPrintf("CONTROL_TYPE_GET_MAXTRANSBYTES return %d", static_cast<int>(result));
    } else {
      result = kFallbackTransfer;
    }
  } else {
    result = AspiMaxTransfer(ucHostAdapter);
  }
  // Not positive, or more than one transfer can say: the fallback.
  if (result <= 0 || result > INT32_MAX) result = kFallbackTransfer;
  return static_cast<int32_t>(result);
}

InquiryInfo* DriverCommandsC::Inquiry(InquiryInfo* pDestination, bool bForce) {
  std::lock_guard<std::recursive_mutex> hold(m_IdentityLock);
  // bForce skips the cache and reads again. pDestination must not be null: both paths copy into it
  // and return it.
  if (m_bInquiryInfoRead && !bForce) {
    *pDestination = m_InquiryInfo;
    return pDestination;
  }
  CapabilitiesCDB cdb;
  pInquiryData page;
  bool bRead = false;
  if (Driver().m_bStarted) {
    // A failed read throws from here, before the cache is touched, so an earlier result survives a
    // failed forced read.
    ReadData(&cdb, &page, 0);
    bRead = true;
  }
  WriteLog("Inquiry");
  if (Transport().IsSimulated()) {
    SDKRatC width, length;
    GetMaxScanSize(width, length);
    page.Basic_X_Resolution.Set(600);
    page.Basic_Y_Resolution.Set(600);
    // Extents are expressed at the basic resolution set above: a width of 17/2 becomes 5100. These
    // values replace whatever the read delivered.
    page.WindowWidth.Set(static_cast<uint32_t>((width * SDKRatC(600)).ToLong()));
    page.WindowLength.Set(static_cast<uint32_t>((length * SDKRatC(600)).ToLong()));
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
  info.lWindowWidth = page.WindowWidth.Get();
  info.lWindowLength = page.WindowLength.Get();
  info.ucFunction = page.Function.Get();
  m_InquiryInfo = info;
  // Without a read the info holds the page's initial values, so it is not marked valid and a later
  // call, once the driver is started, reads the device.
  if (bRead) m_bInquiryInfoRead = true;
  LogPrintf("WindowWidth=%d, WindowLength=%d", static_cast<int>(info.lWindowWidth),
            static_cast<int>(info.lWindowLength));
  *pDestination = m_InquiryInfo;
  return pDestination;
}
