// The per-thread memo of validated reads.
#include "kit/tags/SDKReadMemoC.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKTagDriverC.h"
#include "kit/tags/SDKTagLongC.h"

extern "C" __attribute__((weak)) void __sanitizer_print_stack_trace();

namespace {

using Key = SDKReadMemoC::Key;

struct Entry {
  Key key;                    // pTag null: dropped (the probe runs on past it)
  uint32_t dwGeneration = 0;  // the entry counts only in the generation it was kept in
  SDKRatC value;              // a long is kept as its numerator
  bool bScoped = false;       // rests on a state that holds for one scope only: gone when it closes
};

// Open addressing over a table that starts at the size a scan thread's batch fills and doubles
// when half full, up to kMaxSlots; emptied by moving to the next generation. A request that reads
// more distinct values than the largest table holds only loses the oldest of a probe run.
constexpr size_t kFirstSlots = 512;
constexpr size_t kMaxSlots = 4096;
constexpr size_t kProbe = 8;
constexpr int32_t kWordBits = 64;

struct State;

// This thread's memo while it works a validated read out (null otherwise): what the raw reads
// of the value tables are noted in, reached without the memo's own set-up on every read.
thread_local State* t_pWorking = nullptr;

struct State {
  int iScopes = 0;
  int iChanges = 0;
  int32_t lOwnStores = 0;  // stores of pDriver's settings running on this thread
  uint32_t dwGeneration = 1;
  uint32_t dwEpoch = 0;       // moves at every drop and empty: a value worked out across one is not kept
  // The driver's ended stores and changes when the memo last caught up with them.
  uint32_t dwEndedSeen = 0;
  uint32_t dwChangesSeen = 0;
  // The counts of the driver whose values the memo holds, open or kept between scopes; held, so
  // that they tell that driver from any later one.
  std::shared_ptr<SDKTagDriverC::SettingStores> pStores;
  SDKTagDriverC* pDriver = nullptr;  // while a scope is open
  SDKTagLongC* pWindow = nullptr;
  SDKTagLongC* pSubWindow = nullptr;
  size_t slots = 0;  // a power of two
  std::vector<Entry> entries;

  // The settings read, one bit per memo index below iFollowed: a set for each entry, then one
  // set for each validated read being worked out (frames, the innermost last).
  size_t words = 0;
  int32_t iFollowed = 0;
  std::vector<uint64_t> reads;
  std::vector<uint64_t> frames;
  std::vector<uint8_t> frameUnfollowed;  // the frame read something the memo cannot follow
  std::vector<uint8_t> frameScoped;      // the frame read a state that holds for one scope only
  int iFrames = 0;
  std::vector<uint16_t> used;  // the slots filled in this generation
  std::vector<uint16_t> scoped;  // the slots filled with values kept for the open scope only
  // For each memo index, the slots whose values read it (some since refilled with values that do
  // not), and the indices whose lists are not empty.
  std::vector<std::vector<uint16_t>> readers;
  std::vector<int32_t> readIndices;

  // The settings whose own stores run on this thread, innermost last, and the same as bits:
  // nothing that reads one of them is kept meanwhile.
  std::vector<int32_t> storing;
  std::vector<uint64_t> storingBits;

  void Empty() {
    ++dwEpoch;
    used.clear();
    scoped.clear();
    ForgetReaders();
    if (++dwGeneration == 0) {
      std::fill(entries.begin(), entries.end(), Entry{});
      dwGeneration = 1;
    }
  }

  // Sizes the sets for the driver's settings, with the memo empty and no read being worked out
  // (the sets are written whole before they are used).
  void Follow(SDKTagDriverC* driver) {
    const int32_t count = driver ? driver->GetMemoIndexCount() : 0;
    const size_t need = static_cast<size_t>(count / kWordBits + 1);
    iFrames = 0;
    t_pWorking = nullptr;
    storing.clear();
    if (need <= words && slots > 0) {
      std::fill(storingBits.begin(), storingBits.end(), uint64_t{0});
      return;  // the sets never shrink: a smaller driver uses their first words
    }
    words = std::max(words, need);
    iFollowed = static_cast<int32_t>(words) * kWordBits;
    if (slots == 0) slots = kFirstSlots;
    entries.assign(slots, Entry{});
    used.clear();
    reads.assign(slots * words, 0);
    frames.assign(8 * words, 0);
    frameUnfollowed.assign(8, 0);
    frameScoped.assign(8, 0);
    storingBits.assign(words, 0);
    readers.resize(static_cast<size_t>(iFollowed));
    ForgetReaders();
  }

