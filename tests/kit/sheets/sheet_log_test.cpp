// The window-structure log of a sheet's layout: the file setscan.ini names, its head, a block of
// every window per pass, the tab control's adjusted rectangle and tabs, the tail.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "SheetTestDriver.h"
#include "kit/base/SDKIniFile.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"
#include "platform/ui/tabcontrol.h"

namespace {

using namespace sheettest;

// Checks the XML log of a sheet's windows, first byte for byte on a small window tree built by
// hand, then on a sheet that is really run. The log is switched on by the PropertysheetLog key,
// which must be written before the layout opens its log. Each call of LogWindows adds one windows
// block; the head and the closing tag appear once, around all the blocks.
constexpr char kLogPath[] = "C:\\Temp\\sheet.xml";

// Builds the expected text of one window entry. The handle is cut to 32 bits and printed as eight
// hexadecimal digits, and the edges are printed in the order left, top, right, bottom.
std::string Entry(HWND hwnd, const std::string& title, const std::string& cls, int level, const RECT& r) {
  char text[1024];
  std::snprintf(text, sizeof(text),
                "\t\t\t<window>\n\t\t\t\t<handle>%08x</handle>\n\t\t\t\t<title><![CDATA[%s]]></title>\n"
                "\t\t\t\t<class><![CDATA[%s]]></class>\n\t\t\t\t<level>%d</level>\n\t\t\t\t<left>%d</left>\n"
                "\t\t\t\t<top>%d</top>\n\t\t\t\t<right>%d</right>\n\t\t\t\t<bottom>%d</bottom>\n\t\t\t</window>\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)), title.c_str(), cls.c_str(), level, r.left,
                r.top, r.right, r.bottom);
  return text;
}

RECT ScreenRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

class SheetLogTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    CreateDirectory("C:\\Temp", nullptr);
  }
  std::string LogFile() { return km::test::ReadHostFile(m_root.Host(kLogPath)); }
};

TEST_F(SheetLogTest, EveryPassWritesTheSheetsWindowsAndTheTabControlsTabs) {
  SDKIniWriteString("Scanner", "PropertysheetLog", kLogPath);
  HWND sheet = CreateWindowEx(0, "STATIC", "Sheet", WS_POPUP, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD, 5, 5, 200, 150, sheet, nullptr, nullptr, nullptr);
  for (const char* name : {"Scan", "Image", "Other"}) {
    std::string text = name;
    TCITEM item{TCIF_TEXT, 0, 0, text.data(), 0, 0, 0};
    // Index 9 is past the end, so each tab is appended and the order stays Scan, Image, Other.
    SendMessage(tab, TCM_INSERTITEM, 9, reinterpret_cast<LPARAM>(&item));
  }
  HWND panel = CreateWindowEx(0, "STATIC", "", WS_CHILD, 0, 160, 300, 20, sheet, nullptr, nullptr, nullptr);
  // A grandchild of the sheet: it shows the difference between the flat list, which leaves it out,
  // and the tree, which has it at level 2.
  HWND label = CreateWindowEx(0, "STATIC", "a]]>b", WS_CHILD, 2, 2, 40, 10, panel, nullptr, nullptr, nullptr);
  {
    // The inner scope ends the layout's life before the file is read, so that the closing tag has
    // been written.
    CSheetLayout layout;
    layout.OpenLog(nullptr);
    // Set by hand because no sheet is run here; the passes start from this window.
    layout.m_hwndSheet = sheet;
    layout.LogWindows();
    layout.LogWindows();
  }
  // The tab control's entries: its own, the sheet's rectangle adjusted to a window rectangle,
  // then each tab moved by that rectangle's corner.
  RECT adjusted = ScreenRect(sheet);
  // With TRUE the message takes the rectangle as a display area and enlarges it in place to the
  // window rectangle around it.
  SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&adjusted));
  // The parameter sets the level of the tab control's own entry, 0 in the flat list and 1 in the
  // tree. The adjusted rectangle and the tabs are at level 3 in both.
  auto tabEntries = [&](int level) {
    std::string s = Entry(tab, "", "SysTabControl32", level, ScreenRect(tab));
    s += Entry(tab, "AdjustRect - TRUE", "SysTabControl32", 3, adjusted);
    const char* names[] = {"Scan", "Image", "Other"};
    for (int i = 0; i < 3; ++i) {
      RECT r{};
      SendMessage(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      // A tab's rectangle is relative to the tab control; with adjusted.left at 6, a tab at 2 is
      // logged at 8.
      OffsetRect(&r, adjusted.left, adjusted.top);
      s += Entry(tab, names[i], "SysTabControl32", 3, r);
    }
    return s;
  };
  std::string pass = "\t\t<windows>\n";
  pass += Entry(sheet, "Sheet", "Static", 0, ScreenRect(sheet));  // the flat list, all at level 0
  pass += tabEntries(0);
  pass += Entry(panel, "", "Static", 0, ScreenRect(panel));
  pass += Entry(sheet, "Sheet", "Static", 0, ScreenRect(sheet));  // the tree
  pass += tabEntries(1);
  pass += Entry(panel, "", "Static", 1, ScreenRect(panel));
  pass += Entry(label, "a]]>b", "Static", 2, ScreenRect(label));
  pass += "\t\t</windows>\n";
  // Two passes over unchanged windows must give two identical blocks.
  EXPECT_EQ(LogFile(), "<?xml version=\"1.0\"?>\n\t<windowlist>\n" + pass + pass + "\t</windowlist>\n");
  DestroyWindow(sheet);
}

TEST_F(SheetLogTest, ASheetLaidOutWritesTheLogOnlyWithTheKey) {
  SheetModule module("LOG.DLL", {}, R"(
dialog PAGE 0 0 120 60
  caption "Page"
  font 8 "MS Sans Serif"
end
)");
  SheetDriverC driver;
  // The run without the key has to come first: a file left by the other run would make the check
  // for its absence fail.
  for (bool withKey : {false, true}) {
    SCOPED_TRACE(withKey);
    if (withKey) SDKIniWriteString("Scanner", "PropertysheetLog", kLogPath);
    km::platform::ui::ModalScript script;
    script.Command(IDOK);
    EXPECT_EQ(driver.RunPropertySheet(nullptr, "Log", "PAGE", 0, 0, nullptr), 0);
    EXPECT_EQ(km::test::HostFileExists(m_root.Host(kLogPath)), withKey);
  }
  const std::string log = LogFile();
  // rfind with position 0 can match only at the start, so this tests the beginning of the log.
  EXPECT_EQ(log.rfind("<?xml version=\"1.0\"?>\n\t<windowlist>\n\t\t<windows>\n", 0), 0u);
  // Shows that the pass also reached the tab control of a sheet that was really laid out.
  EXPECT_NE(log.find("AdjustRect - TRUE"), std::string::npos);
}

}  // namespace
