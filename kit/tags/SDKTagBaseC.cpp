// Tag base class: placeholders, version index, window rules, defaults and the read cache.
// The value texts are in SDKTagValueText.cpp.
#include "kit/tags/SDKTagBaseC.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagSelectorC.h"

// Holds what tags share whatever their value kind: traced fallbacks for accessors that a kind does
// not supply, the version index worked out from the selectors, the window tests, and the defaults.
// The driver supplies the trace, the window tag and the thread state; without one, traces are
// dropped and the window tests answer false. SetDefault changes a driver flag, then
// DefaultEveryVersion walks the versions and leaves the walk where DefaultWalkComesTo can ask
// about it. A trace line is cut at 1023 characters.
void SDKTagBaseC::TraceGeneral(const char* pszFormat, ...) {
  if (!m_pDriver) return;
  char line[1024];
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(line, sizeof line, pszFormat, args);
  va_end(args);
  m_pDriver->TagTrace(line);
}

// ---- placeholders -------------------------------------------------------------------------

void SDKTagBaseC::Initialize() { TraceGeneral("%s", "bad; called SDKTagC Initialize\n"); }

int32_t SDKTagBaseC::GetType() {
  TraceGeneral("%s", "bad; called SDKTagC GetType\n");
  return ZON_TAGTYPE_LONG;
}

// A kind whose defaults are asked for has to override this: the holder is given no choice here,
// and GetLongDefault and its siblings work straight through the holder.
void SDKTagBaseC::GetChoice(SDKChoiceHolderC& holder) {
  TraceGeneral("%s", "bad; called SDKTagC::GetChoice");
  holder.Set(nullptr);
}

void SDKTagBaseC::GetDisabledChoice(SDKChoiceHolderC& holder) {
  TraceGeneral("%s", "bad; called SDKTagBAaseC::GetDisabledChoice\n");
  holder.Set(nullptr);
}

int32_t SDKTagBaseC::GetLong(int32_t) {
  TraceGeneral("%s", "bad; called SDKTagC GetLong\n");
  return 1;
}

void SDKTagBaseC::SetLong(int32_t, int32_t) { TraceGeneral("%s", "bad; called SDKTagC SetLong\n"); }

int32_t SDKTagBaseC::GetLongCheck(int32_t, bool) {
  TraceGeneral("%s", "bad; called SDKTagC GetLongCheck\n");
  return 1;
}

void SDKTagBaseC::SetLongCheck(int32_t, int32_t) { TraceGeneral("%s", "bad; called SDKTagC SetLongCheck\n"); }

int32_t SDKTagBaseC::DriverGetLong(int32_t) {
  TraceGeneral("%s", "bad; called SDKTagBaseC::DriverGetLong");
  return 0;
}

// The placeholder texts are literals rather than null, so a caller can still read the result as a
// string.
const char* SDKTagBaseC::GetAscii() {
  TraceGeneral("%s", "bad; called SDKTagBaseC GetAscii\n");
  return "bad";
}

void SDKTagBaseC::SetAscii(const char*) { TraceGeneral("%s", "bad; called SDKTagBase SetAscii\n"); }

const char* SDKTagBaseC::GetAsciiCheck(bool) {
  TraceGeneral("%s", "bad; called SDKTagBaseC GetAsciiCheck\n");
  return "bad";
}

void SDKTagBaseC::SetAsciiCheck(const char*) { TraceGeneral("%s", "bad; called SDKTagBase SetAsciiCheck\n"); }

void SDKTagBaseC::UserSetAscii(const char*) { TraceGeneral("%s", "bad; called SKDTagBase::UserSetAscii\n"); }

const char* SDKTagBaseC::UserGetAscii() {
  TraceGeneral("%s", "bad; called SDKTagBaseC::UserGetAscii\n");
  return "bad";
}

const char* SDKTagBaseC::DriverGetAscii() {
  TraceGeneral("%s", "bad; called SDKTagBaseC::DriverGetAscii\n");
  return "bad";
}

SDKRatC SDKTagBaseC::GetRational(int32_t) {
  TraceGeneral("%s", "bad; called SDKTagC GetRational\n");
  return SDKRatC(1, 1);
}

void SDKTagBaseC::SetRational(int32_t, const SDKRatC&) { TraceGeneral("%s", "bad; called SDKTagC SetRational\n"); }

SDKRatC SDKTagBaseC::GetRationalCheck(int32_t, bool) {
  TraceGeneral("%s", "bad; called SDKTagC GetRational\n");
  return SDKRatC(1, 1);
}

