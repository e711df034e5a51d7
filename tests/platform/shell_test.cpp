// ShellExecute: every request entered in the journal with the answer the shell would give, and
// nothing opened.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/shell.h"
#include "platform/ui/window.h"
#include "testsupport/TempRoot.h"

namespace {

// The journal is reached through free functions and not owned by the fixture, so it is cleared
// before each test; otherwise the count at the end would include earlier requests.
class ShellJournalTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::TempRootTest::SetUp();
    km::platform::ClearShellJournal();
    ASSERT_TRUE(CreateDirectory("C:\\Docs", nullptr));
    // The file stays empty, since only its existence decides the answer.
    HANDLE file = CreateFile("C:\\Docs\\readme.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
};

TEST_F(ShellJournalTest, EachRequestIsJournaledWithTheShellsAnswer) {
  struct Case {
    const char* verb;
    const char* file;
    const char* directory;
    bool opens;
    INT_PTR error;
  } cases[] = {
      {"open", "C:\\Docs\\readme.txt", nullptr, true, 0},
      {nullptr, "readme.txt", "C:\\Docs", true, 0},
      {"open", "C:\\Docs", nullptr, true, 0},
      {"open", "https://example.com/km310", nullptr, true, 0},
      {"open", "C:\\Docs\\missing.txt", nullptr, false, SE_ERR_FNF},
      {"open", "", nullptr, false, SE_ERR_FNF},
      {"open", "C:\\..\\..\\etc\\passwd", nullptr, false, SE_ERR_PNF},
      {"frobnicate", "C:\\Docs\\readme.txt", nullptr, false, SE_ERR_NOASSOC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The returned handle is really a number: above 32 means success, and lower values are error
    // codes.
    const auto answer = reinterpret_cast<INT_PTR>(ShellExecute(nullptr, c.verb, c.file, "-x", c.directory, SW_SHOWNORMAL));
    if (c.opens)
      EXPECT_GT(answer, 32);
    else
      EXPECT_EQ(answer, c.error);
    // Held in a local so that the reference to its last entry stays valid through the checks.
    const auto journal = km::platform::ShellJournal();
    ASSERT_FALSE(journal.empty());
    const km::platform::ShellRequest& r = journal.back();
    // A null verb or directory is journaled as an empty string.
    EXPECT_EQ(r.verb, c.verb ? c.verb : "");
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.parameters, "-x");
    EXPECT_EQ(r.directory, c.directory ? c.directory : "");
    EXPECT_EQ(r.show, SW_SHOWNORMAL);
    EXPECT_EQ(r.answer, answer);
  }
  // Refused requests are entered too, so all eight cases count, not just the four that open.
  EXPECT_EQ(km::platform::ShellJournal().size(), sizeof cases / sizeof cases[0]);
  km::platform::ClearShellJournal();
  EXPECT_TRUE(km::platform::ShellJournal().empty());
}

}  // namespace
