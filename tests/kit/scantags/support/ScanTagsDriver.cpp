/*
 * Builds the driver that the tag tests open through ZonMain and scripts what a model would supply:
 * choice ranges, resolution sets, model names and the device enumeration. CreateDriver constructs
 * the driver, whose constructor records it for Last, creates the tags and fills in the model
 * values, and then passes it to the hook installed with OnCreate. StartDriver runs later, so
 * changes made by the hook are in place when tag IDs are fixed up and defaults are set. The
 * recorded pointer and the hook are shared by the whole process.
 */
#include "ScanTagsDriver.h"

#include <atomic>
#include <new>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "kit/tags/SDKDefValueC.h"

namespace scantags {
namespace {

// Does not own the driver; the destructor clears it.
std::atomic<ScanTagsDriverC*> g_last{nullptr};

// A function-local static is built on first use, so a hook can be installed even during static
// initialization.
std::function<void(ScanTagsDriverC&)>& CreateHook() {
  static std::function<void(ScanTagsDriverC&)> hook;
  return hook;
}

constexpr SDKLongC kScanTypes[] = {0, 1, 2, 3, 4, 5, 6};

// GetDefaultValueTable returns only a pointer, so the end entry is what marks the table's length.
// Section 151 has no numbers of its own.
constexpr SDKDefValueEntry kTable[] = {
    SDKDefSection(150), SDKDefNumber(12003, 2500), SDKDefNumber(12000, 36), SDKDefSection(151), SDKDefEnd()};

void FillSet(SDKResolutionSetC& set, int32_t kind, const std::vector<SDKRatC>& values) {
  set.nKind = kind;
  // For kind 1 the leading default is not counted: {200, 150, 200, 300} gives 3. Such a set needs
  // at least its default.
  set.nCount = kind == 1 ? static_cast<int32_t>(values.size()) - 1 : 0;
  // Dropped before the empty check, so refilling a set with no values, as for a Y that follows X,
  // leaves none of the old ones behind.
  set.pValues.reset();
  if (values.empty()) return;
  set.pValues = std::make_unique<SDKRatC[]>(values.size());
  for (size_t i = 0; i < values.size(); ++i) set.pValues[i] = values[i];
}

}  // namespace

void WindowC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceRangeC(-2, 2, 1, 0, 1, GetChoiceManager()));
}

void SubWindowC::GetChoice(SDKChoiceHolderC& holder) {
  // The field is read on each call, so a test can switch between the built-in list and a range
  // while the driver is open.
  if (maximum < 0) return SubWindowBaseC::GetChoice(holder);
  holder.Set(new SDKChoiceRangeC(0, maximum, 1, 0, 1, GetChoiceManager()));
}

void ScanTypeC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceListLongC(7, kScanTypes, 3, GetChoiceManager()));
}

void RangeLongC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceRangeC(m_min, m_max, 1, m_def, 1, GetChoiceManager()));
}

void InchC::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceRangeC(0, 17, SDKRatC(1, 100), m_def, 1, GetChoiceManager()));
}

void ScriptedDeviceC::IterateBegin() {
  m_next = 0;
  ++iterations;
}

bool ScriptedDeviceC::IterateNext(const char*& pszName, const char*& pszDescription) {
  // Noted before the end check, so the flag is seen even when there are no connections. Nothing
  // here clears it again.
  if (m_pDriver && m_pDriver->m_bListingDevices) listingSeen = true;
  if (m_next >= connections.size()) return false;
  // Thrown before m_next moves on: with failAt 1 the first connection is returned, the second call
  // throws, and another call would throw again at the same place.
  if (failAt == static_cast<int32_t>(m_next)) throw ZON_ERR_HARDWARE;
  // The name points into the connection's own string, so it stays valid only while the connections
  // are left unchanged.
  pszName = connections[m_next++].name.c_str();
  pszDescription = nullptr;
  return true;
}

bool ScriptedDeviceC::Match(const char*, const char*, int32_t) {
  // IterateNext has already stepped past the connection it returned, hence the minus 1. Call this
  // only after it has returned true.
  return m_pDriver && connections[m_next - 1].model == m_pDriver->m_nModel;
}

bool Config_1C::GetModelName(int32_t id, std::string& name) {
  // Model names are numbered from the first model string: that ID gives index 0, and the next one
  // fails while models holds a single name. On failure the caller's string is left untouched.
  const int32_t i = id - SDK_FIRST_MODEL_STRING;
  if (i < 0 || i >= static_cast<int32_t>(models.size())) return false;
  name = models[static_cast<size_t>(i)];
  return true;
}

