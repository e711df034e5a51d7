// The model's driver opened through ZonMain with the module's dialogs: a module of the test with
// the driver module's templates and the page-size and preference dialogs' exports, the kit's edit
// and combo-box controls as plain windows (what a bound control does to its setting, a test does
// itself), a page of three buttons around the push control, and the message boxes answered by a
// script.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "driver/object/DriverModule.h"
#include "driver/settings/PageSizeDialog.h"
#include "driver/settings/PreferenceDialog.h"
#include "kit/base/SDKTexts.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "dialog_texts.h"
#include "platform/msgbox.h"
#include "platform/ui/modal.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "settings_pagesize_fixture.h"

namespace km::test {

class ModelDialogsTest : public PageSizeSettingTest {
 protected:
  void SetUp() override {
    PageSizeSettingTest::SetUp();
    for (auto exports : {km::driver::PageSizeDialogExports(), km::driver::PreferenceDialogExports()})
      m_exports.insert(m_exports.end(), exports.begin(), exports.end());
    m_table = {m_exports.data(), m_exports.size(), nullptr, nullptr};
    m_module = km::platform::RegisterModule("KM310.DLL", &m_table);
    km::platform::ui::RegisterModuleResources(m_module, kDriverResources);
    SDKSetModuleInstance(m_module);
    // The kit's controls the page-size dialog names, as plain windows.
    for (auto [kit, plain] : {std::pair{"SDKEdit", "EDIT"}, {"SDKComboBox", "STATIC"}}) {
      WNDCLASS wc{};
      ASSERT_TRUE(GetClassInfo(nullptr, plain, &wc)) << plain;
      wc.lpszClassName = kit;
      wc.hInstance = nullptr;
      ASSERT_NE(RegisterClass(&wc), 0) << kit;
    }
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy([this](const km::platform::MessageBoxRecord&) {
      if (m_answers.empty()) return IDNO;
      const int answer = m_answers.front();
      m_answers.pop_front();
      return answer;
    });
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
  }
  void TearDown() override {
    km::platform::ui::SetModalStallHandler(nullptr);
    km::platform::SetMessageBoxPolicy(nullptr);
    km::platform::ResetKeyboard();
    if (m_page) DestroyWindow(m_page);
    for (const char* kit : {"SDKEdit", "SDKComboBox"}) UnregisterClass(kit, nullptr);
    SDKSetModuleInstance(nullptr);
    km::platform::ui::UnregisterModuleResources(m_module);
    km::platform::UnregisterModule(m_module);
    PageSizeSettingTest::TearDown();
  }

  // A dialog page with a button before the push control, the push control and a button after it
  // (made at the first call); the push control has the focus then.
  HWND PushButton() {
    if (m_page) return m_buttons[1];
    m_page = CreateWindowEx(0, "STATIC", "page", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr,
                            nullptr, nullptr);
    const char* names[] = {"before", "push", "after"};
    for (int i = 0; i < 3; ++i) {
      m_buttons[i] = CreateWindowEx(0, "BUTTON", names[i], WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10 + 90 * i, 10, 80,
                                    20, m_page, reinterpret_cast<HMENU>(static_cast<uintptr_t>(100 + i)), nullptr,
                                    nullptr);
    }
    SetFocus(m_buttons[1]);
    return m_buttons[1];
  }
  HWND Before() const { return m_buttons[0]; }
  HWND After() const { return m_buttons[2]; }

  // A push function of the module, found by name as a push control finds it; -1 when the module
  // has none of that name.
  int32_t Push(const char* pszName, SDKDriverBaseC* pDriver, HWND hButton) {
    using PushFunction = int32_t (*)(SDKDriverBaseC*, HWND);
    auto pfn = reinterpret_cast<PushFunction>(GetProcAddress(m_module, pszName));
    EXPECT_NE(pfn, nullptr) << pszName;
    return pfn ? pfn(pDriver, hButton) : -1;
  }

  // The boxes shown since the last call: "caption|text".
  static std::vector<std::string> Boxes() { return dlgtest::ShownBoxes(); }
  static std::string ItemText(HWND dialog, int item) { return dlgtest::DialogItemText(dialog, item); }

  std::deque<int> m_answers;  // the message boxes' answers, in turn (then No)

 private:
  std::vector<km::platform::ExportEntry> m_exports;
  km::platform::ModuleExports m_table{};
  HMODULE m_module = nullptr;
  HWND m_page = nullptr;
  HWND m_buttons[3] = {};
};

}  // namespace km::test
