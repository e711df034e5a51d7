// The dialog library's gamma dialog on its own, answered by a script: the blocks and owners it
// refuses, what the user edits (curve by curve, with the mouse, level by level, by the factor)
// and what OK and Cancel give back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/interfaces/ruvdlg.h"
#include "platform/messages.h"
#include "platform/modules.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::ruvdlg::ColorDialogCaller;
using km::ruvdlg::GammaDialogInfo;

// Ids of the dialog's controls as the script reaches them. The curve buttons are numbered upwards
// from kGammaCurveFirst, so curve i is kGammaCurveFirst + i.
constexpr int kGammaCurveFirst = 1101, kGammaView = 1010, kGammaInput = 1011, kGammaOutput = 1012,
              kGammaSetLevel = 1013, kGammaModeCurve = 1020, kGammaModeFactor = 1021, kGammaFactor = 1022,
              kGammaOn = 1030, kGammaReset = 1031;

int32_t GammaHelp(HWND, void* pContext) {
  ++*static_cast<int*>(pContext);
  return 0;
}

std::string ItemText(HWND dialog, int id) {
  char text[256] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// A block of four curves of 256 levels, each table the identity, as a driver hands it over.
class GammaDialogLibraryTest : public km::test::TempRootTest {
 protected:
  void SetUp() override {
    km::test::InstallMakerModule(m_root, "ruvdlg.so");
    m_module = LoadLibrary((std::string(km::test::kSharedFilesFolder) + "\\ruvdlg.dll").c_str());
    ASSERT_NE(m_module, nullptr);
    m_show = reinterpret_cast<km::ruvdlg::ShowGammaDialogFn>(GetProcAddress(m_module, "ShowGammaDialogA"));
    ASSERT_NE(m_show, nullptr);
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "the gamma dialog was left waiting"; });
    // There is no hook and no text callback, so the library shows its own texts. The help callback
    // counts into m_helps through the context pointer.
    m_caller = {km::ruvdlg::kColorDialogRecordSize, nullptr, nullptr, GammaHelp, &m_helps, 15, 1033, nullptr};
    for (auto& table : m_tables) {
      table.resize(256);
      for (int32_t i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = i;
    }
    // The pointers lead into the vectors' storage, so they are taken after the resize, and the
    // tables must not be resized afterwards.
    for (size_t i = 0; i < 4; ++i) m_pointers[i] = m_tables[i].data();
    // Only the pointer is cleared; m_tables[3] keeps its values but the library never sees them.
    m_pointers[3] = nullptr;  // a curve without a table
    // The block borrows the member arrays, so what OK gives back appears in m_tables, m_factors
    // and m_modes themselves. The factor's upper limit comes before its lower one.
    m_info = {km::ruvdlg::kGammaDialogInfoSize, &m_caller, 4, m_names, 256, m_pointers, 255, m_factors,
              5.0F, 0.2F, 1, m_modes, m_colours, 0};
  }
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    // Leaves the left button up for the next test, even if this one stopped in the middle of a
    // drag.
    km::platform::ui::SetKeyDown(VK_LBUTTON, false);
    if (m_module) FreeLibrary(m_module);
  }

  HMODULE m_module = nullptr;
  km::ruvdlg::ShowGammaDialogFn m_show = nullptr;
  int m_helps = 0;
  ColorDialogCaller m_caller{};
  std::vector<int32_t> m_tables[4];
  int32_t* m_pointers[4] = {};
  const char* m_names[4] = {"Front - Gray", "Front - Red", "Back - Gray", "Back - Blue"};
  float m_factors[4] = {1.0F, 2.2F, 0.5F, 1.0F};
  // 1 marks a curve edited freely through its table, 0 a curve that follows its factor.
  int32_t m_modes[4] = {1, 0, 1, 0};
  DWORD m_colours[4] = {0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFF0000};
  GammaDialogInfo m_info{};
};