// Members are built in the order the struct declares them, whatever the order here, so the
// declaration fixes the registration order. The three range tags take an ID, minimum, maximum and
// default instead of a name: bitsPerSample runs from 1 to 16 with default 8.
TagSet::TagSet(ScanTagsDriverC& d)
    : window(d, "Window"),
      subWindow(d, "SubWindow"),
      windowCountFront(d, "WindowCountFront"),
      windowCountBack(d, "WindowCountBack"),
      subWindowCount(d, "SubWindowCount"),
      units(d, "Units"),
      snapCoords(d, "SnapCoords"),
      samplesPerPixel(d, 0x115, 1, 3, 1),
      bitsPerSample(d, 0x102, 1, 16, 8),
      photoMetric(d, 0x106, 0, 5, 1),
      xResolution(d, "XResolution"),
      yResolution(d, "YResolution"),
      useOldAffects(d, "UseOldAffects"),
      xPositionInch(d, "XPositionInch", SDKRatC(0)),
      yPositionInch(d, "YPositionInch", SDKRatC(0)),
      imageWidthInch(d, "ImageWidthInch", SDKRatC(17, 2)),
      imageLengthInch(d, "ImageLengthInch", SDKRatC(11)),
      previewSpeed(d, "PreviewSpeed"),
      previewResolution(d, "PreviewResolution"),
      previewMode(d, "PreviewMode"),
      previewCallback(d, "PreviewCallback"),
      modeLimit(d, "ModeLimit"),
      scannerId(d, "ScannerID"),
      brightness(d, "Brightness"),
      brightnessAuto(d, "BrightnessAuto"),
      brightnessManual(d, "BrightnessManual"),
      contrast(d, "Contrast"),
      contrastAuto(d, "ContrastAuto"),
      contrastManual(d, "ContrastManual"),
      configurations(d, "Configurations"),
      scanAhead(d, "ScanAhead"),
      scanAheadMaxPages(d, "ScanAheadMaxPages"),
      scanAheadPages(d, "ScanAheadPages"),
      yieldProc(d, "YieldProc"),
      nopageTimeout(d, "NopageTimeout"),
      extendedDialog(d, "ExtendedDialog"),
      moreSettings(d, "MoreSettings"),
      bufsize(d, "Bufsize"),
      feeder(d, "Feeder"),
      scanType(d, "ScanType"),
      twainScanMode(d, "TwainScanMode"),
      maxPages(d, "MaxPages"),
      config1(d, "Config_1"),
      rescan(d, "Rescan"),
      bell(d, "Bell"),
      maxTime(d, "MaxTime"),
      manualTimeout(d, "ManualTimeout"),
      detectJobSep(d, "DetectJobSep"),
      disableTimer(d, "DisableTimer") {}

ScanTagsDriverC::ScanTagsDriverC() {
  g_last = this;
  tags = std::unique_ptr<TagSet>(new TagSet(*this));
  // The model's definition values, as the standard tag initialisation would fill them.
  m_lBrightness[0] = 0;
  m_lBrightness[1] = 255;
  m_lBrightness[2] = 150;
  m_lBrightness[3] = 128;
  m_lBrightness[4] = 115;
  for (auto& b : m_bAutoBrightness) b = 1;
  m_lContrast[0] = 0;
  m_lContrast[1] = 255;
  m_bAutoContrast[0] = 0;
  m_bAutoContrast[1] = m_bAutoContrast[2] = 1;
  m_lMaxPages = 500;
  m_dwScanOptionMask = 0x5;
  m_lManualTimeout[0] = 3;
  m_lManualTimeout[1] = 60;
  m_lManualTimeout[2] = 30;
  for (int t = 0; t < 3; ++t) {
    // Each entry gets its own value, 75, 100 and 125 here and 10, 11 and 12 for the mode, so a
    // test can tell which one was read.
    m_PreviewResolution[t] = SDKRatC(75 + 25 * t);
    m_lPreviewMode[t] = 10 + t;
  }
  SetResolutions(0, {300, 50, 600, 1}, 0, {300, 50, 600, 1});
}

ScanTagsDriverC::~ScanTagsDriverC() {
  // Ends the batch while the tags still exist, since members are destroyed only after this body.
  EndBatch();
  ScanTagsDriverC* self = this;
  // Clears the pointer only if it still names this driver: when a second driver was made before
  // the first is destroyed, Last keeps returning the second.
  g_last.compare_exchange_strong(self, nullptr);
}

void ScanTagsDriverC::SetResolutions(int32_t kind, std::vector<SDKRatC> x, int32_t yKind, std::vector<SDKRatC> y) {
  for (int t = 0; t < 3; ++t) {
    FillSet(m_Resolution[ResXBitonal + t], kind, x);
    FillSet(m_Resolution[ResYBitonal + t], yKind, y);
  }
}

const SDKDefValueEntry* ScanTagsDriverC::GetDefaultValueTable() { return kTable; }

void ScanTagsDriverC::StartDriver() {
  // The order of the steps matters: IDs are fixed up before the lookups that search by ID, and
  // defaults come last because setting one can run code that reaches other tags through the
  // pointers stored here.
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->Initialize();
  FixUpTagIDs();
  for (int32_t e = 0; e < SDK_STD_TAG_COUNT; ++e) {
    const SDKStdTagInfo& info = kSDKStdTagInfo[e];
    // An entry with a name is looked up by that name, and the ID is used only when there is none.
    m_pStdTags[e] = info.pszName ? FindTagByName(info.pszName) : FindTag(info.wId);
  }
  m_pTagWindow = StdTag(StdTagWindow);
  // Setting a default has the effects of a normal set: the scan-ahead default of 0 calls
  // SetScanStop once, which the scan-ahead test counts on.
  for (int32_t i = 0; i < m_nTags; ++i) m_pTags[i].pTag->SetDefault();
  m_bStarted = true;
}

void ScanTagsDriverC::EndDriver() { SDKDriverBaseC::EndDriver(); }

ScanTagsDriverC* ScanTagsDriverC::Last() { return g_last.load(); }
// Replaces any earlier hook; an empty function removes it, because CreateDriver tests the hook
// before calling it.
void ScanTagsDriverC::OnCreate(std::function<void(ScanTagsDriverC&)> setup) { CreateHook() = std::move(setup); }

}  // namespace scantags

SDKDriverBaseC* CreateDriver() {
  // The non-throwing form returns null when the driver's memory cannot be had, which is then
  // reported as the kit's own error code.
  auto* driver = new (std::nothrow) scantags::ScanTagsDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  if (auto& hook = scantags::CreateHook()) hook(*driver);
  return driver;
}