  void ForgetReaders() {
    for (int32_t i : readIndices) readers[static_cast<size_t>(i)].clear();
    readIndices.clear();
  }

  // The value in slot read the settings in reads.
  void AddReaders(size_t slot, const uint64_t* reads) {
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = reads[w]; bits != 0; bits &= bits - 1) {
        const auto i = static_cast<int32_t>(w * kWordBits + static_cast<size_t>(__builtin_ctzll(bits)));
        std::vector<uint16_t>& list = readers[static_cast<size_t>(i)];
        if (list.empty()) readIndices.push_back(i);
        list.push_back(static_cast<uint16_t>(slot));
        if (list.size() > 2 * slots) Compact(i);
      }
    }
  }

  // A list of readers that outgrew the table (slots refilled again and again while the memo is
  // kept from one scope to the next): only the slots whose values read the setting now, once each.
  void Compact(int32_t iMemoIndex) {
    const size_t w = static_cast<size_t>(iMemoIndex / kWordBits);
    const uint64_t bit = uint64_t{1} << (iMemoIndex % kWordBits);
    std::vector<uint16_t>& list = readers[static_cast<size_t>(iMemoIndex)];
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::erase_if(list, [&](uint16_t slot) {
      const Entry& entry = entries[slot];
      return entry.dwGeneration != dwGeneration || !entry.key.pTag || !(EntryReads(slot)[w] & bit);
    });
  }

  uint64_t* EntryReads(size_t slot) { return &reads[slot * words]; }
  uint64_t* FrameReads(int frame) { return &frames[static_cast<size_t>(frame) * words]; }

  // The innermost read being worked out takes over reads (another read's, kept or worked out).
  void PassOn(const uint64_t* from, bool bUnfollowed, bool bScoped) {
    if (iFrames == 0) return;
    uint64_t* to = FrameReads(iFrames - 1);
    for (size_t w = 0; w < words; ++w) to[w] |= from[w];
    if (bUnfollowed) frameUnfollowed[static_cast<size_t>(iFrames - 1)] = true;
    if (bScoped) frameScoped[static_cast<size_t>(iFrames - 1)] = true;
  }

  // The values kept for the scope that closes.
  void DropScoped() {
    for (uint16_t slot : scoped) {
      Entry& entry = entries[slot];
      if (entry.dwGeneration == dwGeneration && entry.bScoped) entry.key.pTag = nullptr;
    }
    scoped.clear();
  }

  int OpenFrame() {
    const size_t needed = static_cast<size_t>(iFrames + 1);
    if (frameUnfollowed.size() < needed) {
      frames.resize(needed * 2 * words);
      frameUnfollowed.resize(needed * 2);
      frameScoped.resize(needed * 2);
    }
    std::fill_n(FrameReads(iFrames), words, uint64_t{0});
    frameUnfollowed[static_cast<size_t>(iFrames)] = 0;
    frameScoped[static_cast<size_t>(iFrames)] = 0;
    t_pWorking = this;
    return iFrames++;
  }

  // Closes frame (the innermost) and passes its reads to the read around it.
  void CloseFrame(int frame) {
    if (frame != iFrames - 1) return;  // not this thread's frames any more (the scope was reset)
    if (--iFrames == 0) t_pWorking = nullptr;
    PassOn(FrameReads(frame), frameUnfollowed[static_cast<size_t>(frame)], frameScoped[static_cast<size_t>(frame)]);
  }

  // The innermost frame read the setting with this memo index.
  void Note(int32_t iMemoIndex) {
    const size_t frame = static_cast<size_t>(iFrames - 1);
    if (iMemoIndex < 0 || iMemoIndex >= iFollowed) {
      frameUnfollowed[frame] = true;
      return;
    }
    const size_t w = static_cast<size_t>(iMemoIndex / kWordBits);
    const uint64_t bit = uint64_t{1} << (iMemoIndex % kWordBits);
    FrameReads(iFrames - 1)[w] |= bit;
    if (!storing.empty() && (storingBits[w] & bit)) frameUnfollowed[frame] = true;
  }

  // Drops every kept value that read the setting with this memo index.
  void Drop(int32_t iMemoIndex) {
    ++dwEpoch;
    const size_t w = static_cast<size_t>(iMemoIndex / kWordBits);
    const uint64_t bit = uint64_t{1} << (iMemoIndex % kWordBits);
    std::vector<uint16_t>& list = readers[static_cast<size_t>(iMemoIndex)];
    for (uint16_t slot : list) {
      Entry& entry = entries[slot];
      if (entry.dwGeneration == dwGeneration && (EntryReads(slot)[w] & bit)) entry.key.pTag = nullptr;
    }
    list.clear();  // left in readIndices: cleared again with the others
  }

  // An own store of the setting with this memo index begins or ends: what read it is dropped.
  void BeginStore(int32_t iMemoIndex) {
    Drop(iMemoIndex);
    storing.push_back(iMemoIndex);
    storingBits[static_cast<size_t>(iMemoIndex / kWordBits)] |= uint64_t{1} << (iMemoIndex % kWordBits);
  }
  void EndStore(int32_t iMemoIndex) {
    const auto it = std::find(storing.rbegin(), storing.rend(), iMemoIndex);
    if (it == storing.rend()) return;  // not this scope's store (the scope was reset)
    storing.erase(std::next(it).base());
    if (std::find(storing.begin(), storing.end(), iMemoIndex) == storing.end())
      storingBits[static_cast<size_t>(iMemoIndex / kWordBits)] &= ~(uint64_t{1} << (iMemoIndex % kWordBits));
    Drop(iMemoIndex);
  }
};

