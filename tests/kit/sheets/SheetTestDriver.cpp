/*
 * Supplies the property-sheet suites with a driver, settings and a module whose exported handlers
 * are recorded rather than real. A SheetModule stores the handler names, exports one generated
 * function for each and registers the resource text; the sheet engine then finds those functions
 * by name. Every handler call goes into Calls, runs the test's action and returns the test's
 * answer. These tables are shared by the whole process, so SheetTest::SetUp empties them before
 * each test. SheetDriverC finds its module through a static handle, so a SheetModule must exist
 * while a sheet runs.
 */
#include "SheetTestDriver.h"

#include <gtest/gtest.h>

#include <new>

#include "kit/base/SDKTexts.h"
#include "kit/dialogs/SDKPropertySheet.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/ui/input.h"
#include "platform/ui/modal.h"
#include "platform/ui/resources.h"
#include "platform/ui/tabcontrol.h"

namespace sheettest {
namespace {

constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefEnd()};
constexpr int kMaxHandlers = 48;

std::vector<std::string>& HandlerNames() {
  static std::vector<std::string> names;
  return names;
}

// An exported function is a plain pointer and can carry no state, so its place in HandlerNames is
// built in as the template argument. The name is looked up at each call and therefore follows the
// latest SheetModule.
template <int N>
int32_t Handler(SDKDriverBaseC* pDriver, HWND hwnd) {
  const std::string& name = HandlerNames()[N];
  Calls().push_back(hwnd ? name + "(window)" : name);
  // The action runs after the call is recorded and before the answer is looked up, so an action
  // may still change the answer of its own call.
  if (auto action = Actions().find(name); action != Actions().end()) action->second(pDriver, hwnd);
  auto it = Answers().find(name);
  return it == Answers().end() ? 0 : it->second;
}

// Turns a run-time index into one of the functions generated at compile time; i must be below the
// length of the sequence, which is kMaxHandlers here.
template <int... N>
constexpr SDKDialogHandler HandlerAt(int i, std::integer_sequence<int, N...>) {
  constexpr SDKDialogHandler table[] = {&Handler<N>...};
  return table[i];
}

}  // namespace

HMODULE SheetDriverC::s_hModule = nullptr;
std::string SheetDriverC::s_strSheet;

Setting::Setting(SDKDriverBaseC& driver, std::string name, uint16_t id, int32_t type)
    : m_id(id), m_name(std::move(name)), m_type(type) {
  RegisterWithDriver(driver);
}

const char* Setting::GetValueText(int32_t, uint32_t) {
  // The text is kept in a member because the caller gets a bare pointer; the next call on the same
  // setting overwrites it.
  m_shown = m_type == 2 ? text : std::to_string(value);
  return m_shown.c_str();
}

void Setting::SetDefault() {
  ++defaults;
  value = defaultValue;
}

// Each save adds a level, which either RestoreValue or FlushValue must take off again; saved()
// shows the depth.
void Setting::SaveValue() { m_saved.push_back(Values{value, text, rational}); }

void Setting::RestoreValue() {
  // With nothing saved the current values stay as they are.
  if (m_saved.empty()) return;
  value = m_saved.back().value;
  text = m_saved.back().text;
  rational = m_saved.back().rational;
  m_saved.pop_back();
}

void Setting::FlushValue() {
  // Accepting the values drops the newest saved level without touching the current ones.
  if (!m_saved.empty()) m_saved.pop_back();
}

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

std::map<std::string, int32_t>& Answers() {
  static std::map<std::string, int32_t> answers;
  return answers;
}

std::map<std::string, std::function<void(SDKDriverBaseC*, HWND)>>& Actions() {
  static std::map<std::string, std::function<void(SDKDriverBaseC*, HWND)>> actions;
  return actions;
}

void Reset() {
  Calls().clear();
  Answers().clear();
  Actions().clear();
}

const SDKDefValueEntry* SheetDriverC::GetDefaultValueTable() { return kTable; }

void SheetDriverC::GetDialogName(int32_t, char* pszName, uint8_t* pbSheet, uint32_t*) {
  // Each output is optional, and the copy is limited to the size of the host's name buffer.
  if (pszName) SDKCopyText(pszName, s_strSheet.c_str(), SDK_DIALOG_NAME_SIZE);
  if (pbSheet) *pbSheet = 1;
}

int32_t SheetDriverC::CopySettings(HWND, const char* pszTemplate) {
  Calls().push_back(std::string("Copy ") + (pszTemplate ? pszTemplate : ""));
  return 0;
}

SheetModule::SheetModule(const std::string& fileName, const std::vector<std::string>& handlers,
                         const std::string& resources) {
  // Copied first, because the export entries below point into these strings; assigning the list
  // again would invalidate them.
  HandlerNames() = handlers;
  if (handlers.size() > kMaxHandlers) ADD_FAILURE() << "too many handlers";
  // The names the table points to live as long as the handlers' own copy.
  for (size_t i = 0; i < handlers.size() && i < kMaxHandlers; ++i)
    m_exports.push_back(km::platform::Export(HandlerNames()[i].c_str(),
                                             HandlerAt(static_cast<int>(i), std::make_integer_sequence<int, kMaxHandlers>())));
  // Taken only after the loop, since the growing vector may move its entries; the table and the
  // entries stay members until the module is unregistered.
  m_table = {m_exports.data(), m_exports.size(), nullptr, nullptr};
  m_module = km::platform::RegisterModule(fileName, &m_table);
  std::string error;
  if (!km::platform::ui::RegisterModuleResourcesFromText(m_module, resources, &error)) ADD_FAILURE() << error;
  SheetDriverC::s_hModule = m_module;
}

SheetModule::~SheetModule() {
  SheetDriverC::s_hModule = nullptr;
  km::platform::ui::UnregisterModuleResources(m_module);
  km::platform::UnregisterModule(m_module);
}

void SheetTest::SetUp() {
  Reset();
  // Without this a sheet would open on the page a previous test accepted.
  SDKSheetLastPage() = 0;  // the page a sheet of the process last closed on
  km::platform::ClearMessageBoxJournal();
  km::platform::ui::ResetInput();
  // A sheet that waits with no scripted step left is reported as a failure.
  km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a sheet was left waiting"; });
}

void SheetTest::TearDown() {
  km::platform::ui::SetModalStallHandler(nullptr);
  km::platform::ui::ResetInput();
}

std::string TabText(HWND hwndSheet, int iIndex) {
  // The sheet does not expose its tab control as a child with a known id, so it is asked for by
  // message.
  HWND tab = reinterpret_cast<HWND>(SendMessage(hwndSheet, PSM_GETTABCONTROL, 0, 0));
  char text[128] = "";
  TCITEM item{TCIF_TEXT, 0, 0, text, sizeof(text), 0, 0};
  SendMessage(tab, TCM_GETITEM, static_cast<WPARAM>(iIndex), reinterpret_cast<LPARAM>(&item));
  return text;
}

std::string TextOf(HWND hwnd) {
  char text[512] = "";
  GetWindowText(hwnd, text, sizeof(text));
  return text;
}

RECT RectIn(HWND hwnd, HWND hwndParent) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  // A null source window means screen coordinates; the RECT is converted as two points, its
  // corners.
  MapWindowPoints(nullptr, hwndParent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace sheettest

// The kit asks the model for its driver object.
SDKDriverBaseC* CreateDriver() { return new (std::nothrow) sheettest::SheetDriverC(); }
