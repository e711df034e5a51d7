// The libraries a host links into its root are loaded from the very bytes it checked: one put in
// a checked file's place afterwards (its folder open to others for a moment), or written into the
// checked file itself (the file open to others for a moment), is not what loads.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/modules.h"
#include "testsupport/TempRoot.h"
#include "tools/HostRoot.h"

namespace {

namespace fs = std::filesystem;

// Two of the maker's libraries, told apart by their exports.
const std::string kChecked = std::string(KM_MAKER_MODULE_DIR) + "/BinTable_Ex.so";
const char kCheckedExport[] = "Table_Bina_Ex";
const std::string kOther = std::string(KM_MAKER_MODULE_DIR) + "/ruvdrvrerr.so";
const char kOtherExport[] = "RuvGetMessage";

TEST(RootModules, ALibrarySwappedInAfterItsCheckIsNotTheOneLoaded) {
  struct Case {
    const char* name;
    bool setUpBefore;  // another run of the host set the root up: the link is in place already
    bool library;      // what replaces the checked file is another library, not a file of text
    bool inPlace = false;  // written into the checked file, not put in its place
  };
  const Case cases[] = {
      {"another library, in a new root", false, true},
      {"a file that is no library, in a new root", false, false},
      {"another library, in a root set up before", true, true},
      {"another library written into the checked file", false, true, true},
      {"a file that is no library written into the checked file", false, false, true},
  };
  const km::test::ScopedRoot scratch;  // the test's folders
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at = scratch.HostPath() + "/" + std::to_string(index);
    const std::string module = "Swapped" + std::to_string(index++);
    const std::string libraries = at + "/libraries";
    const std::string root = at + "/root";
    fs::create_directories(libraries);
    const std::string file = libraries + "/" + module + ".so";
    fs::copy_file(kChecked, file);
    if (c.setUpBefore) {
      const pid_t child = fork();
      if (child == 0) {
        try {
          km::tools::HostRoot(root, false).Install(file, "C:\\Windows\\System32");
        } catch (...) {
          _exit(1);
        }
        _exit(0);
      }
      int status = -1;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_EQ(status, 0);
    }
    const km::tools::HostRoot host(root, false);
    host.Install(file, "C:\\Windows\\System32");
    // Put in its place under the name it was checked by, as another user could.
    const std::string swapped = libraries + "/swapped.so";
    if (c.library) {
      fs::copy_file(kOther, swapped);
    } else {
      km::test::WriteHostFile(swapped, "not a library\n");
    }
    if (c.inPlace) {
      fs::copy_file(swapped, file, fs::copy_options::overwrite_existing);  // the same file, new bytes
      fs::remove(swapped);
    } else {
      fs::rename(swapped, file);
    }

    HMODULE loaded = LoadLibrary(module.c_str());
    ASSERT_NE(loaded, nullptr) << GetLastError();
    EXPECT_NE(GetProcAddress(loaded, kCheckedExport), nullptr);
    EXPECT_EQ(GetProcAddress(loaded, kOtherExport), nullptr);
    EXPECT_TRUE(FreeLibrary(loaded));
  }
}

}  // namespace
