// The connection tag (Config_1) and Rescan through ZonMain: the device list built from the
// connections a device offers and the models of the module, its bounds and its errors, the
// settings-file entries a stored value writes, and the list of the simulated scanner.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/device/SDKSTIPassthroughC.h"
#include "kit/dialogs/SDKDialogExports.h"
#include "platform/ui/modal.h"
#include "platform/version.h"
#include "support/ScanTagsFixture.h"

namespace scantags {
namespace {

using Connection = ScriptedDeviceC::Connection;
using Texts = std::vector<std::string>;

// The module's name doubles as the name of the settings section or file that the two helpers below
// pass on.
std::string Module() {
  char name[MAX_PATH] = "";
  SDKGetModuleName(name);
  return name;
}

std::string IniValue(const char* key) {
  char value[256] = "";
  SDKIniGetString(Module().c_str(), key, "<none>", value, sizeof value);
  return value;
}

void WriteIni(const char* key, const char* value) { SDKIniWriteString(Module().c_str(), key, value); }

class ConnectionTest : public ScanTagsTest {
 protected:
  // Sets up the models and the device's connections together. The tag gets only a pointer to the
  // fixture's device, which outlives its use because TearDown runs before the fixture's members
  // are destroyed. A list that was built earlier is not thrown away here.
  void Use(Texts models, std::vector<Connection> connections) {
    t->config1.models = std::move(models);
    m_device.connections = std::move(connections);
    m_device.SetDriver(d);
    t->config1.device = &m_device;
  }
  // Asking for the count is what makes the tag build its list; the texts are then read by index
  // from that list.
  Texts DeviceList() {
    Texts texts;
    const uint16_t n = ChoiceCount(TAG_CONFIG_1);
    for (uint16_t i = 0; i < n; ++i) texts.push_back(ChoiceText(TAG_CONFIG_1, i));
    return texts;
  }

