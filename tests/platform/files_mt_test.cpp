#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "testsupport/TempRoot.h"

namespace {

class FilesThreadsTest : public km::test::TempRootTest {};

// An exclusive open is a lock: threads that increment a counter file under it never lose an
// increment, which holds only if the share check and the entry of the new handle are one step.
TEST_F(FilesThreadsTest, ExclusiveOpenSerialisesUpdates) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  const char* name = "C:\\counter";
  HANDLE h = CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([name] {
      for (int done = 0; done < kRounds;) {
        HANDLE f = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
        if (f == INVALID_HANDLE_VALUE) {
          EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
          std::this_thread::yield();
          continue;
        }
        char buf[16] = {};
        DWORD n = 0;
        ReadFile(f, buf, sizeof buf - 1, &n, nullptr);
        std::string next = std::to_string(std::atoi(buf) + 1);
        SetFilePointer(f, 0, nullptr, FILE_BEGIN);
        WriteFile(f, next.data(), static_cast<DWORD>(next.size()), &n, nullptr);
        SetEndOfFile(f);
        CloseHandle(f);
        ++done;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host(name)), std::to_string(kThreads * kRounds));
}

}  // namespace
