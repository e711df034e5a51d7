// Hosts that end their driver instance from inside the driver's dialogs or while a dialog's
// thread waits: the model's extended dialog (a modeless property sheet) opened through ZonMain
// for a host record, its push buttons, and the driver instances left.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/object/DriverList.h"
#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMain.h"
#include "kit/dialogs/SDKDialogTypes.h"
#include "platform/messages.h"
#include "platform/ui/controls.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"
#include "ui_dialogs_fixture.h"

namespace dialogend {

using km::runtime::HostObjectKind;

// The host's record of the extended dialog, with what its callbacks need: the instance to end
// and what the end answered.
struct EndingRecord {
  SDKModelessHostRecord record{};
  uint32_t dwInstance = 0;
  int32_t lEndAnswer = 1;
  int iCalls = 0;
};
static_assert(offsetof(EndingRecord, record) == 0);

class DialogEndTest : public uitest::ModelDialogUiTest {
 protected:
  void TearDown() override {
    for (uint32_t handle : m_handles) km::runtime::UnregisterHostObject(handle);
    uitest::ModelDialogUiTest::TearDown();
  }
  uint32_t Register(void* object, HostObjectKind kind) {
    const uint32_t handle = km::runtime::RegisterHostObject(object, kind);
    m_handles.push_back(handle);
    return handle;
  }
  // Handles the thread's queued messages for a while, until the window has gone.
  static void PumpUntilGone(HWND window) {
    MSG msg{};
    for (int i = 0; i < 50 && IsWindow(window); ++i) {
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      if (IsWindow(window)) Sleep(5);
    }
  }

  // Opens the extended dialog for a host record; its window.
  HWND OpenExtendedDialog(EndingRecord& host) {
    host.dwInstance = m_instance->Handle();
    EXPECT_EQ(Send(ZON_DRV_EXTENDED_DIALOG, 0, Register(&host.record, HostObjectKind::Record)), 0);
    HWND sheet = host.record.hwndDialog;
    EXPECT_TRUE(sheet && IsWindow(sheet));
    return sheet;
  }
  // Presses a push button of the sheet's page shown.
  static void Push(HWND sheet, int id) {
    HWND page = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    HWND wrapper = page ? GetDlgItem(page, id) : nullptr;
    HWND button = wrapper ? GetWindow(wrapper, GW_CHILD) : nullptr;
    ASSERT_TRUE(button && IsWindowEnabled(button)) << id;
    SendMessage(button, BM_CLICK, 0, 0);
  }
  static size_t Drivers() { return km::driver::DriverListSnapshot().size(); }

  std::vector<uint32_t> m_handles;
};

}  // namespace dialogend