TEST_F(GammaDialogLibraryTest, ABlockOrOwnerItCannotUseIsRefusedUntouched) {
  struct Case {
    const char* what;
    // Each entry breaks one thing in an otherwise valid block. NaN has its own entry because every
    // ordered comparison with it is false, so a check for minimum above maximum would not notice
    // it.
    void (*spoil)(GammaDialogInfo&, ColorDialogCaller&);
  } cases[] = {
      {"block size", [](GammaDialogInfo& b, ColorDialogCaller&) { b.dwSize = 44; }},
      {"no caller", [](GammaDialogInfo& b, ColorDialogCaller&) { b.pHeader = nullptr; }},
      {"caller size", [](GammaDialogInfo&, ColorDialogCaller& c) { c.dwSize = 56; }},
      {"no curves", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lCurveCount = 0; }},
      {"too many curves", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lCurveCount = 17; }},
      {"no names", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lplpCurveName = nullptr; }},
      {"no tables", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lplpGamma = nullptr; }},
      {"no factors", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lpfGammaParameter = nullptr; }},
      {"no modes", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lpnGammaMode = nullptr; }},
      {"no colours", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lpGammaColor = nullptr; }},
      {"one level", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lTableSize = 1; }},
      {"no level", [](GammaDialogInfo& b, ColorDialogCaller&) { b.lMaxLevel = 0; }},
      {"limits crossed", [](GammaDialogInfo& b, ColorDialogCaller&) { b.fMinFactor = 6.0F; }},
      {"no limit", [](GammaDialogInfo& b, ColorDialogCaller&) { b.fMaxFactor = std::numeric_limits<float>::quiet_NaN(); }},
      {"zero limit", [](GammaDialogInfo& b, ColorDialogCaller&) { b.fMinFactor = 0.0F; }},
  };
  km::platform::ui::ModalScript none;
  for (const Case& c : cases) {
    GammaDialogInfo info = m_info;
    ColorDialogCaller caller = m_caller;
    // Points the copied block at the copied caller before spoil runs; otherwise the caller size
    // case would change a record the library does not read.
    info.pHeader = &caller;
    c.spoil(info, caller);
    EXPECT_EQ(m_show(nullptr, &info, "MS Sans Serif", 8), km::ruvdlg::kColorDialogBadParameter) << c.what;
    EXPECT_EQ(info.lGammaOn, 1) << c.what;
  }
  EXPECT_EQ(m_show(nullptr, nullptr, "MS Sans Serif", 8), km::ruvdlg::kColorDialogBadParameter);
  // The block is valid here, so the answer can only concern the owner, a made-up handle that
  // belongs to no window.
  EXPECT_EQ(m_show(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777)), &m_info, nullptr, 0),
            km::ruvdlg::kGammaDialogBadOwner);
  EXPECT_EQ(m_factors[1], 2.2F);
}

