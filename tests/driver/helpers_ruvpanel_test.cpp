// The scan-panel wrapper against the panel library: binding, the panel window and its buttons,
// settings sent and read back, the library's callbacks into the driver, the help-file path, and
// the neutral answers without the library.
#include "driver/helpers/RuvPanelC.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classlib/PrivateTemp.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"
#include "support/TransportTest.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::PanelControlRecord;
using km::driver::PanelTextRequest;
using km::driver::RuvPanelC;
using km::driver::RuvPanelHostC;

// A driver as the panel sees it, recording what the panel asks of it.
class FakeDriver final : public RuvPanelHostC {
 public:
  // Whole from here: the panel library's commands may reach it.
  FakeDriver() { Register(); }
  // Withdrawn in the body of the destructor, while the members are still alive, so that no
  // callback meets a half-destroyed driver. The class is final, so no derived part can go before
  // this runs.
  ~FakeDriver() override { Withdraw(); }
  bool IsDeviceReady() override { return deviceReady; }
  bool IsDriverStarted() override { return started; }
  bool IsDriverTerminated() override { return false; }
  bool IsSimulated() override { return simulated; }
  bool IsTwainMode() override { return false; }
  int32_t SaveValueDepth() override { return 0; }
  std::atomic<bool>& ScanCancelFlag() override { return cancel; }
  std::atomic<bool>& ScanStopFlag() override { return stop; }
  uint32_t OptionWord() override { return optionWord; }
  uint32_t ModelStringId() override { return 4711; }
  int32_t Language() override { return language; }
  std::string ModuleNameText() override { return "KM310"; }
  std::string SectionName() override { return "KM-310"; }
  // The brackets show that a text went through the driver: "[Start]" has been localised, "Start"
  // has not.
  std::string LocaliseText(const char* text) override { return std::string("[") + text + "]"; }
  std::string ErrorText(int32_t code) override { return "error " + std::to_string(code); }
  void RegisterDialogWindow(HWND) override { calls.push_back("register"); }
  void ShowAboutDialog(HWND) override { calls.push_back("about"); }
  void SaveAllTags(const char* file, const char* section) override {
    calls.push_back(std::string("save ") + file + " " + section);
  }
  void RestoreAllTags(const char* file, const char* section) override {
    calls.push_back(std::string("restore ") + file + " " + section);
  }
  void UpdateControls(int32_t) override { calls.push_back("update"); }
  void StartKeyPressed() override { calls.push_back("start"); }
  int32_t CheckDeviceChange() override {
    calls.push_back("device change");
    // This answer stays inside: the dispatch test expects CommandCallback to return 0 for the
    // device change command all the same.
    return 5;
  }

  // The defaults describe a driver that is ready and started. Tests clear deviceReady to have
  // CreatePanel refused, and started to have the start key refused.
  bool deviceReady = true;
  bool started = true;
  bool simulated = false;
  uint32_t optionWord = 0;
  int32_t language = 0x409;
  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  // Kept in the order of the calls, so a test can compare the whole vector. There is no lock, so
  // the callbacks have to come on the test's own thread.
  std::vector<std::string> calls;
};

// A panel whose dialog-side hooks record their calls.
class RecordingPanel : public RuvPanelC {
 public:
  using RuvPanelC::RuvPanelC;
  // Notes the request, for example as "send 0 23", and does not pass it on to the base class.
  int32_t SendSettings(int32_t control, int32_t what) override {
    hooks.push_back("send " + std::to_string(control) + " " + std::to_string(what));
    return 0;
  }
  int32_t ReceiveSettings(PanelControlRecord* record) override {
    // Copies the record but not the memory that pSubRecord points to; that has to stay valid until
    // the test has looked at it after ReadAllSettings.
    received.push_back(*record);
    return 0;
  }
  void PutSettingToNextPage() override { hooks.push_back("next page"); }
  // The default of -1 matches none of the commands used here, so they all count as available until
  // a test names one.
  bool IsAvailable(intptr_t, int32_t command, intptr_t, void*) override { return command != unavailable; }

  std::vector<std::string> hooks;
  std::vector<PanelControlRecord> received;
  int32_t unavailable = -1;
};

PanelControlRecord Record(int32_t id, int32_t value) {
  // Zeroed first so that the pointers and fields not set below are null or 0. cbSize must be the
  // exact size, since the library refuses a record that gives another.
  PanelControlRecord r{};
  r.cbSize = sizeof(r);
  r.lControlId = id;
  r.lValue = value;
  r.bEnabled = 1;
  return r;
}

