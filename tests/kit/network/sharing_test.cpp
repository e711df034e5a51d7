// Sharing the driver's scanner: the share root, the scanner's description file, the list of shared
// scanners, the shares themselves, and stopping a share.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetworkTestDriver.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/network/SDKNetworkShares.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/shares.h"
#include "testsupport/TempRoot.h"

namespace {

using nettest::NetworkTestDriverC;

// With this bit a refused name or a failed folder share shows a box and answers ZON_ERR_PARAM.
// Without it the code tells the cause: SDK_ERR_SHARE_REFUSED for a scanner name in use,
// SDK_ERR_SHARE_FAILED when the folder cannot be shared.
constexpr uint32_t kSharingInteractive = 0x01;

// Answers "<missing>" for an absent key, which keeps it apart from a key that was emptied.
std::string Profile(const std::string& file, const char* section, const char* key) {
  char value[1024];
  GetPrivateProfileString(section, key, "<missing>", value, sizeof value, file.c_str());
  return value;
}

std::string ComputerName() {
  char name[64];
  // The size goes in as the room in the buffer, terminator included, and is overwritten by the
  // call.
  DWORD size = sizeof name;
  EXPECT_TRUE(GetComputerName(name, &size));
  return name;
}

// Drives sharing through the driver's tags and checks all three places it leaves traces: the
// description in the scanner's folder, the numbered list in the share root, and the system's share
// table.
class SharingTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    m_module = km::platform::RegisterModule("C:\\Program Files\\Tarvex\\KM310.DLL", nullptr);
    SDKSetModuleInstance(m_module);
    // True makes the installation's share object available; tests that need it gone register it
    // again with false.
    ASSERT_EQ(km::platform::RegisterElevatedShareClass(SDK_SHARE_CLASS_ID, SDK_SHARE_INTERFACE_ID, true),
              static_cast<DWORD>(ERROR_SUCCESS));
    // One buffer serves both calls, so each path is copied into its string before the next call
    // overwrites it.
    char path[SDK_SHARE_PATH_SIZE];
    SDKShareRootPath(path);
    m_shareRoot = path;
    SDKShareIniPath(path);
    m_shareIni = path;
    km::platform::ClearMessageBoxJournal();
  }
  void TearDown() override {
    SDKSetModuleInstance(nullptr);
    km::platform::UnregisterModule(m_module);
  }

  // Shares the driver's scanner under a name.
  int32_t Share(NetworkTestDriverC& driver, const char* name, uint32_t flags = 0,
                const char* local = "Model X on STI - Scanner 1") {
    driver.shareName.text = name;
    // The driver splits this text at " on ": the default gives the model "Model X" and the
    // connection "STI - Scanner 1", while plain "Model X" is all model and leaves the connection
    // empty.
    driver.localConfig.text = local;
    driver.timeout.value = 30;
    return driver.NetworkShareScanner(flags);
  }
  int32_t StopSharing(NetworkTestDriverC& driver, const char* name) {
    // The name travels as an address in an integer, as a message parameter would, so it has to
    // stay valid until the call returns.
    return driver.NetworkStopSharingScanner(reinterpret_cast<uintptr_t>(name), 0);
  }
  std::string Description(const std::string& name) { return m_shareRoot + "\\" + name + "\\zonnets.ini"; }
  // Entries count from 1 without padding: n = 2 reads the key Share2.
  std::string SharedScanner(int n) { return Profile(m_shareIni, "Shared Scanners", ("Share" + std::to_string(n)).c_str()); }
  // True for files and folders alike.
  static bool Exists(const std::string& windowsPath) {
    return GetFileAttributes(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // Keeps the order of ListShares, which the tests expect to be alphabetical: DESK comes before
  // SCAN1 although it was shared later.
  static std::vector<std::string> ShareNames() {
    std::vector<std::string> names;
    for (const auto& share : km::platform::ListShares()) names.push_back(share.name);
    return names;
  }
  // Also checks that each box has the expected caption and no owner window.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : km::platform::MessageBoxJournal()) {
      EXPECT_EQ(box.caption, "Network Scanner");
      EXPECT_EQ(box.owner, nullptr);
      texts.push_back(box.text);
    }
    return texts;
  }

  HMODULE m_module = nullptr;
  std::string m_shareRoot, m_shareIni;
};

