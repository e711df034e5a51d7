// ShellExecute: the journal of what the shell was asked to open.
#include "platform/shell.h"

#include <cctype>
#include <deque>
#include <mutex>
#include <strings.h>

#include "platform/files.h"
#include "platform/paths.h"

namespace km::platform {
namespace {

// Answers ShellExecute calls without launching anything: each request is judged by its verb and
// target, recorded with its answer, and the answer is returned as the HINSTANCE. ShellAnswer does
// the judging from the request alone, before the journal is locked, so file lookups do not block
// other callers. ShellJournal and ClearShellJournal work on the same state under the same lock,
// and refused requests are journalled too.
constexpr size_t kShellJournalLimit = 1000;
// ShellExecute callers treat a value above 32 as success, so this must stay above 32.
constexpr INT_PTR kShellOpened = 42;

struct ShellJournalState {
  std::mutex lock;
  std::deque<ShellRequest> journal;
};

ShellJournalState& ShellJournalData() {
  static ShellJournalState* s = new ShellJournalState;  // lives until exit
  return *s;
}

// "scheme:..." with a scheme of two or more letters (one letter is a drive).
bool IsShellAddress(const std::string& target) {
  const size_t colon = target.find(':');
  // "C:\a" has its colon at index 1 and stays a path; "mailto:x" has it at 6 and counts as an
  // address.
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(target[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool IsShellVerb(const std::string& verb) {
  // The empty verb stands for the default action, which is also what a null lpOperation becomes.
  for (const char* known : {"", "open", "explore", "edit", "print"})
    if (strcasecmp(verb.c_str(), known) == 0) return true;
  return false;
}

bool IsRelativeShellPath(const std::string& path) {
  // "C:x" and "\x" both count as not relative, so the request's directory is not put before them.
  return !(path.size() >= 2 && path[1] == ':') && !(!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

INT_PTR ShellAnswer(const ShellRequest& r) {
  if (r.file.empty()) return SE_ERR_FNF;
  if (!IsShellVerb(r.verb)) return SE_ERR_NOASSOC;
  // Tested before any path handling, so an address is not looked up as a file; an unknown verb has
  // already been refused by then.
  if (IsShellAddress(r.file)) return kShellOpened;
  std::string path = r.file;
  if (!r.directory.empty() && IsRelativeShellPath(path)) path = r.directory + "\\" + path;
  if (!MapPath(path)) return SE_ERR_PNF;
  return GetFileAttributes(path.c_str()) == INVALID_FILE_ATTRIBUTES ? SE_ERR_FNF : kShellOpened;
}

}  // namespace

std::vector<ShellRequest> ShellJournal() {
  auto& s = ShellJournalData();
  std::lock_guard<std::mutex> g(s.lock);
  return {s.journal.begin(), s.journal.end()};
}

void ClearShellJournal() {
  auto& s = ShellJournalData();
  std::lock_guard<std::mutex> g(s.lock);
  s.journal.clear();
}

}  // namespace km::platform

HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                       INT nShowCmd) {
  using namespace km::platform;
  ShellRequest r;
  r.owner = hwnd;
  r.verb = lpOperation ? lpOperation : "";
  r.file = lpFile ? lpFile : "";
  r.parameters = lpParameters ? lpParameters : "";
  r.directory = lpDirectory ? lpDirectory : "";
  r.show = nShowCmd;
  r.answer = ShellAnswer(r);
  {
    auto& s = ShellJournalData();
    std::lock_guard<std::mutex> g(s.lock);
    s.journal.push_back(r);
    // The 1001st request pushes out the oldest.
    if (s.journal.size() > kShellJournalLimit) s.journal.pop_front();
  }
  return reinterpret_cast<HINSTANCE>(r.answer);
}
