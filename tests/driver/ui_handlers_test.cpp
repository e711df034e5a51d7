// The model's exported dialog handlers, its open-dialog table and the slider trackbars, on a
// driver started through ZonMain; the About and configure dialogs through their host requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/ProfileFunctions.h"
#include "driver/object/MakerFolders.h"
#include "driver/settings/DialogLibrary.h"
#include "driver/settings/DropOutDialog.h"
#include "driver/ui/DialogWindowHelpers.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/ui/commctrl.h"
#include "support/TransportTest.h"
#include "ui_dialogs_fixture.h"

namespace {

using km::driver::ModelDialogs;

class ModelHandlersTest : public uitest::ModelDialogUiTest {
 protected:
  void TearDown() override {
    for (HWND window : m_windows)
      if (IsWindow(window)) DestroyWindow(window);
    uitest::ModelDialogUiTest::TearDown();
  }
  // A top-level window standing in for a dialog of the model.
  HWND NewWindow() {
    HWND window = CreateWindowEx(0, "STATIC", "dialog", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 10, 200,
                                 100, nullptr, nullptr, nullptr, nullptr);
    m_windows.push_back(window);
    return window;
  }
  int32_t Call(const std::string& name, HWND window) {
    km::driver::ModelDialogHandler handler = Handler(name);
    EXPECT_NE(handler, nullptr) << name;
    return handler ? handler(&Driver(), window) : -1;
  }
  int32_t IdOf(HWND window) { return Driver().FindDialogId(window); }
  OpenDialogRegistry& Table() { return Driver().m_OpenDialogs; }

