/*
 * Checks how folder shares are named, stored, listed and deleted, both through direct calls and
 * through an object bound from an elevation moniker. The fixture makes the shared folder first,
 * because AddShare refuses a path that is not there. Direct calls answer with Win32 codes and the
 * object with HRESULTs, but both work on one table, so a share made through the object is found by
 * FindShare. One test rewrites a stored share through the registry to see how it is read back. The
 * last two tests cover the arguments and exit code of an elevated program and the bounds of the
 * computer name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shares.h"
#include "platform/text.h"
#include "testsupport/TempRoot.h"

namespace {

using km::platform::AddShare;
using km::platform::DeleteShare;
using km::platform::FindShare;
using km::platform::ShareRecord;

constexpr char kFolder[] = "C:\\Shared\\Scan";
constexpr char kClassId[] = "{2C10A73B-D522-4ED8-9C87-F383D7D8DF80}";
constexpr char kInterfaceId[] = "{D46AF01B-130A-4F0E-96AB-957469D0A60A}";

class Shares : public km::test::TempRootTest {
 protected:
  // CreateDirectory makes one level at a time, so the parent has to come first.
  void SetUp() override {
    ASSERT_TRUE(CreateDirectory("C:\\Shared", nullptr));
    ASSERT_TRUE(CreateDirectory(kFolder, nullptr));
  }
  // Records differ in name alone, so a refused second add can only be due to the name. Several
  // shares may point at the same folder.
  static ShareRecord Share(const std::string& name) {
    return {name, kFolder, "remark", km::platform::kShareDefaultGrantee, ACCESS_READ};
  }
};

// A share's name is also the name of its registry key under System\Shares, so a separator or a
// double dot would reach another key.
TEST(ShareNames, RefusesNamesThatCouldLeaveTheTable) {
  for (const char* good : {"SCAN", "Scan 1", "A.B", "x$", "ZONSHARE"}) {
    EXPECT_TRUE(km::platform::IsValidShareName(good)) << good;
  }
  // Two dots in a row are refused even inside a name: a..b fails where A.B passes.
  for (const char* bad : {"", ".", "..", "..\\..\\Windows", "a/b", "a\\b", "a..b", "C:", "x*", "a\"b", "a|b",
                          "a<b", "a\nb", "a\tb"}) {
    EXPECT_FALSE(km::platform::IsValidShareName(bad)) << bad;
  }
  // The limit is inclusive: 80 characters pass and 81 fail.
  EXPECT_TRUE(km::platform::IsValidShareName(std::string(80, 'N')));
  EXPECT_FALSE(km::platform::IsValidShareName(std::string(81, 'N')));
}

TEST_F(Shares, AddFindListAndDelete) {
  ASSERT_EQ(AddShare(Share("Scan")), static_cast<DWORD>(ERROR_SUCCESS));
  auto found = FindShare("SCAN");  // names match without regard to case
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Scan");
  EXPECT_EQ(found->path, kFolder);
  EXPECT_EQ(found->remark, "remark");
  EXPECT_EQ(found->grantee, km::platform::kShareDefaultGrantee);
  EXPECT_EQ(found->rights, ACCESS_READ);
  // Differs from the stored name only in case, so it counts as the same share.
  EXPECT_EQ(AddShare(Share("scan")), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  ASSERT_EQ(AddShare(Share("Other")), static_cast<DWORD>(ERROR_SUCCESS));
  auto list = km::platform::ListShares();
  ASSERT_EQ(list.size(), 2u);
  // Other was added last but comes first: the list is ordered by name, not by time of adding.
  EXPECT_EQ(list[0].name, "Other");
  EXPECT_EQ(list[1].name, "Scan");

  EXPECT_EQ(DeleteShare("scan"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(FindShare("Scan"));
  EXPECT_EQ(DeleteShare("scan"), static_cast<DWORD>(ERROR_NOT_FOUND));
}

TEST_F(Shares, RefusesSharesWithoutAccessRuleOrFolder) {
  struct Case {
    const char* what;
    ShareRecord share;
    DWORD error;
  } cases[] = {
      {"no grantee", {"A", kFolder, "", "", ACCESS_READ}, ERROR_INVALID_PARAMETER},
      {"no rights", {"A", kFolder, "", "Users", 0}, ERROR_INVALID_PARAMETER},
      {"missing folder", {"A", "C:\\Shared\\Nothing", "", "Users", ACCESS_READ}, ERROR_PATH_NOT_FOUND},
      {"path above the drive", {"A", "C:\\..\\..\\etc", "", "Users", ACCESS_READ}, ERROR_INVALID_NAME},
      {"name with a separator", {"..\\A", kFolder, "", "Users", ACCESS_READ}, ERROR_INVALID_NAME},
  };
  // Each record has a single fault, so the code tells which check refused it. A path climbing
  // above the drive is an invalid name, not a missing path.
  for (const Case& c : cases) EXPECT_EQ(AddShare(c.share), c.error) << c.what;
  // A refused add leaves no partial entry behind.
  EXPECT_TRUE(km::platform::ListShares().empty());
  // A malicious name cannot delete another key of the registry either.
  EXPECT_EQ(DeleteShare("..\\Shares"), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(Shares, ElevatedObjectNeedsItsRegisteredClassAndInterface) {
  const std::u16string moniker = km::platform::ToUtf16(std::string("Elevation:Administrator!new:") + kClassId);
  std::unique_ptr<km::platform::ElevatedShareObject> object;
  EXPECT_EQ(km::platform::BindElevatedShareObject(moniker, kInterfaceId, object), REGDB_E_CLASSNOTREG);

  ASSERT_EQ(km::platform::RegisterElevatedShareClass(kClassId, kInterfaceId, true), static_cast<DWORD>(ERROR_SUCCESS));
  // The class is registered by now, so this failure comes from the extra prefix alone.
  EXPECT_EQ(km::platform::BindElevatedShareObject(u"new:" + moniker, kInterfaceId, object), MK_E_SYNTAX);
  EXPECT_EQ(km::platform::BindElevatedShareObject(moniker, kClassId, object), E_NOINTERFACE);
  EXPECT_FALSE(object);
  ASSERT_EQ(km::platform::BindElevatedShareObject(moniker, kInterfaceId, object), S_OK);

  // The folder was created as C:\Shared\Scan, so the path too is matched without regard to case.
  EXPECT_EQ(object->ShareFolder(u"C:\\SHARED\\SCAN", u"SCAN", u"remark"), S_OK);
  auto share = FindShare("SCAN");
  ASSERT_TRUE(share);
  EXPECT_EQ(share->grantee, km::platform::kShareDefaultGrantee);
  EXPECT_EQ(share->rights, ACCESS_READ);
  EXPECT_EQ(object->ShareFolder(u"C:\\SHARED\\SCAN", u"SCAN", u""), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(object->RemoveShare(u"SCAN"), S_OK);
  EXPECT_EQ(object->RemoveShare(u"SCAN"), HRESULT_FROM_WIN32(ERROR_NOT_FOUND));

  // The last argument false takes the registration away again, and binding fails as it did at the
  // start.
  ASSERT_EQ(km::platform::RegisterElevatedShareClass(kClassId, kInterfaceId, false), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(km::platform::BindElevatedShareObject(moniker, kInterfaceId, object), REGDB_E_CLASSNOTREG);
}

// Rights stored beyond read and write (a value the platform never writes) give the share none.
TEST_F(Shares, StoredRightsOutsideReadAndWriteGiveNone) {
  ASSERT_EQ(AddShare(Share("Scan")), static_cast<DWORD>(ERROR_SUCCESS));
  HKEY key = nullptr;
  // Writing through the key goes round AddShare, which is how a value it would not store gets in.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "System\\Shares\\Scan", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // Read and write together make 3, the largest value kept; 4 is the first one beyond it.
  for (const DWORD stored : {DWORD{ACCESS_READ | ACCESS_WRITE}, DWORD{0xFFFFFFFFu}, DWORD{4}}) {
    ASSERT_EQ(RegSetValueEx(key, "Rights", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored),
              ERROR_SUCCESS);
    auto share = FindShare("Scan");
    ASSERT_TRUE(share);
    EXPECT_EQ(share->rights, stored <= (ACCESS_READ | ACCESS_WRITE) ? stored : 0u) << stored;
  }
  RegCloseKey(key);
}

TEST_F(Shares, ElevatedProgramGetsEachArgumentAsItStands) {
  // A program that writes its arguments, one per line, and ends with the code of its first.
  CreateDirectory("C:\\Windows", nullptr);  // may exist already
  // The host file has no extension, while the call below asks for echoargs.exe: the launcher has
  // to find the one from the other.
  const std::string program = m_root.Host("C:\\Windows\\echoargs");
  km::test::WriteHostFile(program, "#!/bin/sh\ncode=$1\nshift\nprintf '%s\\n' \"$@\" > '" + program +
                                       ".out'\nexit $code\n");
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);

  // Each argument would change if it were joined and split again or passed through a shell: the
  // space and quotes would move the boundaries, and the last would run as commands.
  const std::vector<std::string> args{"3", "S", "C:\\A B", "x\" \"y", "$(touch pwned); rm -rf /"};
  DWORD exitCode = 0;
  ASSERT_TRUE(km::platform::RunElevatedProgram("C:\\Windows\\echoargs.exe", args, &exitCode));
  EXPECT_EQ(exitCode, 3u);
  // The leading 3 is missing because the script shifts it away after keeping it as its exit code.
  EXPECT_EQ(km::test::ReadHostFile(program + ".out"), "S\nC:\\A B\nx\" \"y\n$(touch pwned); rm -rf /\n");

  EXPECT_FALSE(km::platform::RunElevatedProgram("C:\\Windows\\missing.exe", args, &exitCode));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ComputerName, UpperCaseAndBounded) {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  // One byte holds only the terminator, so the call fails and raises size to what it needs.
  DWORD size = 1;
  EXPECT_FALSE(GetComputerName(name, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  ASSERT_GT(size, 1u);
  size = sizeof name;
  ASSERT_TRUE(GetComputerName(name, &size));
  // On success size counts the characters without the terminator.
  EXPECT_EQ(std::string(name).size(), size);
  EXPECT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));
  for (DWORD i = 0; i < size; ++i) EXPECT_FALSE(islower(static_cast<unsigned char>(name[i]))) << name;
}

}  // namespace
