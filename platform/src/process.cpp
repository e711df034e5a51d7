// Child processes started with posix_spawn, and the current process.
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "sync_internal.h"

// Starts programs with posix_spawn and tracks each child as a waitable object whose state comes
// from polling waitpid. CreateProcess resolves the program and folder to host paths, spawns, then
// registers a process handle and a thread handle that share one object; the other calls look that
// object up by handle. An exit status can be collected only once, so it is taken under WaitLock()
// and kept in the object. A child that outlives its object goes on an orphan list, which the next
// successful spawn sweeps.
extern char** environ;

namespace km::platform {
namespace {

std::atomic<bool> g_hostPrograms{false};

class Process : public Waitable {
 public:
  explicit Process(pid_t pid) : m_pid(pid) {}
  ~Process() override {
    std::lock_guard<std::mutex> g(WaitLock());
    // A last poll reaps a child that has already ended, so that only one still running is listed
    // as an orphan.
    PollLocked();
    // A program still running when its last handle closes keeps running; it is reaped later.
    if (!m_exited) Orphans().push_back(m_pid);
  }
  const char* Kind() const override { return "process"; }

  bool IsSignaledLocked(DWORD) override {
    PollLocked();
    return m_exited;
  }
  // Reads the kept flag without polling, so it stays true until some PollLocked() has noticed the
  // end.
  bool PolledLocked() override { return !m_exited; }

  pid_t Pid() const { return m_pid; }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> g(WaitLock());
    PollLocked();
    return m_exited ? m_exitCode : STILL_ACTIVE;
  }
  bool Terminate(DWORD exitCode) {
    std::lock_guard<std::mutex> g(WaitLock());
    // An unreaped child keeps its pid, and the lock stops another thread from reaping it here
    // between this poll and the kill, so the signal cannot hit a process that reused the number.
    PollLocked();
    if (m_exited) return false;
    // Kept for PollLocked(), which reports it in place of 128 + SIGKILL (137). The end itself is
    // noticed by a later poll.
    m_terminateCode = exitCode;
    ::kill(m_pid, SIGKILL);
    return true;
  }

  // Children whose handles all closed before they ended; WaitLock() guards the list.
  static std::vector<pid_t>& Orphans() {
    // Never freed, so a Process destroyed during static destruction can still add to it.
    static auto* orphans = new std::vector<pid_t>;
    return *orphans;
  }
  static void ReapOrphansLocked() {
    auto& orphans = Orphans();
    std::erase_if(orphans, [](pid_t pid) {
      int status;
      // 0 means still running and stays listed; a pid (reaped just now) or -1 (no child to wait
      // for) drops the entry.
      return ::waitpid(pid, &status, WNOHANG) != 0;
    });
  }

