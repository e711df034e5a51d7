// km310-info run as a user runs it: its own temporary root or one given, its output, its errors
// and exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using km::test::ReadHostFile;
using km::test::WriteHostFile;

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of the text. Within single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Fixture that runs the program through the shell and collects its exit code, output and errors.
// What it makes lies under the test's temporary root and goes with it. The runs of one test share
// the tmp folder and overwrite the same out.txt and err.txt, so Run reads both before it returns.
class InfoProgram : public km::test::TempRootTest {
 protected:
  // A folder of the test for the program's roots and temporary folders.
  std::string Folder(const std::string& name) const {
    const fs::path path = fs::path(m_root.HostPath()) / name;
    fs::create_directories(path);
    return path.string();
  }
  // Runs the program with the arguments, without the root of this process (KM310_ROOT); its
  // temporary folders go to <test>/tmp.
  Outcome Run(const std::vector<std::string>& args) const {
    const std::string out = m_root.HostPath() + "/out.txt";
    const std::string err = m_root.HostPath() + "/err.txt";
    // With TMPDIR inside the test's root, a test can tell from an empty tmp folder that no
    // temporary root was left behind.
    std::string command = "env -u KM310_ROOT TMPDIR=" + Quoted(Folder("tmp")) + " " + Quoted(KM_INFO_PROGRAM);
    for (const auto& a : args) command += " " + Quoted(a);
    command += " >" + Quoted(out) + " 2>" + Quoted(err);
    const int status = std::system(command.c_str());
    Outcome o;
    // -1 stands for a shell that did not exit normally, so it cannot be mistaken for one of the
    // program's exit codes.
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadHostFile(out);
    o.err = ReadHostFile(err);
    return o;
  }
};

