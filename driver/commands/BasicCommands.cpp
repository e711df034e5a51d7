// TEST UNIT READY, the standard INQUIRY and its identity texts, RESERVE and RELEASE UNIT, and
// MODE SELECT with the measurement-units page.
#include <cctype>
#include <cstring>

#include "classlib/DriverLog.h"
#include "driver/commands/CommandBlocks.h"
#include "driver/commands/DriverCommands.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace {

// Sends the plain unit commands and the units page, and serves the identity texts from a cached
// standard INQUIRY. Command blocks are described by classes whose fields attach to the block in
// declaration order, then handed to the I/O base class. That base reports failure by throwing an
// int32_t code: the unit commands turn it into their result, while the inquiry and ModeSelect let
// it pass to the caller. The identity caches are guarded by m_IdentityLock and last until
// ForgetDeviceIdentity.
constexpr uint16_t kTagXResolution = TagIdOf(TagMember::XResolution);

// TEST UNIT READY, RESERVE UNIT and RELEASE UNIT share one layout.
template <uint8_t OperationCode>
class UnitCDB : public SDKCmdC {
 public:
  // Members are built in declaration order whatever this list says, so reserved still comes
  // between LUN and bitfield5. Moving a declaration would move its bytes in the command.
  explicit UnitCDB(const char* pszName, const char* pszReserved) : reserved(this, pszReserved, 3), end(this, pszName) {}
  SDKCmdByteC OperationCode_{this, "OperationCode", OperationCode};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved;
  SDKCmdBitFieldC bitfield5{this};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdEndC end;
};

class InquiryCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x12};
  SDKCmdBitFieldC bitfield{this};
  SDKCmdBitsC EVPD{this, "EVPD", 0x01};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC PageCode{this, "PageCode", 0};
  SDKCmdBytesC reserved_348{this, "reserved_348", 1};
  SDKCmdByteC AllocationLength{this, "AllocationLength", 36};
  SDKCmdBytesC reserved_350{this, "reserved_350", 1};
  SDKCmdEndC end{this, "InquiryCDB"};
};

// Copies a blank-padded field of the INQUIRY data, terminated and trimmed.
void CopyInquiryText(char* pszOut, const BYTE* pField, size_t count) {
  // Null means the caller does not want this text. Otherwise the buffer needs count + 1 bytes,
  // because the terminator is written at pszOut[count].
  if (!pszOut) return;
  std::memcpy(pszOut, pField, count);
  pszOut[count] = '\0';
  DriverCommandsC::TrimInquiryText(pszOut);
}

void CopyBounded(char* pszOut, const char* pszText) {
  if (!pszOut) return;
  constexpr size_t kCallerBuffer = 32;
  size_t n = std::strlen(pszText);
  // Cuts the text to 31 characters so that it fits 32 bytes with its terminator.
  if (n > kCallerBuffer - 1) n = kCallerBuffer - 1;
  std::memcpy(pszOut, pszText, n);
  pszOut[n] = '\0';
}

}  // namespace

DriverCommandsC::DriverCommandsC(SDKSTIPassthroughC& transport, SDKDriverBaseC& driver,
                                 CommandStatisticsC* pStatistics)
    : DriverScsiIoC(transport, pStatistics), m_Driver(driver) {}

DriverCommandsC::~DriverCommandsC() = default;

int32_t DriverCommandsC::TestUnitReady() {
  UnitCDB<0x00> cdb("TestUnitReadyCDB", "reserved_292");
  WriteLog("SCSI TestUnitReady Start");
  try {
    ExecuteCommand(&cdb);
  } catch (int32_t code) {
    // A failure leaves the Start line in the log without its End line.
    return code;
  }
  WriteLog("SCSI TestUnitReady End");
  return 0;
}

int32_t DriverCommandsC::ReserveUnit() {
  UnitCDB<0x16> cdb("ReserveUnitCDB", "reserved_378");
  WriteLog("SCSI ReserveUnit Start");
  try {
    ExecuteCommand(&cdb);
  } catch (int32_t code) {
    return code;
  }
  WriteLog("SCSI ReserveUnit End");
  return 0;
}

int32_t DriverCommandsC::ReleaseUnit() {
  UnitCDB<0x17> cdb("ReleaseUnitCDB", "reserved_405");
  WriteLog("SCSI ReleaseUnit Start");
  try {
    ExecuteCommand(&cdb);
  } catch (int32_t code) {
    return code;
  }
  WriteLog("SCSI ReleaseUnit End");
  return 0;
}

