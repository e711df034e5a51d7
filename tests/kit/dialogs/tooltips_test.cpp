// Tooltips of the kit's dialogs: none before the common controls are initialised; then a level
// per dialog with its controls as tools (statics left out), texts from the module's strings or
// the controls, the tip shown after the mouse rests, sixteen levels at most, and the message hook
// that goes with the last level.
#include <gtest/gtest.h>

#include <string>

#include "DialogTestDriver.h"
#include "kit/base/SDKToolTipsC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/timeapi.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/hooks.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"
#include "testhost/TestHost.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::TestModule;
using km::platform::ui::ModalScript;

constexpr char kTipResources[] = R"(
stringtable
  101 "Scan resolution"
  104 "Paper size"
end
dialog TIPS 0 0 200 80
  caption "Tips"
  font 8 "MS Sans Serif"
  ltext "Label" 100 8 8 40 10
  pushbutton "Resolution" 101 8 24 60 14
  pushbutton "A button with its own text" 102 80 24 110 14
  defpushbutton "OK" 1 140 60 50 14
end
)";

// Hands the queued messages to the dialog, as its loop does.
void PumpTips(HWND dialog) {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessage(dialog, &m)) DispatchMessage(&m);
}

class ToolTipsTest : public km::test::TempRootTest {
 protected:
  ToolTipsTest() : m_module("TIPS.DLL", {}, kTipResources), m_driver(m_module.Handle()) {}
  void SetUp() override {
    km::platform::ui::ResetInput();
    km::platform::SetTestClock({0, 1000, 0});
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    km::platform::ClearTestClock();
    EXPECT_EQ(SDKToolTipsC::Instance().GetDepth(), 0);
  }
  // The text the driver gives a control's tooltip.
  std::string TipOf(HWND control) {
    NMTTDISPINFO info{};
    info.hdr = NMHDR{SDKToolTipsC::Instance().Top()->hwndTip, reinterpret_cast<UINT_PTR>(control), TTN_GETDISPINFO};
    m_driver.GetToolTipText(&info.hdr);
    return info.lpszText ? info.lpszText : "";
  }
  int32_t Run(std::function<void(HWND)> steps) {
    ModalScript script;
    script.Then(std::move(steps)).Command(IDOK);
    return m_driver.SDKRunDialog(nullptr, "TIPS", 0);
  }

  km::testhost::TestHost m_host;
  TestModule m_module;
  DialogDriverC m_driver;
};

TEST_F(ToolTipsTest, DialogsRunWithoutTooltipsUntilTheCommonControlsAreInitialised) {
  SDKToolTipsC& tips = SDKToolTipsC::Instance();
  ASSERT_FALSE(tips.IsAvailable());
  Run([&](HWND) { EXPECT_EQ(tips.GetDepth(), 0); });
  EXPECT_EQ(km::platform::ui::HookCount(), 0u);

  ASSERT_TRUE(tips.Initialize());
  const size_t hooks = km::platform::ui::HookCount();
  Run([&](HWND dialog) {
    ASSERT_EQ(tips.GetDepth(), 1);
    const SDKToolTipsC::Record* top = tips.Top();
    EXPECT_EQ(top->hwndOwner, dialog);
    // Every descendant but the statics: the two buttons and OK.
    EXPECT_EQ(SendMessage(top->hwndTip, TTM_GETTOOLCOUNT, 0, 0), 3);
    TOOLINFO tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, 100));
    EXPECT_FALSE(SendMessage(top->hwndTip, TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&tool)));  // a static
    EXPECT_EQ(km::platform::ui::HookCount(), hooks + 1);
    // The texts: the string numbered after the control, else the control's own text; a combo
    // box's own list takes its combo box's string.
    EXPECT_EQ(TipOf(GetDlgItem(dialog, 101)), "Scan resolution");
    EXPECT_EQ(TipOf(GetDlgItem(dialog, 102)), "A button with its own text");
    HWND box = CreateWindowEx(0, "BUTTON", "", WS_CHILD | BS_GROUPBOX, 8, 44, 100, 30, dialog,
                              reinterpret_cast<HMENU>(104), nullptr, nullptr);
    HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 4, 4, 80, 60, box,
                                reinterpret_cast<HMENU>(120), nullptr, nullptr);
    EXPECT_EQ(TipOf(combo), "Paper size");
    DestroyWindow(box);

    // The mouse resting on a tool shows its tip once the delay is over.
    RECT r;
    GetWindowRect(GetDlgItem(dialog, 101), &r);
    km::platform::ui::InjectMouseMove(r.left + 3, r.top + 3);
    PumpTips(dialog);
    EXPECT_FALSE(IsWindowVisible(top->hwndTip));
    km::platform::AdvanceTestClock(500);
    PumpTips(dialog);
    EXPECT_TRUE(IsWindowVisible(top->hwndTip));
    char shown[64] = "";
    GetWindowText(top->hwndTip, shown, sizeof(shown));
    EXPECT_STREQ(shown, "Scan resolution");
  });
  // The level went with the dialog, and the hook with the last level.
  EXPECT_EQ(tips.GetDepth(), 0);
  EXPECT_EQ(km::platform::ui::HookCount(), hooks);
}

TEST_F(ToolTipsTest, ASeventeenthLevelIsRefusedAndItsDialogRunsWithoutTooltips) {
  SDKToolTipsC& tips = SDKToolTipsC::Instance();
  ASSERT_TRUE(tips.Initialize());
  for (int32_t depth = 1; depth <= SDKToolTipsC::kMaxLevels; ++depth) ASSERT_EQ(tips.Push(), depth);
  EXPECT_EQ(tips.Push(), 0);
  Run([&](HWND) { EXPECT_EQ(tips.GetDepth(), SDKToolTipsC::kMaxLevels); });
  EXPECT_EQ(tips.GetDepth(), SDKToolTipsC::kMaxLevels);  // the others keep theirs
  for (int32_t depth = SDKToolTipsC::kMaxLevels; depth >= 1; --depth) EXPECT_EQ(tips.Pop(), depth);
  EXPECT_EQ(tips.Pop(), 0);
}

}  // namespace