TEST_F(GammaDialogLibraryTest, OkGivesBackWhatTheUserEdited) {
  std::string caption, names, shownFactor, limits;
  // Each flag starts as the opposite of what is expected, so a script step that never ran fails
  // the test.
  bool factorOffered = true, levelOffered = false, freeOffered = true;
  int32_t lineEnd = 0, lineLevel = 0;  // where the drawn line ended, as the dialog shows it
  const std::string png = ::testing::TempDir() + "km310_gamma_dialog.png";
  km::platform::ui::ModalScript script;
  script.Then([&](HWND dialog) {
    char text[256] = "";
    GetWindowText(dialog, text, sizeof text);
    caption = text;
    for (int i = 0; i < 4; ++i) names += ItemText(dialog, kGammaCurveFirst + i) + ";";
    shownFactor = ItemText(dialog, kGammaFactor);
    limits = ItemText(dialog, 1023);
    factorOffered = IsWindowEnabled(GetDlgItem(dialog, kGammaFactor));
    levelOffered = IsWindowEnabled(GetDlgItem(dialog, kGammaSetLevel));
    // The first curve, edited freely: a level set by number, a line drawn with the mouse.
    SetDlgItemInt(dialog, kGammaInput, 10, FALSE);
    // Above the highest level of 255, to see the value held to it.
    SetDlgItemInt(dialog, kGammaOutput, 300, FALSE);
    SendMessage(GetDlgItem(dialog, kGammaSetLevel), BM_CLICK, 0, 0);
    HWND view = GetDlgItem(dialog, kGammaView);
    RECT rc;
    GetClientRect(view, &rc);
    // The last column and line of the view. Inputs 0 to 255 run from left to right over 0..w, and
    // levels run upwards from the bottom line h.
    const int w = rc.right - 1, h = rc.bottom - 1;
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(w / 2, h));  // input 128: level 0
    // Three quarters across is an input of about 191 and half way up a level of about 128, so the
    // line rises from (128, 0) to roughly (191, 128).
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(w * 3 / 4, h / 2));
    SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(w * 3 / 4, h / 2));
    // The end point is read back from the dialog because the exact input under the mouse depends
    // on the width of the view.
    lineEnd = static_cast<int32_t>(GetDlgItemInt(dialog, kGammaInput, nullptr, FALSE));
    lineLevel = static_cast<int32_t>(GetDlgItemInt(dialog, kGammaOutput, nullptr, FALSE));
    SendMessage(view, WM_MOUSEMOVE, 0, MAKELPARAM(w, 0));  // no button: nothing drawn
    EXPECT_TRUE(km::platform::ui::SaveWindowPng(dialog, png));
  });
  // The second curve: its factor typed with a decimal comma, held to the limit.
  script.Click(kGammaCurveFirst + 1);
  script.Then([&](HWND dialog) {
    EXPECT_EQ(ItemText(dialog, kGammaFactor), "2.2");
    // The comma has to be read as a decimal point: 7.5 is then held to the limit of 5.0, whereas a
    // refused text would leave 2.2.
    SetDlgItemText(dialog, kGammaFactor, "7,5");
  });
  // The third curve follows a factor from now on; the fourth has no table to edit freely.
  script.Click(kGammaCurveFirst + 2).Click(kGammaModeFactor);
  script.Click(kGammaCurveFirst + 3).Then([&](HWND dialog) {
    freeOffered = IsWindowEnabled(GetDlgItem(dialog, kGammaModeCurve));
  });
  // The switch starts at 1, so one click turns it off, and lGammaOn comes back as 0.
  script.Click(kGammaOn).Click(IDHELP).Click(IDOK);
  EXPECT_EQ(m_show(nullptr, &m_info, "MS Sans Serif", 8), 0);

  EXPECT_EQ(caption, "Gamma Settings");
  EXPECT_EQ(names, "Front - Gray;Front - Red;Back - Gray;Back - Blue;");
  EXPECT_EQ(shownFactor, "1.0");
  EXPECT_EQ(limits, "(0.2 - 5.0)");
  EXPECT_FALSE(factorOffered) << "a free curve has no factor to type";
  EXPECT_TRUE(levelOffered);
  EXPECT_FALSE(freeOffered);
  EXPECT_EQ(m_helps, 1);
  EXPECT_TRUE(std::filesystem::exists(png));

  const std::vector<int32_t>& gray = m_tables[0];
  EXPECT_EQ(gray[10], 255) << "the level held to the highest";
  EXPECT_EQ(gray[11], 11);
  EXPECT_EQ(gray[128], 0);
  ASSERT_GT(lineEnd, 180);
  EXPECT_NEAR(lineLevel, 128, 2);
  EXPECT_EQ(gray[static_cast<size_t>(lineEnd)], lineLevel);
  // Levels between two mouse positions are filled in along a straight line. With an end at (191,
  // 128), input 159 lies half way and gets about 64.
  EXPECT_NEAR(gray[static_cast<size_t>((128 + lineEnd) / 2)], lineLevel / 2, 2) << "on the line drawn";
  // The next input still holds its identity value, so neither the drag nor the later move without
  // a button reached it.
  EXPECT_EQ(gray[static_cast<size_t>(lineEnd + 1)], lineEnd + 1) << "beyond the line";
  EXPECT_EQ(m_factors[0], 1.0F);
  EXPECT_EQ(m_factors[1], 5.0F);
  EXPECT_EQ(m_tables[1][50], 50) << "a factor curve's table comes back as it went";
  // Only the third curve changed its mode, from 1 to 0.
  EXPECT_EQ((std::vector<int32_t>{m_modes[0], m_modes[1], m_modes[2], m_modes[3]}), (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(m_info.lGammaOn, 0);
}

TEST_F(GammaDialogLibraryTest, CancelGivesBackNothingAndResetStraightensTheCurve) {
  // A bump in the straight curve, so that a reset becomes visible: Cancel has to leave the 99, and
  // OK after a reset has to give 20.
  m_tables[0][20] = 99;
  m_caller.pszTitle = "Tone";
  // Without a help callback the dialog should have no help button at all.
  m_caller.pfnHelp = nullptr;
  // The second block size the library has to accept; the fields the test uses stay the same.
  m_info.dwSize = km::ruvdlg::kGammaDialogInfoSizeNoDocument;
  std::string caption;
  bool help = true;
  km::platform::ui::ModalScript cancel;
  cancel.Then([&](HWND dialog) {
    char text[256] = "";
    GetWindowText(dialog, text, sizeof text);
    caption = text;
    help = GetDlgItem(dialog, IDHELP) != nullptr;
  });
  // Both edits would change the block under OK, so the checks below show that Cancel drops them.
  cancel.Click(kGammaReset).Click(kGammaOn).Click(IDCANCEL);
  EXPECT_EQ(m_show(nullptr, &m_info, nullptr, 0), km::ruvdlg::kColorDialogCancelled);
  EXPECT_EQ(caption, "Tone");
  EXPECT_FALSE(help);
  EXPECT_EQ(m_tables[0][20], 99);
  EXPECT_EQ(m_info.lGammaOn, 1);

  km::platform::ui::ModalScript ok;
  // The first reset acts on curve 0, the one chosen when the dialog opens, and the later one on
  // curve 1. What a reset does depends on the mode: a free curve gets its identity table back, a
  // factor curve the factor 1.0.
  ok.Click(kGammaReset).Click(kGammaCurveFirst + 1).Then([](HWND dialog) {
    SetDlgItemText(dialog, kGammaFactor, "x");  // no number: the factor stays
  });
  ok.Click(kGammaReset).Click(IDOK);
  // Set after the script is built but before the dialog opens, which is when the steps run, so the
  // reset has a factor of 3.0 to bring back to 1.0.
  m_factors[1] = 3.0F;
  EXPECT_EQ(m_show(nullptr, &m_info, nullptr, 0), 0);
  EXPECT_EQ(m_tables[0][20], 20);
  EXPECT_EQ(m_factors[1], 1.0F);
}

}  // namespace
