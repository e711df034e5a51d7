#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "testsupport/TempRoot.h"

namespace {

constexpr const char* kIni = "C:\\cfg\\test.ini";

class ProfileTest : public km::test::TempRootTest {
 protected:
  void Put(const std::string& text) const { km::test::WriteHostFile(m_root.Host(kIni), text); }
  std::string Text() const { return km::test::ReadHostFile(m_root.Host(kIni)); }
  bool Exists() const { return km::test::HostFileExists(m_root.Host(kIni)); }
  // Writers of `processes` processes at once, each of keys of its own.
  void WritersLoseNoKey(int processes, int keys);

  static std::string Get(const char* section, const char* key, const char* def = "?",
                         const char* file = kIni) {
    char buf[256];
    DWORD n = GetPrivateProfileString(section, key, def, buf, sizeof buf, file);
    EXPECT_EQ(n, strlen(buf));
    return buf;
  }
};

// Splits "a\0b\0\0" into its strings.
std::vector<std::string> Split(const char* list) {
  std::vector<std::string> out;
  for (const char* p = list; *p; p += strlen(p) + 1) out.emplace_back(p);
  return out;
}

TEST_F(ProfileTest, ReadsValuesAsTheCallingCodeExpects) {
  Put("; leading comment\r\n"
      "orphan=before any section\r\n"
      "[Scan]\r\n"
      "Plain=value\r\n"
      "  Spaced Key  =   spaced value  \r\n"
      "Quoted=\"  in quotes  \"\r\n"
      "Single='x'\r\n"
      "HalfQuote=\"open\r\n"
      "Equals=a=b\r\n"
      "Empty=\r\n"
      "Bare\r\n"
      ";Hidden=comment\r\n"
      "plain=second occurrence\r\n"
      "[Other]\r\n"
      "Plain=other\r\n"
      "[scan]\r\n"
      "Late=duplicate section\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Scan", "Plain", "value"},
      {"SCAN", "pLAIN", "value"},  // names ignore case; the first occurrence wins
      {"Scan", "Spaced Key", "spaced value"},
      {"Scan", "Quoted", "  in quotes  "},
      {"Scan", "Single", "x"},
      {"Scan", "HalfQuote", "\"open"},
      {"Scan", "Equals", "a=b"},
      {"Scan", "Empty", ""},
      {"Scan", "Bare", ""},
      {"Scan", "Hidden", "?"},
      {"Scan", ";Hidden", "?"},
      {"Scan", "Late", "?"},  // only the first section of a name counts
      {"Other", "Plain", "other"},
      {"Scan", "orphan", "?"},
      {"Missing", "Plain", "?"},
      {"Scan", "Missing", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, DefaultsForMissingFileSectionOrKey) {
  struct Case {
    const char* file;
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } cases[] = {
      {"C:\\cfg\\none.ini", "S", "k", "dflt", "dflt"},
      {"C:\\nofolder\\none.ini", "S", "k", "dflt", "dflt"},
      {kIni, "Nope", "k", "dflt", "dflt"},
      {kIni, "S", "nope", "dflt", "dflt"},
      {kIni, "S", "nope", nullptr, ""},
      {kIni, "S", "nope", "trailing   ", "trailing"},
      {kIni, "S", "k", "dflt", "v"},
  };
  Put("[S]\nk=v\n");
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(Get(c.section, c.key, c.def, c.file), c.expected) << c.file << " " << c.key;
    DWORD expectedError = std::string(c.expected) == "v" ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    EXPECT_EQ(GetLastError(), expectedError) << c.file << " " << c.key;
  }
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\cfg\\none.ini")));
  EXPECT_EQ(Get("S", "k", "d", "C:\\..\\..\\etc\\passwd"), "d");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(ProfileTest, TruncationCounts) {
  Put("[One]\r\nabc=abcdef\r\nk2=2\r\n[Two]\r\n");
  struct Case {
    const char* section;  // null: section names
    const char* key;      // null: key names
    DWORD size;
    DWORD result;
    std::string bytes;  // the buffer's first bytes
    bool cut;
  } cases[] = {
      {"One", "abc", 7, 6, std::string("abcdef\0", 7), false},
      {"One", "abc", 6, 5, std::string("abcde\0", 6), true},
      {"One", "abc", 1, 0, std::string("\0", 1), true},
      {"One", "none", 3, 2, std::string("de\0", 3), true},  // the default is cut the same way
      {nullptr, nullptr, 9, 8, std::string("One\0Two\0\0", 9), false},
      {nullptr, nullptr, 8, 6, std::string("One\0Tw\0\0", 8), true},
      {nullptr, nullptr, 5, 3, std::string("One\0\0", 5), true},
      {nullptr, nullptr, 2, 0, std::string("\0\0", 2), true},
      {"One", nullptr, 8, 7, std::string("abc\0k2\0\0", 8), false},
      {"One", nullptr, 7, 5, std::string("abc\0k\0\0", 7), true},
      {"Two", nullptr, 4, 0, std::string("\0\0", 2), false},
      {"None", nullptr, 4, 0, std::string("\0\0", 2), false},
  };
  for (const auto& c : cases) {
    char buf[16];
    memset(buf, 'X', sizeof buf);
    SetLastError(0);
    DWORD n = GetPrivateProfileString(c.section, c.key, "default", buf, c.size, kIni);
    const std::string what = std::string(c.section ? c.section : "(names)") + "/" +
                              (c.key ? c.key : "(keys)") + " size " + std::to_string(c.size);
    EXPECT_EQ(n, c.result) << what;
    EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes) << what;
    EXPECT_EQ(buf[c.size], 'X') << what << ": wrote past the buffer";
    EXPECT_EQ(GetLastError() == ERROR_MORE_DATA, c.cut) << what;
  }
  char buf[4] = "abc";
  EXPECT_EQ(GetPrivateProfileString("One", "abc", "", buf, 0, kIni), 0u);
  EXPECT_STREQ(buf, "abc");
}

// The 32-bit read: a number past what 32 bits hold is held at the nearest end of that span, never
// wrapped into it.
TEST_F(ProfileTest, IntegersFromLeadingDigits) {
  Put("[N]\nplain=42\nneg=-7\nplus=+5\nmixed=12abc\nword=abc\nempty=\nquoted=\"9\"\nspaced=  8  \n"
      "big=4294967297\nlargest=4294967295\nbigneg=-2147483649\nhex=0x1000\nsci=1e6\n");
  struct Case {
    const char* key;
    UINT expected;
  } cases[] = {
      {"plain", 42},     {"neg", static_cast<UINT>(-7)}, {"plus", 5},    {"mixed", 12},
      {"word", 0},       {"empty", 1234},                {"quoted", 9},  {"spaced", 8},
      {"missing", 1234}, {"big", 0xFFFFFFFF},            {"largest", 0xFFFFFFFF},
      {"bigneg", 0x80000000}, {"hex", 0},                {"sci", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("n", c.key, 1234, kIni), c.expected) << c.key;
  EXPECT_EQ(GetPrivateProfileInt("N", "plain", -1, "C:\\cfg\\none.ini"), static_cast<UINT>(-1));
}

// A number read whole: its leading decimal number as the 32-bit read takes it, at its full value,
// and whether the text holds anything more; none where the 32-bit read answers its default.
TEST_F(ProfileTest, NumbersReadWhole) {
  Put("[N]\nplain=42\nbig=4294967552\nquoted=\"-99999999999\"\nhex=0x1000\nempty=\n");
  struct Case {
    const char* text;
    int64_t value;
    bool whole;
  };
  const Case cases[] = {
      {"42", 42, true},
      {"-7", -7, true},
      {"+5", 5, true},
      {" 8\t", 8, true},
      {"4294967552", 4294967552, true},
      {"99999999999", 99999999999, true},
      {"-4294967297", -4294967297, true},
      {"9223372036854775807", INT64_MAX, true},
      {"9223372036854775808", INT64_MAX, true},
      {"-9223372036854775808", INT64_MIN, true},
      {"123456789012345678901234567890", INT64_MAX, true},
      {"-123456789012345678901234567890", INT64_MIN, true},
      {"1e6", 1, false},
      {"0x1000", 0, false},
      {"12abc", 12, false},
      {"1.5", 1, false},
      {"abc", 0, false},
      {"-", 0, false},
      {"+ 3", 0, false},
  };
  for (const Case& c : cases) {
    const km::platform::ProfileNumber number = km::platform::ReadProfileNumber(c.text);
    EXPECT_EQ(number.llValue, c.value) << c.text;
    EXPECT_EQ(number.bWhole, c.whole) << c.text;
    EXPECT_EQ(number.text, c.text);
  }
  const auto read = [](const char* key) { return km::platform::GetPrivateProfileNumber("n", key, kIni); };
  ASSERT_TRUE(read("big"));
  EXPECT_EQ(read("big")->llValue, 4294967552);
  ASSERT_TRUE(read("quoted"));
  EXPECT_EQ(read("quoted")->llValue, -99999999999);
  EXPECT_EQ(read("quoted")->text, "-99999999999");
  ASSERT_TRUE(read("hex"));
  EXPECT_FALSE(read("hex")->bWhole);
  EXPECT_FALSE(read("empty"));
  EXPECT_FALSE(read("missing"));
  EXPECT_FALSE(km::platform::GetPrivateProfileNumber("N", "plain", "C:\\cfg\\none.ini"));
}

TEST_F(ProfileTest, FirstWriteCreatesFileAndSection) {
  ASSERT_TRUE(CreateDirectory("C:\\cfg", nullptr));
  EXPECT_TRUE(WritePrivateProfileString("Scan", "Mode", "Gray", kIni));
  EXPECT_EQ(Text(), "[Scan]\r\nMode=Gray\r\n");
  EXPECT_TRUE(WritePrivateProfileString("Scan", "DPI", "300", kIni));
  EXPECT_EQ(Text(), "[Scan]\r\nMode=Gray\r\nDPI=300\r\n");
  EXPECT_EQ(Get("scan", "dpi"), "300");

  // Deleting from a file that is not there creates nothing.
  EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, "C:\\cfg\\other.ini"));
  EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, "C:\\cfg\\other.ini"));
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\cfg\\other.ini")));
  // A missing folder is not created.
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "C:\\nofolder\\x.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, kIni));  // flush
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(ProfileTest, RewriteKeepsCommentsOrderAndLineEnds) {
  Put("; settings of the scanner\n"
      "[Scan]\n"
      "; resolution in dpi\n"
      "DPI = 200\n"
      "Mode=Color\n"
      "\n"
      "; paper\n"
      "[Paper]\n"
      "Size=A4\n"
      "[Old]\n"
      "gone=1\n"
      "[Tail]\n"
      "x=1");  // no line end on the last line
  EXPECT_TRUE(WritePrivateProfileString("SCAN", "dpi", "300", kIni));       // replace in place
  EXPECT_TRUE(WritePrivateProfileString("Scan", "Duplex", "1", kIni));      // after the last key
  EXPECT_TRUE(WritePrivateProfileString("Paper", "Size", nullptr, kIni));   // delete a key
  EXPECT_TRUE(WritePrivateProfileString("old", nullptr, nullptr, kIni));    // delete a section
  EXPECT_TRUE(WritePrivateProfileString("New", "k", "v", kIni));            // append a section
  EXPECT_TRUE(WritePrivateProfileString("Scan", "Missing", nullptr, kIni)); // nothing to delete
  EXPECT_EQ(Text(),
            "; settings of the scanner\n"
            "[Scan]\n"
            "; resolution in dpi\n"
            "DPI=300\n"
            "Mode=Color\n"
            "Duplex=1\n"
            "\n"
            "; paper\n"
            "[Paper]\n"
            "[Tail]\n"
            "x=1\n"
            "[New]\n"
            "k=v\n");
}

