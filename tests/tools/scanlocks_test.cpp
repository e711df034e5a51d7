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

class ScanLocks : public ScanProgram {
 protected:
  // The name of a lock file of the model's named mutex ("RUV_MUTEX_<section>" and `extension`),
  // from the lock files a run leaves in its root.
  std::string ModelMutexFile(const std::string& extension) {
    const std::string root = Folder("named");
    EXPECT_EQ(Run({"--root", root, "-o", "named.pnm"}, "timeout -s KILL 120 ").exitCode, 0) << ReadHostFile(ErrFile());
    for (const auto& entry : fs::directory_iterator(root + "/.mutex")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("RUV_MUTEX_", 0) == 0 && name.ends_with(extension) && !name.ends_with("_None" + extension)) return name;
    }
    ADD_FAILURE() << "no lock file of the model's mutex in " << root;
    return {};
  }
};

// A lock of the root that every driver start takes for a moment held by a process that hangs: the
// guard of the named mutexes' opens, or the presence file of the model's mutex (which a process
// that has the mutex open holds shared). The start waits for it 10 seconds, then fails as a
// driver another program holds (exit 1); the first SIGINT ends the wait at once, and the program
// stops as it does before a scan (exit 130). The program never waits for ever. Each case runs in
// a root of its own, all at once.
TEST_F(ScanLocks, AHungHolderOfALockOfTheStartFailsItAndASignalEndsTheWait) {
  const std::string presence = ModelMutexFile(".open");
  ASSERT_FALSE(presence.empty());
  struct Case {
    const char* name;
    std::string held;
    bool interrupted;
    int exitCode;
    std::string err;
    double leastSeconds, mostSeconds;
  };
  const std::string inUse = "km310-scan: starting the driver failed: Driver in use by another program. (-4539)\n";
  const std::string cancelled =
      "km310-scan: starting the driver failed: User cancelled operation. (-4526)\n"
      "km310-scan: stopped by SIGINT before the scan; 0 pages written\n";
  const Case cases[] = {
      {"the guard, nothing ends the wait", ".guard", false, 1, inUse, 9.5, 30},
      {"the guard, SIGINT ends it", ".guard", true, 128 + SIGINT, cancelled, 0, 8},
      {"the presence file, nothing ends the wait", presence, false, 1, inUse, 9.5, 30},
      {"the presence file, SIGINT ends it", presence, true, 128 + SIGINT, cancelled, 0, 8},
  };
  struct Running {
    std::unique_ptr<HeldLock> held;
    std::string root, err;
    pid_t pid = 0;
    std::chrono::steady_clock::time_point started;
    bool ended = false;
    int status = 0;
    double seconds = 0;
  };
  std::vector<Running> runs(std::size(cases));
  for (size_t i = 0; i < runs.size(); ++i) {
    Running& run = runs[i];
    run.root = Folder("root" + std::to_string(i));
    run.held = std::make_unique<HeldLock>(run.root, cases[i].held);
    run.err = Folder("errors") + "/" + std::to_string(i);
    std::string command = Command({"--root", run.root, "-o", "page" + std::to_string(i) + ".pnm"}, "exec ");
    command.replace(command.rfind(" 2>" + km::test::ShellQuoted(ErrFile())), 3 + km::test::ShellQuoted(ErrFile()).size(),
                    " 2>" + km::test::ShellQuoted(run.err));
    run.started = std::chrono::steady_clock::now();
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&run.pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    if (!cases[i].interrupted) continue;
    // Once the root is set up the driver is about to start; the signal ends its wait whenever it comes.
    for (int wait = 0; wait < 3000 && !fs::is_symlink(runs[i].root + "/C/Windows/System32/KM310.so"); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(runs[i].pid, SIGINT);
  }
  // Each run's end, as it comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (size_t left = runs.size(); left > 0 && std::chrono::steady_clock::now() < deadline;) {
    for (Running& run : runs) {
      if (run.ended || waitpid(run.pid, &run.status, WNOHANG) != run.pid) continue;
      run.ended = true;
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
      --left;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    Running& run = runs[i];
    SCOPED_TRACE(c.name);
    if (!run.ended) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &run.status, 0);
      ADD_FAILURE() << "the program still waits after a minute";
      continue;
    }
    EXPECT_GE(run.seconds, c.leastSeconds);
    EXPECT_LE(run.seconds, c.mostSeconds);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode);
    EXPECT_EQ(ReadHostFile(run.err), c.err);
    EXPECT_FALSE(fs::exists(Work("page" + std::to_string(i) + ".pnm")));
  }
}

// A lock file of the start's named mutexes that is no regular file (a FIFO, a folder, a link in its
// place) is named with what it is, and the run fails as a root that cannot be used does (exit 3),
// never as a driver another program holds.
TEST_F(ScanLocks, ALockFileThatIsNoRegularFileIsNamed) {
  const std::string presence = ModelMutexFile(".open");
  const std::string owner = ModelMutexFile(".own");
  ASSERT_FALSE(presence.empty());
  ASSERT_FALSE(owner.empty());
  struct Case {
    std::string file;  // in the lock folder
    const char* kind;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {".guard", "a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {presence, "a folder", [](const std::string& at) { fs::create_directory(at); }},
      {owner, "a link",
       [](const std::string& at) {
         WriteHostFile(at + ".target", "");
         fs::create_symlink(at + ".target", at);
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string root = Folder("root" + std::to_string(index++));
    const std::string locks = root + "/.mutex";
    fs::create_directories(locks);
    ASSERT_EQ(chmod(locks.c_str(), 0700), 0);
    c.make(locks + "/" + c.file);
    const ScanRun r = Run({"--root", root, "-o", "page.pnm"}, "timeout -s KILL 120 ");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "km310-scan: starting the driver failed: Can't open file. (-4515)\n"
                     "km310-scan: the driver cannot use the lock file " + locks + "/" + c.file + ": it is " + c.kind +
                         ", not a regular file\n");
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