 private:
  // The caller holds WaitLock(). Once m_exited is set waitpid is not called again, because the pid
  // may by then belong to another child.
  void PollLocked() {
    if (m_exited) return;
    int status = 0;
    pid_t rc;
    do {
      rc = ::waitpid(m_pid, &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return;
    m_exited = true;
    if (rc < 0) {
      m_exitCode = 0;  // reaped elsewhere: the status is lost
    } else if (m_terminateCode) {
      // The requested code wins even when the child ended by itself just before the signal
      // arrived.
      m_exitCode = *m_terminateCode;
    } else if (WIFEXITED(status)) {
      m_exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else {
      // Without WUNTRACED a child that did not exit was killed by a signal; SIGSEGV (11) gives
      // 139.
      m_exitCode = 128u + static_cast<DWORD>(WTERMSIG(status));
    }
  }

  const pid_t m_pid;
  // Guarded by WaitLock():
  bool m_exited = false;
  DWORD m_exitCode = STILL_ACTIVE;
  // Optional, so that a requested exit code of 0 differs from no request.
  std::optional<DWORD> m_terminateCode;
};

// The main thread of a child process: signalled with it.
class ChildThread : public Waitable {
 public:
  explicit ChildThread(std::shared_ptr<Process> process) : m_process(std::move(process)) {}
  const char* Kind() const override { return "thread"; }
  bool IsSignaledLocked(DWORD threadId) override { return m_process->IsSignaledLocked(threadId); }
  bool PolledLocked() override { return m_process->PolledLocked(); }

 private:
  // Keeps the Process alive as long as this object, so the child cannot become an orphan while its
  // thread object remains.
  const std::shared_ptr<Process> m_process;
};

// This process: never signalled while anyone can wait on it.
class SelfProcess : public Waitable {
 public:
  const char* Kind() const override { return "process"; }
  bool IsSignaledLocked(DWORD) override { return false; }
};

// Links are followed. Execute permission is not checked here; posix_spawn reports its lack as
// EACCES.
bool IsFile(const std::string& hostPath) {
  struct stat st{};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

// The host path of the program to run; nullopt with the last error set.
std::optional<std::string> ResolveProgram(const std::string& program, bool appendExe) {
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  // Only when allowed is a leading slash a host path, taken exactly as written; otherwise the name
  // is mapped like the others.
  if (program[0] == '/' && g_hostPrograms.load()) {
    if (IsFile(program)) return program;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::nullopt;
  }
  std::string name = program;
  const size_t lastPart = name.find_last_of("\\/:");
  const std::string base = lastPart == std::string::npos ? name : name.substr(lastPart + 1);
  // Only the last part is searched for a dot: C:\v1.2\tool becomes C:\v1.2\tool.exe, while
  // tool.bat stays.
  if (appendExe && base.find('.') == std::string::npos) name += ".exe";

  std::vector<std::string> candidates{name};
  if (lastPart == std::string::npos) {  // a bare name: the system folders too
    candidates.push_back(FolderPath(Folder::System) + "\\" + name);
    candidates.push_back(FolderPath(Folder::Windows) + "\\" + name);
  }
  for (const auto& candidate : candidates) {
    auto mapped = MapPath(candidate);
    if (!mapped) return std::nullopt;
    if (IsFile(*mapped)) return mapped;
    // A host program may lack the extension: when tool.exe is not there, tool in the same folder
    // is tried before the next candidate.
    if (EndsWithExe(*mapped)) {
      std::string stripped = mapped->substr(0, mapped->size() - 4);
      if (IsFile(stripped)) return stripped;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

std::optional<std::string> WorkingFolder(LPCSTR windowsPath) {
  std::string path;
  if (windowsPath) {
    path = windowsPath;
  } else {
    char current[MAX_PATH];
    DWORD n = GetCurrentDirectory(sizeof current, current);
    // GetCurrentDirectory gives 0 on failure and the needed size when the buffer is too small;
    // both fall back to the drive's root.
    path = n > 0 && n < sizeof current ? current : "C:\\";
  }
  auto mapped = MapPath(path);
  struct stat st{};
  if (!mapped || ::stat(mapped->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return std::nullopt;
  }
  return mapped;
}

// Takes the error number posix_spawn returns, since it does not report through errno.
DWORD SpawnError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

std::shared_ptr<Process> LookupProcess(HANDLE handle) { return LookupHandleAs<Process>(handle); }

}  // namespace

void AllowHostPrograms(bool allow) { g_hostPrograms.store(allow); }

namespace internal {
std::shared_ptr<Waitable> CurrentProcessObject() {
  static auto* self = new std::shared_ptr<Waitable>(std::make_shared<SelfProcess>());
  return *self;
}
}  // namespace internal

}  // namespace km::platform

using namespace km::platform;

// The security attributes and startup information are ignored.
BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                   LPSECURITY_ATTRIBUTES, BOOL bInheritHandles, DWORD dwCreationFlags,
                   LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFO,
                   LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // posix_spawn starts the child running at once, so these flags are refused rather than dropped.
  if (dwCreationFlags & (CREATE_SUSPENDED | DEBUG_PROCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::vector<std::string> args;
  if (lpCommandLine) args = SplitCommandLine(lpCommandLine);
  // A blank command line leaves no arguments, but args[0] is read below and becomes the child's
  // argv[0].
  if (args.empty()) args.emplace_back(lpApplicationName ? lpApplicationName : "");
  auto program = lpApplicationName ? ResolveProgram(lpApplicationName, false)
                                   : ResolveProgram(args[0], true);
  if (!program) return FALSE;
  auto folder = WorkingFolder(lpCurrentDirectory);
  if (!folder) return FALSE;

  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the spawn is done.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  char** environment = environ;
  if (lpEnvironment) {
    // The block is NUL-ended entries closed by an empty one: "A=1\0B=2\0\0" gives two. A null
    // block passes on this process's environment.
    for (char* entry = static_cast<char*>(lpEnvironment); *entry; entry += strlen(entry) + 1) {
      envp.push_back(entry);
    }
    envp.push_back(nullptr);
    environment = envp.data();
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only; this process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  // Without inheritance the child keeps just descriptors 0, 1 and 2.
  if (!bInheritHandles) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(SpawnError(rc));
    return FALSE;
  }

  auto process = std::make_shared<Process>(pid);
  {
    std::lock_guard<std::mutex> g(WaitLock());
    Process::ReapOrphansLocked();
  }
  lpProcessInformation->hProcess = RegisterHandle(process);
  lpProcessInformation->hThread = RegisterHandle(std::make_shared<ChildThread>(process));
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = internal::NewThreadId();
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (hProcess == internal::CurrentProcessPseudoHandle()) {
    if (lpExitCode) *lpExitCode = STILL_ACTIVE;
    return lpExitCode != nullptr;
  }
  auto process = LookupProcess(hProcess);
  if (!process) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = process->ExitCode();
  return TRUE;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto process = LookupProcess(hProcess);
  if (!process) return FALSE;
  // False means the child had already ended, which is reported as access denied.
  if (!process->Terminate(uExitCode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD GetProcessId(HANDLE hProcess) {
  if (hProcess == internal::CurrentProcessPseudoHandle()) return GetCurrentProcessId();
  auto process = LookupProcess(hProcess);
  // The pid is still given after the child has ended; 0 means the handle was not found.
  return process ? static_cast<DWORD>(process->Pid()) : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

HANDLE GetCurrentProcess() { return internal::CurrentProcessPseudoHandle(); }
