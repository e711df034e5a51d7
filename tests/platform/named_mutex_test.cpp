// Named mutexes seen from two processes. The child is forked before the parent opens any named
// mutex, so it shares no lock with the parent; it reports through its exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "testsupport/TempRoot.h"

namespace {

const char kName[] = "RUV_MUTEX_KM310";

// A forked child with a pipe each way for one-byte hand-offs.
class Child {
 public:
  // Runs `body` in the child; its return value is the child's exit status.
  explicit Child(const std::function<int(Child&)>& body) {
    if (pipe(m_toChild) != 0 || pipe(m_toParent) != 0) ADD_FAILURE() << "pipe";
    m_pid = fork();
    if (m_pid == 0) {
      m_inChild = true;
      _exit(body(*this));
    }
  }
  ~Child() {
    for (int fd : {m_toChild[0], m_toChild[1], m_toParent[0], m_toParent[1]}) close(fd);
  }
  void Send() {
    char c = 1;
    EXPECT_EQ(write(m_inChild ? m_toParent[1] : m_toChild[1], &c, 1), 1);
  }
  bool Receive() {
    char c;
    return read(m_inChild ? m_toChild[0] : m_toParent[0], &c, 1) == 1;
  }
  pid_t Pid() const { return m_pid; }
  int Join() {
    int status = 0;
    EXPECT_EQ(waitpid(m_pid, &status, 0), m_pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }

 private:
  int m_toChild[2] = {-1, -1};
  int m_toParent[2] = {-1, -1};
  pid_t m_pid = -1;
  bool m_inChild = false;
};

class NamedMutex : public km::test::TempRootTest {};

TEST_F(NamedMutex, ExistsAndExcludesAcrossProcesses) {
  Child child([](Child& self) {
    if (!self.Receive()) return 1;  // the parent has created and taken the mutex
    HANDLE opened = OpenMutex(MUTEX_ALL_ACCESS, FALSE, kName);
    if (!opened) return 10;
    HANDLE created = CreateMutex(nullptr, TRUE, kName);
    if (!created || GetLastError() != ERROR_ALREADY_EXISTS) return 11;
    if (WaitForSingleObject(opened, 50) != WAIT_TIMEOUT) return 12;  // initial owner ignored, parent owns
    self.Send();
    if (WaitForSingleObject(created, 10000) != WAIT_OBJECT_0) return 13;
    self.Send();
    Sleep(50);
    if (!ReleaseMutex(created)) return 14;
    CloseHandle(opened);
    CloseHandle(created);
    return 0;
  });

  SetLastError(1234);
  HANDLE m = CreateMutex(nullptr, TRUE, kName);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  child.Send();
  ASSERT_TRUE(child.Receive());  // the child found it owned
  EXPECT_TRUE(ReleaseMutex(m));
  ASSERT_TRUE(child.Receive());  // the child owns it now
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(child.Join(), 0);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(CloseHandle(m));

  // With every handle closed in both processes the name is gone.
  SetLastError(0);
  EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, kName), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(km::platform::OpenNamedMutexFiles(), 0u);
}

TEST_F(NamedMutex, AProcessThatEndsReleasesItsMutexesAndNames) {
  Child child([](Child& self) {
    HANDLE m = CreateMutex(nullptr, TRUE, kName);
    if (!m || GetLastError() != ERROR_SUCCESS) return 10;
    self.Send();
    self.Receive();
    return 0;  // ends owning the mutex, handle open
  });
  ASSERT_TRUE(child.Receive());
  HANDLE m = OpenMutex(MUTEX_ALL_ACCESS, FALSE, kName);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT);
  child.Send();
  EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(child.Join(), 0);
  ReleaseMutex(m);
  CloseHandle(m);

  Child later([](Child&) {
    HANDLE again = CreateMutex(nullptr, FALSE, kName);
    return again && GetLastError() == ERROR_SUCCESS ? 0 : 10;
  });
  EXPECT_EQ(later.Join(), 0);
}

TEST_F(NamedMutex, NamesAreCaseSensitiveAndStayInTheirFolder) {
  const std::string names[] = {"Scanner", "scanner", "..\\..\\outside", "../../outside", "Global\\X",
                               "a/b", ".guard", std::string(300, 'n'), std::string(300, 'n') + "x"};
  std::vector<HANDLE> handles;
  for (const std::string& s : names) {
    const char* name = s.c_str();
    SetLastError(1234);
    HANDLE h = CreateMutex(nullptr, FALSE, name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << name;  // all distinct
    handles.push_back(h);
  }
  namespace fs = std::filesystem;
  for (const auto& entry : fs::recursive_directory_iterator(m_root.HostPath())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(entry.path().parent_path().filename(), ".mutex") << entry.path();
    }
  }
  for (HANDLE h : handles) CloseHandle(h);
}