TEST_F(InfoProgram, PrintsTheScannerAndTheTagTable) {
  const Outcome o = Run({"--root", Folder("root")});
  EXPECT_NE(o.out.find("Scanner\n  model    "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\n  product  "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("id      name"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("0x050A  ScannerID"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("0x0601  Config_1"), std::string::npos) << o.out;
  // Either outcome passes, depending on whether the driver starts. The checks above hold for both,
  // because the scanner block and the tag table are expected even after a failed start.
  if (o.exitCode == 0) {
    EXPECT_NE(o.out.find("model    \"Tarvex KM-310\""), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("0x011A  XResolution"), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
  } else {
    // A driver that opens but does not start: the failure with the driver's text, then the tags
    // the opened driver answers for.
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("starting the driver failed: "), std::string::npos) << o.err;
    // Only the beginning of the code is matched, so any number that starts with -45 will do.
    EXPECT_NE(o.err.find(" (-45"), std::string::npos) << o.err;
  }
}

TEST_F(InfoProgram, PrintsOneTag) {
  struct Case {
    const char* id;
    std::vector<std::string> lines;
  };
  // Ids are taken in hex or decimal: 1537 is 6 * 256 + 1 and comes back as 0x0601. The last id is
  // well formed but not supported, so it is still printed, with an error line in place of a value.
  const Case cases[] = {
      {"0x50A", {"id       0x050A (1290)\n", "name     ScannerID\n", "type     text\n", "value    \""}},
      {"1537", {"id       0x0601 (1537)\n", "name     Config_1\n", "choices  "}},
      {"0x7777", {"id       0x7777 (30583)\n", "name     ?\n", "error    The setting is not supported. (-4502)\n"}},
  };
  for (const auto& c : cases) {
    const Outcome o = Run({"--root", Folder("root"), "--tag", c.id});
    for (const auto& line : c.lines) EXPECT_NE(o.out.find(line), std::string::npos) << c.id << ":\n" << o.out;
    // The heading of the full table must be missing when one tag is asked for.
    EXPECT_EQ(o.out.find("Tags ("), std::string::npos) << c.id;
  }
  // An unsupported tag ends with 1, unlike a malformed id, which CommandLine expects to end with
  // 2.
  EXPECT_EQ(Run({"--root", Folder("root"), "--tag", "0x7777"}).exitCode, 1);
}

TEST_F(InfoProgram, ADriverLibraryThatCannotBeLoadedIsASetupError) {
  const std::string notALibrary = Folder("files") + "/KM310.so";
  WriteHostFile(notALibrary, "not a shared object");
  struct Case {
    std::string library;
    std::string message;
  };
  // The first path names no file and the second a file of plain text, so one case fails before the
  // load and the other in it; both must end with 3 and print nothing to stdout.
  const Case cases[] = {
      {Folder("files") + "/libKM310.so", "km310-info: missing file: " + Folder("files") + "/libKM310.so\n"},
      {notALibrary, "km310-info: cannot load KM310.DLL"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run({"--root", Folder("root"), "--library", c.library});
    EXPECT_EQ(o.exitCode, 3) << c.library;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(InfoProgram, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string stream;  // "out" or "err"
    std::string text;
  };
  // The tag ids cover both ends of the range: 0 is refused, and so is 0x10000, one past the
  // largest 16-bit value.
  const Case cases[] = {
      {{"--help"}, 0, "out", "Usage: km310-info [options]\n"},
      {{"--bogus"}, 2, "err", "km310-info: unknown option: --bogus\n\nUsage: km310-info"},
      {{"--tag", "zz"}, 2, "err", "km310-info: not a tag id: zz\n"},
      {{"--tag", "0x10000"}, 2, "err", "km310-info: not a tag id: 0x10000\n"},
      {{"--tag", "0"}, 2, "err", "km310-info: not a tag id: 0\n"},
      {{"--root"}, 2, "err", "km310-info: --root needs a value\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = Run(c.args);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.args[0];
    const std::string& text = c.stream == "out" ? o.out : o.err;
    // Searching backwards from position 0 can match only at the very start, so the text must come
    // first on its stream, while anything may follow it.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
  }
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));  // no root was made for a bad command line
}

TEST_F(InfoProgram, TheTemporaryRootGoesUnlessKept) {
  Run({"--tag", "0x50A"});
  EXPECT_TRUE(fs::is_empty(Folder("tmp")));

  const Outcome kept = Run({"--tag", "0x50A", "--keep-root"});
  const std::string marker = "km310-info: root kept at ";
  const size_t at = kept.err.find(marker);
  ASSERT_NE(at, std::string::npos) << kept.err;
  // The path runs from the end of the marker to the end of that line, hence the newline's position
  // less the start and the marker's length.
  const std::string root = kept.err.substr(at + marker.size(), kept.err.find('\n', at) - at - marker.size());
  EXPECT_EQ(fs::path(root).parent_path(), fs::path(Folder("tmp")));
  EXPECT_TRUE(fs::exists(root + "/C/Windows/System32/KM310.so"));
  EXPECT_TRUE(fs::exists(root + "/C/Windows/System32/sti.so"));
  EXPECT_TRUE(fs::exists(root + "/C/Program Files/Tarvex Imaging/Shared Files/ruvpanel.so"));
  const std::string settings = ReadHostFile(root + "/C/Windows/setscan.ini");
  EXPECT_NE(settings.find("Model=Tarvex KM-310"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Connection=STI - 0000"), std::string::npos) << settings;
}

TEST_F(InfoProgram, AGivenRootKeepsItsOwnSettings) {
  const std::string root = Folder("root");
  // Only Connection is set beforehand, so the run has to add Model yet leave Connection as
  // written, where a new root gets STI - 0000.
  WriteHostFile(root + "/C/Windows/setscan.ini", "[KM310]\nConnection=SCSI 2\n");
  Run({"--root", root, "--tag", "0x50A"});
  const std::string settings = ReadHostFile(root + "/C/Windows/setscan.ini");
  EXPECT_NE(settings.find("Connection=SCSI 2"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Model=Tarvex KM-310"), std::string::npos) << settings;
  EXPECT_TRUE(fs::exists(root + "/C/Windows/System32/KM310.so"));  // a given root stays
}

}  // namespace
