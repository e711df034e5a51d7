// km310-scan run as a user runs it: its own temporary root or one given, the settings table,
// the scanners, its command-line errors and exit codes, and real batches on the simulated
// scanner with the files read back.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ImageReadBack.h"
#include "ScanProgramRun.h"
#include "scan/DriverRoot.h"
#include "scan/PageFile.h"
#include "platform/paths.h"
#include "tools/HostRoot.h"
#include "testsupport/TempRoot.h"
#include "testsupport/Sanitizers.h"

namespace {

namespace fs = std::filesystem;
using km::test::ReadHostFile;
using km::test::ScanProgram;
using km::test::ScanRun;
using km::test::ShellQuoted;
using km::test::WriteHostFile;

// The file and side of each line of --report ("side1.png 1165x1653 lineart 200dpi front ...").
std::vector<std::string> ReportedSides(const std::string& report) {
  std::vector<std::string> sides;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("dropped as blank: ", 0) == 0) continue;  // a side dropped, no page
    std::istringstream words(line);
    std::string file, size, mode, dpi, side;
    if (words >> file >> size >> mode >> dpi >> side) sides.push_back(file + " " + side);
  }
  return sides;
}

// A bi-level page with any black dot in its whole bytes (the last byte of a row holds padding).
bool HasInk(const km::test::ReadBack& page) {
  const size_t stride = page.Stride();
  for (size_t y = 0; y < page.height && stride > 0; ++y) {
    for (size_t x = 0; x < page.width / 8; ++x) {
      if (page.rows[y * stride + x] != 0xFF) return true;
    }
  }
  return false;
}

// ---- Settings, scanners, set-up --------------------------------------------------------------