// The lock files of the named mutexes are this user's alone: a folder or a lock file another user
// made is refused (no one else can hold or fake a name), and a folder or lock file of this user
// that others may open is made private.
TEST_F(NamedMutex, LockFilesOfAnotherUserAreRefused) {
  const std::string folder = m_root.HostPath() + "/.mutex";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  km::test::WriteHostFile(folder + "/.guard", "");
  ASSERT_EQ(chmod((folder + "/.guard").c_str(), 0666), 0);
  HANDLE mine = CreateMutex(nullptr, FALSE, kName);
  ASSERT_NE(mine, nullptr);
  CloseHandle(mine);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((folder + "/.guard").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (geteuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  for (const std::string& theirs : {folder + "/.guard", folder}) {
    SCOPED_TRACE(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(CreateMutex(nullptr, FALSE, kName), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, kName), nullptr);
    ASSERT_EQ(chown(theirs.c_str(), 0, 0), 0);
  }
  mine = CreateMutex(nullptr, FALSE, kName);
  EXPECT_NE(mine, nullptr);
  CloseHandle(mine);
}

// A lock file of a name that is no regular file (a link, a FIFO, a folder in its place) refuses
// the open at once, ERROR_ACCESS_DENIED, and is noted with what it is, so that a host can name it;
// a refused file is noted once.
TEST_F(NamedMutex, LockFilesThatAreNoRegularFilesAreRefusedAndNoted) {
  const struct Kind {
    const char* pszKind;
    uint32_t type;
    std::function<void(const std::string&)> make;
  } kKinds[] = {
      {"a link to a file of this user", S_IFLNK,
       [](const std::string& at) {
         km::test::WriteHostFile(at + ".target", "");
         std::filesystem::create_symlink(at + ".target", at);
       }},
      {"a FIFO", S_IFIFO, [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"a folder", S_IFDIR, [](const std::string& at) { std::filesystem::create_directory(at); }},
  };
  int index = 0;
  for (const char* file : {".guard", "RUV_MUTEX_KM310.open", "RUV_MUTEX_KM310.own"}) {
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(std::string(file) + " is " + kind.pszKind);
      const std::string root = m_root.HostPath() + "/root" + std::to_string(index++);
      const std::string folder = root + "/.mutex";
      ASSERT_TRUE(std::filesystem::create_directories(folder));
      ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
      kind.make(folder + "/" + file);
      km::platform::SetRoot(root);
      for (int attempt = 0; attempt < 2; ++attempt) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(CreateMutex(nullptr, FALSE, kName), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
      }
      const auto refused = km::platform::RefusedLockFiles();
      const auto noted = std::count_if(refused.begin(), refused.end(), [&](const km::platform::RefusedLockFile& r) {
        return r.file == folder + "/" + file && (r.mode & S_IFMT) == kind.type && r.owner == geteuid();
      });
      EXPECT_EQ(noted, 1);
      EXPECT_EQ(km::platform::OpenNamedMutexFiles(), 0u);
    }
  }
  km::platform::SetRoot(m_root.HostPath());
}

// A process that hangs while it holds a lock file every open of a name takes for a moment (the
// lock folder's guard, or the name's presence file, which a process that has the name open holds
// shared) fails another's open of the name after 10 seconds, ERROR_SHARING_VIOLATION, and at once,
// ERROR_OPERATION_ABORTED, once a signal's handler ends the waits (EndLockWaits). Each opener is a
// process of its own with a root of its own, all waiting at the same time; a lock file let go is
// taken again afterwards.
TEST_F(NamedMutex, ALockFileKeptByAHungProcessFailsTheOpenInTimeOrAtASignal) {
  struct Case {
    const char* pszCase;
    const char* pszHeld;  // in the root's lock folder
    bool bSignalled;
    DWORD error;
    int minMs, maxMs;
  };
  static const Case kCases[] = {
      {"the guard: the wait times out", ".guard", false, ERROR_SHARING_VIOLATION, 9500, 20000},
      {"the guard: a signal ends the wait", ".guard", true, ERROR_OPERATION_ABORTED, 0, 5000},
      {"the presence file: the wait times out", "RUV_MUTEX_KM310.open", false, ERROR_SHARING_VIOLATION, 9500, 20000},
      {"the presence file: a signal ends the wait", "RUV_MUTEX_KM310.open", true, ERROR_OPERATION_ABORTED, 0, 5000},
  };
  std::vector<std::string> roots;
  std::vector<int> held;
  for (const Case& c : kCases) {
    roots.push_back(m_root.HostPath() + "/root" + std::to_string(roots.size()));
    const std::string folder = roots.back() + "/.mutex";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    held.push_back(open((folder + "/" + c.pszHeld).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(held.back(), 0);
    ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
  }
  std::vector<std::unique_ptr<Child>> openers;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    openers.push_back(std::make_unique<Child>([&c = kCases[i], &root = roots[i]](Child& self) {
      alarm(60);  // an open that waits for ever
      signal(SIGUSR1, [](int) { km::platform::EndLockWaits(); });
      km::platform::SetRoot(root);
      self.Send();
      const auto started = std::chrono::steady_clock::now();
      HANDLE m = CreateMutex(nullptr, FALSE, kName);
      const DWORD error = GetLastError();
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
      if (m) return 10;
      if (error != c.error) return 11;
      if (ms < c.minMs || ms > c.maxMs) return 12;
      if (km::platform::OpenNamedMutexFiles() != 0) return 15;
      if (c.bSignalled) {
        // Opens after the waits ended fail at once and leave no waiter behind.
        const auto threads = [] {
          return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
        };
        const auto before = threads();
        for (int i = 0; i < 4; ++i) {
          if (CreateMutex(nullptr, FALSE, kName) || GetLastError() != ERROR_OPERATION_ABORTED) return 13;
        }
        if (threads() != before) return 14;
      }
      return 0;
    }));
  }
  for (size_t i = 0; i < openers.size(); ++i) {
    ASSERT_TRUE(openers[i]->Receive());
    if (kCases[i].bSignalled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it waits by now, or ends at once
      kill(openers[i]->Pid(), SIGUSR1);
    }
  }
  for (size_t i = 0; i < openers.size(); ++i) EXPECT_EQ(openers[i]->Join(), 0) << kCases[i].pszCase;
  for (size_t i = 0; i < roots.size(); ++i) {
    close(held[i]);
    km::platform::SetRoot(roots[i]);
    HANDLE m = CreateMutex(nullptr, FALSE, kName);
    EXPECT_NE(m, nullptr) << kCases[i].pszCase;
    CloseHandle(m);
  }
  km::platform::SetRoot(m_root.HostPath());
}

// The wait for a lock file is each opener's own: threads of one process that open names while
// another process keeps the guard each fail 10 seconds after their own start, not one after
// another, and the process's other named objects are made meanwhile. The guard let go after a
// while leaves the wait for the presence file what is left of the same 10 seconds.
TEST_F(NamedMutex, EachThreadsLockFileWaitIsBoundedFromItsOwnStart) {
  const std::string folder = m_root.HostPath() + "/.mutex";
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  const int guard = open((folder + "/.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int presence = open((folder + "/late.open").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(guard, 0);
  ASSERT_GE(presence, 0);
  ASSERT_EQ(flock(guard, LOCK_EX), 0);
  ASSERT_EQ(flock(presence, LOCK_EX), 0);
  Child opener([](Child& self) {
    alarm(60);
    constexpr int kThreads = 5;
    std::atomic<int> done{0};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &done, &bad] {
        const auto started = std::chrono::steady_clock::now();
        HANDLE m = CreateMutex(nullptr, FALSE, ("name" + std::to_string(t)).c_str());
        const DWORD error = GetLastError();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        if (m || error != ERROR_SHARING_VIOLATION || ms < 9500 || ms > 14000) bad.fetch_add(1);
        done.fetch_add(1);
      });
    }
    self.Send();  // the threads are on their way
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, "an event of the process");
    const bool eventAtOnce = event != nullptr && done.load() == 0;
    for (auto& thread : threads) thread.join();
    if (!eventAtOnce) return 10;
    if (bad.load() != 0) return 11;
    // The guard goes after about 5 seconds; the presence file stays held.
    self.Send();
    if (!self.Receive()) return 12;
    const auto started = std::chrono::steady_clock::now();
    HANDLE late = CreateMutex(nullptr, FALSE, "late");
    const DWORD error = GetLastError();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (late || error != ERROR_SHARING_VIOLATION) return 13;
    if (ms < 9500 || ms > 14000) return 14;
    return 0;
  });
  ASSERT_TRUE(opener.Receive());
  ASSERT_TRUE(opener.Receive());
  opener.Send();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  close(guard);
  EXPECT_EQ(opener.Join(), 0) << "10: the event waited for the mutexes; 11: a thread's wait was not its own; "
                                 "13/14: the presence file's wait came on top of the guard's";
  close(presence);
}

}  // namespace
