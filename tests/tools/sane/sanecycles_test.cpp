// The backend loaded and ended a hundred times in one process leaves nothing: under the address
// sanitizer the program's leak checker finds no block lost, and no temporary root stays; nor does
// a frontend that ends without sane_exit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SaneFrontend.h"

namespace {

using km::test::SaneFrontend;

class SaneCycles : public SaneFrontend {};
using km::test::ShellQuoted;

TEST_F(SaneCycles, LoadedAndEndedAHundredTimesLeavesNothing) {
  const std::string command = "cd " + ShellQuoted(Folder("work")) + " && env -u KM310_ROOT -u SANE_DEBUG_KM310 " +
                              "SANE_CONFIG_DIR=" + ShellQuoted(SaneConfig(nullptr)) +
                              " TMPDIR=" + ShellQuoted(Folder("tmp")) + " LSAN_OPTIONS=use_tls=0 " +
                              ShellQuoted(KM_SANE_CYCLES) + " >" + ShellQuoted(OutFile()) + " 2>" +
                              ShellQuoted(ErrFile());
  const int status = std::system(("/bin/bash -c " + ShellQuoted(command)).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << km::test::ReadHostFile(ErrFile());
  EXPECT_EQ(km::test::ReadHostFile(OutFile()), "100 cycles\n");
  EXPECT_TRUE(std::filesystem::is_empty(Folder("tmp")));
}

// A frontend that ends in the middle of a batch without sane_exit leaves no temporary root.
TEST_F(SaneCycles, AFrontendThatEndsWithoutSaneExitLeavesNoRoot) {
  const std::string command = "cd " + ShellQuoted(Folder("work")) + " && env -u KM310_ROOT -u SANE_DEBUG_KM310 " +
                              "SANE_CONFIG_DIR=" + ShellQuoted(SaneConfig(nullptr)) +
                              " TMPDIR=" + ShellQuoted(Folder("tmp")) + " ASAN_OPTIONS=detect_leaks=0 " +
                              ShellQuoted(KM_SANE_CYCLES) + " --leave >" + ShellQuoted(OutFile()) + " 2>" +
                              ShellQuoted(ErrFile());
  const int status = std::system(("/bin/bash -c " + ShellQuoted(command)).c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << km::test::ReadHostFile(ErrFile());
  EXPECT_EQ(km::test::ReadHostFile(OutFile()), "left\n");
  EXPECT_TRUE(std::filesystem::is_empty(Folder("tmp")));
}

}  // namespace
