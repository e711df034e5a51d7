// The module resource registry: FindResource, LoadResource, LockResource and LoadString.
#include <strings.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/ui/resources.h"
#include "rc_compiler.h"
#include "resources_impl.h"

namespace km::platform::ui {
namespace {

// One resource of a module, filed under the text keys ResourceKey makes, so numbered and named
// resources share one lookup. Records come either from a static table, where data points into the
// table and owned stays empty, or from compiled text, where owned holds the bytes. FindResourceIn
// searches them by key and Valid gets back to them by handle.
struct Record {
  std::string type, name;
  WORD language;
  const uint8_t* data;
  uint32_t size;
  std::vector<uint8_t> owned;  // the bytes of a resource compiled at run time (data points here)
  uintptr_t handle = 0;        // its HRSRC
};

// A module's records live while it is registered: a module loaded and freed again and again (a
// host that loads the driver for each job) leaves nothing behind. Each record's HRSRC is a number
// of its own, never given again, so a handle kept past its module's unregistering is refused, not
// taken for a record made since at the same address.
struct Registry {
  // Guards all the other members, so the functions here take it before they touch the maps, the
  // counter or the language.
  std::mutex lock;
  std::map<HMODULE, std::vector<std::unique_ptr<Record>>> modules;
  // Plain pointers to records that modules owns, so an entry must go whenever its record goes.
  std::map<uintptr_t, const Record*> live;  // by handle
  // Starts at 1 because a handle of 0 would read as a null HRSRC, which means "not found".
  uintptr_t nextHandle = 1;
  LANGID language = 0x0409;

  // The caller must hold lock. The handle is set before the record is filed, as live is keyed by
  // it.
  void AddLocked(HMODULE module, std::unique_ptr<Record> record) {
    record->handle = nextHandle++;
    live.emplace(record->handle, record.get());
    modules[module].push_back(std::move(record));
  }
};

// Never destroyed, so code that runs during static destruction can still use the registry.
Registry& Reg() {
  static Registry* r = new Registry;  // lives until exit
  return *r;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Gives each spelling of a number one key: MAKEINTRESOURCE(7), "#7" and "#007" all become "#7",
// and "#65541" wraps to "#5" because ids keep 16 bits. A lone "#" or "#12a" stays a plain name.
std::string ResourceKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string s = name;
  if (s.size() > 1 && s[0] == '#' && s.find_first_not_of("0123456789", 1) == std::string::npos)
    return "#" + std::to_string(std::stoul(s.substr(1)) & 0xFFFF);
  return s;
}

// Only the pointers to the bytes are stored, so the table's data must outlive the registration.
// Registering again adds to the module's records, and among equal matches the earlier one is found
// first.
void RegisterModuleResources(HMODULE module, const ResourceTable& table) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (size_t i = 0; i < table.count; ++i) {
    const auto& e = table.entries[i];
    r.AddLocked(module, std::make_unique<Record>(Record{ResourceKey(e.type), ResourceKey(e.name), e.language, e.data, e.size, {}}));
  }
}

// Compiles before taking the lock, so text that fails registers nothing and a long compile holds
// up no lookups. The error pointer may be null.
bool RegisterModuleResourcesFromText(HMODULE module, const std::string& text, std::string* error) {
  std::vector<rc::Resource> out;
  std::string err;
  if (!rc::Compile(text, out, err)) {
    if (error) *error = err;
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto& res : out) {
    auto record = std::make_unique<Record>(Record{res.type, res.name, res.language, nullptr, 0, std::move(res.data)});
    // Set only once the bytes sit in the record's own vector; the record then stays at one heap
    // address, so the pointer holds until unregistering.
    record->data = record->owned.data();
    record->size = static_cast<uint32_t>(record->owned.size());
    r.AddLocked(module, std::move(record));
  }
  return true;
}

void UnregisterModuleResources(HMODULE module) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  const auto it = r.modules.find(module);
  if (it == r.modules.end()) return;
  // The handles go first, while the records still exist; otherwise live would keep pointers to
  // freed records. Bytes of resources compiled from text die with the erase below, so pointers got
  // from LockResource end here too.
  for (const auto& rec : it->second) r.live.erase(rec->handle);
  r.modules.erase(it);
}

void SetResourceLanguage(LANGID language) {
  std::lock_guard<std::mutex> g(Reg().lock);
  Reg().language = language;
}

LANGID ResourceLanguage() {
  std::lock_guard<std::mutex> g(Reg().lock);
  return Reg().language;
}

bool ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name, const uint8_t** data, uint32_t* size) {
  HRSRC h = FindResource(module, name, type);
  if (!h) return false;
  *data = static_cast<const uint8_t*>(LockResource(LoadResource(module, h)));
  *size = SizeofResource(module, h);
  return *data != nullptr;
}

}  // namespace km::platform::ui

using namespace km::platform::ui;

