// The OS threads behind CreateThread are reused: a routine that runs on the thread an earlier
// routine ended on still finds what a new thread finds, and the earlier routine's thread object
// was finished first.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/com.h"
#include "platform/errors.h"
#include "platform/modules.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/help.h"
#include "platform/ui/window.h"
#include "testsupport/TempRoot.h"

namespace {

// The answer of a routine that did not land on the thread it was meant for.
constexpr DWORD kElsewhere = 0xE15E;

using ReuseBody = std::function<DWORD()>;

DWORD RunReuseBody(LPVOID body) { return (*static_cast<ReuseBody*>(body))(); }

// Runs body on a thread of CreateThread to its end; its exit code.
DWORD RunToEnd(ReuseBody body, SIZE_T stackSize = 0) {
  HANDLE thread = CreateThread(nullptr, stackSize, RunReuseBody, &body, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  if (!thread) return kElsewhere;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return code;
}

// Runs first, then second on the OS thread first ran on once that thread waits for work again.
// Another parked thread may take a try; each try runs first again. False when none landed.
bool RunOnTheSameOsThread(const ReuseBody& first, const ReuseBody& second, DWORD* secondCode = nullptr) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::atomic<pid_t> firstOn{0};
    RunToEnd([&] {
      firstOn = gettid();
      return first();
    });
    Sleep(2);  // the thread puts its state back and parks
    const DWORD code = RunToEnd([&] { return gettid() == firstOn.load() ? second() : kElsewhere; });
    if (code != kElsewhere) {
      if (secondCode) *secondCode = code;
      return true;
    }
  }
  return false;
}

// ---- What a new thread finds ----

LRESULT ReuseWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

class ThreadReuse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASS wc{};
    wc.lpfnWndProc = ReuseWindowProc;
    wc.lpszClassName = "ReuseWindow";
    RegisterClass(&wc);
  }
};

struct ThreadStateKind {
  const char* name;
  std::function<void()> leave;        // what a routine leaves behind on its thread
  std::function<void()> expectFresh;  // checked by the next routine on that thread
};

TEST_F(ThreadReuse, ARoutineOnAReusedThreadFindsWhatANewThreadFinds) {
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  std::atomic<HWND> window{nullptr};
  static int marker;
  const ThreadStateKind kinds[] = {
      {"last error", [] { SetLastError(ERROR_ACCESS_DENIED); },
       [] { EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)); }},
      {"errno", [] { errno = EINVAL; }, [] { EXPECT_EQ(errno, 0); }},
      {"TLS slot", [&] { TlsSetValue(slot, &marker); }, [&] { EXPECT_EQ(TlsGetValue(slot), nullptr); }},
      {"COM initialisation", [] { CoInitialize(nullptr); },
       [] {
         EXPECT_EQ(CoInitialize(nullptr), S_OK);
         CoUninitialize();
       }},
      {"posted message", [] { PostThreadMessage(GetCurrentThreadId(), WM_APP, 1, 2); },
       [] {
         MSG m{};
         EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) << m.message;
       }},
      {"last message taken",
       [] {
         MSG m{};
         PostThreadMessage(GetCurrentThreadId(), WM_APP, 1, 2);
         PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
         ASSERT_NE(GetMessageTime(), 0);
       },
       [] { EXPECT_EQ(GetMessageTime(), 0); }},
      {"window",
       [&] {
         window = CreateWindowEx(0, "ReuseWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
         ASSERT_NE(window.load(), nullptr);
       },
       [&] { EXPECT_FALSE(IsWindow(window.load())); }},
      {"context help mode",
       [] {
         HWND h = CreateWindowEx(0, "ReuseWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
         SendMessage(h, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
         ASSERT_TRUE(km::platform::ui::InContextHelpMode());
       },
       [] { EXPECT_FALSE(km::platform::ui::InContextHelpMode()); }},
      {"common dialog error",
       [] {
         OPENFILENAME ofn{};
         GetOpenFileName(&ofn);
         ASSERT_NE(CommDlgExtendedError(), 0u);
       },
       [] { EXPECT_EQ(CommDlgExtendedError(), 0u); }},
      {"owned mutex", [&] { WaitForSingleObject(mutex, INFINITE); },
       [&] {
         // Abandoned by the earlier routine, not still owned by this OS thread.
         EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED);
         ReleaseMutex(mutex);
       }},
  };
  for (const ThreadStateKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    EXPECT_TRUE(RunOnTheSameOsThread(
        [&] {
          kind.leave();
          return 0u;
        },
        [&] {
          kind.expectFresh();
          return 0u;
        }));
  }
  CloseHandle(mutex);
  TlsFree(slot);
}

TEST_F(ThreadReuse, EachRoutineHasANewIdAndTheEarlierOneIsFinishedFirst) {
  std::atomic<DWORD> firstId{0};
  DWORD secondId = 0;
  EXPECT_TRUE(RunOnTheSameOsThread(
      [&] {
        firstId = GetCurrentThreadId();
        return 0u;
      },
      [&] {
        secondId = GetCurrentThreadId();
        EXPECT_EQ(GetThreadId(GetCurrentThread()), secondId);
        return 0u;
      }));
  EXPECT_NE(secondId, 0u);
  EXPECT_NE(secondId, firstId.load());

  // The first routine's object: signalled with its code, and still so after its thread took
  // other work; ExitThread's code the same way.
  for (const bool exits : {false, true}) {
    SCOPED_TRACE(exits ? "ExitThread" : "return");
    HANDLE first = nullptr;
    bool reused = false;
    std::atomic<pid_t> firstOn{0};
    ReuseBody body = [&] {
      firstOn = gettid();
      if (exits) ExitThread(31);
      return 30u;
    };
    for (int attempt = 0; attempt < 100 && !reused; ++attempt) {
      if (first) CloseHandle(first);
      first = CreateThread(nullptr, 0, RunReuseBody, &body, 0, nullptr);
      ASSERT_EQ(WaitForSingleObject(first, INFINITE), WAIT_OBJECT_0);
      DWORD code = 0;
      EXPECT_TRUE(GetExitCodeThread(first, &code));
      EXPECT_EQ(code, exits ? 31u : 30u);
      Sleep(2);
      reused = RunToEnd([&] { return gettid() == firstOn.load() ? 0u : kElsewhere; }) == 0;
    }
    EXPECT_TRUE(reused);
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(first, &code));
    EXPECT_EQ(code, exits ? 31u : 30u);
    CloseHandle(first);
  }
}

