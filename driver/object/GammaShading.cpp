// Shading data and gamma tables: loading, building, page copies, release and gamma sends.
#include "driver/object/GammaShading.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "kit/base/ZonCodes.h"

namespace {

using ShadingField_t = ShadingBuffer SHADINGDATA::*;
using GammaField_t = GammaTable GAMMACOLORDATA::*;

// Logs the caller's line and the code, then throws the plain int32_t, so a handler must catch
// int32_t and not std::exception.
[[noreturn]] void ThrowShading(int iLine, int32_t iCode) {
  LogPrintf("GammaShading(%d) : throw %d", iLine, static_cast<int>(iCode));
  throw iCode;
}

// A buffer of the record and its name in the delete trace.
struct ShadingSlot {
  // A pointer to member rather than an address, so one constant table serves each SHADINGDATA
  // record: `record.*pField` picks the buffer.
  ShadingField_t pField;
  const char* pszName;
};
// Builds the pointer and its trace name from the same token, so the two cannot drift apart.
#define KM_SHADING_SLOT(name) ShadingSlot{&SHADINGDATA::name, #name}

// Shading codes 0-18, in code order.
constexpr ShadingSlot kShadingByCode[] = {
    KM_SHADING_SLOT(pbShadingDataBlack),
    KM_SHADING_SLOT(pbShadingDataGray),
    KM_SHADING_SLOT(pbShadingDataColorR),
    KM_SHADING_SLOT(pbShadingDataColorG),
    KM_SHADING_SLOT(pbShadingDataColorB),
    KM_SHADING_SLOT(pbShadingDataDropOutR),
    KM_SHADING_SLOT(pbShadingDataDropOutG),
    KM_SHADING_SLOT(pbShadingDataDropOutB),
    KM_SHADING_SLOT(pbShadingDataEmphasisR),
    KM_SHADING_SLOT(pbShadingDataEmphasisG),
    KM_SHADING_SLOT(pbShadingDataEmphasisB),
    KM_SHADING_SLOT(pbShadingDataEnhancedBlack),
    KM_SHADING_SLOT(pbShadingDataEnhancedGray),
    KM_SHADING_SLOT(pbShadingDataEnhancedR),
    KM_SHADING_SLOT(pbShadingDataEnhancedG),
    KM_SHADING_SLOT(pbShadingDataEnhancedB),
    KM_SHADING_SLOT(pbShadingDataEmphasisAndEnhancedR),
    KM_SHADING_SLOT(pbShadingDataEmphasisAndEnhancedG),
    KM_SHADING_SLOT(pbShadingDataEmphasisAndEnhancedB),
};
#undef KM_SHADING_SLOT

// The slot a shading code fills, or null; 100 and 101 fill black and grey like 0 and 1.
const ShadingSlot* SlotOf(uint8_t ucCode) {
  // The subtraction below needs this layout: 100 - 100 = 0 gives the black row and 101 - 100 = 1
  // the grey row.
  static_assert(kShadingBlack == 0 && kShadingGray == 1 && kShadingGrayOnly == kShadingBlackOnly + 1);
  if (ucCode <= kShadingLastColorCode) return &kShadingByCode[ucCode];
  if (ucCode == kShadingBlackOnly || ucCode == kShadingGrayOnly) return &kShadingByCode[ucCode - kShadingBlackOnly];
  return nullptr;
}

// Gamma table index -> source tag, length tag, side and field.
struct GammaSource {
  // Each row ties one table index to the tag its values come from. Binary and grey name the same
  // tags, so both tables of a side get equal contents.
  uint16_t wTag;
  uint16_t wLengthTag;
  bool bBack;
  GammaField_t pField;
};
// Rows 0-4 are the front and 5-9 the back, with green ahead of red. The index passed to
// BuildGammaTable depends on this order, which differs from that of kGammaLengths.
constexpr GammaSource kGammaSources[] = {
    {kTagGammaGrayFront, kTagGammaGrayLength, false, &GAMMACOLORDATA::pbGammaColorBinary},
    {kTagGammaGrayFront, kTagGammaGrayLength, false, &GAMMACOLORDATA::pbGammaColorGray},
    {kTagGammaGreenFront, kTagGammaGreenLength, false, &GAMMACOLORDATA::pbGammaColorGreen},
    {kTagGammaRedFront, kTagGammaRedLength, false, &GAMMACOLORDATA::pbGammaColorRed},
    {kTagGammaBlueFront, kTagGammaBlueLength, false, &GAMMACOLORDATA::pbGammaColorBlue},
    {kTagGammaGrayBack, kTagGammaGrayLength, true, &GAMMACOLORDATA::pbGammaColorBinary},
    {kTagGammaGrayBack, kTagGammaGrayLength, true, &GAMMACOLORDATA::pbGammaColorGray},
    {kTagGammaGreenBack, kTagGammaGreenLength, true, &GAMMACOLORDATA::pbGammaColorGreen},
    {kTagGammaRedBack, kTagGammaRedLength, true, &GAMMACOLORDATA::pbGammaColorRed},
    {kTagGammaBlueBack, kTagGammaBlueLength, true, &GAMMACOLORDATA::pbGammaColorBlue},
};
// Must equal the number of rows above: it bounds both the range check in BuildGammaTable and the
// loop in RebuildGammaTables.
constexpr int32_t kGammaTableCount = 10;

// The five tables of a record, their names in the delete trace and the tag that gives each one's
// length.
struct GammaLength {
  GammaField_t pField;
  const char* pszName;
  uint16_t wLengthTag;
};
constexpr GammaLength kGammaLengths[] = {
    {&GAMMACOLORDATA::pbGammaColorBinary, "pbGammaColorBinary", kTagGammaGrayLength},
    {&GAMMACOLORDATA::pbGammaColorGray, "pbGammaColorGray", kTagGammaGrayLength},
    {&GAMMACOLORDATA::pbGammaColorRed, "pbGammaColorRed", kTagGammaRedLength},
    {&GAMMACOLORDATA::pbGammaColorGreen, "pbGammaColorGreen", kTagGammaGreenLength},
    {&GAMMACOLORDATA::pbGammaColorBlue, "pbGammaColorBlue", kTagGammaBlueLength},
};

const char* GammaName(GammaField_t pField) {
  for (const GammaLength& table : kGammaLengths) {
    if (table.pField == pField) return table.pszName;
  }
  return "";
}

// Zero and negative counts become 0; a direct cast would turn -1 into a huge size.
size_t ByteCount(int32_t lValue) { return lValue > 0 ? static_cast<size_t>(lValue) : 0; }

// A zeroed buffer of the given size; -4500 when memory runs out.
std::vector<BYTE> Allocate(size_t size, int iLine) {
  // Turns the library's bad_alloc into the int32_t code that the driver's handlers catch.
  try {
    return std::vector<BYTE>(size, 0);
  } catch (const std::bad_alloc&) {
    ThrowShading(iLine, ZON_ERR_NOMEM);
  }
}

// A buffer of exactly `size` bytes holding the start of `source` (zero-filled beyond it).
std::vector<BYTE> SizedCopy(const std::vector<BYTE>& source, size_t size, int iLine) {
  std::vector<BYTE> copy = Allocate(size, iLine);
  std::memcpy(copy.data(), source.data(), std::min(size, source.size()));
  return copy;
}

// The delete trace of a buffer that is about to go ("GammaShading(120) : delete [] pShading->...").
void TraceDelete(int iLine, const char* pszRecord, const char* pszField, const std::vector<BYTE>& buffer) {
  // An empty buffer has nothing to release, so it leaves no trace. Call this before the buffer is
  // moved over or swapped, while data() still gives the old address.
  if (buffer.empty()) return;
  LogPrintf("GammaShading(%d) : delete [] %s->%s 0x%08x", iLine, pszRecord, pszField,
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer.data())));
}

}  // namespace

