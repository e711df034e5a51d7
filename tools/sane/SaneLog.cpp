#include "sane/SaneLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace km::sane {
namespace {

std::atomic<int> g_level{0};

}  // namespace

void ReadDebugLevel() {
  const char* text = std::getenv("SANE_DEBUG_KM310");
  g_level.store(text ? std::atoi(text) : 0);
}

bool Debugging(int level) { return level <= g_level.load(); }

// One write per line, so that lines of two threads do not mix.
void Debug(int level, const std::string& line) {
  if (!Debugging(level)) return;
  const std::string text = "[km310] " + line + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace km::sane
