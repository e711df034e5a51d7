// The DefaultPageSize setting: the page size offered as PageSize's default, remembered in
// setscan.ini.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classlib/DriverLog.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/core/ModelDefinition.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/object/PageSizeDimensions.h"
#include "driver/object/SDKDriverC.h"
#include "driver/settings/PageSizeTags.h"
#include "classlib/ShellFolders.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceOneC.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

// Builds the list of page sizes offered as the default and remembers the one chosen. Before the
// device is initialised the list holds a single stored name, read once per root folder from the
// ini files. Afterwards it comes from the page size entries or, with none there, from the model's
// definitions, and its items are kept in the object for later requests. The lists are built over
// those items, so the arrays must stay in place while a list is in use.
constexpr char kDefaultPageSizeKey[] = "DefaultPageSize";
constexpr DWORD kDefaultPageSizeRoom = 256;

// The stored-default item of the process, under a lock (any driver instance may ask), kept per
// root folder: the setscan.ini files lie under it, and a process that moves its root (the test
// programs do) takes the other root's first answer as well. An item is never removed or
// replaced, so the lists built over it stay valid.
struct StoredDefaultItems {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<SDKAsciiChoiceItemC>> byRoot;
};

StoredDefaultItems& ProcessStoredDefaults() {
  static StoredDefaultItems items;
  return items;
}

}  // namespace

bool DefaultPageSizeC::IsAvailable() {
  const DriverPrivateData* pRecord = Driver().SettingsRecord();
  return !(pRecord && pRecord->m_AppInfo.Get(km::driver::AppInfo::NoDefaultPageSize) != 0);
}

// The range test comes first, so m_pCustom is not read outside the entries that were built.
bool DefaultPageSizeC::IsCustom(int32_t i) const { return i >= 0 && i < m_nCount && m_pCustom[i] != 0; }

const char* DefaultPageSizeC::GetChoiceText(int32_t n, uint32_t dwMask) {
  if (IsCustom(n)) return m_pChoiceItem[n].GetText();
  return DefaultPageSizeBaseC::GetChoiceText(n, dwMask);
}

void DefaultPageSizeC::StoredDefaultChoice(SDKChoiceHolderC& holder) {
  StoredDefaultItems& items = ProcessStoredDefaults();
  // The lock is held through the file reads too, so a second thread asking for the same root waits
  // and then finds the finished item.
  const std::lock_guard<std::mutex> guard(items.lock);
  std::unique_ptr<SDKAsciiChoiceItemC>& stored = items.byRoot[km::platform::Root()];
  if (!stored) {
    std::string text = LocalePageSize();
    char module[260] = "";
    SDKGetModuleName(module);
    // Each read passes the text so far as the fallback, so a file without the key changes nothing
    // and the last file with it wins. If the locale gives A4, the common file Letter and the
    // user's file nothing, the result is Letter.
    auto read = [&](const std::string& file) {
      char buffer[kDefaultPageSizeRoom] = "";
      GetPrivateProfileString(module, kDefaultPageSizeKey, text.c_str(), buffer, sizeof(buffer), file.c_str());
      text = buffer;
    };
    read(km::driver::kModelSettingsFile);
    std::string folder;
    if (FindSpecialFolder(CSIDL_COMMON_APPDATA, folder)) read(folder + "\\OPAL Drivers\\setscan.ini");
    if (FindSpecialFolder(CSIDL_APPDATA, folder)) read(folder + "\\OPAL Drivers\\setscan.ini");
    stored = std::make_unique<SDKAsciiChoiceItemC>(text.c_str());
  }
  holder.Set(new SDKChoiceListAsciiC(1, stored.get(), *stored, GetChoiceManager()));
}

