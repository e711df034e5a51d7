// Thread-local storage slots. A slot index is valid in every thread; each thread keeps its values
// with the generation of the index they were set under, so freeing an index (a new generation)
// empties it in every thread without touching other threads' memory.
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "platform/errors.h"
#include "platform/threads.h"
#include "threads_internal.h"

namespace {

constexpr DWORD kSlots = 1088;

struct Slots {
  std::mutex lock;  // serialises TlsAlloc and TlsFree
  std::atomic<bool> used[kSlots] = {};
  std::atomic<uint32_t> generation[kSlots] = {};
};

Slots& AllSlots() {
  static Slots* slots = new Slots;
  return *slots;
}

struct Value {
  void* value = nullptr;
  uint32_t generation = 0;
};
thread_local std::vector<Value> t_values;

bool Valid(DWORD index) {
  if (index < kSlots && AllSlots().used[index].load()) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

// The values go; the thread's vector keeps its room for the next routine.
void km::platform::internal::ForgetThreadTlsValues() { t_values.clear(); }

DWORD TlsAlloc() {
  auto& s = AllSlots();
  std::lock_guard<std::mutex> g(s.lock);
  for (DWORD i = 0; i < kSlots; ++i) {
    if (!s.used[i].load()) {
      s.used[i] = true;
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD dwTlsIndex) {
  auto& s = AllSlots();
  std::lock_guard<std::mutex> g(s.lock);
  if (!Valid(dwTlsIndex)) return FALSE;
  s.generation[dwTlsIndex].fetch_add(1);
  s.used[dwTlsIndex] = false;
  return TRUE;
}

LPVOID TlsGetValue(DWORD dwTlsIndex) {
  if (!Valid(dwTlsIndex)) return nullptr;
  SetLastError(ERROR_SUCCESS);
  if (dwTlsIndex >= t_values.size()) return nullptr;
  const Value& v = t_values[dwTlsIndex];
  return v.generation == AllSlots().generation[dwTlsIndex].load() ? v.value : nullptr;
}

BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
  if (!Valid(dwTlsIndex)) return FALSE;
  if (dwTlsIndex >= t_values.size()) {
    try {
      t_values.resize(dwTlsIndex + 1);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  t_values[dwTlsIndex] = Value{lpTlsValue, AllSlots().generation[dwTlsIndex].load()};
  return TRUE;
}
