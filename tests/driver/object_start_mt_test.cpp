// Starting the model's driver: start and end cycles, the single-instance mutexes within one
// process and across two, a start that fails part-way, two instances sharing the virtual
// scanner, a page request on a started driver, the transfer size, the settings restore,
// and the still-image thread serving device locks of other threads.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "classlib/DriverLog.h"
#include "classlib/PrivateTemp.h"
#include "classlib/RegistryKey.h"
#include "object_life_fixture.h"
#include "platform/paths.h"

extern char** environ;

namespace {

using lifetest::DriverLife;
using lifetest::HostInstance;
using lifetest::HostResult;
using lifetest::ModelMutexName;
using lifetest::MutexExists;

constexpr char kChildRoot[] = "KM310_LIFE_CHILD_ROOT";

TEST_F(DriverLife, StartsAndEndsTwiceInOneProcess) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    HostInstance instance(m_host);
    ASSERT_EQ(instance.Open(), 0);
    ASSERT_EQ(instance.Start(), 0) << cycle;
    SDKDriverC& driver = instance.Driver();
    const std::string mutex = ModelMutexName(driver);
    EXPECT_TRUE(MutexExists(mutex));
    EXPECT_TRUE(MutexExists(mutex + "_None"));
    EXPECT_NE(driver.m_dwStiThreadId, 0u);
    EXPECT_NE(driver.PollTimerId(), 0u);
    EXPECT_NE(driver.m_lpregGeneral, nullptr);
    EXPECT_EQ(driver.pM->m_abFeedChecks[3], 1);  // the simulated scanner has the ultrasonic sensor
    EXPECT_EQ(instance.Close(), 0);
    EXPECT_FALSE(MutexExists(mutex)) << cycle;
    EXPECT_FALSE(MutexExists(mutex + "_None")) << cycle;
  }
  const std::string log = Log();
  EXPECT_NE(log.find("StartDriver End"), std::string::npos) << log;
  // The opening names the panel library's version and then the panel object's own.
  const size_t version = log.find("Ruvpanel.dll Version");
  ASSERT_NE(version, std::string::npos);
  EXPECT_NE(log.find("RuvPanelC Version DEBUG 0.008", version), std::string::npos);
  // The settings that keep their choice in an array of their own free it with the driver.
  for (const char* line : {"TagProc(1611) : delete [] m_pChoices 0x", "TagProc(1698) : delete [] m_pChoices 0x",
                           "TagProc(1903) : delete [] m_choices 0x", "TagProc(3561) : delete [] m_choice 0x",
                           "TagProc(3766) : delete [] m_choice 0x", "TagProc(3878) : delete [] m_choice 0x",
                           "ModeEx(59) : delete [] m_pModeEx 0x", "EnhancedColor(19) : delete [] m_pChoiceItemList 0x"})
    EXPECT_NE(log.find(line, log.rfind("EndDriver End")), std::string::npos) << line;
  // And the arrays of the default page size, the joined page-size list, the colour emphasis, the
  // panel's type and mode and the gamma channels, each line naming its source and member.
  const std::string ended = log.substr(log.rfind("EndDriver End"));
  for (const auto& [source, member] : {std::pair{"DropOutSettings(", ") : delete [] m_choice 0x"},
                                       {"DefaultPageSize(", ") : delete [] m_pChoiceItem 0x"},
                                       {"DefaultPageSize(", ") : delete [] m_pCustom 0x"},
                                       {"PageSizeEx(", ") : delete [] m_pChoiceItem 0x"},
                                       {"PageSizeEx(", ") : delete [] m_pLandScape 0x"},
                                       {"PageSizeEx(", ") : delete [] m_pPageSizeIndex 0x"},
                                       {"PageSizeEx(", ") : delete [] m_pCustom 0x"},
                                       {"PanelInfoTags(", ") : delete [] m_pChoiceItem 0x"},
                                       {"GammaTags(", ") : delete [] m_pChoiceItem 0x"}}) {
    std::istringstream lines(ended);
    bool found = false;
    for (std::string line; !found && std::getline(lines, line);) {
      const size_t at = line.find(source);
      found = at != std::string::npos && line.find(member, at) != std::string::npos;
    }
    EXPECT_TRUE(found) << source << member;
  }
  EXPECT_NE(log.find("STI thread ready"), std::string::npos);
  EXPECT_NE(log.find("complete STI thread and restart"), std::string::npos);
}

