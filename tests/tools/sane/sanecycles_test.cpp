// The backend loaded and ended a hundred times in one process leaves nothing: under the address
// sanitizer the program's leak checker finds no block lost, and no temporary root stays.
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

}  // namespace
