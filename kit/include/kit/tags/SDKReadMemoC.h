// SDKReadMemoC: the validated values read during one host request, kept so that a setting many
// others depend on is worked out once per request instead of once per dependant.
//
// A validated read (GetLongCheck, GetRationalCheck) reaches other settings: its availability,
// its choice, the window rule, and each of those reaches further. Without a memo one read of a
// scan-area setting works the same settings out thousands of times.
//
// While a Scope is open on a thread, the result of each validated read on that thread is kept
// under the tag, the index, the raw values of the Window and SubWindow selectors, the driver's
// own state that settings read (SDKTagDriverC::GetReadState) and its full-access and scanning
// flags. A Change on the thread (a value stored, a length, a
// restore, a setting's own store or default, a request that is not a setting's) turns the memo
// off for as long as it runs and empties it when it ends; the reads a set makes before it stores
// still use the memo. Stores of the window selectors themselves only move the key: the validated
// reads select window 1 and back again for every per-window setting.
//
// Only the thread that opened the scope uses it. Stores on other threads reach it through the
// driver's count of stores (SDKTagDriverC::GetSettingStores): while one runs the memo is not used,
// and once one ended the memo is emptied. The scan thread opens a scope for each of its steps.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagDriverC.h"

class SDKTagBaseC;

class SDKReadMemoC {
 public:
  // Opens the memo on this thread for the driver's tags (scopes nest; the outermost one empties
  // the memo when it closes).
  class Scope {
   public:
    explicit Scope(SDKTagDriverC* pDriver);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  // Marks a change of the tag's value: the memo is off while it runs and empty afterwards. A
  // change of the Window or SubWindow tag leaves the memo as it is.
  class Change {
   public:
    // bCounts false: no change (a store the kit's own stores report).
    explicit Change(SDKTagBaseC& tag, bool bCounts = true);
    // A change of anything the driver's settings may read (a request that is not a read).
    Change();
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    bool m_bCounted = false;
    SDKTagDriverC::SettingStores* m_pStores = nullptr;  // the driver's count of stores, when it has one
    bool m_bOwnStore = false;  // counted as this thread's own store for its open scope
  };

  // Inside a change, the memo on again (and empty) for a stretch that only makes validated reads
  // and the kit's raw stores, which report themselves; off again (and empty) afterwards. Outside
  // a change the memo is on and sound already: nothing is emptied.
  class Resume {
   public:
    Resume();
    ~Resume();
    Resume(const Resume&) = delete;
    Resume& operator=(const Resume&) = delete;

   private:
    int m_iChanges = -1;  // the changes running outside, put back at the end; -1: none ran
  };

  // A validated read of the tag at index (an int32_t or an SDKRatC) through the memo: the value
  // kept, else work()'s, kept when no change ran meanwhile.
  template <class Work>
  static auto Validated(SDKTagBaseC& tag, int32_t index, Work work) -> decltype(work()) {
    using Value = decltype(work());
    static_assert(std::is_same_v<Value, int32_t> || std::is_same_v<Value, SDKRatC>);
    Lookup lookup(tag, index, std::is_same_v<Value, SDKRatC>);
    if (lookup.IsKept() && !IsChecking()) {
      if constexpr (std::is_same_v<Value, int32_t>) {
        return lookup.Kept().GetNumerator();
      } else {
        return lookup.Kept();
      }
    }
    const Value value = work();
    lookup.Keep(SDKRatC(value));
    return value;
  }

  // Whether a scope is open on this thread (and no change runs).
  static bool IsActive();

  // The checking mode (KM_READ_MEMO_CHECK set in the environment): every kept value is worked
  // out again and compared, and a difference ends the process with the tag's name, so a test
  // run finds a store the memo was not told about.
  static bool IsChecking();

  // What a kept value is kept under: everything a validated read's result depends on besides
  // the values themselves.
  struct Key {
    const SDKTagBaseC* pTag = nullptr;
    int32_t index = 0;
    int32_t lWindow = 0;
    int32_t lSubWindow = 0;
    int32_t lState = 0;  // the driver's GetReadState
    bool bRational = false;
    bool bFullAccess = false;
    bool bScanning = false;

    bool operator==(const Key&) const = default;
  };

 private:
  // One read's key and what the memo holds under it, made once for the lookup and the keeping.
  class Lookup {
   public:
    Lookup(SDKTagBaseC& tag, int32_t index, bool bRational);
    bool IsKept() const { return m_bKept; }
    const SDKRatC& Kept() const { return m_kept; }
    // Keeps the value worked out, unless the memo changed since the lookup; in the checking
    // mode, compares it with the value kept.
    void Keep(const SDKRatC& value);

   private:
    SDKTagBaseC& m_tag;
    Key m_key;
    bool m_bKeyed = false;  // a scope was open, no change ran and the key could be made
    bool m_bKept = false;
    uint32_t m_dwGeneration = 0;
    SDKRatC m_kept;
  };
};