thread_local std::unique_ptr<State> t_pState;

// Whether the memo is in use on its thread: a scope open and no change running.
bool IsOn(const State& state) { return state.iScopes > 0 && state.iChanges == 0; }

State* Active() {
  State* state = t_pState.get();
  return state && IsOn(*state) ? state : nullptr;
}

// The stores the driver's log names, the last ended first.
constexpr uint32_t kLogged = SDKTagDriverC::SettingStores::kLogSize;

// Whether a store of the driver's settings runs on another thread.
bool OthersStoring(const State& state, SDKTagDriverC::SettingStores& stores) {
  return stores.running.load() != state.lOwnStores;
}

// Takes the driver's counts as they stand as seen (the memo is empty, or holds nothing they reach).
void SeeAll(State& state) {
  state.dwEndedSeen = state.pStores ? state.pStores->ended.load() : 0;
  state.dwChangesSeen = state.pStores ? state.pStores->changes.load() : 0;
}

// The memo caught up with the stores of the driver's settings and the changes of what they read
// made since it last did, on another thread (or on this one, outside a scope): for each store
// the log still names, the values that read its setting are dropped; after a change, or more
// stores than the log holds, or a store that names no setting, the memo empties. False while
// another thread's store runs (nothing can be kept or used then).
bool CatchUp(State& state) {
  if (!state.pDriver) return false;
  SDKTagDriverC::SettingStores& stores = *state.pStores;
  if (OthersStoring(state, stores)) return false;
  const uint32_t ended = stores.ended.load();
  const uint32_t changes = stores.changes.load();
  if (ended == state.dwEndedSeen && changes == state.dwChangesSeen) return true;
  bool bEmpty = changes != state.dwChangesSeen || ended - state.dwEndedSeen > kLogged;
  for (uint32_t n = state.dwEndedSeen; !bEmpty && n != ended; ++n) {
    // An entry of another store (not written yet, or written over) counts as naming no setting.
    const uint64_t entry = stores.log[n % kLogged].load();
    const auto iMemoIndex = static_cast<int32_t>(static_cast<uint32_t>(entry));
    bEmpty = entry >> 32 != n || iMemoIndex < 0 || iMemoIndex >= state.iFollowed;
    if (!bEmpty) state.Drop(iMemoIndex);
  }
  if (bEmpty) state.Empty();
  state.dwEndedSeen = ended;
  state.dwChangesSeen = changes;
  return !OthersStoring(state, stores);
}

