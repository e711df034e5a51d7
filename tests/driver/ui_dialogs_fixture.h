// The model's dialogs on a driver opened and started through ZonMain in this process: a module of
// the test named as the driver's, holding the driver module's resources and the exports the
// dialogs call by name, the message boxes answered and recorded, and a modal loop left waiting
// reported as a failure.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "driver/helpers/HelpFunctions.h"
#include "driver/object/DriverModule.h"
#include "driver/settings/GammaDialog.h"
#include "driver/settings/PageSizeDialog.h"
#include "driver/settings/PreferenceDialog.h"
#include "driver/ui/ModelDialogHandlers.h"
#include "kit/base/SDKTexts.h"
#include "kit/controls/SDKPushFunctions.h"
#include "dialog_texts.h"
#include "settings_started_fixture.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/msgbox.h"
#include "platform/ui/modal.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "testsupport/Snapshot.h"

namespace uitest {

inline int32_t ExportedHelpFunc(SDKDriverBaseC* pDriver, HWND hOwner) {
  return km::driver::SDKHelpFunc(dynamic_cast<km::driver::HelpDriverC*>(pDriver), hOwner);
}

class ModelDialogUiTest : public lifetest::StartedDriverTest {
 protected:
  void SetUp() override {
    StartedDriverTest::SetUp();
    for (auto exports : {km::driver::PageSizeDialogExports(), km::driver::PreferenceDialogExports(),
                         km::driver::ModelDialogExports(), SDKPushFunctionExports()})
      m_exports.insert(m_exports.end(), exports.begin(), exports.end());
    m_exports.push_back(km::platform::Export("SDKHelpFunc", &ExportedHelpFunc));
    m_exports.push_back(km::platform::Export("SDKGammaDlgFunc", &km::driver::SDKGammaDlgFunc));
    m_table = {m_exports.data(), m_exports.size(), nullptr, nullptr};
    m_module = km::platform::RegisterModule("KM310.DLL", &m_table);
    km::platform::ui::RegisterModuleResources(m_module, kDriverResources);
    SDKSetModuleInstance(m_module);
    // The driver's options under the module's own section now that the module is the test's.
    lifetest::PrepareRoot(&m_root, true);
    km::platform::ClearMessageBoxJournal();
    km::platform::SetMessageBoxPolicy([this](const km::platform::MessageBoxRecord&) {
      if (m_answers.empty()) return IDOK;
      const int answer = m_answers.front();
      m_answers.pop_front();
      return answer;
    });
    km::platform::ui::SetModalStallHandler([](HWND w) { char t[256]=""; GetWindowText(w,t,256); ADD_FAILURE() << "a dialog was left waiting: " << t; });
  }
  void TearDown() override {
    m_instance.reset();
    km::platform::ui::SetModalStallHandler(nullptr);
    km::platform::SetMessageBoxPolicy(nullptr);
    km::platform::ResetKeyboard();
    SDKSetModuleInstance(nullptr);
    km::platform::ui::UnregisterModuleResources(m_module);
    km::platform::UnregisterModule(m_module);
    StartedDriverTest::TearDown();
  }

  // A driver started on the built-in simulation (the connection "None").
  void StartSimulated() {
    m_instance.emplace(m_host);
    ASSERT_EQ(m_instance->Open(), 0);
    ASSERT_EQ(m_instance->Start(), 0);
  }
  // A driver started on a simulated scanner on Still Image.
  void StartOnScanner(const km::devsim::SimConfig& config) { StartOn(config); }
  int32_t Send(uint16_t wCode, uintptr_t lParam1 = 0, uintptr_t lParam2 = 0) {
    return m_instance->Send(wCode, lParam1, lParam2);
  }
  HMODULE Module() const { return m_module; }

  // The boxes shown since the last call: "caption|text".
  static std::vector<std::string> Boxes() { return dlgtest::ShownBoxes(); }
  static std::string ItemText(HWND dialog, int item) { return dlgtest::DialogItemText(dialog, item); }
  // A handler of the module, found by name as the dialog engine finds it; null when absent.
  km::driver::ModelDialogHandler Handler(const std::string& name) const {
    return reinterpret_cast<km::driver::ModelDialogHandler>(GetProcAddress(m_module, name.c_str()));
  }

  std::deque<int> m_answers;  // the message boxes' answers, in turn (then OK)

 private:
  std::vector<km::platform::ExportEntry> m_exports;
  km::platform::ModuleExports m_table{};
  HMODULE m_module = nullptr;
};

}  // namespace uitest