namespace {

// Tries the languages in order of preference over all the module's records, so an earlier language
// wins whatever the order of registration. With anyLanguage set, the first record of the right
// type and name serves when no language matches.
HRSRC FindResourceIn(HMODULE module, LPCSTR type, LPCSTR name, const std::vector<WORD>& languages, bool anyLanguage) {
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string t = ResourceKey(type), n = ResourceKey(name);
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.modules.find(module);
  if (it == r.modules.end()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // These record how far the best match got, which picks the error at the end: type, name or
  // language not found.
  bool typeSeen = false, nameSeen = false;
  const Record* any = nullptr;
  for (WORD lang : languages)
    for (const auto& owned : it->second) {
      const Record* rec = owned.get();
      // Types must match exactly, while names are compared without regard to case.
      if (rec->type != t) continue;
      typeSeen = true;
      if (!SameName(rec->name, n)) continue;
      nameSeen = true;
      if (!any) any = rec;
      if (rec->language == lang) return reinterpret_cast<HRSRC>(rec->handle);
    }
  if (languages.empty())
    for (const auto& owned : it->second)
      if (const Record* rec = owned.get(); rec->type == t) {
        typeSeen = true;
        if (SameName(rec->name, n)) {
          nameSeen = true;
          any = any ? any : rec;
        }
      }
  if (any && anyLanguage) return reinterpret_cast<HRSRC>(any->handle);
  SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                         : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND);
  return nullptr;
}

// The bytes of a resource's handle; false for a handle no registered module's record has.
bool Valid(HRSRC h, const uint8_t** data, uint32_t* size) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  const auto it = r.live.find(reinterpret_cast<uintptr_t>(h));
  if (it == r.live.end()) return false;
  *data = it->second->data;
  *size = it->second->size;
  return true;
}

}  // namespace

// Falls back from the user's language to its neutral form, to neutral, to 0x0409 and then to any
// language. A user language of 0x0C07, for example, tries 0x0007 second. ResourceLanguage releases
// the lock before FindResourceIn takes it, as the mutex is not recursive.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  WORD user = ResourceLanguage();
  std::vector<WORD> order = {user, MAKELANGID(PRIMARYLANGID(user), SUBLANG_NEUTRAL), 0, 0x0409};
  return FindResourceIn(module, type, name, order, true);
}

// A language other than 0 must match exactly; 0 asks for the whole fallback of FindResource.
HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  if (language == 0) return FindResource(module, name, type);
  return FindResourceIn(module, type, name, {language}, false);
}

HGLOBAL LoadResource(HMODULE, HRSRC h) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!Valid(h, &data, &size)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The HGLOBAL is the address of the bytes themselves, not a copy. The const is dropped only to
  // fit the type, so callers must not write through it.
  return const_cast<uint8_t*>(data);
}

LPVOID LockResource(HGLOBAL h) { return h; }  // resources are read-only bytes in memory

DWORD SizeofResource(HMODULE, HRSRC h) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  return Valid(h, &data, &size) ? size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

// Strings lie in blocks of 16, each a resource numbered from 1: id 37 is entry 5 of block 3.
// Returns the characters copied without the ending zero, and 0 with an empty buffer when the
// string is missing.
int LoadString(HINSTANCE module, UINT id, LPSTR buf, int max) {
  if (!buf || max <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buf[0] = 0;
  const uint8_t* data;
  uint32_t size;
  if (!ResourceBytes(module, RT_STRING, MAKEINTRESOURCE((id >> 4) + 1), &data, &size)) return 0;
  size_t pos = 0;
  // Each entry is a 16-bit count of UTF-16 units followed by the units, so the entries before the
  // wanted one must be walked. Both checks stop a truncated block from being read past its end.
  for (UINT i = 0; i < 16; ++i) {
    if (pos + 2 > size) return 0;
    size_t len = data[pos] | (data[pos + 1] << 8);
    pos += 2;
    if (pos + 2 * len > size) return 0;
    if (i == (id & 15)) {
      if (len == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
      }
      // UTF-16 to the 8-bit code page: Latin-1 characters as they are, others as '?'.
      size_t n = std::min(len, static_cast<size_t>(max - 1));
      for (size_t k = 0; k < n; ++k) {
        unsigned u = data[pos + 2 * k] | (data[pos + 2 * k + 1] << 8);
        buf[k] = static_cast<char>(u < 0x100 ? u : '?');
      }
      buf[n] = 0;
      return static_cast<int>(n);
    }
    pos += 2 * len;
  }
  return 0;
}

namespace km::platform::ui {

// Works unit by unit, so the result has exactly length characters and a surrogate pair becomes two
// '?'.
std::string Narrow(const char16_t* text, size_t length) {
  std::string s;
  s.reserve(length);
  for (size_t i = 0; i < length; ++i) s += static_cast<char>(text[i] < 0x100 ? text[i] : u'?');
  return s;
}

}  // namespace km::platform::ui
