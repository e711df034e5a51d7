// The page-size store in the registry: reading every entry, writing, deleting and renumbering
// entries, the twin links, and deleting the whole store.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/core/BoundedNumbers.h"
#include "driver/core/DriverPrivateData.h"
#include "driver/settings/PageSizeTags.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "platform/errors.h"
#include "platform/registry.h"

namespace {

constexpr DWORD kPageSizeNameRoom = 256;  // bytes of a subkey name read, the zero included
constexpr DWORD kPageSizeTwinRoom = 256;  // bytes of a twin name read
// The store's operations answer this for a null or empty name, or one with a backslash, before
// they open a registry key.
constexpr LONG kPageSizeBadName = ERROR_INVALID_PARAMETER;

// Closes a key when the scope ends.
class PageSizeKey {
 public:
  PageSizeKey() = default;
  // The wrapper owns its handle; a copy would close the same handle twice.
  PageSizeKey(const PageSizeKey&) = delete;
  PageSizeKey& operator=(const PageSizeKey&) = delete;
  ~PageSizeKey() {
    if (m_hKey) RegCloseKey(m_hKey);
  }
  // Meant for a wrapper that holds no key yet: the open call writes straight into m_hKey, so a key
  // already held there would be overwritten without being closed. After a failed open m_hKey stays
  // null and the destructor has nothing to close.
  HKEY* Out() { return &m_hKey; }
  HKEY Get() const { return m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

// A name that may become a subkey of the store: not empty, no "\" (which would reach another key).
bool PageSizeNameUsable(const char* pszName) { return pszName && *pszName && !std::strchr(pszName, '\\'); }

// A value read into a zeroed buffer whatever its stored type; what does not fit stays zero.
template <class T>
T PageSizeReadValue(HKEY hKey, km::driver::NumberKey key) {
  T value{};
  // The size of T is the room offered. A stored value shorter than T fills the low bytes and
  // leaves the rest zero, so a single byte 1 read as uint32_t gives 1; a longer one makes the
  // query fail and the result is 0.
  DWORD cb = sizeof(value);
  if (RegQueryValueEx(hKey, key.Key(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &cb) != ERROR_SUCCESS)
    value = T{};
  return static_cast<T>(km::driver::TakeNumber(key, value));
}

// A text value, terminated within the room whatever was stored; empty when absent.
std::string PageSizeReadText(HKEY hKey, const char* pszValue, DWORD cbRoom) {
  // One byte more than the query may fill, so the terminator written below has a place even when
  // the stored text uses the whole room. With a room of 255 the buffer has 256 bytes and the last
  // possible terminator is at index 255.
  std::vector<char> buffer(cbRoom + 1, '\0');
  DWORD cb = cbRoom;
  if (RegQueryValueEx(hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &cb) !=
      ERROR_SUCCESS)
    return {};
  buffer[std::min<DWORD>(cb, cbRoom)] = '\0';
  return std::string(buffer.data());
}

void PageSizeWriteDword(HKEY hKey, const char* pszValue, uint32_t dwValue) {
  RegSetValueEx(hKey, pszValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue));
}
// One raw byte, to match the uint8_t that PageSizeReadValue reads back. Stored as a DWORD, the
// value would not fit that read and would come back as 0.
void PageSizeWriteByte(HKEY hKey, const char* pszValue, uint8_t bValue) {
  RegSetValueEx(hKey, pszValue, 0, REG_BINARY, &bValue, 1);
}
LONG PageSizeWriteText(HKEY hKey, const char* pszValue, const char* pszText) {
  return RegSetValueEx(hKey, pszValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszText),
                       static_cast<DWORD>(std::strlen(pszText)));
}

}  // namespace

// ---- Plain functions of the store ----

std::string PageSizeKeyPath(SDKDriverBaseC& driver) {
  // Relative to HKEY_CURRENT_USER, under which the callers open it. The section name is part of
  // the path, so drivers with different section names keep separate stores.
  return "Software\\Tarvex Imaging Inc.\\" + driver.GetSectionName() + "\\PageSize";
}

// Counts subkeys, not usable entries: a subkey that ReadPageSizeEntries passes over, such as one
// with a zero width, is counted here too. A store that cannot be opened counts as 0.
int32_t CountPageSizeEntries(const std::string& keyText) {
  PageSizeKey key;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, keyText.c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return 0;
  DWORD dwSubKeys = 0;
  if (RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, &dwSubKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return static_cast<int32_t>(dwSubKeys);
}

std::vector<PageSizeEntry> ReadPageSizeEntries(const std::string& keyText) {
  std::vector<PageSizeEntry> entries;
  if (CountPageSizeEntries(keyText) == 0) return entries;
  PageSizeKey root;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, keyText.c_str(), 0, KEY_READ, root.Out()) != ERROR_SUCCESS) return entries;

