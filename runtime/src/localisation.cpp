// Localised texts: the .loc tables, the current language and the resource contexts.
#include "runtime/localisation.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/modules.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "runtime/vn1.h"

namespace km::runtime {
namespace {

constexpr int32_t kNeutral = -1;           // entries for every language
constexpr size_t kMaxFileSize = 16 << 20;  // a localisation file is a text file

struct LanguageTable {
  std::string module;  // upper case
  std::map<int32_t, std::unordered_map<std::string, const std::string*>> languages;
};

struct LocalisationState {
  std::mutex lock;
  std::vector<LanguageTable> tables;        // in load order
  std::deque<std::string> texts;    // storage of the localised forms; never moves
  // The plain forms of texts with qualifier tails that have no entry, kept as handed out.
  std::unordered_map<std::string, std::string> plainForms;
  std::optional<int32_t> language;  // unset until first asked
};

LocalisationState& LocalisationData() {
  static LocalisationState* s = new LocalisationState;
  return *s;
}

struct Context {
  void* driver;
  std::string module;
};

// The calling thread's contexts, kept with the id of the thread they were pushed on: a thread
// that the platform reuses for a later routine has a new id, and starts with none like a new
// thread (a context whose driver's depth came back to zero on another thread is never popped here).
struct ThreadContexts {
  DWORD dwThreadId = 0;
  std::vector<Context> list;
};

std::vector<Context>& Contexts() {
  thread_local ThreadContexts contexts;
  const DWORD id = GetCurrentThreadId();
  if (contexts.dwThreadId != id) {
    contexts.list.clear();
    contexts.dwThreadId = id;
  }
  return contexts.list;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      char mapped = n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n == '\\' ? '\\' : 0;
      if (mapped) {
        out += mapped;
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::optional<int32_t> ParseLanguage(const std::string& s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (*end != '\0' || v == 0 || v > 0xFFFF || s[0] == '-' || s[0] == '+') return std::nullopt;
  return static_cast<int32_t>(v);
}

LanguageTable& TableLocked(LocalisationState& s, const std::string& module) {
  for (auto& t : s.tables)
    if (t.module == module) return t;
  s.tables.push_back(LanguageTable{module, {}});
  return s.tables.back();
}

int32_t ParseLocked(LocalisationState& s, LanguageTable& table, const std::string& contents) {
  size_t pos = 0;
  if (contents.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // UTF-8 byte order mark
  std::optional<int32_t> language = kNeutral;
  int32_t count = 0;
  while (pos < contents.size()) {
    size_t eol = contents.find('\n', pos);
    std::string line =
        contents.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? contents.size() : eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      language = line.back() == ']' ? ParseLanguage(line.substr(1, line.size() - 2)) : std::nullopt;
      continue;
    }
    size_t tab = line.find('\t');
    if (!language || tab == std::string::npos || tab == 0) continue;
    std::string source = Unescape(line.substr(0, tab));
    s.texts.push_back(Unescape(line.substr(tab + 1)));
    table.languages[*language][source] = &s.texts.back();
    ++count;
  }
  return count;
}

int32_t LanguageLocked(LocalisationState& s) {
  if (!s.language) s.language = GetUserDefaultLangID();
  return *s.language;
}

const std::string* FindIn(const LanguageTable& t, const std::string& text, int32_t language) {
  auto lookup = [&](int32_t lang) -> const std::string* {
    auto l = t.languages.find(lang);
    if (l == t.languages.end()) return nullptr;
    auto e = l->second.find(text);
    return e == l->second.end() ? nullptr : e->second;
  };
  if (auto* hit = lookup(language)) return hit;
  for (const auto& [lang, entries] : t.languages) {
    if (lang == kNeutral || lang == language || PRIMARYLANGID(lang) != PRIMARYLANGID(language))
      continue;
    if (auto* hit = lookup(lang)) return hit;
  }
  return lookup(kNeutral);
}

const std::string* FindLocked(LocalisationState& s, const std::string& module, const std::string& text) {
  int32_t language = LanguageLocked(s);
  for (const auto& t : s.tables) {
    if (!module.empty() && t.module != module) continue;
    if (auto* hit = FindIn(t, text, language)) return hit;
  }
  return nullptr;
}

// A text's entry. A text with qualifier tails ("Deske&w~KM8030C": the tails name the dialog or
// model a wording is meant for) that has no entry of its own falls back to the entry of its
// plain form, the text before the first "~", and else to the plain form itself.
const std::string* Find(const char* text) {
  std::string module = Contexts().empty() ? std::string() : Contexts().back().module;
  auto& s = LocalisationData();
  std::lock_guard<std::mutex> g(s.lock);
  const std::string whole(text);
  if (auto* hit = FindLocked(s, module, whole)) return hit;
  const size_t tilde = whole.find('~');
  if (tilde == std::string::npos || tilde == 0) return nullptr;
  const std::string plain = whole.substr(0, tilde);
  if (auto* hit = FindLocked(s, module, plain)) return hit;
  return &s.plainForms.try_emplace(plain, plain).first->second;
}

std::optional<std::string> ReadWholeFile(const std::string& hostPath, int32_t& error) {
  int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? kErrNotFound : kErrOpen;
    return std::nullopt;
  }
  std::string contents;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || contents.size() + static_cast<size_t>(n) > kMaxFileSize) {
      close(fd);
      error = kErrOpen;
      return std::nullopt;
    }
    if (n == 0) break;
    contents.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return contents;
}

// The host path of a localisation file: beside the module of the same name, else the module
// search folders; a name with a folder is taken as it is.
std::string LocateFile(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) {
    auto host = platform::MapPath(name);
    return host ? *host : std::string();
  }
  std::string stem = name.substr(0, name.find_last_of('.'));
  if (HMODULE m = GetModuleHandle(stem.c_str())) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileName(m, path, sizeof(path));
    if (n > 0 && n < sizeof(path)) {
      std::string folder(path, n);
      folder.erase(folder.find_last_of('\\'));
      if (auto host = platform::MapPath(folder + "\\" + name)) {
        if (access(host->c_str(), R_OK) == 0) return *host;
      }
    }
  }
  return platform::SearchModuleFolders(name);
}

}  // namespace

