// Dialogs from the sample template: creation order, dialog units, a modal run driven by a
// script, Tab/arrow/Enter/Esc navigation, default buttons, DWLP_MSGRESULT, stalls, and a PNG
// snapshot of the sample dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/text.h"

using namespace km::platform::ui;

namespace {

const HMODULE kModule = reinterpret_cast<HMODULE>(0x7720000);

std::string Fixture(const char* name) {
  auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "fixtures" / "ui" / name;
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Trail {
  std::vector<UINT> messages;  // dialog messages of interest, in order
  std::vector<int> commands;   // ids of WM_COMMAND
  std::string typed;           // the edit's text when OK came
  UINT duplex = 0;
  HWND initFocus = nullptr;
  bool answerOk = true;        // what the OK handler does: end the dialog or not
};
Trail g_trail;

INT_PTR CALLBACK_SampleProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_SETFONT:
    case WM_INITDIALOG:
    case DM_GETDEFID:
    case WM_NEXTDLGCTL:
      g_trail.messages.push_back(msg);
      break;
  }
  switch (msg) {
    case WM_INITDIALOG:
      g_trail.initFocus = reinterpret_cast<HWND>(w);
      EXPECT_EQ(l, 77);
      CheckRadioButton(dlg, 1002, 1003, 1002);
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(w) != BN_CLICKED) return FALSE;
      g_trail.commands.push_back(LOWORD(w));
      if (LOWORD(w) == IDOK && g_trail.answerOk) {
        char buf[64];
        GetDlgItemText(dlg, 1001, buf, sizeof buf);
        g_trail.typed = buf;
        g_trail.duplex = IsDlgButtonChecked(dlg, 1004);
        EndDialog(dlg, IDOK);
      } else if (LOWORD(w) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
      }
      return TRUE;
    case WM_APP:
      SetWindowLongPtr(dlg, DWLP_MSGRESULT, 1234);
      return TRUE;
  }
  return FALSE;
}

// Apply opens the same dialog again, modal over this one, and keeps its answer.
INT_PTR g_nestedResult = 0;
INT_PTR CALLBACK_NestingProc(HWND dlg, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND && LOWORD(w) == 1005) {
    g_nestedResult = DialogBoxParam(kModule, "SAMPLEDIALOG", dlg, CALLBACK_SampleProc, 77);
    return TRUE;
  }
  return CALLBACK_SampleProc(dlg, msg, w, l);
}

int FocusId() { return GetDlgCtrlID(GetFocus()); }

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterModuleResourcesFromText(kModule, Fixture("sample.kmrc"), &error)) << error;
    g_trail = Trail{};
    ResetInput();
    m_stalls = ModalStallCount();
    SetModalStallHandler([](HWND) { ADD_FAILURE() << "a modal loop had nothing left to do"; });
  }
  void TearDown() override {
    SetModalStallHandler(nullptr);
    UnregisterModuleResources(kModule);
    EXPECT_EQ(WindowCount(), 0u);
  }
  size_t m_stalls = 0;
};

}  // namespace

TEST_F(Dialogs, ModelessCreationFollowsTheTemplate) {
  HWND dlg = CreateDialogParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_SampleProc, 77);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(g_trail.messages, (std::vector<UINT>{WM_SETFONT, WM_INITDIALOG}));
  EXPECT_EQ(g_trail.initFocus, GetDlgItem(dlg, 1001));  // the first tab stop
  EXPECT_EQ(FocusId(), 1001);
  EXPECT_FALSE(IsWindowVisible(dlg));  // the template has no WS_VISIBLE
  // Dialog units of an 8-point font: 6 x 13 base units, x / 4 and y / 8.
  HWND edit = GetDlgItem(dlg, 1001);
  RECT r;
  GetWindowRect(edit, &r);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 75);   // 50 * 6 / 4
  EXPECT_EQ(r.top, 13);    // 8 * 13 / 8
  EXPECT_EQ(r.right - r.left, 150);
  EXPECT_EQ(r.bottom - r.top, 20);  // 12 * 13 / 8 = 19.5, rounded
  RECT client;
  GetClientRect(dlg, &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, MulDivInt(124, 13, 8));
  RECT du{4, 8, 8, 16};
  MapDialogRect(dlg, &du);
  EXPECT_EQ(du.left, 6);
  EXPECT_EQ(du.bottom, 26);
  char caption[32];
  GetWindowText(dlg, caption, sizeof caption);
  EXPECT_STREQ(caption, "Scan Settings");
  EXPECT_EQ(SendMessage(GetDlgItem(dlg, 1001), WM_GETFONT, 0, 0), SendMessage(dlg, WM_GETFONT, 0, 0));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), BST_CHECKED);
  // A handled message answers through DWLP_MSGRESULT.
  EXPECT_EQ(SendMessage(dlg, WM_APP, 0, 0), 1234);
  EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  DestroyWindow(dlg);
}

