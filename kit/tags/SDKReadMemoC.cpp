// The per-thread memo of validated reads.
#include "kit/tags/SDKReadMemoC.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKTagDriverC.h"
#include "kit/tags/SDKTagLongC.h"

extern "C" __attribute__((weak)) void __sanitizer_print_stack_trace();

namespace {

using Key = SDKReadMemoC::Key;

struct Entry {
  Key key;
  uint32_t dwGeneration = 0;  // the entry counts only in the generation it was kept in
  SDKRatC value;              // a long is kept as its numerator
};

// Open addressing over a fixed table; emptied by moving to the next generation. A request that
// reads more distinct values than the table holds only loses the oldest of a probe run.
constexpr size_t kSlots = 4096;
constexpr size_t kProbe = 8;

struct State {
  int iScopes = 0;
  int iChanges = 0;
  int32_t lOwnStores = 0;  // stores of pDriver's settings running on this thread
  uint32_t dwGeneration = 1;
  uint32_t dwStoresSeen = 0;  // the driver's ended stores when the memo was last emptied
  SDKTagDriverC* pDriver = nullptr;
  SDKTagLongC* pWindow = nullptr;
  SDKTagLongC* pSubWindow = nullptr;
  std::array<Entry, kSlots> entries{};

  void Empty() {
    if (++dwGeneration == 0) {
      entries.fill(Entry{});
      dwGeneration = 1;
    }
  }
};

thread_local std::unique_ptr<State> t_pState;

State* Active() {
  State* state = t_pState.get();
  return state && state->iScopes > 0 && state->iChanges == 0 ? state : nullptr;
}

// Whether a store of the driver's settings runs on another thread.
bool OthersStoring(const State& state, SDKTagDriverC::SettingStores& stores) {
  return stores.running.load() != state.lOwnStores;
}

// The memo emptied when another thread stored one of the driver's settings since it was last
// emptied; false while such a store runs (nothing can be kept or used then).
bool CatchUp(State& state) {
  if (!state.pDriver) return false;
  SDKTagDriverC::SettingStores& stores = state.pDriver->GetSettingStores();
  if (OthersStoring(state, stores)) return false;
  const uint32_t ended = stores.ended.load();
  if (ended != state.dwStoresSeen) {
    state.Empty();
    state.dwStoresSeen = ended;
  }
  return !OthersStoring(state, stores);
}

// A selector's stored value, read without the checks (the key only has to tell states apart).
int32_t RawValue(SDKTagLongC* pTag) { return pTag ? pTag->SDKTagLongC::GetLong(0) : 0; }

// The key of a read of tag at index, or false where no key can be made (a tag of another
// driver, selectors that cannot be read).
bool MakeKey(State& state, SDKTagBaseC& tag, int32_t index, bool bRational, Key& key) {
  if (!state.pDriver || tag.GetDriver() != state.pDriver) return false;
  try {
    key.lWindow = RawValue(state.pWindow);
    key.lSubWindow = RawValue(state.pSubWindow);
  } catch (...) {
    return false;
  }
  key.pTag = &tag;
  key.index = index;
  key.bRational = bRational;
  key.bFullAccess = state.pDriver->GetIgnoreAvailability();
  key.bScanning = state.pDriver->IsScanning();
  key.lState = state.pDriver->GetReadState();
  return true;
}

size_t Slot(const Key& key) {
  uint64_t h = reinterpret_cast<uintptr_t>(key.pTag) >> 3;
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.index);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.lWindow) ^ static_cast<uint64_t>(static_cast<uint32_t>(key.lSubWindow)) << 32;
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.lState);
  h = h * 0x9E3779B97F4A7C15ull ^ (static_cast<uint32_t>(key.bRational) | key.bFullAccess << 8 | key.bScanning << 9);
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 52) % kSlots;
}

