// What a fuzz target of the driver needs once per process: a private root with the driver
// library, the scanner services and the maker's libraries; a simulated KM-310 with a few small
// pages per input (its reset fills the feeder again); and the driver loaded as a host loads it,
// one instance opened and one started, kept from input to input.
//
// Each input puts back what it changed (Reset): a batch it began is ended, the simulated scanner
// is reset, the values it saved and left on the settings' stacks are dropped, and the settings it
// touched go back to their defaults (and the started instance's small pages are set again, and
// scanned once where a scan began under other settings: the driver keeps the last scan's image
// settings; its record of the last error a request met goes back to what its set-up left), so
// that what an input does does not depend on the inputs before it. An input that
// changes every setting at once is put back through the driver's own restore, from a save of
// every setting the target makes before it (Changes::restoreAll), above which the levels the
// input's own saves left are dropped first; or, where the input's own use of the settings' stacks
// leaves no room for that save, by putting every setting back to its default (Changes::defaultAll).
// What the driver cannot be asked to undo makes the rig replace that instance. Count names each
// costly path taken, and Timer the time of each part of the work, so that a run shows what its
// inputs cost (KM_FUZZ_COUNTS).
//
// A started driver's keep-alive timer ticks a fixed period after its start, and each period
// after, and sends TEST UNIT READY when the tick falls inside a batch. A new instance's first tick
// comes a whole period after its start, so an input on one never meets it; the kept started
// instance is therefore made anew once it has been kept for kStartedLifetime, so that with an
// input's longest run (the fuzzer's time-out) it is still younger than the period at the end of
// any input. (Reset cannot restart that timer: only the driver's start sets it.)
//
// The maker's virtual scanner serves one started driver at a time: an input that tests a start
// releases the kept started instance first (ReleaseStarted), and the next input that wants it
// gets a new one, unless the further instance's start went as a kept instance's does and it is
// kept in its place (AdoptStarted). NewInstance makes such an instance, set up as the kept ones;
// the check mode (Transcript.h) compares an input's run on the kept instances with its run on new
// ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devsim/Target.h"
#include "scan/DriverHost.h"
#include "support/Transcript.h"

namespace km::fuzz {

// What an input changed in a driver instance, so that the rig puts back only that.
struct InputChanges {
  std::set<uint16_t> tags;  // settings set, defaulted or restored one by one (some may not be the
                            // driver's: a set request for a tag it does not have answers as if it stored)
  bool savedValues = false; // values saved on the settings' own stacks
  int savesOfAll = 0;       // saves of every setting at once
  std::set<uint16_t> savedTags; // settings saved one by one
  bool restoreAll = false;  // the rig saved every setting before the input: its restore puts them back
  // With restoreAll: the levels the input's own saves left above the rig's save, on every setting
  // and on single settings beyond those; the rig drops them before its restore.
  int levelsOnAll = 0;
  std::map<uint16_t, int> levelsOnTag;
  // With restoreAll: the settings whose levels of the rig's save the rig dropped before the
  // input's restore or drop of them (which then found none, as on a fresh instance): they go back
  // to their defaults after the restore.
  std::set<uint16_t> droppedTags;
  // Every setting goes back to its default after the input (which changes every setting at once
  // where the rig could not save them), after the levels its own saves left.
  bool defaultAll = false;
  bool everySetting = false; // every setting (or every per-window one) changed at once
  bool defaultedAll = false; // every setting put to its default by the input (ZON_TAG_SET_DEFAULT of
                             // tag 0): the small pages are set again after the settings it noted
  bool chain = false;       // the next element of the chain
  bool paint = false;       // the paint callback
  bool errorTag = false;    // the host's error tag
  bool batch = false;       // a batch request: the batch may be running
  bool batchEnded = false;  // the last batch request was an end of the stack that the driver took
  bool pagesCleared = false; // the batch was ended, and the pages its end cleared are still counted
  // What the scan may have read changed (in a request that starts a batch or asks for a page: the
  // driver keeps the image settings it read for the next batch): every setting, changed or put to
  // its default before such a request; and the settings set, defaulted or restored one by one
  // before the last one.
  bool batchUnderChanges = false;
  std::set<uint16_t> tagsBeforeScan;
  const char* replace = nullptr; // what no request undoes, which makes a new instance: why
};

class FuzzRig {
 public:
  // The process's rig, made at the first call (from LLVMFuzzerInitialize, so the driver's
  // modules are loaded before the fuzzer counts coverage).
  static FuzzRig& Get();

  // The simulated scanner the drivers talk to.
  km::devsim::Km310& Scanner() { return *m_scanner; }
  // An instance that was opened and never started.
  km::tools::DriverHost& Opened() { return *m_opened; }
  // An instance that was opened, started and given small pages: black and white, 150 dpi, a
  // 2 x 2 inch area, and that scanned one of them; made anew when it was released.
  km::tools::DriverHost& Started();
  // Closes the kept started instance (when there is one), so that another instance can start.
  void ReleaseStarted();
  // The kept started instance replaced by a new one.
  km::tools::DriverHost& ReplaceStarted();
  // A further started instance made the kept one (none may be kept): given the small pages and
  // one page scanned, as NewInstance does.
  void AdoptStarted(std::unique_ptr<km::tools::DriverHost> host);
  // The kept opened instance replaced by a new one (after an input started or ended it).
  void ReplaceOpened();

  using Changes = InputChanges;

