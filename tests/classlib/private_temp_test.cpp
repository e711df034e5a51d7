/*
 * Checks the private temporary folder that the driver's log and spill files depend on.
 * GetPrivateTempFolder must create it for its owner alone, restore those permissions on a later
 * call, and refuse a symbolic link in its place. The refusal must carry through to CLargeBuffer
 * and WriteLog.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "classlib/DriverLog.h"
#include "classlib/LargeBuffer.h"
#include "classlib/PrivateTemp.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;

class PrivateTempTest : public km::test::TempRootTest {};

TEST_F(PrivateTempTest, CreatedOwnerOnlyUnderTheTemporaryFolder) {
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPath(sizeof temp, temp), 0u);
  // rfind limited to position 0 is a prefix test.
  EXPECT_EQ(folder.rfind(std::string(temp) + "KM310-", 0), 0u) << folder;
  EXPECT_EQ(folder.back(), '\\');
  const std::string host = m_root.Host(folder);
  EXPECT_EQ(fs::status(host).permissions() & fs::perms::all, fs::perms::owner_all);

  // A folder someone opened up is made private again.
  fs::permissions(host, fs::perms::all);
  std::string again;
  ASSERT_TRUE(GetPrivateTempFolder(again));
  EXPECT_EQ(again, folder);
  EXPECT_EQ(fs::status(host).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(PrivateTempTest, ALinkInItsPlaceIsRefused) {
  std::string folder;
  ASSERT_TRUE(GetPrivateTempFolder(folder));
  const std::string host = m_root.Host(folder);
  // The real folder has to go first, so that the link can take its name.
  fs::remove_all(host);
  const std::string elsewhere = m_root.HostPath() + "/elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, host);

  std::string refused;
  EXPECT_FALSE(GetPrivateTempFolder(refused));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // The buffer can still be constructed; it just reports having no spill file.
  CLargeBuffer buffer;
  EXPECT_FALSE(buffer.HasSpillFile());
  SetWriteLogMode(1);
  EXPECT_EQ(WriteLog("nothing"), ERROR_ACCESS_DENIED);
  SetWriteLogMode(0);
  // Nothing may have been written through the link into its target.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
