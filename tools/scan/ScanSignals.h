// The signals km310-scan answers. SIGINT, SIGTERM and SIGHUP ask the batch to stop: the program
// cancels it through the driver, keeps the pages finished, removes its temporary files and its
// root and says how many pages were written (the first also ends a wait of the driver for a lock
// of the root that another process keeps); a second one ends the program at once, after
// removing the temporary page files. One that was ignored when the program started stays ignored
// (a job started by nohup). SIGPIPE and SIGXFSZ are ignored, so that a write to a closed pipe
// fails with EPIPE and one past the file size limit with EFBIG, like any failed write. A fatal
// signal (SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT) removes the temporary page files before it
// ends the program as it would have. Every other signal whose default ends the program (SIGQUIT,
// SIGUSR1, SIGALRM, the real-time ones...) ends it as a second stop signal does, keeping the
// finished pages, unless it was ignored or handled when the program started. A second stop signal keeps a file of several pages with the
// pages finished, or says how many it lost (TemporaryName).
//
// The stop signals are held while the driver works (HeldSignals around each request), so none
// reaches a thread of the driver, whose threads are all started inside a request and inherit the
// held set; the program looks at StopSignal() between requests. Meanwhile a thread of the
// program's own that never holds them takes them, so a second one ends the program even while a
// request does not return. Whatever ends the program, the folder it made for the run
// (RemovedAtStop: the temporary root) goes with it, and a second stop says how many pages the
// files of their own hold (NoteWrittenPages).
#pragma once

#include <cstdint>
#include <string>

namespace km::tools {

// Installs the handlers above, once per process.
void InstallScanSignals();

// The stop signal that arrived, or 0.
int StopSignal();
// Whether a signal is ending the program at once (a second stop signal, or another that ends it):
// the program's own thread then says nothing more.
bool EndingAtOnce();
// Forgets it (tests).
void ClearStopSignal();
// Acts as though `signal` had arrived (tests, and a host that stops a batch of its own accord).
void RequestStop(int signal);

// While one lives, and once InstallScanSignals has run, the stop signals wait in the calling
// thread; they are taken when the last one ends.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  bool m_held = false;
};

// The pages written so far into files of their own (a file per page, or the one page of a format
// that holds one), which a second stop signal tells; negative: none is counted.
void NoteWrittenPages(int pages);

// A folder a fatal or second stop signal removes with all it holds, named here while it exists
// (the run's temporary root). One at a time. The program removes it itself between BeginRemoval
// (which never returns once a second stop signal has begun to end the program: the signal removes
// the folder) and Release; a signal that comes meanwhile lets it finish.
class RemovedAtStop {
 public:
  RemovedAtStop() = default;
  ~RemovedAtStop() { Release(); }
  RemovedAtStop(const RemovedAtStop&) = delete;
  RemovedAtStop& operator=(const RemovedAtStop&) = delete;

  void Hold(const std::string& folder);
  void BeginRemoval();
  void Release();

 private:
  bool m_held = false;
};

// A temporary file that a fatal or second stop signal removes: named here while it exists under
// that name. Release() when it is renamed or removed.
//
// A file of several pages (a TIFF file) also names the file it becomes and the descriptor its
// pages are written to: a second stop signal keeps its finished pages and says how many. One that
// finds no page being written renames the file there; one that comes while a page is being
// written copies the file up to the end of its last finished page into that name (the link to the
// page not finished cut), so what it becomes is whole. A file of several pages that has no name of
// its own (the spool of an output written in place) gives its output the finished pages the same
// way, waiting at most a few seconds for a reader that does not take them. What cannot be kept is
// removed, and the signal says how many finished pages were lost.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName() { Release(); }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Names the file (in place of the one named before); `keepAs`, where not empty, is the file it
  // becomes, `shown` how the messages name that; `fd` is the descriptor the pages are written to
  // and `outputFd`, for a spool, the output it is for.
  void Hold(const std::string& path, const std::string& keepAs = {}, const std::string& shown = {}, int fd = -1,
            int outputFd = -1);
  void Release();

  // Around each page written into a file of several: false when a second stop signal has taken
  // the file, which the program then leaves alone.
  bool BeginPage();
  // The file holds `wholePages` finished pages, which end at byte `pagesEnd`; the last one's link
  // to a next page lies at byte `linkAt` (4 bytes, which a page being written may have filled).
  void EndPage(int wholePages, uint64_t pagesEnd = 0, uint64_t linkAt = 0);
  // Before the program completes the file (after its last page, or one that failed), and once
  // it is complete, before its descriptor closes and its pages go to their name or output: false
  // when a second stop signal has taken the file, which then keeps the finished pages itself. One
  // that comes after Complete leaves the pages to the program.
  bool BeginCompletion();
  bool Complete();

 private:
  int m_slot = -1;
};

}  // namespace km::tools
