// scanimage, Debian's own command-line frontend, with the backend: the scanners it lists, the
// options it shows and sets, its own test of a backend, and batches that end early (a batch
// count, a jam, an empty feeder, a bad value, SIGINT in the middle of a page).
#include "SaneFrontend.h"

#include <gtest/gtest.h>
#include <sane/sane.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using km::test::ReadHostFile;
using km::test::SaneFrontend;
using km::test::ScanRun;
using km::test::ShellQuoted;
using km::test::WriteHostFile;

TEST_F(SaneFrontend, ListsTheScannersAndTheOptions) {
  const std::string usb = std::string(KM_SOURCE_DIR) + "/examples/usb.cfg";
  const ScanRun one = Scanimage({"-L"}, SaneConfig(nullptr));
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.out, "device `km310:STI - 0000' is a Tarvex KM-310 sheetfed scanner\n");
  // Each set-up file of km310.conf attaches one more scanner.
  const ScanRun two = Scanimage({"-L"}, SaneConfig(("device " + usb + "\ndevice " + usb + "\n").c_str(), "two"));
  ASSERT_EQ(two.exitCode, 0) << two.err;
  EXPECT_EQ(two.out,
            "device `km310:STI - 0000' is a Tarvex KM-310 sheetfed scanner\n"
            "device `km310:STI - 0001' is a Tarvex KM-310 sheetfed scanner\n");

  const ScanRun all = Scanimage({"-d", "km310", "-A"}, SaneConfig(nullptr));
  ASSERT_EQ(all.exitCode, 0) << all.err;
  for (const char* shown :
       {"--mode Lineart|Gray|Color [Lineart]", "--resolution 150|200|300|400|600dpi [200]",
        "--source ADF Front|ADF Duplex [ADF Front]", "-l 0..215.9mm [0]", "-x 0..215.9mm [215.9]",
        "--page-height 0..279.4mm [279.4]", "--tag-blank-skip[=(yes|no)] [no]", "--ruv-deskew[=(yes|no)] [no]",
        "--brightness -3..255 (in steps of 1) [128]", "--page-size Legal - 8.5 x 14 in|Letter - 8.5 x 11 in|"}) {
    EXPECT_NE(all.out.find(shown), std::string::npos) << shown << "\n" << all.out;
  }
  // A setting the driver holds at one value is inactive, as the scan area is once the scanner
  // measures each sheet; the area of a longer page size reaches further.
  EXPECT_NE(all.out.find("--photo-metric 0 [inactive]"), std::string::npos) << all.out;
  const ScanRun measured = Scanimage({"-d", "km310", "-A", "--tag-auto-size=yes"}, SaneConfig(nullptr));
  EXPECT_NE(measured.out.find("-x 0..215.9mm [inactive]"), std::string::npos) << measured.out;
  const ScanRun legal = Scanimage({"-d", "km310", "-A", "--page-size", "Legal - 8.5 x 14 in"}, SaneConfig(nullptr));
  EXPECT_NE(legal.out.find("-y 0..355.6mm [355.6]"), std::string::npos) << legal.out;
  // No temporary root is left.
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));
}

// cmake --install puts the backend where Debian's SANE looks for backends and names it in dll.d,
// which SANE's dll backend reads beside dll.conf.
TEST_F(SaneFrontend, InstalledWhereDebiansSaneLooks) {
  const std::string dest = Folder("dest");
  const std::string install = "DESTDIR=" + ShellQuoted(dest) + " " + ShellQuoted(KM_CMAKE) + " --install " +
                              ShellQuoted(KM_BINARY_DIR) + " >" + ShellQuoted(OutFile()) + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadHostFile(OutFile());
  const std::string backends = dest + KM_SANE_INSTALL_DIR;
  EXPECT_TRUE(fs::exists(backends + "/libsane-km310.so.1"));
  const std::string config = dest + KM_SANE_CONFIG_DIR;
  EXPECT_EQ(ReadHostFile(config + "/dll.d/km310"), "km310\n");
  WriteHostFile(config + "/dll.conf", "");
  const std::string command = "env -u KM310_ROOT SANE_CONFIG_DIR=" + ShellQuoted(config) +
                              " LD_LIBRARY_PATH=" + ShellQuoted(backends) + " TMPDIR=" + ShellQuoted(Folder("tmp")) +
                              (std::string(KM_SANE_PRELOAD).empty()
                                   ? ""
                                   : " LD_PRELOAD=" + ShellQuoted(KM_SANE_PRELOAD) + " ASAN_OPTIONS=detect_leaks=0") +
                              " scanimage -L >" + ShellQuoted(OutFile()) + " 2>&1";
  ASSERT_EQ(std::system(("/bin/bash -c " + ShellQuoted(command)).c_str()), 0) << ReadHostFile(OutFile());
  EXPECT_EQ(ReadHostFile(OutFile()), "device `km310:STI - 0000' is a Tarvex KM-310 sheetfed scanner\n");
}

TEST_F(SaneFrontend, PassesTheFrontendsOwnTest) {
  const ScanRun r = Scanimage({"-d", "km310", "-T"}, SaneConfig(nullptr));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("stepped read, 3 bytes... \tPASS"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("FAIL"), std::string::npos) << r.err;
}