// Counts an ended store of this thread's for the other threads' memos of the driver, with the
// memo index of the setting it stored (-1: it may have changed more than one setting's values).
// The memo of this thread sees it as its own when it had seen every store before it; else it
// catches up with it as with the others'.
void CountStoreEnded(State* state, SDKTagDriverC::SettingStores& stores, int32_t iMemoIndex) {
  const uint32_t n = stores.ended.fetch_add(1);
  stores.log[n % kLogged].store(uint64_t{n} << 32 | static_cast<uint32_t>(iMemoIndex));
  if (state && state->pStores.get() == &stores && state->dwEndedSeen == n) state->dwEndedSeen = n + 1;
}

// Counts a change of what the driver's settings read that no store reports, as for a store.
void CountStateChange(State* state, SDKTagDriverC::SettingStores& stores) {
  const uint32_t n = stores.changes.fetch_add(1);
  if (state && state->pStores.get() == &stores && state->dwChangesSeen == n) state->dwChangesSeen = n + 1;
}

// A selector's stored value through the raw read, which notes the selector's value set: not a
// value the reads being worked out rest on.
bool RawRead(SDKTagLongC* pTag, int32_t& lValue) {
  State* const working = std::exchange(t_pWorking, nullptr);
  bool bRead = true;
  try {
    lValue = pTag->SDKTagLongC::GetLong(0);
  } catch (...) {
    bRead = false;
  }
  t_pWorking = working;
  return bRead;
}

// A selector's stored value, read without the checks (the key only has to tell states apart),
// or false where it cannot be read. A selector of the driver without selectors of its own keeps
// it as the first item of version 0 of the value set this thread uses (set, SDKTagC<T>::ActiveSet's
// answer); that item is read directly, else the raw read finds it.
inline bool RawValue(SDKTagLongC* pTag, const SDKTagDriverC* pDriver, int set, int32_t& lValue) {
  if (!pTag) {
    lValue = 0;
    return true;
  }
  if (pTag->GetSelectorCount() != 0 || pTag->GetDriver() != pDriver) return RawRead(pTag, lValue);
  const SDKLongC* item = pTag->PeekFirstItem(set);
  if (!item) return false;
  lValue = *item;
  return true;
}

// The key of a read of tag at index, or false where no key can be made (no scope's driver, a
// tag of another driver, selectors that cannot be read).
bool MakeKey(State& state, SDKTagBaseC& tag, int32_t index, bool bRational, Key& key) {
  SDKTagDriverC* const driver = state.pDriver;
  if (!driver || tag.GetDriver() != driver) return false;
  key.bScanning = driver->IsScanning();
  // SDKTagC<T>::ActiveSet for the driver's tags, worked out once for both selectors.
  key.bAlternate = key.bScanning && driver->IsOwnerThread();
  const int set = key.bAlternate ? SDKTagLongC::kAlternateSet : SDKTagLongC::kMainSet;
  if (!RawValue(state.pWindow, driver, set, key.lWindow) || !RawValue(state.pSubWindow, driver, set, key.lSubWindow))
    return false;
  key.pTag = &tag;
  key.index = index;
  key.bRational = bRational;
  key.bFullAccess = driver->GetIgnoreAvailability();
  key.lState = driver->GetReadState();
  return true;
}