void SDKTagBaseC::SetRationalCheck(int32_t, const SDKRatC&) {
  TraceGeneral("%s", "bad; called SDKTagC SetRational\n");
}

void SDKTagBaseC::UserSetRational(int32_t, const SDKRatC&) {
  TraceGeneral("%s", "bad; called SKDTagBase::UserSetRational\n");
}

SDKRatC SDKTagBaseC::UserGetRational(int32_t) {
  TraceGeneral("%s", "bad; called SDKTagBaseC::UserGetRational\n");
  return SDKRatC();
}

SDKRatC SDKTagBaseC::DriverGetRational(int32_t) {
  TraceGeneral("%s", "bad; called SDKTagBaseC::DriverGetRational\n");
  return SDKRatC();
}

void SDKTagBaseC::SetDefaultOne() { TraceGeneral("%s", "bad; called SDKTagC SetDefaultOne\n"); }

void SDKTagBaseC::SaveValue() { TraceGeneral("%s", "bad; called SDKTagBaseC\n"); }
void SDKTagBaseC::RestoreValue() { TraceGeneral("%s", "bad; called SDKTagBaseC\n"); }
void SDKTagBaseC::FlushValue() { TraceGeneral("%s", "bad; called SDKTagBaseC\n"); }

int32_t SDKTagBaseC::GetLength() {
  TraceGeneral("%s", "bad; called SDKTagC GetLength\n");
  return 1;
}

void SDKTagBaseC::SetLength(int32_t) { TraceGeneral("%s", "bad: called SDKTagC SetLength\n"); }

SDKIndexTagPair* SDKTagBaseC::GetIndexTags(int32_t& iCount) {
  // No selectors is the normal answer for a plain tag; SDKTagC then builds a single version, with
  // index 0.
  iCount = 0;
  return nullptr;
}

// ---- selectors and windows ----------------------------------------------------------------

const SDKSelectorRecord& SDKTagBaseC::GetSelector(int32_t i) const {
  if (i < 0 || i >= m_iSelectorCount || !m_pSelectors) throw ZON_ERR_PARAM;
  return m_pSelectors[i];
}

int32_t SDKTagBaseC::GetVersionIndex() {
  if (m_iSelectorCount <= 0 || !m_pSelectors) return 0;
  int64_t index = 0;
  // Mixed-radix index in which the first selector varies fastest. With value counts 2 and 3 and
  // offsets 1 and 2, the loop gives 0 * 3 + 2 = 2, then 2 * 2 + 1 = 5, the last of six versions.
  for (int32_t j = m_iSelectorCount - 1; j >= 0; --j) {
    const SDKSelectorRecord& sel = m_pSelectors[j];
    // Widened before the subtraction, so that a value and a minimum far apart cannot overflow.
    const int64_t offset = static_cast<int64_t>(sel.pTag->GetLong(0)) - sel.iMinimum;
    // A selector value outside its range is refused here; folded into the index, it could land on
    // another combination's version.
    if (offset < 0 || offset >= sel.iValueCount) throw ZON_ERR_PARAM;
    index = index * sel.iValueCount + offset;
  }
  return static_cast<int32_t>(index);  // below m_iIndexMax, the product of the value counts
}

bool SDKTagBaseC::AppliesToAllWindows() {
  SDKTagBaseC* window = m_pDriver ? m_pDriver->GetWindowTag() : nullptr;
  if (!window) return false;
  // True only for a tag that has the window among its selectors, while the window tag stands at 0.
  // Checked reads and stores branch on this.
  return m_bPerWindow && window->GetLong(0) == 0;
}

bool SDKTagBaseC::HasBackWindowVersion() {
  SDKTagBaseC* window = m_pDriver ? m_pDriver->GetWindowTag() : nullptr;
  if (!window || !m_pSelectors) return false;
  for (int32_t i = 0; i < m_iSelectorCount; ++i) {
    // The window selector is matched by tag pointer, and its minimum tells whether versions below
    // 0 exist: a range of -1 to 4 has one, a range of 0 to 4 has none.
    if (m_pSelectors[i].pTag == window && m_pSelectors[i].iMinimum <= -1) return true;
  }
  return false;
}

bool SDKTagBaseC::IgnoredForWindow() {
  SDKTagBaseC* window = m_pDriver ? m_pDriver->GetWindowTag() : nullptr;
  if (!window) return false;
  // The reverse case of AppliesToAllWindows: the tag has no window selector, yet a particular
  // window is selected.
  return !m_bPerWindow && window->GetLong(0) != 0;
}