  // Sorting by index makes sense when the subkeys that were read carry one. A single subkey
  // without an Index value turns the sort off for the whole list, even if that subkey is then
  // dropped for its zero size, and the entries stay in the order the registry enumerates them.
  bool everyIndex = true;
  for (DWORD dwPosition = 0;; ++dwPosition) {
    char name[kPageSizeNameRoom];
    DWORD cch = sizeof(name);
    const LONG r = RegEnumKeyEx(root.Get(), dwPosition, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_MORE_DATA) continue;  // a name that does not fit is no entry of the list
    if (r != ERROR_SUCCESS) break;
    PageSizeKey sub;
    if (RegOpenKeyEx(root.Get(), name, 0, KEY_READ, sub.Out()) != ERROR_SUCCESS) continue;
    PageSizeEntry e;
    e.dwWidth = PageSizeReadValue<uint32_t>(sub.Get(), "Width");
    e.dwLength = PageSizeReadValue<uint32_t>(sub.Get(), "Length");
    e.dwUnits = PageSizeReadValue<uint32_t>(sub.Get(), "Units");
    e.bCustom = PageSizeReadValue<uint8_t>(sub.Get(), "Custom");
    e.bRotation = PageSizeReadValue<uint8_t>(sub.Get(), "Rotation");
    std::string twin = PageSizeReadText(sub.Get(), "VsPageSize", kPageSizeTwinRoom - 1);
    DWORD dwIndex = 0;
    DWORD cb = sizeof(dwIndex);
    if (RegQueryValueEx(sub.Get(), "Index", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwIndex), &cb) !=
        ERROR_SUCCESS) {
      everyIndex = false;
      dwIndex = 0;
    }
    e.dwIndex = static_cast<DWORD>(km::driver::TakeNumber("Index", dwIndex));
    // A size without width or length cannot be selected, so the entry is left out of the list
    // while its subkey stays in the store.
    if (e.dwWidth == 0 || e.dwLength == 0) continue;
    e.name = name;
    if (!twin.empty()) e.vsName = std::move(twin);
    entries.push_back(std::move(e));
  }
  if (everyIndex) {
    // Standard sizes come before custom ones whatever their indexes, and each group runs by index:
    // a custom entry with index 0 still follows a standard one with index 7. The sort is stable,
    // so entries that share an index keep their enumeration order.
    std::stable_sort(entries.begin(), entries.end(), [](const PageSizeEntry& a, const PageSizeEntry& b) {
      if ((a.bCustom != 0) != (b.bCustom != 0)) return a.bCustom == 0;
      return a.dwIndex < b.dwIndex;
    });
  }
  return entries;
}

// Deletes the children first, depth first, because RegDeleteKey refuses a key that still has
// subkeys. The first failure ends the walk and is returned, with what was deleted before it
// already gone; a key that does not exist returns the error of the open.
LONG DeleteRegistryTree(HKEY hRoot, const std::string& keyText) {
  // The names are collected before anything is deleted, since deleting while enumerating by
  // position would shift the positions and skip children. The inner scope also closes the key
  // before it is deleted itself.
  std::vector<std::string> children;
  {
    PageSizeKey key;
    const LONG r = RegOpenKeyEx(hRoot, keyText.c_str(), 0, KEY_ALL_ACCESS, key.Out());
    if (r != ERROR_SUCCESS) return r;
    DWORD dwSubKeys = 0;
    RegQueryInfoKey(key.Get(), nullptr, nullptr, nullptr, &dwSubKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
    for (DWORD i = 0; i < dwSubKeys; ++i) {
      char name[kPageSizeNameRoom];
      DWORD cch = sizeof(name);
      if (RegEnumKeyEx(key.Get(), i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
      children.emplace_back(name);
    }
  }
  for (const std::string& child : children) {
    const LONG r = DeleteRegistryTree(hRoot, keyText + "\\" + child);
    if (r != ERROR_SUCCESS) return r;
  }
  return RegDeleteKey(hRoot, keyText.c_str());
}

// ---- The store's operations of the PageSize setting ----

void PageSizeC::BuildKeyPath() {
  if (m_szKeyPath.empty()) m_szKeyPath = PageSizeKeyPath(Driver().KitBase());
}

// Returns false when the name is unusable or has no subkey. A found entry without an Index value
// still returns true and reports -1, so callers have to check both. Either output may be null when
// it is not wanted.
bool PageSizeC::ReadEntryInfo(const char* pszName, int32_t* plIndex, char* pszTwin, DWORD cbTwin) {
  if (!PageSizeNameUsable(pszName)) return false;
  BuildKeyPath();
  PageSizeKey key;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, (m_szKeyPath + "\\" + pszName).c_str(), 0, KEY_READ, key.Out()) !=
      ERROR_SUCCESS)
    return false;
  if (plIndex) {
    DWORD dwIndex = static_cast<DWORD>(-1);
    DWORD cb = sizeof(dwIndex);
    if (RegQueryValueEx(key.Get(), "Index", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwIndex), &cb) != ERROR_SUCCESS)
      dwIndex = static_cast<DWORD>(-1);
    *plIndex = dwIndex == static_cast<DWORD>(-1) ? -1 : static_cast<int32_t>(km::driver::TakeNumber("Index", dwIndex));
  }
  if (pszTwin && cbTwin > 0) {
    pszTwin[0] = '\0';
    const std::string twin = PageSizeReadText(key.Get(), "VsPageSize", cbTwin - 1);
    SDKCopyText(pszTwin, twin.c_str(), cbTwin);
  }
  return true;
}