int32_t DriverCommandsC::TestUnitReadyWait(int32_t iBefore, int32_t iAfter) {
  if (iBefore < 0) iBefore = 0;
  // A negative iAfter asks for the configured delay; the next line catches a negative setting,
  // which would turn into a huge DWORD.
  if (iAfter < 0) iAfter = OptionInt("TestUnitReadyTime", 0);
  if (iAfter < 0) iAfter = 0;
  if (iBefore > 0) Sleep(static_cast<DWORD>(iBefore));
  int32_t result = TestUnitReady();
  // The second delay also follows a failed test, and the result from before it is returned.
  if (iAfter > 0) Sleep(static_cast<DWORD>(iAfter));
  return result;
}

const BYTE* DriverCommandsC::GetStandardInquiry() {
  // Held across the device read, so a second thread waits and then finds the finished buffer
  // instead of a half-filled one. The returned pointer refers to the member itself, so
  // ForgetDeviceIdentity also clears what earlier callers see.
  std::lock_guard<std::recursive_mutex> hold(m_IdentityLock);
  if (m_bStandardInquiryRead) return m_abStandardInquiry;
  InquiryCDB cdb;
  try {
    ReadDataBuffer(&cdb, m_abStandardInquiry, cdb.AllocationLength.Get());
  } catch (int32_t) {
    // Drops partly read bytes. The flag stays false, so the next call asks the device again.
    std::memset(m_abStandardInquiry, 0, sizeof(m_abStandardInquiry));
    throw;
  }
  m_bStandardInquiryRead = true;
  return m_abStandardInquiry;
}

void DriverCommandsC::GetInquiryStrings(char* pszVendor, char* pszProduct, char* pszRevision) {
  // Before the driver is started the caller's buffers are left as they were.
  if (!m_Driver.m_bStarted) return;
  // Runs before the simulation branch, so a failing read throws there too.
  const BYTE* pInquiry = GetStandardInquiry();
  if (Transport().IsSimulated()) {
    char szModule[sizeof(m_Driver.m_szModuleName)];
    std::strncpy(szModule, m_Driver.m_szModuleName, sizeof(szModule) - 1);
    szModule[sizeof(szModule) - 1] = '\0';
    for (char* p = szModule; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    CopyBounded(pszVendor, "TARVEX");
    CopyBounded(pszProduct, szModule);
    // Takes 16 bytes with the terminator, while a real revision takes 5; the caller's buffer must
    // suit both.
    CopyBounded(pszRevision, "Simulation Mode");
    return;
  }
  CopyInquiryText(pszVendor, pInquiry + 8, 8);
  CopyInquiryText(pszProduct, pInquiry + 16, 16);
  CopyInquiryText(pszRevision, pInquiry + 32, 4);
}

char* DriverCommandsC::TrimInquiryText(char* pszText) {
  if (!pszText) return pszText;
  // Step back over blanks; a blank that is the trail byte of a double-byte character stays.
  char* pEnd = pszText + std::strlen(pszText);
  while (pEnd > pszText) {
    // CharPrev steps by whole characters, so a double-byte one gives a distance of 2 and ends the
    // loop. Four bytes "AB" plus two blanks shrink to 2; a text of blanks becomes empty.
    char* pPrev = CharPrev(pszText, pEnd);
    if (*pPrev != ' ' || pEnd - pPrev != 1) break;
    pEnd = pPrev;
  }
  *pEnd = '\0';
  return pszText;
}

int32_t DriverCommandsC::ModeSelect() {
  ModeSelectCDB cdb(kGenericModeSelectNames);
  ModeSelectUnitsPage page(kGenericModeSelectNames);
  SDKTagBaseC* pXResolution = m_Driver.FindTag(kTagXResolution);
  // Without the tag the page keeps the divisor it was built with. The cast keeps the low 16 bits.
  if (pXResolution) page.MeasurementUnitDivisor.Set(static_cast<uint16_t>(pXResolution->GetRational(0).ToLong()));
  WriteData(&cdb, &page, 0);
  WriteLog("ModeSelect");
  return 0;
}

int32_t DriverCommandsC::CheckUnitReady() { return 0; }

void DriverCommandsC::ForgetDeviceIdentity() {
  std::lock_guard<std::recursive_mutex> hold(m_IdentityLock);
  // Both caches go under one lock, so no caller finds one identity fresh and the other stale.
  std::memset(m_abStandardInquiry, 0, sizeof(m_abStandardInquiry));
  m_bStandardInquiryRead = false;
  m_InquiryInfo = {};
  m_bInquiryInfoRead = false;
}
