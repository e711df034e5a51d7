// km310-scan run as a user runs it, from a test: a folder of the test for its work, its
// temporary folders and roots, the program's exit code and what it printed.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/TempRoot.h"

namespace km::test {

struct ScanRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class ScanProgram : public TempRootTest {
 protected:
  // A folder of the test (for roots, temporary folders and output).
  std::string Folder(const std::string& name) const {
    const std::filesystem::path path = std::filesystem::path(m_root.HostPath()) / name;
    std::filesystem::create_directories(path);
    return path.string();
  }
  // The shell command that runs the program in the folder "work" with the arguments, without the
  // root of this process (KM310_ROOT), its temporary folders in <test>/tmp and its output in
  // out.txt and err.txt; `before` comes first in the same shell (a ulimit, an exec), `after` takes
  // the standard output in place of out.txt (a pipe, a device). In the sanitizer build the
  // program's leak check leaves thread-local storage out, as the test programs' own does: the
  // maker's modules keep thread-local data, and GCC 12's leak checker can fault walking it at exit.
  std::string Command(const std::vector<std::string>& args, const std::string& before = {},
                      const std::string& after = {}) const {
    std::string command = "cd " + ShellQuoted(Folder("work")) + " && " + before +
                          "env -u KM310_ROOT LSAN_OPTIONS=use_tls=0:print_suppressions=0 TMPDIR=" +
                          ShellQuoted(Folder("tmp")) + " " + m_environment + ShellQuoted(KM_SCAN_PROGRAM);
    for (const auto& a : args) command += " " + ShellQuoted(a);
    return command + " 2>" + ShellQuoted(ErrFile()) + (after.empty() ? " >" + ShellQuoted(OutFile()) : after);
  }
  std::string OutFile() const { return m_root.HostPath() + "/out.txt"; }
  std::string ErrFile() const { return m_root.HostPath() + "/err.txt"; }
  // Runs that command (in bash) and takes what it printed.
  ScanRun Run(const std::vector<std::string>& args, const std::string& before = {}, const std::string& after = {}) const {
    const std::string out = OutFile();
    const std::string err = ErrFile();
    const std::string command = "/bin/bash -c " + ShellQuoted(Command(args, before, after));
    const int status = std::system(command.c_str());
    ScanRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = km::test::ReadHostFile(out);
    r.err = km::test::ReadHostFile(err);
    return r;
  }
  std::string Work(const std::string& name) const { return Folder("work") + "/" + name; }
  // Variables of the program's environment before its own ("KM310_ROOT=/x TMPDIR=/y "), which
  // replace the test's.
  std::string m_environment;
  // Every entry of "work", hidden ones too.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Folder("work"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace km::test