  ScriptedDeviceC m_device;
};

TEST_F(ConnectionTest, AnyTextIsAcceptedUntilTheHostAsksThenTheListIsBuiltOnce) {
  Use({"KM-310"}, {{"SCSI 2", 150}});
  EXPECT_TRUE(t->config1.AcceptsAnyText());
  SDKChoiceHolderC holder;
  // Reading the choice straight from the tag is not a request from the host, so it still says that
  // any text will do and the device is not searched.
  t->config1.GetChoice(holder);
  EXPECT_EQ(holder->GetFlags(), ZONCHOICEFLAG_ANY);
  EXPECT_EQ(m_device.iterations, 0);

  EXPECT_EQ(DeviceList(), Texts{"KM-310 on SCSI 2"});
  // The second request is answered from the list already built, which is why the counters below
  // stay at 1.
  EXPECT_EQ(DeviceList(), Texts{"KM-310 on SCSI 2"});
  EXPECT_EQ(m_device.iterations, 1);
  EXPECT_EQ(m_device.inits, 1);
  EXPECT_EQ(m_device.timeout, 2500);  // key 12003 of the first model
  // The listing flag was up while the device was being searched and is down afterwards, and the
  // chosen model is back at -1, so the search leaves the driver's state as it found it.
  EXPECT_TRUE(m_device.listingSeen);
  EXPECT_FALSE(d->m_bListingDevices);
  EXPECT_EQ(d->m_nModel, -1);
  // Each item keeps the number of its connection next to its text.
  EXPECT_EQ(t->config1.GetItem(0).GetFirst(), 150);
}

TEST_F(ConnectionTest, TheScannerIdLimitsTheListUnlessNothingOfItsModelIsPresent) {
  struct Case {
    std::vector<Connection> connections;
    Texts list;
    int iterations;
  };
  // Number 150 belongs to Model A and 151 to Model B. With both present, one pass limited to Model
  // B is enough. With only 150 present that pass finds nothing, so a second one without the limit
  // lists Model A, which makes two iterations.
  const Case cases[] = {
      {{{"SCSI 2", 150}, {"SCSI 3", 151}}, {"Model B on SCSI 3"}, 1},
      {{{"SCSI 2", 150}}, {"Model A on SCSI 2"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list[0]);
    Use({"Model A", "Model B"}, c.connections);
    m_device.iterations = 0;
    // Without this the second case would be answered with the list of the first.
    t->config1.DiscardList();
    t->scannerId.SetAscii("model b");  // letter case is ignored
    EXPECT_EQ(DeviceList(), c.list);
    EXPECT_EQ(m_device.iterations, c.iterations);
  }
}

// These connections carry 0 and so name no model. Each is paired with both models, connection by
// connection, which gives 3 x 2 = 6 entries.
TEST_F(ConnectionTest, NetworkCitrixAndNoneConnectionsAreListedForEveryModelWithoutAMatch) {
  Use({"Model A", "Model B"}, {{"Network - Desk", 0}, {"CITRIX port", 0}, {"None", 0}});
  EXPECT_EQ(DeviceList(), (Texts{"Model A on Network - Desk", "Model B on Network - Desk", "Model A on CITRIX port",
                                 "Model B on CITRIX port", "Model A on None", "Model B on None"}));
}

// The same two devices with the scanner id set would give only the Model B entry.
TEST_F(ConnectionTest, TheAllModelsFlagIgnoresTheScannerId) {
  Use({"Model A", "Model B"}, {{"SCSI 2", 150}, {"SCSI 3", 151}});
  t->scannerId.SetAscii("Model B");
  t->config1.SetAllModels(true);
  EXPECT_EQ(DeviceList(), (Texts{"Model A on SCSI 2", "Model B on SCSI 3"}));
}

TEST_F(ConnectionTest, WithoutDevicesTheListSaysSoAndStoringItClearsTheConnection) {
  Use({"KM-310"}, {});
  WriteIni("Model", "Old Model");
  WriteIni("Connection", "SCSI 9");
  EXPECT_EQ(DeviceList(), Texts{"No Devices Found"});
  EXPECT_EQ(t->config1.GetItem(0).GetFirst(), 0);
  // The text that stands for an empty list is accepted as a value. It empties the connection but
  // leaves the stored model alone.
  ASSERT_EQ(SetText(TAG_CONFIG_1, "No Devices Found"), 0);
  EXPECT_EQ(IniValue("Connection"), "");
  EXPECT_EQ(IniValue("Model"), "Old Model");
}

TEST_F(ConnectionTest, StoringATextRecordsItsModelAndConnection) {
  struct Case {
    const char* text;
    const char* model;
    const char* connection;
  };
  // The text is split at the last " on " that has something behind it: "A on B on C" gives the
  // model "A on B" and the connection "C". In the third text nothing follows the last one, so the
  // split moves to the one before. Without a usable split neither entry is written.
  const Case cases[] = {
      {"Model A on STI - Scanner 1", "Model A", "STI - Scanner 1"},
      {"A on B on C", "A on B", "C"},
      {"A on B on ", "A", "B on"},  // the settings file keeps no trailing blanks
      {"Model A on ", "-", "-"},
      {"Model A", "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both entries are set again for each case, so a "-" read afterwards means that nothing was
    // written.
    WriteIni("Model", "-");
    WriteIni("Connection", "-");
    ASSERT_EQ(SetText(TAG_CONFIG_1, c.text), 0);
    EXPECT_STREQ(t->config1.UserGetAscii(), c.text);
    EXPECT_EQ(IniValue("Model"), c.model);
    EXPECT_EQ(IniValue("Connection"), c.connection);
  }
}

// The settings file is made of lines, so a line break inside a value would start a new line there,
// and the rest of the text could pass for a section or an entry of its own.
TEST_F(ConnectionTest, ATextWithALineBreakIsRefusedAndWritesNothing) {
  WriteIni("Model", "KM-310");
  WriteIni("Connection", "SCSI 2");
  // A good value goes in first, so the checks at the end can show that the refused texts changed
  // neither the tag nor the file.
  ASSERT_EQ(SetText(TAG_CONFIG_1, "KM-310 on SCSI 3"), 0);
  for (const char* text : {"KM-310 on X\r\n[Scanner]\r\nSDKDebug=-2", "A\non B", "A on B\r"}) {
    EXPECT_EQ(SetText(TAG_CONFIG_1, text), HostError(ZON_ERR_PARAM));
  }
  EXPECT_STREQ(t->config1.UserGetAscii(), "KM-310 on SCSI 3");
  EXPECT_EQ(IniValue("Model"), "KM-310");
  EXPECT_EQ(IniValue("Connection"), "SCSI 3");
  // This is the entry the first refused text carried after its line break.
  EXPECT_EQ(IniValue("SDKDebug"), "<none>");
}

TEST_F(ConnectionTest, TheDefaultComesFromTheSettingsFile) {
  WriteIni("Model", "KM-310");
  WriteIni("Connection", "STI - 0001");
  // Setting the default reads both entries and joins them with " on ", the reverse of what storing
  // a text does.
  ASSERT_EQ(Send(ZON_TAG_SET_DEFAULT, P1(TAG_CONFIG_1), 0), 0);
  EXPECT_STREQ(t->config1.UserGetAscii(), "KM-310 on STI - 0001");
}

TEST_F(ConnectionTest, RescanToOneRescansTheBusesAndRebuildsTheList) {
  Use({"KM-310"}, {{"SCSI 2", 150}});
  EXPECT_EQ(DeviceList().size(), 1u);
  ASSERT_EQ(m_device.iterations, 1);
  // Writing 0 asks for nothing: no bus is scanned and the list stays.
  t->rescan.SetLong(0, 0);
  EXPECT_EQ(m_device.rescans, 0);
  EXPECT_EQ(DeviceList().size(), 1u);
  EXPECT_EQ(m_device.iterations, 1);

  m_device.connections.push_back({"SCSI 4", 150});
  // Writing 1 scans the buses and discards the list, but does not build the new one; that happens
  // at the next request, which is why the second iteration is counted only after it.
  t->rescan.SetLong(0, 1);
  EXPECT_EQ(m_device.rescans, 1);
  EXPECT_EQ(t->rescan.GetLong(0), 0);  // the command is not stored
  EXPECT_EQ(DeviceList(), (Texts{"KM-310 on SCSI 2", "KM-310 on SCSI 4"}));
  EXPECT_EQ(m_device.iterations, 2);
}

// The configure dialog and the network manager throw a list built before away: the next request
// builds it from the connections present then.
TEST_F(ConnectionTest, TheConfigureDialogAndTheNetworkManagerBuildTheListAfresh) {
  Use({"KM-310"}, {{"SCSI 2", 150}});
  EXPECT_EQ(DeviceList().size(), 1u);
  m_device.connections.push_back({"SCSI 4", 150});
  // The new connection is not seen yet, since a built list is kept until something discards it.
  EXPECT_EQ(DeviceList().size(), 1u);  // reused
  {
    km::platform::ui::ModalScript script;
    // The dialog is answered with Cancel, so the list must be thrown away even when the user
    // changes nothing. The script has to exist before the dialog opens, and the block ends it
    // before the next one is made.
    script.Command(IDCANCEL);
    d->ConfigureDialog(0);
  }
  EXPECT_EQ(DeviceList(), (Texts{"KM-310 on SCSI 2", "KM-310 on SCSI 4"}));
  m_device.connections.push_back({"SCSI 5", 150});
  {
    km::platform::ui::ModalScript script;
    script.Command(IDCANCEL);
    EXPECT_EQ(SDKNetworkDialogFunc(d, nullptr), 0);
  }
  EXPECT_EQ(DeviceList(), (Texts{"KM-310 on SCSI 2", "KM-310 on SCSI 4", "KM-310 on SCSI 5"}));
}

// Rescan is withheld only on the old system version 5.1 with the ASPI layer 4.7.
TEST_F(ConnectionTest, RescanIsWithheldOnTheOldSystemWithTheOldAspiLayer) {
  Use({"KM-310"}, {{"SCSI 2", 150}});
  // The version holds for the whole process, so it is saved here and put back at the end for the
  // tests that follow.
  const km::platform::WindowsVersion before = km::platform::GetWindowsVersion();
  // The first row is the one combination that withholds Rescan. Each of the others changes one
  // part of it: the ASPI version, the major number or the minor number.
  const struct {
    DWORD major, minor;
    uint32_t aspi;
    bool available;
  } cases[] = {{5, 1, 0x00040007, false}, {5, 1, 0x0004003C, true}, {6, 1, 0x00040007, true}, {5, 0, 0x00040007, true}};
  for (const auto& c : cases) {
    km::platform::WindowsVersion version = before;
    version.major = c.major;
    version.minor = c.minor;
    km::platform::SetWindowsVersion(version);
    m_device.aspiVersion = c.aspi;
    EXPECT_EQ(t->rescan.IsAvailable(), c.available) << c.major << "." << c.minor << " " << std::hex << c.aspi;
  }
  km::platform::SetWindowsVersion(before);
}

TEST_F(ConnectionTest, TheListIsBoundedInItemsAndInText) {
  std::vector<Connection> many;
  for (int i = 0; i < 30; ++i) many.push_back({"SCSI " + std::to_string(i), 150});
  // With "KM-310 on " in front, this name makes an item of 310 characters, which has to be cut at
  // the text limit instead of being left out.
  many[0].name = std::string(300, 'c');
  Use({"KM-310"}, many);
  const Texts list = DeviceList();
  ASSERT_EQ(list.size(), static_cast<size_t>(SDK_CONNECTION_MAX_ITEMS));
  EXPECT_EQ(list[0], ("KM-310 on " + std::string(300, 'c')).substr(0, SDK_CONNECTION_ITEM_TEXT_MAX));
  // The items after the long one are whole and in their order.
  EXPECT_EQ(list[24], "KM-310 on SCSI 24");
}

TEST_F(ConnectionTest, ATransportErrorReachesTheHostWithTheDriverStatePutBack) {
  Use({"KM-310"}, {{"SCSI 2", 150}, {"SCSI 3", 150}});
  m_device.failAt = 1;
  // The flag is set beforehand because the listing has to put the earlier state back even when it
  // ends in an error.
  m_device.SetStateFlag(true);
  uint16_t n = 0;
  EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, P1(TAG_CONFIG_1), Addr(&n)), HostError(ZON_ERR_HARDWARE));
  EXPECT_TRUE(m_device.IsSimulated());
  EXPECT_FALSE(d->m_bListingDevices);
  EXPECT_EQ(d->m_nModel, -1);
  // What was found before the error is not kept as a list, so the next request searches again and
  // finds both connections.
  EXPECT_FALSE(t->config1.IsListBuilt());
  m_device.failAt = -1;
  EXPECT_EQ(DeviceList().size(), 2u);
}

// The still-image transport in front of the simulated scanner, as the model's driver has it.
class SimPassthrough : public SDKSTIPassthroughC {
 public:
  // Accepts a device when its description is the simulated scanner's, so no other still-image
  // device is taken for it.
  bool MatchSTI(const void* pRecord) override {
    return std::strcmp(static_cast<const StiDeviceRecord*>(pRecord)->szDescription,
                       km::devsim::kStiDeviceDescription) == 0;
  }
};

class SimulatedConnectionTest : public ScanTagsTest {
 protected:
  // The simulated scanners are cleared first and the still-image library is copied into the test's
  // own system folder before the base SetUp runs. The driver and the tags are used only after that
  // call, because it is what prepares them.
  void SetUp() override {
    km::devsim::ResetScanners();
    km::devsim::DetachAllScanners();
    const std::string folder = m_root.Host("C:\\Windows\\System32");
    std::filesystem::create_directories(folder);
    // Overwriting lets the copy succeed when the folder already holds the library from an earlier
    // test.
    std::filesystem::copy_file(std::string(KM_SERVICE_MODULE_DIR) + "/sti.so", folder + "/sti.so",
                               std::filesystem::copy_options::overwrite_existing);
    ScanTagsTest::SetUp();
    m_device.SetDriver(d);
    t->config1.device = &m_device;
  }
  void TearDown() override {
    // The driver goes first, while the simulated scanners it may still use are in their old state.
    ScanTagsTest::TearDown();
    km::devsim::ResetScanners();
  }
  Texts DeviceList() {
    Texts texts;
    const uint16_t n = ChoiceCount(TAG_CONFIG_1);
    for (uint16_t i = 0; i < n; ++i) texts.push_back(ChoiceText(TAG_CONFIG_1, i));
    return texts;
  }

