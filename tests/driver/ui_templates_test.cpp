// Every dialog template of the module opens on a started driver and ends by OK and by Cancel;
// the controls whose setting this driver does not have are refused, each with the kit's box.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/modules.h"
#include "platform/ui/input.h"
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
      EXPECT_FALSE(Driver().m_OpenDialogs.IsAnyDialogOpen());
    }
  }
}

// The custom page size dialog's items in their order, the etched line under them last (a
// separator leaves the tab order of the items before it as they are).
TEST_F(ModelTemplatesTest, ThePageSizeDialogsEtchedLineIsItsLastItem) {
  StartSimulated();
  std::vector<int> ids;
  std::string lastClass;
  LONG lastStyle = 0;
  km::platform::ui::ModalScript script;
  script.Then([&](HWND window) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      const int id = GetDlgCtrlID(child) & 0xFFFF;
      if (id != 0xFFFF) ids.push_back(id);
      char cls[32] = "";
      GetClassName(child, cls, sizeof cls);
      lastClass = cls;
      lastStyle = GetWindowLong(child, GWL_STYLE);
    }
  });
  script.Command(IDCANCEL);
  Driver().SDKRunDialog(nullptr, "PAGESIZEDIALOG", 0);
  EXPECT_EQ(script.Remaining(), 0u) << "did not open";
  EXPECT_EQ(ids, (std::vector<int>{1177, 1103, 1111, 1060, IDOK, IDCANCEL}));
  EXPECT_EQ(lstrcmpi(lastClass.c_str(), "Static"), 0) << lastClass;
  EXPECT_EQ(lastStyle & 0x1F, 0x10) << "an etched horizontal line";
}

// A click in the middle of the shown control with the id, at any level of the window (a
// sheet's page included); false when there is none.
bool ClickItem(HWND window, int id) {
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (GetDlgCtrlID(child) != s->id || !IsWindowVisible(child)) return TRUE;
        s->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  RECT r{};
  if (!search.found || !GetWindowRect(search.found, &r)) return false;
  km::platform::ui::InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return true;
}

std::string Caption(HWND window) {
  char text[256] = "";
  GetWindowText(window, text, sizeof text);
  return text;
}

// The dialogs' buttons open what they name: a push dialog its template, a push function its
// dialog, each from the dialog or sheet the host's request (or, for the dialogs no request
// opens, the engine) shows. A button whose enabling setting is off is enabled first.
TEST_F(ModelTemplatesTest, TheButtonsOpenWhatTheyName) {
  StartSimulated();
  const struct {
    uint16_t wRequest;         // the host's request; 0: the engine runs pszDialog
    const char* pszDialog;
    const char* pszSetting;    // set to 1 first, so that the button is enabled
    int iButton;
    const char* pszOpened;     // the caption of what the button opens; null: the gamma function's box
  } kCases[] = {
      {ZON_DRV_SET_DIALOG, nullptr, nullptr, 1249, "About"},
      {ZON_DRV_SET_DIALOG, nullptr, nullptr, 1243, "Scan Area"},
      {ZON_DRV_SET_DIALOG, nullptr, nullptr, 1126, "Save User Preference"},
      {ZON_DRV_SET_MORE, nullptr, "TagBlankSkip", 1247, "BlankSkip Setting"},
      {ZON_DRV_CONFIGURE, nullptr, nullptr, 1086, "About"},
      {0x124, nullptr, nullptr, 1126, "Custom Page Size"},
      {0, "EXTENDEDDIALOG", nullptr, 1243, "Scan Area"},
      {0, "EXTENDEDDIALOG", nullptr, 1118, "Advanced Settings"},
      {0, "EXTENDEDDIALOG", nullptr, 1086, "About"},
      {0, "EXTENDEDDIALOG", nullptr, 1126, "Save User Preference"},
      {0, "EXTENDEDMOREDIALOG", nullptr, 1166, "Filter Settings"},
      {0, "MOREDIALOGEX", nullptr, 1166, "Filter Settings"},
      // The gamma function, here without the maker's dialog library: its box.
      {0, "MOREDIALOGEX", nullptr, 1122, nullptr},
      {0, "EXTENDEDMOREDIALOG", nullptr, 1122, nullptr},
      {0, "TAB_SCANAREA_SETTING", nullptr, 1126, "Custom Page Size"},
      {0, "EXTENDEDAREADIALOG", nullptr, 1126, "Custom Page Size"},
  };
  // The driver keeps the maker's dialog library loaded for the rest of the process once its
  // colour conversions used it: after an earlier test of this program did, the gamma function
  // finds it and there is no box to see.
  const bool bDialogLibraryKept = GetModuleHandle("ruvdlg.dll") != nullptr;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pszDialog ? c.pszDialog : "request") + " " + std::to_string(c.wRequest) + " item " +
                 std::to_string(c.iButton));
    if (!c.pszOpened && bDialogLibraryKept) continue;
    if (c.pszSetting) {
      SDKTagBaseC* tag = Driver().FindTagByName(c.pszSetting);
      ASSERT_NE(tag, nullptr);
      tag->SetLong(0, 1);
    }
    std::string opened;
    km::platform::ui::ModalScript script;
    script.Then([&](HWND window) { EXPECT_TRUE(ClickItem(window, c.iButton)) << "no such button shown"; });
    if (c.pszOpened) script.Then([&](HWND window) {
      opened = Caption(window);
      std::string name = "km310_opened_" + std::to_string(c.iButton) + "_" + opened;
      std::replace(name.begin(), name.end(), ' ', '_');
      km::test::SaveSnapshot(window, name);
    });
    if (c.pszOpened) script.Command(IDCANCEL);
    script.Command(IDCANCEL);
    if (c.wRequest)
      m_instance->Send(c.wRequest, 0, 0);
    else
      Driver().SDKRunDialog(nullptr, c.pszDialog, 0);
    EXPECT_EQ(script.Remaining(), 0u);
    std::vector<std::string> boxes = Boxes();
    if (!c.pszOpened) {
      // The box of the code -4594, for which the module carries no text (nor the caption text).
      const std::string kMissing = "|";
      const auto box = std::find(boxes.begin(), boxes.end(), kMissing);
      EXPECT_NE(box, boxes.end()) << "the gamma function did not run";
      if (box != boxes.end()) boxes.erase(box);
    } else {
      EXPECT_EQ(opened, c.pszOpened);
    }
    std::set<std::string> refused;
    std::string other;
    EXPECT_TRUE(RefusedSettings(boxes, refused, other)) << other;
    EXPECT_FALSE(Driver().m_OpenDialogs.IsAnyDialogOpen());
    if (c.pszSetting) Driver().FindTagByName(c.pszSetting)->SetLong(0, 0);
  }
}

}  // namespace