TEST_F(ProfileTest, LineBreaksAreRefused) {
  Put("[S]\r\nk=v\r\n");
  const std::string before = Text();
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "k", "v\r\n[Injected]\r\nx=1"},
      {"S", "k", "line\nbreak"},
      {"S", "k\r", "v"},
      {"S\n", "k", "v"},
      {"S]\r\n[T", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, kIni)) << c.section;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(WritePrivateProfileSection("S", "a=1\0b=2\n[X]\0", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(WritePrivateProfileSection("S\r", "a=1\0", kIni));
  EXPECT_EQ(Text(), before);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v\n", "C:\\cfg\\new.ini"));
  EXPECT_FALSE(km::test::HostFileExists(m_root.Host("C:\\cfg\\new.ini")));
}

TEST_F(ProfileTest, SectionsReadAndWrittenWhole) {
  Put("[A]\r\n; note\r\nx = 1\r\ny=\"2\"\r\nbare\r\n[B]\r\nz=3\r\n");
  char buf[64];
  DWORD n = GetPrivateProfileSection("a", buf, sizeof buf, kIni);
  EXPECT_EQ(Split(buf), (std::vector<std::string>{"x=1", "y=\"2\"", "bare"}));
  EXPECT_EQ(n, strlen("x=1") + strlen("y=\"2\"") + strlen("bare") + 3);

  n = GetPrivateProfileSection("A", buf, 8, kIni);  // cut: size-2, two NULs
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buf, 8), std::string("x=1\0y=\0\0", 8));
  n = GetPrivateProfileSection("None", buf, 16, kIni);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  EXPECT_TRUE(WritePrivateProfileSection("A", "p=9\0q=8\0", kIni));
  EXPECT_TRUE(WritePrivateProfileSection("C", "r=7\0", kIni));
  EXPECT_EQ(Text(), "[A]\r\n; note\r\np=9\r\nq=8\r\n[B]\r\nz=3\r\n[C]\r\nr=7\r\n");
  EXPECT_TRUE(WritePrivateProfileSection("b", nullptr, kIni));
  EXPECT_EQ(Text(), "[A]\r\n; note\r\np=9\r\nq=8\r\n[C]\r\nr=7\r\n");

  n = GetPrivateProfileSectionNames(buf, sizeof buf, kIni);
  EXPECT_EQ(Split(buf), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(n, 4u);
  n = GetPrivateProfileSectionNames(buf, 3, kIni);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(std::string(buf, 3), std::string("A\0\0", 3));
}

