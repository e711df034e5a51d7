#include "scan/ScanSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/sync.h"

namespace km::tools {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT};
// The other signals whose default ends the program (the real-time ones too, from SIGRTMIN): they
// end it at once, as a second stop signal does.
constexpr int kEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT, SIGSYS,    SIGTRAP};

// The program's signal state: what a handler may touch, so plain atomics and fixed buffers.
std::atomic<int> g_stopSignal{0};
std::atomic<bool> g_installed{false};

// A temporary's slot: free, being filled, or holding a name a handler may remove.
enum SlotState : int { kFree, kFilling, kNamed };
// A file of several pages: no page being written, one being written, taken by a second stop, being
// completed by the program, or complete (its descriptor about to close, its pages going to their
// name or output).
enum PageState : int { kIdle, kWriting, kTaken, kCompleting, kComplete };
struct TemporarySlot {
  std::atomic<int> state{kFree};
  std::atomic<int> pages{0};
  std::atomic<int> page{kIdle};
  std::atomic<int> fd{-1};          // where the pages are written
  std::atomic<int> outputFd{-1};    // a spool's output
  std::atomic<uint64_t> pagesEnd{0};
  std::atomic<uint64_t> linkAt{0};
  char path[4096];    // empty: the file has no name (a spool)
  char keepAs[4096];  // empty: removed on a second stop
  char shown[4096];
  char copy[4096];    // the name the finished pages are copied to beside keepAs, before it
};
std::array<TemporarySlot, 16> g_temporaries;
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// The program's own thread, which InstallScanSignals runs on.
pthread_t g_mainThread;
std::atomic<bool> g_mainThreadKnown{false};

// The pages in files of their own, told by a second stop (negative: not counted).
std::atomic<int> g_writtenPages{-1};

// A second stop signal is ending the program: the program's own thread goes no further.
std::atomic<bool> g_secondStop{false};

// The folder a fatal or second stop removes: none, named, being removed by the program (which
// then ends as it does), or taken by a signal.
enum FolderState : int { kNoFolder, kFolderFilling, kFolderHeld, kFolderByProgram, kFolderBySignal };
std::atomic<int> g_folderState{kNoFolder};
char g_folder[4096];

// The holds alive in this thread: the signals are taken again when the outermost one ends.
thread_local int t_holds = 0;

struct sigaction g_fatalBefore[std::size(kFatalSignals)];

static_assert(std::atomic<int>::is_always_lock_free);