// Gives a null member pointer for a code without a slot; test it before applying it to a record
// unless the code is known to have one.
ShadingBuffer SHADINGDATA::* ShadingField(uint8_t ucCode) {
  const ShadingSlot* pSlot = SlotOf(ucCode);
  return pSlot ? pSlot->pField : nullptr;
}

// ---- Shading data ----

int32_t GammaShadingC::PrepareDeviceData() {
  // The first pass fills the record from the read-back copy, and a detected change then loads it
  // again from the scanner. The list ends at the entry whose denominator is 0. Each entry replaces
  // the contents of the one m_ShadingData, so the last entry's data stays.
  if (m_Host.IsFirstTime()) {
    m_Host.ServiceDataChanged();  // starts the comparison; the copy is loaded anyway
    for (const SDKHostRational* p = m_Host.GetDeviceDataState(); p && p->lDenominator != 0; ++p) {
      LoadShadingData(&m_ShadingData, *p, false);
    }
  }
  if (m_Host.ServiceDataChanged()) {
    for (const SDKHostRational* p = m_Host.GetDeviceDataState(); p && p->lDenominator != 0; ++p) {
      LoadShadingData(&m_ShadingData, *p, true);
    }
  }
  return 1;
}

// Loads one resolution into the record, replacing the buffer of each code ShadingCodes lists. In
// black-and-grey mode the other buffers are left as they were.
int32_t GammaShadingC::LoadShadingData(SHADINGDATA* pRecord, const SDKHostRational& resolution,
                                       bool bFromScanner) {
  if (!pRecord) ThrowShading(__LINE__, ZON_ERR_UNKNOWN);
  SDKRatC rate(resolution);
  pRecord->lResNumerator = resolution.lNumerator;
  pRecord->lResDenominator = resolution.lDenominator;
  pRecord->lCount = m_Host.GetByteSyncOf(rate.ToLong());
  // Two bytes for each count: an lCount of 5000 gives buffers of 10000 bytes.
  const size_t size = 2 * ByteCount(pRecord->lCount);

  for (uint8_t code : ShadingCodes()) {
    ShadingBuffer read = bFromScanner ? m_Host.ShadingRead(code, rate) : m_Host.ShadingReadBack(code, rate);
    // A read of another length is cut or zero-filled to the record's size. An empty one must stay
    // empty, because HoldsPageReferences takes empty to mean absent; padding it would make zeros
    // pass for a reference.
    if (!read.empty() && read.size() != size) read = SizedCopy(read, size, __LINE__);
    // Dereferenced without a test because ShadingCodes yields only codes that SlotOf knows.
    const ShadingSlot& slot = *SlotOf(code);
    ShadingBuffer& field = pRecord->*slot.pField;
    TraceDelete(__LINE__, "pShading", slot.pszName, field);
    // The move drops the old buffer, hence the trace before it. An empty read clears the field
    // too.
    field = std::move(read);
  }
  return 0;
}

