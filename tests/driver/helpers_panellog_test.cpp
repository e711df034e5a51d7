// The driver's link to the scan-panel library's log, with the library, without it, and with a
// library that lacks the log functions.
#include "driver/helpers/PanelLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "platform/paths.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::PanelLog;

class PanelLogTest : public km::test::TempRootTest {
 protected:
  // Asks the log itself where it writes and maps that Windows path to the host. A missing file
  // gives an empty text, so dropped writes and a log that was not begun look alike.
  std::string LogText(const PanelLog& log) {
    std::string path = log.GetLogFile();
    auto host = km::platform::MapPath(path);
    return host && km::test::HostFileExists(*host) ? km::test::ReadHostFile(*host) : std::string();
  }
  // Another helper library under the panel library's name: a library without the log functions.
  void InstallWrongLibrary() {
    km::test::InstallMakerModule(m_root, "ruvchkap.so");
    std::string folder = m_root.Host(km::test::kSharedFilesFolder);
    std::filesystem::rename(folder + "/ruvchkap.so", folder + "/ruvpanel.so");
  }
};

// The VMMap callback receives nothing but the line, so the lines are gathered in a static. It
// outlives a test and has to be cleared before use.
std::vector<std::string>& Lines() {
  static std::vector<std::string> lines;
  return lines;
}
int32_t CollectLine(const char* line) {
  // Stores a copy, so the pointer need not stay valid after the call.
  Lines().emplace_back(line);
  return 0;
}

TEST_F(PanelLogTest, WritesReachTheLibraryOnlyWhileEnabled) {
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  PanelLog log("C:\\Windows\\System32\\KM310.DLL");
  ASSERT_TRUE(log.IsBound());
  // The limit before SetLogMaxSize is called: 0x80000 is 524288 bytes.
  EXPECT_EQ(log.GetLogMaxSize(), 0x80000);
  EXPECT_NE(log.GetLogFile().find("KM310.log"), std::string::npos) << log.GetLogFile();

  // Disabled: the opening lines and every write are dropped.
  EXPECT_EQ(log.Write("dropped"), 0);
  EXPECT_EQ(log.WriteHandleMessage(7, 0x510, 1, 2, nullptr), 0);
  EXPECT_EQ(log.WriteMemory(1, 2), 0);
  EXPECT_EQ(LogText(log), "");

  log.Enable(true);
  EXPECT_GT(log.Write("kept line"), 0);
  int32_t result = -4526;
  // A null result marks the entry to a call and writes an "in" line; a pointer marks the return
  // and writes an "out" line with the value behind it, here -4526. The handle and the two
  // parameters are written as eight hex digits.
  EXPECT_GT(log.WriteHandleMessage(7, 0x1510, 1, 2, nullptr), 0);
  EXPECT_GT(log.WriteHandleMessage(7, 0x1510, 1, 2, &result), 0);
  std::string text = LogText(log);
  EXPECT_NE(text.find("kept line"), std::string::npos);
  EXPECT_NE(text.find("\tin\t00000007\t1510"), std::string::npos) << text;
  EXPECT_NE(text.find("\tout\t00000007\t1510\t00000001\t00000002\t-4526"), std::string::npos) << text;
  EXPECT_EQ(text.find("dropped"), std::string::npos);

  log.Terminate();
  EXPECT_FALSE(log.IsBound());
  // An enabled log without its library answers -1, where the disabled one above answered 0.
  EXPECT_EQ(log.Write("after"), -1);
}

// The driver's private data ends the panel log with its Terminate line as it goes.
TEST_F(PanelLogTest, ThePrivateDataWritesTheTerminateLineAsItGoes) {
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  std::string path;
  {
    // Built in an inner scope so that its destruction, which writes the line, is over before the
    // file is read. The path is copied out because the log object goes with it.
    auto record = std::make_unique<DriverPrivateData>();
    record->m_PanelLog.Enable(true);
    path = record->m_PanelLog.GetLogFile();
    ASSERT_FALSE(path.empty());
  }
  auto host = km::platform::MapPath(path);
  ASSERT_TRUE(host);
  const std::string text = km::test::HostFileExists(*host) ? km::test::ReadHostFile(*host) : std::string();
  EXPECT_NE(text.find("\tout\t\tTerminate\t"), std::string::npos) << text;
}

