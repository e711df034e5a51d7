// The controls suite's test driver: a driver whose module is a module of the test (templates and
// exports), a setting tag whose choice and flags a test sets, a bare control for the reader, and
// the snapshot folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"
#include "testsupport/TempRoot.h"

namespace ctltest {

class ControlDriverC : public SDKDriverBaseC {
 public:
  explicit ControlDriverC(HMODULE module = nullptr) : m_hModule(module) {}
  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return m_nDialogCount > 0; }
  HMODULE GetModuleHandle() override { return m_hModule; }

 private:
  HMODULE m_hModule;
};

// A setting of any type over the choice a test gives it (a list of longs, rationals or texts, a
// range, or any value), with the flags and answers the controls read.
class SettingTag : public SDKTagBaseC {
 public:
  SettingTag(SDKDriverBaseC& driver, std::string name, uint16_t id = 0);

  // The choice, each replacing the one before; the value is set too.
  SettingTag& LongList(std::vector<int32_t> values, int32_t value);
  SettingTag& LongRange(int32_t minimum, int32_t maximum, int32_t step, int32_t value);
  SettingTag& RationalRange(SDKRatC minimum, SDKRatC maximum, SDKRatC step, SDKRatC value);
  SettingTag& TextList(std::vector<std::string> texts, std::string value);
  SettingTag& AnyLong(int32_t value);

  int32_t GetTagID() override { return m_id; }
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetType() override { return type; }
  bool IsSettable() override { return settable; }
  bool IsAvailable() override { return available; }
  bool IgnoredForWindow() override { return ignored; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t) override { return value; }
  void SetLong(int32_t, int32_t lValue) override;
  const char* GetAscii() override { return text.c_str(); }
  void SetAscii(const char* pszText) override;
  SDKRatC GetRational(int32_t) override { return rational; }
  void SetRational(int32_t, const SDKRatC& r) override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  COLORREF GetTextColor() override { return textColor; }
  COLORREF GetBackColor() override { return backColor; }
  int32_t GetRelatedItem(int32_t n) override {
    return n < static_cast<int32_t>(related.size()) ? related[static_cast<size_t>(n)] : 0;
  }
  void SetDialogWindow(HWND page) override { dialogWindow = page; }

  int32_t type = 4;
  int32_t value = 0;
  std::string text;
  SDKRatC rational;
  bool settable = true;
  bool available = true;
  bool ignored = false;
  int32_t failWith = 0;  // a set throws it when not 0
  int writes = 0;
  COLORREF textColor = SDK_TAG_NO_COLOR;
  COLORREF backColor = SDK_TAG_NO_COLOR;
  std::vector<int32_t> related;
  HWND dialogWindow = nullptr;
  bool canRefresh = true;
  bool CanRefresh() override { return canRefresh; }
  // Replaces the entries of a long list (the value stays).
  void SetLongs(std::vector<int32_t> values) { m_longs.assign(values.begin(), values.end()); }

 private:
  enum class Kind { LongList, LongRange, RationalRange, TextList, AnyLong };
  void Wrote();

  Kind m_kind = Kind::AnyLong;
  uint16_t m_id;
  std::string m_name;
  std::vector<SDKLongC> m_longs;
  std::vector<SDKAsciiChoiceItemC> m_texts;
  std::vector<std::string> m_textStore;
  SDKRatC m_min, m_max, m_step;
  std::vector<int32_t> m_savedLongs;
  std::vector<std::string> m_savedTexts;
};

// A control with nothing of its own: the base's reading of texts and properties.
class BareControl : public SDKCustCtrlC {
 public:
  void Update() override { ++updates; }
  int updates = 0;
};

// The fixture of the suites that run pages: a temporary root, no message boxes or input left
// from before, a stalled dialog as a failure, and the clock and comctl32 version put back.
class ControlPageTest : public km::test::TempRootTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A module of the test: its exports and its resources (resource text).
class ControlModule {
 public:
  ControlModule(const std::string& fileName, const std::string& resources,
                std::vector<km::platform::ExportEntry> exports = {});
  ~ControlModule();
  HMODULE Handle() const { return m_module; }

 private:
  std::vector<km::platform::ExportEntry> m_exports;
  km::platform::ModuleExports m_table{};
  HMODULE m_module = nullptr;
};

// Runs a page of the driver's module modally: the steps, then OK; answers the runner's result.
int32_t RunPage(SDKDriverBaseC& driver, const char* page, std::function<void(HWND)> steps);
// Hands what is queued (injected input, posted messages) to the windows, as a dialog's loop does.
void PumpInput(HWND dialog);
// A click at a point of a window's client area.
void ClickAt(HWND dialog, HWND hwnd, int x, int y);
// The control object of a kit control's wrapper.
template <class T>
T* ControlOf(HWND wrapper) {
  return reinterpret_cast<T*>(GetWindowLongPtr(wrapper, GWLP_USERDATA));
}

// Saves a window as PNG beside the test program (build/<preset>/tests/kit/controls/snapshots),
// or where KM310_SNAPSHOT_DIR says; answers the path.
std::string SaveSnapshot(HWND hwnd, const std::string& name);

// The window of the kit control with the dialog id id (the wrapper) and its child.
HWND Wrapper(HWND dialog, int id);
HWND Child(HWND dialog, int id);
std::string TextOf(HWND hwnd);
// The colour of a pixel of a window's client area, and a window painted again now (its
// background erased first or not).
COLORREF PixelOf(HWND hwnd, int x, int y);
void Redraw(HWND hwnd, bool bErase);
// The texts of a list box's or a combo box's entries.
std::vector<std::string> ListTexts(HWND list);
std::vector<std::string> ComboTexts(HWND combo);

}  // namespace ctltest