TEST_F(ThreadReuse, ASuspendedThreadWaitsForResumeOnAReusedThread) {
  bool reused = false;
  for (int attempt = 0; attempt < 100 && !reused; ++attempt) {
    std::atomic<pid_t> firstOn{0};
    RunToEnd([&] {
      firstOn = gettid();
      return 0u;
    });
    Sleep(2);
    std::atomic<pid_t> ranOn{0};
    ReuseBody body = [&] {
      ranOn = gettid();
      return 5u;
    };
    HANDLE t = CreateThread(nullptr, 0, RunReuseBody, &body, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    EXPECT_EQ(ranOn.load(), 0);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(t);
    reused = ranOn.load() == firstOn.load();
  }
  EXPECT_TRUE(reused);
}

// A thread's signal mask is its creator's, whatever the thread it runs on ran before.
TEST_F(ThreadReuse, TheSignalMaskIsTheCreatorsEachTime) {
  auto blocked = [] {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, SIGUSR2) == 1 ? 1u : 0u;
  };
  for (const bool block : {true, false, true}) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR2);
    pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
    EXPECT_EQ(RunToEnd(blocked), block ? 1u : 0u);
    // The routine changes its own mask; the next one still gets the creator's.
    RunToEnd([&] {
      pthread_sigmask(block ? SIG_UNBLOCK : SIG_BLOCK, &set, nullptr);
      return 0u;
    });
    Sleep(2);
    EXPECT_EQ(RunToEnd(blocked), block ? 1u : 0u);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

// A thread made with a small stack never takes work that asks for a larger one.
TEST_F(ThreadReuse, AThreadTakesOnlyWorkItsStackCanHold) {
  auto stackSize = [] {
    pthread_attr_t attributes;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return static_cast<DWORD>(size / 1024);
  };
  const SIZE_T small = 256 * 1024;
  const SIZE_T large = 4 * 1024 * 1024;
  EXPECT_GE(RunToEnd(stackSize, small), small / 1024);
  Sleep(2);
  EXPECT_GE(RunToEnd(stackSize, large), large / 1024);
  Sleep(2);
  EXPECT_GE(RunToEnd(stackSize, small), small / 1024);
}

// ---- Unloading, exit and fork with threads waiting for work ----

class ThreadReuseModules : public km::test::TempRootTest {};

// The routine's module goes at FreeLibrary although the thread that ran it is kept; that thread
// runs later work.
TEST_F(ThreadReuseModules, AModuleWhoseRoutineEndedUnloads) {
  const std::string folder = m_root.Host("C:\\Mods");
  std::filesystem::create_directories(folder);
  const std::string hostPath = folder + "/Threaded.so";
  std::filesystem::copy_file(std::string(KM_TEST_MODULE_DIR) + "/Threaded.so", hostPath);
  HMODULE module = LoadLibrary("C:\\Mods\\THREADED.DLL");
  ASSERT_NE(module, nullptr);
  using StartProc = HANDLE (*)(DWORD);
  auto start = reinterpret_cast<StartProc>(GetProcAddress(module, "StartRoutine"));
  ASSERT_NE(start, nullptr);
  HANDLE thread = start(3);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 20u);
  CloseHandle(thread);
  Sleep(2);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(dlopen(hostPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RunToEnd([] { return 9u; }), 9u);
}

// At exit the parked threads end (their thread-local memory freed, which the leak check at exit
// would report otherwise) and the process ends with its own code.
TEST(ThreadReuseDeathTest, TheProcessExitsWithThreadsWaitingForWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const DWORD slot = TlsAlloc();
        for (int i = 0; i < 4; ++i) {
          RunToEnd([slot] {
            static int marker;
            TlsSetValue(slot, &marker);
            return 0u;
          });
        }
        Sleep(2);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

#if defined(__SANITIZE_THREAD__)
#define KM_REUSE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KM_REUSE_UNDER_TSAN 1
#endif
#endif

// The thread sanitizer ends a child that starts a thread after a fork of a threaded process.
#ifndef KM_REUSE_UNDER_TSAN
DWORD ReturnTwelve(LPVOID) { return 12; }

// A forked child has none of the parent's threads: its CreateThread starts its own.
TEST(ThreadReuseFork, TheChildOfAForkStartsItsOwnThreads) {
  for (int i = 0; i < 3; ++i) RunToEnd([] { return 0u; });
  Sleep(2);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE t = CreateThread(nullptr, 0, ReturnTwelve, nullptr, 0, nullptr);
    DWORD code = 0;
    const bool ended = t && WaitForSingleObject(t, 10000) == WAIT_OBJECT_0 && GetExitCodeThread(t, &code);
    _exit(ended && code == 12 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