TEST_F(ProfileTest, BareNamesLiveInTheWindowsFolder) {
  EXPECT_EQ(km::platform::ProfilePath("setscan.ini"), "C:\\Windows\\setscan.ini");
  EXPECT_EQ(km::platform::ProfilePath("D:\\x.ini"), "D:\\x.ini");
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "v", "setscan.ini"));
  EXPECT_EQ(km::test::ReadHostFile(m_root.Host("C:\\Windows\\setscan.ini")), "[S]\r\nk=v\r\n");
  EXPECT_EQ(Get("S", "k", "?", "SETSCAN.INI"), "v");

  EXPECT_TRUE(WriteProfileString("Ports", "COM1", "9600"));
  char buf[16];
  EXPECT_EQ(GetProfileString("ports", "com1", "", buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "9600");
  EXPECT_EQ(GetProfileInt("Ports", "COM1", 0), 9600u);
  EXPECT_TRUE(km::test::HostFileExists(m_root.Host("C:\\Windows\\win.ini")));
}

TEST_F(ProfileTest, WritesReplaceTheFileWhole) {
  Put("[S]\r\nk=v\r\n");
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "w", kIni));
  WIN32_FIND_DATA fd;
  HANDLE h = FindFirstFile("C:\\cfg\\*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, "test.ini");
  EXPECT_FALSE(FindNextFile(h, &fd)) << "left behind: " << fd.cFileName;
  FindClose(h);

  ASSERT_TRUE(SetFileAttributes(kIni, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "x", kIni));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Get("S", "k"), "w");
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "x", "C:\\..\\..\\escape.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Rewrites a host file in place (same inode), keeping or not its modification time.
void RewriteInPlace(const std::string& host, const std::string& bytes, bool keepTime) {
  struct stat st;
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  int fd = open(host.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (keepTime) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
  }
  close(fd);
}

