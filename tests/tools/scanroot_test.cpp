// km310-scan and the files of its root that the driver keeps: the maker's folder the registry
// names, where the driver's own files land, and the user's settings file, where -v switches the
// driver's trace on for one run.
#include <gtest/gtest.h>

#include <algorithm>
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
// The data types of the records of a shading cache file, in file order.
std::vector<int> CachedShadingTypes(const std::string& file) {
  std::vector<int> types;
  const std::string bytes = ReadHostFile(file);
  for (size_t at = 4; at + 13 <= bytes.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const size_t length = p[9] | p[10] << 8 | p[11] << 16 | static_cast<size_t>(p[12]) << 24;
    types.push_back(p[0]);
    at += 13 + length;
  }
  return types;
}

// A scanner that leaves the shading to the driver and answers its shading READs short (GOOD
// status, fewer bytes than asked) never has the bytes it did not send taken as references: they
// are not kept in the cache file, and a grey or colour page, which would be shaded with them,
// fails as a scanner fault; line art, which takes no references, is scanned as from a sound
// scanner. Both connections tell the driver how much a READ brought.
TEST_F(ScanRoot, ShortShadingAnswersAreNeitherCachedNorUsed) {
  struct Case {
    const char* pszCase;
    const char* pszShort;  // short_read's value
    const char* pszMode;
    const char* pszConnection;
    int exitCode;
    std::vector<int> uncached;  // data types the file must not hold
  };
  const Case cases[] = {
      {"white references, grey", "0x91:100", "gray", "usb", 1, {0x7, 0xC, 0xA, 0x9}},
      {"white references, colour", "0x91:1", "color", "usb", 1, {0x7, 0xC, 0xA, 0x9}},
      {"white references, line art", "0x91:100", "lineart", "usb", 0, {0x7, 0xC, 0xA, 0x9}},
      {"black references, grey", "0x90:2", "gray", "usb", 1, {0x0}},
      {"white references, grey, SCSI", "0x91:100", "gray", "scsi", 1, {0x7, 0xC, 0xA, 0x9}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszCase);
    const std::string root = Folder("root" + std::to_string(++n));
    const std::string setup = Folder("files") + "/short.cfg";
    WriteHostFile(setup, std::string("raw_shading = yes\ngenerate = text:a6\nconnection = ") + c.pszConnection +
                             "\nshort_read = " + c.pszShort + "\n");
    const ScanRun r = Run({"--root", root, "-d", setup, "--resolution", "150", "--mode", c.pszMode, "-o", "page.pnm"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode != 0) {
      EXPECT_NE(r.err.find("Scanner hardware problem."), std::string::npos) << r.err;
    }
    // The scanner's one cache file: ShadingSTI.dat on USB, Shading<its number>.dat on SCSI.
    std::vector<int> types;
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(root + "/C/Program Files/Tarvex Imaging/KM310", none)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Shading", 0) == 0 && entry.path().extension() == ".dat") types = CachedShadingTypes(entry.path());
    }
    EXPECT_FALSE(types.empty()) << "the references read whole are kept";
    for (int type : c.uncached) EXPECT_EQ(std::count(types.begin(), types.end(), type), 0) << type;
  }
}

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
