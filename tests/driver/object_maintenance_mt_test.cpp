// The scanner-adjustment launcher: a stand-in program installed as "shadecal.exe" in the maker's
// folder under the test root runs as a separate process and is watched until it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/object/MaintenanceLauncher.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/tagcatalog/TagMemberTable.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/timeapi.h"
#include "platform/ui/window.h"
#include "support/TransportTest.h"

namespace {

using km::driver::SDKMaintenanceFunc;

// Id of the dialog child that stands for the adjustment button. SetUp creates it, and the first
// test expects it to be disabled with IDOK and IDCANCEL while the program runs, whereas item 1000
// stays usable.
constexpr int kAdjustButton = 1098;

// A driver whose adjustment program the test names, or that has none.
class ToolDriver : public PelmoDriverC {
 public:
  // There are three ways through. Without `own` the model's class names its program; with `own`
  // and an empty path the call goes to the SDKDriverC base, which stands for a driver that has no
  // adjustment program; otherwise the test's texts are copied, limited by the sizes the caller
  // passes.
  bool RunMaintenanceTool(char* pszPath, uint32_t dwPathSize, char* pszArguments, uint32_t dwArgumentSize) override {
    if (!own) return PelmoDriverC::RunMaintenanceTool(pszPath, dwPathSize, pszArguments, dwArgumentSize);
    if (path.empty()) return SDKDriverC::RunMaintenanceTool(pszPath, dwPathSize, pszArguments, dwArgumentSize);
    SDKCopyText(pszPath, path.c_str(), dwPathSize);
    SDKCopyText(pszArguments, arguments.c_str(), dwArgumentSize);
    return true;
  }
  // The driver's panel state operation, as the launcher reaches it.
  int32_t SetPanelState(int32_t lState, int32_t lValue) override {
    // The pair is recorded before the call goes on to the model's class, so the list keeps the
    // order of the calls while the real operation still takes effect.
    panelStates.emplace_back(lState, lValue);
    return PelmoDriverC::SetPanelState(lState, lValue);
  }
  bool own = false;
  std::string path;
  std::string arguments;
  std::vector<std::pair<int32_t, int32_t>> panelStates;
};

// A driver whose settings have their values, as after the start of the driver.
std::unique_ptr<ToolDriver> MakeDriver() {
  auto driver = std::make_unique<ToolDriver>();
  // The settings are reached by their number, so the cast relies on the TagMember values running
  // from 0 to kTagMemberCount - 1. The tests read DisableTimer through this table and need it to
  // start at 0.
  for (size_t i = 0; i < kTagMemberCount; ++i) driver->Tags().Member(static_cast<TagMember>(i)).Initialize();
  return driver;
}

// Gives each test a driver, a real dialog window with four buttons and the Windows path where the
// model's class expects its program. The program itself is not installed here, so a test that
// leaves out Install sees the "not installed" refusal.
class Maintenance : public km::test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    km::platform::ClearMessageBoxJournal();
    char module[MAX_PATH] = "";
    SDKGetModuleName(module);
    m_folder = std::string("C:\\Program Files\\Tarvex Imaging\\") + module;
    m_program = m_folder + "\\shadecal.exe";