// The entry kept under key, or null.
const Entry* Find(const State& state, const Key& key) {
  const size_t first = Slot(key);
  for (size_t i = 0; i < kProbe; ++i) {
    const Entry& entry = state.entries[(first + i) % kSlots];
    if (entry.dwGeneration != state.dwGeneration) return nullptr;
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

void Keep(State& state, const Key& key, const SDKRatC& value) {
  const size_t first = Slot(key);
  Entry* target = &state.entries[first];
  for (size_t i = 0; i < kProbe; ++i) {
    Entry& entry = state.entries[(first + i) % kSlots];
    if (entry.dwGeneration != state.dwGeneration || entry.key == key) {
      target = &entry;
      break;
    }
  }
  *target = {key, state.dwGeneration, value};
}

[[noreturn]] void Stale(SDKTagBaseC& tag) {
  std::fprintf(stderr, "read memo: %s kept a value that is no longer its value\n", tag.GetName());
  if (__sanitizer_print_stack_trace) __sanitizer_print_stack_trace();
  std::abort();
}

}  // namespace

SDKReadMemoC::Scope::Scope(SDKTagDriverC* pDriver) {
  if (!t_pState) t_pState = std::make_unique<State>();
  State& state = *t_pState;
  if (state.iScopes++ > 0) return;
  state.pDriver = pDriver;
  state.pWindow = pDriver ? dynamic_cast<SDKTagLongC*>(pDriver->GetWindowTag()) : nullptr;
  state.pSubWindow = pDriver ? dynamic_cast<SDKTagLongC*>(pDriver->GetSubWindowTag()) : nullptr;
  state.lOwnStores = 0;
  state.dwStoresSeen = pDriver ? pDriver->GetSettingStores().ended.load() : 0;
  state.Empty();
}

SDKReadMemoC::Scope::~Scope() {
  State& state = *t_pState;
  if (--state.iScopes > 0) return;
  state.pDriver = nullptr;
  state.Empty();
}

SDKReadMemoC::Change::Change(SDKTagBaseC& tag, bool bCounts) {
  if (!bCounts) return;
  SDKTagDriverC* driver = tag.GetDriver();
  // The selected window is part of every key.
  if (driver && (&tag == driver->GetWindowTag() || &tag == driver->GetSubWindowTag())) return;
  State* state = t_pState.get();
  if (driver) {
    // Counted for the memos of the other threads, whether or not this one has a scope open.
    m_pStores = &driver->GetSettingStores();
    ++m_pStores->running;
    if (state && state->iScopes > 0 && state->pDriver == driver) {
      ++state->lOwnStores;
      m_bOwnStore = true;
    }
  }
  if (!state || state->iScopes == 0) return;
  ++state->iChanges;
  m_bCounted = true;
}

SDKReadMemoC::Change::Change() {
  if (!t_pState || t_pState->iScopes == 0) return;
  ++t_pState->iChanges;
  m_bCounted = true;
}

SDKReadMemoC::Change::~Change() {
  if (m_pStores) {
    ++m_pStores->ended;
    --m_pStores->running;
    if (m_bOwnStore) --t_pState->lOwnStores;
  }
  if (!m_bCounted) return;
  State& state = *t_pState;
  if (--state.iChanges == 0) state.Empty();
}

SDKReadMemoC::Resume::Resume() {
  State* state = t_pState.get();
  if (!state || state->iScopes == 0 || state->iChanges == 0) return;
  m_iChanges = state->iChanges;
  state->iChanges = 0;
  state->Empty();
}

SDKReadMemoC::Resume::~Resume() {
  if (m_iChanges < 0) return;
  State& state = *t_pState;
  state.iChanges = m_iChanges;
  state.Empty();
}

SDKReadMemoC::Lookup::Lookup(SDKTagBaseC& tag, int32_t index, bool bRational) : m_tag(tag) {
  State* state = Active();
  if (!state || !CatchUp(*state) || !MakeKey(*state, tag, index, bRational, m_key)) return;
  m_bKeyed = true;
  m_dwGeneration = state->dwGeneration;
  if (const Entry* entry = Find(*state, m_key)) {
    m_bKept = true;
    m_kept = entry->value;
  }
}

void SDKReadMemoC::Lookup::Keep(const SDKRatC& value) {
  State* state = Active();
  // Another thread's store since the lookup: what was kept, and what was worked out, may rest
  // on values from before it.
  const bool bOthersStored = !state || !CatchUp(*state) || state->dwGeneration != m_dwGeneration;
  if (m_bKept) {
    // The checking mode: the same terms, or a store went unreported.
    const bool bSame = m_kept.GetNumerator() == value.GetNumerator() && m_kept.GetDenominator() == value.GetDenominator();
    if (!bSame && !bOthersStored) Stale(m_tag);
    return;
  }
  // A value worked out across a change may rest on values from before it: not kept.
  if (m_bKeyed && !bOthersStored) ::Keep(*state, m_key, value);
}

bool SDKReadMemoC::IsActive() { return Active() != nullptr; }

bool SDKReadMemoC::IsChecking() {
  static const bool bChecking = std::getenv("KM_READ_MEMO_CHECK") != nullptr;
  return bChecking;
}
