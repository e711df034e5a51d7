// km310-scan and the files of its root that the driver keeps: the maker's folder the registry
// names, where the driver's own files land, and the user's settings file, where -v switches the
// driver's trace on for one run.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScanProgramRun.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using km::test::ReadHostFile;
using km::test::ScanProgram;
using km::test::ScanRun;
using km::test::WriteHostFile;

class ScanRoot : public ScanProgram {
 protected:
  // A text value of the driver's tuning key (its settings section's General key) in the registry
  // of another root, as a user sets it there.
  void SetGeneral(const std::string& root, const char* name, const std::string& text) {
    km::platform::SetRoot(root);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Tarvex Imaging Inc.\\KM310-Tarvex KM-310\\General", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    km::platform::SetRoot(m_root.HostPath());
  }
};

// The maker's folder is the one the root's registry names, as every registry names it: a scanner
// that leaves the shading to the driver has its references kept in the model's folder there, and
// the automatic brightness's histogram goes to the file the tuning key names in that folder.
TEST_F(ScanRoot, TheDriversFilesLandInTheRootsMakerFolder) {
  const std::string root = Folder("root");
  const std::string setup = Folder("files") + "/raw.cfg";
  WriteHostFile(setup, "raw_shading = yes\ngenerate = text:a6\n");
  SetGeneral(root, "Hist File", "hist.txt");
  const ScanRun r = Run({"--root", root, "-d", setup, "--resolution", "150", "--set", "Brightness=-3", "-o", "page.pnm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const std::string model = root + "/C/Program Files/Tarvex Imaging/KM310/";
  ASSERT_TRUE(fs::exists(model + "ShadingSTI.dat"));
  EXPECT_GT(fs::file_size(model + "ShadingSTI.dat"), 4u) << "the scanner's identifier and its records";
  std::istringstream histogram(ReadHostFile(model + "hist.txt"));
  std::vector<std::string> counts;
  for (std::string line; std::getline(histogram, line);) counts.push_back(line);
  EXPECT_EQ(counts.size(), 256u) << "one count a grey level";
}

// -v switches the trace on where the kit reads it first, the user's settings file, whatever that
// file or the others say, and puts the file back as it was when the run ends: the switch's value,
// or no switch, no section or no file where there was none (what the driver wrote there as it
// started stays). A note a run that could not put it back left there is put back by the next run.
TEST_F(ScanRoot, VerboseTracesWhateverTheUsersFileSaysAndPutsItBack) {
  const std::string scanner = "[KM310]\r\nModel=Tarvex KM-310\r\nConnection=STI - 0000\r\n";
  struct Case {
    const char* what;
    std::optional<std::string> user;  // the user's file before the run, none when missing
    bool verbose;
    bool traced;
    std::string after;  // the user's file after the run
    std::string err;    // what the run says first
  };
  const Case cases[] = {
      {"switched off there", scanner + "[Scanner]\r\nSDKDebug=0\r\n", true, true,
       scanner + "[Scanner]\r\nSDKDebug=0\r\n", ""},
      {"no switch in its section", scanner + "[Scanner]\r\nSDKDebugAppend=1\r\n", true, true,
       scanner + "[Scanner]\r\nSDKDebugAppend=1\r\n", ""},
      {"no section", scanner, true, true, scanner, ""},
      {"no file", std::nullopt, true, true, scanner, ""},
      {"a note left behind", scanner + "[Scanner]\r\nSDKDebug=-2\r\nSDKDebug.km310-scan=was:0\r\n", false, false,
       scanner + "[Scanner]\r\nSDKDebug=0\r\n", "km310-scan: the driver's trace put back as it was"},
      {"a note nobody can read", scanner + "[Scanner]\r\nSDKDebug=-2\r\nSDKDebug.km310-scan=garbled\r\n", false,
       true, scanner + "[Scanner]\r\nSDKDebug=-2\r\n", "km310-scan: a note on the driver's trace that says nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = Folder(std::string("root-") + c.what);
    const std::string user = root + "/C/Users/user/AppData/Roaming/OPAL Drivers/setscan.ini";
    // The Windows folder's file switches the trace off too.
    WriteHostFile(root + "/C/Windows/setscan.ini", scanner + "[Scanner]\r\nSDKDebug=0\r\n");
    if (c.user) WriteHostFile(user, *c.user);
    std::vector<std::string> args = {"--root", root, "--tag", "0x50A"};
    if (c.verbose) args.push_back("-v");
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("OPAL_MSG") != std::string::npos, c.traced) << r.err.substr(0, 500);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err.substr(0, 500);
    EXPECT_EQ(ReadHostFile(user), c.after);
  }
}

}  // namespace
