// Recording network scanners in the kit settings file, forgetting them, and their network paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetworkTestDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/network/SDKNetworkShares.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testsupport/TempRoot.h"

namespace {

using nettest::NetworkTestDriverC;

// With this bit in the flags a refused addition shows a message box and answers ZON_ERR_CANCEL;
// with flags of 0 it stays silent and answers SDK_ERR_SHARE_REFUSED.
constexpr uint32_t kInteractive = 0x01;
constexpr char kIncomplete[] = "Incorrect information or not enough information provided to create a connection.";
constexpr char kAlreadyRecorded[] =
    "There appears to already be a network scanner configured with that name.  Please choose another name.";

TEST(NetworkPath, ByNameOrByAddressAndPort) {
  struct Case {
    const char* host;
    int32_t port;
    int32_t result;
    const char* path;
  } cases[] = {
      {"SRV", 0, 0, "\\\\SRV\\SCAN"},
      {"srv.example.org", 9100, 0, "\\\\srv.example.org\\SCAN"},  // a name ignores the port
      {"10.0.0.2", 9100, 0, "10.0.0.2:9100\\SCAN"},
      {"10.0.0.2", 0, -1, nullptr},
      {"12345", 0, -1, nullptr},  // digits and dots only: an address, which needs a port
      {"", 9100, 0, ""},
  };
  for (const Case& c : cases) {
    // The filled buffer shows that an empty host writes an empty path, rather than leaving the
    // buffer alone.
    char path[SDK_SHARE_PATH_SIZE] = "untouched";
    EXPECT_EQ(SDKFormatNetworkPath(path, c.host, c.port, "SCAN"), c.result) << c.host;
    // Cases without a path fail with -1, and what the buffer holds then is left open.
    if (c.path) {
      EXPECT_STREQ(path, c.path) << c.host;
    }
  }
}

// Adds and forgets scanners through the driver's tags, then reads the settings file directly, so
// that most checks do not lean on the kit's own reader. The section read is KM310, the base name
// of the module that SetUp registers.
class ConfigTest : public km::test::TempRootTest {
 protected:
  // The handle has to exist before the kit is told of it. Clearing the journal keeps boxes from
  // earlier tests out of BoxTexts.
  void SetUp() override {
    m_module = km::platform::RegisterModule("C:\\Program Files\\Tarvex\\KM310.DLL", nullptr);
    SDKSetModuleInstance(m_module);
    km::platform::ClearMessageBoxJournal();
  }
  // Goes backwards, so that the kit lets go of the handle before the module is unregistered.
  void TearDown() override {
    SDKSetModuleInstance(nullptr);
    km::platform::UnregisterModule(m_module);
  }

  // Server type 0 makes the driver take the name. The address and port tags are left as they
  // stand.
  int32_t AddByName(const char* server, const char* share, const char* user = "anna", uint32_t flags = 0) {
    m_driver.serverType.value = 0;
    m_driver.serverName.text = server;
    m_driver.shareName.text = share;
    m_driver.userName.text = user;
    return m_driver.NetworkAddConfig(flags);
  }
  // Server type 1 makes the driver take the address and port. The user is bob here, which tells
  // these entries from AddByName's default anna.
  int32_t AddByAddress(const char* address, int32_t port, const char* share, uint32_t flags = 0) {
    m_driver.serverType.value = 1;
    m_driver.serverIP.text = address;
    m_driver.serverPort.value = port;
    m_driver.shareName.text = share;
    m_driver.userName.text = "bob";
    return m_driver.NetworkAddConfig(flags);
  }
  // Entry n as {connection, user}; "<missing>" for a key the file does not hold.
  static std::pair<std::string, std::string> Entry(int n) {
    // The number is padded to three digits, so entry 1 is the pair Network.Connection/001 and
    // Network.UserName/001.
    char key[32];
    char connection[SDK_SHARE_PATH_SIZE], user[SDK_SHARE_PATH_SIZE];
    snprintf(key, sizeof key, "Network.Connection/%03d", n);
    // The default text tells a key that was never written from one whose value is empty, which is
    // how a forgotten entry looks.
    GetPrivateProfileString("KM310", key, "<missing>", connection, sizeof connection, SDKIniUserPath());
    snprintf(key, sizeof key, "Network.UserName/%03d", n);
    GetPrivateProfileString("KM310", key, "<missing>", user, sizeof user, SDKIniUserPath());
    return {connection, user};
  }
  // Checks each box's caption on the way. Reading does not empty the journal, so a test that looks
  // at several calls clears it in between.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : km::platform::MessageBoxJournal()) {
      EXPECT_EQ(box.caption, "Network Scanner");
      texts.push_back(box.text);
    }
    return texts;
  }

  HMODULE m_module = nullptr;
  NetworkTestDriverC m_driver;
};

TEST_F(ConfigTest, RecordsScannersByNameAndByAddress) {
  ASSERT_EQ(AddByName("SRV", "SCAN"), 0);
  ASSERT_EQ(AddByAddress("10.0.0.2", 9100, "SCAN"), 0);
  EXPECT_EQ(Entry(1), std::make_pair(std::string("KM310 on Network - \\\\SRV\\SCAN"), std::string("anna")));
  EXPECT_EQ(Entry(2), std::make_pair(std::string("KM310 on Network - 10.0.0.2:9100\\SCAN"), std::string("bob")));
  EXPECT_EQ(Entry(3).first, "<missing>");

  char connection[SDK_SHARE_PATH_SIZE], user[SDK_SHARE_PATH_SIZE];
  EXPECT_EQ(SDKReadNetworkConfig(2, "KM310", connection, user), 0);
  EXPECT_STREQ(user, "bob");
  EXPECT_EQ(SDKReadNetworkConfig(3, "KM310", connection, user), -1);
  // An entry with only one of its keys does not exist.
  SDKIniWriteString("KM310", "Network.Connection/003", "half");
  EXPECT_EQ(SDKReadNetworkConfig(3, "KM310", connection, user), -1);
}

