// The scan panel's settings and the scanner's and the driver's information settings.
#include "driver/settings/PanelInfoTags.h"

#include <cstdio>
#include <cstring>
#include <atomic>

#include "classlib/DriverLog.h"
#include "driver/commands/PanelCommands.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/object/DriverModule.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/SideFeedSettings.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

namespace {

constexpr SDKLongC kStartButtonColors[] = {1, 2};
constexpr SDKLongC kScannerButtonValues[] = {0, 1, 2, 3};

// The panel-key flags of the driver's panel read.
constexpr uint32_t kPanelInfoFlagStart = 0x10000;
constexpr uint32_t kPanelInfoFlagStop = 0x20000;

// The panel's show types: hide, and show as the manual feed shows it.
constexpr int32_t kShowPanelHide = 0;
constexpr int32_t kShowPanelShow = 8;

// The driver parameter goes unused; the function has it because it is handed to ChoiceValueText,
// which gets the mode text function in the same form.
const char* PanelTypeText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case 0: return "None";
    case 1: return "Normal";
    case 2: return "Simple";
    default: return "unknown";
  }
}

const char* PanelModeText(PelmoTagDriverC&, int32_t lValue) {
  switch (lValue) {
    case PanelModeC::kNever: return "Never show";
    case PanelModeC::kAuto: return "Auto";
    case PanelModeC::kAlways: return "Always show";
    default: return "unknown";
  }
}

// Reads a latch of the private record and clears it.
bool TakeLatch(BYTE& latch) { return std::atomic_ref<BYTE>(latch).exchange(0) != 0; }

}  // namespace

// ---- The panel capability choice ----

PanelCapabilityChoice::~PanelCapabilityChoice() {
  LogPrintf("%s 0x%08x", m_pszDeleteLine, LoggedAddress(m_Values.data()));
}

// Builds the value list from count capability bytes starting at first, and picks the default on
// the way. The work is done once per object: later calls keep the first list whatever they pass,
// so a null table at the first call fixes the list at the single value 0.
void PanelCapabilityChoice::Build(const BYTE* pCapabilities, int32_t first, int32_t count, int32_t lPreferred,
                                  int32_t lSecond) {
  std::call_once(m_Built, [&] {
    if (pCapabilities && !pCapabilities[kPanelCapNone]) {
      for (int32_t i = 0; i < count; ++i) {
        if (!pCapabilities[first + i]) continue;
        // Type values are one above their position because 0 is the type "None"; mode values equal
        // their position. The second type byte (i = 1) therefore gives 2, the second mode byte
        // gives 1.
        const int32_t lValue = first == kPanelCapTypeNormal ? i + 1 : i;
        m_Values.push_back(lValue);
        // The preferred value wins in whatever order the bytes come, because this assignment is
        // unconditional while the next one only fills a default that is still 0. With both type
        // bytes set, 1 becomes the default and 2 does not replace it; with only the second set,
        // the default is 2.
        if (lValue == lPreferred) m_lDefault = lValue;
        if (lValue == lSecond && m_lDefault == 0) m_lDefault = lValue;
      }
    }
    // Keeps the list from being empty, also when the table exists but none of the examined bytes
    // is set.
    if (m_Values.empty()) m_Values.push_back(0);
  });
}

// ---- PanelType ----

void PanelTypeC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  m_Choice.Build(pRecord ? pRecord->m_abPanelKind : nullptr, kPanelCapTypeNormal, 2, 1, 2);
  SetBuiltList(holder, m_Choice.Values(), m_Choice.Default(), GetChoiceManager());
}

const char* PanelTypeC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, PanelTypeText, Driver());
}

void PanelTypeC::SetLong(int32_t index, int32_t lValue) {
  // The stored value is compared before and after the write, rather than with lValue, so a write
  // that leaves it as it was does not reach ApplyPanel.
  const int32_t lBefore = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  if (SDKTagLongC::GetLong(index) != lBefore) ApplyPanel();
}

void PanelTypeC::RestoreValue() {
  SDKTagLongC::RestoreValue();
  ApplyPanel();
}

int32_t PanelTypeC::ApplyPanel() { return SDKTagLongC::GetLong(0); }

