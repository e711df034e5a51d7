// Debian's SANE frontends run as a user runs them, from a test: a SANE configuration folder of the
// test's own (a dll.conf naming km310 and the backend's km310.conf), the built backend on the
// library path, the temporary folders in <test>/tmp, the output in out.txt and err.txt; and
// km310-scan beside them for the same pages.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageReadBack.h"
#include "ScanProgramRun.h"
#include "testsupport/TempRoot.h"

namespace km::test {

class SaneFrontend : public ScanProgram {
 protected:
  void SetUp() override {
    if (std::system("command -v scanimage >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "Debian's scanimage (sane-utils) is not installed: scripts/setup installs it";
  }

  // A SANE configuration folder "name" of the test: dll.conf naming `backends`, and km310.conf
  // holding `km310` unless it is null (no km310.conf at all).
  std::string SaneConfig(const char* km310, const std::string& name = "sane.d", const std::string& backends = "km310") {
    const std::string folder = Folder(name);
    WriteHostFile(folder + "/dll.conf", backends + "\n");
    if (km310) WriteHostFile(folder + "/km310.conf", km310);
    return folder;
  }

  // The environment a SANE program of the test runs in: the configuration folder, the backend's
  // library path, the test's temporary folder; under the address sanitizer its runtime loaded
  // first and the frontend's own leaks not checked.
  std::string SaneEnvironment(const std::string& config) const {
    std::string env = "env -u KM310_ROOT -u SANE_DEBUG_KM310 SANE_CONFIG_DIR=" + ShellQuoted(config) +
                      " LD_LIBRARY_PATH=" + ShellQuoted(KM_SANE_BACKEND_DIR) + " TMPDIR=" + ShellQuoted(Folder("tmp")) +
                      " ";
    if (!std::string(KM_SANE_PRELOAD).empty())
      env += "LD_PRELOAD=" + ShellQuoted(KM_SANE_PRELOAD) + " ASAN_OPTIONS=detect_leaks=0 ";
    return env;
  }

  // scanimage with the arguments in the folder "work", with the test's SANE configuration
  // `config` and more environment (`env`, "SANE_DEBUG_KM310=2 ").
  ScanRun Scanimage(const std::vector<std::string>& args, const std::string& config,
                    const std::string& env = {}) const {
    std::string command = "cd " + ShellQuoted(Folder("work")) + " && " + SaneEnvironment(config) + env + "scanimage";
    for (const auto& a : args) command += " " + ShellQuoted(a);
    command += " 2>" + ShellQuoted(ErrFile()) + " >" + ShellQuoted(OutFile());
    const int status = std::system(("/bin/bash -c " + ShellQuoted(command)).c_str());
    ScanRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadHostFile(OutFile());
    r.err = ReadHostFile(ErrFile());
    return r;
  }
};

// A page's pixels as 8-bit samples, 0 black, rows without padding, whatever form its file keeps
// them in (bi-level with 1 black in PNM and in a TIFF file whose 0 is white, with 0 black in PNG).
inline std::vector<uint8_t> PagePixels(const ReadBack& page, bool bilevelZeroIsBlack) {
  std::vector<uint8_t> pixels;
  const size_t stride = page.Stride();
  const size_t samples = page.samples;
  for (size_t y = 0; y < page.height; ++y) {
    const uint8_t* row = page.rows.data() + y * stride;
    for (size_t x = 0; x < page.width * samples; ++x) {
      if (page.bits == 8) {
        pixels.push_back(row[x]);
      } else {
        const bool set = (row[x / 8] >> (7 - x % 8)) & 1;
        pixels.push_back(set == bilevelZeroIsBlack ? 255 : 0);
      }
    }
  }
  return pixels;
}

}  // namespace km::test