int32_t LoadLocalisationText(const std::string& module, const std::string& contents) {
  auto& s = LocalisationData();
  std::lock_guard<std::mutex> g(s.lock);
  return ParseLocked(s, TableLocked(s, Upper(module)), contents);
}

void ForgetLocalisations() {
  auto& s = LocalisationData();
  std::lock_guard<std::mutex> g(s.lock);
  s.tables.clear();
  s.texts.clear();
  s.language.reset();
  Contexts().clear();
}

int ResourceContextDepth() { return static_cast<int>(Contexts().size()); }

const char* LookupText(const char* text, int32_t* size) {
  if (!text) {
    if (size) *size = 0;
    return nullptr;
  }
  const std::string* hit = Find(text);
  if (size) *size = static_cast<int32_t>((hit ? hit->size() : std::strlen(text)) + 1);
  return hit ? hit->c_str() : nullptr;
}

char* CopyText(char* buffer, const char* localised, int32_t size) {
  if (!buffer || size <= 0) return buffer;
  if (!localised) localised = "";
  lstrcpyn(buffer, localised, size);
  return buffer;
}

const char* LookupTextDefault(const char* key, const char* defaultText) {
  if (!key) return defaultText;
  const std::string* hit = Find(key);
  return hit ? hit->c_str() : (defaultText ? defaultText : key);
}

int32_t CurrentLanguage(int32_t newLanguage) {
  if (newLanguage > 0xFFFF) return kErrParam;
  auto& s = LocalisationData();
  std::lock_guard<std::mutex> g(s.lock);
  int32_t previous = LanguageLocked(s);
  if (newLanguage > 0) s.language = newLanguage;
  return previous;
}

int32_t LoadLocalisationFile(const char* fileName) {
  if (!fileName || !*fileName) return kErrParam;
  std::string name(fileName);
  std::string base = name.substr(name.find_last_of("\\/:") + 1);
  std::string module = Upper(base.substr(0, base.find_last_of('.')));
  {
    auto& s = LocalisationData();
    std::lock_guard<std::mutex> g(s.lock);
    for (const auto& t : s.tables) {
      if (t.module != module) continue;
      int32_t count = 0;
      for (const auto& [lang, entries] : t.languages) count += static_cast<int32_t>(entries.size());
      return count;  // loaded already: the forms handed out stay as they are
    }
  }
  std::string host = LocateFile(name);
  if (host.empty()) return kErrNotFound;
  int32_t error = 0;
  auto contents = ReadWholeFile(host, error);
  if (!contents) return error;
  return LoadLocalisationText(module, *contents);
}

int32_t ResourceContext(void* driver, const char* moduleName) {
  auto& contexts = Contexts();
  if (moduleName) {
    contexts.push_back(Context{driver, Upper(moduleName)});
    return 0;
  }
  for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
    if (it->driver == driver) {
      contexts.erase(std::next(it).base());
      return 0;
    }
  }
  return kErrParam;
}

}  // namespace km::runtime