  std::vector<HWND> m_windows;
};

// Every dialog with an id: three windows started enter its id; the exit of one takes out only
// that one; the exit-cancel (no window) frees every entry of the id. Dialogs of id 0 make no
// entry and export no exit handlers.
TEST_F(ModelHandlersTest, StartsEnterTheirIdAndExitCancelFreesEveryEntryOfIt) {
  StartSimulated();
  for (const km::driver::ModelDialogInfo& info : ModelDialogs()) {
    SCOPED_TRACE(info.pszName);
    const std::string base = std::string("_") + info.pszName + "_";
    const int32_t id = info.lDialogId;
    HWND a = NewWindow(), b = NewWindow(), c = NewWindow();
    for (HWND window : {a, b, c}) EXPECT_EQ(Call(base + "start@8", window), 0);
    if (id == 0) {
      for (HWND window : {a, b, c}) EXPECT_EQ(IdOf(window), 0);
      EXPECT_EQ(Handler(base + "exit@8"), nullptr);
      EXPECT_EQ(Handler(base + "exitcancel@8"), nullptr);
      continue;
    }
    for (HWND window : {a, b, c}) EXPECT_EQ(IdOf(window), id);
    EXPECT_EQ(Call(base + "exit@8", a), 0);
    EXPECT_EQ(IdOf(a), 0);
    EXPECT_EQ(IdOf(b), id);
    EXPECT_EQ(Call(base + "exitcancel@8", nullptr), 0);
    EXPECT_EQ(IdOf(b), 0);
    EXPECT_EQ(IdOf(c), 0);
    EXPECT_FALSE(Table().IsDialogOpen(id));
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ModelHandlersTest, SheetNoticesEndTheHostRequestAndRescanAnswers) {
  StartSimulated();
  for (const char* notice : {"_OnSDKDialogClose@8", "_OnSDKDialogCancel@8"}) {
    Driver().pM->m_iDialogKind = 2;
    EXPECT_EQ(Call(notice, nullptr), 0);
    EXPECT_EQ(Driver().pM->m_iDialogKind, 0) << notice;
  }
  Driver().pM->m_iDialogKind = 1;
  EXPECT_EQ(Call("_OnSDKDialogOpen@8", nullptr), 0);
  EXPECT_EQ(Driver().pM->m_iDialogKind, 1);
  // Rescan is an action: the bus is searched again, nothing is kept.
  EXPECT_EQ(Call("SDKRescanFunc", nullptr), 0);
  EXPECT_TRUE(Boxes().empty());
}

// Whether the settings dialog or the More settings are active: the host's request being served,
// or one of their dialogs open however it was opened (MOREDIALOG from the settings dialog too);
// the kit's running of the More or Area request is no settings dialog.
TEST_F(ModelHandlersTest, TheDialogQuestionsAnswerTheRequestOrTheOpenDialog) {
  StartSimulated();
  struct Case {
    const char* pszDialog;  // started and open, or none
    int32_t lRequest;       // the host's request being served
    bool bKitDialog;        // the kit runs a dialog for a host request
    bool bSet, bMore;
  } cases[] = {
      {nullptr, 0, false, false, false},
      {nullptr, 0, true, false, false},
      {nullptr, 1, true, true, false},
      {nullptr, 2, true, false, true},
      {"SETDIALOG", 0, false, true, false},
      {"EXTENDEDDIALOG", 0, false, true, false},
      {"TAB_BASIC_SETTING", 0, false, true, false},
      {"TAB_TWAIN_BASIC_SETTING", 0, false, true, false},
      {"MOREDIALOG", 1, false, true, true},
      {"MOREDIALOG", 0, false, false, true},
      {"TAB_HOSTDIRECT_BASIC_SETTING", 0, false, false, true},
      {"AREADIALOG", 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.pszDialog ? c.pszDialog : "no dialog") << ", request " << c.lRequest
                                    << (c.bKitDialog ? ", the kit's dialog" : ""));
    Driver().pM->m_iDialogKind = c.lRequest;
    Driver().m_bInDialog = c.bKitDialog ? 1 : 0;
    const std::string base = c.pszDialog ? std::string("_") + c.pszDialog + "_" : std::string();
    if (c.pszDialog) {
      ASSERT_EQ(Call(base + "start@8", NewWindow()), 0);
    }
    EXPECT_EQ(Driver().IsSetDialogActive(), c.bSet);
    EXPECT_EQ(Driver().IsSetMoreDialogActive(), c.bMore);
    if (c.pszDialog && Handler(base + "exitcancel@8")) Call(base + "exitcancel@8", nullptr);
  }
  Driver().pM->m_iDialogKind = 0;
  Driver().m_bInDialog = 0;

  // Through the host's requests: each answers while its dialog runs, and neither once it ended.
  struct Request {
    uint16_t wCode;
    bool bSet, bMore;
  };
  for (const Request& r : {Request{ZON_DRV_SET_DIALOG, true, false}, Request{ZON_DRV_SET_MORE, false, true}}) {
    SCOPED_TRACE(r.wCode);
    bool bSet = !r.bSet, bMore = !r.bMore;
    km::platform::ui::ModalScript script;
    script.Then([&](HWND) {
      bSet = Driver().IsSetDialogActive();
      bMore = Driver().IsSetMoreDialogActive();
    });
    script.Command(IDCANCEL);
    Send(r.wCode);
    EXPECT_EQ(bSet, r.bSet);
    EXPECT_EQ(bMore, r.bMore);
    EXPECT_FALSE(Driver().IsSetDialogActive());
    EXPECT_FALSE(Driver().IsSetMoreDialogActive());
    EXPECT_EQ(Driver().pM->m_iDialogKind, 0);
  }
}

// The warning a basic page's exit would show: a line for each setting that stands in the way.
TEST_F(ModelHandlersTest, TheScanConflictWarningNamesWhatToChange) {
  StartSimulated();
  auto set = [&](const char* name, const char* text) {
    SDKTagBaseC* tag = Driver().FindTagByName(name);
    ASSERT_NE(tag, nullptr) << name;
    tag->SetValueText(0, text, 0);
  };
  set("ModeEx", "Black and White");
  set("ScanSide", "Simplex");
  set("XResolution", "200 dpi");
  std::string text = km::driver::ScanConflictWarning(Driver());
  EXPECT_EQ(text.rfind("With the present setting, it is not possible to scan.", 0), 0u) << text;
  EXPECT_NE(text.find("Please reduce the dots per inch.\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Please reduce the size or the scanning area.\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Please change the mode."), std::string::npos) << text;
  EXPECT_EQ(text.find("Please change scanning side."), std::string::npos) << text;

  set("ModeEx", "24-bit Color");
  set("ScanSide", "Duplex");
  text = km::driver::ScanConflictWarning(Driver());
  EXPECT_NE(text.find("Please change the mode.\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Please change scanning side.\r\n"), std::string::npos) << text;
  EXPECT_TRUE(Boxes().empty());
}

// ---- The open-dialog table ----

TEST_F(ModelHandlersTest, AFortiethWindowIsNotEntered) {
  StartSimulated();
  for (int i = 0; i < OpenDialogRegistry::kEntries; ++i) Driver().RegisterDialog(NewWindow(), 2);
  std::vector<HWND> before;
  for (const auto& entry : Table().entries) before.push_back(entry.hWnd);
  HWND extra = NewWindow();
  Driver().RegisterDialog(extra, 3);
  std::vector<HWND> after;
  for (const auto& entry : Table().entries) after.push_back(entry.hWnd);
  EXPECT_EQ(after, before);
  EXPECT_EQ(IdOf(extra), 0);
  EXPECT_FALSE(Table().IsDialogOpen(3));
}

TEST_F(ModelHandlersTest, TheTwoPagesOfId33LeaveTogether) {
  StartSimulated();
  // By the other page's exit-cancel, and by a sheet page's exit (no window).
  for (const char* end : {"_TAB_TWAIN_OTHERS_SETTING_exitcancel@8", "_TAB_OTHERS_SETTING_exit@8"}) {
    SCOPED_TRACE(end);
    HWND a = NewWindow(), b = NewWindow();
    Call("_TAB_OTHERS_SETTING_start@8", a);
    Call("_TAB_TWAIN_OTHERS_SETTING_start@8", b);
    EXPECT_EQ(Table().FindDialogWindow(33), a);
    EXPECT_EQ(Call(end, nullptr), 0);
    EXPECT_EQ(IdOf(a), 0);
    EXPECT_EQ(IdOf(b), 0);
    EXPECT_EQ(Table().FindDialogWindow(33), nullptr);
  }
}

TEST_F(ModelHandlersTest, ADestroyedWindowIsNotOpenUntilAnExitClearsItsEntry) {
  StartSimulated();
  HWND gone = NewWindow(), kept = NewWindow();
  Driver().RegisterDialog(gone, 20);
  Driver().RegisterDialog(kept, 22);
  DestroyWindow(gone);
  EXPECT_FALSE(Table().IsDialogOpen(20));
  EXPECT_EQ(Table().FindDialogWindow(20), gone);  // the entry still holds its slot
  Driver().UnregisterDialog(kept, 22);
  EXPECT_EQ(Table().FindDialogWindow(20), nullptr);
}

// "SetWndProc" 0 in the model's options keeps the dialog's own procedure.
TEST_F(ModelHandlersTest, SetWndProcDecidesWhetherTheDriverProcedureStandsInFront) {
  StartSimulated();
  for (const char* option : {"1", "0"}) {
    SCOPED_TRACE(option);
    km::driver::SettingsIni::WriteString("Options", "SetWndProc", option);
    HWND window = NewWindow();
    const LONG_PTR own = GetWindowLongPtr(window, GWLP_WNDPROC);
    Driver().RegisterDialog(window, 2);
    const bool replaced = option[0] == '1';
    EXPECT_EQ(GetProp(window, "RuvPrevWndProc") != nullptr, replaced);
    EXPECT_EQ(GetWindowLongPtr(window, GWLP_WNDPROC) != own, replaced);
    Driver().UnregisterDialog(window, 2);
  }
}

// ---- The host's requests ----

class AboutBoxTest : public ModelHandlersTest,
                     public testing::WithParamInterface<bool> {};  // a scanner on Still Image

TEST_P(AboutBoxTest, ShowsSimulationModeOnlyForTheBuiltInSimulation) {
  const bool bScanner = GetParam();
  if (bScanner)
    StartOnScanner(Usb());
  else
    StartSimulated();
  std::string name, count;
  km::platform::ui::ModalScript script;
  script.Then([&](HWND about) {
    name = ItemText(about, km::driver::kItemAboutScanner);
    count = ItemText(about, km::driver::kItemAboutCount);
    km::test::SaveSnapshot(about, bScanner ? "km310_about_scanner" : "km310_about_simulation");
  });
  script.Command(IDOK);
  EXPECT_EQ(Send(0x121), 0);
  EXPECT_EQ(script.Remaining(), 0u);
  if (bScanner) {
    EXPECT_TRUE(!count.empty() && std::all_of(count.begin(), count.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        << count;
    EXPECT_NE(name, "Tarvex KM-310");
    EXPECT_NE(name, "Unknown");
  } else {
    EXPECT_EQ(count, "Simulation Mode");
    EXPECT_EQ(name, "Tarvex KM-310");
  }
  EXPECT_TRUE(Boxes().empty());
}
INSTANTIATE_TEST_SUITE_P(Connections, AboutBoxTest, testing::Bool());

TEST_F(ModelHandlersTest, ACancelledConfigureDialogRestoresTheDefaultPageSize) {
  StartSimulated();
  SDKTagBaseC* tag = Driver().FindTagByName("DefaultPageSize");
  ASSERT_NE(tag, nullptr);
  const std::string before = tag->GetAscii();
  std::string other;
  {
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    for (int32_t i = 0; i < holder->GetCount() && other.empty(); ++i)
      if (before != holder->GetAscii(i)) other = holder->GetAscii(i);
  }
  ASSERT_FALSE(other.empty());
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    km::platform::ui::ModalScript script;
    script.Then([&](HWND) { tag->SetAscii(other.c_str()); });
    script.Command(button);
    EXPECT_EQ(Send(ZON_DRV_CONFIGURE), 0);
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(std::string(tag->GetAscii()), button == IDOK ? other : before);
  }
}

// The configure dialog builds its device list afresh: a list the host had built before is thrown
// away. With the developer keys (Shift and Control) held, a list built then also offers the
// simulated connection, which a list built before does not hold.
TEST_F(ModelHandlersTest, TheConfigureDialogBuildsItsDeviceListAfresh) {
  StartOnScanner(Usb());
  auto devices = [this] {
    std::vector<std::string> texts;
    int32_t count = 0;
    EXPECT_EQ(Send(ZON_CHOICE_GET_COUNT, 0x601, reinterpret_cast<uintptr_t>(&count)), 0);
    for (int32_t i = 0; i < (count & 0xFFFF); ++i) {
      char text[256] = "";
      EXPECT_EQ(Send(ZON_CHOICE_GET_ASCII, 0x601 | (static_cast<uint32_t>(i) << 16), reinterpret_cast<uintptr_t>(text)),
                0);
      texts.push_back(text);
    }
    return texts;
  };
  const std::vector<std::string> before = devices();
  ASSERT_EQ(before.size(), 1u);
  km::platform::SetKeyState(VK_SHIFT, true);
  km::platform::SetKeyState(VK_CONTROL, true);
  EXPECT_EQ(devices(), before);  // the list built before is reused
  km::platform::ui::ModalScript script;
  script.Command(IDCANCEL);
  EXPECT_EQ(Send(ZON_DRV_CONFIGURE), 0);
  km::platform::ResetKeyboard();
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(devices(), (std::vector<std::string>{"Tarvex KM-310 on None", before[0]}));
}

// Every dialog request of the host opens its dialog with its controls bound (no refusal) and
// ends by Cancel.
TEST_F(ModelHandlersTest, TheHostsDialogRequestsOpenAndCancel) {
  StartSimulated();
  const struct {
    uint16_t wCode;
    const char* pszSnapshot;
  } kRequests[] = {
      {ZON_DRV_SET_DIALOG, "km310_request_settings"}, {0x121, "km310_request_about"},
      {ZON_DRV_CONFIGURE, "km310_request_configure"}, {ZON_DRV_SET_MORE, "km310_request_more"},
      {0x124, "km310_request_area"},
  };
  for (const auto& request : kRequests) {
    SCOPED_TRACE(request.pszSnapshot);
    km::platform::ui::ModalScript script;
    script.Then([&](HWND window) { km::test::SaveSnapshot(window, request.pszSnapshot); });
    script.Command(IDCANCEL);
    const int32_t result = Send(request.wCode);
    EXPECT_TRUE(result == 0 || result == ZON_ERR_CANCEL) << result;
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_FALSE(Table().IsAnyDialogOpen());
  }
}

// The maker's utility, in a folder whose path holds blanks, starts as one program: its path is a
// single argument however many blanks it has.
TEST_F(ModelHandlersTest, TheScannerUtilityStartsFromItsPathAsOneArgument) {
  StartSimulated();
  const std::string program = "C:\\Program Files\\Tarvex Imaging\\Shared Files\\scanutil.exe";
  const std::filesystem::path host = m_root.Host(program);
  // Without the program nothing starts, and the log says why.
  EXPECT_EQ(Call("SDKRunScannerUtility", nullptr), 0);
  EXPECT_NE(Log().find("CreateProcess (scanutil.exe) error 0x8007"), std::string::npos);

  std::filesystem::create_directories(host.parent_path());
  std::filesystem::copy_file(KM_FAKE_ADJUST_PROGRAM, host, std::filesystem::copy_options::overwrite_existing);
  std::ofstream(host.parent_path() / "adjust_plan.txt") << 0 << ' ' << 0 << '\n';
  // The program runs in the current folder and writes what it was given there.
  char current[MAX_PATH] = "";
  ASSERT_GT(GetCurrentDirectory(sizeof current, current), 0u);
  const std::filesystem::path args = std::filesystem::path(m_root.Host(current)) / "adjust_args.txt";
  std::filesystem::remove(args);
  EXPECT_EQ(Call("SDKRunScannerUtility", nullptr), 0);
  for (int i = 0; i < 200 && !std::filesystem::exists(args); ++i) Sleep(50);
  Sleep(100);  // the file is written and closed at once
  std::ifstream in(args);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(args);
  EXPECT_EQ(lines, std::vector<std::string>{program});
}

// The settings sheet's default button reads "Scan" for a TWAIN front end that did not ask for
// the settings alone, "OK" otherwise.
TEST_F(ModelHandlersTest, TheSheetsDefaultButtonReadsScanForATwainHostThatScans) {
  StartSimulated();
  const struct {
    bool bTwain, bSettingsOnly;
    const char* pszOk;
  } kCases[] = {{false, false, "OK"}, {true, false, "Scan"}, {true, true, "OK"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszOk);
    Driver().pM->m_bTwainMode = c.bTwain;
    Driver().pM->m_bExtendedDialogOption = c.bSettingsOnly;
    std::string ok;
    km::platform::ui::ModalScript script;
    script.Then([&](HWND sheet) { ok = ItemText(sheet, IDOK); });
    script.Command(IDCANCEL);
    Send(ZON_DRV_SET_DIALOG);
    EXPECT_EQ(ok, c.pszOk);
  }
}

// The settings sheet's Defaults button gives every tag its default and then the values of the
// host's defaults file beside the host program, as the host's set-default of all tags does; the
// sheet shows the values it leaves.
TEST_F(ModelHandlersTest, TheSheetsDefaultsButtonTakesTheHostsDefaultsFileToo) {
  constexpr uint16_t kBrightness = 0x502;
  StartSimulated();
  char program[MAX_PATH] = "";
  ASSERT_GT(GetModuleFileName(nullptr, program, sizeof program), 0u);
  const std::string file = std::string(program) + "." + km::driver::ModuleSection() + ".ini";
  std::filesystem::create_directories(std::filesystem::path(m_root.Host(file)).parent_path());
  ASSERT_EQ(Set(kBrightness, 200), 0);
  const std::string section = Driver().GetSectionName();
  Driver().TagSaveFile(reinterpret_cast<uintptr_t>(section.c_str()), reinterpret_cast<uintptr_t>(file.c_str()));
  ASSERT_TRUE(km::test::HostFileExists(m_root.Host(file)));

  ASSERT_EQ(Set(kBrightness, 50), 0);
  km::platform::ui::ModalScript script;
  script.Command(SDK_SHEET_DEFAULT);
  script.Command(IDOK);
  Send(ZON_DRV_SET_DIALOG);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(Get(kBrightness), 200) << "the sheet's Defaults";

  ASSERT_EQ(Set(kBrightness, 50), 0);
  EXPECT_EQ(Send(ZON_TAG_SET_DEFAULT, 0), 0);
  EXPECT_EQ(Get(kBrightness), 200) << "the host's set-default of all tags";
  std::filesystem::remove(m_root.Host(file));
}

// The extended request opens the TWAIN sheet without waiting; Cancel closes it and its pages
// leave the table.
TEST_F(ModelHandlersTest, TheExtendedRequestOpensTheTwainSheetModeless) {
  StartSimulated();
  EXPECT_EQ(Send(ZON_DRV_EXTENDED_DIALOG), 0);
  HWND page = Table().FindDialogWindow(35);
  ASSERT_NE(page, nullptr);
  HWND sheet = GetParent(page);
  ASSERT_NE(sheet, nullptr);
  km::test::SaveSnapshot(sheet, "km310_request_extended");
  SendMessage(sheet, WM_COMMAND, IDCANCEL, 0);
  MSG msg{};
  for (int i = 0; i < 100 && IsWindow(sheet); ++i) {
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (IsWindow(sheet)) Sleep(10);
  }
  EXPECT_FALSE(IsWindow(sheet));
  EXPECT_FALSE(Table().IsAnyDialogOpen());
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// ---- The sheet around its page ----

// The tab control widens to the page's controls (never narrows), and the sheet's client area
// holds it with its margins and a row of buttons; controls placed off the page to the left or
// above (the hidden timers) widen nothing.
TEST(SheetFitTest, TheTabControlWidensToThePagesControlsOnly) {
  const struct {
    const char* pszCase;
    std::vector<RECT> controls;  // in the page: left, top, right, bottom
    bool bWider;
  } kCases[] = {
      {"all at negative coordinates", {{-200, -50, -180, -40}, {-100, 5, -50, 15}}, false},
      {"within the tab control", {{-200, 10, -190, 20}, {10, 10, 200, 100}}, false},
      {"past the tab control", {{-200, 10, -190, 20}, {10, 10, 410, 110}}, true},
  };
  constexpr int kTabLeft = 7, kTabTop = 7, kTabWidth = 300, kTabHeight = 200, kButtonHeight = 23, kGap = 10;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    HWND sheet = CreateWindowEx(0, "STATIC", "sheet", WS_POPUP | WS_CAPTION, 10, 10, 500, 400, nullptr, nullptr,
                                nullptr, nullptr);
    HWND tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE, kTabLeft, kTabTop, kTabWidth, kTabHeight,
                              sheet, nullptr, nullptr, nullptr);
    CreateWindowEx(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 100, 220, 75, kButtonHeight, sheet,
                   reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    CreateWindowEx(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE, 175 + kGap, 220, 75, kButtonHeight, sheet,
                   reinterpret_cast<HMENU>(IDCANCEL), nullptr, nullptr);
    HWND page = CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 30, 290, 170, sheet, nullptr, nullptr,
                               nullptr);
    LONG right = 0, bottom = 0;
    for (const RECT& r : c.controls) {
      CreateWindowEx(0, "STATIC", "", WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, page, nullptr,
                     nullptr, nullptr);
      right = std::max(right, r.right);
      bottom = std::max(bottom, r.bottom);
    }
    RECT display{0, 0, right + kGap, bottom + kGap};
    SendMessage(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&display));
    const int expected = c.bWider ? static_cast<int>(display.right - display.left) : kTabWidth;
    ASSERT_EQ(expected > kTabWidth, c.bWider);

    km::driver::FitSheetToPage(page);
    RECT tabRect{}, client{};
    GetWindowRect(tab, &tabRect);
    GetClientRect(sheet, &client);
    EXPECT_EQ(tabRect.right - tabRect.left, expected);
    EXPECT_EQ(tabRect.bottom - tabRect.top, kTabHeight);
    EXPECT_EQ(client.right, expected + 2 * kTabLeft);
    EXPECT_EQ(client.bottom, 3 * kTabTop + kTabHeight + kButtonHeight);
    DestroyWindow(sheet);
  }
}

