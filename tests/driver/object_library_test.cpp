// libKM310.so as a host uses it: loaded as a module, opened and closed through its one entry
// point with the real driver object.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "runtime/vn1.h"
#include "platform/paths.h"
#include "support/TransportTest.h"
#include "testhost/TestHost.h"
#include "testsupport/ChildProgram.h"
#include "testsupport/Sanitizers.h"

#if KM_TEST_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace {

using ZonMainProc = int32_t (*)(uintptr_t, uint32_t, uintptr_t, uintptr_t);

class DriverLibrary : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    m_language = km::runtime::CurrentLanguage(0);
    const std::string folder = m_root.Host("C:\\Windows\\System32");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KM_DRIVER_LIBRARY, folder + "/KM310.so",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    if (m_module) FreeLibrary(m_module);
    km::runtime::CurrentLanguage(m_language);
    TransportTest::TearDown();
  }
  void Load() {
    m_module = LoadLibrary("KM310.DLL");
    ASSERT_NE(m_module, nullptr);
    m_zonMain = reinterpret_cast<ZonMainProc>(GetProcAddress(m_module, "ZonMain"));
    ASSERT_NE(m_zonMain, nullptr);
  }
  static void Option(const char* key, const char* value) {
    WritePrivateProfileString("KM310", key, value, "setscan.ini");
  }
  // Opens an instance; its handle, 0 on failure.
  uint32_t Open(std::array<uint32_t, 4>& record) {
    record = m_host.OpenRecord();
    if (m_zonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(record.data())) != 0) return 0;
    return record[2];
  }
  int32_t Close(uint32_t handle) { return m_zonMain(handle, ZON_DRV_EDRIVER, 0, 0); }
  std::string DriverLog() { return km::test::DriverLogText(m_root); }

  km::testhost::TestHost m_host;
  HMODULE m_module = nullptr;
  ZonMainProc m_zonMain = nullptr;
  int32_t m_language = 0;
};

TEST_F(DriverLibrary, ExportsItsEntryPointAndTheNamedFunctions) {
  Load();
  for (const char* name : {"ZonMain", "SDKHelpFunc", "SetLocaleEnable", "_StaticSelectColorBegin@8", "SDKDialogFunc",
                           "SDKDefaultFunc", "_SDKGammaRedReadFunc@8", "_SDKDitherBReadFunc@8"})
    EXPECT_NE(GetProcAddress(m_module, name), nullptr) << name;
  auto setLocaleEnable = reinterpret_cast<int32_t (*)()>(GetProcAddress(m_module, "SetLocaleEnable"));
  EXPECT_EQ(setLocaleEnable(), 1);
}

TEST_F(DriverLibrary, OpensAndClosesADriverWithItsOptionsApplied) {
  Option("WriteLog", "1");
  Option("iLanguage", "1031");
  Load();
  std::array<uint32_t, 4> record{};
  const uint32_t handle = Open(record);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(km::runtime::CurrentLanguage(0), 1031);

  // The driver answers the host: the text of an error code.
  char text[400] = "";
  EXPECT_EQ(m_zonMain(handle, ZON_DRV_GET_STRING, static_cast<uint32_t>(ZON_ERR_NOMEM),
                      reinterpret_cast<uintptr_t>(text)),
            0);
  EXPECT_STREQ(text, "Not enough memory.");

  EXPECT_EQ(Close(handle), 0);
  // The log is switched on by the opening itself: its end and the deletes of the close are in it.
  const std::string log = DriverLog();
  const size_t end = log.find("NewDriver End");
  const size_t deleted = log.find("sdkdriverc(67) : delete pM 0x");
  ASSERT_NE(end, std::string::npos) << log;
  ASSERT_NE(deleted, std::string::npos) << log;
  EXPECT_LT(end, deleted);
  EXPECT_LT(log.find("sdkdriverc(58) : delete pM->m_pPageFrontImageBuffer"), deleted);
}

TEST_F(DriverLibrary, TwoDriversAtOnceAreIndependent) {
  Load();
  std::array<uint32_t, 4> first{};
  std::array<uint32_t, 4> second{};
  const uint32_t a = Open(first);
  const uint32_t b = Open(second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(Close(a), 0);
  char text[400] = "";
  EXPECT_EQ(m_zonMain(b, ZON_DRV_GET_STRING, static_cast<uint32_t>(ZON_ERR_NOMEM), reinterpret_cast<uintptr_t>(text)),
            0);
  EXPECT_STREQ(text, "Not enough memory.");
  EXPECT_EQ(Close(b), 0);
  EXPECT_EQ(m_zonMain(a, ZON_DRV_GET_STRING, 0, 0), ZON_ERR_PARAM);  // closed handles are refused
}

TEST_F(DriverLibrary, ReloadAfterEveryDriverClosed) {
  Load();
  std::array<uint32_t, 4> record{};
  const uint32_t handle = Open(record);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(Close(handle), 0);
  ASSERT_TRUE(FreeLibrary(m_module));
  m_module = nullptr;
  Load();
  ASSERT_NE(Open(record), 0u);
  EXPECT_EQ(Close(record[2]), 0);
}

// The bytes of the heap in use: the sanitizer's count where it keeps the heap, else the C library's.
size_t HeapInUse() {
#if KM_TEST_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A host that loads the library for each job and frees it again keeps the memory it had: what a
// load registers (the library's resources, the notice of the process's end) goes with the library.
// A few thousand loads and frees leave the heap within a small bound of where the first few left it
// (each kept about 4.7 KB before). The address sanitizer's runtime adds an exit handler of its own
// for every one a library registers as it loads, and never frees it: about 330 bytes a load of this
// library, which its builds allow for. A load there costs some fifteen times as much, and a tenth of
// the cycles still shows a loss of that size several times over the bound.
TEST_F(DriverLibrary, LoadingAndFreeingItAgainAndAgainKeepsTheHeapAsItWas) {
  constexpr size_t kFirst = 20;
#if KM_TEST_SANITIZER_HEAP
  constexpr size_t kCycles = 200;
  constexpr size_t kMostGrowth = 64 * 1024 + kCycles * 512;
#else
  constexpr size_t kCycles = 2000;
  constexpr size_t kMostGrowth = 64 * 1024;
#endif
  auto cycle = [this] {
    Load();
    ASSERT_TRUE(FreeLibrary(m_module));
    m_module = nullptr;
  };
  for (size_t i = 0; i < kFirst; ++i) ASSERT_NO_FATAL_FAILURE(cycle());
  const size_t before = HeapInUse();
  for (size_t i = 0; i < kCycles; ++i) ASSERT_NO_FATAL_FAILURE(cycle());
  const size_t after = HeapInUse();
  EXPECT_LE(after, before + kMostGrowth) << "grew by " << static_cast<double>(after) - static_cast<double>(before) << " bytes";
}

// The lines of a trace file.
std::vector<std::string> TraceLines(const std::string& file) {
  std::vector<std::string> found;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) found.push_back(line);
  return found;
}

size_t CountLinesWith(const std::vector<std::string>& lines, const char* pszText) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [pszText](const std::string& l) { return l.find(pszText) != std::string::npos; }));
}