// A tag of a given type and name with a range or list choice and fixed texts.
class FakeTag : public SDKTagBaseC {
 public:
  // Keeps the name's pointer without copying the text, so the name must outlive the tag; the tests
  // pass literals.
  FakeTag(const char* name, int32_t type, int32_t value, bool list = false)
      : m_name(name), m_type(type), m_value(value), m_list(list) {}
  int32_t GetType() override { return m_type; }
  const char* GetName() override { return m_name; }
  int32_t GetLong(int32_t) override { return m_value; }
  // Gives the value plus one half, so that the cut to a whole number shows: a value of 2 becomes
  // 5/2 and must be sent as 2.
  SDKRatC GetRational(int32_t) override { return SDKRatC(m_value * 2 + 1, 2); }
  bool IsAvailable() override { return available; }
  // Offers either the three values 10, 20 and 30 or a range from -100 to 100. The range is the
  // same for each tag name, so where a test expects a first value of 1, the panel has made that
  // change.
  void GetChoice(SDKChoiceHolderC& holder) override {
    static const SDKLongC items[] = {10, 20, 30};
    if (m_list)
      holder.Set(new SDKChoiceListLongC(3, items, items[0], nullptr));
    else
      holder.Set(new SDKChoiceRangeC(SDKRatC(-100), SDKRatC(100), SDKRatC(1), SDKRatC(0), 1, nullptr));
  }
  const char* GetValueText(int32_t, uint32_t) override { return "value text"; }
  const char* GetChoiceText(int32_t n, uint32_t) override {
    static const char* texts[] = {"Ten", "Twenty", "Thirty"};
    // n is the position in the list and not the value, so 0 gives "Ten". It is not checked and has
    // to be 0 to 2.
    return texts[n];
  }
  bool available = true;

 private:
  const char* m_name;
  int32_t m_type;
  int32_t m_value;
  bool m_list;
};

// Sends what a real button click sends: the id in the low word, BN_CLICKED in the high word and
// the button's handle in lParam. SendMessage returns once the window has handled it, so the effect
// can be checked on the next line.
void Click(HWND panel, int id) {
  SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
}

class RuvPanelTest : public km::test::TempRootTest {
 protected:
  // Called by the tests themselves and not in SetUp, because some need the library to be absent.
  void Install() { km::test::InstallMakerModule(m_root, "ruvpanel.so"); }
  // A member of the fixture, so it outlives the panels that the test bodies create on it.
  FakeDriver m_driver;
};