    m_driver = MakeDriver();
    m_dialog = CreateWindowEx(0, "#32770", "Settings", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
    for (int id : {IDOK, IDCANCEL, kAdjustButton, 1000}) {
      // The last digit of the id sets the row: 1000 is at y = 10, IDOK (1) at 30, IDCANCEL (2) at
      // 50 and 1098 at 170, so the 16-pixel buttons do not overlap within the height of 200.
      CreateWindowEx(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10 + 20 * (id % 10), 60, 16, m_dialog,
                     reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    m_driver->m_hwndDialog = m_dialog;
  }
  void TearDown() override {
    // The watch is stopped while its driver still exists. A test may finish with its program still
    // running, as the 2000 ms ones do, and a watch left over would make the next test's launch
    // fail, since one process watches one program at a time.
    if (m_driver) km::driver::StopMaintenanceWatch(m_driver.get());
    m_driver.reset();
    if (m_dialog) DestroyWindow(m_dialog);
    km::platform::ClearMessageBoxJournal();
    TransportTest::TearDown();
  }

  // The stand-in at a Windows path, waiting `milliseconds` and exiting with `code`.
  void Install(const std::string& windowsPath, int milliseconds, int code) {
    // Both files go below the test root: the program at its own path and its plan beside it, as
    // one line such as "300 3" for 300 ms and exit code 3. They must be in place before the
    // launch.
    const std::filesystem::path host = m_root.Host(windowsPath);
    std::filesystem::create_directories(host.parent_path());
    std::filesystem::copy_file(KM_FAKE_ADJUST_PROGRAM, host, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(host.parent_path() / "adjust_plan.txt") << milliseconds << ' ' << code << '\n';
  }
  // The arguments the stand-in in a Windows folder received, one per line; empty when it never ran.
  std::vector<std::string> ArgumentsIn(const std::string& windowsFolder) {
    // A missing file leaves the stream unopened, so the first getline fails and the list stays
    // empty. The tests use this to show that a program was not started.
    std::ifstream in(m_root.Host(windowsFolder) + "/adjust_args.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Runs the thread's messages (the watch timer's) until the watch ended, at most 20 s.
  bool PumpUntilWatchEnds() {
    // The tick count is unsigned, so the difference below stays right even if the counter wraps
    // during the wait.
    const DWORD start = GetTickCount();
    while (km::driver::MaintenanceWatchDriver()) {
      // Giving up with false lets the caller's assertion fail, where a watch that never ends would
      // otherwise hang the whole test run.
      if (GetTickCount() - start > 20000) return false;
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      // The pause keeps the loop from using the processor fully while the program runs; it delays
      // noticing the end by about 20 ms.
      Sleep(20);
    }
    return true;
  }
  bool ItemEnabled(int id) { return IsWindowEnabled(GetDlgItem(m_dialog, id)) != FALSE; }
  int32_t DisableTimer() { return m_driver->Tags().DisableTimer.GetLong(0); }
  std::vector<km::platform::MessageBoxRecord> Boxes() { return km::platform::MessageBoxJournal(); }

  std::unique_ptr<ToolDriver> m_driver;
  HWND m_dialog = nullptr;
  std::string m_folder;
  std::string m_program;
};

TEST_F(Maintenance, TheProgramRunsBlockingScansAndTheDialogUntilItEnds) {
  Install(m_program, 300, 3);  // an exit code other than 0 ends the watch all the same
  // The focus is put on an item that stays enabled, so the test can check at the end that the
  // blocking and unblocking of the other buttons did not leave it elsewhere.
  HWND focus = GetDlgItem(m_dialog, 1000);
  SetFocus(focus);

  // The launch returns 0 while the program is still running. The checks up to the pump therefore
  // see the blocked state, for which the 300 ms leave time.
  ASSERT_EQ(SDKMaintenanceFunc(m_driver.get(), m_dialog), 0);
  EXPECT_EQ(km::driver::MaintenanceWatchDriver(), m_driver.get());
  // The whole list is compared, so an additional panel call during the launch would fail the test
  // too. The end of the watch later adds {1, 1} as the second entry.
  EXPECT_EQ(m_driver->panelStates, (std::vector<std::pair<int32_t, int32_t>>{{8, 1}}));
  EXPECT_EQ(DisableTimer(), 1);
  EXPECT_TRUE(m_driver->m_bScanning.load());
  EXPECT_NE(m_driver->pM->m_ProcessInfo.hProcess, nullptr);
  for (int id : {IDOK, IDCANCEL, kAdjustButton}) EXPECT_FALSE(ItemEnabled(id)) << id;
  EXPECT_TRUE(ItemEnabled(1000));

  // A second press while the program runs is refused at once.
  EXPECT_EQ(SDKMaintenanceFunc(m_driver.get(), m_dialog), ZON_ERR_SOFTWARE);
  // This refusal is silent, unlike those for a missing or refused program, which show a box.
  EXPECT_TRUE(Boxes().empty());

  // An assertion, because the checks after it hold only once the watch has lifted its blocks.
  ASSERT_TRUE(PumpUntilWatchEnds());
  EXPECT_EQ(m_driver->panelStates, (std::vector<std::pair<int32_t, int32_t>>{{8, 1}, {1, 1}}));
  EXPECT_EQ(DisableTimer(), 0);
  EXPECT_FALSE(m_driver->m_bScanning.load());
  EXPECT_EQ(m_driver->pM->m_ProcessInfo.hProcess, nullptr);
  EXPECT_EQ(m_driver->pM->m_ProcessInfo.hThread, nullptr);
  for (int id : {IDOK, IDCANCEL, kAdjustButton}) EXPECT_TRUE(ItemEnabled(id)) << id;
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_TRUE(Boxes().empty());

  // The model's command line: the program, then each argument on its own.
  const std::vector<std::string> expected{
      m_program, "-card", "0", "-target", "0", "-lang", std::to_string(SDKRtCurrentLanguage(0)), "-ignore_multiple"};
  EXPECT_EQ(ArgumentsIn(m_folder), expected);
}

TEST_F(Maintenance, ArgumentsReachTheProgramAsTheyStand) {
  Install(m_program, 10, 0);
  m_driver->own = true;
  m_driver->path = m_program;
  m_driver->arguments = "-x a\"b c\\ d\\\"e \"";
  ASSERT_EQ(SDKMaintenanceFunc(m_driver.get(), m_dialog), 0);
  ASSERT_TRUE(PumpUntilWatchEnds());
  const std::vector<std::string> expected{m_program, "-x", "a\"b", "c\\", "d\\\"e", "\""};
  EXPECT_EQ(ArgumentsIn(m_folder), expected);
}

TEST_F(Maintenance, RefusalsShowTheirBoxAndLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    bool own;
    std::string path;
    const char* text;
  };
  // The stand-in also sits outside the maker's folder, so that a refused path could have run.
  Install("C:\\Windows\\shadecal.exe", 10, 0);
  Install("C:\\Program Files\\Tarvex Imaging\\Other\\shadecal.exe", 10, 0);
  const Case cases[] = {
      {"no program in the driver class", true, "", "No scanner adjustment available."},
      {"program not installed", false, "", "Could not execute scanner adjustment."},
      {"outside the maker's folder", true, "C:\\Windows\\shadecal.exe", "Could not execute scanner adjustment."},
      {"climbing out of it", true, "C:\\Program Files\\Tarvex Imaging\\..\\..\\Windows\\shadecal.exe",
       "Could not execute scanner adjustment."},
      {"a quote in the path", true, "C:\\Program Files\\Tarvex Imaging\\Other\\shadecal.exe\" -evil",
       "Could not execute scanner adjustment."},
  };
  for (const Case& c : cases) {
    // The journal is emptied for each case, so the count of one below belongs to that case alone.
    km::platform::ClearMessageBoxJournal();
    m_driver->own = c.own;
    m_driver->path = c.path;
    m_driver->arguments = "-card 0";
    EXPECT_EQ(SDKMaintenanceFunc(m_driver.get(), m_dialog), ZON_ERR_SOFTWARE) << c.name;
    const auto boxes = Boxes();
    // An assertion, because the lines after it read the first element.
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].text, c.text) << c.name;
    EXPECT_EQ(boxes[0].caption, "Scanner Adjustment") << c.name;
    EXPECT_EQ(boxes[0].owner, m_dialog) << c.name;
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING)) << c.name;
    EXPECT_EQ(km::driver::MaintenanceWatchDriver(), nullptr) << c.name;
    EXPECT_FALSE(m_driver->m_bScanning.load()) << c.name;
    EXPECT_EQ(DisableTimer(), 0) << c.name;
    EXPECT_TRUE(ItemEnabled(IDOK)) << c.name;
  }
  // The return code alone would not show that nothing was started; the missing argument files in
  // both folders do.
  EXPECT_TRUE(ArgumentsIn("C:\\Windows").empty());
  EXPECT_TRUE(ArgumentsIn("C:\\Program Files\\Tarvex Imaging\\Other").empty());
}