// The trace of the library ends with it: the last line says when it was unloaded and the file is
// closed; a library loaded again starts its trace afresh.
TEST_F(DriverLibrary, UnloadingEndsTheTrace) {
  WritePrivateProfileString("Scanner", "SDKDebug", "-1", "setscan.ini");
  WritePrivateProfileString("Scanner", "SDKDebugFile", "C:\\km310trace.txt", "setscan.ini");
  const std::string file = m_root.Host("C:\\km310trace.txt");
  auto lines = [&file] { return TraceLines(file); };
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    Load();
    std::array<uint32_t, 4> record{};
    const uint32_t handle = Open(record);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(Close(handle), 0);
    ASSERT_TRUE(FreeLibrary(m_module));
    m_module = nullptr;
    const std::vector<std::string> written = lines();
    ASSERT_GE(written.size(), 3u);
    EXPECT_NE(written.front().find("Driver "), std::string::npos) << written.front();
    EXPECT_NE(written.front().find(" loaded on "), std::string::npos) << written.front();
    EXPECT_EQ(CountLinesWith(written, " loaded on "), 1u);
    EXPECT_NE(written.back().find("Driver unloaded on "), std::string::npos) << written.back();
    EXPECT_EQ(written.back().back(), '\r');  // a whole line: nothing written after the end
    // The next load writes a trace of its own from its first line.
    ASSERT_TRUE(std::filesystem::remove(file));
  }
}

// ---- A host that ends with the library loaded ----

constexpr char kEndRoot[] = "KM_DRIVER_END_ROOT";
constexpr char kEndHow[] = "KM_DRIVER_END_HOW";

// The host process of the test below: loads the library, opens and closes a driver ("open") or
// does nothing with it ("load"), and ends without unloading it, as a host that simply exits does.
// Runs only when the test below started it.
TEST(DriverLibraryEndChild, LoadsTheLibraryAndEnds) {
  const char* root = std::getenv(kEndRoot);
  const char* how = std::getenv(kEndHow);
  if (!root || !how) GTEST_SKIP() << "started by DriverLibrary.AHostThatEnds...";
  km::platform::SetRoot(root);
  km::testhost::TestHost host;
  HMODULE module = LoadLibrary("KM310.DLL");
  ASSERT_NE(module, nullptr);
  if (std::string(how) == "open") {
    auto zonMain = reinterpret_cast<ZonMainProc>(GetProcAddress(module, "ZonMain"));
    ASSERT_NE(zonMain, nullptr);
    std::array<uint32_t, 4> record = host.OpenRecord();
    ASSERT_EQ(zonMain(0, ZON_DRV_NDRIVER, 0, reinterpret_cast<uintptr_t>(record.data())), 0);
    EXPECT_EQ(zonMain(record[2], ZON_DRV_EDRIVER, 0, 0), 0);
  }
}

// A host that ends while it holds the library ends the library's trace: the process's end unloads
// the library, whose last line says so. A library whose trace was never used writes its start
// line first.
TEST_F(DriverLibrary, AHostThatEndsWithTheLibraryLoadedEndsItsTrace) {
  WritePrivateProfileString("Scanner", "SDKDebug", "-1", "setscan.ini");
  WritePrivateProfileString("Scanner", "SDKDebugFile", "C:\\km310trace.txt", "setscan.ini");
  const std::string file = m_root.Host("C:\\km310trace.txt");
  for (const char* how : {"open", "load"}) {
    SCOPED_TRACE(how);
    std::filesystem::remove(file);
    const int status = km::test::RunTestsInChild("DriverLibraryEndChild.*", {{kEndRoot, m_root.HostPath()}, {kEndHow, how}});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::string> written = TraceLines(file);
    ASSERT_GE(written.size(), 2u);
    EXPECT_NE(written.front().find(" loaded on "), std::string::npos) << written.front();
    EXPECT_NE(written.back().find("Driver unloaded on "), std::string::npos) << written.back();
    EXPECT_EQ(CountLinesWith(written, " loaded on "), 1u);
    EXPECT_EQ(CountLinesWith(written, "Driver unloaded on "), 1u);
    EXPECT_EQ(written.back().back(), '\r');
  }
}

}  // namespace