// Reads are served from what was kept of a file only while the file is as it was: each change
// behind the reader's back, even one that keeps the size and the modification time, shows at the
// next read, and so does a file made where a name was looked up and not found. The files are made a few seconds before the first read so that their times alone
// could vouch for them.
TEST_F(ProfileTest, KeptFilesFollowEveryChange) {
  struct Case {
    const char* name;
    const char* file;
    bool existsAtFirst;
    std::function<void(const std::string& host, const std::string& file)> change;
    const char* expected;
    bool viaLink = false;  // the name is a link to "t.ini" beside it, which holds the text
  } cases[] = {
      {"write through the api", "C:\\api\\p.ini", true,
       [](const std::string&, const std::string& file) {
         EXPECT_TRUE(WritePrivateProfileString("S", "k", "new", file.c_str()));
       },
       "new"},
      {"rewrite in place, same size", "C:\\inplace\\p.ini", true,
       [](const std::string& host, const std::string&) {
         RewriteInPlace(host, "[S]\r\nk=new\r\n", false);
       },
       "new"},
      {"rewrite in place, time put back", "C:\\sametime\\p.ini", true,
       [](const std::string& host, const std::string&) {
         RewriteInPlace(host, "[S]\r\nk=new\r\n", true);
       },
       "new"},
      {"replaced by another file", "C:\\replaced\\p.ini", true,
       [](const std::string& host, const std::string&) {
         km::test::WriteHostFile(host + ".tmp", "[S]\r\nk=new\r\n");
         ASSERT_EQ(std::rename((host + ".tmp").c_str(), host.c_str()), 0);
       },
       "new"},
      {"deleted", "C:\\deleted\\p.ini", true,
       [](const std::string& host, const std::string&) { ASSERT_EQ(unlink(host.c_str()), 0); },
       "?"},
      {"created", "C:\\created\\p.ini", false,
       [](const std::string& host, const std::string&) {
         km::test::WriteHostFile(host, "[S]\r\nk=new\r\n");
       },
       "new"},
      {"created in other case", "C:\\othercase\\Mixed.ini", false,
       [this](const std::string&, const std::string&) {
         km::test::WriteHostFile(m_root.Host("C:\\othercase\\mIXED.INI"), "[S]\r\nk=new\r\n");
       },
       "new"},
      {"target of a link replaced", "C:\\linked\\p.ini", true,
       [](const std::string& host, const std::string&) {
         const std::string target = host.substr(0, host.rfind('/')) + "/t.ini";
         km::test::WriteHostFile(target + ".tmp", "[S]\r\nk=new\r\n");
         ASSERT_EQ(std::rename((target + ".tmp").c_str(), target.c_str()), 0);
       },
       "new", true},
  };
  for (const auto& c : cases) {  // each in a folder of its own, so that no case changes another's
    std::string host = m_root.Host(c.file);
    const std::string folder = host.substr(0, host.rfind('/'));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    if (!c.existsAtFirst) continue;
    if (c.viaLink) {
      ASSERT_EQ(symlink("t.ini", host.c_str()), 0);
    }
    km::test::WriteHostFile(c.viaLink ? folder + "/t.ini" : host, "[S]\r\nk=old\r\n");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* before = c.existsAtFirst ? "old" : "?";
    EXPECT_EQ(Get("S", "k", "?", c.file), before);
    EXPECT_EQ(Get("S", "k", "?", c.file), before);
    c.change(m_root.Host(c.file), c.file);
    EXPECT_EQ(Get("S", "k", "?", c.file), c.expected);
    EXPECT_EQ(GetPrivateProfileInt("S", "missing", 7, c.file), 7u);
    EXPECT_EQ(Get("S", "k", "?", c.file), c.expected);
  }
}

