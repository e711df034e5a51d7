// The driver's property sheets: a description of pages run modally (values kept on OK, put back
// on Cancel, the pages' handlers called) and modelessly with the host record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestDriver.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/ui/modal.h"
#include "platform/ui/propsheet.h"
#include "runtime/hostobjects.h"
#include "testsupport/TempRoot.h"

namespace {

using dlgtest::DialogDriverC;
using dlgtest::LongTag;
using dlgtest::TestModule;
using km::platform::Export;
using km::platform::ui::ModalScript;

// The pages have no buttons, since OK and Cancel belong to the sheet around them. Each page's
// caption becomes the text of its tab, and PAGEB_150 differs in it so that a test can see the
// model's page was taken.
constexpr char kPages[] = R"(
dialog PAGEA 0 0 150 60
  caption "First"
  font 8 "MS Sans Serif"
  ltext "One" 100 8 8 60 10
end
dialog PAGEB 0 0 150 60
  caption "Second"
  font 8 "MS Sans Serif"
end
dialog PAGEB_150 0 0 150 60
  caption "Second of the model"
  font 8 "MS Sans Serif"
end
)";

// Calls are written in the order they happen, across pages, so that the order between the pages
// can be checked too.
std::vector<std::string> g_sheetCalls;
int32_t g_sheetExitAnswer = 0;
int32_t PageAStart(SDKDriverBaseC*, HWND) {
  g_sheetCalls.push_back("A start");
  return 0;
}
// The answer decides whether the sheet may close: 0 lets it, ZON_ERR_CANCEL keeps it open. Page B
// exports no exit handler, so this is the only page that can refuse.
int32_t PageAExit(SDKDriverBaseC*, HWND) {
  g_sheetCalls.push_back("A exit");
  return g_sheetExitAnswer;
}
int32_t PageBStart(SDKDriverBaseC*, HWND) {
  g_sheetCalls.push_back("B start");
  return 0;
}

// The sheet is asked for its tab control, which then copies the text into the buffer given in the
// item. The index counts from 0, and the text stays empty if nothing is filled in.
std::string TabText(HWND sheet, int index) {
  HWND tab = reinterpret_cast<HWND>(SendMessage(sheet, PSM_GETTABCONTROL, 0, 0));
  char text[64] = "";
  TCITEM item{TCIF_TEXT, 0, 0, text, sizeof(text), 0, 0};
  SendMessage(tab, TCM_GETITEM, index, reinterpret_cast<LPARAM>(&item));
  return text;
}

// Opens the sheets on one module, driver and pair of tags. The order of the members is needed: the
// driver takes the module's handle and the tags are made on the driver, so each must exist before
// the next and is destroyed after it.
class SheetsTest : public km::test::TempRootTest {
 protected:
  SheetsTest()
      : m_module("SHEETS.DLL",
                 {Export("PAGEA_start", &PageAStart), Export("_PAGEA_exit@8", &PageAExit),
                  Export("PAGEB_start", &PageBStart)},
                 kPages),
        m_driver(m_module.Handle()),
        m_brightness(m_driver, 0x502, "Brightness", 5),
        m_scanner(m_driver, 0x7000, "ScannerID", 310) {
    g_sheetCalls.clear();
    g_sheetExitAnswer = 0;
    km::platform::ui::SetModalStallHandler([](HWND) { ADD_FAILURE() << "a sheet was left waiting"; });
  }
  ~SheetsTest() override { km::platform::ui::SetModalStallHandler(nullptr); }

  TestModule m_module;
  DialogDriverC m_driver;
  LongTag m_brightness;
  // Gives the default sheet caption its name part: 310 is shown as "value 310".
  LongTag m_scanner;
};

TEST_F(SheetsTest, AnAcceptedSheetKeepsTheValuesAndCallsThePagesHandlers) {
  // With this model the second page comes from PAGEB_150, while PAGEA, which has no variant for
  // it, comes from the common template.
  m_driver.m_nModel = 150;
  std::string caption, second;
  ModalScript script;
  script.Then([&](HWND sheet) {
    char text[64] = "";
    GetWindowText(sheet, text, sizeof(text));
    caption = text;
    second = TabText(sheet, 1);
    EXPECT_EQ(m_driver.m_nDialogCount, 1);
    m_brightness.value = 8;
  });
  script.Command(IDOK);
  // The page names are separated by "|". No caption follows them, so the default one is used.
  EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "PAGEA|PAGEB", SDK_DLG_PROPERTY_SHEET), 0);
  EXPECT_EQ(caption, "Properties for value 310");  // the scanner's name in the default caption
  EXPECT_EQ(second, "Second of the model");
  EXPECT_EQ(m_brightness.value, 8);
  EXPECT_TRUE(m_brightness.saved.empty());
  // The start handler of page B runs although its tab is never selected. All starts come before
  // the first exit.
  EXPECT_EQ(g_sheetCalls, (std::vector<std::string>{"A start", "B start", "A exit"}));
  EXPECT_EQ(m_driver.m_nDialogCount, 0);
  EXPECT_EQ(m_driver.m_pControlClasses, nullptr);
}