TEST_F(Maintenance, AScanRunningRefusesWithoutABox) {
  Install(m_program, 10, 0);
  // The test sets the flag itself, without a launch, so the refusal comes from the running scan
  // and not from a watch.
  m_driver->m_bScanning.store(true);
  EXPECT_EQ(SDKMaintenanceFunc(m_driver.get(), m_dialog), ZON_ERR_SOFTWARE);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(ArgumentsIn(m_folder).empty());
  m_driver->m_bScanning.store(false);
}

TEST_F(Maintenance, OneProgramIsWatchedPerProcess) {
  Install(m_program, 2000, 0);
  auto other = MakeDriver();
  ASSERT_EQ(SDKMaintenanceFunc(m_driver.get(), m_dialog), 0);
  // The second driver is refused because the watch belongs to the process. The missing dialog is
  // not the reason: another test launches successfully with a null dialog.
  EXPECT_EQ(SDKMaintenanceFunc(other.get(), nullptr), ZON_ERR_SOFTWARE);
  EXPECT_EQ(km::driver::MaintenanceWatchDriver(), m_driver.get());
  km::driver::StopMaintenanceWatch(other.get());  // not the watched driver: nothing changes
  EXPECT_EQ(km::driver::MaintenanceWatchDriver(), m_driver.get());
}