TEST_F(ScanProgram, ListsTheScannerAndTheSettings) {
  const ScanRun r = Run({"-A", "--root", Folder("root")});
  EXPECT_NE(r.out.find("Scanner\n  model    "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  product  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("id      name"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x050A  ScannerID"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0x0601  Config_1"), std::string::npos) << r.out;
  if (r.exitCode == 0) {
    EXPECT_NE(r.out.find("model    \"Tarvex KM-310\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0x011A  XResolution"), std::string::npos) << r.out;
    // Every choice, and no error left by the listing's own look-ups.
    EXPECT_NE(r.out.find("\"B6 (JIS) (Rotated) - 182 x 128 mm\", \"Scanner's Maximum\"\n"), std::string::npos);
    EXPECT_NE(r.out.find("0x0848  LastError                              long      0 "), std::string::npos);
    EXPECT_EQ(r.err, "");
  } else {
    // A driver that opens but does not start: the failure with the driver's text, then the tags
    // the opened driver answers for.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("starting the driver failed: "), std::string::npos) << r.err;
  }
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(ScanProgram, ListsOneSetting) {
  struct Case {
    const char* id;
    std::vector<std::string> lines;
    bool bSupported;  // an unsupported setting is exit code 1
  };
  const Case cases[] = {
      {"0x50A", {"id       0x050A (1290)\n", "name     ScannerID\n", "type     text\n", "value    \""}, true},
      {"1537", {"id       0x0601 (1537)\n", "name     Config_1\n", "choices  "}, true},
      {"0x7777", {"id       0x7777 (30583)\n", "name     ?\n", "error    The setting is not supported. (-4502)\n"}, false},
      {"XResolution", {"id       0x011A (282)\n", "name     XResolution\n", "choices  list 150 (150 dpi), "}, true},
      // Settings found by name that the driver's table numbers all the same.
      {"0x0010", {"name     SnapCoords\n", "type     long\n", "value    1\n", "choices  list 0, 1\n"}, true},
      {"0x0011", {"name     XPositionInch\n", "type     rational\n", "value    0 (inches)\n", "choices  range 0.."}, true},
      {"0x0012", {"name     YPositionInch\n", "type     rational\n"}, true},
      {"0x0013", {"name     ImageWidthInch\n", "value    17/2 (inches)\n"}, true},
      {"ImageLengthInch", {"id       0x0014 (20)\n", "value    11 (inches)\n"}, true},
      {"DocumentDetected", {"id       0x072D (1837)\n", "choices  list 0, 1\n"}, true},
  };
  for (const auto& c : cases) {
    const ScanRun r = Run({"--root", Folder("root"), "--tag", c.id});
    for (const auto& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << c.id << ":\n" << r.out;
    EXPECT_EQ(r.out.find("Tags ("), std::string::npos) << c.id;
    if (!c.bSupported) {
      EXPECT_EQ(r.exitCode, 1) << c.id;
    }
  }
}

// While the driver finds the page itself the area is not offered: the pixel area offers 0 alone.
TEST_F(ScanProgram, ListsTheAreaOfferedOnlyWhileTheDriverDoesNotFindThePage) {
  const ScanRun r = Run({"-A", "--root", Folder("root"), "--set", "TagAutoSize=1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* tag : {"0x011E  XPosition ", "0x011F  YPosition ", "0x0100  ImageWidth ", "0x0101  ImageLength "}) {
    const size_t at = r.out.find(tag);
    ASSERT_NE(at, std::string::npos) << tag << "\n" << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_TRUE(line.ends_with(" list 0")) << line;
  }
}

TEST_F(ScanProgram, ListsTheScanners) {
  // The driver's own list of what it finds on the simulated scanners' bus, the connection in use
  // marked: the default scanner alone, then two set-up files, two scanners.
  const ScanRun one = Run({"-L"});
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(one.out, "device `STI - 0000' is a Tarvex KM-310 (selected)\n");
  WriteHostFile(Folder("files") + "/usb.cfg", "connection = usb\n");
  const ScanRun two = Run({"-L", "-d", Folder("files") + "/usb.cfg", "-d", Folder("files") + "/usb.cfg"});
  EXPECT_EQ(two.exitCode, 0) << two.err;
  EXPECT_EQ(two.out,
            "device `STI - 0000' is a Tarvex KM-310 (selected)\n"
            "device `STI - 0001' is a Tarvex KM-310\n");
}

// The connection None, set where the driver reads it (the user's settings file, which the driver
// writes as it starts): the driver's own simulated scanner, which -L and -A name and a scan names
// on its first line. The paper and the scanners of the command line feed a scanner it does not
// use: refused. Its feeder never runs empty: a batch is one page, or --batch-count.
TEST_F(ScanProgram, TheSimulatedConnectionIsNamedAndItsBatchStops) {
  const std::string root = Folder("root");
  ASSERT_EQ(Run({"--root", root, "-L"}).exitCode, 0);
  const std::string user = root + "/C/Users/user/AppData/Roaming/OPAL Drivers/setscan.ini";
  const std::string settings = ReadHostFile(user);
  ASSERT_NE(settings.find("Connection=STI - 0000"), std::string::npos) << settings;
  WriteHostFile(user, "[KM310]\nModel=Tarvex KM-310\nConnection=None\n");
  WriteHostFile(Folder("files") + "/usb.cfg", "connection = usb\n");
  const std::string named = "its connection is None (in " + user + "), its own simulated scanner; give the "
                            "scanner's connection there (\"STI - 0000\") to scan with it; see --help\n";
  const std::string scanning = "km310-scan: scanning with the driver's own simulated scanner (Connection=None in " +
                               user + "): its pages are mid-grey, no paper is fed; ";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the whole output, or empty
    std::string err;  // the start of the errors
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{"-L"}, 0, "device `None' is the driver's own simulated Tarvex KM-310 (selected)\ndevice `STI - 0000' is a Tarvex KM-310\n", "", {}},
      {{"--generate", "text:a5", "-o", "x.tif"}, 2, "", "km310-scan: --generate feeds a simulated KM-310 the driver does not use: " + named, {}},
      {{"--pages", Folder("files"), "-o", "x.tif"}, 2, "", "km310-scan: --pages feeds a simulated KM-310 the driver does not use: " + named, {}},
      {{"-d", Folder("files") + "/usb.cfg", "-L"}, 2, "", "km310-scan: -d feeds a simulated KM-310 the driver does not use: " + named, {}},
      {{"--resolution", "150", "-o", "x.tif"}, 0, "", scanning + "1 page at most\n", {"x.tif"}},
      {{"--resolution", "150", "--batch=p%d.pnm", "--batch-count", "2"}, 0, "", scanning + "2 pages at most\n", {"p1.pnm", "p2.pnm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    fs::remove_all(Folder("work"));
    std::vector<std::string> args = {"--root", root};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Run(args, "timeout 60 ");
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(WorkFiles(), c.files);
  }
  // -A names the connection, the file it comes from, and the settings files in the order read.
  const ScanRun listed = Run({"--root", root, "-A"});
  EXPECT_NE(listed.out.find("  connection \"None\", the driver's own simulated scanner (from " + user + ")\n"),
            std::string::npos) << listed.out.substr(0, 1000);
  EXPECT_NE(listed.out.find("\n  " + user + "\n  " + root + "/C/ProgramData/OPAL Drivers/setscan.ini (none)\n  " +
                            root + "/C/Windows/setscan.ini\n"),
            std::string::npos) << listed.out.substr(0, 1000);
}

// A process short of descriptors, or a library the user may not read, is told so, never that a
// file is missing or another program holds the driver: a descriptor limit below what a run needs
// is raised where the hard limit allows and refused, named, where it does not; the file that
// cannot be opened is named with the reason.
TEST_F(ScanProgram, AFileThatCannotBeOpenedIsNamedWithTheReason) {
  for (const int limit : {8, 16, 24, 30, 33}) {
    SCOPED_TRACE(limit);
    const ScanRun soft = Run({"--root", Folder("root"), "-A"}, "ulimit -S -n " + std::to_string(limit) + "; ");
    EXPECT_EQ(soft.exitCode, 0) << soft.err;
    const ScanRun hard = Run({"--root", Folder("root"), "-A"}, "ulimit -n " + std::to_string(limit) + "; ");
    EXPECT_EQ(hard.exitCode, 3) << hard.err;
    EXPECT_EQ(hard.err, "km310-scan: too many open files: the process may open " + std::to_string(limit) +
                            " files at once (ulimit -n), fewer than the 64 a run needs\n");
  }
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  const std::string unreadable = Folder("files") + "/KM310.so";
  WriteHostFile(unreadable, "");
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  const ScanRun r = Run({"--root", Folder("root"), "--library", unreadable, "-A"});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.err, "km310-scan: cannot open " + unreadable + ": Permission denied\n");
}

// A driver library that cannot be loaded is named with the reason in this system's words.
TEST_F(ScanProgram, ADriverLibraryThatCannotBeLoadedIsASetupError) {
  const std::string notALibrary = Folder("files") + "/KM310.so";
  WriteHostFile(notALibrary, "not a shared object");
  // Shared libraries of this system that are no driver: one of the maker's, which has no ZonMain,
  // and the platform layer the program runs on, which has no table of exports at all.
  const std::string other = KM_MAKER_MODULE_DIR "/ruvpanel.so";
  const std::string platform = KM_PLATFORM_LIBRARY;
  struct Case {
    std::string library;
    std::string message;
  };
  const Case cases[] = {
      {Folder("files") + "/libKM310.so", "km310-scan: missing file: " + Folder("files") + "/libKM310.so\n"},
      {notALibrary, "km310-scan: cannot load the driver library " + notALibrary + ": not a shared library\n"},
      {"fake.so", "km310-scan: cannot load the driver library fake.so: not a shared library\n"},
      {other, "km310-scan: the driver library " + other + " has no entry point ZonMain\n"},
      {platform, "km310-scan: cannot load the driver library " + platform +
                     ": a shared library, but no driver library: it has no table of exports\n"},
  };
  // The system's loader keeps a few bytes of a library it opened and closed again, which the leak
  // checker of a sanitized program reports at its exit: that case is the optimised build's.
  constexpr bool kSanitized = KM_TEST_ASAN;
  WriteHostFile(Work("fake.so"), "hello\n");
  for (const auto& c : cases) {
    if (kSanitized && c.library == platform) continue;
    const ScanRun r = Run({"--root", Folder("root"), "--library", c.library, "-A"});
    EXPECT_EQ(r.exitCode, 3) << c.library;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

// A run on a root where another program's driver runs fails at once: the driver is in use.
TEST_F(ScanProgram, ARunOnABusyRootFailsAtOnce) {
  const std::string root = Folder("root");
  fs::remove(ErrFile());
  const std::string command = Command({"--root", root, "--generate", "text:letter,text:letter,text:letter,text:letter",
                                       "--resolution", "600", "--mode", "color", "-o", "busy.tif", "-p"},
                                      "exec ");
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  for (int i = 0; i < 6000 && ReadHostFile(ErrFile()).find("page 1 ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Its own error file: the first run keeps writing to the test's.
  const auto started = std::chrono::steady_clock::now();
  const int second = std::system(("/bin/bash -c " + ShellQuoted(Command({"--root", root, "--generate", "text:a5",
                                                                         "-o", "second.pnm"}) +
                                                                 " 2>" + ShellQuoted(Folder("files") + "/second.txt")))
                                     .c_str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 1) << second;
  EXPECT_EQ(ReadHostFile(Folder("files") + "/second.txt"),
            "km310-scan: starting the driver failed: Driver in use by another program. (-4539)\n");
  EXPECT_LT(seconds, 5.0) << "the second run waited";
}

TEST_F(ScanProgram, TheTemporaryRootGoesUnlessKept) {
  Run({"--tag", "0x50A"});
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));

  const ScanRun kept = Run({"--tag", "0x50A", "--keep-root"});
  const std::string marker = "km310-scan: root kept at ";
  const size_t at = kept.err.find(marker);
  ASSERT_NE(at, std::string::npos) << kept.err;
  const std::string root = kept.err.substr(at + marker.size(), kept.err.find('\n', at) - at - marker.size());
  EXPECT_EQ(fs::path(root).parent_path(), fs::path(Folder("tmp")));
  EXPECT_TRUE(fs::exists(root + "/C/Windows/System32/KM310.so"));
  EXPECT_TRUE(fs::exists(root + "/C/Windows/System32/sti.so"));
  EXPECT_TRUE(fs::exists(root + "/C/Program Files/Tarvex Imaging/Shared Files/ruvpanel.so"));
  const std::string settings = ReadHostFile(root + "/C/Windows/setscan.ini");
  EXPECT_NE(settings.find("Model=Tarvex KM-310"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Connection=STI - 0000"), std::string::npos) << settings;
}

// Only a temporary root that goes at the end is the platform's scratch, whose files are not synced
// to the disk: a kept one and a given one stay as durable as the user's own files.
TEST_F(ScanProgram, OnlyARootThatGoesIsScratch) {
  struct Case {
    const char* name;
    bool temporary;
    bool keep;
    bool scratch;
  };
  const Case cases[] = {
      {"temporary", true, false, true},
      {"temporary, kept", true, true, false},
      {"given", false, false, false},
  };
  for (const auto& c : cases) {
    {
      const km::tools::HostRoot root(c.temporary ? std::string() : Folder("root"), c.keep);
      EXPECT_EQ(km::platform::RootIsScratch(), c.scratch) << c.name;
      if (c.keep) fs::remove_all(root.Path());
    }
    km::platform::SetRoot(Folder("root"));
  }
}

TEST_F(ScanProgram, AGivenRootKeepsItsOwnSettings) {
  const std::string root = Folder("root");
  WriteHostFile(root + "/C/Windows/setscan.ini", "[KM310]\nConnection=SCSI 2\n[Scanner]\nSDKDebug=4\n");
  Run({"--root", root, "--tag", "0x50A", "-v"});
  const std::string settings = ReadHostFile(root + "/C/Windows/setscan.ini");
  EXPECT_NE(settings.find("Connection=SCSI 2"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Model=Tarvex KM-310"), std::string::npos) << settings;
  EXPECT_NE(settings.find("SDKDebug=4"), std::string::npos) << settings;  // -v traced this run only
  EXPECT_TRUE(fs::exists(root + "/C/Windows/System32/KM310.so"));  // a given root stays
}

// A settings file no settings can be kept in (a FIFO put in its place) stops the set-up with a
// message naming it, and nothing waits for a writer of the FIFO.
TEST_F(ScanProgram, ASettingsFileThatIsNoRegularFileIsASetupError) {
  const std::string root = Folder("root");
  const std::string settings = root + "/C/Windows/setscan.ini";
  fs::create_directories(root + "/C/Windows");
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  const ScanRun r = Run({"--root", root, "-A"}, "timeout -s KILL 60 ");
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("km310-scan: cannot write the settings file " + settings + ": not a regular file"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::is_fifo(settings));
}

// A root is set up once: the links to the build's files stay as they are, and what stands in their
// place is replaced by a new entry renamed over it, never written to (a running host may have it
// loaded: the file it mapped keeps its bytes).
TEST_F(ScanProgram, ARootIsSetUpOnceAndNeverWrittenOver) {
  const std::string folder = Folder("root");
  const std::string module = folder + "/C/Windows/System32/KM310.so";
  WriteHostFile(module, "a driver a running host has loaded");
  std::ifstream loaded(module, std::ios::binary);
  km::tools::HostRoot root(folder, false);
  km::tools::PrepareDriverRoot(root, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
  std::string kept;
  std::getline(loaded, kept);
  EXPECT_EQ(kept, "a driver a running host has loaded");
  ASSERT_TRUE(fs::is_symlink(module));
  EXPECT_EQ(fs::read_symlink(module), fs::path(KM_DRIVER_LIBRARY));
  struct stat before {}, after {};
  ASSERT_EQ(lstat(module.c_str(), &before), 0);
  km::tools::PrepareDriverRoot(root, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, KM_MAKER_MODULE_DIR);
  ASSERT_EQ(lstat(module.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the link in place stays
  for (const auto& entry : fs::directory_iterator(folder + "/C/Windows/System32"))
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
}

// A root another user could change is refused before anything in it is used, the folder named
// (exit 3): a folder of another owner or one others may write, as the root, on its path, among the
// folders the driver's files go in, or as the folder a temporary root is made in. A sticky folder
// that all may write (as /tmp) may lie on the path: no one may rename another's entries there.
TEST_F(ScanProgram, ARootAnotherUserCouldChangeIsRefused) {
  const std::string base = Folder("roots");
  struct Case {
    const char* name;
    std::string folder;  // made for the case, then given the mode and the owner
    mode_t mode;
    uid_t owner;
    std::vector<std::string> args;
    std::string environment;
    std::string unsafe;  // what the message names, empty when the root is taken
  };
  const uid_t me = geteuid();
  const Case cases[] = {
      {"a root others may write", base + "/open", 0777, me, {"--root", base + "/open"}, "",
       "root folder " + base + "/open: others may write it (mode 0777)"},
      {"a root its group may write", base + "/group", 0775, me, {"--root", base + "/group"}, "",
       "root folder " + base + "/group: its group may write it (mode 0775)"},
      {"a root of another owner, named by KM310_ROOT", base + "/theirs", 0755, 4321, {}, "KM310_ROOT=" + base + "/theirs ",
       "root folder " + base + "/theirs: it belongs to user 4321, neither you nor root"},
      {"a folder on the root's path", base + "/above", 0777, me, {"--root", base + "/above/root"}, "",
       "folder " + base + "/above on the path of the root folder " + base + "/above/root: others may write it"},
      {"the System folder of a root", base + "/set/C/Windows/System32", 0777, me, {"--root", base + "/set"}, "",
       "folder " + base + "/set/C/Windows/System32 in the root folder " + base + "/set: others may write it"},
      {"the folder of a temporary root", base + "/tmp", 0777, me, {}, "TMPDIR=" + base + "/tmp ",
       "temporary folder " + base + "/tmp: others may write it"},
      {"a sticky root others may write", base + "/stickyroot", 01777, me, {"--root", base + "/stickyroot"}, "",
       "root folder " + base + "/stickyroot: others may write it (mode 1777)"},
      {"a sticky folder in a root", base + "/inroot/C/Windows", 01777, me, {"--root", base + "/inroot"}, "",
       "folder " + base + "/inroot/C/Windows in the root folder " + base + "/inroot: others may write it (mode 1777)"},
      {"a sticky folder on the root's path", base + "/sticky", 01777, me, {"--root", base + "/sticky/root"}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.folder);
    ASSERT_EQ(chmod(c.folder.c_str(), c.mode), 0);
    if (c.owner != me && chown(c.folder.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) continue;  // not root here
    std::vector<std::string> args = c.args;
    args.push_back("-L");
    m_environment = c.environment;
    const ScanRun r = Run(args);
    if (c.unsafe.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(fs::is_symlink(base + "/sticky/root/C/Windows/System32/KM310.so"));
      continue;
    }
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err.rfind("km310-scan: unsafe " + c.unsafe, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("another user could replace the driver's files\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Nothing was made in a refused root or on its way.
  EXPECT_FALSE(fs::exists(base + "/open/C"));
  EXPECT_FALSE(fs::exists(base + "/above/root"));
}

// A root that was open to others holds entries they made: a registry (which names the libraries
// the driver loads), the named mutexes' lock files, the settings, a folder the driver's libraries
// go in. Once the root and its folders are this user's alone again those entries are still
// refused, the entry named, before the driver reads any of them (exit 3).
TEST_F(ScanProgram, EntriesAnotherUserMadeInTheRootAreRefused) {
  if (geteuid() != 0 || std::system("runuser -u nobody -- true 2>/dev/null") != 0) GTEST_SKIP() << "needs root and runuser";
  // Under /tmp, where the other user may reach it.
  char pattern[] = "/tmp/km310-others-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  struct Removed {
    std::string folder;
    ~Removed() { fs::remove_all(folder); }
  } removed{base};
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  const struct {
    const char* pszCase;
    const char* pszMake;  // what the other user runs in the root
    std::string entry;    // what the message names, from the root
    const char* pszWhy;
  } kCases[] = {
      {"a registry", "touch registry.db", "file registry.db", "not you"},
      {"a lock file of the named mutexes", "touch .mutex/.guard", "file .mutex/.guard", "not you"},
      {"the settings", "printf '[KM310]\\nConnection=None\\n' > C/Windows/setscan.ini", "file C/Windows/setscan.ini",
       "not you"},
      {"the folder of the driver's libraries", "mkdir C/Windows/System32", "folder C/Windows/System32",
       "neither you nor root"},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    const std::string root = base + "/root" + std::to_string(index++);
    fs::create_directories(root + "/C/Windows");
    fs::create_directories(root + "/.mutex");
    // This user's root, open to all while the other user makes the entry.
    for (const std::string& folder : {root, root + "/C", root + "/C/Windows", root + "/.mutex"})
      ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    const ScanRun open = Run({"--root", root, "-L"});
    EXPECT_EQ(open.exitCode, 3);
    EXPECT_EQ(open.err.rfind("km310-scan: unsafe root folder " + root + ": others may write it (mode 1777)", 0), 0u)
        << open.err;
    ASSERT_EQ(std::system(("cd " + ShellQuoted(root) + " && runuser -u nobody -- sh -c " + ShellQuoted(c.pszMake)).c_str()), 0);
    for (const std::string& folder : {root, root + "/C", root + "/C/Windows"}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root + "/.mutex").c_str(), 0700), 0);
    const ScanRun r = Run({"--root", root, "-L"});
    EXPECT_EQ(r.exitCode, 3);
    const std::string kind = c.entry.substr(0, c.entry.find(' ') + 1);
    const std::string named = "km310-scan: unsafe " + kind + root + "/" + c.entry.substr(kind.size()) +
                              " in the root folder " + root + ": it belongs to user 65534, " + c.pszWhy;
    EXPECT_EQ(r.err.rfind(named, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(root + "/C/Windows/System32/KM310.so")) << "nothing is set up in a refused root";
  }
}

// The driver library and every module linked into the root are held to the root's rule, checked
// on the file opened at its real path (which the link in the root then names): a file of this user
// or root that nobody else may write, in folders another user cannot change (a sticky one aside,
// where no one may rename another's entry). Anything else is refused, the file or folder named,
// before the driver is loaded (exit 3).
TEST_F(ScanProgram, ADriverFileAnotherUserCouldReplaceIsRefused) {
  const std::string base = Folder("libraries");
  struct Case {
    const char* name;
    std::string folder;  // made for the case with this mode; KM310.so in it, not a library
    mode_t folderMode;
    mode_t fileMode;
    uid_t owner;          // of the file
    std::string library;  // what --library names
    std::string unsafe;   // what the message names, empty when the file is taken
  };
  const uid_t me = geteuid();
  fs::create_directories(base + "/safe");
  fs::create_symlink(base + "/open/KM310.so", base + "/safe/linked.so");
  const Case cases[] = {
      {"in a folder others may write", base + "/open", 0777, 0755, me, base + "/open/KM310.so",
       "folder " + base + "/open on the path of the file " + base + "/open/KM310.so: others may write it (mode 0777)"},
      {"through a link, in a folder others may write", base + "/open", 0777, 0755, me, base + "/safe/linked.so",
       "folder " + base + "/open on the path of the file " + base + "/open/KM310.so: others may write it (mode 0777)"},
      {"a file others may write", base + "/mine", 0755, 0666, me, base + "/mine/KM310.so",
       "file " + base + "/mine/KM310.so: others may write it (mode 0666)"},
      {"a file its group may write", base + "/mine", 0755, 0664, me, base + "/mine/KM310.so",
       "file " + base + "/mine/KM310.so: its group may write it (mode 0664)"},
      {"a file of another user", base + "/mine", 0755, 0755, 4321, base + "/mine/KM310.so",
       "file " + base + "/mine/KM310.so: it belongs to user 4321, neither you nor root"},
      {"in a sticky folder others may write", base + "/sticky", 01777, 0755, me, base + "/sticky/KM310.so", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.folder);
    ASSERT_EQ(chmod(c.folder.c_str(), c.folderMode), 0);
    const std::string file = c.folder + "/KM310.so";
    WriteHostFile(file, "not a shared object");
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    if (chown(file.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) continue;  // not root here
    const ScanRun r = Run({"--root", Folder("root"), "--library", c.library, "-L"});
    EXPECT_EQ(r.exitCode, 3);
    if (c.unsafe.empty()) {
      // Checked, then loaded.
      EXPECT_EQ(r.err, "km310-scan: cannot load the driver library " + c.library + ": not a shared library\n");
      continue;
    }
    EXPECT_EQ(r.err, "km310-scan: unsafe " + c.unsafe + "; another user could replace the driver's files\n");
    EXPECT_EQ(r.out, "");
  }
  // The maker's modules, as every file linked into a root.
  const std::string modules = base + "/modules";
  fs::create_directories(modules);
  WriteHostFile(modules + "/ruvpanel.so", "a module");
  ASSERT_EQ(chmod(modules.c_str(), 0777), 0);
  km::tools::HostRoot root(Folder("root"), false);
  try {
    km::tools::PrepareDriverRoot(root, KM_DRIVER_LIBRARY, KM_SERVICE_MODULE_DIR, modules);
    ADD_FAILURE() << "a module in a folder others may write was linked";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "unsafe folder " + modules + " on the path of the file " + modules +
                                         "/ruvpanel.so: others may write it (mode 0777); another user could replace "
                                         "the driver's files");
  }
}

// A root named through a link and "..": the folder made, checked and used is the one the system
// finds there, beside the link's target, never the one the text names.
TEST_F(ScanProgram, ARootThroughALinkIsTheFolderTheSystemFinds) {
  const std::string base = Folder("linked");
  fs::create_directories(base + "/a/b");
  fs::create_symlink(base + "/a/b", base + "/lnk");
  const ScanRun r = Run({"--root", base + "/lnk/../x", "-L"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(base + "/a/x/C/Windows/System32/KM310.so"));
  EXPECT_FALSE(fs::exists(base + "/x"));
}

// A root reached through a link of another user (one they made first in a sticky folder, where
// anyone may make an entry) is refused, the link named, and nothing is made where it leads; a link
// of this user's own there is followed.
TEST_F(ScanProgram, ARootThroughALinkOfAnotherUserIsRefused) {
  const std::string base = Folder("linkedroots");
  const std::string sticky = base + "/sticky";
  const std::string mine = base + "/mine";
  fs::create_directories(sticky);
  fs::create_directories(mine);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  struct Case {
    const char* name;
    std::string link;  // made in the sticky folder, leading to `mine`
    uid_t owner;
    std::string root;    // --root
    std::string unsafe;  // the message after "km310-scan: ", empty when the root is taken
    std::string made;    // where the root is then
  };
  const Case cases[] = {
      {"the root itself", sticky + "/root", 65534, sticky + "/root",
       "unsafe link " + sticky + "/root on the path of the root folder " + sticky + "/root: it belongs to user 65534", ""},
      {"a folder on its path", sticky + "/up", 65534, sticky + "/up/root",
       "unsafe link " + sticky + "/up on the path of the root folder " + sticky + "/up/root: it belongs to user 65534", ""},
      {"a link of your own", sticky + "/own", geteuid(), sticky + "/own/root", "", mine + "/root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_symlink(mine, c.link);
    if (lchown(c.link.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) continue;  // not root here
    const ScanRun r = Run({"--root", c.root, "-L"});
    if (c.unsafe.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_TRUE(fs::is_symlink(c.made + "/C/Windows/System32/KM310.so"));
      continue;
    }
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err.rfind("km310-scan: " + c.unsafe + ", neither you nor root; ", 0), 0u) << r.err;
    EXPECT_TRUE(fs::is_empty(mine)) << "nothing is made where the link leads";
  }
}

// A setting the run was asked to make that cannot be written (here the trace of -v, the user's
// settings folder's write lock being no file of this user's) stops the program with a message
// naming the settings file, before anything is scanned (exit 3).
TEST_F(ScanProgram, ASettingThatCannotBeWrittenIsASetupError) {
  const std::string root = Folder("lockedroot");
  const std::string settings = root + "/C/Users/user/AppData/Roaming/OPAL Drivers/setscan.ini";
  WriteHostFile(root + "/C/Windows/setscan.ini", "[KM310]\nModel=Tarvex KM-310\nConnection=None\n");
  fs::create_directories(root + "/.mutex");
  ASSERT_EQ(chmod((root + "/.mutex").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((root + "/.mutex/.profile-%2FC%2FUsers%2Fuser%2FAppData%2FRoaming%2FOPAL%20Drivers").c_str(), 0600),
            0);
  const ScanRun r = Run({"--root", root, "-v", "-o", "page.pnm"}, "timeout -s KILL 60 ");
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("km310-scan: cannot write the settings file " + settings + ": not a regular file"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(Work("page.pnm")));
}

TEST_F(ScanProgram, VerboseShowsTheDriversTrace) {
  const ScanRun quiet = Run({"--tag", "0x50A"});
  EXPECT_EQ(quiet.err, "");
  const ScanRun traced = Run({"--tag", "0x50A", "-v"});
  EXPECT_NE(traced.err.find("OPAL_MSG"), std::string::npos) << traced.err.substr(0, 2000);
}

// A bad command line is a usage error that leaves no root and writes nothing: one line that names
// what is wrong and where the options are explained, never the whole help.
TEST_F(ScanProgram, BadCommandLines) {
  WriteHostFile(Folder("files") + "/bad.cfg", "jam_at = soon\n");
  WriteHostFile(Folder("notes") + "/notes.txt", "not a page\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stream;  // "out" or "err"
    std::string text;    // the whole stream, or its start for the help
  };
  const Case cases[] = {
      {{"--help"}, 0, "out", "Usage: km310-scan [options]\n"},
      {{"--bogus", "-o", "x.pnm"}, 2, "err", "km310-scan: unknown option: --bogus; see --help\n"},
      {{"--mode", "sepia", "-o", "x.pnm"}, 2, "err", "km310-scan: not a mode: sepia (lineart, gray or color); see --help\n"},
      {{"--resolution"}, 2, "err", "km310-scan: --resolution needs a value; see --help\n"},
      {{"-o", "x.gif"}, 2, "err",
       "km310-scan: not a format km310-scan writes: .gif (x.gif): give --format tiff, png, jpeg or pnm, or a name "
       "ending in .tif, .png, .jpg or .pnm; see --help\n"},
      {{"--generate", "text:a5,text:a9", "-o", "x.pnm"}, 2, "err",
       "km310-scan: not a page to generate: \"text:a9\", the 2nd of --generate: no paper size \"a9\" (sizes: letter, "
       "legal, a4, a5, a5 (rotated), a6, a6 (rotated), b5 (jis), b6 (jis), b6 (jis) (rotated), scanner's maximum, "
       "<w>x<h>mm, <w>x<h>in, up to 28 in a side); see --help\n"},
      {{"--generate", "txt:a5", "-o", "x.pnm"}, 2, "err",
       "km310-scan: not a page to generate: \"txt:a5\", the 1st of --generate: no kind \"txt\" (kinds: text, blank, "
       "skew, holes, colour, grey, code39, code128, patch1, patch2, patch3, patch4, patch6, patcht); see --help\n"},
      {{"--generate", "text:a5:45", "-o", "x.pnm"}, 2, "err",
       "km310-scan: not a page to generate: \"text:a5:45\", the 1st of --generate: not an angle \"45\" (the quarter "
       "turn a sheet is fed with: 0, 90, 180 or 270); see --help\n"},
      {{"--generate", "text:nanx100mm", "-o", "x.pnm"}, 2, "err",
       "km310-scan: not a page to generate: \"text:nanx100mm\", the 1st of --generate: no paper size \"nanx100mm\" "
       "(sizes: letter, legal, a4, a5, a5 (rotated), a6, a6 (rotated), b5 (jis), b6 (jis), b6 (jis) (rotated), "
       "scanner's maximum, <w>x<h>mm, <w>x<h>in, up to 28 in a side); see --help\n"},
      {{"--generate", "text:a5,skew:a4:nan", "-o", "x.pnm"}, 2, "err",
       "km310-scan: not a page to generate: \"skew:a4:nan\", the 2nd of --generate: not an angle \"nan\" (a skewed "
       "sheet's slant: -45 to 45 degrees); see --help\n"},
      {{"--pages", Folder("files") + "/none", "-o", "x.pnm"}, 2, "err",
       "km310-scan: not a folder of pages: " + Folder("files") + "/none; see --help\n"},
      // A folder of pages with no page file in it: empty, or of files that are not images.
      {{"--pages", Folder("empty"), "-o", "x.pnm"}, 2, "err",
       "km310-scan: no page file in the folder of pages " + Folder("empty") +
           " (PNG, TIFF, JPEG or PNM files, by their names' extensions); see --help\n"},
      {{"--pages", Folder("notes"), "-o", "x.pnm"}, 2, "err",
       "km310-scan: no page file in the folder of pages " + Folder("notes") +
           " (PNG, TIFF, JPEG or PNM files, by their names' extensions); see --help\n"},
      {{"-d", Folder("files") + "/bad.cfg", "-o", "x.pnm"}, 2, "err",
       "km310-scan: " + Folder("files") + "/bad.cfg: line 1: bad sheet number for jam_at\n"},
      {{"-d", Folder("files") + "/absent.cfg"}, 2, "err",
       "km310-scan: cannot read the scanner set-up file " + Folder("files") + "/absent.cfg: No such file or directory\n"},
      {{"-d", Folder("files")}, 2, "err",
       "km310-scan: cannot read the scanner set-up file " + Folder("files") + ": it is a folder\n"},
      {{"-d", "/dev/zero"}, 2, "err", "km310-scan: cannot read the scanner set-up file /dev/zero: not a file (a device?)\n"},
      {{"-o", Folder("files")}, 4, "err", "km310-scan: cannot write " + Folder("files") + ": it is a folder\n"},
      {{"-o", Folder("files") + "/none/x.png"}, 4, "err",
       "km310-scan: cannot write " + Folder("files") + "/none/x.png: no folder " + Folder("files") + "/none\n"},
  };
  for (const auto& c : cases) {
    const ScanRun r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
    const std::string& text = c.stream == "out" ? r.out : r.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    } else {
      EXPECT_EQ(text, c.text);
    }
  }
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));  // no root is left
  EXPECT_TRUE(WorkFiles().empty());
}

// A setting the driver does not have, keeps to itself or leaves unused is a usage error before any
// paper moves, named with the setting's choices.
TEST_F(ScanProgram, ABadSettingWritesNothing) {
  struct Case {
    std::string setting;
    std::string error;
  };
  const Case cases[] = {
      {"NoSuchSetting=1", "km310-scan: the driver has no setting NoSuchSetting; see --help\n"},
      {"Mode=1", "km310-scan: the driver keeps Mode to itself: a host cannot set it; see --help\n"},
      {"PageSize=A9", "km310-scan: not a value PageSize takes: A9; its choices: \"Legal - 8.5 x 14 in\", \"Letter - "
                      "8.5 x 11 in\", \"A4 - 210 x 297 mm\", \"A5 - 148 x 210 mm\", \"A5 (Rotated) - 210 x 148 mm\", "
                      "\"A6 - 105 x 148 mm\", \"A6 (Rotated) - 148 x 105 mm\", \"B5 (JIS) - 182 x 257 mm\", \"B6 (JIS) - "
                      "128 x 182 mm\", \"B6 (JIS) (Rotated) - 182 x 128 mm\", \"Scanner's Maximum\"; see --help\n"},
      {"XResolution=100", "km310-scan: not a value XResolution takes: 100; its choices: 150 (150 dpi), 200 (200 dpi), "
                          "300 (300 dpi), 400 (400 dpi), 600 (600 dpi); see --help\n"},
  };
  for (const auto& c : cases) {
    const ScanRun r = Run({"--generate", "text:a5", "--set", c.setting, "-o", "x.tif"});
    EXPECT_EQ(r.exitCode, 2) << c.setting;
    EXPECT_EQ(r.err, c.error);
  }
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

// A value an unavailable setting would leave unused (its value stays whatever is set) is a usage
// error naming what makes the setting unavailable, not a scan with the setting's fixed value; a
// value the driver keeps in its own way (a brightness preset) is still taken.
TEST_F(ScanProgram, AValueAnUnavailableSettingLeavesUnusedIsRefused) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string error;
  };
  const Case cases[] = {
      {{"--mode", "gray", "--set", "Gamma=1", "--set", "Brightness=192"}, 2,
       "km310-scan: the driver leaves Brightness=192 unused: Brightness is unavailable with Gamma=1 (it stays at "
       "128); see --help\n"},
      {{"--mode", "gray", "--set", "FilterTextEnhancedEx=1"}, 2,
       "km310-scan: the driver leaves FilterTextEnhancedEx=1 unused: FilterTextEnhancedEx is unavailable with --mode "
       "gray (it stays at 0); see --help\n"},
      {{"--mode", "gray", "--set", "Brightness=192"}, 0, ""},
      {{"--mode", "gray", "--set", "Brightness=-2"}, 0, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--generate", "text:a5", "--resolution", "150", "-o", "x.pnm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(WorkFiles(), c.exitCode == 0 ? std::vector<std::string>{"x.pnm"} : std::vector<std::string>{});
    std::filesystem::remove(Work("x.pnm"));
  }
}

// One rule decides whether a value is taken, whatever the order: a setting made later that undoes
// a value given before it is refused, the later setting named, and nothing is scanned; the order
// that keeps both values scans.
TEST_F(ScanProgram, ALaterSettingThatUndoesAnEarlierOneIsRefused) {
  const std::string order =
      " (the settings are made in this order: --resolution, --mode, --source, each --set as given, then -l -t -x -y)"
      "; see --help\n";
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: scanned
  };
  const Case cases[] = {
      {{"--set", "Brightness=100", "--set", "Gamma=1"},
       "km310-scan: the driver leaves Brightness=100 unused: Gamma=1, made after it, sets Brightness to 128" + order},
      {{"--set", "ImageWidthInch=4", "--set", "PageSize=A5"},
       "km310-scan: the driver leaves ImageWidthInch=4 unused: PageSize=A5, made after it, sets ImageWidthInch to "
       "5.82675" + order},
      {{"--resolution", "300", "--set", "YResolution=200"},
       "km310-scan: the driver leaves --resolution 300 unused: YResolution=200, made after it, sets XResolution to "
       "200" + order},
      // --resolution is made before any --set, wherever it stands.
      {{"--set", "YResolution=200", "--resolution", "300"},
       "km310-scan: the driver leaves --resolution 300 unused: YResolution=200, made after it, sets XResolution to "
       "200" + order},
      {{"--set", "PageSize=A5", "--set", "ImageWidthInch=4"}, ""},
      {{"--set", "YResolution=150"}, ""},
      // An option and a --set of a setting it sets too are two settings: they agree, or the later
      // one is refused.
      {{"--mode", "gray", "--set", "BitsPerSample=1"},
       "km310-scan: the driver leaves --mode gray unused: BitsPerSample=1, made after it, sets BitsPerSample to 1" +
           order},
      {{"--source", "front", "--set", "ScanType=4"},
       "km310-scan: the driver leaves --source front unused: ScanType=4, made after it, sets ScanType to 4" + order},
      {{"--set", "ImageWidth=800", "-x", "100"},
       "km310-scan: the driver leaves ImageWidth=800 unused: -x 100, made after it, sets ImageWidth to 787" + order},
      {{"-x", "100", "--set", "ImageWidth=800"},
       "km310-scan: the driver leaves ImageWidth=800 unused: -x 100, made after it, sets ImageWidth to 787" + order},
      {{"--source", "duplex", "--set", "ScanType=3"},
       "km310-scan: --source duplex and ScanType=3 do not go together: ScanType=3 reads the fronts alone unless "
       "blank skip (TagBlankSkip=1) is on; see --help\n"},
      {{"--mode", "gray", "--set", "BitsPerSample=8"}, ""},
      {{"--source", "duplex", "--set", "ScanType=4"}, ""},
      {{"--source", "duplex", "--set", "ScanType=3", "--set", "TagBlankSkip=1"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--generate", "text:a5", "-o", "x.pnm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, c.error.empty() ? 0 : 2) << ::testing::PrintToString(c.args) << ": " << r.err;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(WorkFiles(), c.error.empty() ? std::vector<std::string>{"x.pnm"} : std::vector<std::string>{});
    std::filesystem::remove(Work("x.pnm"));
  }
}

// A value that another setting of the command line makes unavailable names that setting, which put
// back lets the driver take the value: one off the choices the other leaves, and one the driver
// keeps at another value.
TEST_F(ScanProgram, AValueUnavailableWithAnEarlierSettingNamesIt) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"Gamma=1", "Contrast=6"}, "Contrast=6 unused: Contrast is unavailable with Gamma=1 (it stays at 0)"},
      {{"EdgeEmphasis=0", "EdgeEmphasisIntensity=2"},
       "EdgeEmphasisIntensity=2 unused: EdgeEmphasisIntensity is unavailable with EdgeEmphasis=0 (it stays at 3)"},
      {{"PrescanMode=0", "TagPreScan=1"}, "TagPreScan=1 unused: TagPreScan is unavailable with PrescanMode=0 (it stays at 0)"},
      {{"DataOrientation=2", "ImageLengthInch=11"},
       "ImageLengthInch=11 unused: ImageLengthInch is unavailable with DataOrientation=2 (it stays at 8.5)"},
      {{"Gamma=1", "Brightness=0"}, "Brightness=0 unused: Brightness is unavailable with Gamma=1 (it stays at 128)"},
  };
  for (const auto& c : cases) {
    const ScanRun r = Run({"--generate", "text:a5", "-o", "x.pnm", "--set", c.args[0], "--set", c.args[1]});
    EXPECT_EQ(r.exitCode, 2) << c.args[1];
    EXPECT_EQ(r.err, "km310-scan: the driver leaves " + c.error + "; see --help\n");
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
  }
}

// ---- Real batches on the simulated scanner -----------------------------------------------------

class ScanBatches : public ScanProgram {};

TEST_F(ScanBatches, AMultiPageTiffOfTheWholeFeeder) {
  const ScanRun r = Run({"--generate", "text:a4,text:letter,text:a5", "--resolution", "200", "--mode", "lineart",
                         "--set", "PageSize=A4", "-o", "batch.tif", "-p"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const km::test::ReadBack tiff = km::test::ReadTiffFile(Work("batch.tif"));
  ASSERT_EQ(tiff.error, "");
  EXPECT_EQ(tiff.pages, 3);
  EXPECT_EQ(tiff.compression, COMPRESSION_CCITTFAX4);
  EXPECT_EQ(tiff.samples, 1);
  EXPECT_EQ(tiff.bits, 1);
  EXPECT_EQ(tiff.xDpi, 200);
  EXPECT_NEAR(tiff.width, 1654, 20);   // A4 at 200 dpi: 8.27 x 11.69 in
  EXPECT_NEAR(tiff.height, 2339, 40);
  EXPECT_NE(r.err.find("km310-scan: page 3 (front): "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" pages/min\n"), std::string::npos) << r.err;
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"batch.tif"});
}

TEST_F(ScanBatches, OneFilePerPageInEachFormatAndMode) {
  struct Case {
    std::string format;
    std::string mode;
    uint16_t samples;
    uint16_t bits;
  };
  const Case cases[] = {
      {"png", "gray", 1, 8}, {"png", "lineart", 1, 1}, {"jpeg", "color", 3, 8}, {"pnm", "color", 3, 8},
      {"tiff", "gray", 1, 8},
  };
  for (const auto& c : cases) {
    const std::string pattern = c.format + "-" + c.mode + "-%d." + c.format;
    const ScanRun r = Run({"--generate", "colour:a5,grey:a5", "--mode", c.mode, "--resolution", "150",
                           "--set", "PageSize=A5", "--batch=" + pattern, "--batch-start", "5", "--format", c.format, "--report"});
    ASSERT_EQ(r.exitCode, 0) << c.format << " " << c.mode << ": " << r.err;
    for (int page : {5, 6}) {
      const std::string file = Work(c.format + "-" + c.mode + "-" + std::to_string(page) + "." + c.format);
      const km::test::ReadBack back = c.format == "png"    ? km::test::ReadPngFile(file)
                                      : c.format == "jpeg" ? km::test::ReadJpegFile(file)
                                      : c.format == "pnm"  ? km::test::ReadPnmFile(file)
                                                           : km::test::ReadTiffFile(file);
      ASSERT_EQ(back.error, "") << file;
      EXPECT_EQ(back.samples, c.samples) << file;
      EXPECT_EQ(back.bits, c.bits) << file;
      EXPECT_NEAR(back.width, 874, 10) << file;  // A5 at 150 dpi: 5.83 x 8.27 in
      EXPECT_NEAR(back.height, 1240, 20) << file;
      if (c.format != "pnm") {
        EXPECT_NEAR(back.xDpi, 150, 0.5) << file;
      }
    }
    EXPECT_NE(r.out.find(c.format + "-" + c.mode + "-6." + c.format + " "), std::string::npos) << r.out;
  }
}

TEST_F(ScanBatches, AJamKeepsThePagesBeforeIt) {
  WriteHostFile(Folder("files") + "/jam.cfg", "generate = text:a5, text:a5, text:a5, text:a5\njam_at = 3\n");
  const ScanRun r = Run({"-d", Folder("files") + "/jam.cfg", "--batch=page%d.png"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("(-4426)"), std::string::npos) << r.err;  // the driver's text for a paper jam
  EXPECT_NE(r.err.find("; 2 pages written\n"), std::string::npos) << r.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"page1.png", "page2.png"}));
  EXPECT_EQ(km::test::ReadPngFile(Work("page2.png")).error, "");

  const ScanRun tiff = Run({"-d", Folder("files") + "/jam.cfg", "-o", "jam.tif"});
  EXPECT_EQ(tiff.exitCode, 1);
  EXPECT_EQ(km::test::ReadTiffFile(Work("jam.tif")).pages, 2);
}

TEST_F(ScanBatches, AnEmptyFeederScansNothing) {
  WriteHostFile(Folder("files") + "/empty.cfg", "dpi = 200\n");
  const ScanRun r = Run({"-d", Folder("files") + "/empty.cfg", "-o", "none.tif"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("starting a page failed: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(-4401)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("; 0 pages written"), std::string::npos) << r.err;
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

TEST_F(ScanBatches, DuplexAndBlankSkip) {
  // Three sheets: a text front with a blank back, colour on both sides, a text front with a blank
  // back (each sheet's sides are tested again).
  // Both sides with blank skip is the feeder (ScanType 3) with TagBlankSkip on; ScanType 4 (duplex)
  // switches blank skip off. The blank level is the model's default.
  const ScanRun r = Run({"--generate", "text:a5,blank:a5,colour:a5,colour:a5,text:a5,blank:a5", "--source", "duplex", "--set",
                         "ScanType=3", "--set", "TagBlankSkip=1", "--set", "PageSize=A5", "--batch=side%d.png", "--report"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"side1.png", "side2.png", "side3.png", "side4.png"})) << r.out;
  // The sides as the driver names them (the kit's window stays 1 under the feeder scan type).
  EXPECT_EQ(ReportedSides(r.out), (std::vector<std::string>{"side1.png front", "side2.png front", "side3.png back",
                                                            "side4.png front"}));
  // Every side kept is the page at the scan's resolution, not the blank test's image.
  for (const char* side : {"side1.png", "side2.png", "side3.png", "side4.png"}) {
    const km::test::ReadBack png = km::test::ReadPngFile(Work(side));
    EXPECT_EQ(png.error, "") << side;
    EXPECT_NEAR(png.width, 1165, 4) << side;  // A5 at 200 dpi
    EXPECT_NEAR(png.height, 1654, 4) << side;
  }
}

// The report's lines of the sides dropped as blank, without their share of marks ("sheet 1's back").
std::vector<std::string> DroppedSides(const std::string& report) {
  std::vector<std::string> sides;
  std::istringstream lines(report);
  const std::string said = "dropped as blank: ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(said, 0) == 0) sides.push_back(line.substr(said.size(), line.find(',') - said.size()));
  }
  return sides;
}

TEST_F(ScanBatches, BlankSidesOfBothSheetKindsAreSkipped) {
  // Both sides through the feeder scan type with blank skip, at 150 dpi: after a skipped blank
  // back the next sheet starts on its front, and the batch ends on the empty feeder. Each side
  // dropped is named, and counted: a batch whose every side is blank ends as any other.
  struct Case {
    const char* name;
    const char* sheets;
    std::vector<std::string> sides;    // the report's file and side of each page kept
    std::vector<std::string> dropped;  // the sides the report names dropped
    std::string summary;
  };
  const Case cases[] = {
      {"text/blank then blank/text", "text:a5,blank:a5,blank:a5,text:a5", {"p1.png front", "p2.png back"},
       {"sheet 1's back", "sheet 2's front"}, "2 pages written, 2 blank sides dropped"},
      {"text/blank, text/blank", "text:a5,blank:a5,text:a5,blank:a5", {"p1.png front", "p2.png front"},
       {"sheet 1's back", "sheet 2's back"}, "2 pages written, 2 blank sides dropped"},
      {"every side blank", "blank:a5,blank:a5,blank:a5", {},
       {"sheet 1's front", "sheet 1's back", "sheet 2's front", "sheet 2's back"},
       "0 pages written, 4 blank sides dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder("work"));
    const ScanRun r = Run({"--generate", c.sheets, "--source", "duplex", "--set", "ScanType=3", "--set",
                           "TagBlankSkip=1", "--set", "PageSize=A5", "--resolution",
                           "150", "--batch=p%d.png", "--report"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReportedSides(r.out), c.sides) << r.out;
    EXPECT_EQ(DroppedSides(r.out), c.dropped) << r.out;
    EXPECT_NE(r.err.find("km310-scan: " + c.summary + "\n"), std::string::npos) << r.err;
    for (size_t i = 1; i <= c.sides.size(); ++i) {
      const km::test::ReadBack png = km::test::ReadPngFile(Work("p" + std::to_string(i) + ".png"));
      EXPECT_EQ(png.error, "") << i;
      EXPECT_TRUE(HasInk(png)) << "page " << i << " is a blank side";
    }
  }
}

TEST_F(ScanBatches, ImageFilesAsPaperAndThePageOnTheStandardOutput) {
  // Two grey letter pages at 100 dpi as the paper.
  km::tools::PageImage paper;
  paper.width = 850;
  paper.height = 1100;
  paper.samples = 1;
  paper.bits = 8;
  paper.xDpi = paper.yDpi = 100;
  paper.rows.assign(paper.Stride() * paper.height, 0xE0);
  for (const char* name : {"a.png", "b.png"}) {
    km::tools::PageFile file(Folder("paper") + "/" + name, {km::tools::FileFormat::Png, km::tools::TiffCompression::Lzw, 85});
    file.Add(paper);
    file.Commit();
  }
  const ScanRun r = Run({"--pages", Folder("paper"), "--resolution", "150", "--mode", "gray", "--format", "tiff"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  WriteHostFile(Work("stdout.tif"), r.out);
  const km::test::ReadBack tiff = km::test::ReadTiffFile(Work("stdout.tif"));
  EXPECT_EQ(tiff.pages, 2);
  EXPECT_NEAR(tiff.width, 1275, 10);  // the letter paper at 150 dpi
  EXPECT_NEAR(tiff.height, 1650, 20);
}

// A grey page of `width` x `height` at `dpi` (0: no resolution recorded), each sample `level`.
km::tools::PageImage FlatPage(uint32_t width, uint32_t height, double dpi, uint8_t level) {
  km::tools::PageImage page;
  page.width = width;
  page.height = height;
  page.samples = 1;
  page.bits = 8;
  page.xDpi = page.yDpi = dpi;
  page.rows.assign(page.Stride() * height, level);
  return page;
}

void WritePngPage(const std::string& path, const km::tools::PageImage& page) {
  km::tools::PageFile file(path, {km::tools::FileFormat::Png, km::tools::TiffCompression::Lzw, 85});
  file.Add(page);
  file.Commit();
}

// A side with a few marks (a ticked box, initials) is blank to the blank test at its default level:
// the user is told which side went and how much of it was marked. A lower level (BlankSkipSlice,
// given before or after blank skip) keeps it. A5 page files at 150 dpi: a printed front, a back
// with a box of 12 x 12 dots.
TEST_F(ScanBatches, ASideWithFewMarksDroppedAsBlankIsNamedWithItsMarks) {
  const std::string pages = Folder("marked");
  km::tools::PageImage front = FlatPage(874, 1240, 150, 0xFF);
  for (uint32_t y = 100; y < 400; ++y) std::fill_n(front.rows.begin() + y * front.Stride() + 100, 600, 0);
  WritePngPage(pages + "/01.png", front);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> sides;
    std::string dropped;  // the progress line of the side dropped, or empty
  };
  const Case cases[] = {
      {"the default level", {}, {"p1.png front"}, "dropped as blank: sheet 1's back, 0.013 % marked"},
      {"a box four times larger", {}, {"p1.png front", "p2.png back"}, ""},
      {"a lower level", {"--set", "TagBlankSkip=1", "--set", "BlankSkipSlice=0.001"}, {"p1.png front", "p2.png back"}, ""},
      {"a lower level given first", {"--set", "BlankSkipSlice=0.001", "--set", "TagBlankSkip=1"},
       {"p1.png front", "p2.png back"}, ""},
  };
  const uint32_t boxes[] = {12, 24, 12, 12};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    km::tools::PageImage back = FlatPage(874, 1240, 150, 0xFF);
    for (uint32_t y = 600; y < 600 + boxes[i]; ++y) std::fill_n(back.rows.begin() + y * back.Stride() + 400, boxes[i], 0);
    WritePngPage(pages + "/02.png", back);
    fs::remove_all(Folder("work"));
    std::vector<std::string> args = {"--pages", pages, "--source", "duplex", "--set", "PageSize=A5", "--resolution",
                                     "150", "--batch=p%d.png", "--report", "-p"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.args.empty()) args.insert(args.end(), {"--set", "TagBlankSkip=1"});
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReportedSides(r.out), c.sides) << r.out;
    if (c.dropped.empty()) {
      EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.out.find(c.dropped + "\n"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("km310-scan: " + c.dropped + "\n"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("km310-scan: 1 page written, 1 blank side dropped\n"), std::string::npos) << r.err;
    }
  }
}

// A TIFF file of `pages` pages whose Deflate data does not decode: its headers are good.
void WriteUndecodableTiff(const std::string& path, uint32_t pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const std::vector<uint8_t> garbage(64, 0x7F);
  for (uint32_t page = 0; page < pages; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 400u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 500u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 500u);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFWriteRawStrip(tif, 0, const_cast<uint8_t*>(garbage.data()), static_cast<tmsize_t>(garbage.size()));
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// Page files are decoded as the feeder takes their sheets, not all before the scan: a batch that
// ends before a page whose data does not decode scans as if it were not there; one that reaches it
// stops as the scanner feeds it, the pages written before kept and the file named (exit 2), also
// when blank sides are skipped (the blank side fed in its place is never a page).
TEST_F(ScanBatches, PageFilesAreDecodedAsTheirSheetsAreFed) {
  const std::string pages = Folder("pages");
  km::tools::PageImage inked = FlatPage(400, 500, 200, 0xFF);
  for (uint32_t y = 100; y < 400; y += 20) std::fill_n(inked.rows.begin() + inked.Stride() * y + 50, 300, 0);
  WritePngPage(pages + "/a.png", inked);
  WriteUndecodableTiff(pages + "/b.tif", 3);
  const std::string unreadable = "km310-scan: cannot read the page file " + pages +
                                 "/b.tif: TIFF: cannot decode the page (ZIPDecode: Decoding error at scanline 0); ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    bool pageKept;  // a.png's page written (with blank skip, the driver may hold it when b.tif fails)
  };
  const Case cases[] = {
      {"a batch that ends before it", {"--batch-count", "1"}, 0, "", true},
      {"a batch that reaches it", {}, 2, unreadable + "1 page written\n", true},
      {"a batch that skips blank sides", {"--set", "TagBlankSkip=1"}, 2, unreadable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder("work"));
    std::vector<std::string> args = {"--pages", pages, "--batch=p%d.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.pageKept) {
      EXPECT_EQ(WorkFiles(), std::vector<std::string>{"p1.png"});
      EXPECT_EQ(r.err, c.err);
    } else {
      const std::vector<std::string> files = WorkFiles();
      EXPECT_LE(files.size(), 1u);
      EXPECT_EQ(r.err.rfind(c.err + std::to_string(files.size()) + (files.size() == 1 ? " page" : " pages") +
                                " written\n", 0), 0u) << r.err;
    }
  }
}

// A page file that records no resolution is taken at the scan's, each of its pixels one of the
// page, and the program says so: a black file of 300 x 400 pixels is 300 x 400 dark pixels of the
// page at any resolution. In a set-up file's folder it is taken at the set-up file's dpi.
// An entry of the page folder named as a page that is no file stops the program before anything is
// scanned, the entry named, as a file that cannot be read does: a link to nothing, a FIFO (never
// opened, so nothing waits for a writer) and a folder. Entries of other names are not pages.
TEST_F(ScanBatches, APageEntryThatIsNoFileIsNamed) {
  const std::string pages = Folder("entries");
  WritePngPage(pages + "/01.png", FlatPage(400, 500, 200, 0xFF));
  WritePngPage(pages + "/03.png", FlatPage(400, 500, 200, 0xFF));
  WriteHostFile(pages + "/notes.txt", "not a page\n");
  const std::string second = pages + "/02.png";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string what;
  };
  const Case cases[] = {
      {"a link to nothing", [&] { fs::create_symlink(pages + "/gone.png", second); }, "a link to nothing"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(second.c_str(), 0600), 0); }, "a FIFO"},
      {"a folder", [&] { fs::create_directory(second); }, "a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(second);
    c.make();
    const ScanRun r = Run({"--pages", pages, "--batch=p%d.png"}, "timeout 60 ");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err, "km310-scan: cannot read the page file " + second + ": " + c.what + ", not a page file\n");
    EXPECT_TRUE(WorkFiles().empty());
  }
  fs::remove_all(second);
  const ScanRun r = Run({"--pages", pages, "--batch=p%d.png"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"p1.png", "p2.png"}));
}

// A page file replaced by what is no page file after the check, while the batch runs, is not left
// out: the batch stops as its sheet is fed, the file named with what it has become, the pages
// before it kept.
TEST_F(ScanBatches, APageFileReplacedDuringTheBatchIsNamed) {
  const std::string pages = Folder("replaced");
  for (int i = 1; i <= 8; ++i) WritePngPage(pages + "/0" + std::to_string(i) + ".png", FlatPage(400, 500, 200, 0xFF));
  const std::string last = pages + "/08.png";
  fs::remove(ErrFile());
  const std::string command = Command({"--pages", pages, "--batch=p%d.png", "-p"}, "exec ");
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  for (int i = 0; i < 6000 && ReadHostFile(ErrFile()).find("page 1 ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  fs::remove(last);
  ASSERT_EQ(mkfifo(last.c_str(), 0600), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string err = ReadHostFile(ErrFile());
  EXPECT_NE(err.find("km310-scan: cannot read the page file " + last + ": a FIFO, not a page file; 7 pages written\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(WorkFiles().size(), 7u);
}

// A sheet wider than the feeder's paper path (8.5 in) does not pass it: the scanner stops the
// batch with a paper jam, the pages before it kept, whatever the paper is made of (a generated
// page, one fed turned) and with or without automatic size. A page file that wide at the
// resolution it is fed at (its own, else the scan's) is refused before the scan, named with the
// feeder's width (exit 2). A sheet of the path's width passes.
TEST_F(ScanBatches, ASheetWiderThanTheFeederJams) {
  const std::string wide = Folder("wide");
  WritePngPage(wide + "/01.png", FlatPage(850, 1100, 100, 0xFF));
  WritePngPage(wide + "/02.png", FlatPage(1181, 787, 100, 0xFF));  // 300 x 200 mm
  const std::string unrecorded = Folder("unrecorded");
  WritePngPage(unrecorded + "/01.png", FlatPage(1400, 1100, 0, 0xFF));  // 237 mm at 150 dpi, 178 mm at 200
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    size_t pages;
    std::string refused;  // the message of a page file refused before the scan
  };
  const Case cases[] = {
      {"generated, automatic size",
       {"--generate", "text:a5,text:300x200mm,text:a5", "--set", "TagAutoSize=1"}, 1, 1, ""},
      {"generated", {"--generate", "text:300x200mm"}, 1, 0, ""},
      {"fed turned", {"--generate", "text:a5:90,text:a4:90", "--set", "TagAutoSize=1"}, 1, 1, ""},
      {"a page file", {"--pages", wide}, 2, 0,
       "km310-scan: the page file " + wide + "/02.png is wider than the feeder: 1181 pixels at 100 dpi are 300.0 mm, "
       "the feeder takes 216 mm (8.5 in)\n"},
      {"a page file at the scan's resolution", {"--pages", unrecorded}, 2, 0,
       "km310-scan: a page file records no resolution: taken at 150 dpi, the scan's (" + unrecorded + "/01.png)\n"
       "km310-scan: the page file " + unrecorded + "/01.png is wider than the feeder: 1400 pixels at 150 dpi are "
       "237.1 mm, the feeder takes 216 mm (8.5 in)\n"},
      {"the path's width", {"--generate", "text:letter,skew:legal:3", "--set", "TagAutoSize=1"}, 0, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder("work"));
    std::vector<std::string> args = {"--resolution", "150", "--batch=p%d.png"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(WorkFiles().size(), c.pages);
    if (!c.refused.empty()) {
      EXPECT_EQ(r.err, c.refused);
    } else if (c.exitCode != 0) {
      EXPECT_NE(r.err.find("(-4426); " + std::to_string(c.pages) + (c.pages == 1 ? " page" : " pages") + " written\n"),
                std::string::npos)
          << r.err;
    }
  }
  // The same file at 200 dpi fits.
  fs::remove_all(Folder("work"));
  const ScanRun fits = Run({"--resolution", "200", "--batch=p%d.png", "--pages", unrecorded});
  EXPECT_EQ(fits.exitCode, 0) << fits.err;
  EXPECT_EQ(WorkFiles().size(), 1u);
}

// A sheet longer than the scanner's 14 in (355.6 mm) jams with automatic size, which measures it,
// from its first line past 14 in: none is cut short without a word. Without it the page is the
// scan area's length, the sheet's end not read.
TEST_F(ScanBatches, AnOverLongSheetJamsOnlyWithAutomaticSize) {
  struct Case {
    const char* name;
    std::string sheet;
    std::vector<std::string> args;
    int exitCode;
    size_t pages;
  };
  const Case cases[] = {
      {"automatic size", "text:216x500mm", {"--set", "TagAutoSize=1"}, 1, 0},
      {"automatic size, just past 14 in", "text:216x356mm", {"--set", "TagAutoSize=1"}, 1, 0},
      {"automatic size, 15 in", "text:216x381mm", {"--set", "TagAutoSize=1"}, 1, 0},
      {"the Letter page size", "text:216x500mm", {}, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder("work"));
    std::vector<std::string> args = {"--generate", c.sheet + ",text:a5", "--resolution", "150", "--batch=p%d.pnm"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(WorkFiles().size(), c.pages);
    if (c.exitCode != 0) {
      EXPECT_NE(r.err.find("(-4426); 0 pages written\n"), std::string::npos) << r.err;
    }
    if (c.pages > 0) {
      const km::test::ReadBack page = km::test::ReadPnmFile(Work("p1.pnm"));
      EXPECT_EQ(page.width, 1275u);
      EXPECT_EQ(page.height, 1650u);
    }
  }
  // A page file as long: 381 mm at 100 dpi.
  fs::remove_all(Folder("work"));
  WritePngPage(Folder("long") + "/01.png", FlatPage(850, 1500, 100, 0xFF));
  const ScanRun r = Run({"--pages", Folder("long"), "--resolution", "150", "--set", "TagAutoSize=1", "--batch=p%d.pnm"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("(-4426); 0 pages written\n"), std::string::npos) << r.err;
  EXPECT_EQ(WorkFiles().size(), 0u);
}

// Hole removal without blank skip takes only discs that show through both sides of the sheet, as
// punch holes do: discs printed on a page file stay. With blank skip it takes each hole-like disc
// near the edges of a side, printed ones too.
TEST_F(ScanBatches, HoleRemovalWithoutBlankSkipKeepsDiscsPrintedOnAPage) {
  // A Letter page at 200 dpi with two dark discs of 6 mm, 12 mm in from its left edge, 80 mm apart,
  // and lines of print in its middle, which no blank skip drops.
  km::tools::PageImage printed = FlatPage(1700, 2200, 200, 0xFF);
  for (uint32_t y = 600; y < 1600; y += (y % 40 == 5 ? 35 : 1))
    std::fill_n(printed.rows.begin() + printed.Stride() * y + 400, 900, 0);
  const double mm = 200 / 25.4;
  const std::vector<std::pair<double, double>> discs = {{12 * mm, 1100 - 40 * mm}, {12 * mm, 1100 + 40 * mm}};
  for (const auto& [cx, cy] : discs)
    for (uint32_t y = 0; y < printed.height; ++y)
      for (uint32_t x = 0; x < 200; ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= 9 * mm * mm)
          printed.rows[printed.Stride() * y + x] = 0x28;
  WritePngPage(Folder("printed") + "/01.png", printed);
  for (const bool blankSkip : {false, true}) {
    SCOPED_TRACE(blankSkip ? "with blank skip" : "alone");
    fs::remove_all(Folder("work"));
    std::vector<std::string> args = {"--pages", Folder("printed"), "--mode", "gray", "--set", "TagDeleteHole=1",
                                     "--batch=p%d.pnm"};
    if (blankSkip) args.insert(args.end(), {"--set", "TagBlankSkip=1"});
    const ScanRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const km::test::ReadBack page = km::test::ReadPnmFile(Work("p1.pnm"));
    ASSERT_EQ(page.error, "");
    ASSERT_EQ(page.width, 1700u);
    for (const auto& [cx, cy] : discs) {
      const uint8_t centre = page.rows[page.Stride() * static_cast<size_t>(cy) + static_cast<size_t>(cx)];
      EXPECT_EQ(centre < 128, !blankSkip) << "the disc at (" << cx << ", " << cy << "): " << int{centre};
    }
  }
}

// Hole removal finds holes within 25 mm of the page's edges: a punched sheet narrower than the scan
// area by more than 20 mm keeps those at its side edge, one fed turned so that its holes come at
// its foot keeps them when it is shorter than the area by more than 13 mm, and the program says so
// before the scan, unless the page size is the sheet's or automatic size cuts each page to its
// sheet. Only punched sheets count, and only those of the scanner that scans: the narrow sheet of
// a scanner -d does not select is not told.
TEST_F(ScanBatches, HoleRemovalOnASheetWhoseHolesLieOutOfReachIsTold) {
  const std::string narrow = Folder("files") + "/narrow.cfg";
  const std::string wide = Folder("files") + "/wide.cfg";
  WriteHostFile(narrow, "generate = holes:a5\n");
  WriteHostFile(wide, "generate = holes:a4\n");
  auto told = [](const std::string& sheets, const std::string& first) {
    return "km310-scan: hole removal looks for punch holes within 25 mm of the page's edges: " + sheets +
           " in the scan area (215.9 x 279.4 mm) keeps them farther in, so they stay on " +
           (sheets == "a punched sheet" ? "its" : "their") + " page (" + first +
           "); automatic size (--set TagAutoSize=1) makes each page its sheet's size\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--generate", "holes:a5,holes:a4"}, told("a punched sheet", "148 x 210 mm, its holes 46 mm from the page's left edge")},
      {{"--generate", "holes:a5:270"}, told("a punched sheet", "210 x 148 mm, its holes 143 mm from the page's foot edge")},
      {{"--generate", "holes:a5:180,holes:a5"},
       told("2 punched sheets", "the first: 148 x 210 mm, its holes 46 mm from the page's right edge")},
      {{"--generate", "holes:a5:90"}, ""},
      {{"--generate", "text:a5,holes:a4"}, ""},
      {{"--generate", "holes:a5", "--set", "PageSize=A5"}, ""},
      {{"--generate", "holes:a5:270", "--set", "TagAutoSize=1"}, ""},
      {{"--generate", "holes:a4"}, ""},
      {{"-d", narrow, "-d", wide, "-d", "STI - 0001"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"--resolution", "150", "--set", "TagDeleteHole=1", "-o", "x.tif"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ScanRun r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ScanBatches, APageFileWithoutAResolutionIsTakenAtTheScans) {
  const std::string root = Folder("root");
  const std::string pages = Folder("root/C/pages");
  WritePngPage(pages + "/black.png", FlatPage(300, 400, 0, 0));
  WriteHostFile(Folder("files") + "/pages.cfg", "pages = C:\\pages\ndpi = 100\n");
  struct Case {
    std::vector<std::string> args;
    std::string note;
    double dark;  // pixels
  };
  const Case cases[] = {
      {{"--pages", pages, "--resolution", "150"}, "taken at 150 dpi, the scan's", 300 * 400},
      {{"--pages", pages, "--resolution", "300"}, "taken at 300 dpi, the scan's", 300 * 400},
      {{"-d", Folder("files") + "/pages.cfg", "--resolution", "150"}, "taken at 100 dpi, the set-up file's",
       450 * 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--root", root, "--mode", "gray", "-o", "page.pnm"});
    const ScanRun r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "km310-scan: a page file records no resolution: " + c.note + " (" + pages + "/black.png)\n");
    const km::test::ReadBack page = km::test::ReadPnmFile(Work("page.pnm"));
    ASSERT_EQ(page.error, "");
    const auto dark = std::count_if(page.rows.begin(), page.rows.end(), [](uint8_t v) { return v < 128; });
    EXPECT_NEAR(static_cast<double>(dark), c.dark, c.dark / 100);
  }
}

TEST_F(ScanBatches, BatchCountStopsEarly) {
  const ScanRun r = Run({"--generate", "text:a5,text:a5,text:a5,text:a5", "--batch", "--batch-count", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"out1.pnm", "out2.pnm"}));
}

// ---- Signals, pipes and full disks ------------------------------------------------------------

// Sixty small pages: a batch a signal arrives in the middle of.
std::string ManyPages() {
  std::string list;
  for (int i = 0; i < 60; ++i) list += std::string(i ? "," : "") + "text:a5";
  return list;
}

// SIGTERM in the middle of a batch into one TIFF file: the batch is cancelled through the driver,
// the file is completed with the pages finished, the message says how many, and neither a
// temporary file nor the root is left.
TEST_F(ScanBatches, ASignalCancelsTheBatchAndKeepsThePagesFinished) {
  const std::string command = Command({"--generate", ManyPages(), "--resolution", "150", "-o", "batch.tif", "-p"}, "exec ");
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // Once the second page is in, the signal.
  for (int i = 0; i < 6000 && ReadHostFile(ErrFile()).find("page 2 ") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string err = ReadHostFile(ErrFile());
  const std::string said = "km310-scan: stopped by SIGTERM: the batch is cancelled; ";
  const size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  const int written = std::atoi(err.c_str() + at + said.size());
  EXPECT_GE(written, 2) << err;
  EXPECT_LT(written, 60) << err;
  const km::test::ReadBack tiff = km::test::ReadTiffFile(Work("batch.tif"));
  EXPECT_EQ(tiff.error, "");
  EXPECT_EQ(tiff.pages, written);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"batch.tif"});  // no hidden temporary
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));                      // no root
}

// A first stop signal ends a driver's start that waits for a scanner that does not answer its
// READ (the shading references a scanner that leaves the shading to the driver is asked for as
// the driver starts), well before the transport's 30 seconds: the program ends as stopped.
TEST_F(ScanBatches, AFirstSignalEndsAStartThatWaitsForTheScanner) {
  WriteHostFile(Folder("files") + "/hang.cfg", "raw_shading = yes\ngenerate = text:a5\nhang = 0x28:1:60000\n");
  const std::string command = Command({"-d", Folder("files") + "/hang.cfg", "-o", "page.pnm"}, "exec ");
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // Once its root is made, and a moment for the start to reach the read.
  for (int i = 0; i < 6000 && fs::is_empty(Folder("tmp")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const auto signalled = std::chrono::steady_clock::now();
  kill(pid, SIGINT);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 600 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the first SIGINT did not end the start";
  }
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20)) << "it waited for the time-out";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << ReadHostFile(ErrFile());
  EXPECT_TRUE(fs::is_empty(Folder("tmp"))) << "the root is left";
}

// A second stop signal ends the program at once, even while a request of the driver does not
// return (the scanner hangs on a read of image data for a minute): no temporary page file is
// left, and a multi-page TIFF file keeps the pages finished before it, the program says so (a
// hang on a read of the fourth sheet, three). A hang on the first read, which the driver's start
// sends, ends at the first signal (AFirstSignalEndsAStartThatWaitsForTheScanner).
TEST_F(ScanBatches, ASecondSignalEndsTheProgramInsideAHungRequest) {
  struct Case {
    const char* hang;  // the READ that hangs
    int pages;         // pages finished before it
    std::string said;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"16", 3, "km310-scan: stopped at once by a second SIGINT: batch.tif keeps its 3 finished pages\n", {"batch.tif"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("hang at READ ") + c.hang);
    fs::remove_all(Folder("work"));
    WriteHostFile(Folder("files") + "/hang.cfg", std::string("generate = text:a5, text:a5, text:a5, text:a5\nhang = 0x28:") +
                                                     c.hang + ":60000\n");
    const std::string command = Command({"-d", Folder("files") + "/hang.cfg", "-o", "batch.tif", "-p"}, "exec ");
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Once its root is made and the pages before the hang are in, and a moment for the scan to
    // reach the read.
    const std::string lastPage = "page " + std::to_string(c.pages) + " ";
    for (int i = 0; i < 6000 && (fs::is_empty(Folder("tmp")) ||
                                 (c.pages > 0 && ReadHostFile(ErrFile()).find(lastPage) == std::string::npos));
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.pages > 0 ? 300 : 2000));
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGINT);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 300 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the second SIGINT did not end the program";
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    const std::string err = ReadHostFile(ErrFile());
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(WorkFiles(), c.files) << "no temporary page file is left";
    EXPECT_TRUE(fs::is_empty(Folder("tmp"))) << "the root is left";
    if (c.pages > 0) {
      const km::test::ReadBack tiff = km::test::ReadTiffFile(Work("batch.tif"));
      EXPECT_EQ(tiff.error, "");
      EXPECT_EQ(tiff.pages, c.pages);
    }
  }
}

// Starts the program's shell command; its process id.
pid_t SpawnProgram(const std::string& command) {
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  EXPECT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  return pid;
}

// Waits up to `seconds` for the program to end; false, the program killed, when it does not.
bool ProgramEnded(pid_t pid, int& status, int seconds) {
  pid_t done = 0;
  for (int i = 0; i < seconds * 100 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done != 0) return true;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

// Manual feed: after the last sheet the driver waits for the next one, and the program says so; the
// first stop signal cancels the batch there, the pages finished kept and nothing else left. The
// program is signalled once it says it waits.
TEST_F(ScanBatches, AStopSignalEndsTheWaitForTheNextSheetUnderManualFeed) {
  struct Case {
    const char* feed;
    int signal;
  };
  const Case cases[] = {{"ManualFeedEx=2", SIGINT}, {"ManualFeedEx=3", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed);
    fs::remove_all(Folder("work"));
    fs::remove(ErrFile());
    const std::string command = Command({"--generate", "text:a5,text:a5", "--resolution", "150", "--set", c.feed,
                                         "-o", "fed.tif", "-p"},
                                        "exec ");
    const pid_t pid = SpawnProgram(command);
    const std::string waiting =
        "km310-scan: waiting for the next sheet (manual feed): put it in the feeder, or stop the batch with Ctrl-C\n";
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 12000 && ReadHostFile(ErrFile()).find(waiting) == std::string::npos; ++i) {
      if ((ended = waitpid(pid, &status, WNOHANG) == pid)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ended) << ReadHostFile(ErrFile());
    kill(pid, c.signal);
    ASSERT_TRUE(ProgramEnded(pid, status, 30)) << "the first signal did not end the wait";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    const std::string err = ReadHostFile(ErrFile());
    EXPECT_NE(err.find(std::string("km310-scan: stopped by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                       ": the batch is cancelled; 2 pages written\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(km::test::ReadTiffFile(Work("fed.tif")).pages, 2);
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"fed.tif"});
    EXPECT_TRUE(fs::is_empty(Folder("tmp"))) << "the root is left";
  }
}

// Any other signal that ends the program (SIGQUIT, Ctrl-\ at a terminal; SIGUSR1; a real-time one) ends it as a
// second stop does: a TIFF file keeps the pages finished before it, and neither a temporary page
// file nor the root stays. The scanner hangs on the fourth sheet, so three pages are finished.
TEST_F(ScanBatches, EverySignalThatEndsTheProgramLeavesOnlyTheFinishedPages) {
  WriteHostFile(Folder("files") + "/hang.cfg",
                "generate = text:a5, text:a5, text:a5, text:a5\nhang = 0x28:16:60000\n");
  for (const int signal : {SIGQUIT, SIGUSR1, SIGRTMIN + 2}) {
    SCOPED_TRACE(signal);
    fs::remove_all(Folder("work"));
    fs::remove(ErrFile());
    // No core file of SIGQUIT's in the work folder.
    const std::string command =
        Command({"-d", Folder("files") + "/hang.cfg", "-o", "batch.tif", "-p"}, "ulimit -c 0 && exec ");
    const pid_t pid = SpawnProgram(command);
    for (int i = 0; i < 12000 && ReadHostFile(ErrFile()).find("page 3 ") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, signal);
    int status = 0;
    if (!ProgramEnded(pid, status, 30)) {
      ADD_FAILURE() << "the signal did not end the program";
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    const std::string err = ReadHostFile(ErrFile());
    EXPECT_NE(err.find("km310-scan: stopped at once by "), std::string::npos) << err;
    EXPECT_NE(err.find(": batch.tif keeps its 3 finished pages\n"), std::string::npos) << err;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"batch.tif"}) << "no temporary page file is left";
    EXPECT_EQ(km::test::ReadTiffFile(Work("batch.tif")).pages, 3);
    EXPECT_TRUE(fs::is_empty(Folder("tmp"))) << "the root is left";
  }
}

// The size of the file a running program has open whose link names `part` (its temporary page
// file, or its spool, which has no name), or -1.
long long OpenFileSize(pid_t pid, const std::string& part) {
  std::error_code listed;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", listed)) {
    std::error_code read;
    const std::string target = fs::read_symlink(entry.path(), read).string();
    struct stat st {};
    if (!read && target.find(part) != std::string::npos && stat(entry.path().c_str(), &st) == 0) return st.st_size;
  }
  return -1;
}

// Two stop signals 10 ms apart while a page is being written (a colour Letter page at 300 dpi): the
// pages finished before it are kept whole, the program says how many, and nothing else of the run
// stays. A TIFF file keeps them under its name, the standard output gets them, and a batch of a
// file per page keeps the files written.
TEST_F(ScanBatches, TwoQuickSignalsWhileAPageIsWrittenKeepTheFinishedPages) {
  struct Case {
    const char* name;
    std::vector<std::string> output;
    std::string openFile;  // a file the program writes the pages into, watched until it grows
    std::string said;      // before the number of pages
  };
  const Case cases[] = {
      {"a TIFF file", {"-o", "all.tif"}, "/.all.tif.",
       "km310-scan: stopped at once by a second SIGINT: all.tif keeps its "},
      {"the standard output", {"--format", "tiff"}, "/km310-scan-",
       "km310-scan: stopped at once by a second SIGINT: the standard output keeps its "},
      {"a file per page", {"--batch=p%d.pnm"}, "", "km310-scan: stopped at once by a second SIGINT: "},
  };
  const std::string letters = "text:letter,text:letter,text:letter,text:letter";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder("work"));
    std::vector<std::string> args = {"--generate", letters, "--resolution", "300", "--mode", "color", "-p"};
    args.insert(args.end(), c.output.begin(), c.output.end());
    const std::string command = Command(args, "exec ");
    fs::remove(ErrFile());
    pid_t pid = 0;
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Once two pages are in, and the third is being written.
    for (int i = 0; i < 12000 && ReadHostFile(ErrFile()).find("page 2 ") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const long long before = c.openFile.empty() ? 0 : OpenFileSize(pid, c.openFile);
    for (int i = 0; i < 12000 && !c.openFile.empty() && OpenFileSize(pid, c.openFile) <= before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int status = 0;
    // A loaded machine may let the program end by the first signal before the second comes (a
    // zombie takes the second without a word): what it kept then is checked as the first keeps it.
    if (waitpid(pid, &status, WNOHANG) != pid) {
      kill(pid, SIGINT);
      waitpid(pid, &status, 0);
    }
    const std::string err = ReadHostFile(ErrFile());
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
      const std::string first = "km310-scan: stopped by SIGINT: the batch is cancelled; ";
      const size_t at = err.find(first);
      ASSERT_NE(at, std::string::npos) << err;
      const int written = std::atoi(err.c_str() + at + first.size());
      EXPECT_GE(written, 2) << err;
      if (c.output[0] == "-o") {
        EXPECT_EQ(km::test::ReadTiffFile(Work("all.tif")).pages, written);
      } else if (c.output[0] == "--format") {
        EXPECT_EQ(km::test::ReadTiffFile(OutFile()).pages, written);
      } else {
        EXPECT_EQ(WorkFiles().size(), static_cast<size_t>(written));
      }
      EXPECT_TRUE(fs::is_empty(Folder("tmp"))) << "the root is left";
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    // A second signal that comes once the first has completed the output (a loaded machine) finds
    // its pages written, and says so.
    const bool completed = err.find("km310-scan: stopped by SIGINT: the batch is cancelled; ") != std::string::npos;
    const std::string said = completed ? "km310-scan: stopped at once by a second SIGINT: " : c.said;
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    const int kept = std::atoi(err.c_str() + at + said.size());
    EXPECT_GE(kept, 2) << err;
    if (completed) {
      EXPECT_NE(err.find(std::to_string(kept) + " pages written\n"), std::string::npos) << err;
      if (c.output[0] == "-o") {
        EXPECT_EQ(km::test::ReadTiffFile(Work("all.tif")).pages, kept);
      } else if (c.output[0] == "--format") {
        EXPECT_EQ(km::test::ReadTiffFile(OutFile()).pages, kept);
      } else {
        EXPECT_EQ(WorkFiles().size(), static_cast<size_t>(kept));
      }
    } else if (c.output[0] == "-o" || c.output[0] == "--format") {
      EXPECT_NE(err.find(std::to_string(kept) + " finished pages\n"), std::string::npos) << err;
      // Every page there, the last one whole.
      const km::test::ReadBack last =
          km::test::ReadTiffFile(c.output[0] == "-o" ? Work("all.tif") : OutFile(), static_cast<uint16_t>(kept - 1));
      EXPECT_EQ(last.pages, kept);
      EXPECT_EQ(last.error, "");
      EXPECT_EQ(WorkFiles(), c.output[0] == "-o" ? std::vector<std::string>{"all.tif"} : std::vector<std::string>{});
    } else {
      EXPECT_NE(err.find(std::to_string(kept) + " pages written\n"), std::string::npos) << err;
      std::vector<std::string> files;
      for (int i = 1; i <= kept; ++i) files.push_back("p" + std::to_string(i) + ".pnm");
      EXPECT_EQ(WorkFiles(), files);
    }
    EXPECT_TRUE(fs::is_empty(Folder("tmp"))) << "the root is left";
  }
}

// Stop signals while the finished pages of a TIFF file go to the standard output (a pipe its reader
// has not emptied): the copy is let finish, so the reader gets every page whole, whether the
// second signal ends the program or the two come as one.
TEST_F(ScanBatches, StopSignalsWhileThePagesGoToTheStandardOutputLetThemAllThrough) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  fs::remove(ErrFile());
  const std::string command =
      Command({"--generate", "colour:letter,colour:letter,colour:letter", "--resolution", "150", "--mode", "color",
               "--format", "tiff", "-p"},
              "exec ", " ");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  // Once the last page is in and the pipe is full: the copy waits for its reader.
  int queued = 0;
  for (int i = 0; i < 24000; ++i) {
    if (ReadHostFile(ErrFile()).find("page 3 ") != std::string::npos && ioctl(out[0], FIONREAD, &queued) == 0 &&
        queued >= 60000)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(queued, 60000) << ReadHostFile(ErrFile());
  kill(pid, SIGINT);
  kill(pid, SIGINT);
  std::string tiff;
  char buffer[65536];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    tiff.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) ||
              (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT))
      << status;
  const std::string err = ReadHostFile(ErrFile());
  EXPECT_TRUE(err.find("the standard output keeps its 3 finished pages\n") != std::string::npos ||
              err.find("the batch is cancelled; 3 pages written\n") != std::string::npos)
      << err;
  WriteHostFile(Work("taken.tif"), tiff);
  const km::test::ReadBack last = km::test::ReadTiffFile(Work("taken.tif"), 2);
  EXPECT_EQ(last.error, "");
  EXPECT_EQ(last.pages, 3);
  EXPECT_TRUE(fs::is_empty(Folder("tmp"))) << "the root is left";
}

// The reader of the standard output goes away: the batch ends as after a signal, without a word.
TEST_F(ScanBatches, AClosedPipeEndsTheBatchQuietly) {
  const ScanRun r = Run({"--generate", ManyPages(), "--resolution", "150", "--batch", "--report"}, "",
                        " | head -n 1 >" + ShellQuoted(OutFile()) + "; exit ${PIPESTATUS[0]}");
  EXPECT_EQ(r.exitCode, 128 + SIGPIPE);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("out1.pnm ", 0), 0u) << r.out;
  const std::vector<std::string> files = WorkFiles();
  EXPECT_FALSE(files.empty());
  EXPECT_LT(files.size(), 60u);
  for (const auto& f : files) EXPECT_EQ(f.rfind("out", 0), 0u) << f;  // no hidden temporary
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));
}

// A write that fails is exit 4 with the file named: the standard output on a full device, and a
// TIFF file that reaches the file size limit (as a full disk would), which keeps its finished pages.
TEST_F(ScanBatches, AFailedWriteIsReportedWithThePagesKept) {
  const ScanRun full = Run({"--generate", "text:a5", "--resolution", "150", "--format", "png"}, "", " >/dev/full");
  EXPECT_EQ(full.exitCode, 4);
  EXPECT_EQ(full.err, "km310-scan: cannot write the standard output: No space left on device; 0 pages written\n");

  // Grey letter pages at 150 dpi, uncompressed: 2.1 MB each against a limit of 5 MB.
  const ScanRun limited = Run({"--generate", "text:a5,text:a5,text:a5,text:a5", "--resolution", "150", "--mode", "gray",
                               "--compression", "none", "-o", "big.tif"},
                              "ulimit -f 5000 && ");
  EXPECT_EQ(limited.exitCode, 4);
  EXPECT_EQ(limited.err, "km310-scan: cannot write big.tif: File too large; 2 pages written\n");
  EXPECT_EQ(km::test::ReadTiffFile(Work("big.tif")).pages, 2);
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"big.tif"});
}

}  // namespace
