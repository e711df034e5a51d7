/*
 * Starts real child processes through the Windows process calls and checks command line splitting,
 * program lookup, exit codes, working folder and environment. Programs are either host binaries,
 * which a test must first allow, or shell scripts installed under the temporary root. Most tests
 * go through one helper that starts a command line, waits for its end and hands back the exit
 * code. The last test looks at the handles of the test process itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "testsupport/TempRoot.h"

namespace {

using km::platform::SplitCommandLine;

// The rows are C literals, so each backslash and quote is escaped once more than the splitter
// sees. The row commented as a backslash, then quoting, is really p a\\"b c": the pair of
// backslashes gives one, the quote opens a quoted part, and the argument is a\b c.
TEST(CommandLine, SplitsByTheWindowsRules) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V args;
  } cases[] = {
      {"prog a b", V{"prog", "a", "b"}},
      {"  prog \t a  ", V{"prog", "a"}},
      {"\"C:\\Program Files\\x.exe\" arg", V{"C:\\Program Files\\x.exe", "arg"}},
      {"C:\\dir\\x.exe \"two words\" three", V{"C:\\dir\\x.exe", "two words", "three"}},
      {"p a\\\\b", V{"p", "a\\\\b"}},                 // backslashes not before a quote
      {"p a\\\"b", V{"p", "a\"b"}},                    // \" is a quote
      {"p a\\\\\"b c\"", V{"p", "a\\b c"}},           // \\" is a backslash, then quoting
      {"p \"a\"\"b\"", V{"p", "a\"b"}},                // "" inside quotes
      {"p \"\"", V{"p", ""}},                          // an empty argument
      {"p \"unterminated arg", V{"p", "unterminated arg"}},
      {"p ;rm -rf $HOME|x", V{"p", ";rm", "-rf", "$HOME|x"}},  // nothing is a shell character
      {"", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

class Processes : public km::test::TempRootTest {
 protected:
  // The permission is not held in the fixture and would outlast the test, and the tests of mapped
  // and refused programs count on host paths being off.
  void TearDown() override { km::platform::AllowHostPrograms(false); }

  // Runs a command line to its end; the exit code, or -1 when it did not start.
  int64_t Run(const char* application, std::string commandLine, const char* folder = nullptr,
              const char* environment = nullptr) {
    PROCESS_INFORMATION pi{};
    // The command line parameter is a writable buffer, which is why Run takes its string by value
    // and passes data().
    if (!CreateProcess(application, commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                       const_cast<char*>(environment), folder, nullptr, &pi)) {
      // The result is 64 bits wide so that -1 cannot be mistaken for an exit code: 0xFFFFFFFF
      // would come back as 4294967295.
      return -1;
    }
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    // No waiting here: once the process has ended, its thread handle must be signalled already.
    EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_GT(pi.dwProcessId, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }

  // A program under the root (a shell script standing in for a Windows program).
  void Install(const std::string& windowsPath, const std::string& script) {
    std::string host = m_root.Host(windowsPath);
    km::test::WriteHostFile(host, "#!/bin/sh\n" + script + "\n");
    // Without the execute bit the script could not be started.
    chmod(host.c_str(), 0755);
  }
};

TEST_F(Processes, HostProgramsGiveTheirExitCodes) {
  km::platform::AllowHostPrograms(true);
  EXPECT_EQ(Run("/bin/true", "true"), 0);
  EXPECT_EQ(Run(nullptr, "/bin/false"), 1);
  // The argument vector reaches the program as split, with no shell in between.
  EXPECT_EQ(Run("/bin/sh", "sh -c \"exit $#\" zero \"one arg\" two"), 2);
  // The splitter turns each \" into a plain quote, so sh receives test "$1" = 'a;b c' as one
  // script. The word zero becomes $0 in both sh lines, which is why the one above counts 2
  // arguments and this one finds a;b c in $1.
  EXPECT_EQ(Run("/bin/sh", "sh -c \"test \\\"$1\\\" = 'a;b c'\" zero \"a;b c\""), 0);
}

TEST_F(Processes, ExitCodeIsStillActiveWhileRunning) {
  km::platform::AllowHostPrograms(true);
  char cmd[] = "sleep 30";
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcess("/bin/sleep", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20), WAIT_TIMEOUT);
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
  // The code passed here must be the one reported later. The wait comes before reading it, since
  // termination need not be complete when the call returns.
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 3));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  // A process that has ended cannot be terminated again, and the 3 it was given stays its code.
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(Processes, WindowsProgramPathsMapUnderTheRoot) {
  // Installed without .exe, yet started by names that end in it. The first run takes the program
  // from the quoted first word, the second from the application argument.
  Install("C:\\Program Files\\Maker\\scanutil", "exit 5");
  EXPECT_EQ(Run(nullptr, "\"C:\\Program Files\\Maker\\scanutil.exe\" /x"), 5);
  EXPECT_EQ(Run("C:\\Program Files\\Maker\\scanutil.exe", "scanutil.exe"), 5);

  // A bare name is found in the system folders.
  Install("C:\\Windows\\System32\\helper", "exit 6");
  EXPECT_EQ(Run(nullptr, "helper"), 6);
}

TEST_F(Processes, WorkingFolderAndEnvironmentAreTheOnesGiven) {
  Install("C:\\Tools\\where", "pwd > here.txt; exit ${KM_CODE:-1}");
  // An environment block is a run of zero-terminated strings closed by an empty one; the literal's
  // own terminator supplies that last zero. The script exits with 1 when KM_CODE is missing, so 9
  // shows that the block arrived.
  const char env[] = "KM_CODE=9\0OTHER=x\0";
  EXPECT_EQ(Run(nullptr, "C:\\Tools\\where", "C:\\Work", env), -1);  // the folder must exist
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // Any file will do: it is written to bring C:\Work into being.
  km::test::WriteHostFile(m_root.Host("C:\\Work\\keep"), "");
  EXPECT_EQ(Run(nullptr, "C:\\Tools\\where", "C:\\Work", env), 9);
  char resolved[PATH_MAX];
  // The shell's pwd may print the path with links resolved, so the expected text is resolved too.
  // That here.txt is found in C:\Work already shows where the script ran.
  ASSERT_NE(realpath(m_root.Host("C:\\Work").c_str(), resolved), nullptr);
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host("C:\\Work\\here.txt")), std::string(resolved) + "\n");
}

TEST_F(Processes, MissingOrRefusedProgramsFail) {
  struct Case {
    const char* application;
    const char* commandLine;
    DWORD error;
  } cases[] = {
      {nullptr, "C:\\Nothing\\here.exe", ERROR_FILE_NOT_FOUND},
      {nullptr, "/bin/true", ERROR_FILE_NOT_FOUND},  // host paths are off: mapped under the root
      {"C:\\..\\..\\bin\\true", "x", ERROR_ACCESS_DENIED},
      {nullptr, "", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(Run(c.application, c.commandLine), -1) << c.commandLine;
    EXPECT_EQ(GetLastError(), c.error) << c.commandLine;
  }
  // This file exists but is not executable, so the error differs from that of a missing program.
  km::test::WriteHostFile(m_root.Host("C:\\Tools\\notexec"), "plain text");
  EXPECT_EQ(Run(nullptr, "C:\\Tools\\notexec"), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(CurrentProcess, IsNeverSignalled) {
  // The pseudo handles for the current process and thread need no closing. A process cannot see
  // its own end, so the waits use a zero timeout and must time out.
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetProcessId(GetCurrentProcess()), GetCurrentProcessId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
}

}  // namespace