// Whether two keys are the same: every part compared at once, without a branch for each.
bool Same(const Key& a, const Key& b) {
  const uint64_t parts = (reinterpret_cast<uintptr_t>(a.pTag) ^ reinterpret_cast<uintptr_t>(b.pTag)) |
                         static_cast<uint32_t>(a.index ^ b.index) | static_cast<uint32_t>(a.lWindow ^ b.lWindow) |
                         static_cast<uint32_t>(a.lSubWindow ^ b.lSubWindow) | static_cast<uint32_t>(a.lState ^ b.lState);
  const uint32_t flags = (static_cast<uint32_t>(a.bRational) ^ static_cast<uint32_t>(b.bRational)) |
                         (static_cast<uint32_t>(a.bFullAccess) ^ static_cast<uint32_t>(b.bFullAccess)) |
                         (static_cast<uint32_t>(a.bScanning) ^ static_cast<uint32_t>(b.bScanning)) |
                         (static_cast<uint32_t>(a.bAlternate) ^ static_cast<uint32_t>(b.bAlternate));
  return (parts | flags) == 0;
}

uint64_t Hash(const Key& key) {
  uint64_t h = reinterpret_cast<uintptr_t>(key.pTag) >> 3;
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.index);
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.lWindow) ^ static_cast<uint64_t>(static_cast<uint32_t>(key.lSubWindow)) << 32;
  h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(key.lState);
  h = h * 0x9E3779B97F4A7C15ull ^ (static_cast<uint32_t>(key.bRational) | key.bFullAccess << 8 | key.bScanning << 9 |
                                      key.bAlternate << 10);
  return h * 0x9E3779B97F4A7C15ull;
}

size_t Slot(const State& state, const Key& key) { return static_cast<size_t>(Hash(key) >> 40) & (state.slots - 1); }

// The slot of the entry kept under key, or state.slots.
size_t Find(const State& state, const Key& key) {
  const size_t first = Slot(state, key);
  for (size_t i = 0; i < kProbe; ++i) {
    const size_t slot = (first + i) & (state.slots - 1);
    const Entry& entry = state.entries[slot];
    if (entry.dwGeneration != state.dwGeneration) return state.slots;
    if (Same(entry.key, key)) return slot;
  }
  return state.slots;
}

void Put(State& state, const Key& key, const SDKRatC& value, const uint64_t* reads, bool bScoped) {
  const size_t first = Slot(state, key);
  size_t target = first;
  for (size_t i = 0; i < kProbe; ++i) {
    const size_t slot = (first + i) & (state.slots - 1);
    const Entry& entry = state.entries[slot];
    if (entry.dwGeneration != state.dwGeneration || !entry.key.pTag || Same(entry.key, key)) {
      target = slot;
      break;
    }
  }
  if (state.entries[target].dwGeneration != state.dwGeneration) state.used.push_back(static_cast<uint16_t>(target));
  state.entries[target] = {key, state.dwGeneration, value, bScoped};
  if (bScoped) state.scoped.push_back(static_cast<uint16_t>(target));
  std::copy_n(reads, state.words, state.EntryReads(target));
  state.AddReaders(target, reads);
}

// A table twice the size, holding the values kept in this generation.
void Grow(State& state) {
  std::vector<Entry> entries(state.slots * 2);
  std::vector<uint64_t> reads(state.slots * 2 * state.words);
  std::vector<uint16_t> used;
  used.reserve(state.used.size());
  std::swap(entries, state.entries);
  std::swap(reads, state.reads);
  std::swap(used, state.used);
  state.ForgetReaders();
  state.scoped.clear();
  const uint32_t generation = state.dwGeneration;
  state.slots *= 2;
  state.dwGeneration = 1;  // the new table holds no other generation
  for (uint16_t slot : used) {
    const Entry& entry = entries[slot];
    if (entry.dwGeneration == generation && entry.key.pTag)
      Put(state, entry.key, entry.value, &reads[slot * state.words], entry.bScoped);
  }
}

void Keep(State& state, const Key& key, const SDKRatC& value, const uint64_t* reads, bool bScoped) {
  if (state.used.size() * 2 >= state.slots && state.slots < kMaxSlots) {
    // reads may lie in the frames, never in the table that moves.
    Grow(state);
  }
  Put(state, key, value, reads, bScoped);
}