// Returns 1 with the list built, 0 without any definitions and -1 if no defined size fits the
// scanner.
int32_t DefaultPageSizeC::BuildFromDefinitions() {
  SDKDriverC& model = Driver().ModelDriver();
  std::vector<std::string> texts;
  // The keys have to be consecutive: the first missing or empty definition ends the list, and any
  // after a gap are not read.
  for (int32_t key = km::driver::kDefPageSizeFirst;; ++key) {
    const char* text = km::driver::GetDefString(model, key, "");
    if (!text || !*text) break;
    texts.emplace_back(text);
  }
  if (texts.empty()) return 0;

  SDKRatC maxWidth, maxLength;
  km::driver::ParsePageSizeDimensions(km::driver::GetDefString(model, 3102, "0"),
                                      km::driver::GetDefString(model, 3106, "0"), maxWidth, maxLength);
  // One place more than the definitions, for the scanner's maximum added at the end.
  auto items = std::make_unique<SDKAsciiChoiceItemC[]>(texts.size() + 1);
  auto custom = std::make_unique<uint8_t[]>(texts.size() + 1);
  int32_t n = 0;
  for (const std::string& text : texts) {
    // For "X,10,20" the commas are at 1 and 4, giving the name "X", width "10" and length "20".
    // Missing parts become empty texts.
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(',', first + 1);
    const std::string name = text.substr(0, first);
    const std::string widthText =
        first == std::string::npos
            ? ""
            : text.substr(first + 1, second == std::string::npos ? second : second - first - 1);
    const std::string lengthText = second == std::string::npos ? "" : text.substr(second + 1);
    SDKRatC width, length;
    // The dimensions in the text count only if the model does not know the name.
    if (!model.FindPageSize(name.c_str(), width, length))
      km::driver::ParsePageSizeDimensions(widthText.c_str(), lengthText.c_str(), width, length);
    // One side over its maximum drops the size; a size exactly at the limit stays.
    if (width > maxWidth || length > maxLength) continue;
    custom[n] = 0;
    items[n++] = SDKAsciiChoiceItemC(name.c_str());
  }
  if (n == 0) return -1;
  custom[n] = 0;
  items[n++] = SDKAsciiChoiceItemC(kPageSizeScannersMaximum);
  // The members are set only now, so the returns of 0 and -1 leave them as they were and the next
  // GetChoice tries again.
  m_pChoiceItem = std::move(items);
  m_pCustom = std::move(custom);
  m_nCount = n;
  return 1;
}

DefaultPageSizeC::~DefaultPageSizeC() {
  LogPrintf("DefaultPageSize(%d) : delete [] m_pChoiceItem 0x%08x", __LINE__, LoggedAddress(m_pChoiceItem.get()));
  m_pChoiceItem.reset();
  LogPrintf("DefaultPageSize(%d) : delete [] m_pCustom 0x%08x", __LINE__, LoggedAddress(m_pCustom.get()));
  m_pCustom.reset();
}

void DefaultPageSizeC::GetChoice(SDKChoiceHolderC& holder) {
  SDKDriverBaseC& kit = Driver().KitBase();
  // This path leaves m_pChoiceItem alone, so the full list can still be built once the device is
  // ready.
  if (!kit.m_bDeviceInitialised) {
    StoredDefaultChoice(holder);
    return;
  }
  if (!m_pChoiceItem) {
    const std::vector<PageSizeEntry> entries = ReadPageSizeEntries(PageSizeKeyPath(kit));
    if (!entries.empty()) {
      auto items = std::make_unique<SDKAsciiChoiceItemC[]>(entries.size());
      auto custom = std::make_unique<uint8_t[]>(entries.size());
      int32_t n = 0;
      const DriverPrivateData* pRecord = Driver().SettingsRecord();
      const bool bTurnedOffered = pRecord && pRecord->m_bRotatedSizesOffered;
      for (const PageSizeEntry& e : entries) {
        if (e.bRotation != 0 && !bTurnedOffered) continue;  // turned sizes where the model offers them
        custom[n] = e.bCustom;
        items[n++] = SDKAsciiChoiceItemC(e.name.c_str());
      }
      m_pChoiceItem = std::move(items);
      m_pCustom = std::move(custom);
      m_nCount = n;
    } else {
      const int32_t built = BuildFromDefinitions();
      if (built == 0 && kit.m_nModel == 0) {
        holder.Set(new SDKChoiceOneAsciiC(LocalePageSize()));
        return;
      }
      if (built <= 0) {
        StoredDefaultChoice(holder);
        return;
      }
    }
  }
  // m_DefaultText is read at each request, so a size set through SetAscii becomes the default
  // without the items being rebuilt.
  holder.Set(new SDKChoiceListAsciiC(m_nCount, m_pChoiceItem.get(), SDKAsciiChoiceItemC(m_DefaultText.c_str()),
                                     GetChoiceManager()));
}

void DefaultPageSizeC::SetAscii(const char* pszText) {
  // Null and empty text both become Letter here, before the ini file, the base class and
  // m_DefaultText receive it, so all three get the same name.
  const std::string text = (pszText && *pszText) ? pszText : kPageSizeLetter;
  km::driver::SettingsIni::WriteString(km::driver::ModuleSection().c_str(), kDefaultPageSizeKey, text.c_str());
  DefaultPageSizeBaseC::SetAscii(text.c_str());
  m_DefaultText = text;
}