  SimPassthrough m_device;
};

TEST_F(SimulatedConnectionTest, TheSimulatedScannerIsListed) {
  km::devsim::SimConfig usb;
  km::devsim::AttachScanner(usb);
  EXPECT_EQ(DeviceList(), Texts{"KM-310 on STI - 0000"});
  // The text from the list can be stored as it is, and its connection part reaches the settings
  // file.
  ASSERT_EQ(SetText(TAG_CONFIG_1, "KM-310 on STI - 0000"), 0);
  EXPECT_EQ(IniValue("Connection"), "STI - 0000");
}

// A driver that opened its device (its configuration check initialised the device) keeps it
// open while the list is built: the still-image transport's Init would drop it.
TEST_F(SimulatedConnectionTest, TheListLeavesTheDeviceTheDriverOpenedOpen) {
  km::devsim::AttachScanner(km::devsim::SimConfig{});
  // The order matters: Init comes before Open because it drops a device that is open, and the flag
  // tells the driver that this step has been done.
  m_device.Init(0);
  d->m_bDeviceInitialised = true;
  m_device.Open("STI - 0000");
  const ScsiIoTypeSTI* opened = m_device.GetStiDevice();
  ASSERT_TRUE(opened && opened->IsOpen());
  EXPECT_EQ(DeviceList(), Texts{"KM-310 on STI - 0000"});
  const ScsiIoTypeSTI* after = m_device.GetStiDevice();
  // The same object has to be there as before. An open device alone would not prove it, since the
  // list could have closed the first one and opened another.
  EXPECT_EQ(after, opened);
  EXPECT_TRUE(after && after->IsOpen());
}

// SetUp detached the scanners and this test attaches none, so the search ends with the text for an
// empty list.
TEST_F(SimulatedConnectionTest, WithoutAScannerNoDeviceIsFound) {
  EXPECT_EQ(DeviceList(), Texts{"No Devices Found"});
}

}  // namespace
}  // namespace scantags