SDKTagLongC* StoredLongsOf(SDKTagBaseC* pTag) { return pTag ? pTag->StoredLongs() : nullptr; }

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
  state.pWindow = StoredLongsOf(pDriver ? pDriver->GetWindowTag() : nullptr);
  state.pSubWindow = StoredLongsOf(pDriver ? pDriver->GetSubWindowTag() : nullptr);
  state.lOwnStores = 0;
  // The values kept for the same driver go on; what changed since shows in its counts (CatchUp).
  // While a batch runs, its page flow moves states the settings read on every other thread
  // without a report: there each scope starts from nothing.
  if (!pDriver || state.pStores.get() != &pDriver->GetSettingStores() ||
      (pDriver->IsScanning() && !pDriver->IsOwnerThread())) {
    state.pStores = pDriver ? pDriver->GetSettingStoresShared() : nullptr;
    SeeAll(state);
    state.Empty();
  }
  state.Follow(pDriver);
}

SDKReadMemoC::Scope::~Scope() {
  State& state = *t_pState;
  // What rests on a state that holds for one scope (the scanner's answers) goes when any scope
  // closes: the scan thread's steps run as scopes inside the scope of their batch.
  state.DropScoped();
  if (--state.iScopes > 0) return;
  state.pDriver = nullptr;
  state.pWindow = state.pSubWindow = nullptr;
}

namespace {

// The change's tag when the memo can follow its store: a tag of the scope's driver, whose memo
// index the reads record.
bool Followed(const State& state, const SDKTagBaseC& tag, int32_t iMemoIndex) {
  return state.pDriver && tag.GetDriver() == state.pDriver && iMemoIndex >= 0 && iMemoIndex < state.iFollowed;
}

}  // namespace

bool SDKReadMemoC::Change::CountStore(SDKTagBaseC& tag) {
  SDKTagDriverC* driver = tag.GetDriver();
  // The selected window is part of every key.
  if (driver && (&tag == driver->GetWindowTag() || &tag == driver->GetSubWindowTag())) return false;
  if (driver) {
    // Counted for the memos of the other threads, whether or not this one has a scope open.
    State* state = t_pState.get();
    m_pStores = &driver->GetSettingStores();
    ++m_pStores->running;
    if (state && state->iScopes > 0 && state->pDriver == driver) {
      ++state->lOwnStores;
      m_bOwnStore = true;
    }
  }
  return true;
}

void SDKReadMemoC::Change::TurnOff() {
  State* state = t_pState.get();
  if (!state || state->iScopes == 0) return;
  ++state->iChanges;
  m_bCounted = true;
}

SDKReadMemoC::Change::Change(SDKTagBaseC& tag) {
  if (CountStore(tag)) TurnOff();
}

SDKReadMemoC::Change::Change(SDKTagBaseC& tag, RawStore store) {
  if (!CountStore(tag)) return;
  m_iLogged = store.iMemoIndex;
  TurnOff();
  if (m_bCounted && Followed(*t_pState, tag, store.iMemoIndex)) m_iStored = store.iMemoIndex;
}

SDKReadMemoC::Change::Change(SDKTagBaseC& tag, OwnStore store) {
  if (!store.bOwn || !CountStore(tag)) return;
  m_iLogged = tag.GetMemoIndex();
  State* state = Active();
  const int32_t iMemoIndex = tag.GetMemoIndex();
  if (state && Followed(*state, tag, iMemoIndex)) {
    m_iStoring = iMemoIndex;
    state->BeginStore(iMemoIndex);
  } else {
    TurnOff();
  }
}

SDKReadMemoC::Change::Change(SDKTagDriverC* pReported) : m_pReported(pReported) {
  TurnOff();
  if (State* state = t_pState.get(); state && !m_bCounted) {
    // The values kept from the scopes before: gone now, and again when the change ends (a scope
    // opened inside it kept its values past it).
    state->Empty();
    m_bKeptEmptied = true;
  }
}

