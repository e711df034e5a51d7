// A host that ends its driver instance from inside the driver's dialogs: the OK or Cancel
// callback of the open extended dialog, the preview callback, or the host's own windows while a
// push button's dialog runs send ZON_DRV_EDRIVER. The end is carried out once the dialog's code
// has returned; nothing of the driver is used after it.
#include <gtest/gtest.h>

#include "platform/ui/modal.h"
#include "ui_dialogend_fixture.h"

namespace {

using dialogend::DialogEndTest;
using dialogend::EndingRecord;
using km::runtime::HostObjectKind;

int32_t EndInstanceCallback(SDKModelessHostRecord* pRecord) {
  auto* host = reinterpret_cast<EndingRecord*>(pRecord);
  ++host->iCalls;
  host->lEndAnswer = ZonMain(host->dwInstance, ZON_DRV_EDRIVER, 0, 0);
  return 0;
}

// The preview callback's end: it gets the instance's handle.
int32_t g_lPreviewEndAnswer = 1;
int32_t EndInstancePreview(uint32_t dwInstance, uint32_t, uint32_t) {
  g_lPreviewEndAnswer = ZonMain(dwInstance, ZON_DRV_EDRIVER, 0, 0);
  return 0;
}

constexpr uint16_t kTagPreviewCallback = 0x691;
// Push buttons of the extended dialog's first page.
constexpr int kAreaButton = 1243;
constexpr int kAboutButton = 1249;
// The area dialog's preview button, and the dialog flag that offers it.
constexpr int kPreviewButton = 1121;
constexpr uint32_t kPreviewWanted = 0x8;

// The sheet's buttons whose host callback ends the instance: Cancel and the close box call the
// Cancel callback, OK the OK callback (the sheet closing on OK or staying open).
TEST_F(DialogEndTest, AnEndFromTheExtendedDialogsCallbackWaitsForTheSheet) {
  const struct {
    const char* pszCase;
    uint32_t dwCloseOnOk;
    bool bOkCallback;
    UINT uMsg;
    WPARAM wParam;
  } kCases[] = {
      {"Cancel", 0, false, WM_COMMAND, IDCANCEL},
      {"the close box", 0, false, WM_SYSCOMMAND, SC_CLOSE},
      {"OK, the sheet staying", 0, true, WM_COMMAND, IDOK},
      {"OK, the sheet closing", 1, true, WM_COMMAND, IDOK},
  };
  const uint32_t callback = Register(reinterpret_cast<void*>(&EndInstanceCallback), HostObjectKind::DialogCallback);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszCase);
    StartSimulated();
    const size_t drivers = Drivers();
    EndingRecord host;
    host.record.dwReserved = c.dwCloseOnOk;
    (c.bOkCallback ? host.record.dwOkCallback : host.record.dwCancelCallback) = callback;
    HWND sheet = OpenExtendedDialog(host);

    SendMessage(sheet, c.uMsg, c.wParam, 0);
    PumpUntilGone(sheet);
    EXPECT_EQ(host.iCalls, 1);
    EXPECT_EQ(host.lEndAnswer, 0);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(Drivers(), drivers - 1) << "the instance has ended";
    EXPECT_EQ(ZonMain(host.dwInstance, ZON_DRV_EDRIVER, 0, 0), ZON_ERR_PARAM);
    m_instance.reset();
  }
}

// A push button of the sheet runs its dialog modally; the host's own windows still get their
// messages meanwhile, and one of them ends the instance. The end waits for the push.
TEST_F(DialogEndTest, AnEndWhileAPushButtonsDialogRunsWaitsForThePush) {
  StartSimulated();
  const size_t drivers = Drivers();
  EndingRecord host;
  HWND sheet = OpenExtendedDialog(host);
  ASSERT_TRUE(sheet);
  size_t driversInside = 0;
  km::platform::ui::ModalScript script;
  script.Then([&](HWND) {
    host.lEndAnswer = ZonMain(host.dwInstance, ZON_DRV_EDRIVER, 0, 0);
    driversInside = Drivers();
  });
  script.Command(IDOK);
  Push(sheet, kAboutButton);
  PumpUntilGone(sheet);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(host.lEndAnswer, 0);
  EXPECT_EQ(driversInside, drivers) << "the end waited for the push";
  EXPECT_EQ(Drivers(), drivers - 1);
  EXPECT_FALSE(IsWindow(sheet));
}

// The area dialog's preview button calls the host's preview callback, which ends the instance.
TEST_F(DialogEndTest, AnEndFromThePreviewCallbackWaitsForTheButton) {
  StartSimulated();
  const size_t drivers = Drivers();
  const uint32_t preview = Register(reinterpret_cast<void*>(&EndInstancePreview), HostObjectKind::PreviewCallback);
  ASSERT_EQ(Send(ZON_TAG_SET_LONG, kTagPreviewCallback, preview), 0);
  g_lPreviewEndAnswer = 1;
  EndingRecord host;
  host.record.dwFlags = kPreviewWanted;
  HWND sheet = OpenExtendedDialog(host);
  ASSERT_TRUE(sheet);
  km::platform::ui::ModalScript script;
  script.Then([](HWND area) {
    HWND wrapper = GetDlgItem(area, kPreviewButton);
    HWND button = wrapper ? GetWindow(wrapper, GW_CHILD) : nullptr;
    ASSERT_TRUE(button && IsWindowEnabled(button));
    SendMessage(button, BM_CLICK, 0, 0);
  });
  script.Command(IDOK);
  Push(sheet, kAreaButton);
  PumpUntilGone(sheet);
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_EQ(g_lPreviewEndAnswer, 0);
  EXPECT_EQ(Drivers(), drivers - 1);
  EXPECT_FALSE(IsWindow(sheet));
}

}  // namespace
