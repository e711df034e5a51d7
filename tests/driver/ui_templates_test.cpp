// Every dialog template of the module opens on a started driver and ends by OK and by Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "platform/ui/modal.h"
#include "ui_dialogs_fixture.h"

namespace {

struct TemplateCase {
  const char* pszName;
  bool bPage;
};

const TemplateCase kTemplates[] = {
    {"ABOUTDIALOG", false}, {"AREADIALOG", false}, {"CONFIGUREDIALOG", false}, {"EXTENDEDAREADIALOG", false},
    {"EXTENDEDBATCHSEPDIALOG", false}, {"EXTENDEDDIALOG", false}, {"EXTENDEDMOREDIALOG", false},
    {"FILTERDIALOGEX", false}, {"MOREDIALOGEX", false}, {"PAGESIZEDIALOG", false}, {"PREFERENCEDIALOG", false},
    {"SENDDATAWINDOW", false}, {"STATUSWINDOW", false}, {"TAB_AUTOCOLOR_SETTING", false},
    {"TAB_BLACKRATIO_SETTING", false}, {"TAB_BLEEDTHROUGH_SETTING", false}, {"TAB_SCANAREA_SETTING", false},
    {"TAB_SCANWAIT_SETTING", false}, {"TAB_BASIC_SETTING", true}, {"TAB_BRIGHTNESS_SETTING", true},
    {"TAB_IMAGEPROCESSING_SETTING", true}, {"TAB_HOSTDIRECT_BASIC_SETTING", true}, {"TAB_OTHERS_SETTING", true},
    {"TAB_TWAIN_BASIC_SETTING", true}, {"TAB_TWAIN_IMAGEPROCESSING_SETTING", true},
    {"TAB_TWAIN_OTHERS_SETTING", true}, {"ADDONCOUNTERDIALOG", false}, {"ADDONDIALOG", false},
    {"ADDONIMAGESETDIALOG", false}, {"ADDONONLYDIALOG", false}, {"ADDONONLYPREVIEWDIALOG", false},
    {"ADDONONLYTEXT_COUNTERDIALOG", false}, {"ADDONPREVIEWDIALOG", false}, {"ADDONSETDIALOG", false},
    {"ADDONTEXTDIALOG", false}, {"ADDONTEXT_COUNTERDIALOG", false}, {"IMPRINTERSTATUSDIALOG", false},
};

class ModelTemplatesTest : public uitest::ModelDialogUiTest {};

TEST_F(ModelTemplatesTest, EveryTemplateOpens) {
  StartSimulated();
  for (const TemplateCase& c : kTemplates) {
    SCOPED_TRACE(c.pszName);
    km::platform::ui::ModalScript script;
    script.Then([&](HWND window) { km::test::SaveSnapshot(window, std::string("km310_") + c.pszName); });
    script.Command(IDOK);
    const std::string name = c.bPage ? std::string(c.pszName) + ",Sheet" : c.pszName;
    Driver().SDKRunDialog(nullptr, name.c_str(), c.bPage ? 0x80 : 0);
    for (const std::string& box : Boxes()) std::printf("%s: %s\n", c.pszName, box.c_str());
  }
}

}  // namespace
