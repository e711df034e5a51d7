// km310-scan and the files of its root that the driver keeps: the maker's folder the registry
// names, where the driver's own files land.
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
