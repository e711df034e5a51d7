// The elevation program: started with an argument vector and waited for.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <strings.h>

#include <cerrno>

#include "platform/paths.h"
#include "platform/shares.h"

// Runs a host program for a Windows-style program path and hands back its exit code. ProgramFile
// turns the path into a regular host file, then RunElevatedProgram spawns it with the caller's
// environment and blocks until it ends. FALSE means nothing was started, while a program that ran
// and failed still gives TRUE with its code in exitCode.
extern char** environ;

namespace km::platform {
namespace {

bool IsProgramFile(const std::string& hostPath) {
  struct stat st{};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host file of a Windows program path: as it stands, or "X.exe" as the host program "X".
std::optional<std::string> ProgramFile(const std::string& program) {
  auto mapped = MapPath(program);
  if (!mapped) return std::nullopt;
  if (IsProgramFile(*mapped)) return mapped;
  // The size test keeps at least one character after stripping: "/x/tool.exe" is retried as
  // "/x/tool".
  if (mapped->size() > 4 && strcasecmp(mapped->c_str() + mapped->size() - 4, ".exe") == 0) {
    std::string stripped = mapped->substr(0, mapped->size() - 4);
    if (IsProgramFile(stripped)) return stripped;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::nullopt;
}

}  // namespace

BOOL RunElevatedProgram(const std::string& program, const std::vector<std::string>& arguments, DWORD* exitCode) {
  auto file = ProgramFile(program);
  if (!file) return FALSE;
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not grow or change from here until the
  // spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child keeps descriptors 0 to 2; higher ones are closed so it cannot hold this process's
  // files or locks open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, file->c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns its error number, so errno is not consulted.
    SetLastError(rc == EACCES || rc == EPERM ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit status 3 gives 3; death by signal 9 gives 128 + 9 = 137.
  const DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                       : 128u + static_cast<DWORD>(WTERMSIG(status));
  if (exitCode) *exitCode = code;
  return TRUE;
}

}  // namespace km::platform
