// SDKReadMemoC: the validated values read during one host request, kept so that a setting many
// others depend on is worked out once per request instead of once per dependant.
//
// A validated read (GetLongCheck, GetRationalCheck) reaches other settings: its availability,
// its choice, the window rule, and each of those reaches further. Without a memo one read of a
// scan-area setting works the same settings out thousands of times.
//
// While a Scope is open on a thread, the result of each validated read on that thread is kept
// under the tag, the index, the raw values of the Window and SubWindow selectors, and the
// driver's full-access and scanning flags. A Change on the thread (a value stored, a length, a
// restore, a setting's own store or default, a request that is not a setting's) turns the memo
// off for as long as it runs and empties it when it ends; the reads a set makes before it stores
// still use the memo. Stores of the window selectors themselves only move the key: the validated
// reads select window 1 and back again for every per-window setting.
//
// Only the thread that opened the scope uses it: the scan thread reads its own copy of the
// values and never sees the host thread's memo.
#pragma once

#include <cstdint>

#include "kit/tags/SDKRatC.h"

class SDKTagBaseC;
class SDKTagDriverC;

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
  };

  // Inside a change, the memo on again (and empty) for a stretch that only makes validated reads
  // and the kit's raw stores, which report themselves; off again (and empty) afterwards.
  class Resume {
   public:
    Resume();
    ~Resume();
    Resume(const Resume&) = delete;
    Resume& operator=(const Resume&) = delete;

   private:
    int m_iChanges = -1;  // the changes running outside, put back at the end; -1: no scope
  };

  // The validated value kept for the tag at index, if any.
  static bool FindLong(SDKTagBaseC& tag, int32_t index, int32_t& lValue);
  static bool FindRational(SDKTagBaseC& tag, int32_t index, SDKRatC& value);
  // Keeps a validated value (nothing while no scope is open or a change runs).
  static void KeepLong(SDKTagBaseC& tag, int32_t index, int32_t lValue);
  static void KeepRational(SDKTagBaseC& tag, int32_t index, const SDKRatC& value);

  // Whether a scope is open on this thread (and no change runs).
  static bool IsActive();

  // The checking mode (KM_READ_MEMO_CHECK set in the environment): every kept value is worked
  // out again and compared, and a difference ends the process with the tag's name, so a test
  // run finds a store the memo was not told about.
  static bool IsChecking();
  static void Check(SDKTagBaseC& tag, bool bSame);
};