TEST_F(ConfigTest, IncompleteOrInvalidInputIsRefused) {
  struct Case {
    const char* what;
    bool byName;
    const char* host;
    int32_t port;
    const char* share;
  } cases[] = {
      {"no server", true, "", 0, "SCAN"},
      {"no share", true, "SRV", 0, ""},
      {"a name of digits and dots", true, "10.0.0.2", 0, "SCAN"},
      {"no address", false, "", 9100, "SCAN"},
      {"port 0", false, "10.0.0.2", 0, "SCAN"},
      {"port 65536", false, "10.0.0.2", 65536, "SCAN"},
      {"negative port", false, "10.0.0.2", -1, "SCAN"},
      {"share name with a separator", true, "SRV", 0, "SCAN\\..\\C$"},
  };
  for (const Case& c : cases) {
    // Each case runs silently and interactively, because only the answer and the box may differ
    // between the two.
    for (uint32_t flags : {0u, kInteractive}) {
      km::platform::ClearMessageBoxJournal();
      const int32_t result = c.byName ? AddByName(c.host, c.share, "anna", flags)
                                      : AddByAddress(c.host, c.port, c.share, flags);
      EXPECT_EQ(result, flags ? ZON_ERR_CANCEL : SDK_ERR_SHARE_REFUSED) << c.what;
      EXPECT_EQ(BoxTexts(), flags ? std::vector<std::string>{kIncomplete} : std::vector<std::string>{}) << c.what;
    }
  }
  // The eight cases with two flag values each made sixteen refused calls, and none of them may
  // have used up entry 1.
  EXPECT_EQ(Entry(1).first, "<missing>");
  // 65535 is the highest port taken; the table above has 65536 refused.
  EXPECT_EQ(AddByAddress("10.0.0.2", 65535, "SCAN"), 0);
}

TEST_F(ConfigTest, SameConnectionTwiceIsRefused) {
  ASSERT_EQ(AddByName("SRV", "SCAN"), 0);
  // Connections are compared without regard to case, and the user name does not count: a new user
  // does not make the same path a new scanner.
  EXPECT_EQ(AddByName("srv", "scan", "other"), SDK_ERR_SHARE_REFUSED);
  EXPECT_EQ(AddByName("SRV", "SCAN", "other", kInteractive), ZON_ERR_CANCEL);
  // One box for two refusals, since the first call was not interactive.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kAlreadyRecorded});
  EXPECT_EQ(Entry(1).second, "anna");
  EXPECT_EQ(Entry(2).first, "<missing>");
}

TEST_F(ConfigTest, DeletingEmptiesTheEntryAndTheNumberIsTakenAgain) {
  ASSERT_EQ(AddByName("ONE", "SCAN"), 0);
  ASSERT_EQ(AddByName("TWO", "SCAN"), 0);
  // The list is filled by hand here, each choice pairing a connection text with its entry number.
  m_driver.networkConfig.choices = {{"KM310 on Network - \\\\ONE\\SCAN", 1}, {"KM310 on Network - \\\\TWO\\SCAN", 2}};
  m_driver.networkConfig.text = "KM310 on Network - \\\\ONE\\SCAN";

  EXPECT_EQ(m_driver.NetworkDeleteConfig(0), 0);
  // Both keys stay in the file with empty values, so entry 2 keeps its number.
  EXPECT_EQ(Entry(1), std::make_pair(std::string(), std::string()));
  EXPECT_EQ(Entry(2).first, "KM310 on Network - \\\\TWO\\SCAN");
  EXPECT_EQ(m_driver.networkConfig.choiceBuilds, 2);  // the list is asked for again afterwards

  // A text that names no recorded scanner forgets nothing.
  m_driver.networkConfig.text = "something else";
  EXPECT_EQ(m_driver.NetworkDeleteConfig(0), 0);
  EXPECT_EQ(Entry(2).first, "KM310 on Network - \\\\TWO\\SCAN");
  // A text that is not found must not end up as a write to entry 0 either.
  EXPECT_EQ(Entry(0).first, "<missing>");

  // The lowest emptied entry is used before a new one: THREE goes to 1, and 3 is never written.
  ASSERT_EQ(AddByName("THREE", "SCAN", "carl"), 0);
  EXPECT_EQ(Entry(1), std::make_pair(std::string("KM310 on Network - \\\\THREE\\SCAN"), std::string("carl")));
  EXPECT_EQ(Entry(3).first, "<missing>");
}

TEST_F(ConfigTest, WithoutTheNetworkTagsNothingIsRecorded) {
  NetworkTestDriverC withoutTags(false);
  // The plus turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one list.
  for (auto operation : {+[](NetworkTestDriverC& d) { return d.NetworkAddConfig(0); },
                         +[](NetworkTestDriverC& d) { return d.NetworkDeleteConfig(0); }}) {
    try {
      operation(withoutTags);
      ADD_FAILURE() << "ran without the network tags";
    } catch (int32_t code) {
      EXPECT_EQ(code, ZON_ERR_NOTAG);
    }
  }
  EXPECT_EQ(Entry(1).first, "<missing>");
}

}  // namespace
