// Bringing the scanner and the page state back to the start: the scanner-state flags, the page
// buffers, the page variables, and the scanner's own reset (TEST UNIT READY until it is ready,
// then the paper out).
#include <iterator>
#include <utility>

#include "classlib/DriverLog.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/ZonCodes.h"
#include "platform/threads.h"

namespace {

// Ties one bit of the state word to one flag member. Apply and Bits both walk the table of these,
// so a row added there serves setting, clearing and reading alike.
struct StateBit {
  uint32_t dwBit;
  int32_t ScannerStateFlags::*pFlag;
};

constexpr StateBit kStateBits[] = {
    {km::driver::kStateScan, &ScannerStateFlags::bScan},
    {km::driver::kStateAhead, &ScannerStateFlags::bAhead},
    {km::driver::kStatePaperCheck, &ScannerStateFlags::bPepaerCheck},
    {km::driver::kStateFrontBack, &ScannerStateFlags::bFrontBack},
    {km::driver::kStateDataReceptionInAhead, &ScannerStateFlags::bDataReceptionInAhead},
    {km::driver::kStateStartParameterSet, &ScannerStateFlags::bStartParameterSet},
    {km::driver::kStateParameterSet, &ScannerStateFlags::bParameterSet},
    {km::driver::kStateBatchSepCheck, &ScannerStateFlags::bBatchSepChack},
    {km::driver::kStateBatchSepExec, &ScannerStateFlags::bBatchSepExec},
    {km::driver::kStateReSamplingScan, &ScannerStateFlags::bReSamplingScan},
    {km::driver::kStateReSamplingParameterSet, &ScannerStateFlags::bReSamplingParameterSet},
    {km::driver::kStatePreScanDone, &ScannerStateFlags::bPreScanDoneYes},
    {km::driver::kStateMultiScanDone, &ScannerStateFlags::bMultiScanProcDoneYes},
    {km::driver::kStateBlankSkipDone, &ScannerStateFlags::bBlankSkipProcDoneYes},
    {km::driver::kStateReadDataSendDone, &ScannerStateFlags::bStartSCSIReadDataSendDoneYes},
    {km::driver::kStateKeepReSamplingState, &ScannerStateFlags::bKeepReSamplingState},
};
// Stops the build when a row is added or dropped without changing this count; it does not notice
// two rows with the same bit.
static_assert(std::size(kStateBits) == 16);

constexpr int32_t kInitializeAttempts = 10;
// Milliseconds between attempts, so ten refusals add about one second of waiting.
constexpr DWORD kNotReadyPause = 100;

}  // namespace

// Sets first and clears second, so a bit given in both masks ends as 0. Bits without a row in the
// table are ignored, and flags named in neither mask keep their value.
void ScannerStateFlags::Apply(uint32_t dwSetMask, uint32_t dwClearMask) {
  for (const StateBit& b : kStateBits)
    if (dwSetMask & b.dwBit) this->*b.pFlag = 1;
  for (const StateBit& b : kStateBits)
    if (dwClearMask & b.dwBit) this->*b.pFlag = 0;
}

// Builds the word from the flags on each call; any non-zero flag counts as set.
uint32_t ScannerStateFlags::Bits() const {
  uint32_t bits = 0;
  for (const StateBit& b : kStateBits)
    if (this->*b.pFlag) bits |= b.dwBit;
  return bits;
}

int32_t SDKDriverC::AllReset(int32_t lSetMask, int32_t lClearMask) {
  // Bits outside kStateAll are dropped first, so a wide mask such as 0xFFFF can still equal
  // kStateAll in the test below.
  const uint32_t set = static_cast<uint32_t>(lSetMask) & km::driver::kStateAll;
  const uint32_t clear = static_cast<uint32_t>(lClearMask) & km::driver::kStateAll;
  if (clear == km::driver::kStateAll) WriteLog("****AllReset State****");
  pM->m_ScannerState.Apply(set, clear);
  // Without a running scan no paper is loaded, and neither side keeps its state, its blank
  // check nor its page range: the next sheet's sides are tested again.
  if (clear & km::driver::kStateScan) {
    // Tied to the clear mask alone, so this also runs when the scan flag was already 0.
    pM->m_CommandData.bScanStarted = false;
    pM->m_bPaper = 0;
    pM->m_SideStateFront.Clear();
    pM->m_SideStateBack.Clear();
    pM->m_BlankSkipFlags.ClearBoth();
    pM->m_PageRange.front = {};
    pM->m_PageRange.back = {};
  }
  return 0;
}

// Empties the page buffers whose argument is non-zero and marks them inactive. A buffer that does
// not exist is skipped, and the buffer objects themselves stay allocated.
void SDKDriverC::ClearPageBuffers(int32_t bFront, int32_t bBack) {
  for (auto [side, buffer] : {std::pair{bFront, pM->m_pPageFrontImageBuffer.get()},
                              std::pair{bBack, pM->m_pPageBackImageBuffer.get()}}) {
    if (side == 0 || !buffer) continue;
    buffer->Clear();
    buffer->m_bActive = false;
  }
}

// Returns the page variables to a one-sided scan starting on the front, with no stop or start key
// pending, then empties both page buffers and clears the scanner-state flags. It sends the scanner
// nothing itself; InitializeScanner does that part.
void SDKDriverC::InitializeVariable() {
  pM->m_bFrontSide = 1;
  pM->m_bDuplex = 0;
  pM->m_bPageDataKept = 0;
  pM->m_bStopRequest = 0;
  pM->m_bStartKeyPressed = 0;
  pM->m_bStopRequested = 0;
  pM->m_bStopKeyDeferred = 0;
  pM->m_bPrescan = 0;
  for (auto [buffer, pszLine] : {std::pair{pM->m_pPageFrontImageBuffer.get(), PageBuffer::kDeleteFrontPageLine},
                                 std::pair{pM->m_pPageBackImageBuffer.get(), PageBuffer::kDeleteBackPageLine}}) {
    // Either buffer may be absent; the other one is still reset.
    if (!buffer) continue;
    buffer->Reset();
    buffer->DeletePage(pszLine);
  }
  ClearPageBuffers(1, 1);
  AllReset(0, 0xFFFF);
}

// Repeats the whole sequence of ready test, paper position and state reset while the scanner
// answers not ready, up to kInitializeAttempts times. Any other code leaves at once through the
// rethrow.
void SDKDriverC::InitializeScanner() {
  WriteLog("SCSI InitializeScanner Start");
  for (int32_t attempt = 0; attempt < kInitializeAttempts; ++attempt) {
    WriteLog("SCSI InitializeScanner Start While Loop");
    try {
      // A returned code is thrown so that it meets the same handler as one thrown by the calls
      // themselves.
      if (const int32_t code = TestUnitReady(); code != 0) throw code;
      ObjectPosition(0);
      // Runs only after ObjectPosition succeeded; a not-ready code from there starts again at
      // TestUnitReady with the state flags untouched.
      AllReset(0, 0xFFFF);
      WriteLog("SCSI InitializeScanner Break While Loop");
      break;
    } catch (int32_t code) {
      if (code != ZON_ERR_NOTREADY) {
        WriteLog("SCSI InitializeScanner Break Wihle Loop");
        throw;
      }
      WriteLog("SCSI InitializeScanner TestUnitReady Not Ready");
      Sleep(kNotReadyPause);
    }
  }
  WriteLog("SCSI InitializeScanner End");
}