TEST_F(SharingTest, ShareRootLiesInTheUsersApplicationData) {
  EXPECT_EQ(m_shareRoot, km::platform::FolderPath(km::platform::Folder::AppData) + "\\OPAL Drivers\\Network Setup");
  EXPECT_EQ(m_shareIni, m_shareRoot + "\\zonshare.ini");
}

TEST_F(SharingTest, SharingWritesTheDescriptionAndListsTheScanner) {
  NetworkTestDriverC driver;
  ASSERT_EQ(Share(driver, "Scan1"), 0);

  const std::string description = Description("Scan1");
  EXPECT_EQ(Profile(description, "Settings", "Driver"), "KM310");
  EXPECT_EQ(Profile(description, "Settings", "Model"), "Model X");
  EXPECT_EQ(Profile(description, "Settings", "Connection"), "STI - Scanner 1");
  EXPECT_EQ(Profile(description, "Settings", "Timeout"), "30");
  // This is the network path to the list in the share root, so it is built from the computer's
  // name and the root's share name, not from the local folder.
  EXPECT_EQ(Profile(description, "Settings", "ZonNetINILoc"), "\\\\" + ComputerName() + "\\ZONSHARE\\zonshare.ini");
  EXPECT_EQ(Profile(m_shareIni, "Options", "Share Name"), "ZONSHARE");
  // The list and the share table hold the name in upper case, while the folder keeps the spelling
  // given.
  EXPECT_EQ(SharedScanner(1), "SCAN1");

  // The root and the scanner's folder are shared, read-only and never to anyone at all.
  auto root = km::platform::FindShare("ZONSHARE");
  auto scanner = km::platform::FindShare("SCAN1");
  ASSERT_TRUE(root && scanner);
  EXPECT_EQ(scanner->path, "C:\\USERS\\USER\\APPDATA\\ROAMING\\OPAL DRIVERS\\NETWORK SETUP\\SCAN1");
  EXPECT_EQ(scanner->remark, "OPAL Networking Share");
  for (const auto& share : {*root, *scanner}) {
    EXPECT_EQ(share.rights, ACCESS_READ);
    EXPECT_EQ(share.grantee, km::platform::kShareDefaultGrantee);
  }

  // A second scanner: the root is not shared again, the next entry takes the name.
  ASSERT_EQ(Share(driver, "Desk", 0, "Model X"), 0);
  // A local text without a connection part still writes the key, with an empty value.
  EXPECT_EQ(Profile(Description("Desk"), "Settings", "Model"), "Model X");
  EXPECT_EQ(Profile(Description("Desk"), "Settings", "Connection"), "");
  EXPECT_EQ(SharedScanner(2), "DESK");
  EXPECT_EQ(ShareNames(), (std::vector<std::string>{"DESK", "SCAN1", "ZONSHARE"}));
}