std::vector<uint8_t> GammaShadingC::ShadingCodes() const {
  std::vector<uint8_t> codes;
  // SlotOf maps these two codes to the same grey and black buffers that codes 1 and 0 fill in the
  // other branch.
  if (m_Data.m_bShadingBlackGrayOnly) {
    codes = {kShadingGrayOnly, kShadingBlackOnly};
  } else {
    // The counter is an int because an unsigned byte would wrap from 0 to 255 and the loop would
    // not end.
    for (int code = kShadingLastColorCode; code >= 0; --code) codes.push_back(static_cast<uint8_t>(code));
  }
  return codes;
}

bool GammaShadingC::HoldsPageReferences(const SHADINGDATA& data) const {
  // Black and grey, and the three colours where the scanner has them: the references of every
  // grey and colour page (the drop-out and enhanced ones serve those settings alone, and a
  // scanner may have none of them).
  const uint8_t lastCode = m_Data.m_bShadingBlackGrayOnly ? kShadingGray : kShadingColorB;
  for (uint8_t code = kShadingBlack; code <= lastCode; ++code) {
    // Only presence is tested, not length or content.
    if ((data.*ShadingField(code)).empty()) return false;
  }
  return true;
}

// Returns null when the record itself cannot be allocated, but throws ZON_ERR_NOMEM when a buffer
// cannot, so a caller has to handle both. Absent buffers stay absent in the copy.
std::unique_ptr<SHADINGDATA> GammaShadingC::CopyShadingData(const SHADINGDATA& source) {
  std::unique_ptr<SHADINGDATA> copy(new (std::nothrow) SHADINGDATA);
  if (!copy) return nullptr;
  const size_t size = 2 * ByteCount(source.lCount);
  for (const ShadingSlot& slot : kShadingByCode) {
    if (!(source.*slot.pField).empty()) (*copy).*slot.pField = SizedCopy(source.*slot.pField, size, __LINE__);
  }
  copy->lCount = source.lCount;
  copy->lResNumerator = source.lResNumerator;
  copy->lResDenominator = source.lResDenominator;
  return copy;
}

int32_t GammaShadingC::FreeShadingData(SHADINGDATA* pRecord) {
  if (!pRecord) ThrowShading(__LINE__, ZON_ERR_UNKNOWN);
  for (const ShadingSlot& slot : kShadingByCode) {
    TraceDelete(__LINE__, "pShading", slot.pszName, pRecord->*slot.pField);
    // Swapping with a temporary gives the memory back at once, where clear() would keep the
    // capacity. The record, its count and its resolution remain.
    ShadingBuffer().swap(pRecord->*slot.pField);
  }
  return 0;
}

// ---- Gamma tables ----

std::unique_ptr<GAMMACOLORDATA> GammaShadingC::CopyGammaData(const GAMMACOLORDATA& source) {
  std::unique_ptr<GAMMACOLORDATA> copy(new (std::nothrow) GAMMACOLORDATA);
  // Unlike CopyShadingData, this throws when the record cannot be allocated, which leaves null to
  // mean that the source holds no tables.
  if (!copy) ThrowShading(__LINE__, ZON_ERR_NOMEM);
  bool bAny = false;
  for (const GammaLength& table : kGammaLengths) {
    // A copied table takes its length from the current tag value, not from the source: 200 bytes
    // under a length of 256 gain 56 zeros.
    if ((source.*table.pField).empty()) continue;
    (*copy).*table.pField = SizedCopy(source.*table.pField, ByteCount(m_Host.TagValue(table.wLengthTag)), __LINE__);
    bAny = true;
  }
  if (!bAny) return nullptr;
  return copy;
}

