// The dialog library's colour dialog on its own, answered by a script: the block it refuses,
// what OK and Cancel give back, and the caller's callbacks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/interfaces/ruvdlg.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "platform/ui/dialog.h"
#include "platform/ui/modal.h"
#include "platform/ui/window.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::ruvdlg::ColorDialogCaller;
using km::ruvdlg::ColorDialogParams;

// Ids of the two edit fields the script reads and types into; they have to match the ids the
// library gives its controls.
constexpr int kColourRed = 1001, kColourRange = 1004;

// What the help callback saw.
struct ColourCalls {
  int helps = 0;
};

// The dialogs the hook saw start.
int& ColourHookInitialisations() {
  // The hook gets no context pointer, so its count lives in a static. It is not reset between
  // tests, and a test has to compare it with a value taken beforehand.
  static int count = 0;
  return count;
}

intptr_t ColourHook(HWND, UINT uMsg, WPARAM, LPARAM) {
  if (uMsg == WM_INITDIALOG) ++ColourHookInitialisations();
  return 0;
}

// Every text in brackets, so the test sees that the dialog asked for it.
int32_t ColourText(const char* pszText, char* pszBuffer, int32_t lLength, void*) {
  const std::string text = "[" + std::string(pszText) + "]";
  // Without a buffer the answer is the room needed, terminator included; with one it is the length
  // written without it. For "OK" that is 5, then 4.
  if (!pszBuffer) return static_cast<int32_t>(text.size()) + 1;
  std::snprintf(pszBuffer, static_cast<size_t>(lLength), "%s", text.c_str());
  return static_cast<int32_t>(std::strlen(pszBuffer));
}

int32_t ColourHelp(HWND, void* pContext) {
  // The context is the pointer stored in the caller record, here &m_calls, so the cast holds only
  // while SetUp passes that type.
  ++static_cast<ColourCalls*>(pContext)->helps;
  return 0;
}

// The fixture loads the dialog library and prepares a valid parameter block. m_params points at
// m_caller, so a change to m_caller shows in the next dialog without rebuilding the block.
class ColourDialogLibraryTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::InstallMakerModule(m_root, "ruvdlg.so");
    m_module = LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\ruvdlg.dll").c_str());
    ASSERT_NE(m_module, nullptr);
    m_show = reinterpret_cast<km::ruvdlg::ShowColorDialogFn>(GetProcAddress(m_module, "ShowColorDialogA"));
    ASSERT_NE(m_show, nullptr);
    // Turns a dialog that waits after its script has run out into a test failure. TearDown removes
    // the handler again.
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "the colour dialog was left waiting"; });
    m_caller = {km::ruvdlg::kColorDialogRecordSize, ColourHook, ColourText, ColourHelp, &m_calls, 1, 1033, nullptr};
    // The colour holds red in its low byte: 0x99 red, 0x66 green, 0x33 blue. The range starts at
    // 40 with limits of 6 and 358.
    m_params = {km::ruvdlg::kColorDialogRecordSize, &m_caller, 0x00336699, {3, 36, 3, 0}, 40, 6, 358, 0};
  }
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    if (m_module) FreeLibrary(m_module);
  }

  HMODULE m_module = nullptr;
  km::ruvdlg::ShowColorDialogFn m_show = nullptr;
  ColourCalls m_calls;
  ColorDialogCaller m_caller{};
  ColorDialogParams m_params{};
};

TEST_F(ColourDialogLibraryTest, ABlockItCannotUseIsRefusedUntouched) {
  struct Case {
    const char* what;
    void (*spoil)(ColorDialogParams&, ColorDialogCaller&);
  } cases[] = {
      {"block size", [](ColorDialogParams& p, ColorDialogCaller&) { p.dwSize = 44; }},
      {"no caller", [](ColorDialogParams& p, ColorDialogCaller&) { p.pCaller = nullptr; }},
      {"caller size", [](ColorDialogParams&, ColorDialogCaller& c) { c.dwSize = 0; }},
      {"limits crossed", [](ColorDialogParams& p, ColorDialogCaller&) { p.lRangeMinimum = 400; }},
  };
  km::platform::ui::ModalScript none;
  for (const Case& c : cases) {
    ColorDialogParams params = m_params;
    ColorDialogCaller caller = m_caller;
    // The copied block still points at m_caller. It is redirected to the local copy before spoil
    // runs, so that the caller size case takes effect and the case without a caller keeps its
    // null.
    params.pCaller = &caller;
    c.spoil(params, caller);
    EXPECT_EQ(m_show(nullptr, &params, "MS Sans Serif", 8), km::ruvdlg::kColorDialogBadParameter) << c.what;
    EXPECT_EQ(params.dwColor, 0x00336699u) << c.what;
  }
  EXPECT_EQ(m_show(nullptr, nullptr, "MS Sans Serif", 8), km::ruvdlg::kColorDialogBadParameter);
}

TEST_F(ColourDialogLibraryTest, OkGivesTheTypedValuesWithinTheirLimitsAndCancelNothing) {
  std::string caption, okText, shownRed;
  km::platform::ui::ModalScript script;
  // The steps run inside m_show, in the order added, so the locals captured by reference are still
  // alive.
  script.Then([&](HWND dialog) {
    char text[256] = "";
    GetWindowText(dialog, text, sizeof text);
    caption = text;
    GetWindowText(GetDlgItem(dialog, IDOK), text, sizeof text);
    okText = text;
    GetDlgItemText(dialog, kColourRed, text, sizeof text);
    shownRed = text;
    SetDlgItemInt(dialog, kColourRed, 999, FALSE);
    SetDlgItemInt(dialog, kColourRange, 2, FALSE);
  });
  script.Click(IDHELP);
  script.Click(IDOK);
  const int initialisations = ColourHookInitialisations();
  EXPECT_EQ(m_show(nullptr, &m_params, "MS Sans Serif", 8), 0);
  EXPECT_EQ(ColourHookInitialisations(), initialisations + 1);
  EXPECT_EQ(caption, "[Color Settings]") << "no title: the library's own, through the text callback";
  EXPECT_EQ(okText, "[OK]");
  EXPECT_EQ(shownRed, "153");
  // The typed 999 is held to 255, so only the low byte changes, from 0x99 to 0xFF.
  EXPECT_EQ(m_params.dwColor, 0x003366FFu) << "red at most 255";
  EXPECT_EQ(m_params.lRange, 6) << "the range at least the smallest";
  EXPECT_EQ(m_calls.helps, 1);

  m_caller.pszTitle = "Drop-out";
  km::platform::ui::ModalScript cancel;
  cancel.Then([&](HWND dialog) {
    char text[256] = "";
    GetWindowText(dialog, text, sizeof text);
    caption = text;
    // 100 lies within the limits, so OK would have stored it; the 6 left from the first dialog
    // shows that Cancel did not.
    SetDlgItemInt(dialog, kColourRange, 100, FALSE);
  });
  cancel.Click(IDCANCEL);
  EXPECT_EQ(m_show(nullptr, &m_params, nullptr, 0), km::ruvdlg::kColorDialogCancelled);
  EXPECT_EQ(caption, "Drop-out");
  EXPECT_EQ(m_params.lRange, 6);
}

}  // namespace
