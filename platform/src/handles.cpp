#include "platform/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/errors.h"

namespace km::platform {
namespace {

// Handle values are multiples of 4 starting at 0x100, as kernel handles are, so that a small
// integer or a stale pointer is never mistaken for one.
struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = 0x100;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // lives until exit; objects may close late
  return *table;
}

}  // namespace

void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  uintptr_t value;
  do {
    value = t.next;
    t.next += 4;
    if (t.next >= 0x7FFFFFF0u) t.next = 0x100;  // stays a 32-bit value
  } while (t.objects.count(value));
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool UnregisterHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> dropped;  // destroyed outside the lock
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  dropped = std::move(it->second);
  t.objects.erase(it);
  return true;
}

size_t OpenHandleCount() {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.objects.size();
}

}  // namespace km::platform

BOOL CloseHandle(HANDLE hObject) {
  if (!km::platform::UnregisterHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE, HANDLE hSource, HANDLE, PHANDLE lpTarget, DWORD, BOOL, DWORD dwOptions) {
  auto obj = km::platform::LookupHandle(hSource);
  if (!obj || !lpTarget) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpTarget = km::platform::RegisterHandle(obj);
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) km::platform::UnregisterHandle(hSource);
  return TRUE;
}