TEST_F(Dialogs, ModalRunDrivenByAScript) {
  ModalScript script;
  script.Type("Scan1")
      .Then([](HWND dlg) { EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1001)); })
      .Key(VK_TAB)  // to the radio group (its checked button)
      .Then([](HWND) { EXPECT_EQ(FocusId(), 1002); })
      .Key(VK_DOWN)  // the arrow moves and checks within the group
      .Then([](HWND dlg) {
        EXPECT_EQ(FocusId(), 1003);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1003), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dlg, 1002), BST_UNCHECKED);
      })
      .Key(VK_TAB)  // the check box
      .Key(VK_SPACE)
      .Then([](HWND dlg) { EXPECT_EQ(IsDlgButtonChecked(dlg, 1004), BST_CHECKED); })
      .Key(VK_RETURN);  // the default button, OK
  INT_PTR r = DialogBoxParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_SampleProc, 77);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(g_trail.typed, "Scan1");
  EXPECT_EQ(g_trail.duplex, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(g_trail.commands, (std::vector<int>{1003, 1004, IDOK}));
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(ModalStallCount(), m_stalls);
}

TEST_F(Dialogs, TabSkipsWhatCannotTakeTheFocusAndWraps) {
  HWND dlg = CreateDialogParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_SampleProc, 77);
  ShowWindow(dlg, SW_SHOW);
  auto press = [&](int vk, bool shift = false) {
    if (shift) SetKeyDown(VK_SHIFT, true);
    InjectKeyPress(vk);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessage(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    if (shift) SetKeyDown(VK_SHIFT, false);
    return FocusId();
  };
  // Tab stops in template order; the hidden (1007) and disabled (1006) buttons are passed over,
  // as are the unchecked radio button and the labels.
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) order.push_back(press(VK_TAB));
  EXPECT_EQ(order, (std::vector<int>{1002, 1004, 1005, IDOK, IDCANCEL, 1001}));
  EXPECT_EQ(press(VK_TAB, true), IDCANCEL);
  EXPECT_EQ(press(VK_TAB, true), IDOK);
  EXPECT_GT(std::count(g_trail.messages.begin(), g_trail.messages.end(), static_cast<UINT>(WM_NEXTDLGCTL)), 0);
  DestroyWindow(dlg);
}

TEST_F(Dialogs, EnterPressesTheFocusedButtonOrTheDefaultAndEscCancels) {
  struct Case {
    const char* what;
    int focus;     // control that has the focus, 0 for the first one
    int key;
    std::vector<int> commands;
    std::vector<UINT> enterMessages;  // what reaches the dialog procedure for the key
  };
  const std::vector<Case> cases = {
      {"Enter in the edit", 0, VK_RETURN, {IDOK}, {DM_GETDEFID}},
      {"Enter on Apply", 1005, VK_RETURN, {1005}, {WM_NEXTDLGCTL, DM_GETDEFID}},
      {"Esc", 0, VK_ESCAPE, {IDCANCEL}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_trail = Trail{};
    g_trail.answerOk = false;
    HWND dlg = CreateDialogParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_SampleProc, 77);
    ShowWindow(dlg, SW_SHOW);
    g_trail.messages.clear();
    if (c.focus) SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, c.focus)), TRUE);
    if (c.focus == 1005) {
      // A push button with the focus looks like the default; OK does not any more.
      EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, 1005), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
      EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    }
    InjectKeyPress(c.key);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessage(dlg, &m)) DispatchMessage(&m);
    EXPECT_EQ(g_trail.commands, c.commands);
    EXPECT_EQ(g_trail.messages, c.enterMessages);
    DestroyWindow(dlg);
  }
}

TEST_F(Dialogs, MnemonicsFocusOrPress) {
  HWND dlg = CreateDialogParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_SampleProc, 77);
  ShowWindow(dlg, SW_SHOW);
  SendMessage(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
  auto type = [&](const char* text) {
    InjectText(text);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessage(dlg, &m)) DispatchMessage(&m);
  };
  type("d");  // &Duplex: pressed
  EXPECT_EQ(IsDlgButtonChecked(dlg, 1004), BST_CHECKED);
  type("n");  // &Name: a label hands the focus to the edit after it
  EXPECT_EQ(FocusId(), 1001);
  type("g");  // the edit wants characters: typed, no mnemonic
  char buf[8];
  GetDlgItemText(dlg, 1001, buf, sizeof buf);
  EXPECT_STREQ(buf, "g");
  DestroyWindow(dlg);
}