// On a profile that has never held it, the start makes the driver's General key, so the debug
// switches and the SCSI time-out written there later are read at the next start.
TEST_F(DriverLife, TheStartMakesTheGeneralKeyOfAFreshProfile) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  HKEY hKey = nullptr;
  ASSERT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tarvex Imaging Inc.", 0, KEY_READ, &hKey), ERROR_SUCCESS);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  const std::string general = "Software\\Tarvex Imaging Inc.\\" + driver.GetSectionName() + "\\General";
  ASSERT_NE(driver.m_lpregGeneral, nullptr);
  EXPECT_NE(driver.m_lpregGeneral->GetKey(), nullptr);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, general.c_str(), 0, KEY_READ, &hKey), ERROR_SUCCESS) << general;
  RegCloseKey(hKey);
  // What the driver writes through its key stays for the next start.
  EXPECT_EQ(driver.m_lpregGeneral->SetDWORD(7, "SCSI Timeout"), ERROR_SUCCESS);
  EXPECT_EQ(instance.Close(), 0);
  CRegistryKey reopened;
  ASSERT_EQ(reopened.Open(HKEY_CURRENT_USER, general.c_str()), ERROR_SUCCESS);
  EXPECT_EQ(reopened.GetDWORD("SCSI Timeout", 0), 7u);
}

TEST_F(DriverLife, SecondStartWithoutEndIsRefusedAndKeepsTheFirstStartsMutexes) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  const std::string mutex = ModelMutexName(instance.Driver());
  EXPECT_EQ(instance.Start(), HostResult(ZON_ERR_DRIVERBUSY));
  EXPECT_TRUE(MutexExists(mutex));
  EXPECT_NE(instance.Driver().m_dwStiThreadId, 0u);
  EXPECT_EQ(instance.Close(), 0);
  EXPECT_FALSE(MutexExists(mutex));

  HostInstance next(m_host);
  ASSERT_EQ(next.Open(), 0);
  EXPECT_EQ(next.Start(), 0);
}

TEST_F(DriverLife, WithTwoInstancesOpenNoMutexIsTaken) {
  HostInstance first(m_host);
  HostInstance second(m_host);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  ASSERT_EQ(second.Start(), 0);
  EXPECT_FALSE(MutexExists(ModelMutexName(second.Driver())));
  EXPECT_EQ(second.Driver().pM->m_hMutexModel, nullptr);
}

TEST_F(DriverLife, MissingVirtualScannerFailsTheStartAndLeavesNothingHeld) {
  std::filesystem::remove_all(m_root.Host("C:\\Program Files\\Tarvex Imaging\\" + km::driver::ModuleSection()));
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  EXPECT_EQ(instance.Start(), HostResult(ZON_ERR_NOLIBRARY));
  SDKDriverC& driver = instance.Driver();
  const std::string mutex = ModelMutexName(driver);
  EXPECT_FALSE(MutexExists(mutex));
  EXPECT_EQ(driver.pM->m_hMutexModel, nullptr);
  EXPECT_EQ(driver.pM->m_hMutexDevice, nullptr);
  EXPECT_EQ(driver.m_hStiThread, nullptr);
  EXPECT_EQ(driver.PollTimerId(), 0u);

  // With the library in place the same instance starts.
  lifetest::PrepareRoot(&m_root, true);
  EXPECT_EQ(instance.Start(), 0);
  EXPECT_TRUE(MutexExists(mutex));
}

