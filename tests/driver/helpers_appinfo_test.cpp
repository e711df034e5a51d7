// The host-application profile: the record's layout as the library fills it, and the driver's
// neutral record without the library.
#include "driver/helpers/AppInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/modules.h"
#include "platform/profile.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::AppInfo;

class AppInfoTest : public km::test::TempRootTest {
 protected:
  // The library finds a host's settings by the file name of the main module, so this path has to
  // be in place before any AppInfo is made. HostPath is expected to give it back whole.
  void SetUp() override { km::platform::SetMainModule("C:\\Apps\\ScanHost.exe", nullptr); }
};

TEST_F(AppInfoTest, WithoutLibraryTheRecordIsEmpty) {
  AppInfo info;
  EXPECT_EQ(info.Answer(), -1);
  const uint8_t* r = info.Record();
  // The record opens with its own size, low byte first: 588 is 0x24C, so r[0] holds 0x4C and r[1]
  // holds 0x02.
  EXPECT_EQ(r[0] | (r[1] << 8), 588);
  for (uint32_t i = 4; i < AppInfo::kRecordSize; ++i) ASSERT_EQ(r[i], 0) << "byte " << i;
  // The setters are static and report failure as a Win32 error code, where Answer reports it as
  // -1.
  EXPECT_EQ(AppInfo::SetMultiStreamApp(1), static_cast<int32_t>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(AppInfo::SetBatchSepApp(1), static_cast<int32_t>(ERROR_MOD_NOT_FOUND));
}

TEST_F(AppInfoTest, UnknownHostGetsItsPathAndNoFlags) {
  km::test::InstallMakerModule(m_root, "ruvchkap.so");
  AppInfo info;
  // 0 means that the library answered but has no settings for this host; 1 means settings were
  // found, and -1 that the library or its function is not there.
  EXPECT_EQ(info.Answer(), 0);
  EXPECT_STREQ(info.HostPath(), "C:\\Apps\\ScanHost.exe");
  EXPECT_EQ(info.Get(AppInfo::PanelCloseMode), 0u);
  EXPECT_EQ(info.Get(AppInfo::SaveFileMode), 0u);
}

TEST_F(AppInfoTest, KnownHostFillsEveryFieldAtItsOffset) {
  km::test::InstallMakerModule(m_root, "ruvchkap.so");
  // Each row ties a field to its byte offset and to the ini key that feeds it. Some keys differ
  // from the enumerator: ContrastManualAlways is read from ContrastManual. The value 0x12345678
  // differs in each byte, so a wrong byte order or a cut to 16 bits fails.
  struct Case {
    AppInfo::Field field;
    uint32_t offset;
    const char* key;
    uint32_t value;
  } cases[] = {
      {AppInfo::NoDefaultPageSize, 0x1D0, "NoDefaultPageSize", 1},
      {AppInfo::NoAutoSize, 0x1D4, "NoAutoSize", 2},
      {AppInfo::NoCloseItem, 0x1F8, "NoCloseItem", 3},
      {AppInfo::ContrastManualAlways, 0x1FC, "ContrastManual", 4},
      {AppInfo::PanelCloseMode, 0x200, "PanelCloseMode", 5},
      {AppInfo::DetectPageTypeKept, 0x204, "DetectPageType", 6},
      {AppInfo::DetectJobSepKept, 0x208, "DetectJobSep", 7},
      {AppInfo::CompressionMode, 0x20C, "CompressionMode", 2},
      {AppInfo::FixedImageSize, 0x210, "FixedImageSize", 1},
      {AppInfo::PageCheckMode, 0x218, "PageCheckMode", 9},
      {AppInfo::RestoreFileMode, 0x21C, "RestoreFileMode", 3},
      {AppInfo::CapabilityFlags, 0x220, "CapabilityFlags", 0x8001},
      {AppInfo::NoDetectPageType, 0x224, "NoDetectPageType", 11},
      {AppInfo::SaveFileFlags, 0x228, "SaveFileFlags", 0x12345678},
      {AppInfo::PageSizeFlags, 0x230, "PageSizeFlags", 2},
      {AppInfo::SaveFileMode, 0x234, "SaveFileMode", 1},
  };
  for (const Case& c : cases) {
    std::string value = std::to_string(c.value);
    // The section is spelled in other letter cases than ScanHost.exe in the module path, so a
    // match also proves that case does not count.
    ASSERT_TRUE(WritePrivateProfileString("scanhost.EXE", c.key, value.c_str(), "ruvchkap.ini"));
  }
  AppInfo info;
  EXPECT_EQ(info.Answer(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(static_cast<uint32_t>(c.field), c.offset);
    EXPECT_EQ(info.Get(c.field), c.value);
    const uint8_t* p = info.Record() + c.offset;
    // Joined low byte first by hand, so the layout is checked apart from Get. p[3] becomes
    // unsigned before the shift, as 0x80 or more shifted by 24 would reach the sign bit of an int.
    EXPECT_EQ(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24), c.value);
  }
  // The table's 0x8001 sets bits 0 and 15, and the flag must be one of them.
  EXPECT_TRUE(info.Get(AppInfo::CapabilityFlags) & AppInfo::kNoColorDetection);
}

TEST_F(AppInfoTest, HostSettingsReachTheLibrary) {
  km::test::InstallMakerModule(m_root, "ruvchkap.so");
  EXPECT_EQ(AppInfo::SetMultiStreamApp(1), 1);
  EXPECT_EQ(AppInfo::SetBatchSepApp(1), 1);
  // The default of 0 makes sure that a 1 comes from what the setter wrote.
  EXPECT_EQ(GetPrivateProfileInt("ScanHost.exe", "MultiStream", 0, "ruvchkap.ini"), 1u);
  EXPECT_EQ(GetPrivateProfileInt("ScanHost.exe", "BatchSep", 0, "ruvchkap.ini"), 1u);
  // The library stays loaded after the calls: free the two references they left.
  HMODULE h = GetModuleHandle("ruvchkap.dll");
  ASSERT_NE(h, nullptr);
  while (km::platform::ModuleReferenceCount(h) > 0) FreeLibrary(h);
}

TEST_F(AppInfoTest, LibraryWithoutTheFunctionsAnswersTheError) {
  km::test::InstallMakerModule(m_root, "sbinfo.so");
  std::string folder = m_root.Host(km::test::kSharedFilesFolder);
  // Under this name the load succeeds and the function lookup fails, which turns the setter's
  // error from ERROR_MOD_NOT_FOUND into ERROR_PROC_NOT_FOUND, while Answer stays -1.
  std::filesystem::rename(folder + "/sbinfo.so", folder + "/ruvchkap.so");
  AppInfo info;
  EXPECT_EQ(info.Answer(), -1);
  EXPECT_EQ(AppInfo::SetMultiStreamApp(1), static_cast<int32_t>(ERROR_PROC_NOT_FOUND));
  HMODULE h = GetModuleHandle("ruvchkap.dll");
  while (h && km::platform::ModuleReferenceCount(h) > 0) FreeLibrary(h);
}

}  // namespace
