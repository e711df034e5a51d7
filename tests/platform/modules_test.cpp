#include "platform/modules.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/TempRoot.h"

namespace {

using km::platform::Export;

// The child process of the process-end tests: its root, how it ends, and the file its module
// events go to (they happen as it exits, when nothing in it is checked any more).
constexpr char kEndRoot[] = "KM_MODULES_END_ROOT";
constexpr char kEndHow[] = "KM_MODULES_END_HOW";
constexpr char kEndRecord[] = "KM_MODULES_END_RECORD";

// The next attach reported waits inside the library's load, the module table held, until it is
// let go (the process-end child's "fork-held").
std::atomic<bool> g_holdNextAttach{false};
std::atomic<bool> g_attachHeld{false};
std::atomic<bool> g_attachLetGo{false};

// A forked copy whose parent had a thread inside a library's load: what that thread allocated is
// reachable from its stack alone, which the copy has not got, so the copy's exit checks no leaks.
std::atomic<int> g_noLeakCheckAtExit{0};

// Attach and detach calls the test modules report through the program's own export table.
std::vector<std::pair<std::string, DWORD>>& Events() {
  static std::vector<std::pair<std::string, DWORD>> events;
  return events;
}
void OnModuleEvent(const char* module, DWORD reason) {
  if (const char* record = std::getenv(kEndRecord)) {
    if (FILE* f = std::fopen(record, "a")) {
      std::fprintf(f, "%s %lu (%d)\n", module, static_cast<unsigned long>(reason), static_cast<int>(getpid()));
      std::fclose(f);
    }
    if (reason == DLL_PROCESS_ATTACH && g_holdNextAttach.exchange(false)) {
      g_attachHeld = true;
      while (!g_attachLetGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return;
  }
  Events().emplace_back(module, reason);
}

KM_EXPORT_TABLE(ProgramExports, nullptr, nullptr, Export("TestModuleEvent", &OnModuleEvent))

}  // namespace

// LeakSanitizer asks this program before its check at exit (a build without it never calls it).
extern "C" int __lsan_is_turned_off() { return g_noLeakCheckAtExit.load(); }

namespace {

class ModulesTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::platform::SetMainModule("C:\\Windows\\modules_test.exe", ProgramExports());
    SetCurrentDirectory("C:\\");
    Events().clear();
  }

  // Copies a test module ("RuvTest.so") into a Windows folder under the root, as `asName`.
  void Install(const std::string& file, const std::string& folder, std::string asName = "") {
    std::string host = m_root.Host(folder);
    std::filesystem::create_directories(host);
    std::filesystem::copy_file(std::string(KM_TEST_MODULE_DIR) + "/" + file,
                               host + "/" + (asName.empty() ? file : asName),
                               std::filesystem::copy_options::overwrite_existing);
  }

  static std::string FileName(HMODULE m) {
    char buf[MAX_PATH];
    DWORD n = GetModuleFileName(m, buf, sizeof(buf));
    return std::string(buf, n);
  }
};

TEST_F(ModulesTest, MissingLibraryIsModNotFound) {
  for (const char* name : {"NOSUCH.DLL", "C:\\Program Files\\Common Files\\Tarvex\\NOSUCH.DLL",
                           "C:\\..\\..\\etc\\NOSUCH.DLL", ""}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << name;
  }
  EXPECT_EQ(GetModuleHandle("NOSUCH.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModulesTest, ExportsByNameAndOrdinal) {
  Install("RuvTest.so", "C:\\Program Files\\Common Files\\Tarvex");
  HMODULE m = LoadLibrary("C:\\Program Files\\Common Files\\Tarvex\\RUVTEST.DLL");
  ASSERT_NE(m, nullptr);

  auto start = reinterpret_cast<int (*)(int, int)>(GetProcAddress(m, "_AREADIALOG_start@8"));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start(0, 0), 8);
  auto five = reinterpret_cast<int (*)()>(GetProcAddress(m, MAKEINTRESOURCE(5)));
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five(), 5);
  // One export with both a name and an ordinal.
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCE(7)), GetProcAddress(m, "Twice"));
  EXPECT_EQ(reinterpret_cast<int (*)(int)>(GetProcAddress(m, "Twice"))(21), 42);

  // Missing exports: an unknown name, a name of another case, an unknown ordinal, ordinal 0.
  for (LPCSTR missing :
       {static_cast<LPCSTR>("Nope"), static_cast<LPCSTR>("_areadialog_start@8"),
        static_cast<LPCSTR>(MAKEINTRESOURCE(6)), static_cast<LPCSTR>(MAKEINTRESOURCE(0))}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, missing), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(ModulesTest, ReferenceCountingAndAttachDetach) {
  Install("RuvTest.so", "C:\\Windows\\System32");
  HMODULE a = LoadLibrary("RUVTEST.DLL");
  HMODULE b = LoadLibrary("ruvtest");  // no extension: ".DLL" is added
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(km::platform::ModuleReferenceCount(a), 2);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0],
            std::make_pair(std::string("RuvTest"), static_cast<DWORD>(DLL_PROCESS_ATTACH)));

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandle("RuvTest.dll"), a);  // still loaded
  EXPECT_EQ(Events().size(), 1u);
  EXPECT_TRUE(FreeLibrary(b));
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[1].second, static_cast<DWORD>(DLL_PROCESS_DETACH));
  EXPECT_EQ(GetModuleHandle("RuvTest.dll"), nullptr);

  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(a, "Twice"), nullptr);
}