// Both transfer sizes are taken in within what one READ can say (16,777,215 bytes) and from a few
// hundred bytes up (the reads take a whole line at least whatever they say); the log names each
// size taken in, and a value outside with its key.
TEST_F(DriverLife, TransferSizeIsTheMaximumLessThirtyTwoRoundedToTheGranule) {
  struct Case {
    const char* max;     // "MaxTransferBytes", null for none
    const char* noSize;  // "NoDefinitionTransferBytes", null for none
    int32_t expectedMax, expectedNoSize;
    const char* outside;  // the log line of a value outside, or null
  };
  // The simulated scanner's maximum is 65536; the KM-310's granule is 2.
  const Case cases[] = {
      {nullptr, nullptr, 65504, 1048576, nullptr},
      {"1001", "4097", 1000, 4097, nullptr},
      {"4096", nullptr, 4096, 1048576, nullptr},
      {"25245000", "2147483647", 16777214, 16777215,
       "MaxTransferBytes (setscan.ini [<module>]) = 25245000 is outside 256..16777215: 16777215 is taken"},
      {"-5", "3", 256, 256, "NoDefinitionTransferBytes (setscan.ini [<module>]) = 3 is outside 256..16777215: 256 is taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max ? c.max : "none");
    Option("MaxTransferBytes", c.max);
    Option("NoDefinitionTransferBytes", c.noSize);
    HostInstance instance(m_host);
    ASSERT_EQ(instance.Open(), 0);
    ASSERT_EQ(instance.Start(), 0);
    EXPECT_EQ(instance.Driver().pM->m_MaxTransferBytes, c.expectedMax);
    EXPECT_EQ(instance.Driver().pM->m_lNoDefinitionTransferBytes, c.expectedNoSize);
    const std::string log = Log();
    EXPECT_NE(log.find("m_MaxTransferBytes = " + std::to_string(c.expectedMax)), std::string::npos);
    EXPECT_NE(log.find("m_lNoDefinitionTransferBytes = " + std::to_string(c.expectedNoSize)), std::string::npos);
    if (c.outside) {
      EXPECT_NE(log.find(c.outside), std::string::npos) << log;
    }
  }
}

// The start's numbers are read whole: one past 32 bits is out of its range as the file writes it
// and its line names it so, never wrapped into range first; a text holding more than its number is
// read as the profile functions read it, its leading decimal number, with a line.
TEST_F(DriverLife, TheStartReadsItsNumbersWhole) {
  struct Case {
    const char* key;
    const char* text;
    int64_t (*value)(SDKDriverC&);
    int64_t expected;
    const char* line;  // after "<key> (setscan.ini [<module>]) = "
  };
  constexpr auto maxTransfer = [](SDKDriverC& d) -> int64_t { return d.pM->m_MaxTransferBytes; };
  constexpr auto noPage = [](SDKDriverC& d) -> int64_t { return d.pM->m_NoPageTimer.m_dwTimeout; };
  constexpr auto jpeg = [](SDKDriverC& d) -> int64_t { return d.pM->m_lJpegQuality; };
  const Case cases[] = {
      // 4294967552 would wrap to 256, -4294967196 to 100, 99999999999 to 1215752191.
      {"MaxTransferBytes", "4294967552", maxTransfer, 16777214, "4294967552 is outside 256..16777215: 16777215 is taken"},
      {"JPEG_CompressionArgument", "-4294967196", jpeg, 1, "-4294967196 is outside 1..100: 1 is taken"},
      {"NoPageTimer", "99999999999", noPage, 3600000, "99999999999 is outside 0..3600000: 3600000 is taken"},
      {"MaxTransferBytes", "1e6", maxTransfer, 256,
       "1e6 is not a plain whole number: 1 is read, outside 256..16777215: 256 is taken"},
      {"NoPageTimer", "0x1000", noPage, 0, "0x1000 is not a plain whole number: 0 is taken"},
      {"JPEG_CompressionArgument", "60", jpeg, 60, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    Option(c.key, c.text);
    HostInstance instance(m_host);
    ASSERT_EQ(instance.Open(), 0);
    ASSERT_EQ(instance.Start(), 0);
    EXPECT_EQ(c.value(instance.Driver()), c.expected);
    EXPECT_EQ(instance.Close(), 0);
    Option(c.key, nullptr);
    const std::string named = std::string(c.key) + " (setscan.ini [<module>]) = ";
    if (c.line) {
      EXPECT_NE(Log().find(named + c.line), std::string::npos);
    } else {
      EXPECT_EQ(Log().find(named + c.text), std::string::npos);
    }
  }
}

TEST_F(DriverLife, StartsOnAStillImageScannerWithItsDeviceMutexAndTransferSize) {
  UseStillImageScanner();
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  ASSERT_NE(driver.GetStiDevice(), nullptr);
  EXPECT_TRUE(MutexExists(ModelMutexName(driver) + "_" + std::to_string(driver.GetDeviceIndex())));
  EXPECT_FALSE(MutexExists(ModelMutexName(driver) + "_None"));
  // The still-image connection's maximum, 0x7FFFFC, capped by the KM-310 at 4 MiB, less 32.
  EXPECT_EQ(driver.pM->m_MaxTransferBytes, 0x400000 - 32);
}

TEST_F(DriverLife, StartReadsItsTimersAndPrescanFileFromTheOptions) {
  Option("NoPageTimer", "1234");
  Option("JPEG_CompressionArgument", "60");
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  DriverPrivateData& data = *instance.Driver().pM;
  EXPECT_EQ(data.m_NoPageTimer.m_dwTimeout, 1234u);
  EXPECT_EQ(data.m_ManualFeedPanelWait.m_lTimeout, 10000);
  EXPECT_EQ(data.m_lJpegQuality, 60);
  EXPECT_EQ(instance.Driver().FindTagByName("JpegCompressionFactor")->GetLong(0), 60);
  // The prescan scratch file is in the driver's private folder, not the shared temporary folder.
  std::string privateFolder;
  ASSERT_TRUE(GetPrivateTempFolder(privateFolder));
  EXPECT_EQ(std::string(data.m_szPrescanFile), privateFolder + "~" + km::driver::ModuleSection() + "_prescan.ini");
}

TEST_F(DriverLife, RestoreSettingsNeedsAFileName) {
  Option("RestoreSettings", "1");
  struct Case {
    const char* file;
    int32_t expected;  // NopageTimeout after the start
  };
  {
    // A settings file written by a driver whose no-page time-out was 333 ms.
    HostInstance saver(m_host);
    ASSERT_EQ(saver.Open(), 0);
    ASSERT_EQ(saver.Start(), 0);
    saver.Driver().FindTagByName("NopageTimeout")->SetLong(0, 333);
    const std::string section = km::driver::ModuleSection();
    saver.Driver().TagSaveFile(reinterpret_cast<uintptr_t>(section.c_str()),
                               reinterpret_cast<uintptr_t>("C:\\saved.ini"));
  }
  for (const Case& c : {Case{"", 250}, Case{"C:\\saved.ini", 333}}) {
    Option("SettingFileName", c.file);
    HostInstance instance(m_host);
    ASSERT_EQ(instance.Open(), 0);
    ASSERT_EQ(instance.Start(), 0) << c.file;
    EXPECT_EQ(instance.Driver().FindTagByName("NopageTimeout")->GetLong(0), c.expected) << c.file;
  }
}

TEST_F(DriverLife, StillImageThreadServesLocksOfOtherThreadsAndQuitsAtTheEnd) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  ASSERT_NE(driver.m_dwStiThreadId, 0u);

  const size_t before = Log().size();
  std::thread([&] { driver.LockDeviceThrow(); }).join();
  EXPECT_EQ(driver.GetLockCount(), 1);
  EXPECT_EQ(driver.pM->m_bLockedViaStiThread, 1);
  std::thread([&] { driver.UnlockDeviceThrow(); }).join();
  EXPECT_EQ(driver.GetLockCount(), 0);
  EXPECT_EQ(driver.pM->m_bLockedViaStiThread, 0);
  EXPECT_EQ(instance.Close(), 0);

  const std::string log = Log();
  // From the two requests on: the lock and the unlock, then the quit at the end (whose own panel
  // exchange locks the device too).
  const size_t end = log.find("EndDriver Start", before);
  ASSERT_NE(end, std::string::npos);
  size_t served = 0;
  for (size_t at = log.find("StiThread process message 00008002", before); at < end;
       at = log.find("StiThread process message 00008002", at + 1))
    ++served;
  EXPECT_EQ(served, 2u) << log;
  EXPECT_NE(log.find("DoLockDeviceThrow end 0"), std::string::npos);
  EXPECT_NE(log.find("DoUnlockDeviceThrow end 0"), std::string::npos);
  const size_t quit = log.find("Post RUV_WM_QUITSTI and wait...");
  ASSERT_NE(quit, std::string::npos);
  EXPECT_LT(quit, log.find("StiThread end", quit));
}

TEST_F(DriverLife, RestartReconnectsOnceUntilTheScannerWasSeenGone) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  SDKDriverC& driver = instance.Driver();
  auto count = [this](const char* line) {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };

  driver.RestartDriver();  // no Still Image service: gone
  EXPECT_EQ(count("RestartDriver disconnect"), 1u);
  UseStillImageScanner();
  driver.RestartDriver();
  EXPECT_EQ(count("RestartDriver success"), 1u);
  EXPECT_NE(driver.GetStiDevice(), nullptr);
  driver.RestartDriver();  // reconnected already
  driver.m_bScanning = true;
  km::devsim::DetachAllScanners();
  driver.RestartDriver();  // nothing during a batch
  driver.m_bScanning = false;
  EXPECT_EQ(count("RestartDriver connect start"), 1u);
  EXPECT_EQ(count("RestartDriver disconnect"), 1u);

  driver.RestartDriver();
  EXPECT_EQ(count("RestartDriver disconnect"), 2u);
  km::devsim::AttachScanner(Usb());
  driver.RestartDriver();
  EXPECT_EQ(count("RestartDriver success"), 2u);
}