// ---- PanelMode ----

void PanelModeC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  m_Choice.Build(pRecord ? pRecord->m_abPanelKind : nullptr, kPanelCapModeNever, 3, kAuto, kAlways);
  SetBuiltList(holder, m_Choice.Values(), m_Choice.Default(), GetChoiceManager());
}

const char* PanelModeC::GetChoiceText(int32_t n, uint32_t) {
  return km::driver::ChoiceValueText(*this, n, PanelModeText, Driver());
}

// ApplyPanel runs only when the stored mode changes, but the panel object is told the mode on each
// write. The notice carries the value read back after the store, not the one asked for.
void PanelModeC::SetLong(int32_t index, int32_t lValue) {
  const int32_t lBefore = SDKTagLongC::GetLong(index);
  SDKTagLongC::SetLong(index, lValue);
  const int32_t lNow = SDKTagLongC::GetLong(index);
  if (lNow != lBefore) ApplyPanel();
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (pRecord && pRecord->m_pRuvPanel) pRecord->m_pRuvPanel->CallDll(nullptr, kPanelModeNotice, lNow, nullptr);
}

// A restore applies the mode without checking for a change, so the panel is brought in line even
// if the value was already the restored one. It sends no kPanelModeNotice.
void PanelModeC::RestoreValue() {
  SDKTagLongC::RestoreValue();
  ApplyPanel();
}

// Brings the panel window in line with the stored mode: kNever hides it, kAlways shows it, and any
// other mode, kAuto among them, leaves it as it is.
int32_t PanelModeC::ApplyPanel() {
  const int32_t lMode = SDKTagLongC::GetLong(0);
  SDKDriverC& driver = Driver().ModelDriver();
  if (lMode == kNever) {
    driver.ShowScanPanel(kShowPanelHide, 0);
  } else if (lMode == kAlways) {
    const DriverPrivateData* pRecord = Driver().SettingsRecord();
    // Without a record or a panel object the handle is null, which counts as not visible and leads
    // to a show request. A window already on screen is not shown a second time.
    HWND hWnd = pRecord && pRecord->m_pRuvPanel ? pRecord->m_pRuvPanel->GetWindowHandle(1) : nullptr;
    if (!hWnd || !IsWindowVisible(hWnd)) driver.ShowScanPanel(kShowPanelShow, 0);
  }
  return lMode;
}

// ---- StartButtonColor ----

void StartButtonColorC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kStartButtonColors, 1, GetChoiceManager());
}

// The value comes from the panel on each read, not from the tag's own storage. A failure thrown as
// int32_t reads as 0, which lies outside the offered values 1 and 2; exceptions of other types
// pass on to the caller.
int32_t StartButtonColorC::GetLong(int32_t) {
  try {
    return Driver().ModelDriver().PanelCommands().GetPanelButtonMode();
  } catch (int32_t) {
    return 0;
  }
}

// Nothing is stored in the tag, so after a failed write the caller gets no error, and GetLong goes
// on asking the panel.
void StartButtonColorC::SetLong(int32_t, int32_t lValue) {
  try {
    Driver().ModelDriver().PanelCommands().SetPanelScanState(lValue);
  } catch (int32_t) {
    // The panel keeps its state.
  }
}

// ---- PanelStatusText ----

const char* PanelStatusTextC::GetAscii() {
  try {
    // The pointer is passed on as it comes, with no copy made here, so the text lives only as long
    // as the table behind it.
    return reinterpret_cast<const char*>(Driver().ModelDriver().PanelCommands().GetPanelModeTable());
  } catch (int32_t) {
    return "";
  }
}

void PanelStatusTextC::SetAscii(const char*) {
  try {
    Driver().ModelDriver().PanelCommands().GetPanelMode(0);
  } catch (int32_t) {
  }
}

// ---- ScannerButton ----

bool ScannerButtonC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_bScannerButton != 0;
}

void ScannerButtonC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kScannerButtonValues, 0, GetChoiceManager());
}