TEST_F(RuvPanelTest, WithoutLibraryEveryOperationIsNeutral) {
  RecordingPanel panel(&m_driver, "KM310.DLG");
  EXPECT_FALSE(panel.IsBound());
  EXPECT_EQ(panel.GetDriver(), &m_driver);
  EXPECT_EQ(panel.CreatePanel(nullptr, 1), 0);
  EXPECT_FALSE(panel.DestroyPanel());
  EXPECT_EQ(panel.ShowPanel(1), 0);
  // The neutral answers differ by operation: these two report kErrParam, creating and showing give
  // 0, and the wait for a key gives 0xFFFFFFFF, which stands for no key.
  EXPECT_EQ(panel.CallDll(nullptr, 23, 1, nullptr), RuvPanelC::kErrParam);
  EXPECT_EQ(panel.Prescan(nullptr, true), RuvPanelC::kErrParam);
  EXPECT_EQ(panel.GetPanelKind(0), 0u);
  EXPECT_EQ(panel.SetPanelState(4, true), 0);
  EXPECT_EQ(panel.ReadAllSettings(), 0);
  EXPECT_EQ(panel.SendScannerInfo(), 0);
  EXPECT_EQ(panel.WaitForPanelKey(nullptr, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(panel.GetVersionText(), "");
  EXPECT_EQ(panel.GetWindowHandle(1), nullptr);
  EXPECT_EQ(panel.MemoryAlloc(16), nullptr);
  // With no library there is nothing to send to, so the settings hook must not have run, neither
  // for SetPanelState nor for CreatePanel.
  EXPECT_TRUE(panel.hooks.empty());
  EXPECT_STREQ(panel.GetHelpFile(), "KM310.HLP");
}

TEST_F(RuvPanelTest, PanelWindowWithTheConfiguredButtons) {
  Install();
  RecordingPanel panel(&m_driver, "KM310.DLG");
  ASSERT_TRUE(panel.IsBound());
  EXPECT_FALSE(panel.GetVersionText().empty());

  m_driver.deviceReady = false;
  EXPECT_EQ(panel.CreatePanel(nullptr, 1), 0) << "no panel before the device is ready";
  m_driver.deviceReady = true;
  // With a null name the panel takes the one given to its constructor, which is why the window
  // title below reads KM310.DLG.
  intptr_t handle = panel.CreatePanel(nullptr, 1);
  ASSERT_NE(handle, 0);
  HWND window = panel.GetWindowHandle(1);
  ASSERT_NE(window, nullptr);
  char text[64] = "";
  GetWindowText(window, text, sizeof(text));
  EXPECT_STREQ(text, "KM310.DLG");
  GetWindowText(GetDlgItem(window, 1000), text, sizeof(text));
  EXPECT_STREQ(text, "STARTBUTTON");
  GetWindowText(GetDlgItem(window, 1001), text, sizeof(text));
  EXPECT_STREQ(text, "STOPBUTTON");
  // Creating the panel sends the settings once. The refused attempt before it must have sent none,
  // or the list would hold two entries.
  EXPECT_EQ(panel.hooks, std::vector<std::string>{"send 0 31"});
  EXPECT_EQ(panel.GetPanelKind(0), 1u);

  EXPECT_EQ(panel.ShowPanel(1), 0);
  EXPECT_TRUE(IsWindowVisible(window));
  // The answer is 1 when the state changes and 0 when it already was that state. The true asks for
  // the settings to be sent on a change, which leaves "send 0 23" in the hooks.
  EXPECT_EQ(panel.SetPanelState(4, true), 1);
  EXPECT_EQ(panel.SetPanelState(4, true), 0) << "unchanged: no settings sent";
  EXPECT_EQ(panel.hooks.back(), "send 0 23");
  // Index 2 asks for the panel's state, the 4 just set.
  EXPECT_EQ(panel.GetPanelKind(2), 4u);

  // A second creation replaces the first panel.
  intptr_t second = panel.CreatePanel("OTHER", 0);
  EXPECT_NE(second, handle);
  // The old window must be destroyed and not just hidden, or each new creation would leave one
  // behind.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(panel.DestroyPanel());
  // The handles are cleared with the window, so later calls do not work on one that is gone.
  EXPECT_EQ(panel.PanelHandle(), 0);
  EXPECT_EQ(panel.GetWindowHandle(1), nullptr);
}

// The panel's Start is offered in every state but 8, whatever states came before.
TEST_F(RuvPanelTest, StartIsOfferedInEveryStateButEight) {
  Install();
  RecordingPanel panel(&m_driver, "KM310.DLG");
  ASSERT_NE(panel.CreatePanel(nullptr, 0), 0);
  HWND start = GetDlgItem(panel.GetWindowHandle(1), 1000);
  ASSERT_NE(start, nullptr);
  struct Step {
    int32_t state;
    int32_t answer;  // 1: the state changed
    bool offered;
  };
  // State 8 is entered from 4 and from 2, and left for 2 and for 1, so Start has to be switched
  // both off and on again. The steps that repeat a state answer 0 and must leave the button as it
  // was.
  const Step steps[] = {{1, 1, true}, {4, 1, true}, {8, 1, false}, {8, 0, false}, {2, 1, true},
                        {8, 1, false}, {1, 1, true}, {1, 0, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state);
    EXPECT_EQ(panel.SetPanelState(s.state, false), s.answer);
    EXPECT_EQ(panel.GetPanelKind(2), static_cast<uint32_t>(s.state));
    // IsWindowEnabled answers a BOOL, in which any nonzero value means yes, so it is made a bool
    // before the comparison.
    EXPECT_EQ(IsWindowEnabled(start) != FALSE, s.offered);
  }
}

TEST_F(RuvPanelTest, SettingsSentAreReadBackInOrder) {
  Install();
  RecordingPanel panel(&m_driver);
  ASSERT_NE(panel.CreatePanel("P", 0), 0);
  EXPECT_EQ(panel.ReadAllSettings(), 0) << "nothing to read: the first request ends it";
  EXPECT_TRUE(panel.received.empty());

  // Command 6 hands the library one control record. Control 1003 is sent twice and keeps its first
  // place with the later value, so the read gives 1003 with 70 and then 1004 with 2.
  for (auto [id, value] : {std::pair{1003, 50}, {1004, 2}, {1003, 70}}) {
    PanelControlRecord r = Record(id, value);
    EXPECT_EQ(panel.CallDll(nullptr, 6, 0, &r), 0);
  }
  EXPECT_EQ(panel.ReadAllSettings(), 0);
  ASSERT_EQ(panel.received.size(), 2u);
  EXPECT_EQ(panel.received[0].lControlId, 1003);
  EXPECT_EQ(panel.received[0].lValue, 70) << "the later value of a control replaces the earlier";
  EXPECT_EQ(panel.received[1].lControlId, 1004);
  // The reading mark must be down again once ReadAllSettings has returned.
  EXPECT_FALSE(panel.IsReading());

  PanelControlRecord wrongSize = Record(1, 1);
  // 28 is not the size of a control record, so the library must refuse it.
  wrongSize.cbSize = 28;
  EXPECT_EQ(panel.CallDll(nullptr, 6, 0, &wrongSize), RuvPanelC::kErrParam);
  EXPECT_EQ(panel.CallDll(nullptr, 99, 0, nullptr), RuvPanelC::kErrNotSupported);

  panel.SetCreationFlags(4);
  panel.received.clear();
  EXPECT_EQ(panel.ReadAllSettings(), 0);
  EXPECT_TRUE(panel.received.empty()) << "a panel created with flag 4 is not read";
}

TEST_F(RuvPanelTest, ControlRecordsOfTags) {
  Install();
  // The labels as a library freshly loaded makes them, from this driver's texts.
  km::driver::PanelLabelTable::Free();
  RecordingPanel panel(&m_driver);
  ASSERT_NE(panel.CreatePanel("P", 0), 0);
  FakeTag mode("ImageMode", ZON_TAGTYPE_LONG, 2);
  mode.available = false;
  // The third argument, 1 here and 0 on the next line, is sent as the control's value in place of
  // the tag's own 2. The fourth, 7, chooses the label.
  EXPECT_EQ(panel.SendControlValue(&mode, 1100, 1, 7, 2, true), 0);
  EXPECT_EQ(panel.SendControlValue(&mode, 1101, 0, 0, 3, false), 0);

  struct Case {
    const char* name;
    int32_t type;
    int32_t value;
    // Threshold and Gamma keep the tag's range from -100. Brightness and ContrastManualFront start
    // at 1 instead, and a value below that, -3 or 0, is sent unchanged but with the control
    // disabled.
    int32_t expectValue, expectFirst, expectLast, expectEnabled;
  } ranges[] = {
      {"Threshold", ZON_TAGTYPE_LONG, 40, 40, -100, 100, 1},
      {"Gamma", ZON_TAGTYPE_RATIONAL, 2, 2, -100, 100, 1},  // 5/2 truncated
      {"Brightness", ZON_TAGTYPE_LONG, 10, 10, 1, 100, 1},
      {"Brightness", ZON_TAGTYPE_LONG, -3, -3, 1, 100, 0},
      {"ContrastManualFront", ZON_TAGTYPE_LONG, 0, 0, 1, 100, 0},
  };
  // Each range gets an id of its own, 1200 to 1204, because a repeated id would replace the
  // earlier record and the count below would be short.
  int32_t id = 1200;
  for (const Case& c : ranges) {
    FakeTag tag(c.name, c.type, c.value);
    EXPECT_EQ(panel.SendControlRange(&tag, id++, 0, 0, true), 0) << c.name;
  }
  FakeTag list("PaperSize", ZON_TAGTYPE_LONG, 20, true);
  EXPECT_EQ(panel.SendControlState(&list, 1300, 0x12, 0, false), 0);
  FakeTag other("Odd", 3, 1);
  EXPECT_EQ(panel.SendControlRange(&other, 1301, 0, 0, false), RuvPanelC::kErrParam) << "type 3 is not sent";

  ASSERT_EQ(panel.ReadAllSettings(), 0);
  // Two values, five ranges and one list; the refused tag of type 3 must not have left a record.
  ASSERT_EQ(panel.received.size(), 8u);
  const PanelControlRecord& check = panel.received[0];
  EXPECT_EQ(check.lControlId, 1100);
  EXPECT_EQ(check.lValue, 1);
  EXPECT_EQ(check.bEnabled, 0) << "not available";
  EXPECT_STREQ(check.pszLabel, "[Prescan]") << "label 7, in the driver's language";
  EXPECT_STREQ(check.pszText, "value text");
  EXPECT_EQ(panel.received[1].lValue, 0);
  for (size_t i = 0; i < std::size(ranges); ++i) {
    const Case& c = ranges[i];
    // The two values sent first take places 0 and 1, so the ranges start at 2, in the order of the
    // table.
    const PanelControlRecord& r = panel.received[2 + i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.lValue, c.expectValue);
    EXPECT_EQ(r.bEnabled, c.expectEnabled);
    // Stops the test here, as the copy below would read through a null pointer.
    ASSERT_NE(r.pSubRecord, nullptr);
    km::driver::PanelRangeRecord range;
    // The sub-record comes as an untyped pointer; copying it out makes no demand on its alignment.
    std::memcpy(&range, r.pSubRecord, sizeof(range));
    EXPECT_EQ(range.cbSize, 28u);
    EXPECT_EQ(range.lOne, 1);
    EXPECT_EQ(range.lFirst, c.expectFirst);
    EXPECT_EQ(range.lLast, c.expectLast);
  }
  const PanelControlRecord& state = panel.received[7];
  EXPECT_EQ(state.lValue, 20);
  EXPECT_STREQ(state.pszText, "value text");
  km::driver::PanelListHeader header;
  std::memcpy(&header, state.pSubRecord, sizeof(header));
  EXPECT_EQ(header.dwCount, 3u);
  // The block holds the header, then three texts of fixed width, then three 32-bit values. The
  // third text therefore starts two widths after the header, and the values start three widths
  // after it.
  EXPECT_EQ(header.cbSize, sizeof(header) + 3 * (km::driver::kPanelListEntryChars + sizeof(int32_t)));
  const char* entries = static_cast<const char*>(state.pSubRecord) + sizeof(header);
  EXPECT_STREQ(entries, "Ten");
  EXPECT_STREQ(entries + 2 * km::driver::kPanelListEntryChars, "Thirty");
  int32_t values[3] = {};
  std::memcpy(values, entries + 3 * km::driver::kPanelListEntryChars, sizeof(values));
  EXPECT_EQ(std::vector<int32_t>(values, values + 3), (std::vector<int32_t>{10, 20, 30})) << "each entry's value";
}

TEST_F(RuvPanelTest, PrescanRunsThroughThePanel) {
  Install();
  RecordingPanel panel(&m_driver);
  panel.SendScannerInfo();
  EXPECT_EQ(panel.Prescan(nullptr, false), RuvPanelC::kErrParam) << "no panel window yet";
  ASSERT_NE(panel.CreatePanel("P", 0), 0);
  HWND window = panel.GetWindowHandle(1);
  panel.ShowPanel(1);
  // The preview has to be a plain function pointer, so the lambda cannot capture and passes its
  // findings through statics. They outlive the test, and s_panel is good just while this panel
  // exists.
  static void* s_seen;
  static bool s_visible;
  static RuvPanelC* s_panel;
  s_seen = nullptr;
  s_panel = &panel;
  auto preview = [](void* driver, intptr_t, int32_t, intptr_t, void*) -> int32_t {
    s_seen = driver;
    s_visible = IsWindowVisible(s_panel->GetWindowHandle(1)) != FALSE;
    // A number the panel would not give by itself, to show that Prescan hands back the preview's
    // own answer.
    return 42;
  };
  EXPECT_EQ(panel.Prescan(preview, true), 42);
  // The callback gets an untyped pointer, so it is compared with the driver's address as a
  // RuvPanelHostC, the type the callbacks know it by.
  EXPECT_EQ(s_seen, static_cast<RuvPanelHostC*>(&m_driver));
  EXPECT_FALSE(s_visible) << "hidden while the prescan runs";
  EXPECT_TRUE(IsWindowVisible(window)) << "shown again afterwards";
  // Prescan has left the panel in state 2.
  EXPECT_EQ(panel.GetPanelKind(2), 2u);
  EXPECT_EQ(panel.GetWindowType(), 1);
}

TEST_F(RuvPanelTest, ScannerInformationIsSentOnce) {
  Install();
  RecordingPanel panel(&m_driver, "KM310");
  panel.SetPanelColors(1, 2, 3, 9);
  // The first call sends and answers 1; the second finds it already done and answers 0.
  EXPECT_EQ(panel.SendScannerInfo(), 1);
  EXPECT_EQ(panel.SendScannerInfo(), 0);
  // The library now calls back into this driver.
  EXPECT_EQ(RuvPanelC::CommandCallback(&m_driver, 0, 9, 0, nullptr), RuvPanelC::kErrLocked)
      << "notifications start locked";
  panel.UnlockNotificationMessage();
  EXPECT_EQ(RuvPanelC::CommandCallback(&m_driver, 0, 9, 0, nullptr), 0);
  // A single entry after two calls: the one made while locked did not reach the driver.
  EXPECT_EQ(m_driver.calls, std::vector<std::string>{"about"});
}

// Without a panel object the library's commands that need one answer -4519; registering a
// dialog and the about box still run for a driver that exists, and reach none that is gone.
TEST_F(RuvPanelTest, WithoutAPanelObjectOnlyThePanelsCommandsAreRefused) {
  int32_t answer = 0;
  char label[256] = "";
  const struct {
    const char* name;
    int32_t command;
    void* data;
    int32_t expected;
    // Registering needs a place for its answer, so with null data it returns 0 and does not ask
    // the driver. The unknown command 40 answers kErrNotSupported and not kErrNotReady, so an
    // unknown number is told apart even with no panel.
    std::vector<std::string> driverCalls;
  } cases[] = {
      {"register a dialog", 1, &answer, 0, {"register"}},
      {"register without data", 1, nullptr, 0, {}},
      {"about", 9, nullptr, 0, {"about"}},
      {"settings from the panel", 6, nullptr, 0, {}},
      {"help", 5, nullptr, RuvPanelC::kErrNotReady, {}},
      {"save settings", 7, nullptr, RuvPanelC::kErrNotReady, {}},
      {"restore settings", 8, nullptr, RuvPanelC::kErrNotReady, {}},
      {"prescan mode", 17, nullptr, RuvPanelC::kErrNotReady, {}},
      {"preview callback", 19, &answer, RuvPanelC::kErrNotReady, {}},
      {"attach controls", 20, nullptr, RuvPanelC::kErrNotReady, {}},
      {"start key", 21, nullptr, RuvPanelC::kErrNotReady, {}},
      {"label", 22, label, RuvPanelC::kErrNotReady, {}},
      {"device change", 33, nullptr, RuvPanelC::kErrNotReady, {}},
      {"unknown", 40, nullptr, RuvPanelC::kErrNotSupported, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_driver.calls.clear();
    EXPECT_EQ(RuvPanelC::CommandCallback(&m_driver, 0, c.command, 0, c.data), c.expected);
    EXPECT_EQ(m_driver.calls, c.driverCalls);
  }
  void* gone = nullptr;
  {
    // Made and destroyed to leave the address of a driver that has withdrawn. The callback has to
    // refuse it without using what the pointer once named.
    auto driver = std::make_unique<FakeDriver>();
    gone = driver.get();
  }
  EXPECT_EQ(RuvPanelC::CommandCallback(gone, 0, 9, 0, nullptr), RuvPanelC::kErrNotReady);
  EXPECT_EQ(RuvPanelC::CommandCallback(nullptr, 0, 1, 0, &answer), RuvPanelC::kErrNotReady);
}

TEST_F(RuvPanelTest, CommandCallbackDispatch) {
  Install();
  RecordingPanel panel(&m_driver, "KM310");
  // A new panel starts locked, and each row below would otherwise answer kErrLocked.
  panel.UnlockNotificationMessage();
  int32_t answer = 0;
  char label[256] = "";
  struct Case {
    const char* name;
    int32_t command;
    intptr_t value;
    void* data;
    int32_t expected;
    // Null leaves the driver's calls unchecked, except for command 33, where the loop requires
    // that there were none. Saving, for one, does call the driver; its text is checked further
    // down.
    const char* driverCall;  // what the driver was asked, or null
  } cases[] = {
      {"register a dialog", 1, 0, &answer, 0, "register"},
      {"save settings", 7, 0, nullptr, 0, nullptr},
      {"restore settings", 8, 1, nullptr, 0, nullptr},
      {"about", 9, 0, nullptr, 0, "about"},
      {"prescan mode", 17, 2, nullptr, 0, nullptr},
      {"label", 22, 1002, label, 0, nullptr},
      {"device nodes changed", 33, 7, nullptr, 0, "device change"},
      {"other device notice", 33, 0x8000, nullptr, 0, nullptr},
      {"unknown", 40, 0, nullptr, RuvPanelC::kErrNotSupported, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_driver.calls.clear();
    EXPECT_EQ(RuvPanelC::CommandCallback(&m_driver, 0, c.command, c.value, c.data), c.expected);
    if (c.driverCall) {
      EXPECT_EQ(m_driver.calls, std::vector<std::string>{c.driverCall});
    } else if (c.command == 33) {
      // 0x8000 is DBT_DEVICEARRIVAL, which must not lead to a device check; the row before it
      // sends 7, DBT_DEVNODES_CHANGED, which does.
      EXPECT_TRUE(m_driver.calls.empty());
    }
  }
  // The localised text without its '&', then the localised format filled with the key.
  EXPECT_STREQ(label, "[Batch Separation] [(Alt+T)]");
  // The value sent with command 17 in the table is kept by the panel.
  EXPECT_EQ(panel.GetPanelPrescanMode(), 2);

  // Save and restore go through the panel settings file of the driver's private folder, never
  // the shared temporary folder.
  std::string file = panel.SettingsFile();
  std::string privateFolder;
  ASSERT_TRUE(GetPrivateTempFolder(privateFolder));
  EXPECT_EQ(file, privateFolder + "~KM310_ruvpanel.ini");
  m_driver.calls.clear();
  RuvPanelC::CommandCallback(&m_driver, 0, 7, 0, nullptr);
  RuvPanelC::CommandCallback(&m_driver, 0, 8, 1, nullptr);
  RuvPanelC::CommandCallback(&m_driver, 0, 8, 0, nullptr);
  std::vector<std::string> expected = {"save " + file + " KM-310", "restore " + file + " KM-310"};
  // Three commands but two calls: the restore with value 0 does not ask the driver for a file.
  EXPECT_EQ(m_driver.calls, expected);
  EXPECT_EQ(panel.hooks.back(), "next page") << "a restore without a file goes on to the next page";

  // The preview callback's answer goes back through the caller's int.
  panel.SetPreviewCallback([](void*, int32_t phase) { return 100 + phase; });
  int32_t preview = 0;
  EXPECT_EQ(RuvPanelC::CommandCallback(&m_driver, 0, 19, 3, &preview), 0);
  // The value 3 reaches the callback as its phase, and 100 + 3 gives 103.
  EXPECT_EQ(preview, 103);

  // An unavailable command is cancelled and reaches nothing.
  panel.unavailable = 9;
  m_driver.calls.clear();
  EXPECT_EQ(RuvPanelC::CommandCallback(&m_driver, 0, 9, 0, nullptr), RuvPanelC::kErrCancel);
  EXPECT_TRUE(m_driver.calls.empty());

  // A driver without a panel object gets none of the panel's commands done.
  FakeDriver other;
  // This driver registered itself when it was built, so the refusal comes from the lack of a panel
  // and not from an unknown address.
  EXPECT_EQ(RuvPanelC::CommandCallback(&other, 0, 21, 0, nullptr), RuvPanelC::kErrNotReady);
  EXPECT_TRUE(other.calls.empty());
}

TEST_F(RuvPanelTest, StartKeyOfThePanel) {
  Install();
  RecordingPanel panel(&m_driver, "KM310");
  // Has to come before the clicks, as it tells the library which driver to call back.
  panel.SendScannerInfo();
  ASSERT_NE(panel.CreatePanel(nullptr, 0), 0);
  HWND window = panel.GetWindowHandle(1);

  Click(window, 1000);
  EXPECT_TRUE(m_driver.calls.empty()) << "locked: the driver is not touched";
  panel.UnlockNotificationMessage();
  Click(window, 1000);
  // One start after two clicks: the click made while locked was dropped and not kept for later.
  EXPECT_EQ(m_driver.calls, std::vector<std::string>{"start"});
  m_driver.started = false;
  // The command is refused before StartKeyPressed is called, so the list still holds the one
  // earlier start.
  EXPECT_EQ(RuvPanelC::CommandCallback(&m_driver, 0, 21, 0, nullptr), RuvPanelC::kErrNotReady);
  EXPECT_EQ(m_driver.calls.size(), 1u);
}

TEST_F(RuvPanelTest, WaitForPanelKey) {
  Install();
  RecordingPanel panel(&m_driver, "KM310");
  ASSERT_NE(panel.CreatePanel(nullptr, 0), 0);
  HWND window = panel.GetWindowHandle(1);
  PanelControlRecord r = Record(1003, 40);
  // Leaves one setting waiting in the library, so that the start key has something to read.
  panel.CallDll(nullptr, 6, 0, &r);

  // The start key reads the panel's settings and sets the end state.
  Click(window, 1000);
  // The click came before the wait and still counts, which lets the test run on one thread without
  // blocking.
  EXPECT_EQ(panel.WaitForPanelKey(nullptr, 1, 0), RuvPanelC::kKeyStart);
  EXPECT_EQ(panel.received.size(), 1u);
  ASSERT_GE(panel.hooks.size(), 2u);
  // The order matters: the settings are read and the next page is set up before the state changes,
  // so the state's own "send 0 23" comes last.
  EXPECT_EQ(panel.hooks[panel.hooks.size() - 2], "next page");
  EXPECT_EQ(panel.hooks.back(), "send 0 23") << "the end state is set with notification";
  EXPECT_EQ(panel.GetPanelKind(2), 1u);

  // The stop key returns at once, in the waiting state.
  Click(window, 1001);
  EXPECT_EQ(panel.WaitForPanelKey(nullptr, 1, 0), RuvPanelC::kKeyStop);
  EXPECT_EQ(panel.GetPanelKind(2), 4u);

  // A key the poll callback reports as held at the start counts only once it was released.
  static int s_polls;
  s_polls = 0;
  auto poll = [](RuvPanelHostC*) -> uint32_t {
    ++s_polls;
    // The first poll reports the key as held, the second as released and the third as pressed
    // again. The wait must end on the third, so s_polls is 3.
    return s_polls == 2 ? 0u : RuvPanelC::kKeyStart;
  };
  EXPECT_EQ(panel.WaitForPanelKey(poll, 1, 0), RuvPanelC::kKeyStart);
  EXPECT_EQ(s_polls, 3);

  // A cancel of the driver's batch counts as the stop key.
  m_driver.optionWord = 0x40000;
  s_polls = 0;
  auto cancelling = [](RuvPanelHostC* driver) -> uint32_t {
    // The flag is reached by reference, so the callback can raise it on the driver it is given.
    // Together with the option word set above, that ends the wait without a click.
    driver->ScanCancelFlag() = true;
    return 0;
  };
  EXPECT_EQ(panel.WaitForPanelKey(cancelling, 1, 0), RuvPanelC::kKeyStop);
}

TEST_F(RuvPanelTest, TextCallback) {
  Install();
  RecordingPanel panel(&m_driver, "KM310");
  char16_t out[8] = {};
  std::u16string source = u"Start";
  // The request holds just pointers to the source and the output, so both have to outlive the
  // calls. The capacity of 8 includes the closing zero, and "[Start]" with its 7 characters just
  // fits.
  PanelTextRequest request{sizeof(PanelTextRequest), 1, &m_driver, source.c_str(), 0, out, 8};
  EXPECT_EQ(RuvPanelC::TextCallback(&request), 1);
  EXPECT_EQ(std::u16string(out), u"[Start]");

  // Flag 2 asks for the driver's error text for lCode; flag 1 above asked for the source text to
  // be localised.
  request.dwFlags = 2;
  request.lCode = -4526;
  EXPECT_EQ(RuvPanelC::TextCallback(&request), 1);
  // "error -4526" has 11 characters and is cut to 7, which leaves room for the closing zero.
  EXPECT_EQ(std::u16string(out), u"error -") << "cut to the capacity";

  PanelTextRequest small = request;
  // A record that does not give its full size is refused with 0, as are one without a driver and a
  // null request.
  small.cbSize = 20;
  EXPECT_EQ(RuvPanelC::TextCallback(&small), 0);
  PanelTextRequest noDriver = request;
  noDriver.pDriver = nullptr;
  EXPECT_EQ(RuvPanelC::TextCallback(&noDriver), 0);
  EXPECT_EQ(RuvPanelC::TextCallback(nullptr), 0);
}

TEST_F(RuvPanelTest, HelpFileByLanguage) {
  auto put = [&](const char* language) {
    std::string path = m_root.Host(std::string("C:\\Program Files\\Tarvex Imaging\\Help\\") + language + "\\KM310.HLP");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    km::test::WriteHostFile(path, "help");
  };
  // Language 0x0411 has the primary language 0x11 in its low ten bits. The exact folder 0411 is
  // preferred, then 0011, then the English 0009, and last the bare file name. The files are added
  // from the weakest match to the strongest, so each new one has to win over those already there.
  m_driver.language = 0x0411;
  {
    // Each step builds a new panel, so a path found in an earlier step cannot be carried over.
    RuvPanelC none(&m_driver, "KM310.DLG");
    EXPECT_STREQ(none.GetHelpFile(), "KM310.HLP") << "no help file installed";
  }
  put("0009");
  {
    RuvPanelC english(&m_driver, "KM310.DLG");
    EXPECT_STREQ(english.GetHelpFile(), "C:\\Program Files\\Tarvex Imaging\\Help\\0009\\KM310.HLP");
  }
  put("0011");
  {
    RuvPanelC primary(&m_driver, "KM310.DLG");
    EXPECT_STREQ(primary.GetHelpFile(), "C:\\Program Files\\Tarvex Imaging\\Help\\0011\\KM310.HLP");
  }
  put("0411");
  RuvPanelC exact(&m_driver, "KM310.DLG");
  EXPECT_STREQ(exact.GetHelpFile(), "C:\\Program Files\\Tarvex Imaging\\Help\\0411\\KM310.HLP");
}

}  // namespace
