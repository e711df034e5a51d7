// Help topics of the driver's dialogs through the help library.
#include "driver/helpers/HelpFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/ui/help.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::HelpDll;
using km::driver::HelpDriverC;
using km::driver::RuvPanelC;

// A driver with one open dialog, whose window handle 0x1234 is compared but not used as a window.
// The test sets dialogId to choose which dialog that is; another handle gives 0, the id of no
// dialog.
class FakeHelpDriver : public HelpDriverC {
 public:
  RuvPanelC* HelpScanPanel() override { return panel; }
  HWND CurrentDialogWindow() override { return reinterpret_cast<HWND>(0x1234); }
  int32_t FindDialogId(HWND hWnd) override { return hWnd == reinterpret_cast<HWND>(0x1234) ? dialogId : 0; }
  RuvPanelC* panel = nullptr;
  int32_t dialogId = 0;
};

class HelpTest : public km::test::TempRootTest {
 protected:
  // Reads the log that help requests leave in the temporary folder. GetTempPath ends its path with
  // a backslash, so the file name is simply appended. With no log file the text is empty, which
  // stands for no request.
  std::string HelpRequests() {
    char temp[MAX_PATH] = "";
    GetTempPath(sizeof(temp), temp);
    auto host = km::platform::MapPath(std::string(temp) + "ruvhelp.log");
    return host && km::test::HostFileExists(*host) ? km::test::ReadHostFile(*host) : std::string();
  }
  void PutHelpFile(const char* windowsPath) {
    std::string host = m_root.Host(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    km::test::WriteHostFile(host, "help");
  }
};

TEST(HelpContextTest, ContextOfEachDialog) {
  // Several dialogs may share a topic, as 2 and 5 share 102. The rows from dialog 0 on have none
  // and must give 0, among them gaps such as 3 and 21 and the negative id.
  struct Case {
    int32_t dialog;
    uint32_t context;
  } cases[] = {{2, 102}, {5, 102}, {4, 201},  {6, 203},  {7, 103},  {8, 104},  {10, 101}, {12, 301},
               {13, 302}, {14, 107}, {15, 108}, {17, 106}, {20, 105}, {22, 105}, {25, 109}, {26, 111},
               {27, 112}, {28, 110}, {30, 401}, {35, 401}, {31, 402}, {32, 403}, {36, 403}, {33, 404},
               {37, 404}, {34, 405}, {0, 0},    {1, 0},    {3, 0},    {21, 0},   {38, 0},   {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(km::driver::DefaultHelpContextId(c.dialog), c.context) << c.dialog;
  EXPECT_EQ(km::driver::SetLocaleEnable(), 1);
}

TEST_F(HelpTest, TopicOfTheCurrentDialogOrTheContents) {
  km::test::InstallMakerModule(m_root, "ruvhelp.so");
  PutHelpFile("C:\\Help\\KM310.HLP");
  HelpDll help;
  ASSERT_TRUE(help.IsLoaded());
  FakeHelpDriver driver;
  RuvPanelC panel(nullptr);
  panel.SetHelpFile("C:\\Help\\KM310.HLP");
  driver.panel = &panel;

  driver.dialogId = 7;
  EXPECT_EQ(km::driver::ShowHelpTopic(nullptr, {&driver, driver.FindDialogId(driver.CurrentDialogWindow())}, help),
            0);
  driver.dialogId = 0;  // not registered: the contents
  EXPECT_EQ(km::driver::ShowHelpTopic(nullptr, {&driver, 0}, help), 0);
  // Each line starts with the WinHelp command and the context. Dialog 7 maps to 103, sent with
  // HELP_CONTEXT, which is 1; dialog 0 has no context, so the contents are opened with
  // HELP_FINDER, which is 11.
  EXPECT_EQ(HelpRequests(), "1 103 0 C:\\Help\\KM310.HLP\r\n11 0 0 C:\\Help\\KM310.HLP\r\n");

  // A help file that is not there is refused by the library; the driver still answers 0.
  panel.SetHelpFile("C:\\Help\\MISSING.HLP");
  EXPECT_EQ(km::driver::ShowHelpTopic(nullptr, {&driver, 7}, help), 0);
  EXPECT_FALSE(help.RuvHelpA(nullptr, "C:\\Help\\MISSING.HLP", HELP_CONTEXT, 103));
  // Quitting needs no file, so a null name is accepted here.
  EXPECT_TRUE(help.RuvHelpA(nullptr, nullptr, HELP_QUIT, 0));
}

TEST_F(HelpTest, WithoutDriverPanelOrLibrary) {
  PutHelpFile("C:\\Help\\KM310.HLP");
  FakeHelpDriver driver;
  HelpDll none;
  EXPECT_FALSE(none.IsLoaded());
  // -1 is the answer for a missing driver; with a driver the answer is 0, whether or not help
  // could be shown.
  EXPECT_EQ(km::driver::ShowHelpTopic(nullptr, {nullptr, 7}, none), -1);
  EXPECT_EQ(km::driver::ShowHelpTopic(nullptr, {&driver, 7}, none), 0) << "no scan panel";
  RuvPanelC panel(nullptr);
  panel.SetHelpFile("C:\\Help\\KM310.HLP");
  driver.panel = &panel;
  EXPECT_EQ(km::driver::ShowHelpTopic(nullptr, {&driver, 7}, none), 0);
  EXPECT_EQ(HelpRequests(), "") << "no help file from the panel";
}

TEST_F(HelpTest, WithoutTheLibraryHelpGoesToTheHelpViewer) {
  PutHelpFile("C:\\Help\\KM310.HLP");
  HelpDll none;
  ASSERT_FALSE(none.IsLoaded());
  const BOOL viaDll = none.RuvHelpA(nullptr, "C:\\Help\\KM310.HLP", HELP_CONTEXT, 103);
  // Copied before the viewer's own call below, which writes to the same log.
  const std::string once = HelpRequests();
  EXPECT_EQ(viaDll, WinHelp(nullptr, "C:\\Help\\KM310.HLP", HELP_CONTEXT, 103));
  // Two equal requests must leave the first text twice.
  EXPECT_EQ(HelpRequests(), once + once) << "the same request as the viewer's own";
}

}  // namespace