// Stores the entry and rebuilds the list from the registry. The rebuild replaces m_pChoiceItem and
// m_Info, so text pointers taken from the list earlier no longer hold. For several writes in a row
// StoreEntry avoids the repeated rebuild.
LONG PageSizeC::WriteEntry(const char* pszName, const char* pszTwin, uint32_t dwWidth, uint32_t dwLength,
                           const PageSizeEntryInfo& info, int32_t lIndex) {
  const LONG r = StoreEntry(pszName, pszTwin, dwWidth, dwLength, info, lIndex);
  if (r != ERROR_SUCCESS) return r;
  LoadList();
  return ERROR_SUCCESS;
}

LONG PageSizeC::StoreEntry(const char* pszName, const char* pszTwin, uint32_t dwWidth, uint32_t dwLength,
                           const PageSizeEntryInfo& info, int32_t lIndex) {
  if (!PageSizeNameUsable(pszName)) return kPageSizeBadName;
  BuildKeyPath();
  // Index -1 appends. The count has to be taken before the key is created, or a new entry would
  // count itself: with 5 subkeys, numbered 0 to 4, the new one gets 5.
  if (lIndex == -1) lIndex = CountPageSizeEntries(m_szKeyPath);
  {
    PageSizeKey key;
    // Opens the subkey when the name is already stored, so its values are overwritten in place.
    // With a null pszTwin a VsPageSize value from before is left as it is.
    const LONG r = RegCreateKeyEx(HKEY_CURRENT_USER, (m_szKeyPath + "\\" + pszName).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.Out(), nullptr);
    if (r != ERROR_SUCCESS) return r;
    PageSizeWriteDword(key.Get(), "Width", dwWidth);
    PageSizeWriteDword(key.Get(), "Length", dwLength);
    PageSizeWriteDword(key.Get(), "Units", info.dwUnits);
    PageSizeWriteByte(key.Get(), "Custom", info.bCustom);
    PageSizeWriteDword(key.Get(), "Index", static_cast<uint32_t>(lIndex));
    PageSizeWriteByte(key.Get(), "Rotation", info.bRotation);
    if (pszTwin) PageSizeWriteText(key.Get(), "VsPageSize", pszTwin);
  }
  return ERROR_SUCCESS;
}

// A null pszTwin removes the link. The registry alone changes here; GetVsPageSize reads the loaded
// list and shows the change after the next LoadList.
LONG PageSizeC::SetVsPageSize(const char* pszName, const char* pszTwin) {
  if (!PageSizeNameUsable(pszName)) return kPageSizeBadName;
  BuildKeyPath();
  PageSizeKey key;
  const LONG r = RegOpenKeyEx(HKEY_CURRENT_USER, (m_szKeyPath + "\\" + pszName).c_str(), 0, KEY_WRITE, key.Out());
  if (r != ERROR_SUCCESS) return r;
  if (pszTwin) return PageSizeWriteText(key.Get(), "VsPageSize", pszTwin);
  return RegDeleteValue(key.Get(), "VsPageSize");
}

// The pointer reaches into m_Info and holds until the list is loaded again; DeleteEntry copies the
// text for that reason.
const char* PageSizeC::GetVsPageSize(const char* pszName) const {
  const int32_t i = FindItem(pszName);
  if (i < 0 || !m_Info[static_cast<size_t>(i)].vsName) return nullptr;
  return m_Info[static_cast<size_t>(i)].vsName->c_str();
}

