// SDKReadMemoC: the validated values read by host requests and scan steps, kept so that a
// setting many others depend on is worked out once instead of once per dependant, and once for
// a run of requests or steps between which it did not change.
//
// A validated read (GetLongCheck, GetRationalCheck) reaches other settings: its availability,
// its choice, the window rule, and each of those reaches further. Without a memo one read of a
// scan-area setting works the same settings out thousands of times.
//
// While a Scope is open on a thread, the result of each validated read on that thread is kept
// under the tag, the index, the raw values of the Window and SubWindow selectors, the set of
// values the thread reads (the scan thread's own while it scans, which a thread made its owner
// for a while reads too), the driver's own state that settings read (SDKTagDriverC::GetReadState: the page flow's states) and its
// full-access and scanning flags. Each kept value also remembers which settings' stored values
// its work read: those its own work read from the kit's value tables (SDKTagC<T>, which reports
// every access) and those the validated reads nested in it read, whether worked out or found kept.
//
// What a store makes stale is dropped, and the memo stays on around it:
// - a raw store of a setting's values in the kit's value tables (a value, a length, the kit's
//   restore) drops the values that read that setting; the memo is off only for the store itself;
// - a setting's own store (a class that stores, restores, sets its length or default its own
//   way: SDKTagStoreTraits.h) drops the values that read the setting, through its value tables
//   or through its validated reads, when it begins and when it ends; while it runs nothing that
//   reads the setting is kept. What it stores into other settings drops as their stores do; what
//   it changes besides the settings (a value the driver keeps, a state that settings read) it
//   reports where it changes it (StateChanged), which empties the memo;
// - a change of a tag the memo cannot follow (of another driver, without a memo index, or its
//   tables built anew) and a request that is not a setting's turn the memo off while they run
//   and empty it when they end.
// A value worked out across a drop or an empty is not kept. Stores of the window selectors
// themselves only move the key: the validated reads select window 1 and back again for every
// per-window setting.
//
// Only the thread that opened the scope uses it. Stores on other threads reach it through the
// driver's count of stores (SDKTagDriverC::GetSettingStores): while one runs the memo is not used,
// and once one ended the values that read its setting are dropped, as the driver's log of the
// last stores names it; the memo empties after more stores than the log holds, and after a store
// that names no setting (a tag whose tables were built anew, or without a memo index).
//
// When the outermost scope closes, the memo keeps its values for the next scope on the thread
// (the next host request, the scan thread's next step or its next batch) with the same driver.
// What changed in between reaches it through the driver's counts: a store of one of its settings
// on any thread (this one's included, outside a scope) drops the values that read the setting; a
// state change reported with StateChanged on any thread whose memo served the driver empties it;
// so does, on this thread, a request that is not a setting's, and on every thread one that is
// neither a setting's nor the page flow's (ZonMain). A batch's own copy of the settings
// (the alternate set: SDKTagC<T>::CreateVersions) is a store of a setting only where the next
// batch's copy holds other values than the one the last batch released (or levels were left
// saved on it): the values the scan thread read from one batch's copy serve the next batch's
// where they are the same. A
// scope of another driver, or of a driver made where an ended one was (the memo holds the ended
// one's counts, so none takes their address), starts from nothing; so does every scope of a
// thread other than the scan thread while a batch runs, whose page flow moves states that
// settings read without a report. A value that read a state holding for one scope at most (the
// scanner's answers, a clock, a latch: NoteScopeRead) goes when a scope closes, nested ones
// included: the scan thread opens a scope for its batch and one for each of its steps inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagDriverC.h"

class SDKTagBaseC;

class SDKReadMemoC {
 public:
  // Opens the memo on this thread for the driver's tags (scopes nest; what the outermost one
  // kept stays for the next scope of the same driver, unless a change in between empties it).
  class Scope {
   public:
    explicit Scope(SDKTagDriverC* pDriver);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  // A raw store of a setting's values in the kit's value tables: the setting's memo index
  // (SDKTagBaseC::GetMemoIndex), -1 where it has none.
  struct RawStore {
    int32_t iMemoIndex = -1;
  };
  // A store through the setting's own class: bOwn false where the class keeps the kit's own
  // store, which reports itself.
  struct OwnStore {
    bool bOwn = true;
  };

