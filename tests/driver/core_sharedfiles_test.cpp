// Loading the maker's helper libraries: the search order over the registry and the shared-files
// folders under a private root, with the library present and absent.
#include "driver/core/SharedFilesLoadLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::LibraryHolderC;
using km::driver::SharedFilesLoaderC;

// The key is used in two ways: its default value names a folder to look in, and a value named
// after a library gives the full path of that library.
constexpr const char kSharedKey[] = "SOFTWARE\\Tarvex Imaging Inc.\\Shared Files";
constexpr const char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// This folder and the next are reached through ProgramFilesDir and CommonFilesDir under the
// version key. They are the expected places only while those values name the usual folders.
constexpr const char kProgramShared[] = "C:\\Program Files\\Tarvex Imaging\\Shared Files";
constexpr const char kCommonShared[] = "C:\\Program Files\\Common Files\\Tarvex Imaging";

// The loader's callback is a plain function that gets nothing but the text, so the reports have to
// be collected in storage of static duration rather than in the fixture.
std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}
void Report(const char* text) { Reports().emplace_back(text); }

// Each test fills folders and registry values under its root, loads through the loader and
// compares the path the module reports. Handles passed through Keep are freed at the end of the
// test, and the shared report list is emptied before it.
class SharedFilesTest : public km::test::TempRootTest {
 protected:
  // The list outlives a single test, so reports of an earlier one would otherwise be counted in
  // the next.
  void SetUp() override { Reports().clear(); }
  // Runs before the fixture and its root are destroyed, so the modules are let go while their
  // files still exist.
  void TearDown() override {
    for (HMODULE h : m_loaded) FreeLibrary(h);
  }

