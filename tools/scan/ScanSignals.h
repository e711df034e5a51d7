// The signals km310-scan answers. SIGINT, SIGTERM and SIGHUP ask the batch to stop: the program
// cancels it through the driver, keeps the pages finished, removes its temporary files and its
// root and says how many pages were written (the first also ends a wait of the driver for a lock
// of the root that another process keeps); a second one ends the program at once, after
// removing the temporary page files. One that was ignored when the program started stays ignored
// (a job started by nohup). SIGPIPE and SIGXFSZ are ignored, so that a write to a closed pipe
// fails with EPIPE and one past the file size limit with EFBIG, like any failed write. A fatal
// signal (SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGABRT) removes the temporary page files before it
// ends the program as it would have. A second stop signal keeps a file of several pages with the
// pages finished, or says how many it lost (TemporaryName).
//
// The stop signals are held while the driver works (HeldSignals around each request), so none
// reaches a thread of the driver, whose threads are all started inside a request and inherit the
// held set; the program looks at StopSignal() between requests. Meanwhile a thread of the
// program's own that never holds them takes them, so a second one ends the program even while a
// request does not return.
#pragma once

#include <string>

namespace km::tools {

// Installs the handlers above, once per process.
void InstallScanSignals();

// The stop signal that arrived, or 0.
int StopSignal();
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

// A temporary file that a fatal or second stop signal removes: named here while it exists under
// that name. Release() when it is renamed or removed.
//
// A file of several pages (a TIFF file) also names the file it becomes: a second stop signal
// that finds no page being written renames it there, its finished pages kept, and says so; one
// that comes while a page is being written removes it and says how many finished pages were
// lost. A file of several pages that has no name of its own (the spool of an output written in
// place) is named by its output alone: its finished pages are lost, and the signal says how many.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName() { Release(); }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Names the file (in place of the one named before); `keepAs`, where not empty, is the file it
  // becomes, `shown` how the messages name that.
  void Hold(const std::string& path, const std::string& keepAs = {}, const std::string& shown = {});
  void Release();

  // Around each page written into a file of several: false when a second stop signal has taken
  // the file, which the program then leaves alone.
  bool BeginPage();
  // The file holds `wholePages` finished pages.
  void EndPage(int wholePages);

 private:
  int m_slot = -1;
};

}  // namespace km::tools