TEST_F(PanelLogTest, LogStaysWithinItsLimit) {
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  PanelLog log("KM310.DLL");
  log.Enable(true);
  log.SetLogMaxSize(200);
  // Each line has 39 characters, so twenty make at least 780 bytes against a limit of 200 and the
  // log has to roll over.
  for (int i = 0; i < 20; ++i) log.Write("a line of some forty characters or so..");
  std::string text = LogText(log);
  EXPECT_LE(text.size(), 200u);
  EXPECT_FALSE(text.empty());
  auto old = km::platform::MapPath(log.GetLogFile() + ".old");
  ASSERT_TRUE(old);
  // The earlier lines are moved to the .old file and writing goes on under the first name, which
  // is why the current text is short but not empty.
  EXPECT_TRUE(km::test::HostFileExists(*old));
}

TEST_F(PanelLogTest, ConstantNamesAndAddressMap) {
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  // Not enabled: looking up names and listing the address map do not depend on the log being
  // switched on.
  PanelLog log;
  char name[64] = "";
  // The answer is the name's length without the closing zero, 11 for "Compression", and -1 for an
  // unknown constant. The fourth argument goes with the kind of constant: 2 here, 4 for the error
  // code below.
  EXPECT_EQ(log.GetConstantString(0x103, name, sizeof(name), 2, 0), 11);
  EXPECT_STREQ(name, "Compression");
  EXPECT_GT(log.GetConstantString(-4703, name, sizeof(name), 4, 0), 0);
  EXPECT_STREQ(name, "ZON_ERR_BADLIBRARY");
  EXPECT_EQ(log.GetConstantString(0x7FFF, name, sizeof(name), 2, 0), -1);

  Lines().clear();
  int32_t count = log.VMMap(&CollectLine, 0, 0);
  EXPECT_GT(count, 0);
  EXPECT_EQ(Lines().size(), static_cast<size_t>(count));
}

TEST_F(PanelLogTest, WithoutLibraryOrFunctionsNothingHappens) {
  struct Case {
    const char* name;
    bool installWrong;
  } cases[] = {{"no library", false}, {"library without the log functions", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A root for each case, so that a library put in place for one is not found by another.
    km::test::ScopedRoot root;
    if (c.installWrong) {
      km::test::InstallMakerModule(root, "ruvchkap.so");
      std::string folder = root.Host(km::test::kSharedFilesFolder);
      std::filesystem::rename(folder + "/ruvchkap.so", folder + "/ruvpanel.so");
    }
    PanelLog log;
    // Bound means that a library was loaded, not that its log functions were found; the wrong
    // library therefore counts as bound while the calls below still fail.
    EXPECT_EQ(log.IsBound(), c.installWrong);
    // The switch is looked at before the library, so a disabled log answers 0 even with nothing to
    // write to.
    EXPECT_EQ(log.Write("x"), 0) << "disabled";
    log.Enable(true);
    int32_t result = 0;
    EXPECT_EQ(log.Write("x"), -1);
    EXPECT_EQ(log.WriteHandleMessage(1, 0x510, 0, 0, &result), -1);
    EXPECT_EQ(log.WriteMemory(1, 2), -1);
    EXPECT_EQ(log.GetLogMaxSize(), -1);
    EXPECT_EQ(log.GetLogFile(), "");
    char name[16];
    EXPECT_EQ(log.GetConstantString(0x103, name, sizeof(name), 2, 0), -1);
    EXPECT_EQ(log.VMMap(&CollectLine, 0, 0), 0);
  }
}

}  // namespace