  // Puts a real module file (the still-image service module) into a folder under the root.
  void Install(const std::string& folder, const std::string& name) {
    std::string host = m_root.Host(folder);
    std::filesystem::create_directories(host);
    // Whatever name it is given, the file is the same module, so tests can tell copies apart only
    // by path. Overwriting is needed because SearchOrder installs other.so in the same folder in
    // two of its rows, and copy_file would fail on the second.
    std::filesystem::copy_file(std::string(KM_SERVICE_MODULE_DIR) + "/sti.so", host + "/" + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // A null value name writes the key's default value. The type can be changed while the bytes stay
  // those of a text, which lets a test store a correct path under a wrong type. A failing ASSERT
  // leaves only this helper, not the test that called it.
  static void SetText(const char* key, const char* value, const std::string& text, DWORD type = REG_SZ) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The stored size includes the terminating null, hence size() + 1.
    ASSERT_EQ(RegSetValueEx(h, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(h);
  }
  // Opens the key without creating it. The search itself leaves missing keys behind, so a check
  // that could create one would prove nothing.
  static bool KeyExists(const char* key) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }
  static std::string PathOf(HMODULE h) {
    char buf[MAX_PATH];
    // GetModuleFileName returns the length written, or 0 on failure, in which case the result is
    // an empty string.
    DWORD n = GetModuleFileName(h, buf, sizeof(buf));
    return std::string(buf, n);
  }
  // Returns the handle it was given so that it can wrap a load call. A null is passed on but not
  // stored, so a failed load leaves nothing to free.
  HMODULE Keep(HMODULE h) {
    if (h) m_loaded.push_back(h);
    return h;
  }

  std::vector<HMODULE> m_loaded;
};

TEST_F(SharedFilesTest, SearchOrder) {
  // Each row installs the library in some places; the first place of the search order wins.
  struct Case {
    const char* name;
    bool byValue, inDefault, inProgramFiles, inCommonFiles;
    const char* expectedFolder;
  } cases[] = {
      {"value wins", true, true, true, true, "C:\\Vendor\\Elsewhere"},
      {"default folder next", false, true, true, true, "C:\\Vendor\\Shared"},
      {"program files next", false, false, true, true, kProgramShared},
      {"common files last", false, false, false, true, kCommonShared},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row uses a new name, lib0.so, lib1.so and so on. The modules stay loaded until
    // TearDown, and a repeated name could be answered by the one already loaded. The new name also
    // keeps the registry value of the first row from applying to later rows.
    std::string file = "lib" + std::to_string(n++) + ".so";
    // Taking off the three characters of ".so" turns lib0.so into lib0.dll, the name the driver
    // asks for.
    std::string dll = file.substr(0, file.size() - 3) + ".dll";
    // The file is there in every row, but only the first row has a value pointing to it; in the
    // others it must not be found.
    Install("C:\\Vendor\\Elsewhere", file);
    // When the library is not meant to be here, another file is, so the folder named by the
    // default value exists and the search has to move on because the file is missing.
    Install("C:\\Vendor\\Shared", c.inDefault ? file : "other.so");
    if (c.inProgramFiles) Install(kProgramShared, file);
    if (c.inCommonFiles) Install(kCommonShared, file);
    SetText(kSharedKey, nullptr, "C:\\Vendor\\Shared");
    if (c.byValue) SetText(kSharedKey, dll.c_str(), "C:\\Vendor\\Elsewhere\\" + dll);
    HMODULE h = Keep(SharedFilesLoadLibrary(dll.c_str(), nullptr, 0));
    ASSERT_NE(h, nullptr);
    // The module reports the Windows path and the .dll name it was asked for, although the file on
    // the host is a .so.
    EXPECT_EQ(PathOf(h), std::string(c.expectedFolder) + "\\" + dll);
  }
}

TEST_F(SharedFilesTest, RegistryFoldersOfTheSystemAreUsed) {
  SetText(kVersionKey, "ProgramFilesDir", "D:\\Apps");
  // Both folders move to another drive, so a loader with fixed paths would find neither library
  // where this test expects it.
  SetText(kVersionKey, "CommonFilesDir", "D:\\Common");
  Install("D:\\Apps\\Tarvex Imaging\\Shared Files", "one.so");
  Install("D:\\Common\\Tarvex Imaging", "two.so");
  Install(kProgramShared, "two.so");  // not looked at: the registry names another folder
  HMODULE one = Keep(SharedFilesLoadLibrary("one.dll", nullptr, 0));
  HMODULE two = Keep(SharedFilesLoadLibrary("two.dll", nullptr, 0));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(PathOf(one), "D:\\Apps\\Tarvex Imaging\\Shared Files\\one.dll");
  EXPECT_EQ(PathOf(two), "D:\\Common\\Tarvex Imaging\\two.dll");
}

TEST_F(SharedFilesTest, ValueNamingAMissingFileFallsThrough) {
  // Nothing is installed in this folder. The failed attempt must not end the search, which goes on
  // to the Program Files folder.
  SetText(kSharedKey, "ruvctrl.dll", "C:\\Nowhere\\ruvctrl.dll");
  Install(kProgramShared, "ruvctrl.so");
  HMODULE h = Keep(SharedFilesLoadLibrary("ruvctrl.dll", nullptr, 0));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PathOf(h), std::string(kProgramShared) + "\\ruvctrl.dll");
}

TEST_F(SharedFilesTest, ValueOfAnotherTypeCountsAsAbsent) {
  Install("C:\\Vendor", "ruvctrl.so");
  Install(kCommonShared, "ruvctrl.so");
  // The path is correct and the file exists, so if the type were ignored this value would win. The
  // default value below names the same folder under another wrong type, which leaves only the last
  // place of the search.
  SetText(kSharedKey, "ruvctrl.dll", "C:\\Vendor\\ruvctrl.dll", REG_EXPAND_SZ);
  SetText(kSharedKey, nullptr, "C:\\Vendor", REG_BINARY);
  HMODULE h = Keep(SharedFilesLoadLibrary("ruvctrl.dll", nullptr, 0));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PathOf(h), std::string(kCommonShared) + "\\ruvctrl.dll");
}

// The search opens its keys with create-or-open: a missing key counts as absent and is left
// behind, empty, and no key stays open. Without the system's folder values no folder is guessed
// in their place.
TEST_F(SharedFilesTest, AMissingKeyIsLeftBehindEmptyByTheSearch) {
  Install(kProgramShared, "ruvctrl.so");
  Install(kCommonShared, "ruvctrl.so");
  // Both usual folders hold the library, but with this key gone nothing names them, so the load
  // has to fail.
  ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, kVersionKey), ERROR_SUCCESS);
  SharedFilesLoaderC loader;
  loader.SetLoadFailureCallback(&Report);
  // Cleared first, so that the error read afterwards must have been set by the load.
  SetLastError(0);
  EXPECT_EQ(Keep(loader.Load("ruvctrl.dll", nullptr, 0)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // No folder was known, so no attempt was made and none reported, yet the caller still gets the
  // module-not-found error. The call to front() is evaluated only if the check fails, that is,
  // when the list is not empty.
  EXPECT_TRUE(Reports().empty()) << Reports().front();
  EXPECT_TRUE(KeyExists(kSharedKey));
  EXPECT_TRUE(KeyExists(kVersionKey));
  // Counts open keys across the whole process, so it also relies on the test's own helpers closing
  // what they open.
  EXPECT_EQ(km::platform::OpenRegistryKeyCount(), 0u);

  // The system's own values name the folders again.
  SetText(kVersionKey, "CommonFilesDir", "C:\\Program Files\\Common Files");
  HMODULE h = Keep(SharedFilesLoadLibrary("ruvctrl.dll", nullptr, 0));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PathOf(h), std::string(kCommonShared) + "\\ruvctrl.dll");
}

