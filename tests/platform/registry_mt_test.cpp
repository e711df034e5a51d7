// The registry used from several threads of one process and from two processes at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr const char* kShared = "Software\\Tarvex Imaging Inc.\\Shared";

class RegistryConcurrencyTest : public km::test::TempRootTest {
 protected:
  // Runs after each test body, so a handle a test leaves open in this process fails that test. The
  // forked child ends with _exit and never gets here.
  void TearDown() override { EXPECT_EQ(km::platform::OpenRegistryKeyCount(), 0u); }
};

LONG SetDword(HKEY key, const std::string& name, DWORD value) {
  return RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// `size` goes in as the room in `value`, four bytes, and comes back as the bytes stored. No type
// is asked for, so the status alone does not prove a REG_DWORD.
LONG GetDword(HKEY key, const std::string& name, DWORD& value) {
  DWORD size = sizeof value;
  return RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
}

// Counts the values directly in the key, not its subkeys, so the keys the writers create below the
// shared one do not add to it. The status is dropped: a failed query shows up as a wrong count in
// the caller's check.
DWORD ValueCount(HKEY key) {
  DWORD count = 0;
  RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                  nullptr, nullptr);
  return count;
}

// Writes `count` values "<prefix><i>" = i into the shared key and a key of its own, opening and
// closing handles as it goes. Returns the number of calls that failed.
int Writer(const std::string& prefix, int count) {
  int failures = 0;
  HKEY shared = nullptr;
  // Any nonzero status is a failure. Without the shared key no value can be written, so all
  // `count` writes are reported as failed.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, kShared, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared, nullptr))
    return count;
  for (int i = 0; i < count; ++i) {
    // The comparison binds before the addition, so each failed call adds exactly 1.
    failures += SetDword(shared, prefix + std::to_string(i), static_cast<DWORD>(i)) != ERROR_SUCCESS;
    HKEY own = nullptr;
    std::string path = std::string(kShared) + "\\" + prefix;
    // The same subkey is opened again on each pass and "last" overwritten, so it ends at count -
    // 1.
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &own,
                       nullptr)) {
      ++failures;
      continue;
    }
    failures += SetDword(own, "last", static_cast<DWORD>(i)) != ERROR_SUCCESS;
    failures += RegCloseKey(own) != ERROR_SUCCESS;
  }
  RegCloseKey(shared);
  return failures;
}

TEST_F(RegistryConcurrencyTest, ThreadsWriteAndEnumerateTogether) {
  constexpr int kThreads = 4, kValues = 40;
  // Sized before the threads start: each writes only its own element, so no lock is needed, and
  // the joins come before the reads.
  std::vector<int> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&failures, t] { failures[t] = Writer("t" + std::to_string(t) + "-", kValues); });
  // A reader enumerating meanwhile sees whole values only.
  std::thread reader([] {
    char name[32];
    for (int round = 0; round < 20; ++round) {
      HKEY k = nullptr;
      // The reader may run before any writer has created the key; that round is skipped, not
      // failed.
      if (RegOpenKeyEx(HKEY_CURRENT_USER, kShared, 0, KEY_READ, &k) != ERROR_SUCCESS) continue;
      for (DWORD i = 0;; ++i) {
        // Both sizes are overwritten by the call, so they are set anew for each value.
        DWORD nameSize = sizeof name, type = 0, value = 0, size = sizeof value;
        LONG rc =
            RegEnumValue(k, i, name, &nameSize, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
        if (rc != ERROR_SUCCESS) {
          EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
          break;
        }
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(size, 4u);
      }
      RegCloseKey(k);
    }
  });
  for (auto& th : threads) th.join();
  reader.join();

  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kShared, 0, KEY_READ, &k), ERROR_SUCCESS);
  // 4 threads with 40 values each give 160; a lost write would lower the count.
  EXPECT_EQ(ValueCount(k), static_cast<DWORD>(kThreads * kValues));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    DWORD last = 0;
    HKEY own = nullptr;
    ASSERT_EQ(RegOpenKeyEx(k, ("t" + std::to_string(t) + "-").c_str(), 0, KEY_READ, &own), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(own, "last", last), ERROR_SUCCESS);
    EXPECT_EQ(last, static_cast<DWORD>(kValues - 1));
    RegCloseKey(own);
  }
  RegCloseKey(k);
}

TEST_F(RegistryConcurrencyTest, TwoProcessesWriteTheSameDatabase) {
  constexpr int kValues = 60;
  // A handle opened before the fork: the child uses it through a connection of its own.
  HKEY shared = nullptr;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, kShared, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shared, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(SetDword(shared, "before", 7), ERROR_SUCCESS);

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    // With its copy of the write end closed, the child reads end of file and exits with 10 if the
    // parent goes away without sending the byte.
    close(go[1]);
    if (read(go[0], &byte, 1) != 1) _exit(10);
    DWORD before = 0;
    if (GetDword(shared, "before", before) != ERROR_SUCCESS || before != 7) _exit(11);
    if (Writer("child-", kValues) != 0) _exit(12);
    // _exit keeps the child from running the test framework's remaining work a second time.
    _exit(0);
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "g", 1), 1);  // both start writing now
  close(go[1]);
  EXPECT_EQ(Writer("parent-", kValues), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no start, 11: inherited handle unreadable, 12: writes failed";

  // 60 values from each process and "before" make 121.
  EXPECT_EQ(ValueCount(shared), static_cast<DWORD>(2 * kValues + 1));
  for (const char* prefix : {"child-", "parent-"}) {
    DWORD value = 0;
    EXPECT_EQ(GetDword(shared, prefix + std::to_string(kValues - 1), value), ERROR_SUCCESS) << prefix;
    EXPECT_EQ(value, static_cast<DWORD>(kValues - 1));
  }
  RegCloseKey(shared);
}

}  // namespace