SDKReadMemoC::Change::~Change() {
  if (m_pStores) {
    // This thread's own store inside its open scope is seen here; another thread's ended since
    // the memo last caught up still empties it. Outside a scope it empties this thread's memo too.
    CountStoreEnded(m_bOwnStore ? t_pState.get() : nullptr, *m_pStores, m_iLogged);
    --m_pStores->running;
    if (m_bOwnStore) --t_pState->lOwnStores;
  }
  if (m_pReported) CountStateChange(t_pState.get(), m_pReported->GetSettingStores());
  if (m_bKeptEmptied && t_pState) t_pState->Empty();
  if (m_iStoring >= 0) {
    State* state = t_pState.get();
    if (state && state->iScopes > 0) state->EndStore(m_iStoring);
    return;
  }
  if (!m_bCounted) return;
  State& state = *t_pState;
  --state.iChanges;
  if (m_iStored >= 0) {
    state.Drop(m_iStored);
  } else {
    state.Empty();
  }
}

void SDKReadMemoC::StateChanged() {
  State* state = t_pState.get();
  if (!state) return;
  if (state->pStores) CountStateChange(state, *state->pStores);
  state->Empty();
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
  m_pState = state;
  m_dwEpoch = state->dwEpoch;
  const size_t slot = Find(*state, m_key);
  if (slot != state->slots) {
    const Entry& entry = state->entries[slot];
    m_bKept = true;
    m_kept = entry.value;
    // The read around this one rests on what the kept value read.
    state->PassOn(state->EntryReads(slot), false, entry.bScoped);
    m_bServes = !IsChecking();
    if (m_bServes) return;
  }
  m_iFrame = state->OpenFrame();
  // The value rests on the tag itself, wherever its class keeps it: its own store drops it.
  const int32_t iSelf = tag.GetMemoIndex();
  if (iSelf >= 0 && iSelf < state->iFollowed) state->Note(iSelf);
}

SDKReadMemoC::Lookup::~Lookup() {
  if (m_iFrame >= 0) static_cast<State*>(m_pState)->CloseFrame(m_iFrame);
}

void SDKReadMemoC::Lookup::Keep(const SDKRatC& value) {
  // Nothing to keep or compare without a key; the next lookup catches up with other threads.
  if (!m_pState) return;
  State* const state = static_cast<State*>(m_pState);
  bool bFollowed = false;
  bool bScoped = false;
  if (m_iFrame >= 0 && m_iFrame == state->iFrames - 1) {
    bFollowed = !state->frameUnfollowed[static_cast<size_t>(m_iFrame)];
    bScoped = state->frameScoped[static_cast<size_t>(m_iFrame)];
    state->CloseFrame(m_iFrame);
  }
  const int frame = m_iFrame;
  m_iFrame = -1;
  // A change (here or on another thread) since the lookup: what was kept, and what was worked
  // out, may rest on values from before it.
  const bool bChanged = !IsOn(*state) || !CatchUp(*state) || state->dwEpoch != m_dwEpoch;
  if (m_bKept) {
    // The checking mode: the same terms, or a store went unreported.
    const bool bSame = m_kept.GetNumerator() == value.GetNumerator() && m_kept.GetDenominator() == value.GetDenominator();
    if (!bSame && !bChanged) Stale(m_tag);
    return;
  }
  // The frame just closed still holds this read's own reads.
  if (bFollowed && !bChanged) ::Keep(*state, m_key, value, state->FrameReads(frame), bScoped);
}

bool SDKReadMemoC::IsActive() { return Active() != nullptr; }

void SDKReadMemoC::NoteRead(int32_t iMemoIndex) {
  if (State* state = t_pWorking) state->Note(iMemoIndex);
}

void SDKReadMemoC::NoteStateRead() {
  if (State* state = t_pWorking) state->Note(-1);
}

void SDKReadMemoC::NoteScopeRead() {
  if (State* state = t_pWorking) state->frameScoped[static_cast<size_t>(state->iFrames - 1)] = true;
}

bool SDKReadMemoC::IsChecking() {
  static const bool bChecking = std::getenv("KM_READ_MEMO_CHECK") != nullptr;
  return bChecking;
}
