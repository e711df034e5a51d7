/*
 * Checks two kinds of version data: the Windows version that the platform layer reports, and the
 * version resources of modules and files. The first is a process-wide setting that a test may
 * replace and must put back. For the second, the fixture copies built modules into the System32
 * folder of a temporary root, reads a version block through the Win32 calls, and queries values
 * inside it. The returned pointers refer to that block, so it has to outlive them.
 */
#include "platform/version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/modules.h"
#include "testsupport/TempRoot.h"

namespace {

TEST(WindowsVersionTest, ReportsSixPointOneBySetting) {
  OSVERSIONINFO v{};
  // The size field tells GetVersionEx which structure it was handed, so it must be set before the
  // call.
  v.dwOSVersionInfoSize = sizeof(v);
  ASSERT_TRUE(GetVersionEx(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 7601u);
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_STREQ(v.szCSDVersion, "Service Pack 1");

  OSVERSIONINFOEX ex{};
  ex.dwOSVersionInfoSize = sizeof(ex);
  ASSERT_TRUE(GetVersionEx(reinterpret_cast<LPOSVERSIONINFO>(&ex)));
  EXPECT_EQ(ex.wServicePackMajor, 1);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  // 12 is the size of neither structure, so the call has to refuse it.
  v.dwOSVersionInfoSize = 12;
  SetLastError(0);
  EXPECT_FALSE(GetVersionEx(&v));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  auto saved = km::platform::GetWindowsVersion();
  km::platform::WindowsVersion xp{5, 1, 2600, "Service Pack 3", 3, 0};
  km::platform::SetWindowsVersion(xp);
  // GetVersion packs the major version into the lowest byte, the minor into the next and the build
  // into the high word.
  EXPECT_EQ(GetVersion(), 5u | (1u << 8) | (2600u << 16));
  km::platform::SetWindowsVersion(saved);
}

class FileVersionTest : public km::test::TempRootTest {
 protected:
  void Install(const std::string& file) {
    std::string folder = m_root.Host("C:\\Windows\\System32");
    std::filesystem::copy_file(std::string(KM_TEST_MODULE_DIR) + "/" + file, folder + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Makes the usual pair of calls, size first and then data. The handle starts at 99 so that the
  // check proves it was set to zero. Without version data the size is 0 and the block comes back
  // empty.
  std::vector<uint8_t> Block(const char* name) {
    DWORD handle = 99;
    DWORD size = GetFileVersionInfoSize(name, &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> block(size);
    if (size) {
      EXPECT_TRUE(GetFileVersionInfo(name, 0, size, block.data()));
    }
    return block;
  }
};

TEST_F(FileVersionTest, FixedInfoStringsAndTranslation) {
  Install("RuvTest.so");
  // The file was copied as RuvTest.so; the lookup has to find it despite the other case and
  // extension.
  auto block = Block("C:\\Windows\\System32\\RUVTEST.DLL");
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.size() % 4, 0u);

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half holds two 16-bit parts, so 2.5 sits in the upper pair and 0.17 in the lower,
  // together 2.5.0.17.
  EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 5u);
  EXPECT_EQ(fixed->dwFileVersionLS, 17u);
  EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 5u);

  DWORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation",
                            reinterpret_cast<LPVOID*>(&translation), &len));
  // The low word is the language 0x0409 and the high word the code page 0x04b0; string paths write
  // them the other way round, as 040904b0.
  EXPECT_EQ(*translation, 0x04b00409u);

  char* text = nullptr;
  for (const char* path :
       {"\\StringFileInfo\\040904b0\\FileVersion", "\\stringfileinfo\\040904B0\\fileversion"}) {
    ASSERT_TRUE(VerQueryValue(block.data(), path, reinterpret_cast<LPVOID*>(&text), &len)) << path;
    EXPECT_STREQ(text, "2.5.0.17");
    // The length counts the terminator: 8 characters and 1.
    EXPECT_EQ(len, 9u);
  }
  // In turn: another language, an absent string, a path that stops at the table, and an unknown
  // root. A failed query also sets the length to 0.
  for (const char* missing :
       {"\\StringFileInfo\\040704b0\\FileVersion", "\\StringFileInfo\\040904b0\\Comments",
        "\\StringFileInfo\\040904b0", "\\Nothing"}) {
    EXPECT_FALSE(VerQueryValue(block.data(), missing, reinterpret_cast<LPVOID*>(&text), &len))
        << missing;
    EXPECT_EQ(len, 0u);
  }
}

TEST_F(FileVersionTest, ReadingTheVersionNeitherAttachesNorKeepsTheModule) {
  Install("RuvTest.so");
  EXPECT_FALSE(Block("RuvTest.dll").empty());  // bare name: the module search
  // Reading the resource must not leave the module loaded.
  EXPECT_EQ(GetModuleHandle("RuvTest.dll"), nullptr);
}

TEST_F(FileVersionTest, ModulesAndFilesWithoutVersion) {
  Install("NoVer.so");
  km::test::WriteHostFile(m_root.Host("C:\\Windows\\readme.txt"), "text\n");
  struct Case {
    const char* name;
    DWORD error;
  };
  // A file that exists without version data and a file that is missing give different errors.
  for (const auto& c : {Case{"NOVER.DLL", ERROR_RESOURCE_TYPE_NOT_FOUND},
                        Case{"C:\\Windows\\readme.txt", ERROR_RESOURCE_TYPE_NOT_FOUND},
                        Case{"C:\\Windows\\MISSING.DLL", ERROR_FILE_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSize(c.name, nullptr), 0u) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  Install("RuvTest.so");
  DWORD size = GetFileVersionInfoSize("RUVTEST.DLL", nullptr);
  // Four bytes short of the reported size, which must be refused, not filled in part.
  std::vector<uint8_t> small(size - 4);
  SetLastError(0);
  EXPECT_FALSE(
      GetFileVersionInfo("RUVTEST.DLL", 0, static_cast<DWORD>(small.size()), small.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(FileVersionTest, RegisteredModulesCarryTheirRecord) {
  static const km::platform::VersionString strings[] = {{"FileVersion", "1.2.3.4"}};
  // The language 0x0409 and code page 1252, which is 0x04e4, give the table name 040904e4 that the
  // query uses.
  static const km::platform::VersionRecord record = {
      {1, 2, 3, 4}, {1, 2, 0, 0}, 0, VOS_NT_WINDOWS32, VFT_DLL, 0, 0x0409, 1252, strings, 1};
  static const km::platform::ModuleExports table{nullptr, 0, nullptr, &record};
  HMODULE own = km::platform::RegisterModule("KMVER.DLL", &table);
  auto block = Block("KMVER.DLL");
  char* text = nullptr;
  UINT len = 0;
  EXPECT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904e4\\FileVersion",
                            reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_STREQ(text, "1.2.3.4");
  // The registration is process-wide, so it is taken back here.
  km::platform::UnregisterModule(own);
}

}  // namespace