// ---- defaults -----------------------------------------------------------------------------

int32_t SDKTagBaseC::GetLongDefault(int32_t index) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  // Only the low 16 bits of the index count, so 0x10002 asks for default 2.
  return holder->GetLongDefault(index & 0xFFFF);
}

SDKHostRational SDKTagBaseC::GetRationalDefault(int32_t index) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  return holder->GetRationalDefault(index & 0xFFFF).ToRecord();
}

void SDKTagBaseC::GetAsciiDefault(int32_t size, char* pszBuffer) {
  // The size is taken as 16 bits, so 65536 counts as 0 and returns before the buffer is looked at.
  const size_t n = static_cast<uint16_t>(size);
  if (n == 0) return;  // no room even for the terminator
  if (!pszBuffer) throw ZON_ERR_PARAM;
  SDKChoiceHolderC holder;
  GetChoice(holder);
  const char* text = holder->GetAsciiDefault();
  if (!text) text = "";
  // One byte is held back for the terminator: size 4 and "hello" give "hel".
  const size_t len = std::min(std::strlen(text), n - 1);
  std::memcpy(pszBuffer, text, len);
  pszBuffer[len] = '\0';
}

int32_t SDKTagBaseC::GetDefaultCount() {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  return holder->GetDefaultCount();
}

void SDKTagBaseC::SetDefault() {
  SDKTagDriverC* driver = m_pDriver;
  const bool bWasIgnoring = driver && driver->GetIgnoreAvailability();
  if (driver) driver->SetIgnoreAvailability(true);
  struct RestoreFlag {
    SDKTagDriverC* driver;
    bool bWas;
    // Runs on every way out, exceptions included, and puts back the value found on entry, so a
    // caller that had already set the flag keeps it set.
    ~RestoreFlag() {
      if (driver) driver->SetIgnoreAvailability(bWas);
    }
  } restore{driver, bWasIgnoring};
  try {
    // A thrown int32_t code ends here as a trace, so the caller sees no error; other exception
    // types pass on. SDKTagC puts the old values back before it rethrows.
    DefaultEveryVersion();
  } catch (int32_t) {
    TraceGeneral("%s", "save failed");
  }
}

void SDKTagBaseC::DefaultEveryVersion() {
  SDKTagSelectorC walk(*this, -1);
  // The walk is kept for the threads that work the main values; the scan thread works its own
  // copy of them during a batch, and neither keeps nor asks for the walk.
  if (ScanThreadValues()) {
    walk.SetDefaultOne();
    return;
  }
  // Remembers the walk that was current and puts it back even on a throw, so a nested default
  // leaves the outer walk in place. It is declared after the walk and so destroyed first, which
  // keeps the member from pointing at a dead local.
  struct Current {
    SDKTagSelectorC*& pWalk;
    SDKTagSelectorC* pWas;
    ~Current() { pWalk = pWas; }
  } current{m_pDefaultWalk, m_pDefaultWalk};
  m_pDefaultWalk = &walk;
  walk.SetDefaultOne();
}

bool SDKTagBaseC::DefaultWalkComesTo(SDKTagBaseC& selector, int32_t lValue) {
  // This test comes before the member is touched, so the scan thread never reads a pointer that
  // another thread may be changing.
  if (ScanThreadValues()) return false;
  return m_pDefaultWalk && m_pDefaultWalk->WalkComesTo(selector, lValue);
}

// The same condition by which SDKTagC::ActiveSet picks the alternate set; the two must stay in
// step, or a walk would be published for the wrong set of values.
bool SDKTagBaseC::ScanThreadValues() { return m_pDriver && m_pDriver->IsScanning() && m_pDriver->IsOwnerThread(); }

// ---- read cache ---------------------------------------------------------------------------

int32_t SDKTagBaseC::CachedDriverGetLong(int32_t index) {
  // Only a read-only tag with caching enabled is served from the cache; otherwise the driver is
  // asked each time.
  if (!m_bCachingEnabled || !IsReadOnly()) return DriverGetLong(index);
  if (!m_bValueCached) {
    m_lCachedValue = DriverGetLong(index);
    // Set only after the driver has answered, so a read that throws leaves the cache empty and the
    // next one asks again.
    m_bValueCached = true;
  }
  return m_lCachedValue;
}
