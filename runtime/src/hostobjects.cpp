// The table of host objects behind 32-bit handles.
#include "runtime/hostobjects.h"

#include <mutex>
#include <unordered_map>

namespace km::runtime {
namespace {

// Maps 32-bit handles to object pointers, each stored with its kind, under one mutex. Registering
// hands out a handle, resolving returns the pointer only when the kind matches, and unregistering
// drops the entry without touching the object, which stays the caller's to free.
struct Entry {
  void* object;
  HostObjectKind kind;
};

struct HostObjects {
  std::mutex lock;
  std::unordered_map<uint32_t, Entry> entries;
  uint32_t next = 0;
};

HostObjects& Table() {
  static HostObjects* t = new HostObjects;
  return *t;
}

// Handles live in 0x48000001..0x7FFFFFFF: never 0 and positive as signed 32-bit values.
constexpr uint32_t kFirst = 0x48000001u;
constexpr uint32_t kLast = 0x7FFFFFFFu;

}  // namespace

uint32_t RegisterHostObject(void* object, HostObjectKind kind) {
  if (!object) return 0;
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // The same object and kind get the handle they already have; registrations are not counted, so
  // one unregister ends them all.
  for (const auto& [handle, e] : t.entries)
    if (e.object == object && e.kind == kind) return handle;
  do {
    // Starts at kFirst and wraps back to it after kLast; the loop skips handles still in use.
    t.next = (t.next < kFirst || t.next >= kLast) ? kFirst : t.next + 1;
  } while (t.entries.count(t.next));
  t.entries.emplace(t.next, Entry{object, kind});
  return t.next;
}

void* ResolveHostObject(uint32_t handle, HostObjectKind kind) {
  if (handle == 0) return nullptr;
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.entries.find(handle);
  return it != t.entries.end() && it->second.kind == kind ? it->second.object : nullptr;
}

bool UnregisterHostObject(uint32_t handle) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.entries.erase(handle) > 0;
}

size_t HostObjectCount() {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.entries.size();
}

}  // namespace km::runtime
