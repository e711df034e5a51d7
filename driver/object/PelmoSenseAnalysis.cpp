// The analysis of a failed command's sense data: the sense table of key and ASC/ASCQ pairs, the
// remap table with the page data a paper-path failure spoils, and the common device result check.
#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "driver/vscan/SenseData.h"
#include "kit/base/ZonCodes.h"

namespace {

// A code the sense table gives and the remap table replaces (a second kind of staple).
constexpr int32_t kStapleVariant = -4709;
// The code of a write-protected scanner's second row; it has no text of its own.
constexpr int32_t kSoftwareVariant = -4763;

struct SenseRow {
  int32_t lSenseKey;
  uint16_t wQualifier;  // ASC x 256 + ASCQ; 0: the key's default row
  int32_t lCode;
};

constexpr SenseRow kSenseTable[] = {
    {0x0, 0x0000, ZON_ERR_UNKNOWN},       {0x1, 0x3700, ZON_ERR_UNKNOWN},
    {0x2, 0x0401, ZON_ERR_NOTREADY},      {0x2, 0x0000, ZON_ERR_NOTREADY},
    {0x3, 0x3600, ZON_ERR_IMPRINTER},     {0x3, 0x3A00, ZON_ERR_NOPAGE},
    {0x3, 0x6000, ZON_ERR_LAMP},          {0x3, 0x8000, ZON_ERR_PAPERJAM},
    {0x3, 0x8001, ZON_ERR_COVEROPEN},     {0x3, 0x8002, ZON_ERR_PAPERJAM},
    {0x3, 0x8101, ZON_ERR_DOUBLEFEED},    {0x3, 0x8102, ZON_ERR_SKEW},
    {0x3, 0x8104, ZON_ERR_STAPLE},        {0x3, 0x8105, kStapleVariant},
    {0x4, 0x8001, ZON_ERR_HARDWARE},      {0x4, 0x8002, ZON_ERR_HARDWARE},
    {0x4, 0x8003, ZON_ERR_HARDWARE},      {0x4, 0x8004, ZON_ERR_HARDWARE},
    {0x5, 0x1A00, ZON_ERR_SCANPARAM},     {0x5, 0x2000, ZON_ERR_SCANPARAM},
    {0x5, 0x2400, ZON_ERR_SCANPARAM},     {0x5, 0x2500, ZON_ERR_SCANPARAM},
    {0x5, 0x2600, ZON_ERR_SCANPARAM},     {0x5, 0x2C00, ZON_ERR_CMDSEQUENCE},
    {0x5, 0x2C01, ZON_ERR_SCANPARAM},     {0x5, 0x3D00, ZON_ERR_SCANPARAM},
    {0x5, 0x3A00, ZON_ERR_NOPAGE},        {0x5, 0x5500, ZON_ERR_DEVICEMEMORY},
    {0x6, 0x2900, ZON_ERR_NOTREADY},      {0x6, 0x2A00, ZON_ERR_UNKNOWN},
    {0xB, 0x0000, ZON_ERR_UNKNOWN},       {0xB, 0x4500, ZON_ERR_UNKNOWN},
    {0xB, 0x4700, ZON_ERR_UNKNOWN},       {0xB, 0x4800, ZON_ERR_UNKNOWN},
    {0xB, 0x4900, ZON_ERR_UNKNOWN},       {0xB, 0x8000, ZON_ERR_TIMEOUT},
    {0xE, 0x3B0D, ZON_ERR_TOOMANYPAGES},  {0xE, 0x3B0E, ZON_ERR_TOOFEWPAGES},
    {0x7, 0x0100, ZON_ERR_SOFTWARE},      {0x7, 0x0101, kSoftwareVariant},
};
static_assert(sizeof(kSenseTable) / sizeof(kSenseTable[0]) == 40);

struct RemapRow {
  int32_t lCode;
  bool bEraseFront;
  bool bEraseBack;
  int32_t lNewCode;
};

// Exactly the codes of the sense table, each once.
constexpr RemapRow kErrorRemapTable[] = {
    {ZON_ERR_UNKNOWN, false, false, ZON_ERR_UNKNOWN},
    {ZON_ERR_NOTREADY, false, false, ZON_ERR_NOTREADY},
    {ZON_ERR_IMPRINTER, true, true, ZON_ERR_IMPRINTER},
    {ZON_ERR_NOPAGE, false, false, ZON_ERR_NOPAGE},
    {ZON_ERR_LAMP, false, false, ZON_ERR_LAMP},
    {ZON_ERR_PAPERJAM, true, true, ZON_ERR_PAPERJAM},
    {ZON_ERR_COVEROPEN, true, true, ZON_ERR_COVEROPEN},
    {ZON_ERR_DOUBLEFEED, true, true, ZON_ERR_DOUBLEFEED},
    {ZON_ERR_SKEW, false, false, ZON_ERR_SKEW},
    {ZON_ERR_STAPLE, false, false, ZON_ERR_STAPLE},
    {kStapleVariant, false, false, ZON_ERR_STAPLE},
    {ZON_ERR_HARDWARE, false, false, ZON_ERR_HARDWARE},
    {ZON_ERR_SCANPARAM, false, false, ZON_ERR_SCANPARAM},
    {ZON_ERR_CMDSEQUENCE, false, false, ZON_ERR_CMDSEQUENCE},
    {ZON_ERR_DEVICEMEMORY, false, false, ZON_ERR_DEVICEMEMORY},
    {ZON_ERR_TIMEOUT, false, false, ZON_ERR_TIMEOUT},
    {ZON_ERR_TOOMANYPAGES, false, false, ZON_ERR_TOOMANYPAGES},
    {ZON_ERR_TOOFEWPAGES, false, false, ZON_ERR_TOOFEWPAGES},
    {ZON_ERR_SOFTWARE, false, false, ZON_ERR_SOFTWARE},
    {kSoftwareVariant, false, false, kSoftwareVariant},
};
static_assert(sizeof(kErrorRemapTable) / sizeof(kErrorRemapTable[0]) == 20);

[[noreturn]] void ThrowSenseLogged(int iLine, int32_t iCode) {
  LogPrintf("PelmoSenseAnalysis(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

}  // namespace

void SDKDriverC::AnalyzeSenseKey(int32_t iSenseKey, uint16_t wSenseCodeQualifier) {
  int32_t lCode = ZON_ERR_UNKNOWN;
  for (const SenseRow& row : kSenseTable) {
    if (row.lSenseKey != iSenseKey) continue;
    // A default row decides until a row of the key with the very pair ends the walk.
    const bool bDefault = row.wQualifier == 0;
    if (!bDefault && row.wQualifier != wSenseCodeQualifier) continue;
    lCode = row.lCode;
    LogPrintf("AnalyzeSenseKey: iSenseKey = %X : AdditionalSenseCode = %X : ThrowCode = %d",
              static_cast<unsigned>(iSenseKey), static_cast<unsigned>(wSenseCodeQualifier), static_cast<int>(lCode));
    if (!bDefault) break;
  }
  ThrowSenseLogged(__LINE__, lCode);
}

int32_t SDKDriverC::ErrExeProc(int32_t iCode) {
  for (const RemapRow& row : kErrorRemapTable) {
    if (row.lCode != iCode) continue;
    if (row.bEraseFront) DataErase(0, 1, 0);
    if (row.bEraseBack) DataErase(0, 0, 1);
    LogPrintf("ErrExeProc: iError = %d -->> %d ", static_cast<int>(iCode), static_cast<int>(row.lNewCode));
    iCode = row.lNewCode;
    break;
  }
  // The page's side marks, and the image-read mark the command layer keeps of them.
  pM->m_PageSideFlags.ClearBoth();
  pM->m_CommandData.abImageRead[0] = 0;
  pM->m_CommandData.abImageRead[1] = 0;
  return iCode;
}

void SDKDriverC::CheckError(int32_t iCode, void* pStatusRecord) {
  DriverCommandData& data = pM->m_CommandData;
  data.lTransferResidue = 0;
  LogResultCheck(iCode, pStatusRecord);
  try {
    SDKSTIPassthroughC::CheckResult(iCode, pStatusRecord);
    return;
  } catch (int32_t iThrown) {
    if (iThrown != ZON_ERR_SCSIERROR) throw;
  }
  // The sense bytes the transport kept from the failed command; nothing goes to the scanner.
  SenseData sense;
  RequestSense(&sense);
  if (sense.ILI.Get()) {
    data.lTransferResidue = static_cast<int32_t>(sense.dwInformationBytes.Get());
    throw ZON_ERR_SHORTREAD;
  }
  int32_t lCode = ZON_ERR_UNKNOWN;
  try {
    AnalyzeSenseKey(sense.SenseKey.Get(), sense.wSenseCodeQualifier.Get());
  } catch (int32_t iThrown) {
    lCode = iThrown;
  }
  data.ReSamplingMode.Clear();
  lCode = ErrExeProc(lCode);
  if (lCode == ZON_ERR_HARDWARE) DiagnoseHardware(DiagnosisRoutine::CheckError);
  ThrowSenseLogged(__LINE__, lCode);
}