// ---- Several processes on one file ----

// The exit status of a child process running `body` (its exit code; 128 + the signal that ended
// it, such as SIGALRM after `seconds`).
int InChildProcess(unsigned seconds, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Hosts on one root write their settings at the same time: each write reads the file, changes it
// and writes it back, and no process writes back a file without the others' keys. Each waits for
// the lock in turn: none gives up while newcomers take it.
TEST_F(ProfileTest, ProcessesWritingOneFileLoseNoKey) {
  const struct {
    int iProcesses;
    int iKeys;
  } kCases[] = {{2, 50}, {10, 100}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.iProcesses);
    WritersLoseNoKey(c.iProcesses, c.iKeys);
  }
}

void ProfileTest::WritersLoseNoKey(int processes, int kKeys) {
  Put("[S]\r\n");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> writers(static_cast<size_t>(processes));
  for (int p = 0; p < processes; ++p) {
    writers[p] = fork();
    ASSERT_GE(writers[p], 0);
    if (writers[p] == 0) {
      close(start[1]);
      char c;
      while (read(start[0], &c, 1) < 0 && errno == EINTR) {
      }  // both start together: the pipe closes
      int failed = 0;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "p" + std::to_string(p) + "_" + std::to_string(k);
        failed += WritePrivateProfileString("S", key.c_str(), std::to_string(k).c_str(), kIni) ? 0 : 1;
      }
      _exit(failed ? 1 : 0);
    }
  }
  close(start[0]);
  close(start[1]);
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int p = 0; p < processes; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "p" + std::to_string(p) + "_" + std::to_string(k);
      EXPECT_EQ(Get("S", key.c_str()), std::to_string(k)) << key;
    }
  }
}

