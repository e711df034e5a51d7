// Every dialog template of the module opens on a started driver and ends by OK and by Cancel;
// the controls whose setting this driver does not have are refused, each with the kit's box.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ui/modal.h"
#include "ui_dialogs_fixture.h"

namespace {

const std::vector<std::string> kNone;
// The settings of the imprinter dialogs that this driver has not.
const std::vector<std::string> kCounterLengths = {"EndorserCounterLength", "EndorserCounterLength2"};
const std::vector<std::string> kBitmapSettings = {"BitmapEndorserXOffset", "BitmapEndorserYOffset",
                                                  "EndorserImageWidthMM"};
const std::vector<std::string> kTextSettings = {
    "EndorserStringEx",    "EndorserXOffset",      "EndorserYOffset",      "EndorserOrientation",
    "EndorserFormat",      "EndorserIncStart",     "EndorserIncStart2",    "EndorserIncStep",
    "EndorserIncStep2",    "EndorserIncReason",    "EndorserIncReason2",   "EndorserIncRestart",
    "EndorserIncRestart2", "EndorserResetReason",  "EndorserResetReason2"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct TemplateCase {
  const char* pszName;
  bool bPage;                        // a page of a property sheet
  std::vector<std::string> refused;  // the settings whose controls are refused
};

const std::vector<TemplateCase>& Templates() {
  static const std::vector<TemplateCase> cases = {
      {"ABOUTDIALOG", false, kNone},
      {"AREADIALOG", false, kNone},
      {"CONFIGUREDIALOG", false, kNone},
      {"EXTENDEDAREADIALOG", false, kNone},
      {"EXTENDEDBATCHSEPDIALOG", false, kNone},
      {"EXTENDEDDIALOG", false, kNone},
      {"EXTENDEDMOREDIALOG", false, {"BarcodeEnable"}},
      {"FILTERDIALOGEX", false, kNone},
      {"MOREDIALOGEX", false, {"PatchOrientation", "BarcodeEnable"}},
      {"SENDDATAWINDOW", false, kNone},
      {"STATUSWINDOW", false, kNone},
      {"TAB_AUTOCOLOR_SETTING", false, kNone},
      {"TAB_BLACKRATIO_SETTING", false, kNone},
      {"TAB_BLEEDTHROUGH_SETTING", false, kNone},
      {"TAB_SCANAREA_SETTING", false, kNone},
      {"TAB_SCANWAIT_SETTING", false, kNone},
      {"TAB_BASIC_SETTING", true, kNone},
      {"TAB_BRIGHTNESS_SETTING", true, kNone},
      {"TAB_IMAGEPROCESSING_SETTING", true, kNone},
      {"TAB_HOSTDIRECT_BASIC_SETTING", true, kNone},
      {"TAB_OTHERS_SETTING", true, kNone},
      {"TAB_TWAIN_BASIC_SETTING", true, kNone},
      {"TAB_TWAIN_IMAGEPROCESSING_SETTING", true, kNone},
      {"TAB_TWAIN_OTHERS_SETTING", true, kNone},
      {"ADDONCOUNTERDIALOG", false,
       {"EndorserIncStartDlg", "EndorserIncStepDlg", "EndorserIncReasonDlg", "EndorserIncRestartDlg",
        "EndorserResetReasonDlg"}},
      {"ADDONDIALOG", false, {"EndorserAddonEnable", "EndorserPrintType", "EndorserSide", "EndorserSmallAmountOfInk"}},
      {"ADDONIMAGESETDIALOG", false, Join({{"EndorserImageFileName"}, kBitmapSettings})},
      {"ADDONONLYDIALOG", false,
       {"EndorserAddonEnable", "EndorserSide", "EndorserStringEnable", "EndorserStringEx", "EndorserOrientation",
        "EndorserFormat", "EndorserImageEnable", "EndorserImageFileName"}},
      {"ADDONONLYPREVIEWDIALOG", false, kNone},
      {"ADDONONLYTEXT_COUNTERDIALOG", false, kCounterLengths},
      {"ADDONPREVIEWDIALOG", false, kNone},
      {"ADDONSETDIALOG", false,
       Join({kTextSettings, {"EndorserImageFileName"}, kBitmapSettings, {"EndorserStringEnable", "EndorserImageEnable"}})},
      {"ADDONTEXTDIALOG", false, kTextSettings},
      {"ADDONTEXT_COUNTERDIALOG", false, kCounterLengths},
      {"IMPRINTERSTATUSDIALOG", false, {"EndorserTestPrint", "EndorserHeadCleaner"}},
  };
  return cases;
}

// The settings named by the refusal boxes; false when another box was shown.
bool RefusedSettings(const std::vector<std::string>& boxes, std::set<std::string>& refused, std::string& other) {
  const std::string prefix = "VNKIT Create Control|Can't find tag (";
  for (const std::string& box : boxes) {
    if (box.rfind(prefix, 0) != 0 || box.back() != ')') {
      other = box;
      return false;
    }
    refused.insert(box.substr(prefix.size(), box.size() - prefix.size() - 1));
  }
  return true;
}

// The texts a person reads that still carry a qualifier tail ("Enable~imprinter"): the window's
// caption and those of its ordinary statics, group boxes and buttons at every level (a kit
// control's own window keeps its description text).
std::vector<std::string> TextsWithTails(HWND window) {
  std::vector<std::string> found;
  auto check = [&found](HWND w) {
    char text[512] = "";
    GetWindowText(w, text, sizeof text);
    if (std::string(text).find('~') != std::string::npos) found.push_back(text);
  };
  check(window);
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        char cls[32] = "";
        GetClassName(child, cls, sizeof cls);
        if (lstrcmpi(cls, "Static") == 0 || lstrcmpi(cls, "Button") == 0)
          (*reinterpret_cast<decltype(check)*>(param))(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&check));
  return found;
}

class ModelTemplatesTest : public uitest::ModelDialogUiTest {};

TEST_F(ModelTemplatesTest, EveryTemplateOpensAndEndsByOkAndByCancel) {
  StartSimulated();
  for (const TemplateCase& c : Templates()) {
    SCOPED_TRACE(c.pszName);
    const std::string name = c.bPage ? std::string(c.pszName) + ",Sheet" : c.pszName;
    for (int button : {IDOK, IDCANCEL}) {
      km::platform::ui::ModalScript script;
      if (button == IDOK)
        script.Then([&](HWND window) {
          km::test::SaveSnapshot(window, std::string("km310_") + c.pszName);
          EXPECT_EQ(TextsWithTails(window), std::vector<std::string>{});
        });
      script.Command(button);
      Driver().SDKRunDialog(nullptr, name.c_str(), c.bPage ? 0x80 : 0);
      EXPECT_EQ(script.Remaining(), 0u) << "did not open";
      std::set<std::string> refused;
      std::string other;
      EXPECT_TRUE(RefusedSettings(Boxes(), refused, other)) << other;
      EXPECT_EQ(refused, std::set<std::string>(c.refused.begin(), c.refused.end()));
      EXPECT_FALSE(Driver().m_OpenDialogs.AnyOpen());
    }
  }
}

}  // namespace
