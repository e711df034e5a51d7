// The small helper libraries on their own: hardware-error texts and the button-application link.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/modules.h"
#include "platform/profile.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

// Calls the exports of three helper libraries through function pointers looked up by name. Load
// installs the module into the test's temporary root first and then opens it by its Windows folder
// and file name, so the order of the two matters. Each test frees the handle it was given.
class SmallLibrariesTest : public km::test::TempRootTest {
 protected:
  HMODULE Load(const char* file, const char* dll) {
    km::test::InstallMakerModule(m_root, file);
    return LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\" + dll).c_str());
  }
};

TEST_F(SmallLibrariesTest, HardwareErrorTexts) {
  HMODULE h = Load("ruvdrvrerr.so", "ruvdrvrerr.dll");
  ASSERT_NE(h, nullptr);
  using MessageProc = const char* (*)(const char*, int32_t, int32_t, int32_t);
  auto message = reinterpret_cast<MessageProc>(GetProcAddress(h, "RuvGetMessage"));
  ASSERT_NE(message, nullptr);
  const char* text = message("KM310", -4431, 1, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("lamp"), std::string::npos);
  // Both sides are const char*, so this compares addresses, not characters.
  EXPECT_EQ(message("KM310", -4431, 1, 0), text) << "the same text on every call";
  // Each of these three calls changes a single argument of the one that succeeded, so each
  // argument alone can make the lookup give null.
  EXPECT_EQ(message("KM310", -4431, 0x7F, 0), nullptr);
  EXPECT_EQ(message("OTHER", -4431, 1, 0), nullptr);
  EXPECT_EQ(message("KM310", -4500, 1, 0), nullptr);
  FreeLibrary(h);
}

TEST_F(SmallLibrariesTest, ButtonApplicationCountsRunningDrivers) {
  HMODULE h = Load("DriverToButtonApp.so", "DriverToButtonApp.dll");
  ASSERT_NE(h, nullptr);
  using NotifyProc = int32_t (*)(const char*, uint8_t);
  auto notify3 = reinterpret_cast<NotifyProc>(GetProcAddress(h, "DriverToButtonApp3"));
  auto notify = reinterpret_cast<NotifyProc>(GetProcAddress(h, "DriverToButtonApp"));
  ASSERT_NE(notify3, nullptr);
  ASSERT_NE(notify, nullptr);
  // A second argument of 0 counts a driver in and 1 counts it out. Both exports work on the same
  // count, so it goes 1, 2 and then back through 1 to 0.
  EXPECT_EQ(notify3("KM-310", 0), 1);
  EXPECT_EQ(notify("KM-310", 0), 2);
  EXPECT_EQ(GetPrivateProfileInt("Drivers", "KM-310", 0, "DriverToButtonApp.ini"), 2u);
  EXPECT_EQ(notify3("KM-310", 1), 1);
  EXPECT_EQ(notify3("KM-310", 1), 0);
  EXPECT_EQ(notify3("KM-310", 1), 0) << "never below zero";
  EXPECT_EQ(notify3(nullptr, 0), -1);
  FreeLibrary(h);
}

// Drivers of several processes start and end at once: each change of the count is read, made and
// written back whole, so the count comes back to none.
TEST_F(SmallLibrariesTest, ButtonApplicationCountLosesNoChangeOfOtherProcesses) {
  HMODULE h = Load("DriverToButtonApp.so", "DriverToButtonApp.dll");
  ASSERT_NE(h, nullptr);
  using NotifyProc = int32_t (*)(const char*, uint8_t);
  auto notify = reinterpret_cast<NotifyProc>(GetProcAddress(h, "DriverToButtonApp3"));
  ASSERT_NE(notify, nullptr);
  constexpr int kProcesses = 8, kRounds = 20;
  // The pipe is a starting gate: nothing is ever written to it, and each child waits in read until
  // every write end is closed.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> drivers;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that kept its inherited write end open would hold the gate shut for itself and the
      // others.
      close(start[1]);
      char c;
      while (read(start[0], &c, 1) < 0 && errno == EINTR) {
      }  // all start together: the pipe closes
      int failed = 0;
      for (int r = 0; r < kRounds; ++r) {
        // With its own driver counted in, a process must see at least 1, whatever the others do.
        // At most 40 failures can add up, which fits in an exit status.
        failed += notify("KM-310", 0) < 1;
        failed += notify("KM-310", 1) < 0;
      }
      // Leaves at once, so the child neither runs the rest of the test nor flushes output buffers
      // copied from the parent.
      _exit(failed);
    }
    drivers.push_back(pid);
  }
  close(start[0]);
  // Opens the gate, so it has to come after the last fork and before the waiting below.
  close(start[1]);
  for (pid_t pid : drivers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // The default of -1 tells a missing entry from a stored 0.
  EXPECT_EQ(GetPrivateProfileInt("Drivers", "KM-310", -1, "DriverToButtonApp.ini"), 0u);
  FreeLibrary(h);
}

TEST_F(SmallLibrariesTest, HueIsRoundedDownInEverySector) {
  HMODULE h = Load("ruvdlg.so", "ruvdlg.dll");
  ASSERT_NE(h, nullptr);
  using ConvertProc = int64_t (*)(const uint32_t*, uint32_t*);
  auto toHsv = reinterpret_cast<ConvertProc>(GetProcAddress(h, "ColorRGBtoHSV"));
  ASSERT_NE(toHsv, nullptr);
  // Off each pure colour the hue moves by 60 * 10 / 255 = 2.35 degrees. Rounding must come last:
  // 360 - 2.35 = 357.65 gives 357, while cutting 2.35 to 2 first would give 358.
  struct Case {
    uint32_t colour;  // 0x00BBGGRR
    uint32_t hue;
  } cases[] = {
      {0x0000FF, 0},   {0x0A00FF, 357},  // red, a little blue: 357.6
      {0x00FF0A, 117}, {0x0AFF00, 122},  // green with red (117.6) or blue (122.4)
      {0xFF0A00, 237}, {0xFF000A, 242},  // blue with green (237.6) or red (242.4)
  };
  for (const Case& c : cases) {
    uint32_t hsv[3] = {};
    EXPECT_EQ(toHsv(&c.colour, hsv), 1);
    EXPECT_EQ(hsv[0], c.hue) << std::hex << c.colour;
  }
  FreeLibrary(h);
}

}  // namespace
