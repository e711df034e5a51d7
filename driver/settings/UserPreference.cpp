// User presets in the registry: writing, listing, loading and deleting them, and the settings
// that show them to the dialogs.
#include "driver/settings/UserPreference.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/BoundedNumbers.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/settings/ScanAreaTexts.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "driver/tagcatalog/TagChoices.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKTagC.h"
#include "platform/errors.h"
#include "platform/msgbox.h"
#include "platform/ui/window.h"

namespace {

constexpr SDKLongC kPresetSwitchValues[] = {0, 1};
// With its terminator a text of 255 characters takes 256 bytes, exactly what kPresetTextRead lets
// back in.
constexpr size_t kPresetTextMax = 255;    // characters of a text setting written
constexpr DWORD kPresetTextRead = 256;     // bytes of a text setting read
// The longest 32-bit whole number, -2147483648, has 11 characters, which leaves one byte for the
// space or the terminator.
constexpr DWORD kPresetNumberBytes = 12;   // room for one value of a long or rational setting
constexpr uint16_t kPresetPageSizeTagId = 0x50E;

// Setting names compare without regard to case.
bool PresetNameEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // have.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Closes a key when the scope ends.
class PresetKey {
 public:
  PresetKey() = default;
  PresetKey(const PresetKey&) = delete;
  PresetKey& operator=(const PresetKey&) = delete;
  ~PresetKey() {
    if (m_hKey) RegCloseKey(m_hKey);
  }
  // Meant for one open call per object; a second would overwrite the handle and the first key
  // would never be closed.
  HKEY* Out() { return &m_hKey; }
  HKEY Get() const { return m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

// The windows a preset covers, and the Window setting put back when the scope ends.
class PresetWindows {
 public:
  // Remembers the current window and reads the window limits. Without a Window setting m_bInUse
  // stays false, so PerWindow answers false for every setting and Select does nothing.
  explicit PresetWindows(PelmoTagDriverC& driver) : m_pWindow(driver.KitDriver().GetWindowTag()) {
    if (!m_pWindow) return;
    m_lSaved = m_pWindow->GetLong(0);
    SDKChoiceHolderC holder;
    m_pWindow->GetChoice(holder);
    // A single choice leaves nothing to tell apart, so values are then kept without a window
    // suffix.
    m_bInUse = holder.Get() && holder->GetCount() > 1;
    if (const DriverPrivateData* pRecord = driver.SettingsRecord()) {
      m_lFront = pRecord->m_nWindowCountFrontMax;
      m_lBack = pRecord->m_nWindowCountBackMax;
    }
  }
  PresetWindows(const PresetWindows&) = delete;
  PresetWindows& operator=(const PresetWindows&) = delete;
  ~PresetWindows() {
    // Nothing is put back unless Select ran, so a preset without per-window settings never touches
    // the Window setting.
    if (!m_bSelected) return;
    try {
      // An exception leaving a destructor would end the process, so an error code thrown by the
      // set is dropped here.
      Select(m_lSaved);
    } catch (int32_t) {
      // The Window setting keeps the last window selected.
    }
  }

  // A setting is kept per window in the preset.
  bool PerWindow(SDKTagBaseC& tag) const { return m_bInUse && tag.IsPerWindow(); }
  // Back windows are negative and front windows positive: with 2 back and 3 front the range runs
  // from -2 to 3, with 0 included.
  int32_t First() const { return -m_lBack; }
  int32_t Last() const { return m_lFront; }
  // Selects window w in every value of the Window setting.
  void Select(int32_t lWindow) {
    if (!m_pWindow) return;
    // Set before the first SetLong, so that a throw halfway through the loop still leads to the
    // restore.
    m_bSelected = true;
    const int32_t n = m_pWindow->GetLength();
    // Value 0 is set even when the length is 0.
    for (int32_t i = 0; i < (n > 0 ? n : 1); ++i) m_pWindow->SetLong(i, lWindow);
  }

 private:
  SDKTagBaseC* m_pWindow;
  int32_t m_lSaved = 0;
  bool m_bInUse = false;
  bool m_bSelected = false;
  int32_t m_lFront = 0;
  int32_t m_lBack = 0;
};

// A per-window setting "X" at window -1 becomes "X(-1)"; other settings keep their bare name.
// WriteSettings and ReadSettings both build names here, so a change affects presets already
// stored.
std::string PresetValueName(const char* pszTag, bool bPerWindow, int32_t lWindow) {
  if (!bPerWindow) return pszTag;
  char suffix[16];
  std::snprintf(suffix, sizeof(suffix), "(%d)", static_cast<int>(lWindow));
  return std::string(pszTag) + suffix;
}

void PresetSetString(HKEY hKey, const std::string& name, const std::string& text) {
  // The size of a REG_SZ value has to count the terminator, hence the + 1.
  RegSetValueEx(hKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>(text.size() + 1));
}

// The data text of one setting at the selected window; false for a type without one.
bool PresetDataText(SDKTagBaseC& tag, int32_t iType, int32_t n, std::string& text) {
  char number[32];
  switch (iType) {
    case ZON_TAGTYPE_ASCII: {
      const char* pszText = tag.UserGetAscii();
      // A null text is stored as an empty one, and a long text is cut at kPresetTextMax.
      text.assign(pszText ? pszText : "", pszText ? strnlen(pszText, kPresetTextMax) : 0);
      return true;
    }
    case ZON_TAGTYPE_LONG:
      for (int32_t i = 0; i < n; ++i) {
        std::snprintf(number, sizeof(number), "%d", static_cast<int>(tag.UserGetLong(i)));
        if (i) text += ' ';
        text += number;
      }
      return true;
    case ZON_TAGTYPE_RATIONAL:
      for (int32_t i = 0; i < n; ++i) {
        const SDKRatC value = tag.UserGetRational(i);
        // A denominator of 1 is left out, and PresetRationalOf supplies it again: 3/2 is written
        // "3/2", but 4/1 is written "4".
        if (value.GetDenominator() == 1) {
          std::snprintf(number, sizeof(number), "%d", static_cast<int>(value.GetNumerator()));
        } else {
          std::snprintf(number, sizeof(number), "%d/%d", static_cast<int>(value.GetNumerator()),
                        static_cast<int>(value.GetDenominator()));
        }
        if (i) text += ' ';
        text += number;
      }
      return true;
    default:
      return false;
  }
}

// A whole number of a value text, as the run-time conversion reads it, kept in 32 bits.
int32_t PresetNumberOf(const char* pszText) {
  // Conversion stops at the first character that is no digit, so "3/2" gives 3, and text without a
  // number gives 0. Numbers too long for the type saturate, so the limits below still hold.
  const long long llValue = std::strtoll(pszText, nullptr, 10);
  if (llValue > INT32_MAX) return INT32_MAX;
  if (llValue < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(llValue);
}

// The ".Length" of a value: 1 when missing or not a 4-byte REG_DWORD; -1 outside the bounds the
// tags keep (the value is then skipped).
int32_t PresetReadCount(HKEY hKey, const std::string& name) {
  DWORD dwType = 0;
  DWORD dwCount = 0;
  DWORD cb = sizeof(dwCount);
  const std::string lengthName = name + ".Length";
  // WriteSettings stores ".Length" only for more than one value, so a failed query is the normal
  // case for single values.
  if (RegQueryValueEx(hKey, lengthName.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(&dwCount), &cb) !=
          ERROR_SUCCESS ||
      dwType != REG_DWORD || cb != sizeof(dwCount))
    return 1;
  const std::optional<int64_t> count = km::driver::TakeEntryNumber("<setting>.Length", dwCount, lengthName.c_str());
  // ReadSettings tells the two outcomes apart: 1 reads on, -1 passes over the setting.
  return count ? static_cast<int32_t>(*count) : -1;
}

// A REG_SZ value of at most cbMax bytes, terminated; false for anything else.
bool PresetReadString(HKEY hKey, const std::string& name, DWORD cbMax, std::vector<char>& text) {
  // One byte more than the registry is told about. Stored strings need not end in a terminator,
  // and the extra byte guarantees room for one. Data longer than cbMax makes the query fail.
  text.assign(static_cast<size_t>(cbMax) + 1, '\0');
  DWORD dwType = 0;
  DWORD cb = cbMax;
  if (RegQueryValueEx(hKey, name.c_str(), nullptr, &dwType, reinterpret_cast<BYTE*>(text.data()), &cb) !=
          ERROR_SUCCESS ||
      dwType != REG_SZ)
    return false;
  // cb now holds the bytes delivered. If all cbMax bytes were used, the terminator goes into the
  // extra byte.
  text[cb < cbMax ? cb : cbMax] = '\0';
  return true;
}

// Stores the values of a text "v v v" (each "n" or "n/d" for rationals) directly, at most n.
template <class T, class Parse>
void PresetStoreValues(SDKTagC<T>& tag, const char* pszText, int32_t n, Parse parse) {
  const char* p = pszText;
  for (int32_t l = 0; l < n; ++l) {
    const char* pszSpace = std::strchr(p, ' ');
    const std::string piece = pszSpace ? std::string(p, pszSpace) : std::string(p);
    tag.Item(l) = parse(piece.c_str());
    // With fewer pieces than n, the remaining values keep what they held.
    if (!pszSpace) break;
    // Exactly one space separates values; a second one in a row would make an empty piece, which
    // parses as 0.
    p = pszSpace + 1;
  }
}

SDKRatC PresetRationalOf(const char* pszPiece) {
  const char* pszSlash = std::strchr(pszPiece, '/');
  // No cut at the slash is needed, because PresetNumberOf stops there by itself.
  const int32_t lNumerator = PresetNumberOf(pszPiece);
  const int32_t lDenominator = pszSlash ? PresetNumberOf(pszSlash + 1) : 1;
  return SDKRatC(lNumerator, lDenominator);
}

// Every value of a setting through its checked set.
void PresetSetEveryValue(SDKTagBaseC& tag, int32_t lValue) {
  const int32_t n = tag.GetLength();
  // An empty setting still gets its value 0 set.
  for (int32_t i = 0; i < (n > 0 ? n : 1); ++i) tag.SetLong(i, lValue);
}

}  // namespace

// ---- UserPreference ----

UserPreferenceC::~UserPreferenceC() {
  if (m_pChoiceItem) {
    // The address is only logged, and its low 32 bits at that; the array is released by its owning
    // member afterwards.
    LogPrintf("UserPreference : delete m_pChoiceItem 0x%08x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_pChoiceItem.get())));
  }
}

bool UserPreferenceC::IsAvailable() { return (Driver().KitBase().m_dwDialogFlags & kDialogFlagNoPresets) == 0; }

void UserPreferenceC::GetChoice(SDKChoiceHolderC& holder) {
  // The list is built on first use and then kept. Writing or deleting a preset through this class
  // rebuilds it; keys changed by anything else stay unseen until then.
  if (!m_pChoiceItem) BuildPresetList();
  // Still null when InitPresetKey has not yet supplied the key path; the base class then answers.
  if (!m_pChoiceItem) {
    SDKTagAsciiC::GetChoice(holder);
    return;
  }
  holder.Set(new SDKChoiceListAsciiC(m_nChoiceItem, m_pChoiceItem.get(), SDKAsciiChoiceItemC(""),
                                     GetChoiceManager()));
}

const char* UserPreferenceC::GetChoiceText(int32_t n, uint32_t) {
  if (!m_pChoiceItem) BuildPresetList();
  // Position 0 is the empty entry for "no preset", so presets start at position 1.
  if (!m_pChoiceItem || n < 0 || n >= m_nChoiceItem) return "";
  return m_pChoiceItem[n].GetText();
}

// Stores the name and then loads the preset it names. m_bLoading marks a load in progress: a
// nested call stores its text and returns, so a load can't start another one.
void UserPreferenceC::SetAscii(const char* pszText) {
  SDKTagAsciiC::SetAscii(pszText);
  if (!m_bApplyOnSelect || m_bLoading) return;
  m_bLoading = true;
  try {
    // Read back from the base class, so the preset loaded is the one the setting now holds. An
    // empty name loads nothing.
    const std::string name = SDKTagAsciiC::GetAscii();
    if (!name.empty()) {
      // Anything but 0 is a registry error code or kPresetNameRefused, and both are shown to the
      // user as a number.
      const LONG r = ApplyPreset(name.c_str());
      if (r != 0) {
        const std::string text = km::driver::FormatLocalisedNumber(
            Driver().KitDriver(), "Could not load the specified setting. (Code %d)", static_cast<double>(r));
        MessageBox(GetActiveWindow(), text.c_str(), nullptr, MB_ICONWARNING);
        // This comes back into SetAscii with an empty text; as m_bLoading is still set, that call
        // only stores it.
        ClearSelection();
      }
    }
  } catch (...) {
    // If the flag stayed set after a throw, later selections would be stored but never loaded.
    m_bLoading = false;
    throw;
  }
  m_bLoading = false;
}

// The default is no preset. Like any clearing it has no effect while m_bClearOnChange is off.
void UserPreferenceC::SetDefaultOne() { ClearSelection(); }

// Has to run before the list or a preset is used: the path is the parent key of all presets, and
// BuildPresetList gives up while it is empty.
void UserPreferenceC::InitPresetKey() {
  m_szKeyPath = "Software\\Tarvex Imaging Inc.\\" + Driver().KitBase().GetSectionName() + "\\UserPreference";
  m_bApplyOnSelect = true;
  m_bClearOnChange = true;
}

// Counts the subkeys first to size the array, then opens the key again and reads their names. A
// key that can't be opened gives a list with just the empty entry, not a null list.
void UserPreferenceC::BuildPresetList() {
  m_pChoiceItem.reset();
  m_nChoiceItem = 0;
  if (m_szKeyPath.empty()) return;

  DWORD dwSubKeys = 0;
  {
    PresetKey root;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, m_szKeyPath.c_str(), 0, KEY_READ, root.Out()) == ERROR_SUCCESS) {
      if (RegQueryInfoKey(root.Get(), nullptr, nullptr, nullptr, &dwSubKeys, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        dwSubKeys = 0;
    }
  }
  // One more than the subkeys, for the empty entry: three presets need room for 4.
  const int32_t nRoom = static_cast<int32_t>(dwSubKeys) + 1;
  auto items = std::make_unique<SDKAsciiChoiceItemC[]>(static_cast<size_t>(nRoom));
  items[0] = SDKAsciiChoiceItemC("");
  int32_t n = 1;
  if (dwSubKeys > 0) {
    PresetKey root;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, m_szKeyPath.c_str(), 0, KEY_READ, root.Out()) == ERROR_SUCCESS) {
      // Presets may be added between counting and reading, so n is held below nRoom. dwIndex runs
      // apart from n, because a name passed over uses up an index but no place in the array.
      for (DWORD dwIndex = 0; n < nRoom; ++dwIndex) {
        char name[kPresetNameMax + 1];
        // RegEnumKeyEx overwrites the size with the length of the name, so it must be reset in
        // each round.
        DWORD cch = sizeof(name);
        const LONG r = RegEnumKeyEx(root.Get(), dwIndex, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_MORE_DATA) continue;  // a name that does not fit is not a preset
        // The normal end of the enumeration also arrives here, as an error code.
        if (r != ERROR_SUCCESS) break;
        items[n++] = SDKAsciiChoiceItemC(name);
      }
    }
  }
  m_pChoiceItem = std::move(items);
  // Less than nRoom when names were passed over or keys vanished; readers must go by this count.
  m_nChoiceItem = n;
}

// When off, SetAscii merely stores the name and leaves the other settings alone.
void UserPreferenceC::SetApplyOnSelect(bool bApply) { m_bApplyOnSelect = bApply; }

int32_t UserPreferenceC::GetMaxPresetCount() { return Driver().GetMaxPresetCount(); }

bool UserPreferenceC::IsUsablePresetName(const char* pszName) {
  // An empty name would address the parent key itself, and a backslash would reach a key below
  // another preset. The length limit matches the buffer in BuildPresetList, so a name accepted
  // here can also be listed.
  return pszName && *pszName && strnlen(pszName, kPresetNameMax + 1) <= kPresetNameMax &&
         !std::strchr(pszName, '\\');
}

LONG UserPreferenceC::AddPreset(const char* pszName) {
  if (!IsUsablePresetName(pszName)) return kPresetNameRefused;
  // An existing preset of that name is opened rather than refused, and its values are overwritten.
  const LONG r = WriteSettings(HKEY_CURRENT_USER, (m_szKeyPath + "\\" + pszName).c_str());
  if (r == ERROR_SUCCESS) BuildPresetList();
  return r;
}

LONG UserPreferenceC::DeletePreset(const char* pszName) {
  if (!IsUsablePresetName(pszName)) return kPresetNameRefused;
  // The list is rebuilt only after success; a failed delete leaves it as it was.
  const LONG r = RegDeleteKey(HKEY_CURRENT_USER, (m_szKeyPath + "\\" + pszName).c_str());
  if (r == ERROR_SUCCESS) BuildPresetList();
  return r;
}

void UserPreferenceC::ClearSelection() {
  // ReadSettings switches m_bClearOnChange off, so settings changing during a load don't wipe the
  // name being loaded.
  if (!m_bClearOnChange || SelectionIsClear()) return;
  this->SetAscii("");
}

bool UserPreferenceC::SelectionIsClear() {
  const int set = ActiveSet();
  // Every version in the active set must hold an empty text. One without any text counts as not
  // clear, so ClearSelection then stores the empty text.
  for (int32_t v = 0; v < GetVersionCount(); ++v) {
    const SDKAsciiC& text = GetVersion(set, v).At(0);
    if (!text.HasText() || *text.GetText()) return false;
  }
  return true;
}

// Walks the public settings and writes each as text, per-window ones once for each window. The key
// is created first, so a failure returns before any setting is touched.
LONG UserPreferenceC::WriteSettings(HKEY hRoot, const char* pszPath) {
  PresetKey key;
  const LONG r = RegCreateKeyEx(hRoot, pszPath, 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(), nullptr);
  if (r != ERROR_SUCCESS) return r;
  // Runs ahead of the loop, so the preset records the values it leaves behind.
  Driver().ApplyBrightnessContrastToWindows();
  {
    // The inner scope puts the Window setting back before the list is rebuilt.
    PresetWindows windows(Driver());
    SDKDriverBaseC& kit = Driver().KitBase();
    for (int32_t i = 0; i < kit.GetTagCount(); ++i) {
      uint16_t wId = 0;
      SDKTagBaseC* pTag = kit.GetTagEntry(i, wId);
      if (!pTag || !pTag->IsPublic()) continue;
      const std::string tagName = pTag->GetName();
      const bool bPerWindow = windows.PerWindow(*pTag);
      // A setting that isn't per window makes a single pass with w = 0, which never reaches its
      // name.
      const int32_t lFirst = bPerWindow ? windows.First() : 0;
      const int32_t lLast = bPerWindow ? windows.Last() : 0;
      for (int32_t w = lFirst; w <= lLast; ++w) {
        if (bPerWindow) windows.Select(w);
        const std::string name = PresetValueName(tagName.c_str(), bPerWindow, w);
        const int32_t iType = pTag->GetType();
        const int32_t n = iType == ZON_TAGTYPE_ASCII ? 1 : pTag->GetLength();
        std::string text;
        if (!PresetDataText(*pTag, iType, n, text)) continue;
        // Three values of "X" give "X" = "1 2 3" and "X.Length" = 3; at window -1 the names are
        // "X(-1)" and "X(-1).Length". A single value needs no count, since PresetReadCount assumes
        // 1.
        if (n > 1) {
          const DWORD dwCount = static_cast<DWORD>(n);
          RegSetValueEx(key.Get(), (name + ".Length").c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwCount),
                        sizeof(dwCount));
        }
        PresetSetString(key.Get(), name, text);
      }
    }
  }
  BuildPresetList();
  return ERROR_SUCCESS;
}

// Puts stored values straight into the settings, without their checked sets; ApplyPreset
// afterwards sets some of them again the regular way. A text missing from the preset leaves the
// current one in place.
LONG UserPreferenceC::ReadSettings(HKEY hRoot, const char* pszPath) {
  PresetKey key;
  const LONG r = RegOpenKeyEx(hRoot, pszPath, 0, KEY_READ, key.Out());
  if (r != ERROR_SUCCESS) return r;

  // Keeps ClearSelection idle during the load. The destructor switches the flag on again at every
  // exit, a throw included.
  struct ClearOnChangeOff {
    bool& flag;
    explicit ClearOnChangeOff(bool& b) : flag(b) { flag = false; }
    ~ClearOnChangeOff() { flag = true; }
  } clearOff(m_bClearOnChange);

  SDKDriverBaseC& kit = Driver().KitBase();
  const std::string ownName = GetName();
  SDKTagBaseC* pPageSize = kit.FindTag(kPresetPageSizeTagId);
  const std::string pageSizeName = pPageSize ? pPageSize->GetName() : "PageSize";
  // Declared after clearOff and so destroyed before it: the Window setting is put back while
  // clearing is still off.
  PresetWindows windows(Driver());
  std::vector<char> text;

  for (int32_t i = 0; i < kit.GetTagCount(); ++i) {
    uint16_t wId = 0;
    SDKTagBaseC* pTag = kit.GetTagEntry(i, wId);
    if (!pTag || !pTag->IsPublic()) continue;
    const std::string tagName = pTag->GetName();
    // Loading the setting's own stored name would replace the selection that is being loaded.
    if (PresetNameEquals(tagName, ownName)) continue;
    const bool bPerWindow = windows.PerWindow(*pTag);
    const int32_t lFirst = bPerWindow ? windows.First() : 0;
    const int32_t lLast = bPerWindow ? windows.Last() : 0;
    const int32_t iType = pTag->GetType();
    for (int32_t w = lFirst; w <= lLast; ++w) {
      // Window 0 of a per-window setting is written for the record only.
      if (bPerWindow && w == 0) continue;
      if (bPerWindow) windows.Select(w);
      const std::string name = PresetValueName(tagName.c_str(), bPerWindow, w);
      if (iType == ZON_TAGTYPE_ASCII) {
        // The type code alone doesn't prove the class, so a setting of another class is passed
        // over.
        auto* pText = dynamic_cast<SDKTagC<SDKAsciiC>*>(pTag);
        if (!pText || !PresetReadString(key.Get(), name, kPresetTextRead, text)) continue;
        pText->Item(0) = text.data();
        // The page size is also sent through its own setter, so that whatever the setter does
        // beyond storing takes place.
        if (PresetNameEquals(tagName, pageSizeName)) pTag->SetAscii(text.data());
      } else if (iType == ZON_TAGTYPE_LONG || iType == ZON_TAGTYPE_RATIONAL) {
        const int32_t n = PresetReadCount(key.Get(), name);
        if (n < 1) continue;
        // Must come before the values are stored, because PresetStoreValues writes items 0 to n -
        // 1 directly.
        pTag->SetLength(n);
        // The room grows with the count: 3 values allow 36 bytes, and a longer text is refused.
        if (!PresetReadString(key.Get(), name, kPresetNumberBytes * static_cast<DWORD>(n), text)) continue;
        if (iType == ZON_TAGTYPE_LONG) {
          if (auto* pLong = dynamic_cast<SDKTagC<SDKLongC>*>(pTag))
            PresetStoreValues(*pLong, text.data(), n, [](const char* p) { return SDKLongC(PresetNumberOf(p)); });
        } else if (auto* pRational = dynamic_cast<SDKTagC<SDKRatC>*>(pTag)) {
          PresetStoreValues(*pRational, text.data(), n, [](const char* p) { return PresetRationalOf(p); });
        }
      }
    }
  }
  return ERROR_SUCCESS;
}

// Reads the preset, then passes a few settings through their regular sets, since ReadSettings
// stored them directly. If reading fails, that code is returned and none of these sets run.
LONG UserPreferenceC::ApplyPreset(const char* pszName) {
  if (!IsUsablePresetName(pszName)) return kPresetNameRefused;
  const LONG r = ReadSettings(HKEY_CURRENT_USER, (m_szKeyPath + "\\" + pszName).c_str());
  if (r != ERROR_SUCCESS) return r;

  PelmoTagSetC& tags = Driver().Tags();
  // Clearing is on again after ReadSettings, so a set below that triggers it would lose the
  // preset's name. The name is saved here and restored on both ways out.
  SDKTagAsciiC::SaveValue();
  try {
    Driver().SyncManualBrightnessContrast();
    // All four are read before the first is set, so a set that changes one of the others can't
    // falsify what is applied.
    const int32_t lScanType = tags.ScanType.UserGetLong(0);
    const int32_t lBlankSkip = tags.TagBlankSkip.UserGetLong(0);
    const int32_t lNotSeparate = tags.NotSeparateButton.UserGetLong(0);
    const int32_t lPreScan = tags.TagPreScan.UserGetLong(0);
    tags.ScanType.UserSetLong(0, lScanType);
    tags.TagBlankSkip.UserSetLong(0, lBlankSkip);
    try {
      Driver().SendNotSeparateButton(lNotSeparate);
    } catch (...) {
      // The scanner keeps its state; the preset counts as loaded.
    }
    tags.TagPreScan.UserSetLong(0, lPreScan);
  } catch (...) {
    SDKTagAsciiC::RestoreValue();
    throw;
  }
  SDKTagAsciiC::RestoreValue();

  ResetLoadedWindowCounts(Driver());
  return ERROR_SUCCESS;
}

// Resets the window counts to 1 and job separation to 0 unless the settings record asks to keep
// them. Without a record, both count as not to be kept.
void ResetLoadedWindowCounts(PelmoTagDriverC& driver) {
  PelmoTagSetC& tags = driver.Tags();
  const DriverPrivateData* pRecord = driver.SettingsRecord();
  // The counts are also left alone when DetectPageType is anything but 0.
  if ((!pRecord || pRecord->m_lKeepWindowCounts == 0) && tags.DetectPageType.UserGetLong(0) == 0) {
    PresetSetEveryValue(tags.WindowCountFront, 1);
    PresetSetEveryValue(tags.WindowCountBack, 1);
  }
  if (driver.IsTwainMode() && (!pRecord || pRecord->m_lKeepJobSeparation == 0)) {
    // DetectJobSep is never offered, so its checked set stores nothing unless availability is
    // lifted, as a settings file or a preset does it.
    SDKTagDriverC& kit = driver.KitDriver();
    // The earlier state is saved because the caller may have lifted availability already;
    // switching it off outright would end that too early.
    const bool bIgnore = kit.GetIgnoreAvailability();
    kit.SetIgnoreAvailability(true);
    try {
      PresetSetEveryValue(tags.DetectJobSep, 0);
    } catch (...) {
      kit.SetIgnoreAvailability(bIgnore);
      throw;
    }
    kit.SetIgnoreAvailability(bIgnore);
  }
}

// ---- AddUserPreferenceEnabled, UserPreferenceEnabled ----

bool AddUserPreferenceEnabledC::IsAvailable() {
  if (Driver().KitBase().m_dwDialogFlags & kDialogFlagNoPresets) return false;
  UserPreferenceDrvC& preference = Driver().Tags().UserPreference;
  int32_t n = 0;
  {
    SDKChoiceHolderC holder;
    preference.GetChoice(holder);
    n = holder.Get() ? holder->GetCount() : 0;
  }
  // The empty entry is not a preset. With a maximum of 10, a list of 10 entries holds 9 presets
  // and allows another; a list of 11 does not.
  return n - 1 < preference.GetMaxPresetCount();
}

void AddUserPreferenceEnabledC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPresetSwitchValues, 0, GetChoiceManager());
}

bool UserPreferenceEnabledC::IsAvailable() {
  if (Driver().KitBase().m_dwDialogFlags & kDialogFlagNoPresets) return false;
  // Available only while a preset is selected, as it has nothing to act on otherwise.
  const char* pszName = Driver().Tags().UserPreference.GetAscii();
  return pszName && *pszName;
}

void UserPreferenceEnabledC::GetChoice(SDKChoiceHolderC& holder) {
  SetConstantList(holder, kPresetSwitchValues, 0, GetChoiceManager());
}