TEST_F(ModulesTest, RefusedAttachFailsTheLoad) {
  Install("BadInit.so", "C:\\Windows");
  SetLastError(0);
  EXPECT_EQ(LoadLibrary("BADINIT.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(GetModuleHandle("BADINIT.DLL"), nullptr);
  ASSERT_EQ(Events().size(), 1u);  // attached, refused, never detached
  EXPECT_EQ(Events()[0].second, static_cast<DWORD>(DLL_PROCESS_ATTACH));
}

TEST_F(ModulesTest, FilesThatAreNoModules) {
  Install("Plain.so", "C:\\Windows");
  km::test::WriteHostFile(m_root.Host("C:\\Windows\\Text.so"), "not a shared object\n");
  for (const char* name : {"PLAIN.DLL", "TEXT.DLL"}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << name;
  }
}

// The entry of the module's name is taken for a module only when it is a file or a link to one.
TEST_F(ModulesTest, WhatTheEntryOfTheNameIs) {
  Install("RuvTest.so", "C:\\Copy");
  Install("RuvTest.so", "C:\\Target");
  std::filesystem::create_directories(m_root.Host("C:\\Link"));
  std::filesystem::create_symlink(m_root.Host("C:\\Target\\RuvTest.so"),
                                  m_root.Host("C:\\Link") + "/RuvTest.so");
  std::filesystem::create_directories(m_root.Host("C:\\Folder") + "/RuvTest.so");
  std::filesystem::create_directories(m_root.Host("C:\\Dangling"));
  std::filesystem::create_symlink("nowhere.so", m_root.Host("C:\\Dangling") + "/RuvTest.so");
  struct Case {
    const char* name;
    bool loads;
  } cases[] = {
      {"C:\\Copy\\RuvTest.DLL", true},
      {"C:\\Link\\RuvTest.DLL", true},
      {"C:\\Folder\\RuvTest.DLL", false},
      {"C:\\Dangling\\RuvTest.DLL", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    HMODULE m = LoadLibrary(c.name);
    EXPECT_EQ(m != nullptr, c.loads);
    if (m) {
      EXPECT_EQ(FileName(m), c.name);
      EXPECT_TRUE(FreeLibrary(m));
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
  }
}

TEST_F(ModulesTest, SearchOrderOfABareName) {
  struct Case {
    std::vector<std::string> folders;  // where a copy lies
    std::string expected;              // the one loaded
  };
  const std::vector<Case> cases = {
      {{"C:\\App", "C:\\Work", "C:\\Windows\\System32", "C:\\Windows"}, "C:\\App\\RuvTest.DLL"},
      {{"C:\\Work", "C:\\Windows\\System32", "C:\\Windows"}, "C:\\Work\\RuvTest.DLL"},
      {{"C:\\Windows\\System32", "C:\\Windows"}, "C:\\Windows\\System32\\RuvTest.DLL"},
      {{"C:\\Windows"}, "C:\\Windows\\RuvTest.DLL"},
  };
  for (const auto& c : cases) {
    km::test::ScopedRoot root;
    km::platform::SetMainModule("C:\\App\\host.exe", nullptr);
    for (const auto& f : c.folders) {
      std::filesystem::create_directories(root.Host(f));
      std::filesystem::copy_file(std::string(KM_TEST_MODULE_DIR) + "/RuvTest.so",
                                 root.Host(f) + "/RuvTest.so");
    }
    std::filesystem::create_directories(root.Host("C:\\Work"));
    ASSERT_TRUE(SetCurrentDirectory("C:\\Work"));
    HMODULE m = LoadLibrary("RUVTEST.DLL");
    ASSERT_NE(m, nullptr) << c.expected;
    EXPECT_EQ(FileName(m), c.expected);
    EXPECT_TRUE(FreeLibrary(m));
  }
  // A copy in a folder outside the search order is not found.
  km::test::ScopedRoot root;
  Install("RuvTest.so", "C:\\Elsewhere");
  EXPECT_EQ(LoadLibrary("RUVTEST.DLL"), nullptr);
}

TEST_F(ModulesTest, SystemLibraryComesFromTheSystemFolderOnly) {
  km::platform::SetMainModule("C:\\App\\host.exe", nullptr);
  for (const char* folder : {"C:\\App", "C:\\Work", "C:\\Windows"}) Install("RuvTest.so", folder);
  ASSERT_TRUE(SetCurrentDirectory("C:\\Work"));

  // Planted copies in the search order are never taken for the system's library.
  SetLastError(0);
  EXPECT_EQ(LoadLibraryEx("RUVTEST.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  // Nor is one of them that a bare load already brought in.
  HMODULE planted = LoadLibrary("RUVTEST.DLL");
  ASSERT_NE(planted, nullptr);
  EXPECT_EQ(FileName(planted), "C:\\App\\RuvTest.DLL");
  Install("RuvTest.so", "C:\\Windows\\System32");
  HMODULE system = LoadLibraryEx("RUVTEST.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system, planted);
  EXPECT_EQ(FileName(system), "C:\\Windows\\System32\\RuvTest.DLL");
  // A second system load shares the module.
  EXPECT_EQ(LoadLibraryEx("RUVTEST.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), system);
  EXPECT_EQ(km::platform::ModuleReferenceCount(system), 2);
  EXPECT_TRUE(FreeLibrary(system));
  EXPECT_TRUE(FreeLibrary(system));
  EXPECT_TRUE(FreeLibrary(planted));
}

TEST_F(ModulesTest, ModuleFileNames) {
  Install("RuvTest.so", "C:\\Windows\\System32");
  HMODULE m = LoadLibrary("ruvtest.dll");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FileName(m),
            "C:\\Windows\\System32\\RuvTest.dll");  // the file's case, the asked extension

  char small[5];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileName(m, small, sizeof(small)), 5u);
  EXPECT_STREQ(small, "C:\\W");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_TRUE(FreeLibrary(m));

  EXPECT_EQ(GetModuleHandle(nullptr),
            km::platform::SetMainModule("C:\\Windows\\modules_test.exe", nullptr));
  EXPECT_EQ(FileName(nullptr), "C:\\Windows\\modules_test.exe");
}

TEST_F(ModulesTest, RegisteredModulesAnswerFromTheirTable) {
  static int calls = 0;
  struct Own {
    static int Push() { return ++calls; }
  };
  static const km::platform::ExportEntry entries[] = {Export("_PUSH_gamma@4", 12, &Own::Push)};
  static const km::platform::ModuleExports table{entries, 1, nullptr, nullptr};
  HMODULE own = km::platform::RegisterModule("OWNMOD.DLL", &table);
  ASSERT_NE(own, nullptr);

  EXPECT_EQ(FileName(own), "C:\\Windows\\System32\\OWNMOD.DLL");
  EXPECT_EQ(GetModuleHandle("ownmod"), own);
  EXPECT_EQ(LoadLibrary("OWNMOD.DLL"), own);  // no file needed
  EXPECT_TRUE(FreeLibrary(own));
  EXPECT_TRUE(FreeLibrary(own));  // the registration's reference stays
  EXPECT_EQ(GetModuleHandle("OWNMOD.DLL"), own);
  EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(own, "_PUSH_gamma@4"))(), 1);
  EXPECT_EQ(GetProcAddress(own, MAKEINTRESOURCE(12)), GetProcAddress(own, "_PUSH_gamma@4"));
  EXPECT_EQ(km::platform::RegisterModule("C:\\Windows\\System32\\ownmod.dll", &table), own);

  EXPECT_TRUE(km::platform::UnregisterModule(own));
  EXPECT_EQ(GetModuleHandle("OWNMOD.DLL"), nullptr);
  EXPECT_FALSE(km::platform::UnregisterModule(GetModuleHandle(nullptr)));  // never the program
}

TEST_F(ModulesTest, Kernel32AnswersIsWow64Process) {
  HMODULE k32 = GetModuleHandle("kernel32");
  ASSERT_NE(k32, nullptr);
  auto isWow64 = reinterpret_cast<BOOL (*)(HANDLE, BOOL*)>(GetProcAddress(k32, "IsWow64Process"));
  ASSERT_NE(isWow64, nullptr);
  BOOL wow64 = TRUE;
  EXPECT_TRUE(isWow64(nullptr, &wow64));
  EXPECT_FALSE(wow64);
  EXPECT_EQ(LoadLibrary("KERNEL32.DLL"), k32);
  EXPECT_TRUE(FreeLibrary(k32));
}

TEST_F(ModulesTest, DataFileLoadsHaveNoCodeAndNoAttach) {
  Install("RuvTest.so", "C:\\Windows");
  HMODULE data = LoadLibraryEx("RUVTEST.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(GetProcAddress(data, "Twice"), nullptr);
  EXPECT_EQ(GetModuleHandle("RUVTEST.DLL"), nullptr);  // not loaded as code

  HMODULE code = LoadLibrary("RUVTEST.DLL");
  ASSERT_NE(code, nullptr);
  EXPECT_NE(code, data);
  EXPECT_EQ(Events().size(), 1u);
  // A data-file load of a module loaded as code shares it.
  EXPECT_EQ(LoadLibraryEx("RUVTEST.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE), code);
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_TRUE(FreeLibrary(code));
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_EQ(Events().size(), 2u);

  SetLastError(0);
  EXPECT_EQ(LoadLibraryEx("RUVTEST.DLL", nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- The process's end ----

// The child: loads two modules and ends as the parent asks. Runs only when the parent started it.
TEST(ModulesEndChild, LoadsTwoModulesAndEnds) {
  const char* root = std::getenv(kEndRoot);
  const char* how = std::getenv(kEndHow);
  if (!root || !how) GTEST_SKIP() << "started by ModulesTest.TheProcessEnd...";
  km::platform::SetRoot(root);
  km::platform::SetMainModule("C:\\Windows\\modules_test.exe", ProgramExports());
  HMODULE first = LoadLibrary("C:\\Windows\\RUVTEST.DLL");
  HMODULE second = LoadLibrary("C:\\Windows\\NOVER.DLL");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::string end = how;
  if (end == "freed") {
    FreeLibrary(first);
  } else if (end == "fork") {
    // A forked copy that exits unloads nothing: the libraries are its parent's.
    const pid_t child = fork();
    if (child == 0) std::exit(0);
    int status = 0;
    waitpid(child, &status, 0);
  } else if (end == "fork-held") {
    // The same while another thread is inside a library's load, the module table held: the copy
    // ends at once, never waiting for a thread it has no copy of.
    g_holdNextAttach = true;
    std::thread loader([] { EXPECT_NE(LoadLibrary("C:\\Windows\\HELD.DLL"), nullptr); });
    while (!g_attachHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t child = fork();
    if (child == 0) {
      g_noLeakCheckAtExit = 1;
      alarm(10);  // a copy that waits for the table
      std::exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    g_attachLetGo = true;
    loader.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked copy: " << status;
  } else if (end == "signal") {
    signal(SIGTERM, SIG_DFL);
    raise(SIGTERM);
  }
  // The test returns and the program ends normally.
}

TEST_F(ModulesTest, TheProcessEndUnloadsWhatIsStillLoadedTheLastLoadedFirst) {
  Install("RuvTest.so", "C:\\Windows");
  Install("NoVer.so", "C:\\Windows");
  Install("RuvTest.so", "C:\\Windows", "Held.so");
  const std::string record = m_root.HostPath() + "/events.txt";
  struct Case {
    const char* how;
    std::vector<std::string> events;  // name and reason; 256 marks the notice of a process's end
    bool signalled;
  } cases[] = {
      {"exit", {"RuvTest 1", "NoVer 1", "NoVer 256", "RuvTest 256"}, false},
      {"freed", {"RuvTest 1", "NoVer 1", "RuvTest 0", "NoVer 256"}, false},
      {"fork", {"RuvTest 1", "NoVer 1", "NoVer 256", "RuvTest 256"}, false},
      {"fork-held", {"RuvTest 1", "NoVer 1", "RuvTest 1", "RuvTest 256", "NoVer 256", "RuvTest 256"}, false},
      {"signal", {"RuvTest 1", "NoVer 1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove(record);
    const int status = km::test::RunTestsInChild(
        "ModulesEndChild.*", {{kEndRoot, m_root.HostPath()}, {kEndHow, c.how}, {kEndRecord, record}});
    if (c.signalled) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::vector<std::string> events;
    std::string pid;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
      const size_t open = line.find(" (");
      events.push_back(line.substr(0, open));
      // Every event is the child's own; a forked copy's would name another process.
      if (pid.empty()) pid = line.substr(open);
      EXPECT_EQ(line.substr(open), pid) << line;
    }
    EXPECT_EQ(events, c.events);
  }
}

}  // namespace