// Gathers the pressed keys as a set of kStart and kStop bits, so both can be reported at once.
// Latched keys come first; the current panel flags are consulted only if no latch gave a key.
int32_t ScannerButtonC::GetLong(int32_t) {
  SDKDriverC& driver = Driver().ModelDriver();
  DriverPrivateData* pRecord = Driver().SettingsRecord();
  // Declared outside the try block so that keys already taken from the latches are still returned
  // when a later driver call throws. Their latches are cleared by then, and the press would
  // otherwise be lost.
  int32_t lButtons = 0;
  SDKReadMemoC::NoteScopeRead();  // the keys latched since the last read
  try {
    // The panel read latches the keys pressed since the last one.
    driver.ExchangeScanValue(1);
    if (pRecord) {
      // Taking a latch reads and clears it in one atomic step, so a press set at the same moment
      // is either taken now or kept for the next read.
      if (TakeLatch(pRecord->m_bStartKeyPressed)) lButtons |= kStart;
      if (TakeLatch(pRecord->m_bStopRequested) || TakeLatch(pRecord->m_bStopKeyDeferred)) lButtons |= kStop;
    }
    if (lButtons == 0) {
      // This also runs without a private record, since only the latches need one. Flags of 0x30000
      // give both keys, 0x10000 gives kStart alone.
      const uint32_t dwFlags = driver.ReadPanelFlags(0);
      LogPrintf("CheckButton return %08x", static_cast<unsigned>(dwFlags));
      if (dwFlags & kPanelInfoFlagStart) lButtons |= kStart;
      if (dwFlags & kPanelInfoFlagStop) lButtons |= kStop;
    }
  } catch (int32_t) {
    // The keys gathered so far.
  }
  LogPrintf("ScannerButtonC::GetLong return %08x", static_cast<unsigned>(lButtons));
  return lButtons;
}

// ---- ScannerProductInfo ----

const char* ScannerProductInfoC::GetAscii() {
  // Cleared first so that the early returns below give an empty text instead of the one from an
  // earlier call. The buffer belongs to the object, so the next call overwrites what a caller
  // still points to.
  m_szText[0] = '\0';
  SDKDriverC& driver = Driver().ModelDriver();
  if (!Driver().KitBase().m_bStarted) return m_szText;
  char szVendor[32] = "";
  char szProduct[32] = "";
  char szRevision[32] = "";
  try {
    driver.GetInquiryStrings(szVendor, szProduct, szRevision);
  } catch (int32_t) {
    return m_szText;
  }
  // The revision is fetched with the others but left out of the text. Vendor "AB" and product "C1"
  // give "AB C1"; snprintf cuts a text that is too long for the buffer.
  std::snprintf(m_szText, sizeof m_szText, "%s %s", szVendor, szProduct);
  return m_szText;
}

// ---- ScannerPanelCounter ----

bool ScannerPanelCounterC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_PanelCounter.bEnabled != 0;
}

void ScannerPanelCounterC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  // The limits live in the private record, so without one the list shrinks to the single value 0.
  if (!pRecord) return SetOneLong(holder, 0);
  const FeatureRangeEx& range = pRecord->m_PanelCounter;
  SetLongRange(holder, range.lMinimum, range.lMaximum, 1, range.lDefault, 1, GetChoiceManager());
}

void ScannerPanelCounterC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_PanelCounter.lExtra : 0;
}

int32_t ScannerPanelCounterC::GetLong(int32_t) {
  try {
    // Zeroed beforehand, so a read that returns without filling the counter gives 0, the same
    // value as a thrown failure.
    PanelStateRecord panel{};
    Driver().ModelDriver().PanelCommands().GetReadPanel(&panel);
    return static_cast<int32_t>(panel.dwPanelCounter);
  } catch (int32_t) {
    return 0;
  }
}

int32_t ScannerPanelCounterC::WriteCounter(int32_t lValue) {
  return Driver().ModelDriver().WriteCounter(kMember, lValue);
}

// ---- ScannerTotalCounter ----

bool ScannerTotalCounterC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord && pRecord->m_TotalCounter.bEnabled != 0;
}

void ScannerTotalCounterC::GetChoice(SDKChoiceHolderC& holder) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  if (!pRecord) return SetOneLong(holder, 0);
  const FeatureRangeEx& range = pRecord->m_TotalCounter;
  SetLongRange(holder, range.lMinimum, range.lMaximum, 1, range.lDefault, 1, GetChoiceManager());
}

