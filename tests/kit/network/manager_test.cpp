// The network manager: its pages as a property sheet that keeps what the user did, opened by
// the exported push function over the push control's dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetworkTestDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogExports.h"
#include "kit/network/SDKNetworkShares.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "testsupport/TempRoot.h"

namespace {

using km::platform::ui::ModalScript;
using nettest::NetworkTestDriverC;

// Control 101 holds the server and 102 the share, the numbers ManagerDriverC::Add reads. The
// second page has no controls and only has to exist.
constexpr char kPages[] = R"(
dialog PPG_SCANNETWORK 0 0 180 80
  caption "Network Scanners"
  font 8 "MS Sans Serif"
  ltext "Server:" -1 8 9 40 10
  edittext 101 52 7 120 12
  ltext "Share:" -1 8 27 40 10
  edittext 102 52 25 120 12
  pushbutton "Add" 103 52 48 50 14
  pushbutton "Remove" 104 110 48 50 14
end
dialog PPG_SCANLOCAL 0 0 180 80
  caption "Share This Scanner"
  font 8 "MS Sans Serif"
end
)";

// The page's buttons as its push controls would serve them: the texts go into the tags, then
// the driver records or forgets the scanner.
class ManagerDriverC : public NetworkTestDriverC {
 public:
  // Takes both texts from the page, which are cut at 63 characters by the buffer. The result is
  // stored and not returned, so that the test can check it after the sheet has closed.
  void Add(HWND page) {
    char text[64];
    GetDlgItemText(page, 101, text, sizeof text);
    serverType.value = 0;
    serverName.text = text;
    GetDlgItemText(page, 102, text, sizeof text);
    shareName.text = text;
    userName.text = "anna";
    results.push_back(NetworkAddConfig(1));
  }
  void Remove(const std::string& connection) {
    networkConfig.text = connection;
    // The only choice offered is entry 1, so this can forget no other entry.
    networkConfig.choices = {{connection, 1}};
    results.push_back(NetworkDeleteConfig(0));
  }
  std::vector<int32_t> results;
};

// Registers a module with the kit's real export table and the two pages as its resources, so that
// the manager finds both through the module handle.
class NetworkManagerTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    // The table is a member because RegisterModule is given its address; it has to outlive the
    // registration that TearDown ends.
    m_exports = {SDKNetworkDialogExports().data(), SDKNetworkDialogExports().size(), nullptr, nullptr};
    m_module = km::platform::RegisterModule("C:\\Program Files\\Tarvex\\KM310.DLL", &m_exports);
    std::string error;
    ASSERT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(m_module, kPages, &error)) << error;
    SDKSetModuleInstance(m_module);
    // A call of this handler fails the test. TearDown takes it off again, so that it does not act
    // in other fixtures.
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "the manager was left waiting"; });
  }
  // The resources hang on the module handle, so they go before the module itself.
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    SDKSetModuleInstance(nullptr);
    km::platform::ui::UnregisterModuleResources(m_module);
    km::platform::UnregisterModule(m_module);
  }
  static std::string Connection(int n) {
    char key[32], value[SDK_SHARE_PATH_SIZE];
    snprintf(key, sizeof key, "Network.Connection/%03d", n);
    GetPrivateProfileString("KM310", key, "<missing>", value, sizeof value, SDKIniUserPath());
    return value;
  }
  // The page on show in the sheet.
  static HWND Page(HWND sheet) { return reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

  km::platform::ModuleExports m_exports{};
  HMODULE m_module = nullptr;
  ManagerDriverC m_driver;
};