TEST_F(Dialogs, MissingTemplatesAndStalledLoops) {
  SetLastError(0);
  EXPECT_EQ(DialogBoxParam(kModule, "NODIALOG", nullptr, CALLBACK_SampleProc, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(CreateDialogParam(kModule, "NODIALOG", nullptr, CALLBACK_SampleProc, 0), nullptr);
  // With no script the loop stalls: the handler hears of it and the dialog ends with -1.
  HWND seen = nullptr;
  SetModalStallHandler([&](HWND dlg) { seen = dlg; });
  EXPECT_EQ(DialogBoxParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_SampleProc, 77), -1);
  EXPECT_NE(seen, nullptr);
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_EQ(ModalStallCount(), m_stalls + 1);
}

TEST_F(Dialogs, ModalDialogsDisableTheirOwnerAndGiveItBack) {
  HWND owner = CreateWindowEx(0, "#32770", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
  ModalScript script;
  script.Then([&](HWND dlg) {
          EXPECT_FALSE(IsWindowEnabled(owner));
          EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner);
          EXPECT_EQ(GetActiveWindow(), dlg);
        })
      .Command(IDCANCEL);
  EXPECT_EQ(DialogBoxParam(kModule, "SAMPLEDIALOG", owner, CALLBACK_SampleProc, 77), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  DestroyWindow(owner);
}

TEST_F(Dialogs, NestedModalLoopsFollowOneScript) {
  HWND outer = nullptr;
  ModalScript script;
  script.Then([&](HWND dlg) { outer = dlg; })
      .Click(1005)  // opens the inner dialog; the next steps run in its loop
      .Then([&](HWND dlg) {
        EXPECT_NE(dlg, outer);
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), outer);
        EXPECT_FALSE(IsWindowEnabled(outer));
      })
      .Key(VK_ESCAPE)  // ends the inner dialog
      .Then([&](HWND dlg) {
        EXPECT_EQ(dlg, outer);
        EXPECT_TRUE(IsWindowEnabled(outer));
      })
      .Key(VK_RETURN);
  g_nestedResult = 0;
  EXPECT_EQ(DialogBoxParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_NestingProc, 77), IDOK);
  EXPECT_EQ(g_nestedResult, IDCANCEL);
  EXPECT_EQ(script.Remaining(), 0u);
}

TEST_F(Dialogs, SnapshotOfTheSampleDialog) {
  HWND dlg = CreateDialogParam(kModule, "SAMPLEDIALOG", nullptr, CALLBACK_SampleProc, 77);
  SetDlgItemText(dlg, 1001, "Invoice batch");
  CheckDlgButton(dlg, 1004, BST_CHECKED);
  ShowWindow(dlg, SW_SHOW);
  // Beside the test program in the build tree (build/<preset>/tests/platform/snapshots), or
  // where KM310_SNAPSHOT_DIR says.
  const char* dir = getenv("KM310_SNAPSHOT_DIR");
  std::filesystem::path out = dir ? std::filesystem::path(dir)
                                  : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "snapshots";
  std::filesystem::create_directories(out);
  std::string path = (out / "sample_dialog.png").string();
  ASSERT_TRUE(SaveWindowPng(dlg, path));
  HBITMAP shot = LoadBitmapPng(path);
  ASSERT_TRUE(shot);
  BITMAP bm;
  GetObject(shot, sizeof bm, &bm);
  RECT wr;
  GetWindowRect(dlg, &wr);
  EXPECT_EQ(bm.bmWidth, wr.right - wr.left);
  EXPECT_EQ(bm.bmHeight, wr.bottom - wr.top);
  // The caption bar of the active dialog, the dialog face, and the white edit field.
  EXPECT_EQ(BitmapPixel(shot, bm.bmWidth / 2, 8), GetSysColor(COLOR_ACTIVECAPTION));
  POINT face{5, 5};
  ClientToScreen(dlg, &face);
  EXPECT_EQ(BitmapPixel(shot, face.x - wr.left, face.y - wr.top), GetSysColor(COLOR_3DFACE));
  RECT er;
  GetWindowRect(GetDlgItem(dlg, 1001), &er);
  EXPECT_EQ(BitmapPixel(shot, er.right - wr.left - 4, er.bottom - wr.top - 4), GetSysColor(COLOR_WINDOW));
  DeleteObject(shot);
  DestroyWindow(dlg);
}
