// km310-scan and the locks of its root held by another process of the user that hangs: the
// guard every named mutex's open takes, and a settings folder's write lock. Each wait ends (a
// time-out, or the first stop signal) and the run says what failed; nothing scanned is lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScanProgramRun.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using km::test::ReadHostFile;
using km::test::ScanProgram;
using km::test::ScanRun;
using km::test::WriteHostFile;

// A lock file of the root's lock folder held by this process, as a process that hangs holding it.
class HeldLock {
 public:
  HeldLock(const std::string& root, const std::string& name) {
    const std::string folder = root + "/.mutex";
    fs::create_directories(folder);
    chmod(folder.c_str(), 0700);
    m_fd = open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(m_fd, 0);
    EXPECT_EQ(flock(m_fd, LOCK_EX), 0);
  }
  ~HeldLock() { close(m_fd); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int m_fd = -1;
};

class ScanLocks : public ScanProgram {};

// The guard held: the driver's start waits for it 10 seconds, then fails as a driver another
// program holds (exit 1); the first SIGINT ends the wait at once, and the program stops as it
// does before a scan (exit 130). The program never waits for ever.
TEST_F(ScanLocks, AHungHolderOfTheRootsGuardFailsTheStartAndASignalEndsTheWait) {
  const std::string root = Folder("root");
  const HeldLock guard(root, ".guard");
  struct Case {
    const char* name;
    bool interrupted;
    int exitCode;
    std::string err;
    double leastSeconds, mostSeconds;
  };
  const Case cases[] = {
      {"nothing ends the wait", false, 1, "km310-scan: starting the driver failed: Driver in use by another program. (-4539)\n",
       9.5, 30},
      {"SIGINT ends it", true, 128 + SIGINT,
       "km310-scan: starting the driver failed: User cancelled operation. (-4526)\n"
       "km310-scan: stopped by SIGINT before the scan; 0 pages written\n",
       0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string command = Command({"--root", root, "-o", "page.pnm"}, "exec ");
    // The link the wait below looks for is this run's, not the one the case before left in the root.
    fs::remove(root + "/C/Windows/System32/KM310.so");
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    if (c.interrupted) {
      // Once the root is set up the driver is about to start; the signal ends its wait whenever it comes.
      for (int i = 0; i < 3000 && !fs::is_symlink(root + "/C/Windows/System32/KM310.so"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGINT);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program still waits after a minute";
      continue;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(seconds, c.leastSeconds);
    EXPECT_LE(seconds, c.mostSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    EXPECT_EQ(ReadHostFile(ErrFile()), c.err);
    EXPECT_FALSE(fs::exists(Work("page.pnm")));
  }
}

// Settings the driver writes in a run (its own settings file beside the user's application data)
// that cannot be written are named, and the run fails as a root's settings that cannot be written
// do (exit 3), the page scanned kept: a settings file that is a folder, a process that hangs
// holding the folder's write lock. A lock folder that is no folder of this user's (a file, a link)
// would fail every such write and every named mutex: the root is refused before anything is
// scanned.
TEST_F(ScanLocks, SettingsTheDriverCannotWriteAreASetupError) {
  const std::string settings = "/C/Users/user/AppData/Roaming/OPAL Drivers/setscan.ini";
  struct Case {
    const char* name;
    std::function<std::unique_ptr<HeldLock>(const std::string&)> make;  // in the root
    std::string err;  // after the root
    bool scanned;
  };
  const Case cases[] = {
      {"a settings file that is a folder",
       [&](const std::string& root) {
         fs::create_directories(root + settings);
         return nullptr;
       },
       settings + ": not a regular file this user may write, or its folder's lock file is not\n", true},
      {"a process that hangs holding the folder's lock",
       [](const std::string& root) {
         return std::make_unique<HeldLock>(root, ".profile-%2FC%2FUsers%2Fuser%2FAppData%2FRoaming%2FOPAL%20Drivers");
       },
       settings + ": another process kept it locked\n", true},
      {"a lock folder that is a file",
       [](const std::string& root) {
         WriteHostFile(root + "/.mutex", "");
         return nullptr;
       },
       "/.mutex is not a folder (a link or a file); the driver could neither lock nor keep its settings\n", false},
      {"a lock folder that is a link to a folder of yours",
       [&](const std::string& root) {
         fs::create_directories(Folder("locks"));
         fs::create_symlink(Folder("locks"), root + "/.mutex");
         return nullptr;
       },
       "/.mutex is not a folder (a link or a file); the driver could neither lock nor keep its settings\n", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A root set up before, so that the program itself has no setting to write.
    const std::string root = Folder("root" + std::to_string(index++));
    WriteHostFile(root + "/C/Windows/setscan.ini", "[KM310]\nModel=Tarvex KM-310\nConnection=STI - 0000\n");
    const auto held = c.make(root);
    fs::remove_all(Folder("work"));
    const ScanRun r = Run({"--root", root, "-o", "page.pnm"}, "timeout -s KILL 120 ");
    EXPECT_EQ(r.exitCode, 3);
    const std::string said = c.scanned ? "km310-scan: the driver cannot write the settings file " + root
                                       : "km310-scan: cannot use the root folder " + root + ": its lock folder " + root;
    EXPECT_EQ(r.err, said + c.err);
    EXPECT_EQ(fs::exists(Work("page.pnm")), c.scanned);
  }
}

}  // namespace
