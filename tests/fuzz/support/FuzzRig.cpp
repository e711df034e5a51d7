#include "FuzzRig.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "devsim/Config.h"
#include "devsim/Registry.h"
#include "support/ResidentModules.h"
#include "kit/base/ZonCodes.h"
#include "scan/DriverRoot.h"
#include "tools/HostRoot.h"

namespace km::fuzz {

struct FuzzRig::Root {
  km::tools::HostRoot root{std::string(), false};
};

namespace {

// The pages: the smallest a scan can take, cheap to render and to hand over: 2 x 2 inch at the
// lowest resolution the model offers, 150 dpi, in 1/1200 inch for the scanner, in pixels for the
// driver's area; black and white.
constexpr int32_t kResolution = 150;
constexpr int32_t kPageWidthUnits = 2400;
constexpr int32_t kPageLengthUnits = 2400;
constexpr int32_t kPageWidthPixels = kPageWidthUnits * kResolution / 1200;
constexpr int32_t kPageLengthPixels = kPageLengthUnits * kResolution / 1200;
constexpr uint32_t kPagesPerInput = 8;
constexpr uint16_t kImageWidth = 0x100;
constexpr uint16_t kImageLength = 0x101;
constexpr uint16_t kBitsPerSample = 0x102;
constexpr uint16_t kSamplesPerPixel = 0x115;
constexpr uint16_t kXResolution = 0x11A;
constexpr uint16_t kYResolution = 0x11B;
constexpr uint16_t kXPosition = 0x11E;
constexpr uint16_t kYPosition = 0x11F;
// The driver's record of the last error a request of a started instance met (its own value, not
// one of the settings' saved values).
constexpr uint16_t kLastError = 0x848;
// More levels than an input's requests can save on one setting.
constexpr int kMaxSavedLevels = 256;
// How long a started instance is kept: the driver's keep-alive timer first ticks 300 s after the
// start, and an input may run for 120 s (scripts/fuzz's -timeout) before the fuzzer stops it.
constexpr std::chrono::seconds kStartedLifetime{120};

[[noreturn]] void SetUpFailed(const std::string& what) {
  std::fprintf(stderr, "fuzz rig: %s\n", what.c_str());
  std::abort();
}

// An instance opened (and started) as a host does it; null with the driver's answer when it
// refuses.
std::unique_ptr<km::tools::DriverHost> OpenInstance(bool start, int32_t* answer) {
  auto host = std::make_unique<km::tools::DriverHost>();
  std::string error;
  if (!host->Load(std::string(km::tools::kDriverModuleName) + ".DLL", error)) SetUpFailed(error);
  int32_t result = host->Open();
  if (result >= 0 && start) result = host->Start();
  if (answer) *answer = result;
  if (result < 0) return nullptr;
  return host;
}

// Closes the kept started instance (when there is one) on the thread's end.
struct StartedCloser {
  StartedCloser() = default;
  StartedCloser(const StartedCloser&) = delete;
  StartedCloser& operator=(const StartedCloser&) = delete;
  ~StartedCloser() { FuzzRig::Get().ReleaseStarted(); }
};

}  // namespace

FuzzRig& FuzzRig::Get() {
  // Made once and never ended: a driver ended from an exit handler would meet the libraries'
  // statics already gone. Only the root folder is removed at exit, unless KM_FUZZ_KEEP_ROOT is
  // set: a profiler reads the driver library's symbols from the root's copy after the run.
  //
  // The kept started instance is closed at exit all the same: its scan panel's windows must not
  // outlive the overlay registry, whose end would leave the icon overlays the driver laid on the
  // panel unreachable (a leak report at every exit that finds the instance kept). Exit handlers
  // run after this thread's thread_local objects are gone (its message queue among them), so the
  // close runs from the end of a thread_local object made right after the rig: it ends before
  // the thread_local objects the rig's open, start and first scan made, and before every exit
  // handler and static.
  static FuzzRig* rig = [] {
    auto* made = new FuzzRig;
    if (!std::getenv("KM_FUZZ_KEEP_ROOT")) std::atexit([] { std::filesystem::remove_all(Get().m_root->root.Path()); });
    if (std::getenv("KM_FUZZ_COUNTS")) {
      std::atexit([] {
        for (const auto& [what, times] : Get().m_counts)
          std::fprintf(stderr, "fuzz rig: %10llu %s\n", static_cast<unsigned long long>(times), what.c_str());
        for (const auto& [what, time] : Get().m_times)
          std::fprintf(stderr, "fuzz rig: %10.3f s %s\n", std::chrono::duration<double>(time).count(), what.c_str());
      });
    }
    thread_local StartedCloser closer;
    (void)closer;
    return made;
  }();
  return *rig;
}

FuzzRig::FuzzRig() : m_root(std::make_unique<Root>()), m_counting(std::getenv("KM_FUZZ_COUNTS") != nullptr) {
  km::tools::PrepareDriverRoot(m_root->root, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
  KeepModulesLoaded(m_root->root.Path());
  // Small text pages, a few per input (the scanner's reset fills the feeder again): a batch that
  // skips every page as blank, or scans ahead without a limit, ends when the feeder is empty
  // instead of running through a feeder without end.
  km::devsim::SimConfig config = km::devsim::DefaultConfig();
  km::devsim::PageRecipe page;
  page.widthUnits = kPageWidthUnits;
  page.lengthUnits = kPageLengthUnits;
  config.generated = {page};
  config.repeat = kPagesPerInput;
  config.dpi = kResolution;
  km::devsim::DetachAllScanners();
  km::devsim::AttachScanner(config);
  m_scanner = km::devsim::AttachedScanners().at(0).target;
  int32_t answer = 0;
  m_opened = OpenInstance(false, &answer);
  if (!m_opened) SetUpFailed("open answered " + std::to_string(answer));
  // The small pages must be what the driver keeps: an instance that scans Letter pages at its
  // default resolution costs many times more per page.
  int32_t width = 0;
  Started().Send(ZON_TAG_GET_LONG, kImageWidth, reinterpret_cast<uintptr_t>(&width));
  if (width != kPageWidthPixels) SetUpFailed("the small pages were not taken: width " + std::to_string(width));
  m_windows[0] = ReadWindowRange(*m_opened);
  m_windows[1] = ReadWindowRange(Started());
  m_scanner->Reset();
}

FuzzRig::WindowRange FuzzRig::ReadWindowRange(const km::tools::DriverHost& host) {
  int32_t bounds[2] = {0, 0};
  const uint32_t indexes[2] = {static_cast<uint32_t>(ZON_CHOICE_INDEX_FIRST), static_cast<uint32_t>(ZON_CHOICE_INDEX_LAST)};
  for (int i = 0; i < 2; ++i) {
    const uintptr_t param1 = static_cast<uintptr_t>(indexes[i]) << 16 | TAG_WINDOW;
    if (host.Send(ZON_CHOICE_GET_LONG, param1, reinterpret_cast<uintptr_t>(&bounds[i])) < 0) return {};
  }
  return {bounds[0] < bounds[1], bounds[0], bounds[1]};
}

FuzzRig::Timer::Timer(FuzzRig& rig, const char* what) : m_rig(rig.m_counting ? &rig : nullptr), m_what(what) {
  if (m_rig) m_start = std::chrono::steady_clock::now();
}

FuzzRig::Timer::~Timer() {
  if (m_rig) m_rig->m_times[m_what] += std::chrono::steady_clock::now() - m_start;
}

km::tools::DriverHost& FuzzRig::Started() {
  if (m_started && std::chrono::steady_clock::now() - m_startedAt >= kStartedLifetime) {
    Count("kept started instance renewed before its keep-alive timer's tick");
    ReleaseStarted();
  }
  if (!m_started) {
    Timer timer(*this, "started instance made");
    int32_t answer = 0;
    m_startedAt = std::chrono::steady_clock::now();
    m_started = NewInstance(true, &answer);
    if (!m_started) SetUpFailed("start answered " + std::to_string(answer));
    m_startedLastError = LastError(*m_started);
  }
  return *m_started;
}

void FuzzRig::ReleaseStarted() {
  if (m_started) {
    Count("kept started instance closed");
    m_started->Close();
  }
  m_started.reset();
}

km::tools::DriverHost& FuzzRig::ReplaceStarted() {
  ReleaseStarted();
  return Started();
}

// The small pages' settings, in the order they are set: the resolution first, since a new
// resolution works the area out again.
constexpr std::pair<uint16_t, int32_t> kSmallPageLongs[] = {{kSamplesPerPixel, 1}, {kBitsPerSample, 1},
                                                            {kXPosition, 0},       {kYPosition, 0},
                                                            {kImageWidth, kPageWidthPixels},
                                                            {kImageLength, kPageLengthPixels}};

void FuzzRig::SmallPages(const km::tools::DriverHost& host) {
  Count("small pages set");
  const int32_t resolution[2] = {kResolution, 1};
  for (uint16_t tag : {kXResolution, kYResolution}) host.Send(ZON_TAG_SET_RATIONAL, tag, reinterpret_cast<uintptr_t>(resolution));
  for (auto [tag, value] : kSmallPageLongs) host.Send(ZON_TAG_SET_LONG, tag, static_cast<uint32_t>(value));
}

// The small pages again where an input's settings (or their defaults) moved them: a setting read
// costs less than a setting made, and most inputs leave them.
void FuzzRig::SmallPagesAgain(const km::tools::DriverHost& host) {
  for (uint16_t tag : {kXResolution, kYResolution}) {
    int32_t value[2] = {0, 0};
    host.Send(ZON_TAG_GET_RATIONAL, tag, reinterpret_cast<uintptr_t>(value));
    if (value[1] == 0 || value[0] / value[1] != kResolution || value[0] % value[1] != 0) {
      SmallPages(host);
      return;
    }
  }
  for (auto [tag, wanted] : kSmallPageLongs) {
    int32_t value = 0;
    host.Send(ZON_TAG_GET_LONG, tag, reinterpret_cast<uintptr_t>(&value));
    if (value != wanted) host.Send(ZON_TAG_SET_LONG, tag, static_cast<uint32_t>(wanted));
  }
}

// The driver remembers the last batch's image settings: a batch that finds them unchanged keeps
// the scanner's page data and skips the scanner's reset, which the first batch of an instance
// always makes. An instance the rig hands out has scanned one small page, so that every input's
// first batch finds what the kept instance's finds.
std::unique_ptr<km::tools::DriverHost> FuzzRig::NewInstance(bool start, int32_t* answer) {
  Count(start ? "instance opened and started" : "instance opened");
  auto host = OpenInstance(start, answer);
  if (host && start) SetUpStarted(*host);
  return host;
}

void FuzzRig::SetUpStarted(const km::tools::DriverHost& host) {
  Count("started instance set up (small pages, one scan)");
  SmallPages(host);
  ScanOnePage(host);
  m_scanner->Reset();
}

FuzzRig::Changes FuzzRig::ScanOnePage(const km::tools::DriverHost& host, Transcript* transcript) {
  // One buffer for every page (a new one per page is a fresh 64 KB block for the allocator's
  // quarantine), cleared as a new one would be.
  std::vector<uint8_t>& block = m_block;
  block.assign(0xFFFF, 0);
  bool refused = false;
  auto send = [&](const char* what, uint16_t code, uintptr_t param1 = 0, uintptr_t param2 = 0) {
    const int32_t answer = host.Send(code, param1, param2);
    if (transcript) transcript->Answer(what, answer);
    if (answer < 0) refused = true;
    return answer;
  };
  Changes left;
  if (send("start stack", ZON_DRV_SSTACK) < 0) {
    left.batch = true;
    return left;
  }
  if (send("start page", ZON_DRV_SPAGE) >= 0) {
    int32_t answer = send("forward", ZON_DRV_FORWARD);
    while (answer >= 0) {
      answer = send("data", ZON_DRV_DATA, block.size(), reinterpret_cast<uintptr_t>(block.data()));
      if (transcript && answer > 0) transcript->Bytes("page", block.data(), static_cast<size_t>(answer));
      if (answer == 0) break;
    }
    send("end page", ZON_DRV_EPAGE);
  }
  send("scan-ahead clear", ZON_DRV_SCANAHEADCLEAR);
  // A refused end of the stack may leave pages coming: the rig ends the batch again. A batch
  // without a refusal leaves what a new instance's set-up page left; after a refusal the clear
  // may have cleared pages that the next clear would count.
  if (send("end stack", ZON_DRV_ESTACK) < 0) {
    left.batch = true;
  } else if (refused) {
    left.pagesCleared = true;
  }
  return left;
}

std::set<uint16_t> FuzzRig::TagsItHas(const km::tools::DriverHost& host, bool started, const std::set<uint16_t>& tags) {
  std::map<uint16_t, bool>& known = m_hasTag[started ? 1 : 0];
  std::set<uint16_t> has;
  for (uint16_t tag : tags) {
    auto [at, added] = known.try_emplace(tag, false);
    // The type is a plain read, numbered as the set requests number their tags.
    if (added) {
      uint16_t type = 0;
      at->second = km::tools::ErrorCode(host.Send(ZON_TAG_GET_TYPE, tag, reinterpret_cast<uintptr_t>(&type))) != ZON_ERR_NOTAG;
    }
    if (at->second) has.insert(tag);
  }
  return has;
}

void FuzzRig::DropSavedLevels(const km::tools::DriverHost& host, uint16_t tag) {
  for (int i = 0; i <= kMaxSavedLevels && host.Send(ZON_TAG_FLUSH_VALUE, tag) >= 0; ++i) {
  }
}

void FuzzRig::EndBatch(const km::tools::DriverHost& host, const Changes& changes) {
  // An empty next element, as a new instance has (sent only when the input set one), before the
  // batch ends: the end of a level is passed on to the next element.
  if (changes.chain) {
    // A "new" message with a next element raised the level: each level's element is emptied and
    // the level ended (with no element, the end goes nowhere), down to the driver's level 0.
    const std::array<uint32_t, 4> none{};
    for (int level = 0; level < 3; ++level) {
      host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(none.data()), 0);
      host.Send(ZON_DRV_EZONE);
    }
    host.Send(ZON_DRV_SETNEXT, reinterpret_cast<uintptr_t>(none.data()), 0);
  }
  if (changes.batch) {
    host.Send(ZON_DRV_SCANAHEADCLEAR);
    host.Send(ZON_DRV_ESTACK);
  }
  // The end of the stack may clear pages scanned ahead, whose count the next scan-ahead clear
  // answers: that one is asked here.
  if (changes.batch || changes.pagesCleared) host.Send(ZON_DRV_SCANAHEADCLEAR);
}

bool FuzzRig::PutBack(const km::tools::DriverHost& host, bool started, const Changes& changes) {
  if (changes.paint) host.Send(ZON_DRV_SET_PAINT_CALLBACK, 0, 0);
  if (changes.errorTag) host.Send(ZON_DRV_SET_ERROR, 0);
  // Above the rig's own save, the levels the input left go exactly, and the save is restored.
  if (changes.restoreAll) {
    Count("every setting restored");
    Timer timer(*this, "put back: every setting restored");
    for (int i = 0; i < changes.levelsOnAll; ++i) host.Send(ZON_TAG_FLUSH_VALUE, 0);
    for (auto [tag, levels] : changes.levelsOnTag)
      for (int i = 0; i < levels; ++i) host.Send(ZON_TAG_FLUSH_VALUE, tag);
    host.Send(ZON_TAG_RESTORE_VALUE, 0);
    for (uint16_t tag : changes.droppedTags) host.Send(ZON_TAG_SET_DEFAULT, tag);
    Count("defaults sent", changes.droppedTags.size());
    return !changes.droppedTags.empty();
  }
  // The values the input saved and left on the settings' stacks go: as many levels of every
  // setting as it saved at once (a setting with fewer refuses quietly), then each setting it
  // saved alone until it has none.
  if (changes.savedValues) {
    Timer timer(*this, "put back: saved values dropped");
    for (int i = 0; i < changes.savesOfAll; ++i) host.Send(ZON_TAG_FLUSH_VALUE, 0);
    for (uint16_t tag : changes.savedTags) DropSavedLevels(host, tag);
  }
  if (changes.defaultAll) {
    Count("every setting put back by default");
    Timer timer(*this, "put back: every setting by default");
    host.Send(ZON_TAG_SET_DEFAULT, 0);
    return true;
  }
  Timer timer(*this, "put back: single settings");
  const std::set<uint16_t> tags = TagsItHas(host, started, changes.tags);
  if (!tags.empty()) Count(started ? "put back by default: started inputs" : "put back by default: opened inputs");
  if (changes.defaultedAll) Count("every setting defaulted by the input");
  Count("defaults sent", tags.size());
  for (uint16_t tag : tags) host.Send(ZON_TAG_SET_DEFAULT, tag);
  return !tags.empty() || changes.defaultedAll;
}

void FuzzRig::Reset(const Changes& started, const Changes& opened, Transcript* transcript) {
  // The batch ends first (on an instance that goes too: its threads end with it), so that what
  // the driver asked of the scanner for the input is whole, without the put-back's own requests.
  Timer timer(*this, "reset");
  {
    Timer ending(*this, "reset: batch ended");
    if (m_started) EndBatch(*m_started, started);
    EndBatch(*m_opened, opened);
  }
  if (transcript) transcript->CommandsBeforeRead(m_scanner->CommandLog());
  bool scanAgain = false;
  if (m_started) {
    if (started.replace) {
      Count(std::string("started instance replaced: ") + started.replace);
      Timer releasing(*this, "reset: started instance released");
      ReleaseStarted();
    } else {
      if (PutBack(*m_started, true, started)) {
        Timer timer(*this, "put back: small pages again");
        SmallPagesAgain(*m_started);
      }
      // A scan that began under other settings left them as the last batch's: one small page
      // again. Only the settings the driver has count: a store for a tag it does not have stores
      // nothing (as PutBack has it), so a scan after it read the settings the rig put back.
      scanAgain = started.batchUnderChanges || !TagsItHas(*m_started, true, started.tagsBeforeScan).empty();
    }
  }
  if (opened.replace) {
    Count(std::string("opened instance replaced: ") + opened.replace);
    Timer replacing(*this, "reset: opened instance replaced");
    ReplaceOpened();
  } else {
    PutBack(*m_opened, false, opened);
  }
  if (scanAgain) {
    Count("extra scan after a batch under changes");
    Timer scanning(*this, "reset: extra scan after a batch under changes");
    m_scanner->Reset();
    ScanOnePage(*m_started);
  }
  // The last error the driver recorded is the rig's own (a tag it asked about that the driver
  // lacks, the end of a batch that was not running) or the input's: it goes back to what the
  // instance's set-up left, which a new instance's next request reads.
  if (m_started && !started.replace && LastError(*m_started) != m_startedLastError) {
    Count("last error put back");
    m_started->Send(ZON_TAG_SET_LONG, kLastError, static_cast<uint32_t>(m_startedLastError));
  }
  Timer resetting(*this, "reset: scanner reset");
  m_scanner->Reset();
}

int32_t FuzzRig::LastError(const km::tools::DriverHost& host) {
  int32_t value = 0;
  host.Send(ZON_TAG_GET_LONG, kLastError, reinterpret_cast<uintptr_t>(&value));
  return value;
}

std::unique_ptr<km::tools::DriverHost> FuzzRig::StartFurther(int32_t* answer) {
  ReleaseStarted();
  Count("further instance opened and started");
  m_furtherStartedAt = std::chrono::steady_clock::now();
  return OpenInstance(true, answer);
}

void FuzzRig::AdoptStarted(std::unique_ptr<km::tools::DriverHost> host) {
  ReleaseStarted();
  SetUpStarted(*host);
  m_started = std::move(host);
  m_startedAt = m_furtherStartedAt;
  m_startedLastError = LastError(*m_started);
}

void FuzzRig::ReplaceOpened() {
  m_opened->Close();
  int32_t answer = 0;
  m_opened = NewInstance(false, &answer);
  if (!m_opened) SetUpFailed("a new instance answered " + std::to_string(answer));
}

}  // namespace km::fuzz
