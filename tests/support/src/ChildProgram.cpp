/*
 * Starts the running test executable again as a child limited to the tests a filter selects, with
 * some environment variables overridden, and waits for it to end.
 */
#include "testsupport/ChildProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace km::test {

int RunTestsInChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::string> env;
  for (const auto& [name, value] : variables) env.push_back(name + "=" + value);
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& variable : variables) replaced = replaced || entry.rfind(variable.first + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  // Pointers are taken only once env has stopped growing, since a reallocation could move the
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filterArg = "--gtest_filter=" + filter;
  char* argv[] = {exe.data(), filterArg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // This is the raw wait status, not an exit code: a child that exits with 1 gives 256, so it has
  // to be taken apart with WIFEXITED and WEXITSTATUS.
  return status;
}

}  // namespace km::test