// ---- Folders and the dialog library's callbacks ----

TEST(DialogHelpersTest, SplitNameAndNumberSplitsAtTheLastSlash) {
  const struct {
    const char* pszText;
    const char* pszName;  // "kept" when the name is left as it was
    int32_t lNumber;
  } kCases[] = {
      {"MS Sans Serif/8", "MS Sans Serif", 8},
      {"Face/with/slashes/12", "Face/with/slashes", 12},
      {"No size/", "No size", 0},
      {"MS Sans Serif", "kept", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszText);
    std::string name = "kept";
    EXPECT_EQ(km::driver::SplitNameAndNumber(c.pszText, name), c.lNumber);
    EXPECT_EQ(name, c.pszName);
  }
}

// The maker's folders under the program-files folder the registry names (the system's own); a
// kind beyond them, a registry without the value or without its key answers its error and leaves
// the folder as it was.
TEST_F(ModelHandlersTest, TheMakersFoldersFollowTheProgramFilesFolder) {
  using km::driver::GetMakerFolder;
  std::string folder = "kept";
  const std::string base = "C:\\Program Files\\Tarvex Imaging\\";
  for (const auto& [kind, expected] : std::vector<std::pair<int32_t, std::string>>{
           {0, base}, {1, base + "Shared Files\\"}, {2, base + "Help\\"}}) {
    EXPECT_EQ(GetMakerFolder(kind, folder), ERROR_SUCCESS) << kind;
    EXPECT_EQ(folder, expected);
  }
  folder = "kept";
  EXPECT_EQ(GetMakerFolder(3, folder), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(folder, "kept");

  constexpr const char kVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVersion, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "ProgramFilesDir"), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(GetMakerFolder(0, folder), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, kVersion), ERROR_SUCCESS);
  EXPECT_EQ(GetMakerFolder(0, folder), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(folder, "kept");
}