void ScannerTotalCounterC::GetDisabledValue(SDKLongC& value) {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  value = pRecord ? pRecord->m_TotalCounter.lExtra : 0;
}

int32_t ScannerTotalCounterC::GetLong(int32_t) {
  try {
    ServiceDataRecord record{};
    // A return of 0 means no record was read. The caller cannot tell this 0, or the one after an
    // exception, from a true count of zero.
    if (Driver().ModelDriver().ReadServiceData(&record) == 0) return 0;
    return record.lSheetCount;
  } catch (int32_t) {
    return 0;
  }
}

int32_t ScannerTotalCounterC::WriteCounter(int32_t lValue) {
  return Driver().ModelDriver().WriteCounter(kMember, lValue);
}

// ---- LastError ----

void LastErrorC::SetLong(int32_t index, int32_t lValue) {
  SDKTagLongC::SetLong(index, lValue);
  // The value is kept a second time exactly as passed, and GetLong returns this copy. What the
  // base class makes of the value therefore does not affect what is read back.
  m_lLastError = lValue;
}

int32_t LastErrorC::GetLong(int32_t) { return m_lLastError; }

void LastErrorC::GetChoice(SDKChoiceHolderC& holder) { holder.Set(new SDKChoiceAnyLongC(this, 0, 1)); }

// ---- ScannerMemoryCheckComment ----

const char* ScannerMemoryCheckCommentC::GetAscii() {
  // An empty result means that the batch check raised no objection.
  m_szText[0] = '\0';
  if (Driver().ModelDriver().CheckBatchStart(0)) {
    const char* pszText = "!!! With the present setting, it is not possible to scan. !!!";
    // The English sentence is both the key for the lookup and the fallback when no localised text
    // comes back, so changing its wording also changes the key.
    const char* pszLocalised = Driver().KitDriver().LocaliseText(pszText);
    std::snprintf(m_szText, sizeof m_szText, "%s", pszLocalised ? pszLocalised : pszText);
  }
  return m_szText;
}

// ---- DriverIcon16, DriverIcon32 ----

DriverIconC::~DriverIconC() {
  // The host handle is withdrawn before the icon is destroyed, so it never refers to a dead icon.
  // Both checks cover an object whose icon was never loaded.
  if (m_dwHandle) km::runtime::UnregisterHostObject(m_dwHandle);
  if (m_hIcon) DestroyIcon(m_hIcon);
}

int32_t DriverIconC::Handle(PelmoTagDriverC& driver) {
  if (!m_bLoaded) {
    // Set before the attempt, so a failed load is not repeated and later calls return the handle
    // from the first one.
    m_bLoaded = true;
    SDKDriverC& model = driver.ModelDriver();
    // The device number the private data assigns, when it has one; else the scanner's own.
    const DriverPrivateData* pRecord = driver.SettingsRecord();
    // The number picks the icon resource: 3 loads kFirstIconId + 3. A simulated scanner uses 0
    // unless the record assigns a number, which takes precedence.
    const int32_t n = pRecord && pRecord->m_bIconFlag ? pRecord->m_lIconDevice
                      : model.IsSimulated()           ? 0
                                                      : static_cast<int32_t>(model.GetDeviceIndex());
    // Loaded without LR_SHARED, so this object owns the icon and has to destroy it.
    m_hIcon = static_cast<HICON>(LoadImage(km::driver::ModuleInstance(), MAKEINTRESOURCE(kFirstIconId + n),
                                           IMAGE_ICON, m_iPixels, m_iPixels, LR_DEFAULTCOLOR));
    m_dwHandle = km::runtime::RegisterHostObject(m_hIcon, km::runtime::HostObjectKind::Other);
  }
  return static_cast<int32_t>(m_dwHandle);
}

// Asking for the choice is what loads the icon; its handle is the only value offered.
void DriverIcon16C::GetChoice(SDKChoiceHolderC& holder) { SetOneLong(holder, m_Icon.Handle(Driver())); }

void DriverIcon32C::GetChoice(SDKChoiceHolderC& holder) { SetOneLong(holder, m_Icon.Handle(Driver())); }