// The folder's write lock is a file of this user in the root's lock folder that nobody else may
// open: one who may only read the settings folder cannot hold the writes up (a lock on the folder
// itself), and a lock file of another user or one that is not a regular file refuses the write.
TEST_F(ProfileTest, OnlyThisUserCanHoldTheSettingsWriteLock) {
  Put("[S]\r\nk=v\r\n");
  const std::string folder = m_root.Host("C:\\cfg");
  const std::string lockFile = m_root.HostPath() + "/.mutex/.profile-%2FC%2Fcfg";
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "w", kIni));
  struct stat st {};
  ASSERT_EQ(stat(lockFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());

  // A reader's lock on the folder, as another user who may list it could take.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folderFd, 0);
  ASSERT_EQ(flock(folderFd, LOCK_EX | LOCK_NB), 0);
  // A lock file others were let read keeps no such mode.
  ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
  const int status = InChildProcess(5, [] { return WritePrivateProfileString("S", "k", "x", kIni) ? 0 : 1; });
  EXPECT_EQ(status, 0) << "a reader of the folder held the write up";
  close(folderFd);
  EXPECT_EQ(Get("S", "k"), "x");
  ASSERT_EQ(stat(lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const struct {
    const char* pszCase;
    std::function<int()> make;
  } kRefused[] = {
      {"a FIFO", [&lockFile] { return mkfifo(lockFile.c_str(), 0600); }},
      {"a link", [&lockFile] { return symlink("/dev/null", lockFile.c_str()); }},
      {"a file of another user",
       [&lockFile] {
         if (geteuid() != 0) return -1;
         km::test::WriteHostFile(lockFile, "");
         return chown(lockFile.c_str(), 65534, 65534);
       }},
  };
  for (const auto& c : kRefused) {
    std::filesystem::remove(lockFile);
    if (c.make() != 0) continue;  // another user's file needs root to make
    SCOPED_TRACE(c.pszCase);
    const int refused = InChildProcess(5, [] {
      if (WritePrivateProfileString("S", "k", "y", kIni) || GetLastError() != ERROR_ACCESS_DENIED) return 1;
      if (WritePrivateProfileSection("S", "k=y\0", kIni) || GetLastError() != ERROR_ACCESS_DENIED) return 2;
      return 0;
    });
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(Get("S", "k"), "x");
  }
  std::filesystem::remove(lockFile);
}

// A writer killed in the middle of a write leaves its temporary beside the file; the next write
// there removes it, and leaves those of writers still running.
TEST_F(ProfileTest, AWriteRemovesTheTemporariesOfWritersThatDied) {
  Put("[S]\r\nk=v\r\n");
  const std::string folder = m_root.Host("C:\\cfg");
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  struct Case {
    const char* name;
    std::string file;
    bool stays;
    time_t age = 0;  // seconds
  };
  const Case cases[] = {
      {"of a writer that has ended", ".km-write-" + std::to_string(gone) + "-a1B2c3", false},
      {"of a writer still running", ".km-write-" + std::to_string(getppid()) + "-d4E5f6", true},
      {"unnamed, two hours old", ".km-write-Gh7iJ8", false, 2 * 60 * 60},
      {"unnamed, a minute old", ".km-write-Kl9mN0", true, 60},
      {"another file", "km-write-" + std::to_string(gone) + "-a1B2c3", true},
  };
  for (const Case& c : cases) {
    const std::string path = folder + "/" + c.file;
    km::test::WriteHostFile(path, "[S]\r\nk=ha");
    if (c.age) {
      struct timespec times[2];
      times[0].tv_sec = times[1].tv_sec = time(nullptr) - c.age;
      times[0].tv_nsec = times[1].tv_nsec = 0;
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << c.name;
    }
  }
  EXPECT_TRUE(WritePrivateProfileString("S", "k", "w", kIni));
  EXPECT_EQ(Get("S", "k"), "w");
  for (const Case& c : cases) EXPECT_EQ(km::test::HostFileExists(folder + "/" + c.file), c.stays) << c.name;
}

// A settings file replaced by a FIFO, a device or a folder is neither waited on nor replaced:
// reads give the default and writes fail, with ERROR_ACCESS_DENIED, and the entry stays as it is.
TEST_F(ProfileTest, ASettingsFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  ASSERT_TRUE(CreateDirectory("C:\\cfg", nullptr));
  const std::string host = m_root.Host(kIni);
  struct Case {
    const char* name;
    std::function<int()> make;
    mode_t type;
  };
  const Case cases[] = {
      {"a FIFO", [&host] { return mkfifo(host.c_str(), 0600); }, S_IFIFO},
      {"a link to a device", [&host] { return symlink("/dev/null", host.c_str()); }, S_IFCHR},
      {"a folder", [&host] { return mkdir(host.c_str(), 0700); }, S_IFDIR},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.make(), 0) << c.name;
    // In a process of its own, ended after 10 seconds: a read that waits for a FIFO's writer
    // would wait for ever.
    const int status = InChildProcess(10, [] {
      char buf[8];
      if (GetPrivateProfileString("S", "k", "def", buf, sizeof buf, kIni) != 3 || std::string(buf) != "def") return 1;
      if (GetLastError() != ERROR_ACCESS_DENIED) return 2;
      if (GetPrivateProfileInt("S", "k", 7, kIni) != 7u) return 3;
      if (WritePrivateProfileString("S", "k", "v", kIni) || GetLastError() != ERROR_ACCESS_DENIED) return 4;
      if (WritePrivateProfileSection("S", "k=v\0", kIni) || GetLastError() != ERROR_ACCESS_DENIED) return 5;
      return 0;
    });
    EXPECT_EQ(status, 0) << c.name;
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    std::filesystem::remove(host);
  }
}

}  // namespace
