// The preview button in a kit dialog: off unless the dialog was opened for preview; a push calls
// the host's registered preview callback, or refuses one the host never registered.
#include <gtest/gtest.h>

#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/ZonCodes.h"
#include "kit/controls/SDKPreviewButtonC.h"
#include "kit/dialogs/SDKDialogTypes.h"
#include "platform/msgbox.h"
#include "platform/ui/controls.h"
#include "runtime/hostobjects.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using km::runtime::HostObjectKind;

// Opens a modeless dialog from an in-memory template and checks when its preview button is enabled
// and what a push does. The fixture opens the dialog with chosen flags, sends the button the
// command of a click and closes the dialog with a cancel command. The preview callback reaches the
// button as a 32-bit handle held in the tag m_callback, and it leaves its arguments in a vector
// that the tests share. Message boxes are answered by a policy and counted in a journal.
struct PreviewButtonCall {
  uint32_t context;
  HWND window;
  uint32_t argument;
};
std::vector<PreviewButtonCall> g_previewButtonCalls;

// The window comes in as a 32-bit host handle and is resolved to its HWND, so a test can compare
// it with the button directly.
int32_t RecordingPreviewCallback(uint32_t context, uint32_t window, uint32_t argument) {
  g_previewButtonCalls.push_back(
      {context, static_cast<HWND>(km::runtime::ResolveHostObject(window, HostObjectKind::Other)), argument});
  return 0;
}

class PreviewButtonTest : public ::testing::Test {
 protected:
  PreviewButtonTest()
      : m_module("PREVBTN.DLL", {},
                 "dialog PREVIEWDLG 0 0 160 60\n  caption \"Preview\"\n  font 8 \"MS Sans Serif\"\n"
                 "  control 1121 SDKPreviewButton \"0,Pre&view\" 20 20 50 14 style 0x50010000\n"
                 "  pushbutton \"Cancel\" 2 90 40 50 14\nend\n"),
        m_driver(m_module.Handle()) {
    // The vector and the journal outlive a fixture; entries left by an earlier test would upset
    // the size checks.
    g_previewButtonCalls.clear();
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy([](const km::platform::MessageBoxRecord&) { return IDOK; });
  }
  // The policy is global, and a test may have installed a lambda holding references to its locals,
  // so it must not outlast the test.
  ~PreviewButtonTest() override { km::platform::SetMessageBoxPolicy(nullptr); }
  // Opens the dialog with these flags; its button.
  HWND Open(uint32_t flags) {
    // A member, not a local: the dialog is still open when this function returns, and the driver
    // was given the record's address.
    m_record = SDKModelessHostRecord{nullptr, 0, flags, 0, 0};
    EXPECT_EQ(m_driver.SDKRunModelessDialog(nullptr, "PREVIEWDLG", &m_record, flags), 0);
    return m_driver.m_hwndDialog ? GetDlgItem(m_driver.m_hwndDialog, 1121) : nullptr;
  }
  // SendMessage returns only after the push has been handled, so the caller can check the results
  // at once.
  void Push(HWND button) {
    SendMessage(button, WM_COMMAND, MAKEWPARAM(1121, BN_CLICKED), reinterpret_cast<LPARAM>(GetWindow(button, GW_CHILD)));
  }
  void Close() { SendMessage(m_driver.m_hwndDialog, WM_COMMAND, IDCANCEL, 0); }

  TestModule m_module;
  DialogDriverC m_driver;
  LongTag m_callback{m_driver, 0x691, "PreviewCallback", 0};
  SDKModelessHostRecord m_record{};
};

TEST_F(PreviewButtonTest, ItIsOffUnlessTheDialogWasOpenedForPreview) {
  HWND button = Open(0);
  ASSERT_TRUE(button);
  m_driver.UpdateControls(1);
  EXPECT_FALSE(IsWindowEnabled(button));
  Close();
  button = Open(0x8);
  ASSERT_TRUE(button);
  m_driver.UpdateControls(1);
  EXPECT_TRUE(IsWindowEnabled(button));
  Close();
}

TEST_F(PreviewButtonTest, APushCallsTheRegisteredCallbackAndRefusesAnUnknownOne) {
  const uint32_t handle = km::runtime::RegisterHostFunction(&RecordingPreviewCallback, HostObjectKind::PreviewCallback);
  m_callback.value = static_cast<int32_t>(handle);
  HWND button = Open(0x8);
  ASSERT_TRUE(button);
  // Set beforehand so that the check after the push shows the push cleared it.
  m_driver.m_bScanning = true;
  Push(button);
  ASSERT_EQ(g_previewButtonCalls.size(), 1u);
  EXPECT_EQ(g_previewButtonCalls[0].context, m_driver.OwnHandle());
  EXPECT_EQ(g_previewButtonCalls[0].window, button);
  EXPECT_EQ(g_previewButtonCalls[0].argument, 0u);
  EXPECT_TRUE(m_driver.m_bPreviewDone);
  EXPECT_FALSE(m_driver.m_bScanning.load());

  // A value the host never registered as a preview callback: refused with an error box, nothing
  // called; the driver's error-display flag is set while the box shows and put back after it.
  m_callback.value = 0x7FFF1234;
  DialogDriverC* driver = &m_driver;
  bool displayingDuringBox = false;
  km::platform::SetMessageBoxPolicy([&](const km::platform::MessageBoxRecord&) {
    displayingDuringBox = driver->m_bErrorDisplay;
    return IDOK;
  });
  Push(button);
  // Still the one call from the first push. The journal was last cleared in the constructor, so a
  // box raised by that first push would make its count two.
  EXPECT_EQ(g_previewButtonCalls.size(), 1u);
  EXPECT_EQ(km::platform::MessageBoxJournal().size(), 1u);
  EXPECT_TRUE(displayingDuringBox);
  EXPECT_FALSE(m_driver.m_bErrorDisplay);
  Close();
  km::runtime::UnregisterHostObject(handle);
}

}  // namespace