TEST_F(NetworkManagerTest, AddsAndRemovesAConfigurationAndKeepsThemWhenClosed) {
  constexpr char kRecorded[] = "KM310 on Network - \\\\SRV\\SCAN";
  // The removal frees entry 1 for the next addition.
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    m_driver.results.clear();
    std::string caption;
    uint32_t flags = 0;
    std::string afterAdd;
    ModalScript script;
    // Runs while NetworkManagerDialog is still waiting below, so it sees the open sheet. It
    // captures by reference, which holds because the dialog returns before the loop's locals go.
    script.Then([&](HWND sheet) {
      char text[128] = "";
      GetWindowText(sheet, text, sizeof text);
      caption = text;
      flags = m_driver.m_dwDialogFlags;
      HWND page = Page(sheet);
      // A failed assertion leaves only this lambda; the button queued after it still closes the
      // sheet.
      ASSERT_TRUE(page);
      SetDlgItemText(page, 101, "SRV");
      SetDlgItemText(page, 102, "SCAN");
      if (button == IDOK) {
        ASSERT_TRUE(km::platform::ui::SaveWindowPng(sheet, ::testing::TempDir() + "network_manager.png"));
      }
      m_driver.Add(page);
      afterAdd = Connection(1);
      if (button == IDCANCEL) m_driver.Remove(kRecorded);
    });
    // The whole script has to be queued before the dialog opens, because the next call returns
    // only when the sheet has closed.
    script.Command(button);
    m_driver.NetworkManagerDialog(nullptr, 0x100);

    EXPECT_EQ(caption, "Zonnet Manager for ");  // this driver has no ScannerID text
    // The caller's 0x100 must come through, with the manager's own two flags added to it.
    EXPECT_EQ(flags, 0x100u | SDK_DLG_PROPERTY_SHEET | SDK_DLG_KEEP_VALUES);
    EXPECT_EQ(afterAdd, kRecorded);
    // The sheet keeps what was done, however it is closed.
    EXPECT_EQ(Connection(1), button == IDOK ? kRecorded : "");
    // One result for the addition, and a second for the removal in the cancelled round; 0 means
    // success.
    EXPECT_EQ(m_driver.results, (button == IDOK ? std::vector<int32_t>{0} : std::vector<int32_t>{0, 0}));
  }
}

TEST_F(NetworkManagerTest, ThePushFunctionOpensTheManagerOverThePushControlsDialog) {
  // The name has the 32-bit stdcall form, in which @8 counts the argument bytes: two arguments of
  // four bytes. The lookup knows no types, so the cast has to match the real signature.
  auto* push = reinterpret_cast<int32_t (*)(SDKDriverBaseC*, HWND)>(
      GetProcAddress(m_module, "_SDKNetworkDialogFunc@8"));
  ASSERT_TRUE(push);
  HWND dialog = CreateWindowEx(0, "STATIC", "Settings", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // The function is given the control, not the dialog. As the button is a child of the dialog, the
  // owner check shows that its parent was used.
  HWND button = CreateWindowEx(0, "BUTTON", "Network", WS_CHILD, 0, 0, 50, 14, dialog, nullptr, nullptr, nullptr);
  HWND owner = nullptr;
  ModalScript script;
  script.Then([&](HWND sheet) { owner = GetWindow(sheet, GW_OWNER); }).Command(IDCANCEL);
  EXPECT_EQ(push(&m_driver, button), 0);
  EXPECT_EQ(owner, dialog);
  // Both script steps were spent on the first call, so a sheet opened here would have nothing to
  // close it.
  EXPECT_EQ(push(nullptr, button), 0);  // no driver: nothing shows
  // Destroying the dialog takes its child button with it.
  DestroyWindow(dialog);
}

// A model without network pages cannot show the manager.
class NoPagesDriverC : public NetworkTestDriverC {
 public:
  const char* GetNetworkPageNames() override { return nullptr; }
};

TEST_F(NetworkManagerTest, NoPagesIsASoftwareError) {
  NoPagesDriverC driver;
  try {
    // The null page list comes out as a thrown int32_t and not as a return value, so callers have
    // to catch it.
    driver.NetworkManagerDialog(nullptr, 0);
    ADD_FAILURE() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_SOFTWARE);
  }
}

}  // namespace