// A directory entry as getdents64 lays it out.
struct DirectoryEntry {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Removes what a folder (open as `fd`) holds, with calls a signal handler may make: entries that
// are not folders are unlinked, folders emptied the same way and removed. Entries a thread of the
// program adds meanwhile are taken on a later pass.
void EmptyFolder(int fd, int depth) {
  alignas(8) char buffer[2048];
  for (int pass = 0; pass < 4; ++pass) {
    if (lseek(fd, 0, SEEK_SET) != 0) return;
    bool any = false;
    for (;;) {
      const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
        at += entry->reclen;
        const char* name = entry->name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        any = true;
        if (unlinkat(fd, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth >= 32) continue;
        const int inner = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        EmptyFolder(inner, depth + 1);
        close(inner);
        unlinkat(fd, name, AT_REMOVEDIR);
      }
    }
    if (!any) return;
  }
}

bool OnMainThread() { return g_mainThreadKnown.load() && pthread_equal(pthread_self(), g_mainThread); }

// The folder emptied and removed; again while a thread of the program adds to it before it goes.
void RemoveFolderNow() {
  for (int round = 0; round < 8; ++round) {
    const int fd = open(g_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    EmptyFolder(fd, 0);
    close(fd);
    if (rmdir(g_folder) == 0 || errno == ENOENT) return;
  }
}

// The folder goes, unless the program has removed it. A program removing it on its own thread is
// let finish (a few seconds at most); one this handler interrupts is not going on meanwhile.
void RemoveFolder() {
  int state = kFolderHeld;
  if (g_folderState.compare_exchange_strong(state, kFolderBySignal)) {
    RemoveFolderNow();
    return;
  }
  if (state != kFolderByProgram) return;
  for (int waited = 0; !OnMainThread() && g_folderState.load() == kFolderByProgram && waited < 5000; waited += 10) {
    const timespec tick{0, 10 * 1000 * 1000};
    nanosleep(&tick, nullptr);
  }
  if (g_folderState.load() == kFolderByProgram) RemoveFolderNow();
}

void RemoveTemporaries() {
  for (auto& slot : g_temporaries) {
    if (slot.state.load() == kNamed && slot.path[0] != '\0') unlink(slot.path);
  }
  RemoveFolder();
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

uint64_t Milliseconds() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Writes all of `size` bytes to `fd`, in pieces a pipe takes without blocking once it is ready,
// until the deadline (a reader that does not take them).
bool WriteBefore(int fd, const char* data, size_t size, uint64_t deadline) {
  while (size > 0) {
    const uint64_t now = Milliseconds();
    if (now >= deadline) return false;
    pollfd ready{fd, POLLOUT, 0};
    const int n = poll(&ready, 1, static_cast<int>(deadline - now));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    const ssize_t done = write(fd, data, size < 4096 ? size : 4096);
    if (done < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Copies the file's finished pages (bytes up to pagesEnd, the last page's link to the next one
// cleared) to `to`, with calls a signal handler may make.
bool CopyFinishedPages(const TemporarySlot& slot, int to) {
  const int from = slot.fd.load();
  const uint64_t end = slot.pagesEnd.load(), link = slot.linkAt.load();
  if (from < 0 || end == 0) return false;
  const uint64_t deadline = Milliseconds() + 5000;
  char buffer[16384];
  for (uint64_t at = 0; at < end;) {
    const size_t want = end - at < sizeof buffer ? static_cast<size_t>(end - at) : sizeof buffer;
    const ssize_t n = pread(from, buffer, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (uint64_t b = link; b < link + 4; ++b) {
      if (link != 0 && b >= at && b < at + static_cast<uint64_t>(n)) buffer[b - at] = 0;
    }
    if (!WriteBefore(to, buffer, static_cast<size_t>(n), deadline)) return false;
    at += static_cast<uint64_t>(n);
  }
  return true;
}

// A file of several pages whose page is being written: its finished pages copied under a name of
// their own beside the file they become, and that name renamed there.
bool KeepFinishedPages(const TemporarySlot& slot) {
  if (slot.copy[0] == '\0') return false;
  const int to = open(slot.copy, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (to < 0) return false;
  const bool copied = CopyFinishedPages(slot, to) && fsync(to) == 0;
  const bool closed = close(to) == 0;
  if (copied && closed && rename(slot.copy, slot.keepAs) == 0) return true;
  unlink(slot.copy);
  return false;
}

// The signal that ends the program at once: a second stop signal, or another that ends it.
std::atomic<bool> g_secondIsStop{true};

void TellStopped(const char* signalName) {
  Tell(g_secondIsStop.load() ? "km310-scan: stopped at once by a second " : "km310-scan: stopped at once by ");
  Tell(signalName);
  Tell(": ");
}

// A signal's name as the messages give it, with calls a signal handler may make.
void SignalName(int signal, char (&name)[16]) {
  const char* known = signal == SIGINT      ? "SIGINT"
                      : signal == SIGTERM   ? "SIGTERM"
                      : signal == SIGHUP    ? "SIGHUP"
                      : signal == SIGQUIT   ? "SIGQUIT"
                      : signal == SIGUSR1   ? "SIGUSR1"
                      : signal == SIGUSR2   ? "SIGUSR2"
                      : signal == SIGALRM   ? "SIGALRM"
                      : signal == SIGVTALRM ? "SIGVTALRM"
                      : signal == SIGPROF   ? "SIGPROF"
                      : signal == SIGXCPU   ? "SIGXCPU"
                      : signal == SIGIO     ? "SIGIO"
                      : signal == SIGPWR    ? "SIGPWR"
                      : signal == SIGSTKFLT ? "SIGSTKFLT"
                      : signal == SIGSYS    ? "SIGSYS"
                      : signal == SIGTRAP   ? "SIGTRAP"
                                            : nullptr;
  size_t at = 0;
  if (known) {
    for (; known[at] != '\0' && at + 1 < sizeof name; ++at) name[at] = known[at];
    name[at] = '\0';
    return;
  }
  // A real-time signal: "SIGRTMIN+n".
  const char prefix[] = "SIGRTMIN+";
  for (; prefix[at] != '\0'; ++at) name[at] = prefix[at];
  int n = signal - SIGRTMIN;
  char digits[4];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < sizeof digits);
  while (count > 0 && at + 1 < sizeof name) name[at++] = digits[--count];
  name[at] = '\0';
}

// On a second stop: each file of several pages keeps its finished pages: one that no page is
// being written into becomes the file it was to be; one that a page is being written into has
// its finished pages copied there; a spool's go to its output. What cannot be kept is removed,
// and the user is told either way. Every other temporary is removed. Whether a file of several
// pages was told of.
bool EndTemporaries(const char* signalName) {
  bool told = false;
  for (auto& slot : g_temporaries) {
    if (slot.state.load() != kNamed) continue;
    // Whole: no page is being written. Else the finished pages are copied out of it, unless the
    // program has completed the file.
    int state = kIdle;
    const bool whole = slot.page.compare_exchange_strong(state, kTaken);
    const bool partial = !whole && state != kComplete && state != kTaken &&
                         slot.page.compare_exchange_strong(state, kTaken);
    const bool complete = !whole && !partial && slot.page.load() == kComplete;
    const int pages = slot.pages.load();
    const bool several = slot.keepAs[0] != '\0' || slot.shown[0] != '\0';
    if (!several) {
      if (slot.path[0] != '\0') unlink(slot.path);
      continue;
    }
    told = told || pages > 0;
    if (complete && slot.path[0] == '\0') {
      // The program is giving the output the spool's pages: a handler on another thread than the
      // program's own lets it finish, a few seconds at most.
      if (pages == 0) continue;
      for (int waited = 0; !OnMainThread() && slot.state.load() == kNamed && waited < 5000; waited += 10) {
        const timespec tick{0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
      }
      TellStopped(signalName);
      Tell(slot.shown);
      if (slot.state.load() != kNamed) {
        Tell(" keeps its ");
        TellNumber(pages);
        Tell(pages == 1 ? " finished page\n" : " finished pages\n");
        continue;
      }
      Tell(" was taking its ");
      TellNumber(pages);
      Tell(pages == 1 ? " finished page: it may be cut short\n" : " finished pages: they may be cut short\n");
      continue;
    }
    bool kept = false;
    if (pages > 0 && (whole || partial || complete)) {
      if (slot.path[0] == '\0') {
        kept = slot.outputFd.load() >= 0 && CopyFinishedPages(slot, slot.outputFd.load());
      } else if (slot.keepAs[0] != '\0' && partial) {
        kept = KeepFinishedPages(slot);
      } else if (slot.keepAs[0] != '\0') {
        // Renamed there now, or by the program already.
        kept = rename(slot.path, slot.keepAs) == 0 || (complete && errno == ENOENT);
      }
    }
    if (slot.path[0] != '\0' && (!kept || partial)) unlink(slot.path);
    if (pages == 0) continue;
    TellStopped(signalName);
    if (kept) {
      Tell(slot.shown);
      Tell(" keeps its ");
      TellNumber(pages);
      Tell(pages == 1 ? " finished page\n" : " finished pages\n");
    } else {
      Tell("the ");
      TellNumber(pages);
      Tell(pages == 1 ? " finished page of " : " finished pages of ");
      Tell(slot.shown);
      Tell(" are lost\n");
    }
  }
  return told;
}

// Ends the program now, as the signal would, leaving no temporary page behind, but the finished
// pages of a file of several, and nothing of the run's folder.
void EndAtOnce(int signal, bool secondStop) {
  // One signal ends the program; another that comes meanwhile waits for it.
  if (g_secondStop.exchange(true)) {
    for (;;) pause();
  }
  g_secondIsStop.store(secondStop);
  char name[16];
  SignalName(signal, name);
  const bool told = EndTemporaries(name);
  RemoveFolder();
  if (const int written = g_writtenPages.load(); written >= 0 && !told) {
    TellStopped(name);
    TellNumber(written);
    Tell(written == 1 ? " page written\n" : " pages written\n");
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  // Taken by this thread now, whatever it held.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

void OnStop(int signal) {
  int none = 0;
  if (g_stopSignal.compare_exchange_strong(none, signal)) {
    km::platform::EndLockWaits();  // a request waiting for a lock another process keeps returns
    return;
  }
  EndAtOnce(signal, true);
}

void OnEnding(int signal) { EndAtOnce(signal, false); }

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

// At the program's exit: a second stop signal under way on another thread ends the program
// itself, once it has kept what it keeps.
void WaitForSecondStop() {
  while (g_secondStop.load()) pause();
}

}  // namespace

void InstallScanSignals() {
  if (g_installed.exchange(true)) return;
  g_mainThread = pthread_self();
  g_mainThreadKnown.store(true);
  std::atexit(WaitForSecondStop);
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
  // Every other signal that would end the program ends it as a second stop does, unless it was
  // not left to its default (ignored on entry, or handled by a tool the program runs under).
  struct sigaction ending {};
  ending.sa_handler = OnEnding;
  sigfillset(&ending.sa_mask);
  ending.sa_flags = 0;
  auto endWith = [&ending](int s) {
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_DFL && !(before.sa_flags & SA_SIGINFO))
      sigaction(s, &ending, nullptr);
  };
  for (int s : kEndingSignals) endWith(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) endWith(s);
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

bool EndingAtOnce() { return g_secondStop.load(); }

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

void NoteWrittenPages(int pages) { g_writtenPages.store(pages); }

void RemovedAtStop::Hold(const std::string& folder) {
  Release();
  if (folder.empty() || folder.size() >= sizeof g_folder) return;
  int none = kNoFolder;
  if (!g_folderState.compare_exchange_strong(none, kFolderFilling)) return;
  std::memcpy(g_folder, folder.c_str(), folder.size() + 1);
  g_folderState.store(kFolderHeld);
  m_held = true;
}

void RemovedAtStop::BeginRemoval() {
  if (!m_held) return;
  int held = kFolderHeld;
  if (g_secondStop.load() || !g_folderState.compare_exchange_strong(held, kFolderByProgram)) {
    for (;;) pause();  // a signal removes it and ends the program
  }
}

void RemovedAtStop::Release() {
  if (!m_held) return;
  g_folderState.store(kNoFolder);
  m_held = false;
}

void TemporaryName::Hold(const std::string& path, const std::string& keepAs, const std::string& shown, int fd,
                         int outputFd) {
  Release();
  constexpr size_t kLongest = sizeof g_temporaries[0].path;
  // The copy of a file's finished pages: its temporary name with a "k" after it.
  const std::string copy = path.empty() || keepAs.empty() ? std::string() : path + "k";
  if (path.size() >= kLongest || keepAs.size() >= kLongest || shown.size() >= kLongest || copy.size() >= kLongest)
    return;
  for (size_t i = 0; i < g_temporaries.size(); ++i) {
    TemporarySlot& slot = g_temporaries[i];
    int free = kFree;
    if (!slot.state.compare_exchange_strong(free, kFilling)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    std::memcpy(slot.keepAs, keepAs.c_str(), keepAs.size() + 1);
    std::memcpy(slot.shown, shown.c_str(), shown.size() + 1);
    std::memcpy(slot.copy, copy.c_str(), copy.size() + 1);
    slot.pages.store(0);
    slot.page.store(kIdle);
    slot.fd.store(fd);
    slot.outputFd.store(outputFd);
    slot.pagesEnd.store(0);
    slot.linkAt.store(0);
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

void TemporaryName::EndPage(int wholePages, uint64_t pagesEnd, uint64_t linkAt) {
  if (m_slot < 0) return;
  TemporarySlot& slot = g_temporaries[static_cast<size_t>(m_slot)];
  // What a second stop keeps, before it may take the file as idle.
  slot.pagesEnd.store(pagesEnd);
  slot.linkAt.store(linkAt);
  slot.pages.store(wholePages);
  int writing = kWriting;
  slot.page.compare_exchange_strong(writing, kIdle);
}

bool TemporaryName::BeginCompletion() {
  if (m_slot < 0) return true;
  std::atomic<int>& page = g_temporaries[static_cast<size_t>(m_slot)].page;
  // After a page that failed, the file is still as a page being written left it.
  int state = kIdle;
  return page.compare_exchange_strong(state, kCompleting) ||
         (state == kWriting && page.compare_exchange_strong(state, kCompleting));
}

bool TemporaryName::Complete() {
  if (m_slot < 0) return true;
  int completing = kCompleting;
  return g_temporaries[static_cast<size_t>(m_slot)].page.compare_exchange_strong(completing, kComplete);
}

void TemporaryName::Release() {
  if (m_slot < 0) return;
  g_temporaries[static_cast<size_t>(m_slot)].state.store(kFree);
  m_slot = -1;
}

}  // namespace km::tools