// Empties the five tables but does not delete the record, which stays with its owner.
int32_t GammaShadingC::FreeGammaColorData(GAMMACOLORDATA* pRecord) {
  if (!pRecord) ThrowShading(__LINE__, ZON_ERR_UNKNOWN);
  for (const GammaLength& table : kGammaLengths) {
    TraceDelete(__LINE__, "pGamma", table.pszName, pRecord->*table.pField);
    GammaTable().swap(pRecord->*table.pField);
  }
  return 0;
}

GammaTable GammaShadingC::BuildGammaTable(int32_t iIndex) {
  // Checked before the index reaches kGammaSources; valid values are 0 to 9.
  if (iIndex < 0 || iIndex >= kGammaTableCount) ThrowShading(__LINE__, ZON_ERR_SCANPARAM);
  const GammaSource& source = kGammaSources[iIndex];
  const int32_t lLength = m_Host.TagValue(source.wLengthTag);
  GammaTable table = Allocate(ByteCount(lLength), __LINE__);
  // A length of zero or less gives an empty table and no passes, in step with ByteCount above. The
  // cast keeps the low 8 bits of an element, so 256 would be stored as 0.
  for (int32_t i = 0; i < lLength; ++i) {
    table[static_cast<size_t>(i)] = static_cast<BYTE>(m_Host.TagElement(source.wTag, i));
  }
  return table;
}

int32_t GammaShadingC::RebuildGammaTables() {
  const bool bFront = m_Data.m_bFrontSide != 0;
  for (int32_t index = kGammaTableCount - 1; index >= 0; --index) {
    const GammaSource& source = kGammaSources[index];
    // Skips the rows of the other side: with bFront true, rows 9-5 are passed over and 4-0 built;
    // with it false, 9-5 are built. The other side's record is not touched.
    if (source.bBack == bFront) continue;
    // Built in full before the record changes, so a throw here leaves the old table in place.
    GammaTable table = BuildGammaTable(index);
    GAMMACOLORDATA& record = source.bBack ? m_GammaBack : m_GammaFront;
    TraceDelete(__LINE__, source.bBack ? "m_GammaBack" : "m_GammaFront", GammaName(source.pField),
                record.*source.pField);
    record.*source.pField = std::move(table);
  }
  return 0;
}

bool GammaShadingC::SendUserGammaTables() {
  if (!m_Data.m_CommandData.bHardwareHasUserGamma) return false;
  bool bFront = true;
  bool bBack = true;
  // A one-sided scan sends tables for one side only, the back when the reverse scan tag is
  // non-zero. Duplex keeps both flags set.
  if (!m_Data.m_bDuplex) {
    bBack = m_Host.TagValue(kTagReverseScanType) != 0;
    bFront = !bBack;
  }
  int32_t iError = 0;  // a failed send does not stop the others
  if (bFront) m_Host.SendGammaTables(kTagGammaGrayFront, &iError);
  if (bBack) m_Host.SendGammaTables(kTagGammaGrayBack, &iError);
  // Colours follow once the grey tables of the chosen sides have gone out; in duplex the order is
  // grey front, grey back, front colours, back colours.
  if (bFront) {
    for (uint16_t wTag : {kTagGammaRedFront, kTagGammaGreenFront, kTagGammaBlueFront}) {
      m_Host.SendGammaTables(wTag, &iError);
    }
  }
  if (bBack) {
    for (uint16_t wTag : {kTagGammaRedBack, kTagGammaGreenBack, kTagGammaBlueBack}) {
      m_Host.SendGammaTables(wTag, &iError);
    }
  }
  // False is returned on this path as well as on the early exit, so the result does not tell
  // whether tables were sent.
  return false;
}

// Sends a straight-line grey curve, where entry i holds i (0 to 255), in place of the tag values.
// Both sides get it whatever the duplex setting, and the result is false on either path.
bool GammaShadingC::DownloadGamma() {
  if (!m_Data.m_CommandData.bHardwareHasUserGamma) return false;
  GammaTable linear = Allocate(256, __LINE__);
  for (size_t i = 0; i < linear.size(); ++i) linear[i] = static_cast<BYTE>(i);
  int32_t iError = 0;
  m_Host.SendGamma(kGammaSendGrayFront, linear.data(), &iError);
  m_Host.SendGamma(kGammaSendGrayBack, linear.data(), &iError);
  return false;
}