TEST_F(SharingTest, RootTakesTheNextNameWhenOneIsTakenAndFailsWhenAllAre) {
  const std::string elsewhere = "C:\\Elsewhere";
  ASSERT_TRUE(CreateDirectory(elsewhere.c_str(), nullptr));
  // Takes the first name for a folder that is not the share root. The root's names are tried in
  // the order ZONSHARE, ZONNETSH, ZONELSHR, so the second one is expected.
  ASSERT_EQ(km::platform::AddShare({"ZONSHARE", elsewhere, "", "Users", ACCESS_READ}), static_cast<DWORD>(ERROR_SUCCESS));
  NetworkTestDriverC driver;
  ASSERT_EQ(Share(driver, "Scan1"), 0);
  EXPECT_EQ(Profile(m_shareIni, "Options", "Share Name"), "ZONNETSH");
  EXPECT_EQ(Profile(Description("Scan1"), "Settings", "ZonNetINILoc"), "\\\\" + ComputerName() + "\\ZONNETSH\\zonshare.ini");

  // Once recorded, the root's name is kept even when the share table no longer lists it.
  ASSERT_EQ(km::platform::DeleteShare("ZONNETSH"), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(Share(driver, "Scan2"), 0);
  // The recorded name is trusted as it stands, so sharing Scan2 did not set the root's share up
  // again.
  EXPECT_FALSE(km::platform::FindShare("ZONNETSH"));

  // Without the recorded name and with every name taken the root cannot be shared.
  WritePrivateProfileString("Options", "Share Name", "", m_shareIni.c_str());
  ASSERT_EQ(km::platform::AddShare({"ZONNETSH", elsewhere, "", "Users", ACCESS_READ}), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(km::platform::AddShare({"ZONELSHR", elsewhere, "", "Users", ACCESS_READ}), static_cast<DWORD>(ERROR_SUCCESS));
  // A root that cannot be shared is thrown, whereas a refused scanner name is returned.
  try {
    Share(driver, "Scan3");
    ADD_FAILURE() << "the root was shared";
  } catch (int32_t code) {
    EXPECT_EQ(code, SDK_ERR_SHARE_FAILED);
  }
  // The root is dealt with before the scanner's folder is made, so the failure leaves no folder
  // behind.
  EXPECT_FALSE(Exists(m_shareRoot + "\\Scan3"));
}

TEST_F(SharingTest, RefusedSharesLeaveEverythingAsItWas) {
  NetworkTestDriverC driver;
  ASSERT_EQ(Share(driver, "Scan1"), 0);
  // The whole file is kept as bytes, so that a change to any key would show.
  const std::string before = km::test::ReadHostFile(m_root.Host(Description("Scan1")));

  struct Case {
    const char* what;
    const char* name;
    uint32_t flags;
    int32_t result;
    const char* box;  // null: none
  } cases[] = {
      {"name taken", "scan1", 0, SDK_ERR_SHARE_REFUSED, nullptr},
      {"name taken, interactive", "Scan1", kSharingInteractive, ZON_ERR_PARAM,
       "There appears to already be a scanner shared by that name.  Please choose another name."},
  };
  for (const Case& c : cases) {
    km::platform::ClearMessageBoxJournal();
    // The local text differs from the one first shared; if a refused call wrote the description
    // after all, the bytes would no longer match.
    EXPECT_EQ(Share(driver, c.name, c.flags, "Other on USB"), c.result) << c.what;
    EXPECT_EQ(BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.what;
  }
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host(Description("Scan1"))), before);
  EXPECT_EQ(SharedScanner(1), "SCAN1");
  EXPECT_EQ(SharedScanner(2), "<missing>");
}

TEST_F(SharingTest, FolderThatCannotBeSharedIsReported) {
  ASSERT_TRUE(CreateDirectory("C:\\Elsewhere", nullptr));
  // The name is taken by a share that is not in the scanner list, so the list raises no objection
  // and the refusal comes from the share table.
  ASSERT_EQ(km::platform::AddShare({"SCAN1", "C:\\Elsewhere", "", "Users", ACCESS_READ}),
            static_cast<DWORD>(ERROR_SUCCESS));
  NetworkTestDriverC driver;
  EXPECT_EQ(Share(driver, "Scan1"), SDK_ERR_SHARE_FAILED);
  EXPECT_EQ(Share(driver, "Scan1", kSharingInteractive), ZON_ERR_PARAM);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The scanner can't be shared with that name.  There may already be a "
                                                 "shared resource with that name.  Please choose another name."});
  // A share that fails may leave neither a description nor a list entry, and the folder that held
  // the name keeps its share.
  EXPECT_FALSE(Exists(Description("Scan1")));
  EXPECT_EQ(SharedScanner(1), "<missing>");
  EXPECT_EQ(km::platform::FindShare("SCAN1")->path, "C:\\Elsewhere");

  // Without the installation's share object nothing can be shared at all.
  ASSERT_EQ(km::platform::RegisterElevatedShareClass(SDK_SHARE_CLASS_ID, SDK_SHARE_INTERFACE_ID, false),
            static_cast<DWORD>(ERROR_SUCCESS));
  // Called directly, the kit's share functions return their error and do not throw it.
  EXPECT_EQ(SDKShareFolder("C:\\Elsewhere", "other", SDK_SHARE_REMARK), ZON_ERR_OPEN);
  EXPECT_EQ(SDKUnshareFolder("SCAN1"), ZON_ERR_OPEN);
}