TEST_F(SharedFilesTest, BareNameIsNotLookedForOnTheSearchPath) {
  // A library of the same name in the System folder, the Windows folder and the current
  // directory is never taken.
  for (const char* folder : {"C:\\Windows\\System32", "C:\\Windows", "C:\\"}) Install(folder, "ruvpanel.so");
  SetLastError(0);
  EXPECT_EQ(SharedFilesLoadLibrary("ruvpanel.dll", nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(SharedFilesTest, NameWithFolderIsLoadedFromThereOnly) {
  Install(kProgramShared, "ruvctrl.so");
  SharedFilesLoaderC loader;
  loader.SetLoadFailureCallback(&Report);
  // A library of the same file name is installed in the Program Files folder, so a search by bare
  // name would have succeeded.
  EXPECT_EQ(loader.Load("C:\\Other\\ruvctrl.dll", nullptr, 0), nullptr);
  ASSERT_EQ(Reports().size(), 1u) << "one attempt, no search";
  EXPECT_EQ(Reports()[0], "Failed to load \"C:\\Other\\ruvctrl.dll\". Error 126");
  // The full path of the installed copy works through the same loader, and a success adds no
  // report: the count stays at one.
  HMODULE h = Keep(loader.Load((std::string(kProgramShared) + "\\ruvctrl.dll").c_str(), nullptr, 0));
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(SharedFilesTest, FailureReportsEveryAttemptAndKeepsTheError) {
  SetText(kSharedKey, "x.dll", "C:\\A\\x.dll");
  SetText(kSharedKey, nullptr, "C:\\B");
  SharedFilesLoaderC loader;
  // Setting a callback returns the one before it, which is null for a new loader.
  EXPECT_EQ(loader.SetLoadFailureCallback(&Report), nullptr);
  SetLastError(0);
  EXPECT_EQ(loader.Load("x.dll", nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  std::vector<std::string> expected = {
      "Failed to load \"C:\\A\\x.dll\". Error 126",
      "Failed to load \"C:\\B\\x.dll\". Error 126",
      "Failed to load \"C:\\Program Files\\Tarvex Imaging\\Shared Files\\x.dll\". Error 126",
      "Failed to load \"C:\\Program Files\\Common Files\\Tarvex Imaging\\x.dll\". Error 126",
  };
  // Comparing the whole list checks the number and the order of the attempts as well: the
  // library's own value, the default folder, Program Files, then Common Files.
  EXPECT_EQ(Reports(), expected);
  // The exchange gives the previous report back; the common loader reports nothing.
  EXPECT_EQ(loader.SetLoadFailureCallback(nullptr), &Report);
  Reports().clear();
  EXPECT_EQ(SharedFilesLoadLibrary("x.dll", nullptr, 0), nullptr);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SharedFilesTest, LibraryHolderFreesItsLibrary) {
  // A name the driver keeps no library of (the dialog library may stay loaded from an earlier
  // test of this program).
  Install(kProgramShared, "ruvheld.so");
  HMODULE seen = nullptr;
  {
    // The inner scope ends the holder's life before the count is read again.
    LibraryHolderC holder("ruvheld.dll");
    seen = holder.Handle();
    ASSERT_NE(seen, nullptr);
    // The installed file is the still-image module, so its own export is found, while the name of
    // a dialog-library function gives null.
    EXPECT_NE(holder.Find("StiCreateInstanceW"), nullptr);
    EXPECT_EQ(holder.Find("ColorRGBtoHSV"), nullptr);
    EXPECT_EQ(km::platform::ModuleReferenceCount(seen), 1);
  }
  // The handle is no longer valid to use here; it only serves as the value to look up, and a count
  // of 0 shows that the holder gave back its one reference.
  EXPECT_EQ(km::platform::ModuleReferenceCount(seen), 0);
  LibraryHolderC absent("absent.dll");
  EXPECT_EQ(absent.Handle(), nullptr);
  // A holder whose library was not found can still be asked for a function; it answers null, so
  // callers need only check the function pointer.
  EXPECT_EQ(absent.Find("anything"), nullptr);
}

}  // namespace
