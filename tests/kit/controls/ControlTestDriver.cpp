/*
 * Gives the control tests an in-memory setting, a registered module with dialog resources, and
 * helpers that drive windows. A test sets a tag's kind and value, and the kit then reads them
 * through GetChoice and the getters and writes back through the setters, which share one failure
 * and counting step. RunPage runs a page modally with scripted steps, while PumpInput and ClickAt
 * deliver input from inside those steps. The module object has to outlive every dialog that uses
 * its handle, since its destructor unregisters it.
 */
#include "ControlTestDriver.h"

#include "testsupport/Snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "kit/controls/SDKControlsShared.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/msgbox.h"
#include "platform/timeapi.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/lists.h"
#include "platform/ui/modal.h"
#include "platform/ui/paint.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"

namespace ctltest {
namespace {
constexpr SDKDefValueEntry kControlTable[] = {SDKDefSection(150), SDKDefEnd()};
}  // namespace

const SDKDefValueEntry* ControlDriverC::GetDefaultValueTable() { return kControlTable; }

// Id and name are initialised before the body registers the tag, so GetTagID and GetName can
// already answer during registration.
SettingTag::SettingTag(SDKDriverBaseC& driver, std::string name, uint16_t id) : m_id(id), m_name(std::move(name)) {
  RegisterWithDriver(driver);
}

SettingTag& SettingTag::LongList(std::vector<int32_t> values, int32_t v) {
  m_kind = Kind::LongList;
  type = 4;
  m_longs.assign(values.begin(), values.end());
  value = v;
  return *this;
}

SettingTag& SettingTag::LongRange(int32_t minimum, int32_t maximum, int32_t step, int32_t v) {
  m_kind = Kind::LongRange;
  type = 4;
  m_min = minimum;
  m_max = maximum;
  m_step = step;
  value = v;
  return *this;
}

SettingTag& SettingTag::RationalRange(SDKRatC minimum, SDKRatC maximum, SDKRatC step, SDKRatC v) {
  m_kind = Kind::RationalRange;
  type = 5;
  m_min = minimum;
  m_max = maximum;
  m_step = step;
  rational = v;
  return *this;
}

SettingTag& SettingTag::TextList(std::vector<std::string> texts, std::string v) {
  m_kind = Kind::TextList;
  type = 2;
  m_textStore = std::move(texts);
  m_texts.clear();
  // Built from the strings now held in m_textStore, not from the parameter, so the pointers passed
  // here stay valid until the store changes.
  for (const std::string& t : m_textStore) m_texts.emplace_back(t.c_str());
  text = std::move(v);
  return *this;
}

SettingTag& SettingTag::AnyLong(int32_t v) {
  m_kind = Kind::AnyLong;
  type = 4;
  value = v;
  return *this;
}

void SettingTag::GetChoice(SDKChoiceHolderC& holder) {
  switch (m_kind) {
    case Kind::LongList:
      // The third argument is the first entry, not the current value: LongList({3, 5, 9}, 5)
      // passes a count of 3 and then 3. Calling front() on an empty vector is undefined, hence the
      // default item.
      holder.Set(new SDKChoiceListLongC(static_cast<int32_t>(m_longs.size()), m_longs.data(),
                                        m_longs.empty() ? SDKLongC() : m_longs.front(), nullptr));
      return;
    case Kind::LongRange:
    case Kind::RationalRange:
      // One case serves both kinds because the bounds are held as SDKRatC either way.
      holder.Set(new SDKChoiceRangeC(m_min, m_max, m_step, m_min, 1, nullptr));
      return;
    case Kind::TextList:
      holder.Set(new SDKChoiceListAsciiC(static_cast<int32_t>(m_texts.size()), m_texts.data(),
                                         m_texts.empty() ? SDKAsciiChoiceItemC() : m_texts.front(), nullptr));
      return;
    case Kind::AnyLong:
      holder.Set(new SDKChoiceAnyLongC(this, SDKLongC(0), 1));
      return;
  }
}

// The setters call this before they store. With failWith at 7, SetLong(0, 9) throws the int32_t 7
// and leaves both value and writes as they were.
void SettingTag::Wrote() {
  if (failWith) throw failWith;
  ++writes;
}

void SettingTag::SetLong(int32_t, int32_t lValue) {
  Wrote();
  value = lValue;
}

void SettingTag::SetAscii(const char* pszText) {
  Wrote();
  text = pszText ? pszText : "";
}

void SettingTag::SetRational(int32_t, const SDKRatC& r) {
  Wrote();
  rational = r;
}

void SettingTag::SaveValue() {
  m_savedLongs.push_back(value);
  m_savedTexts.push_back(text);
}

// Assigns the fields directly, so a restore neither counts as a write nor throws failWith. From 3,
// SaveValue, SetLong(0, 8) and RestoreValue give 3 again with writes up by one.
void SettingTag::RestoreValue() {
  if (m_savedLongs.empty()) return;
  value = m_savedLongs.back();
  text = m_savedTexts.back();
  FlushValue();
}

void SettingTag::FlushValue() {
  // Both stacks grow and shrink together, so one check guards both pops.
  if (m_savedLongs.empty()) return;
  m_savedLongs.pop_back();
  m_savedTexts.pop_back();
}

void ControlPageTest::SetUp() {
  km::test::TempRootTest::SetUp();
  // The controls' process-wide values start as the library's load leaves them.
  SDKResetControlsShared();
  km::platform::ClearMessageBoxJournal();
  km::platform::ui::ResetInput();
  km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a dialog was left waiting"; });
}

void ControlPageTest::TearDown() {
  km::platform::ClearTestClock();
  km::platform::ui::SetCommonControlsVersion(6, 10);
  km::platform::ui::SetModalStallHandler(nullptr);
  km::test::TempRootTest::TearDown();
}

ControlModule::ControlModule(const std::string& fileName, const std::string& resources,
                             std::vector<km::platform::ExportEntry> exports)
    : m_exports(std::move(exports)) {
  // The table points into the member vector and is itself registered by address, so m_exports must
  // not be resized while the module is registered.
  m_table = {m_exports.data(), m_exports.size(), nullptr, nullptr};
  m_module = km::platform::RegisterModule(fileName, &m_table);
  std::string error;
  if (!km::platform::ui::RegisterModuleResourcesFromText(m_module, resources, &error)) ADD_FAILURE() << error;
}

ControlModule::~ControlModule() {
  km::platform::ui::UnregisterModuleResources(m_module);
  km::platform::UnregisterModule(m_module);
}

std::string SaveSnapshot(HWND hwnd, const std::string& name) { return km::test::SaveSnapshot(hwnd, name); }

int32_t RunPage(SDKDriverBaseC& driver, const char* page, std::function<void(HWND)> steps) {
  km::platform::ui::ModalScript script;
  // Scripted before the call, because SDKRunDialog returns only once the dialog has ended.
  script.Then(std::move(steps)).Command(IDOK);
  return driver.SDKRunDialog(nullptr, page, 0);
}

void PumpInput(HWND dialog) {
  MSG m;
  // IsDialogMessage dispatches what it handles, so only the rest is dispatched here. IsWindow is
  // asked for each message, as a handler may destroy the dialog.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    if (!dialog || !IsWindow(dialog) || !IsDialogMessage(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
}

void ClickAt(HWND dialog, HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  km::platform::ui::InjectClick(p.x, p.y);
  PumpInput(dialog);
}

HWND Wrapper(HWND dialog, int id) { return GetDlgItem(dialog, id); }

HWND Child(HWND dialog, int id) { return GetWindow(GetDlgItem(dialog, id), GW_CHILD); }

std::string TextOf(HWND hwnd) {
  char text[1024] = "";
  GetWindowText(hwnd, text, sizeof(text));
  return text;
}

namespace {
std::vector<std::string> EntryTexts(HWND window, UINT countMsg, UINT textMsg) {
  std::vector<std::string> out;
  // An error answer is negative, so the loop is skipped and the result is empty.
  const LRESULT n = SendMessage(window, countMsg, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[256] = "";
    SendMessage(window, textMsg, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.emplace_back(text);
  }
  return out;
}
}  // namespace

COLORREF PixelOf(HWND hwnd, int x, int y) {
  HDC dc = GetDC(hwnd);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(hwnd, dc);
  return colour;
}

void Redraw(HWND hwnd, bool bErase) {
  InvalidateRect(hwnd, nullptr, bErase ? TRUE : FALSE);
  // UpdateWindow sends WM_PAINT directly, so painting is done on return without pumping messages.
  UpdateWindow(hwnd);
}

std::vector<std::string> ListTexts(HWND list) { return EntryTexts(list, LB_GETCOUNT, LB_GETTEXT); }
std::vector<std::string> ComboTexts(HWND combo) { return EntryTexts(combo, CB_GETCOUNT, CB_GETLBTEXT); }

}  // namespace ctltest

// The kit asks the model for its driver object.
SDKDriverBaseC* CreateDriver() { return new (std::nothrow) ctltest::ControlDriverC(); }
