/*
 * Checks conversions between calendar times and 64-bit file times, then the clocks that report
 * them. The FileTimes tests compare fixed points, a pseudo-random round trip and values that must
 * be refused. The FixedClock tests install a clock with SetTestClock, move it with
 * AdvanceTestClock and read it through several calls; the fixture takes it away after each test,
 * so HostClock measures the real one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/errors.h"
#include "platform/timeapi.h"

namespace {

using km::platform::FileTimeValue;
using km::platform::MakeFileTime;

// Fields are stored unchecked, so impossible dates can be built for the refusal test. wDayOfWeek
// stays 0, which is why expected weekdays are listed apart.
SYSTEMTIME Sys(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

class FixedClock : public ::testing::Test {
 protected:
  void TearDown() override { km::platform::ClearTestClock(); }
};

TEST(FileTimes, ConvertBothWaysAtKnownPoints) {
  struct Case {
    SYSTEMTIME st;
    uint64_t fileTime;
    WORD dayOfWeek;
  } cases[] = {
      {Sys(1601, 1, 1), 0, 1},                                            // Monday
      {Sys(1970, 1, 1), km::platform::kFileTimeUnixEpoch, 4},             // Thursday
      {Sys(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},      // leap day, Tuesday
      {Sys(2024, 12, 31, 23, 59, 59, 999), 133801631999990000ull, 2},
      {Sys(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ull, 5},  // the last one,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.st.wYear);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(FileTimeValue(ft), c.fileTime);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek);
  }
}

TEST(FileTimes, RoundTripAcrossTheRange) {
  // Every conversion back and forth loses only the part below a millisecond.
  uint64_t value = 0;
  // The multiplication wraps modulo 2^64, so each run walks the same 5000 values. The remainder
  // keeps them below 0x7FFF35F4F06C8000, the first value refused.
  for (int i = 0; i < 5000; ++i) {
    value = value * 6364136223846793005ull + 1442695040888963407ull;
    const uint64_t ft = (value >> 2) % 0x7FFF35F4F06C8000ull;
    SYSTEMTIME st{};
    FILETIME in = MakeFileTime(ft), out{};
    ASSERT_TRUE(FileTimeToSystemTime(&in, &st));
    ASSERT_TRUE(SystemTimeToFileTime(&st, &out));
    // A file time counts 100 ns units, 10000 to the millisecond, so 12345678 comes back as
    // 12340000.
    ASSERT_EQ(FileTimeValue(out), ft - ft % 10000) << ft;
  }
}

TEST(FileTimes, RefuseInvalidValues) {
  const SYSTEMTIME bad[] = {Sys(1600, 12, 31), Sys(2023, 2, 29), Sys(2024, 13, 1), Sys(2024, 4, 31),
                            Sys(2024, 1, 1, 24), Sys(2024, 1, 1, 0, 60), Sys(2024, 1, 1, 0, 0, 0, 1000),
                            Sys(2024, 0, 1)};
  for (const auto& st : bad) {
    FILETIME ft{};
    // Clearing the error first proves that the code read below was set by this call.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The first value is one millisecond past the last valid time: 0x7FFF35F4F06C58F0 + 0x2710 =
  // 0x7FFF35F4F06C8000.
  for (uint64_t value : {0x7FFF35F4F06C8000ull, 0x8000000000000000ull}) {
    FILETIME tooLate = MakeFileTime(value);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
  }
}

TEST_F(FixedClock, AllClocksReadTheTestClock) {
  SYSTEMTIME noon = Sys(2024, 6, 15, 12, 0, 0, 250);
  FILETIME ft{};
  SystemTimeToFileTime(&noon, &ft);
  // Noon as a file time, a tick count of 1000 ms and a local time 120 minutes ahead, which makes
  // the local hour 14.
  km::platform::SetTestClock({FileTimeValue(ft), 1000, 120});

  SYSTEMTIME st{};
  GetSystemTime(&st);
  EXPECT_EQ(st.wHour, 12);
  EXPECT_EQ(st.wMilliseconds, 250);
  EXPECT_EQ(st.wDayOfWeek, 6);  // Saturday
  GetLocalTime(&st);
  EXPECT_EQ(st.wHour, 14);
  FILETIME now{}, local{}, back{};
  GetSystemTimeAsFileTime(&now);
  EXPECT_EQ(FileTimeValue(now), FileTimeValue(ft));
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
  EXPECT_EQ(FileTimeValue(local) - FileTimeValue(now), 120ull * 60 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(CompareFileTime(&back, &now), 0);
  EXPECT_EQ(CompareFileTime(&now, &local), -1);
  EXPECT_EQ(CompareFileTime(&local, &now), 1);

  EXPECT_EQ(GetTickCount(), 1000u);
  km::platform::AdvanceTestClock(500);
  EXPECT_EQ(GetTickCount64(), 1500u);
  GetSystemTime(&st);
  // One advance moves every reading: 250 + 500 = 750 here, as the ticks went from 1000 to 1500.
  EXPECT_EQ(st.wMilliseconds, 750);
  LARGE_INTEGER counter{}, frequency{};
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  // At 1500 ms the counter stands at one and a half seconds, which integer division cuts to 1.
  EXPECT_EQ(counter.QuadPart / frequency.QuadPart, 1);
}

TEST_F(FixedClock, TickCountWrapsAndUnsignedDifferencesStillWork) {
  // Starts 0x10 ticks before the 32-bit count wraps. Adding 0x20 gives 0x100000010, of which
  // GetTickCount keeps the low 32 bits, 0x10.
  km::platform::SetTestClock({0, 0xFFFFFFF0ull, 0});
  const DWORD start = GetTickCount();
  EXPECT_EQ(start, 0xFFFFFFF0u);
  km::platform::AdvanceTestClock(0x20);
  const DWORD now = GetTickCount();
  EXPECT_EQ(now, 0x10u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
  // Unsigned subtraction is modulo 2^32, so 0x10 - 0xFFFFFFF0 still gives the 0x20 elapsed.
  EXPECT_EQ(static_cast<DWORD>(now - start), 0x20u);
}

TEST(HostClock, AdvancesAndAgreesWithTheHost) {
  const ULONGLONG t0 = GetTickCount64();
  LARGE_INTEGER c0{}, c1{}, f{};
  QueryPerformanceCounter(&c0);
  QueryPerformanceFrequency(&f);
  EXPECT_GT(f.QuadPart, 0);
  struct timespec pause = {0, 20 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  QueryPerformanceCounter(&c1);
  // Only a lower bound is checked, since a busy host may sleep much longer than 20 ms.
  EXPECT_GE(GetTickCount64() - t0, 20u);
  EXPECT_GE((c1.QuadPart - c0.QuadPart) * 1000 / f.QuadPart, 20);

  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  const int64_t unixSeconds = static_cast<int64_t>((FileTimeValue(ft) - km::platform::kFileTimeUnixEpoch) / 10000000);
  // The two clocks are read one after the other and cut to whole seconds, so a small difference is
  // allowed.
  EXPECT_LE(std::llabs(unixSeconds - static_cast<int64_t>(time(nullptr))), 2);
}

}  // namespace
