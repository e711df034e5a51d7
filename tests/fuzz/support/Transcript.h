// What a driver answered to one input, in order: the answers of its requests, the bytes it wrote
// for them and what the target read back afterwards.
//
// The targets keep one driver from input to input and put back what each input changed. The check
// mode (KM_FUZZ_CHECK set) shows that sound: every input runs on a fresh driver and on the reused
// one, and the first entry where the two transcripts differ for good ends the process, naming it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace km::fuzz {

class Transcript {
 public:
  void Answer(const char* what, int64_t value) { m_entries.push_back(std::string(what) + " = " + std::to_string(value)); }
  void Bytes(const char* what, const void* data, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string entry = std::string(what) + " [" + std::to_string(size) + "]";
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
      if (i % 32 == 0) entry += i == 0 ? " " : "\n    ";
      entry += kHex[p[i] >> 4];
      entry += kHex[p[i] & 15];
    }
    m_entries.push_back(std::move(entry));
  }
  void Text(const char* what, const std::string& text) { m_entries.push_back(std::string(what) + ": " + text); }
  // The command blocks a scanner received before its first READ (operation code 0x28), one
  // entry each.
  void CommandsBeforeRead(const std::vector<std::vector<uint8_t>>& commands) {
    constexpr uint8_t kRead = 0x28;
    for (const std::vector<uint8_t>& command : commands) {
      if (!command.empty() && command[0] == kRead) break;
      Bytes("command", command.data(), command.size());
    }
  }

  // Where the transcripts of a fresh and of a reused driver first differ; empty when they agree.
  static std::string FirstDifference(const Transcript& fresh, const Transcript& reused) {
    const size_t n = std::max(fresh.m_entries.size(), reused.m_entries.size());
    for (size_t i = 0; i < n; ++i) {
      const std::string a = i < fresh.m_entries.size() ? fresh.m_entries[i] : "(nothing)";
      const std::string b = i < reused.m_entries.size() ? reused.m_entries[i] : "(nothing)";
      if (a != b) return "entry " + std::to_string(i) + ", " + FirstLineApart(a, b);
    }
    return {};
  }

  // The first line where two texts differ (an entry such as a settings file spans lines), each
  // side's line named by its label.
  static std::string FirstLineApart(const std::string& a, const std::string& b, const char* aLabel = "fresh: ",
                                    const char* bLabel = "reused:") {
    size_t at = 0;
    size_t line = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
      if (a[at] == '\n') ++line;
      ++at;
    }
    auto lineOf = [&](const std::string& text) {
      const size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
      const size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
      const size_t end = text.find('\n', at);
      return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    };
    return "line " + std::to_string(line) + "\n  " + aLabel + " " + lineOf(a) + "\n  " + bLabel + " " + lineOf(b);
  }

 private:
  std::vector<std::string> m_entries;
};

// The check mode: each input on a fresh and on the reused driver.
inline bool CheckMode() {
  static const bool on = std::getenv("KM_FUZZ_CHECK") != nullptr;
  return on;
}

// The check mode's comparison of an input's run on the reused driver (runReused) and on a new one
// (runFresh), each giving its transcript. The input runs twice on the reused driver before the new
// one replaces it: the first run meets what the inputs before it left, the second what this input
// and its put-back left. The driver's threads make a few answers vary from run to run on any
// driver (an error of the scan thread against the host's wait for the page), so a difference is
// tried again on a second new driver: the process ends, naming the first entry that differs, when
// the two new drivers answer alike and both runs on the reused one otherwise.
template <class Reused, class Fresh>
void CheckReuse(const char* target, Reused runReused, Fresh runFresh) {
  const Transcript reused = runReused();
  const Transcript reusedAgain = runReused();
  const Transcript fresh = runFresh();
  const std::string difference = Transcript::FirstDifference(fresh, reused);
  const std::string differenceAgain = Transcript::FirstDifference(fresh, reusedAgain);
  if (difference.empty() && differenceAgain.empty()) return;
  const Transcript freshAgain = runFresh();
  if (Transcript::FirstDifference(fresh, freshAgain).empty() && !difference.empty() && !differenceAgain.empty()) {
    std::fprintf(stderr, "%s: the reused driver answered otherwise than a fresh one, at %s\n", target,
                 difference.c_str());
    std::abort();
  }
  std::fprintf(stderr, "%s: the answers vary from run to run, not with the driver's reuse, at %s\n", target,
               (difference.empty() ? differenceAgain : difference).c_str());
}

}  // namespace km::fuzz
