// libKM310.so as the client engine loads it: its virtual driver serves a session with an instance
// of the real driver, opened through the kit runtime on its own ZonMain.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "citrix/IcaEngine.h"
#include "kit/base/SDKTexts.h"
#include "kit/remote/CSDKSocket.h"
#include "kit/remote/SDKRemoteCodes.h"
#include "platform/interfaces/citrix.h"
#include "platform/modules.h"
#include "platform/paths.h"
#include "testsupport/TempRoot.h"

namespace {

class RemoteModuleTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const fs::path system = m_root.Host(km::platform::FolderPath(km::platform::Folder::System));
    fs::create_directories(system);
    fs::copy_file(KM_DRIVER_LIBRARY, system / "KM310.so", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(KM_CITRIX_MODULE_DIR) / "WFAPI.so", system / "WFAPI.so",
                  fs::copy_options::overwrite_existing);
  }
  void TearDown() override { SDKSetModuleInstance(nullptr); }
};

TEST_F(RemoteModuleTest, TheDriverLibraryIsAVirtualDriverThatServesTheSessionWithARealInstance) {
  km::citrix::IcaEngineOptions options;
  options.module = "KM310.DLL";
  km::citrix::IcaEngine engine(options);
  ASSERT_EQ(engine.Start(), 0u);
  // The library stays loaded to the end of the process, as a host keeps it: its trace, settings
  // and log objects are made once and go with the process, not with an unload.
  HMODULE module = LoadLibrary("KM310.DLL");
  ASSERT_NE(module, nullptr);
  for (const char* entry : {citrix::kVdOpen, citrix::kVdClose, citrix::kVdInfo, citrix::kVdPoll,
                            citrix::kVdQueryInformation, citrix::kVdSetInformation, citrix::kVdGetLastError})
    EXPECT_NE(GetProcAddress(module, entry), nullptr) << entry;
  EXPECT_EQ(engine.ClientData().size(), citrix::kModuleRecordSize);

  // The session side, this program's own: the channel named after the library.
  SDKSetModuleInstance(module);
  for (int pass = 0; pass < 2; ++pass) {
    CSDKCitrixSocket session;
    ASSERT_EQ(session.Connect(), 0);
    EXPECT_STREQ(session.Server().GetChannelName(), "KM310");
    EXPECT_EQ(session.DoClientHandshake("scanner", "session"), 0) << pass;
    session.Close();
  }
  engine.Stop();
  EXPECT_EQ(engine.SessionsServed(), 2u);
}

}  // namespace