  // Marks a change of the tag. A change of the Window or SubWindow tag leaves the memo as it is.
  class Change {
   public:
    // Anything about the tag may have changed (its tables built anew): the memo is off while it
    // runs and empty afterwards.
    explicit Change(SDKTagBaseC& tag);
    // Only the tag's values in the kit's value tables change: the memo is off while it runs and
    // afterwards drops the values that read them (it empties where it cannot tell them apart: a
    // tag of another driver, or without a memo index).
    Change(SDKTagBaseC& tag, RawStore store);
    // The tag's own store: the values that read the tag are dropped before and after it, and the
    // memo stays on for the other settings while it runs.
    Change(SDKTagBaseC& tag, OwnStore store);
    // A change of anything the driver's settings may read (a request that is not a setting's):
    // the memo of this thread is off while it runs and empty afterwards (a memo kept between
    // scopes empties when it begins and ends). What it changes reaches other threads' memos
    // through the stores it makes and the state changes it reports; with pReported, it also counts
    // as a state change of that driver's for every thread's memo when it ends.
    explicit Change(SDKTagDriverC* pReported = nullptr);
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

   private:
    // Counts the store of the tag's driver for the memos of every thread; false for the window
    // selectors, which are part of the key.
    bool CountStore(SDKTagBaseC& tag);
    // Turns the memo off until the change ends.
    void TurnOff();

    bool m_bCounted = false;
    SDKTagDriverC::SettingStores* m_pStores = nullptr;  // the driver's count of stores, when it has one
    bool m_bOwnStore = false;  // counted as this thread's own store for its open scope
    int32_t m_iStored = -1;    // the memo index whose readers a raw store drops; -1: empties the memo
    int32_t m_iStoring = -1;   // the memo index an own store keeps from being kept while it runs
    int32_t m_iLogged = -1;    // the memo index the driver's log of stores names; -1: any setting
    bool m_bKeptEmptied = false;  // ran outside a scope: the memo kept between scopes empties at the end
    SDKTagDriverC* m_pReported = nullptr;  // the driver whose memos empty when the change ends
  };

  // The validated read being worked out on this thread reads a state of the driver that changes
  // without a report (a state the page flow moves, or one the read itself moves): neither its
  // value nor those of the reads around it are kept.
  static void NoteStateRead();

  // The validated read being worked out on this thread reads a state that holds for one request
  // or scan step at most (a clock, a latch the read takes, the scanner's panel or memory): its
  // value and those of the reads around it are kept while the scope is open, never past it.
  static void NoteScopeRead();

  // The driver's state that settings read changed here outside the settings' value tables (a
  // value a setting keeps in the driver or its private data): the memo of this thread empties,
  // and those of other threads at their next read (of the driver this thread's memo served last;
  // inside a store also when the store ends).
  static void StateChanged();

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
    if (lookup.Serves()) {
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

  // Notes that the innermost validated read being worked out on this thread read the stored
  // values of the setting with this memo index (-1: a setting the memo cannot follow, so the
  // read's value is not kept).
  static void NoteRead(int32_t iMemoIndex);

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
    bool bAlternate = false;  // read from the scan thread's own values (SDKTagC<T>::ActiveSet)

    bool operator==(const Key&) const = default;
  };

 private:
  // One read's key and what the memo holds under it, made once for the lookup and the keeping.
  class Lookup {
   public:
    // A kept value's reads pass to the read around this one; otherwise (and in the checking
    // mode) this read's own work is followed from here on.
    Lookup(SDKTagBaseC& tag, int32_t index, bool bRational);
    // A work that failed: what it read passes to the read around it.
    ~Lookup();
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    // The value kept is the read's answer (outside the checking mode, which works it out again).
    bool Serves() const { return m_bServes; }
    const SDKRatC& Kept() const { return m_kept; }
    // Keeps the value worked out with the settings its work read, unless the memo changed since
    // the lookup; in the checking mode, compares it with the value kept.
    void Keep(const SDKRatC& value);

   private:
    SDKTagBaseC& m_tag;
    Key m_key;
    // This thread's memo (it lives as long as the thread), where a scope was open, no change ran
    // and the key could be made; null otherwise.
    void* m_pState = nullptr;
    bool m_bKept = false;
    bool m_bServes = false;
    uint32_t m_dwEpoch = 0;  // the memo's count of changes at the lookup
    int m_iFrame = -1;       // the depth of this read's own reads, while they are followed
    SDKRatC m_kept;
  };
};
