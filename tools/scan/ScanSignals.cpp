#include "scan/ScanSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/sync.h"

namespace km::tools {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT};

// The program's signal state: what a handler may touch, so plain atomics and fixed buffers.
std::atomic<int> g_stopSignal{0};
std::atomic<bool> g_installed{false};

// A temporary's slot: free, being filled, or holding a name a handler may remove.
enum SlotState : int { kFree, kFilling, kNamed };
// A file of several pages: no page being written, one being written, or taken by a second stop.
enum PageState : int { kIdle, kWriting, kTaken };
struct TemporarySlot {
  std::atomic<int> state{kFree};
  std::atomic<int> pages{0};
  std::atomic<int> page{kIdle};
  char path[4096];    // empty: the file has no name (a spool)
  char keepAs[4096];  // empty: removed on a second stop
  char shown[4096];
};
std::array<TemporarySlot, 16> g_temporaries;

// The holds alive in this thread: the signals are taken again when the outermost one ends.
thread_local int t_holds = 0;

struct sigaction g_fatalBefore[std::size(kFatalSignals)];

static_assert(std::atomic<int>::is_always_lock_free);

void RemoveTemporaries() {
  for (auto& slot : g_temporaries) {
    if (slot.state.load() == kNamed && slot.path[0] != '\0') unlink(slot.path);
  }
}

// What a signal handler may write: whole texts and numbers, straight to the standard error.
void Tell(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  while (n > 0) {
    const ssize_t done = write(STDERR_FILENO, text, n);
    if (done <= 0) return;
    text += done;
    n -= static_cast<size_t>(done);
  }
}

void TellNumber(int n) {
  char digits[16];
  size_t at = sizeof digits - 1;
  digits[at] = '\0';
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && at > 0);
  Tell(digits + at);
}

// On a second stop: each file of several pages that no page is being written into becomes the
// file it was to be, its finished pages kept; one that a page is being written into (or that has
// no name) loses them, and the user is told either way. Every other temporary is removed.
void EndTemporaries(int signal) {
  const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
  for (auto& slot : g_temporaries) {
    if (slot.state.load() != kNamed) continue;
    int idle = kIdle;
    const bool whole = slot.page.compare_exchange_strong(idle, kTaken);
    const int pages = slot.pages.load();
    const bool several = slot.keepAs[0] != '\0' || slot.shown[0] != '\0';
    if (whole && pages > 0 && slot.path[0] != '\0' && slot.keepAs[0] != '\0' && rename(slot.path, slot.keepAs) == 0) {
      Tell("km310-scan: stopped at once by a second ");
      Tell(name);
      Tell(": ");
      Tell(slot.shown);
      Tell(" keeps its ");
      TellNumber(pages);
      Tell(pages == 1 ? " finished page\n" : " finished pages\n");
      continue;
    }
    if (slot.path[0] != '\0') unlink(slot.path);
    if (several && pages > 0) {
      Tell("km310-scan: stopped at once by a second ");
      Tell(name);
      Tell(": the ");
      TellNumber(pages);
      Tell(pages == 1 ? " finished page of " : " finished pages of ");
      Tell(slot.shown);
      Tell(" are lost\n");
    }
  }
}

void OnStop(int signal) {
  int none = 0;
  if (g_stopSignal.compare_exchange_strong(none, signal)) {
    km::platform::EndLockWaits();  // a request waiting for a lock another process keeps returns
    return;
  }
  // A second stop: end now, as the signal would, leaving no temporary page behind, but the finished
  // pages of a file of several.
  EndTemporaries(signal);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void OnFatal(int signal) {
  RemoveTemporaries();
  // The handler that was there before (the default, or a sanitizer's report) takes the signal.
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal) sigaction(signal, &g_fatalBefore[i], nullptr);
  }
  raise(signal);
}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

void InstallScanSignals() {
  if (g_installed.exchange(true)) return;
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  // No SA_RESTART: a blocking write or open on a pipe or FIFO returns, so the program sees the stop.
  stop.sa_flags = 0;
  for (int s : kStopSignals) {
    // A stop signal ignored on entry stays ignored (a job started in the background, or by nohup).
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(s, &stop, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction fatal {};
  fatal.sa_handler = OnFatal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_NODEFER;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &fatal, &g_fatalBefore[i]);
  // A thread that never holds the stop signals takes them while every other thread holds them (a
  // request of the driver that does not return): the first is noted, a second ends the program.
  // The program's own thread gets them first when it does not hold them.
  try {
    std::thread([] {
      const sigset_t set = StopSet();
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      for (;;) pause();
    }).detach();
  } catch (const std::system_error&) {
    // Without it the signals wait for the request to return, as they would.
  }
}

int StopSignal() { return g_stopSignal.load(); }

void ClearStopSignal() { g_stopSignal.store(0); }

void RequestStop(int signal) {
  int none = 0;
  g_stopSignal.compare_exchange_strong(none, signal);
}

HeldSignals::HeldSignals() {
  if (!g_installed.load()) return;
  m_held = true;
  if (t_holds++ > 0) return;
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HeldSignals::~HeldSignals() {
  if (!m_held || --t_holds > 0) return;
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TemporaryName::Hold(const std::string& path, const std::string& keepAs, const std::string& shown) {
  Release();
  constexpr size_t kLongest = sizeof g_temporaries[0].path;
  if (path.size() >= kLongest || keepAs.size() >= kLongest || shown.size() >= kLongest) return;
  for (size_t i = 0; i < g_temporaries.size(); ++i) {
    TemporarySlot& slot = g_temporaries[i];
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::memcpy(slot.keepAs, keepAs.c_str(), keepAs.size() + 1);
    std::memcpy(slot.shown, shown.c_str(), shown.size() + 1);
    slot.pages.store(0);
    slot.page.store(kIdle);
    slot.state.store(kNamed);
    m_slot = static_cast<int>(i);
    return;
  }
}

bool TemporaryName::BeginPage() {
  if (m_slot < 0) return true;
  int idle = kIdle;
  return g_temporaries[static_cast<size_t>(m_slot)].page.compare_exchange_strong(idle, kWriting);
}

void TemporaryName::EndPage(int wholePages) {
  if (m_slot < 0) return;
  TemporarySlot& slot = g_temporaries[static_cast<size_t>(m_slot)];
  slot.pages.store(wholePages);
  int writing = kWriting;
  slot.page.compare_exchange_strong(writing, kIdle);
}

void TemporaryName::Release() {
  if (m_slot < 0) return;
  g_temporaries[static_cast<size_t>(m_slot)].state.store(kFree);
  m_slot = -1;
}

}  // namespace km::tools