LONG PageSizeC::DeleteEntry(const char* pszName) {
  if (!PageSizeNameUsable(pszName)) return kPageSizeBadName;
  BuildKeyPath();
  int32_t lDeleted = 0;
  // Index and twin have to be read while the subkey and the loaded list still hold them, because
  // the deletion and the LoadList below remove both.
  if (!ReadEntryInfo(pszName, &lDeleted, nullptr, 0) || lDeleted == -1) lDeleted = 0;
  const char* twinInList = GetVsPageSize(pszName);
  const std::string twin = twinInList ? twinInList : "";

  const LONG r = RegDeleteKey(HKEY_CURRENT_USER, (m_szKeyPath + "\\" + pszName).c_str());
  if (r != ERROR_SUCCESS) return r;

  {
    PageSizeKey root;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, m_szKeyPath.c_str(), 0, KEY_READ, root.Out()) == ERROR_SUCCESS) {
      for (DWORD dwPosition = 0;; ++dwPosition) {
        char name[kPageSizeNameRoom];
        DWORD cch = sizeof(name);
        const LONG e = RegEnumKeyEx(root.Get(), dwPosition, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_MORE_DATA) continue;
        if (e != ERROR_SUCCESS) break;
        PageSizeKey sub;
        if (RegOpenKeyEx(root.Get(), name, 0, KEY_READ | KEY_WRITE, sub.Out()) != ERROR_SUCCESS) continue;
        DWORD dwIndex = 0;
        DWORD cb = sizeof(dwIndex);
        if (RegQueryValueEx(sub.Get(), "Index", nullptr, nullptr, reinterpret_cast<BYTE*>(&dwIndex), &cb) !=
            ERROR_SUCCESS)
          continue;
        // Closes the gap the deleted entry left: with indexes 0, 1, 2, 3 and entry 1 deleted, 2
        // becomes 1 and 3 becomes 2. StoreEntry counts on this, since it numbers a new entry by
        // the count of subkeys.
        if (km::driver::TakeNumber("Index", dwIndex) > lDeleted) PageSizeWriteDword(sub.Get(), "Index", dwIndex - 1);
      }
    }
  }
  // The twin stays in the store, but its link would now name an entry that is gone.
  if (!twin.empty()) SetVsPageSize(twin.c_str(), nullptr);

  const std::string current = GetAscii() ? GetAscii() : "";
  LoadList();
  if (current == pszName && m_nCount > 0) {
    // When the deleted size was the selected one, the entry that moved into its place is selected,
    // or the last one if it stood at the end: index 12 with 12 entries left gives 11.
    const int32_t i = std::min(lDeleted, m_nCount - 1);
    const std::string next = m_pChoiceItem[i].GetText() ? m_pChoiceItem[i].GetText() : "";
    Driver().Tags().Member(TagMember::PageSize).SetAscii(next.c_str());
  }
  return ERROR_SUCCESS;
}

LONG PageSizeC::ResetAll() {
  BuildKeyPath();
  const LONG r = DeleteRegistryTree(HKEY_CURRENT_USER, m_szKeyPath);
  if (r != ERROR_SUCCESS) return r;
  m_pChoiceItem.reset();
  m_Info.clear();
  m_nCount = 0;
  // With the store gone this finds nothing and m_nCount stays 0, which makes the next EnsureList
  // of the model's driver write the standard sizes again.
  LoadList();
  SetDefaultOne();
  return ERROR_SUCCESS;
}

int32_t PageSizeC::GetMaxCount() {
  DriverPrivateData* pRecord = Driver().SettingsRecord();
  return pRecord ? pRecord->m_CachedOptions.CustomPageSizeMaxCount() : 100;
}

int32_t PageSizeC::MakeRotatedName(const char* pszName, std::string* pOut) {
  const std::string rotated = [&] {
    SDKContextGuardC context(&Driver().KitBase());
    return SDKLocalise("(Rotated)");
  }();
  const std::string name = pszName ? pszName : "";
  // Without an output the answer is the room needed, with 2 for the space and the terminating
  // zero; with one it is the length without the zero. For "Card" and "(Rotated)" that is 15
  // against 14.
  if (!pOut) return static_cast<int32_t>(name.size() + rotated.size() + 2);
  *pOut = name + " " + rotated;
  return static_cast<int32_t>(pOut->size());
}

// Stores a size and its turned twin, linked to each other by name. The twin has width and length
// exchanged, so 8 by 10 inches is joined by 10 by 8. Both are appended: in a store of 20 subkeys
// two new names get the indexes 20 and 21.
LONG PageSizeC::AddEntryPair(const char* pszName, uint32_t dwWidth, uint32_t dwLength, const PageSizeEntryInfo& info) {
  std::string rotated;
  MakeRotatedName(pszName, &rotated);
  PageSizeEntryInfo plain = info;
  plain.bRotation = 0;
  LONG r = WriteEntry(pszName, rotated.c_str(), dwWidth, dwLength, plain, -1);
  if (r != ERROR_SUCCESS) return r;
  PageSizeEntryInfo turned = info;
  turned.bRotation = 1;
  r = WriteEntry(rotated.c_str(), pszName, dwLength, dwWidth, turned, -1);
  return r;
}
