// The driver's trace switched on for one run of the program (-v).
//
// The kit takes its trace switch ([Scanner] SDKDebug) from the first of its settings files that
// holds it, the user's first (KitSettingsFiles), and reads it once, as the driver starts. So the
// switch goes into the user's file, where it wins whatever the other files say, and what was
// there before is put back when the run ends: the key's value, or no key, no section or no file
// where there was none; what the driver wrote into the file meanwhile stays.
//
// Beside the switch the user's file holds a note of what to put back until the run has put it
// back, so that a run that ends before it can (a second stop signal, a crash) leaves no switch
// behind for good: the next run of the program on that root puts back what the note says first.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tools/HostRoot.h"

namespace km::tools {

class TraceSwitch {
 public:
  // Puts back what an earlier run's note says, telling `say` so, then switches the trace on when
  // `on`. Throws std::runtime_error naming the settings file when it cannot be written.
  TraceSwitch(const HostRoot& root, bool on, const std::function<void(const std::string&)>& say);
  // Puts back what was there before; a file that cannot be written is told to `say`.
  ~TraceSwitch();
  TraceSwitch(const TraceSwitch&) = delete;
  TraceSwitch& operator=(const TraceSwitch&) = delete;

  // What a note records: the switch's value before the run, or that its key, its section or the
  // user's file were not there.
  struct Before {
    enum class Kind { Value, NoKey, NoSection, NoFile } kind = Kind::NoFile;
    std::string value;
  };

 private:
  void PutBack(const Before& before) const;

  const HostRoot& m_root;
  std::function<void(const std::string&)> m_say;
  std::string m_file;  // the user's settings file (a Windows path)
  std::optional<Before> m_before;  // while the trace is switched on
};

}  // namespace km::tools