TEST_F(SharingTest, InputThatCannotBeSharedIsRefusedFirst) {
  NetworkTestDriverC driver;
  // A local text of "none" names no scanner. It is refused without a box even in interactive mode.
  EXPECT_EQ(Share(driver, "Scan1", kSharingInteractive, "none"), ZON_ERR_PARAM);
  EXPECT_TRUE(BoxTexts().empty());

  NetworkTestDriverC withoutTags(false);
  try {
    withoutTags.NetworkShareScanner(0);
    ADD_FAILURE() << "shared without the network tags";
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_NOTAG);
  }
  // Both refusals come before anything is written: not even the share root has been made.
  EXPECT_FALSE(Exists(m_shareRoot));
}

TEST_F(SharingTest, MaliciousShareNamesAreRefused) {
  NetworkTestDriverC driver;
  // A folder outside the share root that looks like a shared scanner of this driver.
  const std::string victim = "C:\\Users\\user\\AppData\\Roaming\\OPAL Drivers\\Victim";
  for (size_t at = victim.find('\\', 3); at != std::string::npos; at = victim.find('\\', at + 1)) {
    CreateDirectory(victim.substr(0, at).c_str(), nullptr);
  }
  ASSERT_TRUE(CreateDirectory(victim.c_str(), nullptr));
  // The description names this driver, so only the check of the name itself keeps StopSharing from
  // treating the folder as its own.
  WritePrivateProfileString("Settings", "Driver", "KM310", (victim + "\\zonnets.ini").c_str());

  for (const char* name : {"..\\Victim", "..", "a\\b", "a/b", "x:y", "C:\\Windows", ""}) {
    km::platform::ClearMessageBoxJournal();
    // An unusable name answers ZON_ERR_PARAM with or without the interactive bit, unlike a name in
    // use.
    EXPECT_EQ(Share(driver, name), ZON_ERR_PARAM) << name;
    EXPECT_EQ(Share(driver, name, kSharingInteractive), ZON_ERR_PARAM) << name;
    // Exactly one box for the two Share calls: the interactive one shows it, the silent one does
    // not.
    EXPECT_EQ(BoxTexts().size(), 1u) << name;
    EXPECT_EQ(StopSharing(driver, name), ZON_ERR_PARAM) << name;
  }
  EXPECT_TRUE(Exists(victim + "\\zonnets.ini"));
  EXPECT_TRUE(ShareNames().empty());
  // The names are checked before the share root is created.
  EXPECT_FALSE(Exists(m_shareRoot));

  // The host's message answers the same.
  driver.shareName.text = "..\\Victim";
  // The message takes its input from the same tags; the local text and timeout are still set from
  // the loop's last Share call.
  EXPECT_EQ(driver.HandleMessage(0, zonmsg::kShareScanner, 0, 0), ZON_ERR_PARAM);
}

TEST_F(SharingTest, StoppingRemovesTheShareAndFreesItsEntry) {
  NetworkTestDriverC driver;
  ASSERT_EQ(Share(driver, "Scan1"), 0);
  ASSERT_EQ(Share(driver, "Scan2"), 0);

  // The name is matched without regard to case, while the folder on disk is spelled Scan1.
  EXPECT_EQ(StopSharing(driver, "scan1"), 0);
  EXPECT_FALSE(Exists(Description("Scan1")));
  EXPECT_FALSE(Exists(m_shareRoot + "\\Scan1"));
  EXPECT_EQ(ShareNames(), (std::vector<std::string>{"SCAN2", "ZONSHARE"}));
  // The key stays with an empty value, so Scan2 remains entry 2. The root's own share stays too,
  // though a scanner has gone.
  EXPECT_EQ(SharedScanner(1), "");
  EXPECT_EQ(SharedScanner(2), "SCAN2");

  // The emptied entry is taken again; stopping an unknown share changes nothing.
  ASSERT_EQ(Share(driver, "Scan3"), 0);
  EXPECT_EQ(SharedScanner(1), "SCAN3");
  EXPECT_EQ(StopSharing(driver, "Nothing"), 0);
  EXPECT_EQ(ShareNames(), (std::vector<std::string>{"SCAN2", "SCAN3", "ZONSHARE"}));
}