// Each driver reconnects its own connection: the first one's reconnection does not stand for a
// second's.
TEST_F(DriverLife, EveryDriverReconnectsItsOwnConnection) {
  HostInstance first(m_host), second(m_host);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(second.Open(), 0);
  first.Driver().RestartDriver();  // no Still Image service: both see the scanner gone
  second.Driver().RestartDriver();
  UseStillImageScanner();
  first.Driver().RestartDriver();
  second.Driver().RestartDriver();
  EXPECT_NE(first.Driver().GetStiDevice(), nullptr);
  EXPECT_NE(second.Driver().GetStiDevice(), nullptr);
}

// ---- Two processes ----

// The other process: opens and starts a driver in the parent's root and writes the start's
// result to "child-result" there. Runs only when the parent started it.
TEST(DriverLifeChild, StartsADriverInTheParentsRoot) {
  const char* root = std::getenv(kChildRoot);
  if (!root) GTEST_SKIP() << "started by DriverLife.SecondProcess...";
  km::platform::SetRoot(root);
  km::testhost::TestHost host;
  int32_t result = 0;
  {
    HostInstance instance(host);
    result = instance.Open();
    if (result == 0) result = instance.Start();
  }
  std::ofstream(std::string(root) + "/child-result") << result;
}

// Runs this test program again with the child test and this root; the child's start result.
int32_t StartInOtherProcess(const km::test::ScopedRoot& root) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = "--gtest_filter=DriverLifeChild.*";
  std::vector<std::string> env = {std::string(kChildRoot) + "=" + root.HostPath()};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind(kChildRoot, 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exeArg = exe;
  std::string filterArg = filter;
  char* argv[] = {exeArg.data(), filterArg.data(), nullptr};
  std::filesystem::remove(root.HostPath() + "/child-result");
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(root.HostPath() + "/child-result");
  int32_t result = 1;
  in >> result;
  return result;
}