// The dialog library's text callback: the whole text's length, the text cut to the buffer.
TEST_F(ModelHandlersTest, TheDialogLibrarysTextCallbackCutsToItsBuffer) {
  StartSimulated();
  km::driver::HelpTopicRequest request{&Driver(), 0};
  const km::ruvdlg::ColorDialogCaller caller = km::driver::DialogLibraryCaller(request, 0, "Gamma");
  ASSERT_NE(caller.pfnText, nullptr);
  EXPECT_EQ(caller.pfnText(nullptr, nullptr, 0, caller.pContext), 0);
  EXPECT_EQ(caller.pfnText("Cancel", nullptr, 0, caller.pContext), 7);
  char buffer[4] = "xyz";
  EXPECT_EQ(caller.pfnText("Cancel", buffer, sizeof buffer, caller.pContext), 6);
  EXPECT_STREQ(buffer, "Can");
  char whole[32] = "";
  EXPECT_EQ(caller.pfnText("Deske&w~KM8030C", whole, sizeof whole, caller.pContext), 7);
  EXPECT_STREQ(whole, "Deske&w");
}

// ---- Sliders ----

TEST(SliderTicksTest, IntervalsPageSizesAndTicks) {
  const struct {
    int32_t lMinimum, lMaximum, lInterval;
    int32_t lPageSize;
    std::vector<int32_t> ticks;
  } kCases[] = {
      // 21 values: an interval of 2.1, its sums cut to whole values.
      {0, 20, 0, 2, {2, 4, 6, 8, 10, 12, 14, 16, 18}},
      {0, 99, 0, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
      // Five values: a tick at every value after the minimum.
      {0, 4, 0, 1, {1, 2, 3, 4}},
      // "Tag,10": every ten values.
      {0, 60, 10, 10, {10, 20, 30, 40, 50, 60}},
      {-3, 3, 0, 1, {-2, -1, 0, 1, 2, 3}},
      // A single value: no tick.
      {5, 5, 0, 1, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.lMinimum << ".." << c.lMaximum << " every " << c.lInterval);
    const km::driver::SliderTicks ticks = km::driver::ComputeSliderTicks(c.lMinimum, c.lMaximum, c.lInterval);
    EXPECT_EQ(ticks.lPageSize, c.lPageSize);
    EXPECT_EQ(ticks.positions, c.ticks);
  }
}

// The brightness page's kit slider gives way to a trackbar over its setting's range; moving the
// trackbar writes the setting.
TEST_F(ModelHandlersTest, ATrackbarStandsInForAKitSlider) {
  StartSimulated();
  SDKTagBaseC* tag = Driver().FindTagByName("BrightnessEx");
  ASSERT_NE(tag, nullptr);
  km::platform::ui::ModalScript script;
  script.Then([&](HWND sheet) {
    HWND page = nullptr;
    for (HWND child = GetWindow(sheet, GW_CHILD); child && !page; child = GetWindow(child, GW_HWNDNEXT))
      if (GetDlgItem(child, 1045)) page = child;
    ASSERT_NE(page, nullptr);
    HWND slider = GetDlgItem(page, 1045);
    auto trackbar = static_cast<HWND>(GetProp(slider, "SliderWindows"));
    ASSERT_NE(trackbar, nullptr);
    EXPECT_TRUE(km::driver::IsWindowOfClass(trackbar, TRACKBAR_CLASS));
    RECT r{};
    GetWindowRect(slider, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, -1000);
    SDKChoiceHolderC holder;
    tag->GetChoice(holder);
    const auto lMinimum = static_cast<int32_t>(holder->GetLong(0xFFFF));
    const auto lMaximum = static_cast<int32_t>(holder->GetLong(0xFFFE));
    EXPECT_EQ(SendMessage(trackbar, TBM_GETRANGEMIN, 0, 0), lMinimum);
    EXPECT_EQ(SendMessage(trackbar, TBM_GETRANGEMAX, 0, 0), lMaximum);
    EXPECT_EQ(SendMessage(trackbar, TBM_GETPOS, 0, 0), tag->GetLong(0));
    const km::driver::SliderTicks ticks = km::driver::ComputeSliderTicks(lMinimum, lMaximum, 0);
    EXPECT_EQ(SendMessage(trackbar, TBM_GETPAGESIZE, 0, 0), ticks.lPageSize);
    std::vector<int32_t> placed;
    for (int i = 0; i < static_cast<int>(ticks.positions.size()); ++i)
      placed.push_back(static_cast<int32_t>(SendMessage(trackbar, TBM_GETTIC, i, 0)));
    EXPECT_EQ(placed, ticks.positions);

    const int32_t wanted = tag->GetLong(0) == lMinimum + 10 ? lMinimum + 20 : lMinimum + 10;
    SendMessage(trackbar, TBM_SETPOS, TRUE, wanted);
    SendMessage(page, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(trackbar));
    EXPECT_EQ(tag->GetLong(0), wanted);
  });
  script.Command(IDOK);
  Driver().SDKRunDialog(nullptr, "TAB_BRIGHTNESS_SETTING,Sheet", 0x80);
  EXPECT_EQ(script.Remaining(), 0u);
}

}  // namespace