TEST_F(SharingTest, AnotherDriversShareIsLeftAlone) {
  NetworkTestDriverC driver;
  ASSERT_EQ(Share(driver, "Scan1"), 0);
  // Changing the owner in the description is enough to make the share another driver's.
  WritePrivateProfileString("Settings", "Driver", "OTHER", Description("Scan1").c_str());

  // The answer is 0 although nothing was removed, so 0 alone does not tell that a share is gone.
  EXPECT_EQ(StopSharing(driver, "Scan1"), 0);
  EXPECT_TRUE(Exists(Description("Scan1")));
  EXPECT_TRUE(km::platform::FindShare("SCAN1"));
  EXPECT_EQ(SharedScanner(1), "SCAN1");
}

// A kernel module whose IsWow64Process says this is a 32-bit process on a 64-bit system, for one
// test; the elevation program is then the only way to share.
BOOL IsWow64Yes(HANDLE, BOOL* pWow64) {
  *pWow64 = TRUE;
  // The return value only says that the query worked; the answer itself is in *pWow64.
  return TRUE;
}
KM_EXPORT_TABLE(Wow64Kernel, nullptr, nullptr, km::platform::Export("IsWow64Process", &IsWow64Yes))

class Wow64SharingTest : public SharingTest {
 protected:
  void SetUp() override {
    SharingTest::SetUp();
    ASSERT_FALSE(SDKIsWow64());
    m_kernel = km::platform::RegisterModule("KERNEL32.DLL", Wow64Kernel());
    ASSERT_TRUE(SDKIsWow64());
    km::platform::RegisterElevatedShareClass(SDK_SHARE_CLASS_ID, SDK_SHARE_INTERFACE_ID, false);
    CreateDirectory("C:\\Windows", nullptr);  // may exist already
    ASSERT_TRUE(CreateDirectory("C:\\Windows\\zonvale", nullptr));
  }
  void TearDown() override {
    km::platform::UnregisterModule(m_kernel);
    SharingTest::TearDown();
  }
  // Puts the built elevation program where the kit looks for it. Copying the bytes does not carry
  // the permission to execute, so that is set separately.
  void InstallProgram() {
    const std::string program = m_root.Host("C:\\Windows\\zonvale\\zonelev");
    km::test::WriteHostFile(program, km::test::ReadHostFile(KM_ZONELEV_PROGRAM));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  }
  HMODULE m_kernel = nullptr;
};

TEST_F(Wow64SharingTest, ProgramSharesAndUnsharesWithTheNameAsOneArgument) {
  InstallProgram();
  NetworkTestDriverC driver;
  // A shell would split this name at its spaces and semicolon and expand $(x). It has to arrive
  // whole, and it comes back unchanged but for the upper case.
  ASSERT_EQ(Share(driver, "Scan 'a' $(x);b"), 0);
  EXPECT_EQ(ShareNames(), (std::vector<std::string>{"SCAN 'A' $(X);B", "ZONSHARE"}));
  EXPECT_EQ(SharedScanner(1), "SCAN 'A' $(X);B");
  EXPECT_EQ(StopSharing(driver, "Scan 'a' $(x);b"), 0);
  EXPECT_EQ(ShareNames(), (std::vector<std::string>{"ZONSHARE"}));
  EXPECT_EQ(SDKUnshareFolder("SCAN"), ZON_ERR_OPEN);  // the program fails: no such share
}

TEST_F(Wow64SharingTest, WithoutTheProgramNothingIsShared) {
  NetworkTestDriverC driver;
  try {
    // Sharing through the driver throws here because the root comes first, while the direct call
    // below returns its code.
    Share(driver, "Scan1");
    ADD_FAILURE() << "shared without the program";
  } catch (int32_t code) {
    EXPECT_EQ(code, SDK_ERR_SHARE_FAILED);  // the root cannot be shared
  }
  EXPECT_EQ(SDKShareFolder("C:\\Windows", "x", SDK_SHARE_REMARK), ZON_ERR_OPEN);
  EXPECT_TRUE(ShareNames().empty());
}

}  // namespace
