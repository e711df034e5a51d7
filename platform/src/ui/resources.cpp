// The module resource registry: FindResource, LoadResource, LockResource and LoadString.
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>

#include <algorithm>

#include "platform/errors.h"
#include "platform/ui/resources.h"
#include "rc_compiler.h"
#include "resources_impl.h"

namespace km::platform::ui {
namespace {

struct Record {
  std::string type, name;
  WORD language;
  const uint8_t* data;
  uint32_t size;
};

struct Registry {
  std::mutex lock;
  std::map<HMODULE, std::vector<Record*>> modules;
  std::deque<Record> records;                    // stable addresses: HRSRC values
  std::set<const Record*> live;
  std::deque<std::vector<uint8_t>> ownedBytes;   // bytes of resources compiled at run time
  LANGID language = 0x0409;
};

Registry& Reg() {
  static Registry* r = new Registry;  // lives until exit
  return *r;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

std::string ResourceKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string s = name;
  if (s.size() > 1 && s[0] == '#' && s.find_first_not_of("0123456789", 1) == std::string::npos)
    return "#" + std::to_string(std::stoul(s.substr(1)) & 0xFFFF);
  return s;
}

void RegisterModuleResources(HMODULE module, const ResourceTable& table) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (size_t i = 0; i < table.count; ++i) {
    const auto& e = table.entries[i];
    r.records.push_back(Record{ResourceKey(e.type), ResourceKey(e.name), e.language, e.data, e.size});
    r.modules[module].push_back(&r.records.back());
    r.live.insert(&r.records.back());
  }
}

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
    r.ownedBytes.push_back(std::move(res.data));
    const auto& bytes = r.ownedBytes.back();
    r.records.push_back(Record{res.type, res.name, res.language, bytes.data(), static_cast<uint32_t>(bytes.size())});
    r.modules[module].push_back(&r.records.back());
    r.live.insert(&r.records.back());
  }
  return true;
}

void UnregisterModuleResources(HMODULE module) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  for (Record* rec : r.modules[module]) r.live.erase(rec);
  r.modules.erase(module);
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
  bool typeSeen = false, nameSeen = false;
  const Record* any = nullptr;
  for (WORD lang : languages)
    for (const Record* rec : it->second) {
      if (rec->type != t) continue;
      typeSeen = true;
      if (!SameName(rec->name, n)) continue;
      nameSeen = true;
      if (!any) any = rec;
      if (rec->language == lang) return reinterpret_cast<HRSRC>(const_cast<Record*>(rec));
    }
  if (languages.empty())
    for (const Record* rec : it->second)
      if (rec->type == t) {
        typeSeen = true;
        if (SameName(rec->name, n)) {
          nameSeen = true;
          any = any ? any : rec;
        }
      }
  if (any && anyLanguage) return reinterpret_cast<HRSRC>(const_cast<Record*>(any));
  SetLastError(!typeSeen ? ERROR_RESOURCE_TYPE_NOT_FOUND
                         : !nameSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_LANG_NOT_FOUND);
  return nullptr;
}

const Record* Valid(HRSRC h) {
  auto& r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto* rec = reinterpret_cast<const Record*>(h);
  return r.live.count(rec) ? rec : nullptr;
}

}  // namespace

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  WORD user = ResourceLanguage();
  std::vector<WORD> order = {user, MAKELANGID(PRIMARYLANGID(user), SUBLANG_NEUTRAL), 0, 0x0409};
  return FindResourceIn(module, type, name, order, true);
}

HRSRC FindResourceEx(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  if (language == 0) return FindResource(module, name, type);
  return FindResourceIn(module, type, name, {language}, false);
}

HGLOBAL LoadResource(HMODULE, HRSRC h) {
  const Record* rec = Valid(h);
  if (!rec) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<uint8_t*>(rec->data);
}

LPVOID LockResource(HGLOBAL h) { return h; }  // resources are read-only bytes in memory

DWORD SizeofResource(HMODULE, HRSRC h) {
  const Record* rec = Valid(h);
  return rec ? rec->size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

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

std::string Narrow(const char16_t* text, size_t length) {
  std::string s;
  s.reserve(length);
  for (size_t i = 0; i < length; ++i) s += static_cast<char>(text[i] < 0x100 ? text[i] : u'?');
  return s;
}

}  // namespace km::platform::ui