// Without km310.conf the backend feeds km310-scan's default paper, three letter pages.
TEST_F(SaneFrontend, ABatchEndsWithItsCountOrTheFeeder) {
  const ScanRun all = Scanimage({"-d", "km310", "--batch=page%d.pnm"}, SaneConfig(nullptr));
  EXPECT_EQ(all.exitCode, 0) << all.err;
  EXPECT_NE(all.err.find("Batch terminated, 3 pages scanned"), std::string::npos) << all.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"page1.pnm", "page2.pnm", "page3.pnm"}));
  for (const auto& page : WorkFiles()) fs::remove(Work(page));

  const ScanRun two = Scanimage({"-d", "km310", "--batch=page%d.pnm", "--batch-count=2"}, SaneConfig(nullptr));
  EXPECT_EQ(two.exitCode, 0) << two.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"page1.pnm", "page2.pnm"}));
  for (const auto& page : WorkFiles()) fs::remove(Work(page));

  WriteHostFile(Folder("files") + "/empty.cfg", "dpi = 200\n");
  const ScanRun empty = Scanimage({"-d", "km310", "--batch=page%d.pnm"},
                                  SaneConfig(("device " + Folder("files") + "/empty.cfg\n").c_str(), "empty"));
  EXPECT_EQ(empty.exitCode, SANE_STATUS_NO_DOCS) << empty.err;
  EXPECT_NE(empty.err.find("sane_start: Document feeder out of documents"), std::string::npos) << empty.err;
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));
}

TEST_F(SaneFrontend, AJamKeepsThePagesBeforeIt) {
  WriteHostFile(Folder("files") + "/jam.cfg", "generate = text:a5, text:a5, text:a5, text:a5\njam_at = 3\n");
  const ScanRun r = Scanimage({"-d", "km310", "--batch=page%d.pnm"},
                              SaneConfig(("device " + Folder("files") + "/jam.cfg\n").c_str()), "SANE_DEBUG_KM310=1 ");
  EXPECT_EQ(r.exitCode, SANE_STATUS_JAMMED) << r.err;
  EXPECT_NE(r.err.find("sane_start: Document feeder jammed"), std::string::npos) << r.err;
  // The driver's text for it, in the debug output.
  EXPECT_NE(r.err.find("[km310] starting a page failed: Paper jammed in scanner"), std::string::npos) << r.err;
  ASSERT_EQ(WorkFiles(), (std::vector<std::string>{"page1.pnm", "page2.pnm"}));
  for (const auto& page : WorkFiles()) EXPECT_EQ(km::test::ReadPnmFile(Work(page)).error, "") << page;
}

// A value the driver refuses is refused: scanimage stops there, nothing scanned.
TEST_F(SaneFrontend, ABadValueIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string said;  // scanimage's message
    std::string why;   // the backend's, in the debug output
  };
  const std::vector<Case> cases = {
      {{"--source", "ADF Front", "--tag-blank-skip=yes"},
       "setting of option --tag-blank-skip failed (Invalid argument)",
       "--source front and TagBlankSkip=1 do not go together"},
      {{"--page-width", "100"},
       "setting of option --page-width failed (Invalid argument)",
       "no page size of the driver is 100.0 x 279.4 mm"},
      {{"--brightness", "100", "--gamma=yes"},
       "setting of option --gamma failed (Invalid argument)",
       "the driver leaves Brightness=100 unused: Gamma=1, made after it"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", "km310", "--batch=page%d.pnm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Scanimage(args, SaneConfig(nullptr), "SANE_DEBUG_KM310=1 ");
    EXPECT_NE(r.exitCode, 0) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{}) << c.said;
  }
}

// A line of km310.conf the backend cannot read is named and skipped; a root another user could
// change is refused as km310-scan refuses it, and nothing is loaded.
TEST_F(SaneFrontend, TheConfigurationFile) {
  const ScanRun r = Scanimage({"-d", "km310", "--batch=page%d.pnm"},
                              SaneConfig("# two A5 pages\ngenerate text:a5,text:a5\nfrobnicate 3\nduplex please\n"),
                              "SANE_DEBUG_KM310=1 ");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string file = Folder("sane.d") + "/km310.conf";
  EXPECT_NE(r.err.find("[km310] " + file + ":3: not a setting of the backend, skipped: frobnicate 3"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("[km310] " + file + ":4: not a setting of the backend, skipped: duplex please"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"page1.pnm", "page2.pnm"}));

  const std::string open = Folder("open-root");
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const ScanRun refused =
      Scanimage({"-L"}, SaneConfig(("root " + open + "\n").c_str(), "refused"), "SANE_DEBUG_KM310=1 ");
  EXPECT_EQ(refused.out.find("km310:"), std::string::npos) << refused.out;
  EXPECT_NE(refused.err.find(open), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::is_empty(open));
}

// SIGINT while a page is read: scanimage's own cancel, which the backend takes to the driver.
// The page is larger than the pipe holds: scanimage waits on the pipe in the middle of it until
// the signal has come.
TEST_F(SaneFrontend, SigintCancelsThePageBegun) {
  const std::string command = "cd " + ShellQuoted(Folder("work")) + " && exec " + SaneEnvironment(SaneConfig(nullptr)) +
                              "SANE_DEBUG_KM310=2 scanimage -d km310 --mode Color --resolution 150 2>" +
                              ShellQuoted(ErrFile());
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  // The page has begun once its first bytes are out.
  char first[64];
  size_t taken = 0;
  while (taken < sizeof first) {
    const ssize_t n = read(out[0], first + taken, sizeof first - taken);
    ASSERT_GT(n, 0) << ReadHostFile(ErrFile());
    taken += static_cast<size_t>(n);
  }
  kill(pid, SIGINT);
  char rest[65536];
  for (ssize_t n; (n = read(out[0], rest, sizeof rest)) > 0;) taken += static_cast<size_t>(n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string err = ReadHostFile(ErrFile());
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), SANE_STATUS_CANCELLED) << err;
  EXPECT_NE(err.find("sane_read: Operation was canceled"), std::string::npos) << err;
  EXPECT_NE(err.find("[km310] the batch is cancelled"), std::string::npos) << err;
  EXPECT_LT(taken, size_t{1275} * 1650 * 3);  // less than the page
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));
}

}  // namespace
