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
struct TemporarySlot {
  std::atomic<int> state{kFree};
  char path[4096];
};
std::array<TemporarySlot, 16> g_temporaries;

// The holds alive in this thread: the signals are taken again when the outermost one ends.
thread_local int t_holds = 0;

struct sigaction g_fatalBefore[std::size(kFatalSignals)];

static_assert(std::atomic<int>::is_always_lock_free);

void RemoveTemporaries() {
  for (auto& slot : g_temporaries) {
    if (slot.state.load() == kNamed) unlink(slot.path);
  }
}

void OnStop(int signal) {
  int none = 0;
  if (g_stopSignal.compare_exchange_strong(none, signal)) {
    km::platform::EndLockWaits();  // a request waiting for a lock another process keeps returns
    return;
  }
  // A second stop: end now, as the signal would, leaving no temporary page behind.
  RemoveTemporaries();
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

void TemporaryName::Hold(const std::string& path) {
  Release();
  if (path.size() >= sizeof g_temporaries[0].path) return;
  for (size_t i = 0; i < g_temporaries.size(); ++i) {
    int free = kFree;
    if (!g_temporaries[i].state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(g_temporaries[i].path, path.c_str(), path.size() + 1);
    g_temporaries[i].state.store(kNamed);
    m_slot = static_cast<int>(i);
    return;
  }
}

void TemporaryName::Release() {
  if (m_slot < 0) return;
  g_temporaries[static_cast<size_t>(m_slot)].state.store(kFree);
  m_slot = -1;
}

}  // namespace km::tools