TEST_F(SheetsTest, ACancelledSheetPutsTheValuesBack) {
  // The flag decides only the result, 0 or ZON_ERR_CANCEL. Both cases share the fixture's tag, so
  // the second starts from 5 only because the first put it back.
  const struct {
    uint32_t flags;
    int32_t result;
  } cases[] = {{SDK_DLG_PROPERTY_SHEET, 0}, {SDK_DLG_PROPERTY_SHEET | SDK_DLG_CANCEL_RESULT, ZON_ERR_CANCEL}};
  for (const auto& c : cases) {
    std::string caption;
    ModalScript script;
    script.Then([&](HWND sheet) {
      char text[64] = "";
      GetWindowText(sheet, text, sizeof(text));
      caption = text;
      m_brightness.value = 8;
    });
    script.Command(IDCANCEL);
    // Text after the comma is the caption and replaces the default one.
    EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "PAGEA|PAGEB,Own caption", c.flags), c.result);
    EXPECT_EQ(caption, "Own caption");
    EXPECT_EQ(m_brightness.value, 5);
    EXPECT_TRUE(m_brightness.saved.empty());
  }
}

TEST_F(SheetsTest, AnExitHandlerThatRefusesKeepsTheSheetOpen) {
  ModalScript script;
  script.Then([](HWND) { g_sheetExitAnswer = ZON_ERR_CANCEL; })
      .Command(IDOK)
      .Then([](HWND sheet) {
        EXPECT_TRUE(IsWindow(sheet));
        g_sheetExitAnswer = 0;
      })
      .Command(IDOK);
  EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "PAGEA", SDK_DLG_PROPERTY_SHEET), 0);
  // A refused OK leaves the same sheet open, so the page is started once but asked twice whether
  // it may close.
  EXPECT_EQ(g_sheetCalls, (std::vector<std::string>{"A start", "A exit", "A exit"}));
}

TEST_F(SheetsTest, AMissingPageFailsTheSheet) {
  // One missing page fails the whole sheet, even though PAGEA exists. No script is needed, as no
  // sheet opens to wait for a command.
  EXPECT_EQ(m_driver.SDKRunDialog(nullptr, "PAGEA|NOPAGE", SDK_DLG_PROPERTY_SHEET), -1);
  EXPECT_EQ(m_brightness.value, 5);
  EXPECT_TRUE(m_brightness.saved.empty());
  EXPECT_EQ(m_driver.m_nDialogCount, 0);
}

int g_sheetHostOk = 0, g_sheetHostCancel = 0;
// Counts the call and then answers 0, the value that accepts the end.
int32_t SheetHostOk(SDKModelessHostRecord*) { return ++g_sheetHostOk, 0; }
int32_t SheetHostCancel(SDKModelessHostRecord*) { return ++g_sheetHostCancel, 0; }

// A model whose extended dialog is a sheet in preset-management mode.
class SheetDriverC : public DialogDriverC {
 public:
  using DialogDriverC::DialogDriverC;
  // Names the pages and the caption in one string and marks it as a sheet. The preset flag is
  // added to the flags passed in, so those already set are kept.
  void GetDialogName(int32_t, char* pszName, uint8_t* pbSheet, uint32_t* pdwFlags) override {
    SDKCopyText(pszName, "PAGEA|PAGEB,Extended", SDK_DIALOG_NAME_SIZE);
    *pbSheet = 1;
    *pdwFlags |= SDK_DLG_PRESET_MODE;
  }
};

TEST_F(SheetsTest, TheExtendedSheetIsModelessAndTellsTheHostHowItEnded) {
  SheetDriverC driver(m_module.Handle());
  // The fixture's tag belongs to the fixture's driver, so this driver needs a tag of its own.
  LongTag brightness(driver, 0x502, "Brightness", 5);
  const uint32_t ok = km::runtime::RegisterHostFunction(&SheetHostOk, km::runtime::HostObjectKind::DialogCallback);
  const uint32_t cancel = km::runtime::RegisterHostFunction(&SheetHostCancel, km::runtime::HostObjectKind::DialogCallback);
  SDKModelessHostRecord record{nullptr, 0, 0, ok, cancel};
  // ExtendedDialog takes the record as a 32-bit handle and not as a pointer, so the record itself
  // has to be registered.
  const uint32_t handle = km::runtime::RegisterHostObject(&record, km::runtime::HostObjectKind::Record);

  // Cancel has to come before OK: it puts the 9 back to 5, so the OK pass starts from 5 again. The
  // other way round, OK would leave 9 and the cancel would restore 9, not the expected 5. Running
  // the same record twice also shows that a sheet can be opened again after it has ended.
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    g_sheetHostOk = g_sheetHostCancel = 0;
    EXPECT_EQ(driver.ExtendedDialog(0, handle), 0);
    HWND sheet = record.hwndDialog;
    ASSERT_TRUE(IsWindow(sheet));
    // Preset mode holds only while the sheet is open; it is checked again as 0 after the end.
    EXPECT_EQ(driver.m_bPresetMode, 1);
    EXPECT_EQ(driver.m_nDialogCount, 1);
    brightness.value = 9;
    SendMessage(sheet, WM_COMMAND, button, 0);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(record.hwndDialog, nullptr);
    EXPECT_EQ(driver.m_bPresetMode, 0);
    EXPECT_EQ(driver.m_nDialogCount, 0);
    EXPECT_EQ(brightness.value, button == IDOK ? 9 : 5);
    EXPECT_TRUE(brightness.saved.empty());
    // Exactly one callback is made for each end, and it is the one that matches the button.
    EXPECT_EQ(g_sheetHostOk, button == IDOK ? 1 : 0);
    EXPECT_EQ(g_sheetHostCancel, button == IDOK ? 0 : 1);
  }
  // The record is a local variable, so its handle must be withdrawn before the function returns.
  km::runtime::UnregisterHostObject(handle);
  km::runtime::UnregisterHostObject(ok);
  km::runtime::UnregisterHostObject(cancel);
}

}  // namespace
