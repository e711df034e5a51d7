// The open-file dialog: one file or several from the folder shown, a name that does not exist
// refused with the dialog kept open, a cancel, and a result too large for the caller's buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "platform/ui/snapshot.h"
#include "testsupport/TempRoot.h"

namespace {

using km::platform::ui::ModalScript;

// Pairs of a label and a pattern, each ended by a zero; the literal's own final zero makes the
// double zero that closes the list. Filters count from 1, so index 2 is "All files".
constexpr char kFilter[] = "Presets (*.QPF)\0*.QPF\0All files\0*.*\0";

class OpenFileTest : public km::test::TempRootTest {
 protected:
  OpenFileTest() {
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "the dialog was left waiting"; });
    km::platform::ClearMessageBoxJournal();
    // The checks here are EXPECT, as the ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_TRUE(CreateDirectory("C:\\Scans", nullptr));
    for (const char* name : {"C:\\Scans\\one.QPF", "C:\\Scans\\two.QPF"}) {
      HANDLE file = CreateFile(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      EXPECT_NE(file, INVALID_HANDLE_VALUE);
      CloseHandle(file);
    }
    m_ofn.lStructSize = sizeof m_ofn;
    m_ofn.lpstrFilter = kFilter;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_buffer;
    m_ofn.nMaxFile = sizeof m_buffer;
    m_ofn.lpstrInitialDir = "C:\\Scans";
    m_ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  }
  ~OpenFileTest() override { km::platform::ui::SetModalStallHandler(nullptr); }

  // Types the names into the dialog and presses Open.
  static void Choose(ModalScript& script, const char* typed) {
    // Only the pointer is captured and it is read when the dialog runs, so the text must live
    // until GetOpenFileName returns.
    script.Then([typed](HWND dlg) { SetDlgItemText(dlg, IDC_OFN_FILENAME, typed); }).Command(IDOK);
  }
  // The zero-separated texts of the result.
  std::vector<std::string> Result() const {
    std::vector<std::string> texts;
    // An empty text ends the list, so the result needs two zeros at its end. Each step skips a
    // text and its zero: after "C:\Scans" that is 8 + 1 = 9 characters.
    for (const char* p = m_buffer; *p; p += texts.back().size() + 1) texts.emplace_back(p);
    return texts;
  }

  char m_buffer[512] = "";
  OPENFILENAME m_ofn{};
};

TEST_F(OpenFileTest, OneOrSeveralFilesFromTheFolderShown) {
  struct Case {
    const char* typed;
    std::vector<std::string> result;
    // The offset is 9 in both forms: "C:\Scans" has 8 characters, followed by a backslash for one
    // file or a zero for several.
    WORD offset;
  } cases[] = {
      {"one.QPF", {"C:\\Scans\\one.QPF"}, 9},
      {"  C:\\Scans\\two.QPF ", {"C:\\Scans\\two.QPF"}, 9},
      {"\"one.QPF\" \"two.QPF\"", {"C:\\Scans", "one.QPF", "two.QPF"}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ModalScript script;
    Choose(script, c.typed);
    ASSERT_TRUE(GetOpenFileName(&m_ofn));
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(m_ofn.nFileOffset, c.offset);
  }
}

TEST_F(OpenFileTest, ShowsTheFolderAndTheFilter) {
  std::string folder, filter, caption;
  ModalScript script;
  // Capturing by reference works because the step runs inside GetOpenFileName, while these locals
  // still exist.
  script.Then([&](HWND dlg) {
    char text[128];
    GetDlgItemText(dlg, IDC_OFN_FOLDER, text, sizeof text);
    folder = text;
    GetDlgItemText(dlg, IDC_OFN_FILTER, text, sizeof text);
    filter = text;
    GetWindowText(dlg, text, sizeof text);
    caption = text;
    ASSERT_TRUE(km::platform::ui::SaveWindowPng(dlg, ::testing::TempDir() + "open_file.png"));
  });
  script.Command(IDCANCEL);
  m_ofn.nFilterIndex = 2;
  EXPECT_FALSE(GetOpenFileName(&m_ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);  // a cancel is no error
  EXPECT_EQ(folder, "C:\\Scans");
  EXPECT_EQ(filter, "All files");
  EXPECT_EQ(caption, "Open");
}

TEST_F(OpenFileTest, ANameThatIsNotThereKeepsTheDialogOpen) {
  // Each case is refused for a different reason, and each has to leave the dialog open.
  const struct {
    const char* typed;
    DWORD flags;
  } cases[] = {
      {"\"one.QPF\" \"three.QPF\"", m_ofn.Flags},
      {"\"one.QPF\" \"two.QPF\"", OFN_FILEMUSTEXIST},  // several names where one is allowed
      {"\"one.QPF\" \"C:\\Scans\\two.QPF\"", m_ofn.Flags},  // a folder in a list of names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The journal is emptied for every case, so the single entry expected below comes from this
    // refusal.
    km::platform::ClearMessageBoxJournal();
    m_ofn.Flags = c.flags;
    bool open = false;
    ModalScript script;
    Choose(script, c.typed);
    // This step runs after Open was pressed, so it finds a window only if the refusal kept the
    // dialog. The cancel then closes it.
    script.Then([&](HWND dlg) { open = IsWindow(dlg); }).Command(IDCANCEL);
    EXPECT_FALSE(GetOpenFileName(&m_ofn));
    EXPECT_TRUE(open);
    EXPECT_EQ(km::platform::MessageBoxJournal().size(), 1u);
  }
}

TEST_F(OpenFileTest, AResultLargerThanTheBufferFails) {
  // "C:\Scans\one.QPF" takes 16 characters and a zero, 17 in all, which cannot fit in 8.
  m_ofn.nMaxFile = 8;
  ModalScript script;
  Choose(script, "one.QPF");
  EXPECT_FALSE(GetOpenFileName(&m_ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);

  // The wrong structure size is reported in place of the small buffer, although nMaxFile is still
  // 8.
  m_ofn.lStructSize = 4;
  EXPECT_FALSE(GetOpenFileName(&m_ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

}  // namespace