TEST_F(DriverLife, SecondProcessIsRefusedWhileTheFirstRunsAndStartsAfterItsEnd) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  const std::string mutex = ModelMutexName(instance.Driver());

  EXPECT_EQ(StartInOtherProcess(m_root), HostResult(ZON_ERR_DRIVERBUSY));
  EXPECT_NE(Log().find("ZON_ERR_DRIVERBUSY: mutex " + mutex), std::string::npos) << Log();

  EXPECT_EQ(instance.Close(), 0);
  EXPECT_EQ(StartInOtherProcess(m_root), 0);
}

// ---- Two instances and the virtual scanner ----

constexpr uint16_t kTotalCounterTag = 0x737;

uintptr_t TagParam(uint16_t tag) { return tag; }

// The second instance's start is refused by the virtual scanner, which the first holds; once the
// first has ended, the second's scanner commands must not reach the first's call-backs (they
// would run on its freed transport), and the scanner is free for a later start.
TEST_F(DriverLife, SecondInstanceRefusedByTheVirtualScannerNeverReachesTheFirst) {
  auto first = std::make_unique<HostInstance>(m_host);
  HostInstance second(m_host);
  ASSERT_EQ(first->Open(), 0);
  ASSERT_EQ(first->Start(), 0);
  ASSERT_EQ(second.Open(), 0);
  EXPECT_EQ(second.Start(), HostResult(ZON_ERR_UNKNOWN));
  // While the first runs, the second's commands stay its own.
  second.Send(ZON_TAG_SET_LONG, TagParam(kTotalCounterTag), 0);
  EXPECT_EQ(first->Close(), 0);
  first.reset();
  second.Send(ZON_TAG_SET_LONG, TagParam(kTotalCounterTag), 0);
  EXPECT_EQ(second.Close(), 0);

  HostInstance third(m_host);
  ASSERT_EQ(third.Open(), 0);
  EXPECT_EQ(third.Start(), 0);
  EXPECT_EQ(third.Close(), 0);
}