TEST_F(Maintenance, TheWatchEndsWithItsDriver) {
  Install(m_program, 2000, 0);
  // Ended: the driver's end stops the watch and lifts the blocks; the program runs on.
  ASSERT_EQ(SDKMaintenanceFunc(m_driver.get(), m_dialog), 0);
  // The checks follow without any message being dispatched, so the stop must clear the handles,
  // the timer and the blocks before it returns.
  km::driver::StopMaintenanceWatch(m_driver.get());
  EXPECT_EQ(km::driver::MaintenanceWatchDriver(), nullptr);
  EXPECT_EQ(m_driver->pM->m_ProcessInfo.hProcess, nullptr);
  EXPECT_EQ(m_driver->pM->m_uMaintenanceTimer, 0u);
  EXPECT_FALSE(m_driver->m_bScanning.load());
  EXPECT_EQ(DisableTimer(), 0);
  EXPECT_TRUE(ItemEnabled(IDCANCEL));

  // Destroyed without an end: the next tick finds no such driver and stops.
  auto second = MakeDriver();
  // The first program may still be running at this point. Its watch has ended, though, and it is
  // the watch, not the process, that blocks a new launch.
  ASSERT_EQ(SDKMaintenanceFunc(second.get(), nullptr), 0);
  second.reset();
  EXPECT_TRUE(PumpUntilWatchEnds());
}

// The dialog engine finds the adjustment button and the preset and network push functions in
// the library by name.
TEST_F(Maintenance, TheLibraryExportsThePushFunctions) {
  const std::string system = m_root.Host("C:\\Windows\\System32");
  std::filesystem::create_directories(system);
  // The library is copied to the simulated system folder as KM310.so, and the load below has to
  // find it under the Windows name KM310.DLL.
  std::filesystem::copy_file(KM_DRIVER_LIBRARY, system + "/KM310.so",
                             std::filesystem::copy_options::overwrite_existing);
  HMODULE library = LoadLibrary("KM310.DLL");
  ASSERT_NE(library, nullptr);
  // The names are looked up as plain text, so the leading underscore and the "@8" (the stdcall
  // form for eight bytes of arguments) are part of what the library must export.
  for (const char* name : {"ZonMain", "SDKMaintenanceFunc", "_SDKMaintenanceFunc@8", "_SDKProfileNewFunc@8",
                           "_SDKProfileDeleteFunc@8", "_SDKProfileImportFunc@8", "_SDKNetworkDialogFunc@8"}) {
    EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
  }
  EXPECT_NE(SDKFindDialogHandler(library, "PROFILE_NEW", "start"), nullptr);
  EXPECT_NE(SDKFindDialogHandler(library, "PROFILE_NEW", "exit"), nullptr);
  FreeLibrary(library);
}

TEST(MaintenanceCommandLine, SplitsBackIntoTheSameArguments) {
  // The lists hold what is easily lost between joining and splitting: spaces and tabs inside an
  // argument, an empty argument that must not vanish, quotes, and backslashes before a quote or at
  // the end.
  const std::vector<std::vector<std::string>> cases = {
      {"C:\\Program Files\\Tarvex Imaging\\KM310\\shadecal.exe", "-card", "0", "-lang", "1033"},
      {"C:\\p.exe", "two words", "", "tab\there"},
      {"C:\\p.exe", "a\"b", "c\\", "d\\\"e", "\\\\server\\share", "end\\\\"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(km::platform::SplitCommandLine(km::driver::JoinCommandLine(args)), args)
        << km::driver::JoinCommandLine(args);
  }
}

TEST(MaintenanceCommandLine, OnlyPlainPathsBelowTheFolderAreInside) {
  const std::string folder = "C:\\Program Files\\Tarvex Imaging\\";
  struct Case {
    std::string path;
    bool inside;
  };
  // Case does not matter, but the path must name something below the folder and be plain: no "."
  // or ".." step, no doubled backslash, no forward slash and no second drive colon. "Tarvex
  // ImagingX" fails because the folder's final backslash has to match as well.
  const Case cases[] = {
      {"C:\\Program Files\\Tarvex Imaging\\KM310\\shadecal.exe", true},
      {"c:\\program files\\TARVEX IMAGING\\km310\\shadecal.exe", true},
      {"C:\\Program Files\\Tarvex Imaging\\", false},
      {"C:\\Program Files\\Tarvex Imaging\\..\\x.exe", false},
      {"C:\\Program Files\\Tarvex Imaging\\KM310\\.\\x.exe", false},
      {"C:\\Program Files\\Tarvex Imaging\\KM310\\\\x.exe", false},
      {"C:\\Program Files\\Tarvex Imaging\\KM310/../../x.exe", false},
      {"C:\\Program Files\\Tarvex ImagingX\\x.exe", false},
      {"C:\\Windows\\x.exe", false},
      {"C:\\Program Files\\Tarvex Imaging\\D:x.exe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(km::driver::IsPathInFolder(c.path, folder), c.inside) << c.path;
  // An empty folder contains no path; otherwise every path would begin with it and count as
  // inside.
  EXPECT_FALSE(km::driver::IsPathInFolder("C:\\a\\b.exe", ""));
}

}  // namespace