  // Counts one run of a costly path (an instance made, a scan, a restore...), named by `what`.
  // With KM_FUZZ_COUNTS set the counts are printed at exit, so that a run shows what its inputs
  // cost; without it nothing is counted (the fuzzer would take the names the count compares for
  // its dictionary, and mutate inputs with them).
  void Count(const char* what, uint64_t times = 1) {
    if (m_counting) m_counts[what] += times;
  }
  void Count(const std::string& what, uint64_t times = 1) {
    if (m_counting) m_counts[what] += times;
  }

  // With KM_FUZZ_COUNTS set, the wall time of a part of the inputs' work (the input's own
  // requests, the put-back...), summed under `what` and printed at exit beside the counts; a
  // timer that does nothing otherwise.
  class Timer {
   public:
    Timer(FuzzRig& rig, const char* what);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

   private:
    FuzzRig* m_rig;
    const char* m_what;
    std::chrono::steady_clock::time_point m_start;
  };

  // Whether the kept instance (the started one, or the opened one) has the tag, asked once per tag.
  bool HasTag(const km::tools::DriverHost& host, bool started, uint16_t tag) {
    return !TagsItHas(host, started, {tag}).empty();
  }

  // Whether a window swap (ZON_DRV_SWAP_WINDOWS) of the two windows may change the kept instance
  // (the started one, or the opened one). The swap refuses, before it changes anything, a window
  // outside the range that the instance's Window setting offers; where that setting offers no
  // range, any swap may change it.
  bool SwapMayChange(bool started, int32_t first, int32_t second) const {
    const WindowRange& windows = m_windows[started ? 1 : 0];
    auto in = [&](int32_t window) { return window >= windows.first && window <= windows.last; };
    return !windows.ranged || (in(first) && in(second));
  }

  // Drops every saved level of the tag.
  static void DropSavedLevels(const km::tools::DriverHost& host, uint16_t tag);

  // Ends what an input left running, resets the scanner and puts back what the input changed
  // in each kept instance. The transcript, when given, gets the commands the scanner received
  // before its first read of page data (support/Transcript.h): a batch's first commands show
  // what the driver kept of the batch before.
  void Reset(const Changes& started = {}, const Changes& opened = {}, Transcript* transcript = nullptr);

  // A further instance, opened, and when `start` started and given the small pages as Started()
  // was (the kept started instance must be released first); null when the driver refused (its
  // answer in *answer).
  std::unique_ptr<km::tools::DriverHost> NewInstance(bool start, int32_t* answer = nullptr);

  // A batch of one page, taken whole as a host takes it (without a chain element: the page's tags
  // are not wanted), then ended as a host ends it. The transcript, when given, gets every answer
  // and the page's bytes. What the rig must still send to end the batch (Changes::batch and
  // Changes::pagesCleared), as the answers tell it.
  Changes ScanOnePage(const km::tools::DriverHost& host, Transcript* transcript = nullptr);

  // Releases the kept started instance, opens and starts a further one: the start's own
  // conversation with the scanner (inquiry, mode pages, capability page...). The instance, null
  // when it refused to open or start (its answer in *answer).
  std::unique_ptr<km::tools::DriverHost> StartFurther(int32_t* answer = nullptr);

 private:
  FuzzRig();
  void SmallPages(const km::tools::DriverHost& host);
  // A started instance given the small pages and one page scanned.
  void SetUpStarted(const km::tools::DriverHost& host);
  void SmallPagesAgain(const km::tools::DriverHost& host);
  // The last error the driver recorded for the instance's requests.
  static int32_t LastError(const km::tools::DriverHost& host);
  // The tags among `tags` that the instance has (the kept started one or the opened one), asked
  // once per tag and kept.
  std::set<uint16_t> TagsItHas(const km::tools::DriverHost& host, bool started, const std::set<uint16_t>& tags);
  // The batch the input may have left running ended, with its next element emptied first.
  static void EndBatch(const km::tools::DriverHost& host, const Changes& changes);
  // What the input changed in the instance put back (after EndBatch); whether a setting was put
  // back one by one.
  bool PutBack(const km::tools::DriverHost& host, bool started, const Changes& changes);

  // The range of windows an instance's Window setting offers (ranged: more than one window).
  struct WindowRange {
    bool ranged = false;
    int32_t first = 0;
    int32_t last = 0;
  };
  // Reads the range from an instance no input has reached (an input may modify the setting's choice).
  static WindowRange ReadWindowRange(const km::tools::DriverHost& host);

  struct Root;
  std::unique_ptr<Root> m_root;
  std::shared_ptr<km::devsim::Km310> m_scanner;
  std::unique_ptr<km::tools::DriverHost> m_opened;
  std::unique_ptr<km::tools::DriverHost> m_started;
  // When the kept started instance started, and when the last further instance did (which
  // AdoptStarted may keep).
  std::chrono::steady_clock::time_point m_startedAt;
  std::chrono::steady_clock::time_point m_furtherStartedAt;
  int32_t m_startedLastError = 0;  // the last error the kept started instance's set-up left
  std::map<uint16_t, bool> m_hasTag[2];  // per instance (opened, started): whether it has the tag
  WindowRange m_windows[2];              // per instance (opened, started): the windows a swap takes
  std::vector<uint8_t> m_block;          // the host's buffer for a page's data, made once
  std::map<std::string, uint64_t> m_counts;
  std::map<std::string, std::chrono::nanoseconds> m_times;
  const bool m_counting;  // KM_FUZZ_COUNTS: counts and times kept
};

}  // namespace km::fuzz