// The same with a host thread for each instance: the first ends while the second sends commands.
TEST_F(DriverLife, SecondInstanceCommandsWhileTheFirstEndsOnAnotherThread) {
  HostInstance first(m_host);
  HostInstance second(m_host);
  ASSERT_EQ(first.Open(), 0);
  ASSERT_EQ(first.Start(), 0);
  ASSERT_EQ(second.Open(), 0);
  EXPECT_EQ(second.Start(), HostResult(ZON_ERR_UNKNOWN));
  std::atomic<bool> ended{false};
  std::thread sender([&] {
    int after = 0;
    while (after < 20) {
      second.Send(ZON_TAG_SET_LONG, TagParam(kTotalCounterTag), 0);
      if (ended.load()) ++after;
    }
  });
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(first.Close(), 0);
    ended = true;
  });
  ender.join();
  sender.join();
  EXPECT_EQ(second.Close(), 0);
}

// ---- A page request on a started driver ----

// A scanner whose feeder is empty: the batch start finds no sheet, the request ends with an
// error within a bound, and the host can end the instance afterwards.
TEST_F(DriverLife, PageRequestOnAStartedDriverEndsWithAnError) {
  Install("sti");
  km::devsim::SimConfig config = Usb();
  config.generated.clear();
  km::devsim::AttachScanner(config);
  const std::string name = km::devsim::AttachedScanners().front().internalName;
  Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  auto request = std::async(std::launch::async, [&] { return instance.Send(ZON_DRV_SPAGE, 0, 0); });
  if (request.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: the page request did not return within 60 s\n");
    std::_Exit(1);  // the request holds the instance; nothing else can end it
  }
  const int32_t result = request.get();
  EXPECT_LT(result, 0);
  auto end = std::async(std::launch::async, [&] { return instance.Close(); });
  ASSERT_EQ(end.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(end.get(), 0);
}

// An unplugged scanner fails the start: a missing device on ASPI, a still-image name that selects
// no device on Still Image.
TEST_F(DriverLife, MissingScannerFailsTheStartOnEveryConnection) {
  struct Case {
    const char* name;
    const char* service;     // the service module installed
    const char* connection;  // the configured connection, its scanner unplugged
    int32_t code;
  };
  for (const Case& c : {Case{"USB", "sti", "STI - 0000", ZON_ERR_PARAM}, Case{"SCSI", "wnaspi32", "SCSI 3", ZON_ERR_NODEVICE}}) {
    SCOPED_TRACE(c.name);
    Install(c.service);
    Option("Connection", c.connection);
    HostInstance instance(m_host);
    ASSERT_EQ(instance.Open(), 0);
    EXPECT_EQ(instance.Start(), HostResult(c.code));
  }
}

// The model reads the blank-skip parameter file as the driver opens; a start reads it no more.
TEST_F(DriverLife, TheBlankSkipParameterFileIsReadWhenTheDriverOpens) {
  const std::string path = m_root.Host("C:\\Program Files\\Tarvex Imaging\\Shared Files\\RuvScanParam.dat");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  auto write = [&](int32_t lDefault) {
    std::ofstream(path) << "[" << km::driver::ModuleSection() << "_BlankSkip]\nDefault=" << lDefault
                        << "\nProductMaxLimitDotCount=30000\n";
  };
  write(20);
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  BlankSkipParameters& p = instance.Driver().pM->m_BlankSkip;
  EXPECT_EQ(p.Default(), 20);
  EXPECT_EQ(p.ProductMaxLimitDotCount(), 30000);
  write(30);
  ASSERT_EQ(instance.Start(), 0);
  EXPECT_EQ(p.Default(), 20) << "read again at the start";
}

// The start clears the operation panel's key flag and the scanner separation, which it logs.
TEST_F(DriverLife, TheStartClearsTheKeyFlagAndTheScannerSeparation) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  DriverPrivateData& d = *instance.Driver().pM;
  d.m_bPanelKeyFlag = 1;
  d.m_ScannerSeparation.SetThisPage();
  ASSERT_EQ(instance.Start(), 0);
  EXPECT_EQ(d.m_bPanelKeyFlag, 0);
  EXPECT_EQ(d.m_ScannerSeparation.Get(), ScannerSeparation::None);
  const std::string log = Log();
  const size_t start = log.rfind("StartDriver Start");
  ASSERT_NE(start, std::string::npos);
  const size_t none = log.find("m_ScannerSeparation.SetNone", start);
  EXPECT_LT(none, log.find("StartDriver End", start)) << log.substr(start);
}

// With "WriteImage" on, an opening driver's dumps start a new file, whatever an earlier dump
// left open.
TEST_F(DriverLife, AnOpeningWithImageDumpsStartsANewDumpFile) {
  Option("WriteImage", "1");
  SetWriteLogMode(1);
  WriteBinaryImage("old", 3, false, false);  // a dump an earlier driver left open
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  WriteBinaryImage("new", 3, true, false);
  std::vector<std::string> files;
  const std::string saveTo = "WriteBinaryImage save to ";
  for (const std::string& line : km::test::DriverLogMessages(m_root))
    if (line.rfind(saveTo, 0) == 0) files.push_back(line.substr(saveTo.size()));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0], files[1]);
  for (size_t i = 0; i < 2; ++i) {
    std::ifstream in(m_root.Host(files[i]), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), i == 0 ? "old" : "new") << files[i];
  }
  SetWriteImage(0);
}

}  // namespace
